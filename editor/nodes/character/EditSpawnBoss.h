// kxEditSpawnBoss: the boss node: a boss at a placed pose.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/spawn/SpawnBoss.h"

KX_PLACED_ROW_EDIT_NODE(kxEditSpawnBoss, kxSpawnBoss);
