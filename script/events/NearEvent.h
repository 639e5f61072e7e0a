// kxNearEvent: the volume event node for an entity coming near a volume.
//
// It shares the subject mode, the subject answer and the file layout (int32 subject mode, then
// the kxTrigger part) with the enter and leave event nodes. The game reads it from a mission
// (the editor's palette places it), but nothing in the game reports an entity coming near, so it
// never fires.
//
// The one thing to know: it has no handler of its own beyond the shared ones. Main thread only.
#pragma once

#include "script/events/EntityKilledEvent.h"

class kxNearEvent : public kxVolumeEvent
{
    KX_ENTITY_CLASS(kxNearEvent, kxVolumeEvent)
};
