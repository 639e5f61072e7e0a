// kxEditDelayTrigger: the delay node: fires after the other links of its sender.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/DummyTrigger.h"

KX_ROW_EDIT_NODE(kxEditDelayTrigger, kxDelayTrigger);
