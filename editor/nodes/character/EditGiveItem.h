// kxEditGiveItem: the give-item node: gives or takes a vehicle weapon or special.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/items/GiveItem.h"

KX_ROW_EDIT_NODE(kxEditGiveItem, kxGiveItem);
