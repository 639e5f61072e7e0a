/*
 * Shows one document's boxes and links, and turns mouse and key events into edits of it. Events
 * arrive in device pixels, are converted to logical points by ClientToLogical, and are then
 * handled according to the palette's current tool, mostly by the view's own selection. Press, move
 * and release share m_press, m_last and the band, so a gesture depends on the state the press
 * left. Whatever changes the zoom, the far box edges or the window size must be followed by
 * UpdateScrollSizes. Painting and printing share DrawMission, and both run commands end in Run,
 * which saves a file and hands it to the game.
 */
#include "editor/View.h"

#include "editor/Document.h"
#include "editor/EditNodeFactory.h"
#include "editor/EditorState.h"
#include "editor/GraphLimits.h"
#include "editor/MissionMessages.h"
#include "editor/ToolPalette.h"
#include "editor/ToolTable.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{

// The limit check, the save and the load all use this one name, so the game loads exactly the file
// that was just written.
const kxString kRunFile(u"Temp.kxScript");

} // namespace

// The document is used at once, by UpdateScrollSizes, so it must not be null. The view does not
// own it, and other views may share it.
CRelationalEditorView::CRelationalEditorView(CRelationalEditorDoc* document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document)
{
    m_selection.SetDocument(document);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent could not
    // keep the current scene up to date as the mouse passes over.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    CToolPalette::Get().EnsureCreated();
    CToolPalette::Get().SetView(this);
    UpdateScrollSizes();
}

CRelationalEditorView::~CRelationalEditorView()
{
    // Another view may have taken the palette since, by gaining the focus; its registration must
    // survive this one's end.
    if (CToolPalette::Get().GetView() == this)
        CToolPalette::Get().SetView(nullptr);
}

void CRelationalEditorView::Changed()
{
    if (changed)
        changed();
}

// --- Zoom ---

void CRelationalEditorView::SetZoom(int zoom)
{
    // A value out of range is ignored, not clamped: 200 leaves the zoom as it was.
    if (zoom < 6 || zoom > 199)
        return;
    m_viewportExtent = zoom;
    UpdateScrollSizes();
    viewport()->update();
}

void CRelationalEditorView::ZoomIn()
{
    m_viewportExtent += 25;
    UpdateScrollSizes();
    viewport()->update();
}

void CRelationalEditorView::ZoomOut()
{
    // Keeps the extent at 1 or more, because DeviceToLogical divides by it. From 80 the steps are
    // 55, 30 and 5, and there it stops.
    if (m_viewportExtent < 26)
        return;
    m_viewportExtent -= 25;
    UpdateScrollSizes();
    viewport()->update();
}

void CRelationalEditorView::WheelZoom(int delta)
{
    // A notch of 120 gives 12, so 80 becomes 92, or 68 the other way. The division is in integers,
    // so a delta smaller than 10 changes nothing. A result out of range is dropped: 190 stays 190,
    // not 199.
    const int zoom = m_viewportExtent + int16_t(delta) / 10;
    if (zoom > 5 && zoom < 200)
    {
        m_viewportExtent = zoom;
        UpdateScrollSizes();
        viewport()->update();
    }
}

// --- Mapping ---

GraphPoint CRelationalEditorView::DeviceToLogical(int x, int y) const
{
    // The inverse of the drawing scale: at zoom 80 the factor is 1.25, so device point (100, 40)
    // becomes (125, 50).
    const double scale = double(m_windowExtent) / m_viewportExtent;
    return {int32_t(std::trunc(x * scale)), int32_t(std::trunc(y * scale))};
}

