// kxEditCreateAIDriverTrigger: the computer-driver node for the cars of its subject nodes.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/spawn/CreateAIDriver.h"

KX_ROW_EDIT_NODE(kxEditCreateAIDriverTrigger, kxCreateAIDriver);
