// CRelationalEditorView: one mission document shown as boxes and links, zoomed and scrolled,
// turning mouse and keys into edits by the tool chosen in the palette.
//
// Zoom is the ratio of the viewport extent to the window extent (100): the view opens at 80 %.
// SetZoom takes 6 to 199, ZoomIn adds 25 without limit, ZoomOut takes 25 while at least 26 is
// left, and each wheel notch changes it by 12 while the result stays within 6 to 199. Logical
// points are device points (plus the scroll position) times window / viewport, truncated.
//
// Mouse: a press with a node tool places a new node at the press point and then selects as a
// click would; with the arrow it selects, or starts a rubber band on empty space; with a link
// tool it picks the source, and the release over another box makes the link. Dragging with the
// arrow moves the selected boxes; a double click opens the box's settings; a right press returns
// to the arrow; Delete deletes the selection. Ctrl+R runs the mission in the game window (only
// inside a running game), and "run from the selected nodes" runs it from the selected nodes.
//
// Printing draws what the view draws (links, then boxes) at the view's zoom and as large on paper
// as on the screen: the mission from its logical origin to 100 past its far box edges, cut into
// as many pages as it needs, left to right and then down, up to kMostPrintedPages.
//
// The one thing to know: each view has its own selection of the shared document; a box deleted
// in one view leaves the selections of the others. Main thread only.
#pragma once

#include "editor/GraphItem.h"
#include "editor/GraphSelection.h"

#include <QAbstractScrollArea>

#include <functional>

class CRelationalEditorDoc;
class QPagedPaintDevice;
class QPainter;

class CRelationalEditorView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CRelationalEditorView(CRelationalEditorDoc* document, QWidget* parent = nullptr);
    ~CRelationalEditorView() override;

    CRelationalEditorDoc* GetDocument() const { return m_document; }
    CGraphSelection& Selection() { return m_selection; }

    // --- Zoom (in percent: the viewport extent over a window extent of 100) ---
    int Zoom() const { return m_viewportExtent; }
    void SetZoom(int zoom);
    void ZoomIn();
    void ZoomOut();
    // One wheel step of delta (120 a notch, negative towards the user).
    void WheelZoom(int delta);

    // --- Mapping ---
    GraphPoint DeviceToLogical(int x, int y) const;
    GraphPoint ClientToLogical(int x, int y) const;
    // The scrollable size in device pixels: the boxes' far edges plus 100, zoomed.
    QSize ScrollSize() const;
    void UpdateScrollSizes();

    // --- Commands ---
    // Saves "Temp.kxScript" and runs it in the game window; nothing without a running game, or
    // when the file cannot be written. True when the game was handed the script; otherwise
    // RunRefusal says why, in words for the mission maker.
    bool RunMission();
    bool RunFromSelection();
    const QString& RunRefusal() const { return m_runRefusal; }
    // After a run: how many boxes the run file left out, no link leading to them from its roots.
    size_t RunLeftOut() const { return m_runLeftOut; }

    // --- Printing ---
    // The most pages a print or preview makes: a wall of paper is no use to anyone, and each page
    // of a preview is held in memory.
    static constexpr int kMostPrintedPages = 100;
    // The pages the mission takes on a page of pageSize device pixels at deviceDpi.
    QSize PrintPageGrid(const QSize& pageSize, double deviceDpi) const;
    // Whether that grid is within kMostPrintedPages.
    static bool Printable(const QSize& grid) { return grid.width() * grid.height() <= kMostPrintedPages; }
    // Draws page `page` (0 first) of that grid with the painter's origin at the page's top left.
    void PrintPage(QPainter& painter, int page, const QSize& pageSize, double deviceDpi) const;
    // Every page onto a printer or a PDF; false when the device cannot be painted on, or when
    // the mission needs more than kMostPrintedPages pages on it (nothing is printed then).
    bool Print(QPagedPaintDevice& device) const;

    bool IsBanding() const { return m_banding; }
    const GraphRect& BandRect() const { return m_band; }

    // Told after every change the document should know of (the frame marks it modified).
    std::function<void()> changed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Run(const std::vector<int32_t>& roots);
    void DrawMission(QPainter& painter) const;
    // Logical units to device pixels on a device of that resolution.
    double PrintScale(double deviceDpi) const;
    void Changed();

    CRelationalEditorDoc* m_document;
    CGraphSelection m_selection;
    GraphPoint m_press;
    GraphPoint m_last;
    int m_windowExtent = 100;
    int m_viewportExtent = 80;
    GraphRect m_band;
    bool m_banding = false;
    QString m_runRefusal;
    size_t m_runLeftOut = 0;
};
