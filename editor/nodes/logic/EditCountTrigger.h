// kxEditCountTrigger: the count node: passes triggerings on while its count meets the condition.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/CountTrigger.h"

KX_ROW_EDIT_NODE(kxEditCountTrigger, kxCountTrigger);
