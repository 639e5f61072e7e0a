// kxEditKeyTrigger: the key node: waits for keys (its keys are not edited).
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/KeyTrigger.h"

KX_ROW_EDIT_NODE(kxEditKeyTrigger, kxKeyTrigger);
