// kxEditDummyTrigger: the pass-through node.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/DummyTrigger.h"

KX_ROW_EDIT_NODE(kxEditDummyTrigger, kxDummyTrigger);
