// CToolPalette: the current tool, and the small floating window "Mission editor" that chooses it.
//
// The window shows one checkable icon button per tool of the tool table in its group boxes, a
// zoom box with two zoom buttons and a button that does nothing. The current tool decides what a
// press in a mission view does; it starts at 1 (the select arrow) and changes by a press on a
// tool button or a right click in a view. The zoom controls act on the view set last (the view
// that took the focus); the zoom and no-action buttons also make tool 0 current, so no tool
// button is checked and a press in a view does nothing until a tool is chosen.
//
// The one thing to know: one palette per process (Get); its window is made by the first view and
// must be released (ReleaseWindow) before the QApplication goes. Main thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QToolButton;
class CRelationalEditorView;

class CToolPaletteWindow;

class CToolPalette
{
public:
    static CToolPalette& Get();

    int GetCurrentTool() const { return m_currentTool; }
    void SetCurrentTool(int tool);
    // Checks exactly the button of the current tool.
    void UpdateToolButtons();
    // Answers whether the window was made, and marks it made.
    bool TestAndSetCreated();
    // Makes and shows the window the first time.
    void EnsureCreated();
    // Shows the window in front of every other (made first when there is none): the editor's
    // menu brings it back when it was closed or hidden behind the game window.
    void BringToFront();
    // Called with the new window each time it is made (the application places its main window
    // beside it); none by default.
    std::function<void(QWidget&)> windowCreated;
    void ReleaseWindow();
    CToolPaletteWindow* GetWindow() const { return m_window.get(); }

    CRelationalEditorView* GetView() const { return m_view; }
    void SetView(CRelationalEditorView* view) { m_view = view; }

    // The zoom box's text, as _wtoi reads it (0 for what is not a number), to the view.
    void ZoomText(const QString& text);
    void ZoomIn();
    void ZoomOut();

private:
    CToolPalette() = default;
    ~CToolPalette();

    std::unique_ptr<CToolPaletteWindow> m_window;
    CRelationalEditorView* m_view = nullptr;
    int m_currentTool = 1;
    bool m_created = false;
};

class CToolPaletteWindow : public QDialog
{
    Q_OBJECT
public:
    CToolPaletteWindow();

    QToolButton* ZoomInButton() const { return m_zoomIn; }
    QToolButton* ZoomOutButton() const { return m_zoomOut; }
    QToolButton* NoActionButton() const { return m_noAction; }
    QComboBox* ZoomBox() const { return m_zoomBox; }

private:
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_noAction = nullptr;
    QComboBox* m_zoomBox = nullptr;
};
