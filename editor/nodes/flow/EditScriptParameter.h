// kxEditScriptParameter: the script-parameter node: applies a named parameter of the game.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/ScriptParameter.h"

KX_ROW_EDIT_NODE(kxEditScriptParameter, kxScriptParameter);
