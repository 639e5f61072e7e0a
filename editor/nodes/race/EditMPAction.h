// kxEditMPAction: the multiplayer action node: scores, deaths, kills, the end of the game.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/multiplayer/MPAction.h"

KX_ROW_EDIT_NODE(kxEditMPAction, kxMPAction);
