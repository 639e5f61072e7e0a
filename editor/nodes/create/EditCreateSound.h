// kxEditCreateSound: the sound node: a sound from the "Audio" folder, optionally placed in the world.
//
// Its title, summary, colours, links, dialog and placement are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/create/CreateSound.h"

KX_PLACED_ROW_EDIT_NODE(kxEditCreateSound, kxCreateSound);
