// kxFrontEndWorldServices: what the world, while it loads and runs, asks of the layers above it,
// as the front end answers it: the light effects of the shared effects that the front end's
// game services built (effects/SharedEffects.h), and the bonus pickups (vehicles/Bonus.h).
//
// BuildFrontEnd hands one to the game screen, which passes it to its world scene; the lamps and
// traffic signals keep the light effects it answers for the life of the world.
//
// The one thing to know: it answers "none" while no shared effects exist (no video device), and
// the lamps then draw nothing. Main thread only.
#pragma once

#include "world/WorldServices.h"

class kxFrontEndWorldServices : public kxWorldServices
{
public:
    kxLightEffects* GetLightEffects() override;
    // A bonus of the kind on the object, with the game screen's physics world and sound.
    std::unique_ptr<kxEntity> CreatePickup(kxDynamicObject& stand, kxPickupKind kind) override;
};
