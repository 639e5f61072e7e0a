// kxEditTriggerTarget: the target point: a placed pose, optionally carried by a node.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/TriggerTarget.h"

KX_PLACED_ROW_EDIT_NODE(kxEditTriggerTarget, kxTriggerTarget);
