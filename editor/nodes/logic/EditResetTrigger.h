// kxEditResetTrigger: the reset node: resets any node it links to.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/actions/DestroyEntity.h"

KX_ROW_EDIT_NODE(kxEditResetTrigger, kxResetTrigger);
