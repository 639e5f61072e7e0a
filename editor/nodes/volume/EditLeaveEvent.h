// kxEditLeaveEvent: the leave event: fired by volume nodes.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/events/EntityKilledEvent.h"

KX_ROW_EDIT_NODE(kxEditLeaveEvent, kxLeaveEvent);
