// kxEditCreatePed: the pedestrian node: a pedestrian of a chosen kind at a placed pose.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/create/CreatePed.h"

KX_PLACED_ROW_EDIT_NODE(kxEditCreatePed, kxCreatePed);
