/*
 * Answers the editor's questions about a node kind from its row: which links it offers, where a
 * link is stored, what the box says and which row belongs to a class. The link functions gather
 * the bindings of one kind and then read or write the game node's own lists and id fields through
 * them, so no link state is held here. Adding and removing choose their storage through the same
 * helper and therefore agree on the place. The table is built on first use and stays unchanged,
 * which lets the lookups hand out plain pointers into it.
 */
#include "editor/nodes/NodeRow.h"

#include "engine/core/TypeRecord.h"
#include "engine/scene/Entity.h"

#include <algorithm>
#include <cstring>

namespace
{

// The bindings of a kind in binding order.
std::vector<const kxLinkBinding*> Bound(const kxEditNodeRow& row, LinkKind kind)
{
    // The pointers refer into row.links and hold only while that vector is left alone.
    std::vector<const kxLinkBinding*> bound;
    for (const kxLinkBinding& binding : row.links)
        if (binding.kind == kind)
            bound.push_back(&binding);
    return bound;
}

bool StoresNothing(const kxEditNodeRow& row, LinkKind kind)
{
    return std::find(row.storesNothing.begin(), row.storesNothing.end(), kind) != row.storesNothing.end();
}

// Where a new link of the kind to that target goes: a list, or an id field, or nowhere.
struct Slot
{
    std::vector<int32_t>* list = nullptr;
    int32_t* field = nullptr;
};

// A route wins over a list, and a list over an id field, whatever their order in the row. A route
// that returns null ends the search: the slot is empty and the link is not stored, rather than
// falling back to another binding.
Slot SlotFor(const kxEditNodeRow& row, kxEntity& node, int32_t targetTypeId, LinkKind kind)
{
    const std::vector<const kxLinkBinding*> bound = Bound(row, kind);
    for (const kxLinkBinding* binding : bound)
        if (binding->route)
            return {binding->route(node, targetTypeId), nullptr};
    for (const kxLinkBinding* binding : bound)
        if (binding->list)
            return {binding->list(node), nullptr};
    for (const kxLinkBinding* binding : bound)
        if (binding->field)
            return {nullptr, binding->field(node)};
    return {};
}

} // namespace

bool RowHasLinkKind(const kxEditNodeRow& row, kxEntity& node, LinkKind kind)
{
    // Checked first, since such a kind may have no binding at all and would otherwise be refused
    // below.
    if (StoresNothing(row, kind))
        return true;
    const std::vector<const kxLinkBinding*> bound = Bound(row, kind);
    if (bound.empty())
        return false;
    // An id field holding 42 with onlyWhileEmpty set withdraws the kind until the link is removed
    // and the field is 0 again.
    for (const kxLinkBinding* binding : bound)
        if (binding->field && binding->onlyWhileEmpty && !binding->list && *binding->field(node) != 0)
            return false;
    return true;
}

// Appends without looking for duplicates, so the caller must compare with RowLinkedIds first. With
// an empty slot nothing happens, as for kinds in storesNothing.
void RowAddLink(const kxEditNodeRow& row, kxEntity& node, int32_t targetId, int32_t targetTypeId, LinkKind kind)
{
    const Slot slot = SlotFor(row, node, targetTypeId, kind);
    if (slot.list)
        slot.list->push_back(targetId);
    else if (slot.field)
        *slot.field = targetId;
}

void RowRemoveLink(const kxEditNodeRow& row, kxEntity& node, int32_t targetId, int32_t targetTypeId, LinkKind kind)
{
    const Slot slot = SlotFor(row, node, targetTypeId, kind);
    if (slot.list)
    {
        // Only the first match goes: removing 4 from {4, 7, 4} leaves {7, 4}. An absent id leaves
        // the list as it is.
        const auto found = std::find(slot.list->begin(), slot.list->end(), targetId);
        if (found != slot.list->end())
            slot.list->erase(found);
    }
    else if (slot.field)
        *slot.field = 0;
}

std::vector<int32_t> RowLinkedIds(const kxEditNodeRow& row, kxEntity& node, LinkKind kind)
{
    std::vector<int32_t> ids;
    bool anyList = false;
    for (const kxLinkBinding* binding : Bound(row, kind))
        if (binding->list)
        {
            anyList = true;
            const std::vector<int32_t>& list = *binding->list(node);
            ids.insert(ids.end(), list.begin(), list.end());
        }
    // Fields count only when the kind has no list binding; even an empty list keeps them out, in
    // line with SlotFor, which prefers lists.
    if (!anyList)
        for (const kxLinkBinding* binding : Bound(row, kind))
            if (binding->field && *binding->field(node) != 0)
                ids.push_back(*binding->field(node));
    return ids;
}

bool RowCanLinkTo(const kxEditNodeRow& row, kxEntity& node, int32_t targetTypeId, LinkKind kind)
{
    return !row.canLinkTo || row.canLinkTo(node, targetTypeId, kind);
}

bool RowCanAcceptLink(const kxEditNodeRow& row, kxEntity& node, int32_t sourceTypeId, LinkKind kind)
{
    return !row.canAcceptLink || row.canAcceptLink(node, sourceTypeId, kind);
}

std::vector<kxString> RowSummary(const kxEditNodeRow& row, kxEntity& node)
{
    std::vector<kxString> lines = row.summary ? row.summary(node) : std::vector<kxString>{};
    // Pads or cuts: one line returned for a lineCount of 2 gains an empty second one.
    lines.resize(static_cast<size_t>(row.lineCount));
    return lines;
}

const std::vector<kxEditNodeRow>& EditNodeRows()
{
    // A new group of rows must be called here, or constructing its edit classes aborts in
    // kxRowEditNode::RowOf. The order matters only if two rows share a class, as the lookups
    // return the first match.
    static const std::vector<kxEditNodeRow> rows = [] {
        std::vector<kxEditNodeRow> table;
        AddLogicNodeRows(table);
        AddVolumeNodeRows(table);
        AddCarNodeRows(table);
        AddStagingNodeRows(table);
        AddFlowNodeRows(table);
        AddPeopleNodeRows(table);
        AddRaceNodeRows(table);
        return table;
    }();
    return rows;
}

const kxEditNodeRow* FindEditNodeRow(const char* editClass)
{
    for (const kxEditNodeRow& row : EditNodeRows())
        if (std::strcmp(row.editClass, editClass) == 0)
            return &row;
    return nullptr;
}

const kxEditNodeRow* FindEditNodeRowByType(int32_t gameTypeId)
{
    for (const kxEditNodeRow& row : EditNodeRows())
        if (HashTypeName(row.gameClass) == gameTypeId)
            return &row;
    return nullptr;
}
