// kxEditCreateCarTrigger: the create-car node: a car of a vehicle type at a pose placed from the game window.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/spawn/CreateCar.h"

KX_PLACED_ROW_EDIT_NODE(kxEditCreateCarTrigger, kxCreateCar);
