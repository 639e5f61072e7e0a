// kxNearEvent: the volume event node for an entity coming near a volume.
//
// It shares the subject mode, the subject answer and the file layout (int32 subject mode, then
// the kxTrigger part) with the enter and leave event nodes. Nothing in the game reports an
// entity coming near, and the game's factory table does not list the class, so it lives only in
// the mission editor's files; a script naming it meets "Unknown ClassID" in the game.
//
// The one thing to know: it has no handler of its own beyond the shared ones. Main thread only.
#pragma once

#include "script/events/EntityKilledEvent.h"

class kxNearEvent : public kxVolumeEvent
{
    KX_ENTITY_CLASS(kxNearEvent, kxVolumeEvent)
};
