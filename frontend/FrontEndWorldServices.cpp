/*
 * Each call looks up the current game screen and the shared effects afresh and hands back pointers
 * into them, so an answer is null while its owner is absent. CreatePickup and
 * GamePedestrianServices gather such pointers into a services struct before an object is built
 * from it. CreateStandingPedestrian picks by position from the hooker kinds, the same filtered
 * list that LoadPedestrianKinds rebuilds and counts, so the kinds have to be loaded before an
 * index means anything.
 */
#include "frontend/FrontEndWorldServices.h"

#include "actors/HookerPed.h"
#include "effects/DecalRenderer.h"
#include "effects/Fire.h"
#include "effects/ViewRay.h"
#include "engine/net/ServerScene.h"
#include "frontend/FrontEndServices.h"
#include "vehicles/weapons/GameWeapons.h"
#include "effects/SharedEffects.h"
#include "engine/Engine.h"
#include "engine/scene/Entity.h"
#include "frontend/Options.h"
#include "vehicles/Bonus.h"
#include "world/WorldObject.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

namespace
{
// A blast's fire on the city: how long it burns and what it hurts per second.
constexpr float kCityFireLife = 3.0f;
constexpr float kCityFireDamageRate = 0.0f;
} // namespace

kxAudio* kxFrontEndWorldServices::GetAudio()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? screen->GetEngine().GetAudio() : nullptr;
}

kxVolumeGroup* kxFrontEndWorldServices::GetInGameVolumeGroup()
{
    return &GetSoundGroups().gameSounds;
}

const kxCamera* kxFrontEndWorldServices::GetGameCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    return camera ? &camera->GetCamera() : nullptr;
}

kxLightEffects* kxFrontEndWorldServices::GetLightEffects()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    return effects ? &effects->GetLightEffects() : nullptr;
}

kxDecalRing* kxFrontEndWorldServices::GetDecalRing()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    return effects ? &effects->GetDecalRenderer() : nullptr;
}

kxMLP* kxFrontEndWorldServices::GetCommandOwner()
{
    // The screen itself is the answer, converted to its kxMLP base, and null when there is none.
    return kxGameScreen::Get();
}

void kxFrontEndWorldServices::StartFire(const kxVector3& point)
{
    if (kxSharedEffects* effects = kxSharedEffects::Get())
        effects->GetFirePool().Create(0, 0, point, kCityFireLife, kCityFireDamageRate);
}

std::unique_ptr<kxEntity> kxFrontEndWorldServices::CreatePickup(kxDynamicObject& stand, kxPickupKind kind)
{
    // Without a game screen the physics and audio members keep their defaults, and the pickup is
    // made all the same.
    kxBonusServices services;
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.audio = screen->GetEngine().GetAudio();
    }
    // Set outside the screen test, because the group comes from the sound groups and not from the
    // screen.
    services.effectsGroup = GetInGameVolumeGroup();
    std::unique_ptr<kxBonus> bonus;
    switch (kind)
    {
    case kxPickupKind::Respect:
        bonus = std::make_unique<kxRespectBonus>(services);
        break;
    case kxPickupKind::Repair:
        bonus = std::make_unique<kxRepairBonus>(services);
        break;
    case kxPickupKind::Cash:
        bonus = std::make_unique<kxCashBonus>(services);
        break;
    // A kind without a case of its own becomes a random bonus, so the pointer is set on every path
    // before it is used below.
    default:
        bonus = std::make_unique<kxRandomBonus>(services);
        break;
    }
    // Has to happen here: the caller gets the bonus back as a plain kxEntity. The stand is passed
    // by address and stays with its owner.
    bonus->SetWorldObject(&stand);
    return bonus;
}

kxPedServices GamePedestrianServices(bool armed)
{
    kxPedServices services;
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen)
        return services;
    services.scene = &screen->GetScene();
    services.physics = &screen->GetWorld().GetPhysicsWorld();
    services.video = screen->GetVideo();
    services.worldParams = &screen->GetWorld();
    services.audio = screen->GetEngine().GetAudio();
    services.effectsGroup = &GetSoundGroups().gameSounds;
    services.path = &screen->GetWorld().GetGraphs().path;
    services.unitBox = screen->GetWorld().GetUnitBox();
    services.viewRay = kxViewRay::Get();
    // The address of the option's value is handed over, so a later change of the setting can be
    // seen through it.
    services.shaderDetail = &GetOptions().shaderDetail.value;
    if (kxSharedEffects* effects = kxSharedEffects::Get())
    {
        services.decals = &effects->GetDecalRenderer();
        services.blood = &effects->GetBloodMaker();
        services.fires = &effects->GetFirePool();
    }
    // GetWeapons belongs to the concrete class and not to the services interface. If the screen
    // answers with another implementation, the bullet, rocket and shell members keep their
    // defaults.
    if (auto* game = dynamic_cast<kxFrontEndServices*>(&screen->GetServices()))
    {
        // Called for its side effect and the result dropped. It must come before GetWeapons, which
        // returns what already exists and makes nothing.
        if (armed)
            game->GetExplosionPool(); // makes the weapons on first use
        if (kxGameWeapons* weapons = game->GetWeapons())
        {
            services.bullets = &weapons->bullets;
            services.rockets = &weapons->rockets;
            services.shells = &weapons->shells;
        }
    }
    return services;
}

int32_t kxFrontEndWorldServices::LoadPedestrianKinds()
{
    // With no game screen the global loader still runs, with a null video device and world. The
    // leading :: is needed, because this method hides the global function of the same name.
    kxGameScreen* screen = kxGameScreen::Get();
    ::LoadPedestrianKinds(screen ? screen->GetVideo() : nullptr, screen ? &screen->GetWorld() : nullptr);
    return static_cast<int32_t>(PedestrianKindsWithFlags(kxPedestrianKind::Hooker).size());
}

std::unique_ptr<kxEntity> kxFrontEndWorldServices::CreateStandingPedestrian(int32_t hookerKind,
                                                                            const kxVector3& position,
                                                                            const kxVector3& aimPoint)
{
    // The index counts within the filtered list, not among all pedestrian kinds. With three hooker
    // kinds 0 to 2 are valid, and -1 or 3 gives null.
    const std::vector<kxPedestrianKindPtr> kinds = PedestrianKindsWithFlags(kxPedestrianKind::Hooker);
    if (hookerKind < 0 || hookerKind >= static_cast<int32_t>(kinds.size()))
        return nullptr;
    // False leaves the game's weapons unmade if nothing has asked for them yet.
    auto pedestrian = std::make_unique<kxHookerPed>(GamePedestrianServices(false), kinds[size_t(hookerKind)]);
    pedestrian->Place(position, aimPoint);
    return pedestrian;
}
