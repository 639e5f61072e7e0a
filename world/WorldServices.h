// kxWorldServices: what the world loading asks of the parts of the game built around it.
//
// The world file names things that other parts of the game make: pickups and standing
// pedestrians; the world's own ambient sounds need the sound device and the game camera.
// The world scene calls these operations while it loads; the game screen hands it an
// implementation that reaches the real makers. Every operation has a do-nothing answer, so a
// world loads (collision, graphs, geometry, materials, objects, helpers) without any of them.
//
// The one thing to know: an entity returned by a Create operation is owned by the world scene
// from then on; the world scene adds it to the game scene and deletes it with the world. The
// services outlive the world scene: ambient sounds ask them every tick, and lamps and traffic
// signals keep the light effects they answered.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>

class kxAudio;
class kxCamera;
class kxDynamicObject;
class kxEntity;
class kxLightEffects;
class kxMLP;
class kxVolumeGroup;

enum class kxPickupKind : int32_t
{
    Respect,
    Repair,
    Cash,
    Random,
};

class kxWorldServices
{
public:
    virtual ~kxWorldServices() = default;

    // Sound for the hit-sound sets and the ambient sounds; none keeps them silent.
    virtual kxAudio* GetAudio() { return nullptr; }
    virtual kxVolumeGroup* GetInGameVolumeGroup() { return nullptr; }
    // The game camera, asked every tick (it comes and goes with the games); none while there
    // is no game.
    virtual const kxCamera* GetGameCamera() { return nullptr; }
    // The halos and ground lights of lamps and traffic signals; none draws nothing.
    virtual kxLightEffects* GetLightEffects() { return nullptr; }
    // The screen that receives SHOWCOLLISION; none in tests.
    virtual kxMLP* GetCommandOwner() { return nullptr; }

    // A pickup standing on the object.
    virtual std::unique_ptr<kxEntity> CreatePickup(kxDynamicObject& stand, kxPickupKind kind)
    {
        (void)stand;
        (void)kind;
        return nullptr;
    }
    // Loads the pedestrian kinds; the number of kinds with the hooker flag.
    virtual int32_t LoadPedestrianKinds() { return 0; }
    virtual std::unique_ptr<kxEntity> CreateStandingPedestrian(int32_t hookerKind, const kxVector3& position,
                                                               const kxVector3& aimPoint)
    {
        (void)hookerKind;
        (void)position;
        (void)aimPoint;
        return nullptr;
    }
};
