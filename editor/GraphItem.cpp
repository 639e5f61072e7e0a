/*
 * Gives the boxes of the node graph their links, geometry, hit tests and drawing. A box keeps no
 * link ids itself: it holds pointers to id lists or to a single id field per link kind, and
 * adding, removing, gathering, hit testing and drawing links all go through these bindings. An id
 * becomes a box again through the scene, by a message to the game node. The geometry reads GetRect
 * afresh on each call and passes it through ClampGraphRect, so painting, hit tests and dragging
 * work from the same rectangle.
 */
#include "editor/GraphItem.h"
#include "editor/GraphLimits.h"

#include "editor/QtText.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// GDI's Rectangle: the outline in the current pen inside {l, t, r, b}, the inside in the brush.
void DrawGdiRectangle(QPainter& painter, const GraphRect& rect, const QColor& fill)
{
    painter.setBrush(fill);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel pen paints one column and one row more than the size given to drawRect, hence
    // the -1: a width of 50 passes 49 and fills columns 0 to 49.
    painter.drawRect(rect.left, rect.top, std::max(rect.right - rect.left - 1, 0),
                     std::max(rect.bottom - rect.top - 1, 0));
}

void FillRect(QPainter& painter, const GraphRect& rect, const QColor& fill)
{
    painter.fillRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, fill);
}

// (u, v) turned by the angle with cosine c and sine s, each part truncated towards zero.
GraphPoint Rotated(double u, double v, double c, double s)
{
    return {int32_t(std::trunc(u * c - v * s)), int32_t(std::trunc(u * s + v * c))};
}

} // namespace

// Colours of links that are not selected; DrawLinks paints a selected one red whatever its kind.
QColor LinkKindColour(LinkKind kind)
{
    switch (kind)
    {
    case Subject:
        return {0, 192, 0};
    case Target:
        return {0, 0, 255};
    case Alternate:
        return {255, 128, 0};
    case Normal:
    default:
        return {0, 0, 0};
    }
}

CGraphItem* FindGraphItem(kxScene* scene, int32_t nodeId)
{
    // Id 0 stands for no node: GetNodeId answers it for an item without a game node, and
    // RemoveLink writes it into a cleared field.
    if (nodeId == 0 || scene == nullptr)
        return nullptr;
    kxEntity* entity = scene->Find(nodeId);
    if (entity == nullptr)
        return nullptr;
    // The scene finds game nodes, not boxes, so the node is asked for its box by a message that
    // carries this record.
    kxGetNodeRecord record;
    entity->HandleMessage(kxGetNodeMessage_TypeId, &record, int32_t(sizeof(record)), 0);
    return record.item;
}

// --- BoxTextLines ---

void BoxTextLines::SetLineCount(int count)
{
    // Lines that remain keep their text, added ones start empty, and a negative count leaves none.
    m_lines.resize(size_t(std::max(count, 0)));
}

void BoxTextLines::SetLine(const kxString& text, int index)
{
    if (index >= 0 && index < LineCount())
        m_lines[size_t(index)] = text;
}

void BoxTextLines::DrawLines(QPainter& painter, const GraphRect& rect, const QFont& font, const QColor& colour) const
{
    painter.save();
    // Text too long or too low for the rectangle is cut here; intersecting keeps a clip the caller
    // has already set.
    painter.setClipRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(colour);
    const int height = CGraphItem::kLineHeight;
    // drawText takes the baseline, so the ascent is added to place the top of each line.
    const int ascent = QFontMetrics(font).ascent();
    for (int i = 0; i < LineCount(); ++i)
        painter.drawText(rect.left + 1, rect.top + 1 + i * height + ascent, ToQString(m_lines[size_t(i)]));
    painter.restore();
}

// --- CGraphItem ---

CGraphItem::CGraphItem() = default;
CGraphItem::~CGraphItem() = default;

QFont CGraphItem::BoxFont()
{
    QFont font(QStringLiteral("Arial"));
    // A size in pixels, not points, keeps the text in step with the title and line heights on any
    // screen resolution.
    font.setPixelSize(kTitleHeight);
    font.setBold(true);
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    return font;
}

// Tells whether the kind has a place to store links, even when that place is empty now.
bool CGraphItem::HasLinkKind(LinkKind kind) const
{
    if (kind < 0 || kind >= kLinkKindCount)
        return false;
    return !m_boundLists[size_t(kind)].empty() || m_boundFields[size_t(kind)] != nullptr;
}

void CGraphItem::AddLink(CGraphItem* target, LinkKind kind)
{
    if (target == nullptr || kind < 0 || kind >= kLinkKindCount)
        return;
    const int32_t id = target->GetNodeId();
    // A bound list wins over a bound field, and of several lists the first takes the new id. A
    // field holds one link, so a new one replaces the old. Duplicates are not checked here;
    // IsNewLink answers that.
    auto& lists = m_boundLists[size_t(kind)];
    if (!lists.empty())
        lists.front()->push_back(id);
    else if (int32_t* field = m_boundFields[size_t(kind)])
        *field = id;
}

