// kxRowEditNode: an edit class whose box is described by its node row (NodeRow.h).
//
// The row gives the default title, the summary lines and colours, the link bindings and rules,
// the settings dialog and the placement; this template puts them on the edit-node frame
// (editor/EditNode.h). A class of a row is one line in its header:
//
//     KX_ROW_EDIT_NODE(kxEditCountTrigger, kxCountTrigger);
//     KX_PLACED_ROW_EDIT_NODE(kxEditCreateCarTrigger, kxCreateCar);   // takes poses
//
// The one thing to know: the row is found by the game class's id, so every class made this way
// must have its row in the table (EditNodeRows); construction stops the program otherwise.
#pragma once

#include "editor/EditNode.h"
#include "editor/nodes/NodeRow.h"

#include <QColor>

#include <cstdlib>

template <typename Self, typename Game>
class kxRowEditNode : public kxEditNode<Self, Game>
{
public:
    kxRowEditNode() : m_row(RowOf())
    {
        if (*m_row.title != '\0')
            this->SetTitle(kxString(m_row.title));
        this->Summary().SetLineCount(m_row.lineCount);
        RefreshSummary();
        for (int kind = 0; kind < kLinkKindCount; ++kind)
            this->UnbindLinks(LinkKind(kind));
        kxEntity& node = Node();
        for (const kxLinkBinding& binding : m_row.links)
        {
            if (binding.list)
                this->BindLinkList(*binding.list(node), binding.kind);
            else if (binding.field)
                this->BindLinkId(*binding.field(node), binding.kind);
        }
        this->SetNoAcceptCheck(m_row.noAcceptCheck);
        m_ownLinkRules = !m_row.storesNothing.empty();
        for (const kxLinkBinding& binding : m_row.links)
            m_ownLinkRules = m_ownLinkRules || binding.route || binding.onlyWhileEmpty;
    }

    const kxEditNodeRow& Row() const { return m_row; }

    void RefreshSummary() override
    {
        const std::vector<kxString> lines = RowSummary(m_row, Node());
        for (size_t i = 0; i < lines.size(); ++i)
            this->Summary().SetLine(lines[i], static_cast<int>(i));
        SetColours();
    }

    void Load(kxSerializeLoad& reader) override
    {
        Game::Load(reader);
        if (m_row.loadRefresh == kxLoadRefresh::Summary)
            RefreshSummary();
        else if (m_row.loadRefresh == kxLoadRefresh::ColoursOnly)
            SetColours();
    }

    bool ShowSettings(QWidget* parent) override
    {
        if (!m_row.showSettings)
            return kxEditNodeBase::ShowSettings(parent);
        if (!m_row.showSettings(parent, Node()))
            return false;
        RefreshSummary();
        return true;
    }

    void SetPlacement(const kxTriggerSendOrientation& pose) override
    {
        if (m_row.place)
            m_row.place(Node(), pose);
    }

    // Rows whose links follow the box rules leave the box's own operations in place.
    bool HasLinkKind(LinkKind kind) const override
    {
        if (!m_ownLinkRules)
            return CGraphItem::HasLinkKind(kind);
        return RowHasLinkKind(m_row, const_cast<kxRowEditNode*>(this)->Node(), kind);
    }
    void AddLink(CGraphItem* target, LinkKind kind) override
    {
        if (!m_ownLinkRules)
            return CGraphItem::AddLink(target, kind);
        if (kxEntity* other = target ? target->GetGameNode() : nullptr)
            RowAddLink(m_row, Node(), other->GetId(), other->GetTypeId(), kind);
    }
    void RemoveLink(CGraphItem* target, LinkKind kind) override
    {
        if (!m_ownLinkRules)
            return CGraphItem::RemoveLink(target, kind);
        if (kxEntity* other = target ? target->GetGameNode() : nullptr)
            RowRemoveLink(m_row, Node(), other->GetId(), other->GetTypeId(), kind);
    }
    bool CanLinkTo(CGraphItem* target, LinkKind kind) override
    {
        kxEntity* other = target ? target->GetGameNode() : nullptr;
        return RowCanLinkTo(m_row, Node(), other ? other->GetTypeId() : 0, kind);
    }
    bool CanAcceptLink(CGraphItem* source, LinkKind kind) override
    {
        kxEntity* other = source ? source->GetGameNode() : nullptr;
        return RowCanAcceptLink(m_row, Node(), other ? other->GetTypeId() : 0, kind);
    }

private:
    static const kxEditNodeRow& RowOf()
    {
        // Looked up once per class: every node of a read mission is made through here.
        static const kxEditNodeRow* const row = FindEditNodeRowByType(Game::TypeId);
        if (!row)
            std::abort(); // a class made with KX_ROW_EDIT_NODE without its row
        return *row;
    }
    kxEntity& Node() { return *static_cast<kxEntity*>(static_cast<Game*>(this)); }
    void SetColours()
    {
        const kxBoxColours& colours = m_row.colours;
        this->SetSelectedColour(QColor(colours.selected.r, colours.selected.g, colours.selected.b));
        this->SetColour(QColor(colours.normal.r, colours.normal.g, colours.normal.b));
    }

    const kxEditNodeRow& m_row;
    bool m_ownLinkRules = false; // a routed list, a field taken only while empty, kinds kept nowhere
};

#define KX_ROW_EDIT_NODE(EditClass, GameClassName)                                                                     \
    class EditClass final : public kxRowEditNode<EditClass, GameClassName>                                             \
    {                                                                                                                  \
        KX_EDIT_NODE_CLASS(EditClass, GameClassName)                                                                   \
    }

#define KX_PLACED_ROW_EDIT_NODE(EditClass, GameClassName)                                                              \
    class EditClass final : public kxRowEditNode<EditClass, GameClassName>                                             \
    {                                                                                                                  \
        KX_EDIT_NODE_CLASS(EditClass, GameClassName)                                                                   \
    public:                                                                                                            \
        static constexpr bool kPlaced = true;                                                                          \
    }
