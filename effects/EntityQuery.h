// The placement query every placed entity answers, and the look-up-and-send helpers effects use
// to reach an entity by id.
//
// kxOrientation is the 28-byte record {position, rotation}: the sender builds it at (0, 0, 0)
// with the identity rotation and sends it; a receiver that knows where it is fills both fields
// and answers 1. Fires ask the entity they burn on; cars, characters and pedestrians answer.
//
// The one thing to know: an id that no entity of the scene holds (and id 0) answers 0 and leaves
// the record untouched, so a gone entity reads as "none".
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"

#include <cstddef>
#include <cstdint>

class kxScene;
struct kxDamageMessage;

KX_TYPE_RECORD(kxOrientation)

struct kxOrientation
{
    kxVector3 position;
    kxQuaternion rotation = kxQuaternion::Identity;
};
static_assert(sizeof(kxOrientation) == 28 && offsetof(kxOrientation, rotation) == 12,
              "kxOrientation is the 28-byte placement record");

// The entity's answer to the query (0 for id 0, an unknown id or an entity that does not answer).
int32_t SendOrientation(kxScene& scene, int32_t id, kxOrientation& orientation);
int32_t SendDamageMessage(kxScene& scene, int32_t id, kxDamageMessage& damage);