void CGraphItem::RemoveLink(CGraphItem* target, LinkKind kind)
{
    if (target == nullptr || kind < 0 || kind >= kLinkKindCount)
        return;
    auto& lists = m_boundLists[size_t(kind)];
    if (!lists.empty())
    {
        std::vector<int32_t>& list = *lists.front();
        // Takes out one match at most; an id that is not in the list changes nothing.
        const auto found = std::find(list.begin(), list.end(), target->GetNodeId());
        if (found != list.end())
            list.erase(found);
    }
    else if (int32_t* field = m_boundFields[size_t(kind)])
        *field = 0;
}

GraphSize CGraphItem::GetSize() const
{
    return {50, kTitleHeight};
}

bool CGraphItem::CanLinkTo(CGraphItem*, LinkKind)
{
    return false;
}

bool CGraphItem::CanAcceptLink(CGraphItem*, LinkKind)
{
    return false;
}

bool CGraphItem::ShowSettings(QWidget* parent)
{
    QMessageBox::information(parent, QStringLiteral("Settings"),
                             QStringLiteral("No settings available for this object."));
    return false;
}

kxEntity* CGraphItem::GetGameNode()
{
    return nullptr;
}

int32_t CGraphItem::GetNodeId()
{
    kxEntity* node = GetGameNode();
    return node ? node->GetId() : 0;
}

// Keeps the address, not a copy, so the list must outlive the binding or be unbound first. The
// order of binding matters: AddLink writes to the list bound first.
void CGraphItem::BindLinkList(std::vector<int32_t>& list, LinkKind kind)
{
    if (kind >= 0 && kind < kLinkKindCount)
        m_boundLists[size_t(kind)].push_back(&list);
}

// One field per kind, the last one bound; it is used only while no list is bound for that kind.
// Like a list, it must outlive the binding.
void CGraphItem::BindLinkId(int32_t& field, LinkKind kind)
{
    if (kind >= 0 && kind < kLinkKindCount)
        m_boundFields[size_t(kind)] = &field;
}

void CGraphItem::UnbindLinks(LinkKind kind)
{
    if (kind < 0 || kind >= kLinkKindCount)
        return;
    // Forgets only the addresses; the ids stored behind them stay as they are.
    m_boundLists[size_t(kind)].clear();
    m_boundFields[size_t(kind)] = nullptr;
}

// Returns a copy, with the lists joined in the order they were bound. An unset field comes out as
// id 0, which FindGraphItem turns into no box.
std::vector<int32_t> CGraphItem::GatherLinkIds(LinkKind kind) const
{
    std::vector<int32_t> ids;
    if (kind < 0 || kind >= kLinkKindCount)
        return ids;
    const auto& lists = m_boundLists[size_t(kind)];
    if (!lists.empty())
    {
        for (const std::vector<int32_t>* list : lists)
            ids.insert(ids.end(), list->begin(), list->end());
    }
    else if (const int32_t* field = m_boundFields[size_t(kind)])
        ids.push_back(*field);
    return ids;
}

bool CGraphItem::IsNewLink(CGraphItem* target, LinkKind kind) const
{
    if (target == nullptr)
        return false;
    const std::vector<int32_t> ids = GatherLinkIds(kind);
    return std::find(ids.begin(), ids.end(), target->GetNodeId()) == ids.end();
}

// --- Geometry ---

GraphRect CGraphItem::GetHandleRect(Corner corner) const
{
    // The handles sit outside the box and touch it at the corners, so a test of the box alone
    // misses them.
    const GraphRect r = ClampGraphRect(GetRect());
    const int32_t s = kHandleSize;
    switch (corner)
    {
    case TopLeft:
        return {r.left - s, r.top - s, r.left, r.top};
    case TopRight:
        return {r.right, r.top - s, r.right + s, r.top};
    case BottomLeft:
        return {r.left - s, r.bottom, r.left, r.bottom + s};
    case BottomRight:
    default:
        return {r.right, r.bottom, r.right + s, r.bottom + s};
    }
}

bool CGraphItem::HitTest(int32_t x, int32_t y) const
{
    if (ClampGraphRect(GetRect()).Contains(x, y))
        return true;
    // Handles are drawn only on a selected box, so only then do they catch the mouse.
    if (!IsSelected())
        return false;
    for (Corner corner : {TopLeft, TopRight, BottomLeft, BottomRight})
        if (GetHandleRect(corner).Contains(x, y))
            return true;
    return false;
}

