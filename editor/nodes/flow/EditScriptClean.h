// kxEditScriptClean: the edit node of kxScriptClean.
//
// Generic so far: titled by its tool, no summary lines, no settings dialog. Replace the line below
// by the class as editor/EditNode.h shows.
#pragma once

#include "editor/EditNode.h"
#include "script/triggers/ScriptClean.h"

KX_GENERIC_EDIT_NODE(kxEditScriptClean, kxScriptClean);
