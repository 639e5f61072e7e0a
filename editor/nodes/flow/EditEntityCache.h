// kxEditEntityCache: the entity cache: collects subjects.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/multiplayer/EntityCache.h"

KX_ROW_EDIT_NODE(kxEditEntityCache, kxEntityCache);
