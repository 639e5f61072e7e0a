// The edit-node classes: every node class the editor makes, reads and writes, with its factory.
//
// One entry per edit class (59: every node class of the game's factory table, plus the near
// event, the player-car trigger and the AI character, which only the editor makes). The tool
// table (editor/ToolTable.h) and the documents make their factories from here, by class name.
//
// The one thing to know: a class joins by its header under editor/nodes/<group>/ and one entry in
// EditNodeTable.cpp; writing a class's real editor changes only its own header (and .cpp).
#pragma once

#include <memory>
#include <span>
#include <string_view>

class EditNodeFactory;

struct kxEditClassEntry
{
    const char* editName; // "kxEditTimeTrigger"
    std::unique_ptr<EditNodeFactory> (*makeFactory)();
};

std::span<const kxEditClassEntry> EditNodeClasses();
// The entry of an edit class by name; null for a name not in the table.
const kxEditClassEntry* FindEditNodeClass(std::string_view editName);
