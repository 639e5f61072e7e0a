// kxEditRandomTrigger: the edit node of kxRandomTrigger.
//
// Generic so far: titled by its tool, no summary lines, no settings dialog. Replace the line below
// by the class as editor/EditNode.h shows.
#pragma once

#include "editor/EditNode.h"
#include "script/triggers/RandomTrigger.h"

KX_GENERIC_EDIT_NODE(kxEditRandomTrigger, kxRandomTrigger);
