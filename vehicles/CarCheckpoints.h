// The records with which a race's checkpoints talk to a car: a checkpoint becomes one of the
// car's next checkpoints and adds its time allowance (kxAddCheckpoint), is passed or cancelled
// (kxDelCheckpoint), and the HUD and race finish ask for the count passed and the time left
// (kxGetCheckpoint). A car with a driver hands each checkpoint it gains or drops on to it
// (kxAddTarget, kxDelTarget), so that a race driver can plan its route to the next one.
//
// The one thing to know: these stay in the process (the checkpoints replicate their own
// records); entities that are not cars simply do not answer them.
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstdint>

KX_TYPE_RECORD(kxAddCheckpoint)
KX_TYPE_RECORD(kxDelCheckpoint)
KX_TYPE_RECORD(kxGetCheckpoint)
KX_TYPE_RECORD(kxAddTarget)
KX_TYPE_RECORD(kxDelTarget)

struct kxAddCheckpoint
{
    int32_t checkpointId = 0;
    float time = 0.0f; // seconds added to the car's checkpoint time
};
static_assert(sizeof(kxAddCheckpoint) == 8, "kxAddCheckpoint is 8 bytes");

struct kxDelCheckpoint
{
    int32_t checkpointId = 0;
};
static_assert(sizeof(kxDelCheckpoint) == 4, "kxDelCheckpoint is 4 bytes");

// The answer: checkpoints passed so far and the checkpoint time left.
struct kxGetCheckpoint
{
    int32_t count = 0;
    float timeLeft = 0.0f;
};
static_assert(sizeof(kxGetCheckpoint) == 8, "kxGetCheckpoint is 8 bytes");

// To the car's driver: a checkpoint joined or left the car's list.
struct kxAddTarget
{
    int32_t checkpointId = 0;
};
struct kxDelTarget
{
    int32_t checkpointId = 0;
};
static_assert(sizeof(kxAddTarget) == 4 && sizeof(kxDelTarget) == 4, "the driver's checkpoint records are 4 bytes");
