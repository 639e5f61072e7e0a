// kxEditModifyPed: the modify-ped node: changes the pedestrians of its subject nodes.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/actions/ModifyPed.h"

KX_ROW_EDIT_NODE(kxEditModifyPed, kxModifyPed);
