// CMainFrame: the mission editor's main window, and CChildFrame, the window of one mission view.
//
// The main window holds a multi-document area, the menus (File, Edit, View, Misc, Window, Help),
// the tool bar, the accelerators and a status bar. Print, print preview and page setup share one
// printer; print and preview draw the active mission as its view does. Every mission window shows
// one view of a document; "New Window" opens another view of the active document, which lives
// until its last view closes. The recent-file list (4 entries) is kept with QSettings under
// "Borough Pursuit" / "RelationalEditor".
//
// The one thing to know: closing a mission window whose document has unsaved edits asks whether
// to save first, and a save that would leave boxes out of the file (no link leads to them) names
// them and asks too. Main thread only.
#pragma once

#include "engine/core/String.h"

#include <QMainWindow>
#include <QMdiSubWindow>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QPrinter;
class CRelationalEditorDoc;
class CRelationalEditorView;

class CChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    CChildFrame(std::shared_ptr<CRelationalEditorDoc> document, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CRelationalEditorView* View() const { return m_view; }
    const std::shared_ptr<CRelationalEditorDoc>& Document() const { return m_document; }
    // The file's name ("Mission" before the first save); the title adds " *" while modified.
    QString DocumentName() const;
    void UpdateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<CRelationalEditorDoc> m_document;
    CRelationalEditorView* m_view;
};

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // File commands.
    CChildFrame* NewMission();
    // Opens a file in a new window; null (with a message) when it holds no mission. A file open
    // already brings its window to the front instead.
    CChildFrame* OpenMission(const std::string& hostPath);
    // The window of the mission read from or saved to that file; null when none is.
    CChildFrame* FindMissionWindow(const std::string& hostPath) const;
    // A mission at a data path (the nested editor's "Scripts\AutoLoad.kxScript"); null when it
    // holds none.
    CChildFrame* OpenDataMission(const kxString& path);
    bool SaveActive();
    bool SaveActiveAs();
    // Print commands on the active mission, through the frame's one printer: the print dialog,
    // the preview window and the page setup. Each answers whether its dialog was confirmed.
    bool PrintActive();
    bool PrintPreviewActive();
    bool PrintSetup();
    QPrinter& Printer();

    CChildFrame* ActiveChild() const;
    std::vector<CChildFrame*> Children() const;
    QMdiArea* MdiArea() const { return m_area; }
    QStringList RecentFiles() const;

    // Asks each mission with unsaved edits whether to save it; false when one was cancelled.
    bool SaveModifiedDocuments();
    // Saves a document; asks for a name when it has none. False when cancelled or failed.
    bool SaveDocument(CRelationalEditorDoc& document, bool askName);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void UpdateMenus();
    void AddRecentFile(const std::string& hostPath);
    void FillRecentMenu();
    CChildFrame* AddChild(std::shared_ptr<CRelationalEditorDoc> document);
    void OpenWithDialog();
    void RunMission(bool fromSelection);
    // False, with a message, when the active mission needs more pages than are printed.
    bool FitsOnPrintedPages(const CRelationalEditorView& view);
    void ShowCarSettings();

    QMdiArea* m_area;
    QMenu* m_recentMenu = nullptr;
    std::vector<QAction*> m_documentActions; // enabled only with a mission open
    QMenu* m_editMenu = nullptr;
    QMenu* m_miscMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    std::unique_ptr<QPrinter> m_printer; // made at the first print command
};
