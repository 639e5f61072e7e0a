// kxEditRandomTrigger: the random node: fires some of its links.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/RandomTrigger.h"

KX_ROW_EDIT_NODE(kxEditRandomTrigger, kxRandomTrigger);