GraphRect CGraphItem::GetBodyRect() const
{
    const GraphRect r = ClampGraphRect(GetRect());
    // Starts where Draw ends the title bar. With a title height of 16, a box {0, 0, 150, 37} has
    // the body {1, 18, 149, 36}.
    return {r.left + 1, r.top + kTitleHeight + 2, r.right - 1, r.bottom - 1};
}

GraphPoint CGraphItem::GetCentre() const
{
    const GraphRect r = ClampGraphRect(GetRect());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The start point picks the action: on a handle it moves that corner, anywhere else the whole box.
// The step is added to the current rectangle, so a caller that follows the mouse must pass the
// last point as the next start.
void CGraphItem::Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    GraphRect r = ClampGraphRect(GetRect());
    if (GetHandleRect(TopLeft).Contains(x0, y0))
    {
        r.left += dx;
        r.top += dy;
    }
    else if (GetHandleRect(TopRight).Contains(x0, y0))
    {
        r.right += dx;
        r.top += dy;
    }
    else if (GetHandleRect(BottomLeft).Contains(x0, y0))
    {
        r.left += dx;
        r.bottom += dy;
    }
    else if (GetHandleRect(BottomRight).Contains(x0, y0))
    {
        r.right += dx;
        r.bottom += dy;
    }
    else
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    // A corner pulled past the opposite side turns the box over. Sides 10 and 60 with the right
    // one moved by -70 give 10 and -10, stored as -10 and 10.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    SetRect(r.left, r.top, r.right, r.bottom);
}

// Tests the four corners only: all must lie inside when whole is set, otherwise one is enough. The
// rectangle may be drawn in any direction, as its sides are put in order first.
bool CGraphItem::LiesInRect(GraphRect rect, bool whole) const
{
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    const GraphRect r = ClampGraphRect(GetRect());
    const bool inside[4] = {rect.Contains(r.left, r.bottom), rect.Contains(r.left, r.top),
                            rect.Contains(r.right, r.bottom), rect.Contains(r.right, r.top)};
    if (whole)
        return inside[0] && inside[1] && inside[2] && inside[3];
    return inside[0] || inside[1] || inside[2] || inside[3];
}

GraphPoint GetBorderPoint(const GraphRect& rect, GraphPoint p)
{
    // In 64 bits on the box right side round, so that any four int32 values give a point of its
    // border: the point found lies between its sides, and rounding cannot take it past them.
    const GraphRect box = RightSideRound(rect);
    const int64_t w = int64_t(box.right) - box.left;
    const int64_t h = int64_t(box.bottom) - box.top;
    const int64_t hw = w / 2;
    const int64_t hh = h / 2;
    const int64_t cx = (int64_t(box.left) + box.right) / 2;
    const int64_t cy = (int64_t(box.top) + box.bottom) / 2;
    const double dx = double(p.x) - double(cx);
    const double dy = double(p.y) - double(cy);
    const auto between = [](double value, int32_t low, int32_t high) {
        return int32_t(std::clamp(value, double(low), double(high)));
    };
    // A point on the centre gives no direction, and the divisions below would have a zero divisor.
    if (dx == 0.0 && dy == 0.0)
        return {int32_t(cx), int32_t(cy)};
    // The line leaves through the top or bottom when it is steeper than the box diagonal. For box
    // {0, 0, 100, 40} and p (200, 120), dx is 150 and dy 100; 40 is less than 66.7, so y is 40 and
    // x is 50 + 20 * 150 / 100 = 80. Testing dx for 0 first keeps the division valid.
    if (dx == 0.0 || double(h) < std::fabs(dy) / std::fabs(dx) * double(w))
    {
        const int32_t y = p.y < cy ? box.top : box.bottom;
        const int32_t x =
            between(double(box.left + hw) + std::trunc(double(hh) * dx / std::fabs(dy)), box.left, box.right);
        return {x, y};
    }
    // Otherwise it leaves through a side: the same box with p (200, 50) gives x 100 and y 20 + 50
    // * 30 / 150 = 30.
    const int32_t x = p.x < cx ? box.left : box.right;
    const int32_t y = between(double(box.top + hh) + std::trunc(double(hw) * dy / std::fabs(dx)), box.top, box.bottom);
    return {x, y};
}

