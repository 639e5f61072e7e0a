// kxEditCompareTrigger: the compare node: branches on whether subjects are among others.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/CompareTrigger.h"

KX_ROW_EDIT_NODE(kxEditCompareTrigger, kxCompareTrigger);
