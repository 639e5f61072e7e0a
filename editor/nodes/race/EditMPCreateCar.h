// kxEditMPCreateCar: the multiplayer create-car node: the players' cars.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/multiplayer/MPCreateCar.h"

KX_ROW_EDIT_NODE(kxEditMPCreateCar, kxMPCreateCar);
