// kxEditMPCreateCar: the edit node of kxMPCreateCar.
//
// Generic so far: titled by its tool, no summary lines, no settings dialog. Replace the line below
// by the class as editor/EditNode.h shows.
#pragma once

#include "editor/EditNode.h"
#include "script/multiplayer/MPCreateCar.h"

KX_GENERIC_EDIT_NODE(kxEditMPCreateCar, kxMPCreateCar);
