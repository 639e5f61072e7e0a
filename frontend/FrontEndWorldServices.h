// kxFrontEndWorldServices: what the world, while it loads and runs, asks of the layers above it,
// as the program answers it: the engine's sound device and the game-sound group, the game
// screen's camera, the game screen as the owner of the world's console commands, the light
// effects and fire pool of the shared effects that the front end's game services built
// (effects/SharedEffects.h), and the bonus pickups (vehicles/Bonus.h).
//
// BuildFrontEnd hands one to the game screen, which passes it to its world scene; the lamps and
// traffic signals keep the light effects it answers for the life of the world.
//
// The one thing to know: it reads the game screen through kxGameScreen::Get() on every call, so
// it answers "none" before the game screen exists and after it went, and while no shared
// effects exist (no video device) the lamps draw nothing and blasts light no fire. Main thread
// only.
#pragma once

#include "actors/SmartPed.h"
#include "world/WorldServices.h"

class kxFrontEndWorldServices : public kxWorldServices
{
public:
    kxAudio* GetAudio() override;
    // The game-sound group (frontend/Options.h): the effects volume while a game shows, 0 under
    // the menus.
    kxVolumeGroup* GetInGameVolumeGroup() override;
    const kxCamera* GetGameCamera() override;
    kxLightEffects* GetLightEffects() override;
    kxDecalRing* GetDecalRing() override;
    kxMLP* GetCommandOwner() override;
    // A fire of the shared effects' fire pool: no owner, no target, 3 seconds, no damage.
    void StartFire(const kxVector3& point) override;
    // A bonus of the kind on the object, with the game screen's physics world and sound.
    std::unique_ptr<kxEntity> CreatePickup(kxDynamicObject& stand, kxPickupKind kind) override;
    // Rebuilds the kind list from the "Pedestrians" folders; the number of hooker kinds.
    int32_t LoadPedestrianKinds() override;
    // A standing pedestrian of the hooker kind with that index, home at the position facing the
    // aim point; none without such a kind.
    std::unique_ptr<kxEntity> CreateStandingPedestrian(int32_t hookerKind, const kxVector3& position,
                                                       const kxVector3& aimPoint) override;
};

// What the game's pedestrians are made with: the game screen's scene, physics, video and world,
// the game sounds, the shared effects, the game's weapons and view ray and the world's path
// graph. Empty without a game screen. Armed pedestrians make the game's weapons when there are
// none yet; unarmed ones take what exists.
struct kxPedServices GamePedestrianServices(bool armed);
