// kxEditCheckpoint: the race checkpoint, placed from the game window.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/race/Checkpoint.h"

KX_PLACED_ROW_EDIT_NODE(kxEditCheckpoint, kxCheckpoint);
