// The game-wide effects as the game screen builds them, and the light effects that draw the
// city's lamp and signal halos and ground lights through them.

#include "effects/SharedEffects.h"
#include "effects/DecalRenderer.h"
#include "effects/Fire.h"
#include "effects/particles/ParticleGroupImpl.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/math/Camera.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/SceneFixtures.h"
#include "world/LightEffects.h"

#include <gtest/gtest.h>

namespace
{

class SharedEffectsTest : public ::testing::Test
{
protected:
    kxParticleGroupImpl& StreetHalos() { return *effects->GetHaloGroup(kStreetLampHalo); }
    // The particle pass of one frame: every halo group draws what is visible.
    void DrawParticlePass()
    {
        kxRenderPass pass = RenderPass(kxParticleGroupImpl::kRenderPass, &camera);
        scene.Broadcast(kxRender_Type().id, &pass, sizeof(pass), 0);
    }

    EffectsVideo video;
    CountingScene scene{1000};
    kxShaderParams world;
    kxCamera camera;
    std::unique_ptr<kxSharedEffects> effects =
        std::make_unique<kxSharedEffects>(scene, world, video, kxVector3(0.0f, -147.15f, 0.0f));
};

TEST_F(SharedEffectsTest, EveryEffectJoinsTheSceneAndDrawsThroughTheWorld)
{
    // The decal renderer, five makers (fire, smoke, spark, blood, explosion) and five halo
    // groups; the car shadow comes on its own.
    EXPECT_EQ(scene.EntityCount(), 11);
    EXPECT_EQ(effects->GetDecalRenderer().GetParent(), &world);
    EXPECT_EQ(effects->GetParticleRenderer().GetParent(), &world);
    EXPECT_EQ(kxSharedEffects::Get(), effects.get());
    for (const char* texture : kxSharedEffects::kHaloTextures)
        EXPECT_EQ(effects->GetHaloGroup(texture)->GetShaderIndex(), kxParticleShader_Additive) << texture;
    EXPECT_EQ(effects->GetHaloGroup("Nothing.KXT"), nullptr);

    effects->BuildCarShadow();
    kxCarShadow* shadow = effects->GetCarShadow();
    effects->BuildCarShadow();
    EXPECT_EQ(effects->GetCarShadow(), shadow);
    EXPECT_EQ(scene.EntityCount(), 12);

    // Pooled effects join the scene as they are handed out, and leave it with the effects.
    effects->GetFirePool().Create(0, 0, kxVector3(1.0f, 2.0f, 3.0f), 3.0f, 0.0f);
    EXPECT_EQ(scene.EntityCount(), 13);
    effects.reset();
    EXPECT_EQ(scene.EntityCount(), 0);
    EXPECT_EQ(kxSharedEffects::Get(), nullptr);
}

TEST_F(SharedEffectsTest, AHaloHandedOverIsDrawnInTheNextParticlePassOnly)
{
    kxHalo halo;
    halo.position = {10.0f, 20.0f, 30.0f};
    halo.colour = {1.0f, 0.5f, 0.25f, 0.75f};
    halo.quad[6] = halo.quad[7] = 40.0f;
    kxLightEffects& lights = effects->GetLightEffects();

    for (int frame = 0; frame < 3; ++frame)
    {
        effects->BeginFrame();
        lights.ShowHalo(kStreetLampHalo, halo);
        // One particle, reused frame after frame, placed and coloured as handed over.
        ASSERT_EQ(StreetHalos().GetActive().size(), 1u) << "frame " << frame;
        const kxParticle& particle = *StreetHalos().GetActive()[0];
        EXPECT_EQ(particle.position, halo.position);
        EXPECT_EQ(particle.colour.g, 0.5f);
        EXPECT_EQ(particle.quads.at(0).sizeX, 40.0f);
        EXPECT_GT(particle.radius, 0.0f);
        video.TakeDraws();
        DrawParticlePass();
        EXPECT_EQ(video.TakeDraws().size(), 1u) << "frame " << frame;
    }

    // A frame in which the lamp was not seen shows nothing, drawn or not the frame before.
    effects->BeginFrame();
    lights.ShowHalo(kStreetLampHalo, halo);
    effects->BeginFrame();
    DrawParticlePass();
    EXPECT_TRUE(video.TakeDraws().empty());
}

TEST_F(SharedEffectsTest, HalosInTheGroupColourAndOfUnknownGroups)
{
    kxHalo halo;
    halo.colour = {0.0f, 0.0f, 0.0f, 0.0f};
    halo.groupColour = true;
    effects->GetLightEffects().ShowHalo(kTrafficLampHalo, halo);
    effects->GetLightEffects().ShowHalo("Nothing.KXT", halo);
    const kxParticleGroupImpl& group = *effects->GetHaloGroup(kTrafficLampHalo);
    ASSERT_EQ(group.GetActive().size(), 1u);
    EXPECT_EQ(group.GetActive()[0]->colour.a, 1.0f);
    EXPECT_EQ(group.GetActive()[0]->texture, group.GetTexture());
}

TEST_F(SharedEffectsTest, GroundLightsAreQueuedWithOneMaterialPerLightMapForOneFrame)
{
    kxGroundLight light;
    LayOutGroundLight({0.0f, 0.0f, 0.0f}, kxMatrix4::Identity, light);
    light.colour.a = 0.5f;
    kxLightEffects& lights = effects->GetLightEffects();
    const size_t materialsBefore = effects->GetDecalRenderer().GetMaterials().size();

    lights.QueueGroundLight(kRedLightMap, light);
    lights.QueueGroundLight(kRedLightMap, light);
    lights.QueueGroundLight(kGreenLightMap, light);
    EXPECT_EQ(effects->GetDecalRenderer().QueuedCount(), 3);
    EXPECT_EQ(effects->GetDecalRenderer().GetMaterials().size(), materialsBefore + 2);
    const kxDecalMaterial* red = effects->GetLightEffects().GetGroundLightMaterial(kRedLightMap);
    EXPECT_EQ(red->queued.size(), 2u);
    EXPECT_NE(red->shader, nullptr);

    // Without drawing, the next frame starts empty.
    effects->BeginFrame();
    EXPECT_EQ(effects->GetDecalRenderer().QueuedCount(), 0);
    EXPECT_TRUE(red->queued.empty());
}

TEST(FireVisibilityTest, AFireIsAlwaysInViewAndNeverDrawnItself)
{
    kxFirePool pool(nullptr, nullptr);
    kxFire* fire = pool.Create(0, 0, kxVector3(), 1.0f, 0.0f);
    kxVisTestData test;
    test.inView = 0;
    test.wantsRender = 1;
    ASSERT_TRUE(fire->Accepts(kxVisTest_Type().id));
    fire->HandleMessage(kxVisTest_Type().id, &test, sizeof(test), 0);
    EXPECT_EQ(test.inView, 1);
    EXPECT_EQ(test.wantsRender, 0);
}

} // namespace
