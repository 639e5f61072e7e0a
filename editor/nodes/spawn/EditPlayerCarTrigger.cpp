#include "editor/nodes/spawn/EditPlayerCarTrigger.h"

#include "editor/dialogs/FieldTable.h"
#include "script/events/EntityKilledEvent.h"

#include <algorithm>

namespace
{

// The relay list a Normal link to target lands in; null when target is no enter or leave event.
std::vector<int32_t>* RelayListFor(kxEditPlayerCarTrigger& node, CGraphItem* target)
{
    kxEntity* game = target ? target->GetGameNode() : nullptr;
    if (!game)
        return nullptr;
    if (game->GetTypeId() == kxEnterEvent::TypeId)
        return &node.enterLinks;
    if (game->GetTypeId() == kxLeaveEvent::TypeId)
        return &node.leaveLinks;
    return nullptr;
}

} // namespace

kxEditPlayerCarTrigger::kxEditPlayerCarTrigger()
{
    Summary().SetLineCount(1);
    RefreshSummary();
    // Bound so the links are drawn, hit and checked for duplicates; AddLink and RemoveLink
    // choose the list themselves. The near relays have no link of their own.
    BindLinkList(enterLinks, Normal);
    BindLinkList(leaveLinks, Normal);
    BindLinkList(links, Subject);
}

void kxEditPlayerCarTrigger::RefreshSummary()
{
    Summary().SetLine(kxString(), 0);
    UseActionColours();
}

bool kxEditPlayerCarTrigger::ShowSettings(QWidget* parent)
{
    // The events' dialog; its box edits nothing of a relay.
    using namespace kxFields;
    static const kxDialogTable<kxEditPlayerCarTrigger> table{
        kxString("Enter/Leave Event"), {Static<kxEditPlayerCarTrigger>(kxFieldKind::Check, 1101, "Refer to Target")}};
    if (!RunFieldDialog(parent, table, *this))
        return false;
    RefreshSummary();
    return true;
}

bool kxEditPlayerCarTrigger::CanLinkTo(CGraphItem* target, LinkKind kind)
{
    return kind != Normal || RelayListFor(*this, target) != nullptr;
}

void kxEditPlayerCarTrigger::AddLink(CGraphItem* target, LinkKind kind)
{
    const int32_t id = target ? target->GetNodeId() : 0;
    if (kind == Normal)
    {
        if (std::vector<int32_t>* list = RelayListFor(*this, target))
            list->push_back(id);
    }
    else if (kind == Subject)
    {
        links.push_back(id);
    }
}

void kxEditPlayerCarTrigger::RemoveLink(CGraphItem* target, LinkKind kind)
{
    const int32_t id = target ? target->GetNodeId() : 0;
    auto removeFirst = [id](std::vector<int32_t>& list) {
        const auto found = std::find(list.begin(), list.end(), id);
        if (found == list.end())
            return false;
        list.erase(found);
        return true;
    };
    if (kind == Normal)
    {
        // The target may since have gone, so both relay lists are looked at.
        if (!removeFirst(enterLinks))
            removeFirst(leaveLinks);
    }
    else if (kind == Subject)
    {
        removeFirst(links);
    }
}
