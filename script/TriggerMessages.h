// The messages every mission node understands, and their payloads.
//
// kxTriggerMessage, kxTriggerPreCache, kxTriggerDestroy, kxTriggerRender and kxGetTriggerTarget
// are the world's (world/WorldMessages.h), since the game and the drivers send them; the rest
// are the script layer's.
//
//   kxTriggerMessage           int32 sender node id: trigger the node with that node's subjects
//   kxTriggerAlternateMessage  int32 sender node id: trigger along an alternate link
//   kxTriggerDelay             1 byte, the force flag: a node that answers runs in the second pass
//   kxTriggerEnable/Disable    1 byte, ignored
//   kxTriggerEnabled           1 byte the receiver overwrites with its enabled flag
//   kxTriggerReset             1 byte, ignored: back to the initial state
//   kxGetTriggerTarget         the std::vector<int32_t> itself: the receiver appends its subjects
//   kxTriggerText              kxTriggerTextRequest
//   kxTriggerOrientation       kxTriggerOrientationRecord (28 bytes)
//   kxSerializeLoad / Save     the reader / writer object itself (script/SerializeLoad.h, SerializeSave.h)
//
// The one thing to know: only kxTriggerMessage travels over the network (the replicated firing,
// host to clients, 4 bytes); the payloads that hold references stay in the process and are
// passed with sizeof.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"
#include "world/WorldMessages.h"

#include <cstdint>

KX_TYPE_RECORD(kxTriggerAlternateMessage)
KX_TYPE_RECORD(kxTriggerDelay)
KX_TYPE_RECORD(kxTriggerEnable)
KX_TYPE_RECORD(kxTriggerDisable)
KX_TYPE_RECORD(kxTriggerEnabled)
KX_TYPE_RECORD(kxTriggerReset)
KX_TYPE_RECORD(kxTriggerText)
KX_TYPE_RECORD(kxTriggerOrientation)
KX_TYPE_RECORD(kxSerializeLoad)
KX_TYPE_RECORD(kxSerializeSave)

// kxTriggerText: the receiver writes its display text for the mode (0, 1 or 2) into text.
struct kxTriggerTextRequest
{
    kxString* text = nullptr;
    int32_t mode = 0;
};

// kxTriggerOrientation: a placed node writes its pose; the asker presets the identity pose, and
// a node that knows only its position leaves the rotation as it is.
struct kxTriggerOrientationRecord
{
    kxVector3 position;
    kxQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(kxTriggerOrientationRecord) == 28, "kxTriggerOrientation carries 7 floats");
