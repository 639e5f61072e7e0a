// kxEditScriptClean: the script-clean node: clears the running mission.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/ScriptClean.h"

KX_ROW_EDIT_NODE(kxEditScriptClean, kxScriptClean);