bool IsOnLinkLine(const CGraphItem& a, const CGraphItem& b, int32_t x, int32_t y)
{
    GraphPoint p = a.GetCentre();
    GraphPoint q = b.GetCentre();
    // With p as the left end, the range test on x needs no min or max, and dx is never negative.
    if (q.x < p.x)
        std::swap(p, q);
    if (p == q)
        return false;
    if (x < p.x || x > q.x || y < std::min(p.y, q.y) || y > std::max(p.y, q.y))
        return false;
    const int32_t dx = q.x - p.x;
    const int32_t dy = q.y - p.y;
    // Measures along the longer axis, so the tolerance of 2 applies across the line. From (0, 0)
    // to (100, 50), the point (40, 22) is compared with 20 and hits, while (40, 23) misses.
    if (std::abs(dx) > std::abs(dy))
    {
        const double slope = double(dy) / dx;
        const int32_t g = int32_t(std::trunc(slope * (x - p.x)));
        return std::abs(g - (y - p.y)) <= 2;
    }
    // A vertical line (dx 0) runs along its own column.
    if (dx == 0)
        return std::abs(x - p.x) <= 2;
    // dy cannot be 0 here, since it is at least as large as dx, which is not 0.
    const double slope = double(dy) / dx;
    const int32_t g = int32_t(std::trunc((y - p.y) / slope));
    return std::abs(g - (x - p.x)) <= 2;
}

// The first hit wins, in the order of kinds and then of stored ids. The two outputs are written
// only on a hit, and ids without a box in the scene are skipped.
bool CGraphItem::HitLink(kxScene* scene, int32_t x, int32_t y, int32_t& targetId, LinkKind& kind)
{
    for (int k = 0; k < kLinkKindCount; ++k)
        for (int32_t id : GatherLinkIds(LinkKind(k)))
        {
            CGraphItem* target = FindGraphItem(scene, id);
            if (target != nullptr && IsOnLinkLine(*this, *target, x, y))
            {
                targetId = id;
                kind = LinkKind(k);
                return true;
            }
        }
    return false;
}

// --- Drawing ---

void CGraphItem::Draw(QPainter& painter)
{
    const GraphRect r = ClampGraphRect(GetRect());
    painter.save();
    painter.setClipRect(r.left, r.top, r.right - r.left, r.bottom - r.top, Qt::IntersectClip);
    const int32_t h = kTitleHeight;
    DrawGdiRectangle(painter, {r.left, r.top, r.right, r.top + h + 2}, IsSelected() ? m_selectedTitleBar : m_titleBar);
    DrawGdiRectangle(painter, {r.left, r.top + h + 2, r.right, r.bottom}, IsSelected() ? m_selectedBody : m_body);
    const QFont font = BoxFont();
    painter.setFont(font);
    painter.setPen(m_titleText);
    painter.drawText(r.left + 1, r.top + 1 + QFontMetrics(font).ascent(), ToQString(m_title));
    // The clip has to go before the handles are drawn: they lie outside the box and would be cut
    // away.
    painter.restore();
    if (IsSelected())
        for (Corner corner : {TopLeft, TopRight, BottomLeft, BottomRight})
            FillRect(painter, GetHandleRect(corner), Qt::black);
}

void CGraphItem::DrawLinks(kxScene* scene, const std::vector<SelectedLink>& selected, QPainter& painter)
{
    const int32_t ownId = GetNodeId();
    for (int k = 0; k < kLinkKindCount; ++k)
        for (int32_t id : GatherLinkIds(LinkKind(k)))
        {
            CGraphItem* target = FindGraphItem(scene, id);
            // A selected link is known by source, target and kind together, so two boxes joined by
            // two kinds of link can have just one of them marked.
            const bool isSelected =
                std::find(selected.begin(), selected.end(), SelectedLink{ownId, id, k}) != selected.end();
            painter.save();
            painter.setPen(isSelected ? QPen(QColor(255, 0, 0), 2) : QPen(LinkKindColour(LinkKind(k)), 1));
            const GraphPoint from = GetCentre();
            const GraphPoint to = target ? target->GetCentre() : from;
            // A link between boxes with one centre has no direction to draw.
            if (target != nullptr && !(from == to))
            {
                // Each end is the border point facing the other box's centre, so the line and its
                // arrow stop at the edges.
                const GraphPoint start = GetBorderPoint(ClampGraphRect(GetRect()), to);
                const GraphPoint end = GetBorderPoint(ClampGraphRect(target->GetRect()), from);
                const double dx = double(to.x) - from.x;
                const double dy = double(to.y) - from.y;
                // The centres differ, so d is not 0 and the divisions below hold.
                const double d = std::sqrt(dx * dx + dy * dy);
                const double c = dx / d;
                const double s = dy / d;
                // The arrowhead is two strokes reaching 20 back from the tip and 4 to either side,
                // turned to the line's direction. A link pointing right has c 1 and s 0 and keeps
                // (-20, -4); one pointing down has c 0 and s 1 and gives (4, -20).
                const GraphPoint a = Rotated(-20, -4, c, s);
                const GraphPoint b = Rotated(-20, 4, c, s);
                painter.drawLine(start.x, start.y, end.x, end.y);
                painter.drawLine(end.x + a.x, end.y + a.y, end.x, end.y);
                painter.drawLine(end.x, end.y, end.x + b.x, end.y + b.y);
            }
            painter.restore();
        }
}
