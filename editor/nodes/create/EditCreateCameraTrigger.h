// kxEditCreateCameraTrigger: the camera node: a camera move between a start and an end pose, both placed from the game window.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/create/CreateCamera.h"

KX_PLACED_ROW_EDIT_NODE(kxEditCreateCameraTrigger, kxCreateCamera);