GraphPoint CRelationalEditorView::ClientToLogical(int x, int y) const
{
    const GraphPoint point = DeviceToLogical(x, y);
    // Scroll bar values are device pixels, like the mouse position, so they go through the same
    // conversion. At zoom 80, x = 40 with the bar at 80 gives 50 + 100 = 150.
    const GraphPoint scroll = DeviceToLogical(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return {point.x + scroll.x, point.y + scroll.y};
}

QSize CRelationalEditorView::ScrollSize() const
{
    // Starting at 0 gives an empty document a size as well: the margin of 100 alone, which is 80
    // pixels at zoom 80.
    int32_t right = 0;
    int32_t bottom = 0;
    for (const auto& box : m_document->Boxes())
    {
        const GraphRect rect = ClampGraphRect(box->GetRect());
        right = std::max(right, rect.right);
        bottom = std::max(bottom, rect.bottom);
    }
    const double scale = double(m_viewportExtent) / m_windowExtent;
    // The margin is added before zooming. With far edges at 500 and 300 and zoom 80, the size is
    // 480 by 320.
    return {int(std::trunc((right + 100) * scale)), int(std::trunc((bottom + 100) * scale))};
}

void CRelationalEditorView::UpdateScrollSizes()
{
    const QSize size = ScrollSize();
    const QSize page = viewport()->size();
    // The range ends where the last part of the mission comes into view: 480 pixels of content in
    // a viewport of 300 scroll from 0 to 180. When everything fits, the range is 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - page.width()));
    horizontalScrollBar()->setPageStep(page.width());
    // A tenth of the page, but at least 1, since a viewport under 10 pixels would otherwise give a
    // step of 0.
    horizontalScrollBar()->setSingleStep(std::max(1, page.width() / 10));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - page.height()));
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setSingleStep(std::max(1, page.height() / 10));
}

void CRelationalEditorView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport's size as well as on the boxes.
    UpdateScrollSizes();
}

// --- Drawing ---

void CRelationalEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    // Must come before the scaling: the scroll values are device pixels, and after painter.scale
    // they would be taken as logical units and zoomed again.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const double scale = double(m_viewportExtent) / m_windowExtent;
    painter.scale(scale, scale);
    if (m_banding)
    {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // A band dragged up or to the left has its right or bottom edge before its left or top
        // one, so the corner and size are put in order here. It is drawn before the mission, so
        // boxes and links lie over it.
        painter.drawRect(std::min(m_band.left, m_band.right), std::min(m_band.top, m_band.bottom),
                         std::abs(m_band.right - m_band.left), std::abs(m_band.bottom - m_band.top));
    }
    DrawMission(painter);
}

// Works in logical coordinates; the caller sets the transform. Two passes are needed because links
// drawn box by box would cross over boxes drawn earlier.
void CRelationalEditorView::DrawMission(QPainter& painter) const
{
    for (const auto& box : m_document->Boxes())
        box->DrawLinks(m_document->GetNodeScene(), m_selection.SelectedLinks(), painter);
    for (const auto& box : m_document->Boxes())
        box->Draw(painter);
}

// --- Printing ---

double CRelationalEditorView::PrintScale(double deviceDpi) const
{
    // Falls back to 96 when the screen reports no resolution, which also keeps the division below
    // from dividing by zero. At zoom 80, a 600 dpi printer and a 96 dpi screen give 0.8 * 600 / 96
    // = 5 device pixels per logical unit.
    const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    return double(m_viewportExtent) / m_windowExtent * deviceDpi / screenDpi;
}

QSize CRelationalEditorView::PrintPageGrid(const QSize& pageSize, double deviceDpi) const
{
    const double scale = PrintScale(deviceDpi);
    if (pageSize.isEmpty() || scale <= 0.0)
        return {0, 0};
    // The printed size is the scrollable size at the printer's resolution.
    const QSize whole = ScrollSize();
    // Takes the view's zoom back out, because PrintScale already contains it. A ScrollSize width
    // of 480 at zoom 80 is 600 logical units, or 3000 pixels at a scale of 5.
    const double unzoom = double(m_windowExtent) / m_viewportExtent;
    const double width = whole.width() * unzoom * scale;
    const double height = whole.height() * unzoom * scale;
    // Boxes are kept within kGraphCoordinateLimit, but a tiny page would still make a count of
    // pages past the int range: a side is held to where the grid's page count still fits an int.
    constexpr double kMostPagesASide = 40000.0;
    const auto pages = [&](double length, int pageLength) {
        // Clamped while still a double, since converting a value too large for int is undefined. A
        // length of 10000 on pages of 4800 makes 3 pages; a short mission still takes one.
        return int(std::clamp(std::ceil(length / pageLength), 1.0, kMostPagesASide));
    };
    return {pages(width, pageSize.width()), pages(height, pageSize.height())};
}

