// Helpers for writing node rows (NodeRow.h) against a game class: the casts from the entity
// interface to the game class live here, so a group's rows read as the data they are.
#pragma once

#include "editor/EditNodeBase.h"
#include "editor/dialogs/FieldTable.h"
#include "editor/nodes/NodeRow.h"
#include "engine/core/Format.h"
#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <memory>

namespace kxRows
{

template <typename Game>
Game& As(kxEntity& node)
{
    return static_cast<Game&>(node);
}

// A row of the class with its game class's defaults, the body colours and the line count.
template <typename Game>
kxEditNodeRow Make(const char* editClass, const char* gameClass, const char* title, int lineCount,
                   kxBoxColours colours)
{
    kxEditNodeRow row;
    row.editClass = editClass;
    row.gameClass = gameClass;
    row.create = [] { return std::unique_ptr<kxEntity>(std::make_unique<Game>()); };
    row.title = title;
    row.lineCount = lineCount;
    row.colours = colours;
    return row;
}

template <typename Game>
void SetSummary(kxEditNodeRow& row, std::function<std::vector<kxString>(Game&)> summary)
{
    row.summary = [summary](kxEntity& node) { return summary(As<Game>(node)); };
}

// The kxTrigger link list as Normal links.
inline kxLinkBinding NormalLinks()
{
    kxLinkBinding binding;
    binding.kind = LinkKind::Normal;
    binding.list = [](kxEntity& node) { return &As<kxTrigger>(node).Links(); };
    return binding;
}

template <typename Game, typename Base>
kxLinkBinding ListLink(LinkKind kind, std::vector<int32_t> Base::*member)
{
    kxLinkBinding binding;
    binding.kind = kind;
    binding.list = [member](kxEntity& node) { return &(As<Game>(node).*member); };
    return binding;
}

template <typename Game, typename Base>
kxLinkBinding FieldLink(LinkKind kind, int32_t Base::*member, bool onlyWhileEmpty)
{
    kxLinkBinding binding;
    binding.kind = kind;
    binding.field = [member](kxEntity& node) { return &(As<Game>(node).*member); };
    binding.onlyWhileEmpty = onlyWhileEmpty;
    return binding;
}

// The dialog of the class, built once from its field table.
template <typename Game>
void SetDialog(kxEditNodeRow& row, kxDialogTable<Game> (*table)())
{
    row.showSettings = [table](QWidget* parent, kxEntity& node) {
        static const kxDialogTable<Game> built = table();
        return RunFieldDialog(parent, built, As<Game>(node));
    };
}

template <typename Game>
void SetPlacement(kxEditNodeRow& row, void (*place)(Game&, const kxTriggerSendOrientation&))
{
    row.place = [place](kxEntity& node, const kxTriggerSendOrientation& pose) { place(As<Game>(node), pose); };
}

// Position and rotation copied as sent.
template <typename Game>
void PlacePose(Game& node, const kxTriggerSendOrientation& pose)
{
    node.position = pose.position;
    node.rotation = pose.orientation;
}

// A name list as the combo boxes take it.
inline kxChoiceList Names(std::initializer_list<const char*> names)
{
    std::vector<kxString> list;
    for (const char* name : names)
        list.emplace_back(name);
    return [list] { return list; };
}

// The row's name, or "" for an index outside the list (a value read from a file).
inline kxString NameAt(const kxChoiceList& names, int32_t index)
{
    const std::vector<kxString> list = names();
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)] : kxString();
}

} // namespace kxRows
