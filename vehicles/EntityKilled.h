// The kill report and the listener requests: how an entity that dies tells those who asked.
//
// Cars, characters, script pedestrians and the helicopter boss keep a list of listener ids and
// send kxEntityKilled {killer, victim} to each when they die; the player record listens to its
// car and character and passes the report on to its own listeners; the entity-killed event
// node listens to its subjects. kxAddEntityListener and kxDelEntityListener carry the listener's
// id.
//
// The one thing to know: these are fixed pointer-free records (8 and 4 bytes); a listener list
// may hold one id twice, and that listener then hears each death twice.
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstdint>

class kxScene;

KX_TYPE_RECORD(kxEntityKilled)
KX_TYPE_RECORD(kxAddEntityListener)
KX_TYPE_RECORD(kxDelEntityListener)

struct kxEntityKilled
{
    int32_t killerId = 0;
    int32_t victimId = 0;
};
static_assert(sizeof(kxEntityKilled) == 8, "kxEntityKilled is the 8-byte kill report");

// The payload of kxAddEntityListener and kxDelEntityListener.
struct kxEntityListener
{
    int32_t listenerId = 0;
};
static_assert(sizeof(kxEntityListener) == 4, "the listener requests are 4 bytes");

// The by-id senders: 0 for a null scene, id 0 or an id no entity holds; else the receiver's
// HandleMessage result.
int32_t SendEntityKilled(kxScene* scene, int32_t id, kxEntityKilled& report);
int32_t SendAddEntityListener(kxScene* scene, int32_t id, int32_t listenerId);
int32_t SendDelEntityListener(kxScene* scene, int32_t id, int32_t listenerId);
