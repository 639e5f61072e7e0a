// kxEditSpawnPedestrians: the edit node of kxSpawnPedestrians.
//
// Generic so far: titled by its tool, no summary lines, no settings dialog. Replace the line below
// by the class as editor/EditNode.h shows.
#pragma once

#include "editor/EditNode.h"
#include "script/spawn/SpawnPedestrians.h"

KX_GENERIC_EDIT_NODE(kxEditSpawnPedestrians, kxSpawnPedestrians);
