// What the two spawners' edit nodes share: both edit the same spawner fields (three distances,
// the count, the type and two flags) in one dialog and sum them up in one line.
//
// The one thing to know: Node is an edit node over a game class derived from kxSpawnerFields.
// Main thread only.
#pragma once

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

template <class Node>
const kxDialogTable<Node>& SpawnerDialog()
{
    using namespace kxFields;
    static const kxDialogTable<Node> table{kxString("Spawn Traffic"),
                                         {
                                             Real<Node>(1100, "Spawn In", &kxSpawnerFields::spawnRadius),
                                             Real<Node>(1101, "Spawn Out", &kxSpawnerFields::innerRadius),
                                             Real<Node>(1102, "Remove", &kxSpawnerFields::keepRadius),
                                             Integer<Node>(1103, "Count", &kxSpawnerFields::poolSize),
                                             Integer<Node>(1033, "Type", &kxSpawnerFields::spareNumber),
                                             Check<Node>(1034, "Full Start", &kxSpawnerFields::fillAtStart),
                                             Check<Node>(1036, "Instant Empty", &kxSpawnerFields::spareFlag),
                                         }};
    return table;
}

template <class Node>
void RefreshSpawnerSummary(Node& node)
{
    node.Summary().SetLine(FormatWide("Count = %d", node.poolSize), 0);
    node.UseActionColours();
}

template <class Node>
bool ShowSpawnerSettings(Node& node, QWidget* parent)
{
    if (!RunFieldDialog(parent, SpawnerDialog<Node>(), node))
        return false;
    node.RefreshSummary();
    return true;
}
