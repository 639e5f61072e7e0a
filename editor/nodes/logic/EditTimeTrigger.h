// kxEditTimeTrigger: the time node: waits its duration, then fires.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/TimeTrigger.h"

KX_ROW_EDIT_NODE(kxEditTimeTrigger, kxTimeTrigger);
