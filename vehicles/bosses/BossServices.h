// kxBossServices: what the two bosses (the helicopter and the boulder) need of the running game,
// and the network records they replicate with.
//
// The mission's boss spawner fills the services from the game screen and hands them to each boss
// it makes; tests fill their own. Every member may be none: without a physics world a boss has
// no collision, without audio it is silent, without a video device it is not drawn, without a
// rocket pool the helicopter's shots are only sounds, without the smoke group it does not smoke.
//
// The one thing to know: runsLogic is false only on a network client. There the helicopter
// chooses no target and fires nothing of its own; it moves from the host's kxChopperData and
// fires the host's kxChopperRocket. networkServer is set only on the host, which replicates.
// The records are fixed little-endian layouts that travel host to peers only.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"

#include <cstdint>

class kxAudio;
class kxParticleGroup;
class kxPhysicsWorld;
class kxProjectilePool;
class kxServerScene;
class kxShaderParams;
class kxVideo;
class kxVolumeGroup;

struct kxBossServices
{
    kxPhysicsWorld* physics = nullptr;
    // The host's network server scene in a network game; none offline and on clients.
    kxServerScene* networkServer = nullptr;
    // Offline or hosting: the bosses decide; false on a network client.
    bool runsLogic = true;
    kxVideo* video = nullptr;
    kxShaderParams* gameParams = nullptr;  // the parent of the helicopter's model
    kxShaderParams* worldParams = nullptr; // the parent of the boulder's model
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr; // the game-sound group
    kxProjectilePool* rockets = nullptr;   // the helicopter's unguided rockets
    kxParticleGroup* smoke = nullptr;      // the shared smoke group of the damage smoke
};

KX_TYPE_RECORD(kxChopperData)
KX_TYPE_RECORD(kxChopperRocket)
KX_TYPE_RECORD(kxRockData)

// Host to peers, once a second: where the helicopter is and whom it hunts.
struct kxChopperData
{
    kxVector3 position;
    kxQuaternion rotation;
    int32_t targetId = 0;
};
static_assert(sizeof(kxChopperData) == 32, "kxChopperData is 32 bytes on the wire");

// Host to peers, per shot: one unguided rocket from the point along the direction.
struct kxChopperRocket
{
    kxVector3 launchPoint;
    kxVector3 direction;
    int32_t unused = 0; // sent as zero
};
static_assert(sizeof(kxChopperRocket) == 28, "kxChopperRocket is 28 bytes on the wire");

// Host to peers, once a second: the boulder's motion.
struct kxRockData
{
    kxVector3 position;
    kxVector3 linearVelocity;
    kxVector3 angularVelocity;
};
static_assert(sizeof(kxRockData) == 36, "kxRockData is 36 bytes on the wire");

// Registers the three records with the transport: host to peers only, exact sizes.
void RegisterBossNetMessages();
