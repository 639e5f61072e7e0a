// CGraphItem: a box of the mission editor, and the links that leave it.
//
// The editor shows a mission as boxes joined by arrowed lines. Every box is a CGraphItem; each
// edit-node class (editor/EditNode.h) derives from it and from the game node class it edits, so
// one object is both the box and the game node. A box draws itself and its outgoing links, hits
// its body, its corner handles and its links, moves and resizes, and makes and removes links by
// writing node ids straight into the id lists and id fields of its game node that the edit class
// bound to a link kind. The editor keeps no graph of its own: a link exists exactly when the
// target's node id stands in a bound list or field, so saving the game nodes saves the links.
//
// Units: the view's logical units, integers, y down. A rectangle is {left, top, right, bottom};
// a point is inside when left <= x < right and top <= y < bottom.
//
// The one thing to know: the box rectangle is not kept here. GetRect and SetRect read and write
// the game node's 16-byte node box, so box positions go to the mission file. The bound lists and
// fields belong to the game node part of the same object and live exactly as long as the box.
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"

#include <QColor>
#include <QFont>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
class QWidget;
class kxEntity;
class kxScene;

struct GraphRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
    bool operator==(const GraphRect&) const = default;
};

struct GraphPoint
{
    int32_t x = 0, y = 0;
    bool operator==(const GraphPoint&) const = default;
};

struct GraphSize
{
    int32_t width = 0, height = 0;
    bool operator==(const GraphSize&) const = default;
};

// The four kinds of link a box may draw and edit, each made by its own tool.
enum LinkKind : int32_t
{
    Normal = 0,
    Subject = 1,
    Target = 2,
    Alternate = 3,
};
constexpr int kLinkKindCount = 4;

// The pen of a link kind (a selected link is drawn 2 pixels wide in red instead).
QColor LinkKindColour(LinkKind kind);

struct SelectedLink
{
    int32_t sourceId = 0;
    int32_t targetId = 0;
    int32_t kind = Normal;
    bool operator==(const SelectedLink&) const = default;
};

// The query that leads from a node id to its box: a box writes its CGraphItem address into the
// slot, any other entity leaves it null. In-process only; the slot is pointer-sized.
KX_TYPE_RECORD(kxGetNodeMessage)
class CGraphItem;
struct kxGetNodeRecord
{
    CGraphItem* item = nullptr;
};

// The box of a node id in a scene: null for id 0, an id the scene does not hold, or an entity
// that is no box.
CGraphItem* FindGraphItem(kxScene* scene, int32_t nodeId);

// The text lines of a box body.
class BoxTextLines
{
public:
    // New lines are empty; lines beyond count are dropped.
    void SetLineCount(int count);
    void SetLine(const kxString& text, int index);
    int LineCount() const { return int(m_lines.size()); }
    const kxString& Line(int index) const { return m_lines[size_t(index)]; }
    // Line i at (rect.left + 1, rect.top + 1 + i x text height), clipped to rect.
    void DrawLines(QPainter& painter, const GraphRect& rect, const QFont& font, const QColor& colour) const;

private:
    std::vector<kxString> m_lines;
};

class CGraphItem
{
public:
    static constexpr int32_t kHandleSize = 6;
    // The box font's height: the title bar's and each body line's height in logical units.
    static constexpr int32_t kTitleHeight = 16;
    static constexpr int32_t kLineHeight = 16;

    CGraphItem();
    virtual ~CGraphItem();
    CGraphItem(const CGraphItem&) = delete;
    CGraphItem& operator=(const CGraphItem&) = delete;

    // --- Virtual operations (the edit-node frame supplies most of them) ---

