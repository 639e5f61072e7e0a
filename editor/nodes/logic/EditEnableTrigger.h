// kxEditEnableTrigger: the enable node: enables any node it links to.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/EnableTrigger.h"

KX_ROW_EDIT_NODE(kxEditEnableTrigger, kxEnableTrigger);
