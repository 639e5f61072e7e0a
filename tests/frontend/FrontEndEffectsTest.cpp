// The effects the front end's services build for the game screen, and the light effects the
// world's lamps reach through the front end's world services.
#include "effects/CarShadow.h"
#include "effects/DecalRenderer.h"
#include "effects/SharedEffects.h"
#include "engine/Engine.h"
#include "engine/net/ServerScene.h"
#include "frontend/FrontEndServices.h"
#include "frontend/FrontEndWorldServices.h"
#include "tests/support/NullVideo.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

namespace
{

TEST(FrontEndEffects, TheGameScreenGetsTheSharedEffectsOnceAndTheWorldItsLights)
{
    kxNullVideo video;
    kxFrontEndServices services;
    kxFrontEndWorldServices worldServices;
    EXPECT_EQ(worldServices.GetLightEffects(), nullptr);
    kxEngine engine;
    {
        kxGameScreen screen(engine, &video, &services, &worldServices, nullptr);
        kxSharedEffects* effects = services.GetSharedEffects();
        ASSERT_NE(effects, nullptr);
        EXPECT_EQ(kxSharedEffects::Get(), effects);
        EXPECT_EQ(&effects->GetScene(), &screen.GetScene());
        EXPECT_EQ(effects->GetDecalRenderer().GetParent(), &screen.GetWorld());
        ASSERT_NE(effects->GetCarShadow(), nullptr);
        EXPECT_EQ(effects->GetCarShadow()->GetScene(), &screen.GetScene());
        EXPECT_EQ(worldServices.GetLightEffects(), &effects->GetLightEffects());
        // The bullet holes and blood the world keeps are drawn from the shared ring.
        EXPECT_EQ(worldServices.GetDecalRing(), &effects->GetDecalRenderer());

        // Asked again (a second game), nothing new is made.
        const int entities = screen.GetScene().EntityCount();
        services.BuildSharedEffects(screen.GetScene(), screen.GetWorld());
        services.BuildCarShadow(screen.GetScene(), screen.GetWorld());
        EXPECT_EQ(services.GetSharedEffects(), effects);
        EXPECT_EQ(screen.GetScene().EntityCount(), entities);

        // The game's ClearDecalRing expires every decal handed out so far.
        kxDecalRenderer& decals = effects->GetDecalRenderer();
        const int64_t index = decals.GetCounter();
        decals.AddDecal(nullptr);
        ASSERT_NE(decals.GetDecal(index), nullptr);
        screen.ClearDecalRing();
        EXPECT_EQ(decals.GetDecal(index), nullptr);
    }
    // The effects outlive the game screen's scene until the front end lets them go.
    ASSERT_NE(services.GetSharedEffects(), nullptr);
    services.ReleaseEffects();
    EXPECT_EQ(kxSharedEffects::Get(), nullptr);
    EXPECT_EQ(worldServices.GetLightEffects(), nullptr);
    EXPECT_EQ(worldServices.GetDecalRing(), nullptr);
}

TEST(FrontEndEffects, WithoutAVideoDeviceNothingIsBuilt)
{
    kxFrontEndServices services;
    kxEngine engine;
    kxGameScreen screen(engine, nullptr, &services, nullptr, nullptr);
    EXPECT_EQ(services.GetSharedEffects(), nullptr);
    EXPECT_EQ(services.CreateLensFlare(), nullptr);
    services.ClearDecalQueues();
    services.ClearDecalRing();
}

} // namespace