    virtual bool HasLinkKind(LinkKind kind) const;
    virtual void AddLink(CGraphItem* target, LinkKind kind);
    virtual void RemoveLink(CGraphItem* target, LinkKind kind);
    // The size of a new box; {50, title height} here.
    virtual GraphSize GetSize() const;
    virtual GraphRect GetRect() const = 0;
    virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // May this box start a link of the kind to target / receive one from source. False here.
    virtual bool CanLinkTo(CGraphItem* target, LinkKind kind);
    virtual bool CanAcceptLink(CGraphItem* source, LinkKind kind);
    // The node's settings dialog, modal; true when confirmed and taken over. Here the message
    // "No settings available for this object." and false.
    virtual bool ShowSettings(QWidget* parent);
    // The game node behind the box; null here.
    virtual kxEntity* GetGameNode();
    virtual void Draw(QPainter& painter);
    virtual void DrawLinks(kxScene* scene, const std::vector<SelectedLink>& selected, QPainter& painter);

    // --- Colours and title ---

    void SetSelectedColour(const QColor& colour) { m_selectedBody = colour; }
    void SetColour(const QColor& colour) { m_body = colour; }
    void SetTextColour(const QColor& colour) { m_titleText = colour; }
    void SetBodyTextColour(const QColor& colour) { m_bodyText = colour; }
    const QColor& GetSelectedColour() const { return m_selectedBody; }
    const QColor& GetColour() const { return m_body; }
    const QColor& GetTextColour() const { return m_titleText; }
    const QColor& GetBodyTextColour() const { return m_bodyText; }
    void SetTitle(const kxString& title) { m_title = title; }
    const kxString& GetTitle() const { return m_title; }

    // --- Link bindings ---

    // Appends a game-node id list to the kind; AddLink and RemoveLink act on the first one.
    void BindLinkList(std::vector<int32_t>& list, LinkKind kind);
    // Binds one id field to the kind (counts only while no list is bound for it).
    void BindLinkId(int32_t& field, LinkKind kind);
    // Drops every list and field bound to the kind.
    void UnbindLinks(LinkKind kind);
    // False when target's node id already stands among the kind's ids.
    bool IsNewLink(CGraphItem* target, LinkKind kind) const;
    // The kind's ids: every element of every bound list in binding order, or the bound field.
    std::vector<int32_t> GatherLinkIds(LinkKind kind) const;
    // The node id of the game node; 0 without one.
    int32_t GetNodeId();

    // --- Geometry ---

    bool HitTest(int32_t x, int32_t y) const;
    GraphRect GetBodyRect() const;
    GraphPoint GetCentre() const;
    enum Corner
    {
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };
    GraphRect GetHandleRect(Corner corner) const;
    // Moves the box, or the corner whose handle holds (x0, y0), by (x1 - x0, y1 - y0).
    void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Whether all four corners (whole) or one of them lie in rect.
    bool LiesInRect(GraphRect rect, bool whole) const;
    // The first link (kinds 0 to 3, in gathering order) whose line passes (x, y).
    bool HitLink(kxScene* scene, int32_t x, int32_t y, int32_t& targetId, LinkKind& kind);

    bool IsSelected() const { return m_selected != 0; }
    void SetSelected(bool selected) { m_selected = selected ? 1 : 0; }
    bool NoAcceptCheck() const { return m_noAcceptCheck != 0; }
    void SetNoAcceptCheck(bool set) { m_noAcceptCheck = set ? 1 : 0; }

    // The box font (title and body lines), the bold "Arial" of height 16 or its stand-in.
    static QFont BoxFont();

private:
    QColor m_selectedBody{255, 255, 0};
    QColor m_body{200, 200, 0};
    QColor m_titleBar{0, 0, 100};
    QColor m_selectedTitleBar{0, 0, 196};
    QColor m_titleText{255, 255, 255};
    QColor m_bodyText{0, 0, 0};
    uint8_t m_selected = 0;
    std::array<std::vector<std::vector<int32_t>*>, kLinkKindCount> m_boundLists;
    std::array<int32_t*, kLinkKindCount> m_boundFields{};
    kxString m_title;
    uint8_t m_noAcceptCheck = 0;
};

// Where the line from rect's centre towards p leaves rect. p at the centre answers the centre.
GraphPoint GetBorderPoint(const GraphRect& rect, GraphPoint p);
// Whether (x, y) lies within 2 units of the line between the centres of a and b. Two boxes with
// the same centre have no line.
bool IsOnLinkLine(const CGraphItem& a, const CGraphItem& b, int32_t x, int32_t y);
