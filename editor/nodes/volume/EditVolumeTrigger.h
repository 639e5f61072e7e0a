// kxEditVolumeTrigger: the volume node: a sphere in the world whose Normal links go to enter and leave events; its centre is placed from the game window.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/triggers/VolumeTrigger.h"

KX_PLACED_ROW_EDIT_NODE(kxEditVolumeTrigger, kxVolumeTrigger);