void CRelationalEditorView::PrintPage(QPainter& painter, int page, const QSize& pageSize, double deviceDpi) const
{
    const QSize grid = PrintPageGrid(pageSize, deviceDpi);
    // Also turns away an empty 0 by 0 grid before the modulo below would divide by its width.
    if (page < 0 || page >= grid.width() * grid.height())
        return;
    const double scale = PrintScale(deviceDpi);
    painter.save();
    // Set before the translation, so the clip is the page itself and not a part of the mission.
    painter.setClipRect(QRect(QPoint(0, 0), pageSize));
    // Pages are numbered row by row: in a grid 3 wide, page 5 is column 2, row 1, so the mission
    // moves left by two page widths and up by one height.
    painter.translate(-double(page % grid.width()) * pageSize.width(),
                      -double(page / grid.width()) * pageSize.height());
    painter.scale(scale, scale);
    DrawMission(painter);
    painter.restore();
}

bool CRelationalEditorView::Print(QPagedPaintDevice& device) const
{
    const QSize pageSize(device.width(), device.height());
    const double dpi = device.logicalDpiX();
    const QSize grid = PrintPageGrid(pageSize, dpi);
    // Checked before the painter begins, so a refused mission leaves the device untouched.
    if (!Printable(grid))
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int pages = grid.width() * grid.height();
    for (int page = 0; page < pages; ++page)
    {
        // Beginning to paint already provides the first page, so a new one is asked for only
        // between pages.
        if (page > 0 && !device.newPage())
            return false;
        PrintPage(painter, page, pageSize, dpi);
    }
    return painter.end();
}

// --- Mouse and keys ---

void CRelationalEditorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
    {
        CToolPalette::Get().SetCurrentTool(kSelectTool);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    const GraphPoint p = ClientToLogical(position.x(), position.y());
    const bool exclusive = !(event->modifiers() & Qt::ControlModifier);
    // mouseMoveEvent measures its steps from m_last, and the band starts at m_press; both must be
    // set before any move arrives.
    m_press = m_last = p;
    const int tool = CToolPalette::Get().GetCurrentTool();
    const ToolEntry* entry = tool >= 0 && tool < kToolCount ? &GetToolTable()[size_t(tool)] : nullptr;
    if (entry != nullptr && entry->factory != nullptr)
    {
        CGraphItem* placed = m_document->PlaceNewNode(entry->factory->CreateBare(), p.x, p.y);
        m_selection.SelectBox(placed, true);
        UpdateScrollSizes();
        m_selection.ClickSelect(p.x, p.y, exclusive);
        Changed();
    }
    else if (tool == kSelectTool)
    {
        if (!m_selection.ClickSelect(p.x, p.y, exclusive))
        {
            m_banding = true;
            m_band = {p.x, p.y, p.x, p.y};
        }
    }
    else if (LinkKindOfTool(tool) >= 0)
        m_selection.ClickSelect(p.x, p.y, true);
    viewport()->update();
}

void CRelationalEditorView::mouseMoveEvent(QMouseEvent* event)
{
    // Done before the button test, so that merely moving the mouse over a view makes its scene the
    // current one.
    EditorState().currentScene = m_document->GetNodeScene();
    if (!(event->buttons() & Qt::LeftButton) || CToolPalette::Get().GetCurrentTool() != kSelectTool)
        return;
    const QPoint position = event->position().toPoint();
    const GraphPoint p = ClientToLogical(position.x(), position.y());
    m_selection.MoveSelected(m_last.x, m_last.y, p.x, p.y);
    // Moves within one logical point do not mark the document as modified.
    if (!m_selection.SelectedBoxes().empty() && !(m_last == p))
    {
        m_document->SetModified(true);
        Changed();
    }
    // Only after the move and the comparison above, which both need the previous point.
    m_last = p;
    UpdateScrollSizes();
    if (m_banding)
        m_band = {m_press.x, m_press.y, p.x, p.y};
    viewport()->update();
}

void CRelationalEditorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    const GraphPoint p = ClientToLogical(position.x(), position.y());
    const int tool = CToolPalette::Get().GetCurrentTool();
    if (tool == kSelectTool)
    {
        if (m_banding)
        {
            m_selection.BandSelect(m_press.x, m_press.y, p.x, p.y, !(event->modifiers() & Qt::ControlModifier));
            m_banding = false;
        }
    }
    else if (const int kind = LinkKindOfTool(tool); kind >= 0)
    {
        // The selection marks the document when a link was made; a refused one changes nothing.
        m_selection.LinkFromSelection(p.x, p.y, LinkKind(kind));
        Changed();
    }
    viewport()->update();
}

