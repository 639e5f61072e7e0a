// kxCreateCharacterAI: a node the mission editor places for a computer-driven character. It has
// no fields beyond the kxTrigger part and does nothing when triggered.
//
// The one thing to know: the game reads it from a mission (the editor's palette places it) and
// it passes nothing on. Main thread only.
#pragma once

#include "script/Trigger.h"

class kxCreateCharacterAI : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateCharacterAI, kxTrigger)
};
