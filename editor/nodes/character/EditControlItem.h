// kxEditControlItem: the control node: switches a control of vehicles.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/items/ControlItem.h"

KX_ROW_EDIT_NODE(kxEditControlItem, kxControlItem);