// Qt sends the second press here and not to mousePressEvent, so a double click with a node tool
// places one node, not two.
void CRelationalEditorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    const GraphPoint p = ClientToLogical(position.x(), position.y());
    CGraphItem* box = m_selection.HitBox(p.x, p.y, true);
    if (box != nullptr && box->ShowSettings(this))
    {
        m_document->SetModified(true);
        Changed();
    }
    viewport()->update();
}

void CRelationalEditorView::wheelEvent(QWheelEvent* event)
{
    WheelZoom(event->angleDelta().y());
    QAbstractScrollArea::wheelEvent(event);
}

void CRelationalEditorView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
    {
        m_selection.DeleteSelection();
        UpdateScrollSizes();
        Changed();
        viewport()->update();
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CRelationalEditorView::focusInEvent(QFocusEvent* event)
{
    // The palette follows the focus, so with several views open it works with the one last used.
    CToolPalette::Get().SetView(this);
    QAbstractScrollArea::focusInEvent(event);
}

// --- Running ---

bool CRelationalEditorView::Run(const std::vector<int32_t>& roots)
{
    // Clears the last run's outcome first, so a later refusal or count belongs to this call.
    m_runRefusal.clear();
    m_runLeftOut = 0;
    // What no game could take is said first, wherever the game is.
    if (const CRelationalEditorDoc::WriteLimit limit = m_document->LimitReached(roots, kRunFile))
    {
        m_runRefusal = QStringLiteral("The mission cannot run: %1")
                           .arg(limit.tooDeep ? NestedTooDeepText(*limit.tooDeep) : TooManyBoxesText());
        return false;
    }
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen == nullptr)
    {
        m_runRefusal = QStringLiteral("A mission runs only in the game: start the game with -TEST and open the editor "
                                      "with MISSIONEDITOR in its console.");
        return false;
    }
    kxScriptGame* game = screen->GetCurrentGame();
    if (game == nullptr)
    {
        m_runRefusal = QStringLiteral("The game has no race going to take the mission (a finished race leaves none). "
                                      "Start a race in the game window, then run again.");
        return false;
    }
    // A game under the menus (a mission's end leaves them, and so does Escape) would take the
    // mission where nobody sees it play.
    if (screen->GetEngine().GetCurrentMLP() != screen)
    {
        m_runRefusal = QStringLiteral("The game window shows its menus: go back to a race there (Resume, or start "
                                      "one), then run again.");
        return false;
    }
    // Reached when RunFromSelection finds no selected nodes.
    if (roots.empty())
    {
        m_runRefusal = QStringLiteral("Nothing to run: select the nodes to run from first.");
        return false;
    }
    // A run file that cannot be written would leave the last run's mission to be loaded.
    if (!m_document->SaveMissionToDataPath(kRunFile, roots))
    {
        kxLog::Print("The mission cannot be run: %s cannot be written", kRunFile.CStr());
        m_runRefusal = QStringLiteral("The mission cannot run: %1 could not be written in the game's folder.")
                           .arg(QString::fromUtf16(kRunFile.CStr()));
        return false;
    }
    // A run of a mission being built leaves its unlinked boxes out; that is said, not asked.
    m_runLeftOut = m_document->BoxesLeftOut(roots).size();
    if (m_runLeftOut > 0)
        kxLog::Print("%s leaves out %d boxes that no link leads to", kRunFile.CStr(), int(m_runLeftOut));
    // The script must be loaded before it is started, and both come after the save, because the
    // game is given only the file's name.
    game->LoadScript(kRunFile);
    game->StartScript();
    return true;
}

bool CRelationalEditorView::RunMission()
{
    if (m_document->GetRootBox() == nullptr)
    {
        m_runRefusal = QStringLiteral("The mission has no mission node to start from.");
        return false;
    }
    return Run(m_document->RootIds());
}

bool CRelationalEditorView::RunFromSelection()
{
    return Run(m_selection.SelectedNodeIds());
}
