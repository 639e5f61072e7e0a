#include "frontend/FrontEndWorldServices.h"

#include "effects/SharedEffects.h"
#include "engine/Engine.h"
#include "engine/scene/Entity.h"
#include "frontend/Options.h"
#include "vehicles/Bonus.h"
#include "world/WorldObject.h"
#include "world/game/GameScreen.h"

kxLightEffects* kxFrontEndWorldServices::GetLightEffects()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    return effects ? &effects->GetLightEffects() : nullptr;
}

std::unique_ptr<kxEntity> kxFrontEndWorldServices::CreatePickup(kxDynamicObject& stand, kxPickupKind kind)
{
    kxBonusServices services;
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.audio = screen->GetEngine().GetAudio();
    }
    services.effectsGroup = GetFrontEndDevices().frontEndSounds;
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
    default:
        bonus = std::make_unique<kxRandomBonus>(services);
        break;
    }
    bonus->SetWorldObject(&stand);
    return bonus;
}
