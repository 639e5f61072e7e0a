// The owned sound channels moved to the engine's sound folder (projectiles own them too); this
// name stays for the vehicle code that includes it.
#pragma once

#include "engine/sound/SoundChannelOwner.h"
