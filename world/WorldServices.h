// kxWorldServices: what the world, while it loads and runs, asks of the parts of the game built
// around it.
//
// The world file names things that other parts of the game make: pickups and standing
// pedestrians; the world's own ambient sounds and hit sounds need the sound device, the in-game
// volume group and the game camera; its console commands need a screen to belong to; a blast on
// the city's surfaces lights a fire through the effects. The world scene calls these operations
// while it loads and runs; the program hands the game screen the implementation that reaches the
// real layers (frontend/FrontEndWorldServices.h). kxHeadlessWorldServices answers "none" to
// everything, for a world loaded without the layers above (tools, tests).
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
class kxDecalRing;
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
    virtual kxAudio* GetAudio() = 0;
    // The group every sound of the game world plays in (silenced while the menus show).
    virtual kxVolumeGroup* GetInGameVolumeGroup() = 0;
    // The game camera, asked every tick (it comes and goes with the games); none while there
    // is no game.
    virtual const kxCamera* GetGameCamera() = 0;
    // The halos and ground lights of lamps and traffic signals; none draws nothing.
    virtual kxLightEffects* GetLightEffects() = 0;
    // The ring that holds the bullet holes and blood stuck on the city; none draws none.
    virtual kxDecalRing* GetDecalRing() = 0;
    // The screen the world's console commands belong to (SHOWCOLLISION, and the visibility
    // compile's settings in test mode); none registers nothing.
    virtual kxMLP* GetCommandOwner() = 0;
    // A short free-standing fire at the point (a blast on the city's surfaces): it burns 3
    // seconds and hurts nobody. Nothing without effects.
    virtual void StartFire(const kxVector3& point) = 0;

    // A pickup standing on the object.
    virtual std::unique_ptr<kxEntity> CreatePickup(kxDynamicObject& stand, kxPickupKind kind) = 0;
    // Loads the pedestrian kinds; the number of kinds with the hooker flag.
    virtual int32_t LoadPedestrianKinds() = 0;
    virtual std::unique_ptr<kxEntity> CreateStandingPedestrian(int32_t hookerKind, const kxVector3& position,
                                                               const kxVector3& aimPoint) = 0;
};

// The world without the layers above: no sound, camera, light effects, commands, fires,
// pickups, decals or pedestrians.
class kxHeadlessWorldServices : public kxWorldServices
{
public:
    kxAudio* GetAudio() override { return nullptr; }
    kxVolumeGroup* GetInGameVolumeGroup() override { return nullptr; }
    const kxCamera* GetGameCamera() override { return nullptr; }
    kxLightEffects* GetLightEffects() override { return nullptr; }
    kxDecalRing* GetDecalRing() override { return nullptr; }
    kxMLP* GetCommandOwner() override { return nullptr; }
    void StartFire(const kxVector3&) override {}
    std::unique_ptr<kxEntity> CreatePickup(kxDynamicObject&, kxPickupKind) override { return nullptr; }
    int32_t LoadPedestrianKinds() override { return 0; }
    std::unique_ptr<kxEntity> CreateStandingPedestrian(int32_t, const kxVector3&, const kxVector3&) override
    {
        return nullptr;
    }
};
