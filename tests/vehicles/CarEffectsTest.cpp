// What a car leaves in the game's shared effects as the game screen ticks it: skid marks under
// skidding wheels, speed trails at speed, smoke and sparks.
#include "effects/CarShadow.h"
#include "effects/SharedEffects.h"
#include "effects/SkidMarks.h"
#include "effects/SpeedTrail.h"
#include "effects/ViewRay.h"
#include "effects/particles/ParticleMaker.h"
#include "engine/Engine.h"
#include "engine/net/ServerScene.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

namespace
{

// A city with one long straight: the road along x = 0 from z = 0 to z = 8 x 520.
worldmaker::DemoCityOptions EightBlockCity()
{
    worldmaker::DemoCityOptions city;
    city.blocksX = 2;
    city.blocksZ = 8;
    return city;
}

// The shared effects over a device whose effect shaders draw, in the vehicles' game scene.
struct CarEffectsRig
{
    explicit CarEffectsRig(bool withCity) : world(withCity, EightBlockCity()) {}

    // The ribbon segments of every strip in the scene.
    int SkidSegments() const
    {
        int segments = 0;
        for (const auto& [id, entity] : world.gameScene.GetEntities())
            if (entity->GetTypeId() == kxSkidMarks::TypeId)
                segments += int(static_cast<const kxSkidMarks*>(entity)->GetSegments().size());
        return segments;
    }

    VehicleWorld world;
    EffectsVideo effectsVideo;
    kxShaderParams worldParams;
    kxSharedEffects effects{world.gameScene, worldParams, effectsVideo, world.Physics().GetGravity()};
};

TEST(CarEffects, HardBrakingOnTheRoadLeavesSkidMarksUntilTheSkidEnds)
{
    CarEffectsRig rig(true);
    kxCar* car = rig.world.SpawnCar("Hatch", {0, 0, 8.0f * 520.0f - 100.0f});
    rig.world.Run(1.0f);
    car->SetGear(1);
    car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
    rig.world.Run(2.0f);
    ASSERT_GT(VectorLength(car->GetVelocity()), 120.0f);
    // Cruising (no wheel spin left) nothing skids.
    car->SetControls(0.2f, 0.0f, 0.0f, 0.0f);
    rig.world.Run(0.5f);
    kxSkidMarkPool& pool = rig.effects.GetSkidMarkPool();
    EXPECT_EQ(pool.FreeCount(), pool.Count());
    const int cruising = rig.SkidSegments();

    // Speed x brake above 100 skids: strips are taken and the ribbon grows.
    car->SetControls(0.0f, 1.0f, 0.0f, 0.0f);
    rig.world.Run(0.5f);
    EXPECT_GT(pool.Count(), 0);
    EXPECT_LT(pool.FreeCount(), pool.Count());
    EXPECT_GT(rig.SkidSegments(), cruising);

    // Standing still nothing skids: the strips go back to the pool, their marks stay.
    rig.world.Run(4.0f);
    ASSERT_LT(VectorLength(car->GetVelocity()), 50.0f);
    EXPECT_EQ(pool.FreeCount(), pool.Count());
    EXPECT_GT(rig.SkidSegments(), 0);
}

TEST(CarEffects, SpeedTrailsRunFromTheTrailPointsAbove400UnitsPerSecond)
{
    CarEffectsRig rig(false);
    kxCar* car = rig.world.SpawnCar("Hatch", {0, 5000, 0});
    const size_t points = car->GetDesc()->trailPoints.size();
    ASSERT_GT(points, 0u);

    const struct
    {
        float speed;
        bool trails;
    } cases[] = {{300.0f, false}, {450.0f, true}, {399.0f, false}, {600.0f, true}};
    for (const auto& c : cases)
    {
        car->PlaceAt({0, 5000, 0}, kxQuaternion(), {0.0f, 0.0f, -c.speed});
        rig.world.Tick();
        kxSpeedTrailPool& pool = rig.effects.GetSpeedTrailPool();
        EXPECT_EQ(pool.Count() - pool.FreeCount(), c.trails ? int32_t(points) : 0) << "speed " << c.speed;
        for (kxSpeedTrail* trail : car->GetSpeedTrails())
        {
            EXPECT_EQ(trail != nullptr, c.trails) << "speed " << c.speed;
            if (trail)
            {
                EXPECT_FALSE(trail->GetSegments().empty()) << "speed " << c.speed;
            }
        }
    }
    // Trails are handed out again, not made anew.
    EXPECT_EQ(rig.effects.GetSpeedTrailPool().Count(), int32_t(points));
}

TEST(CarEffects, HitsThrowSparksOnlyWhereTheyAreSeenAndOfTheRightKind)
{
    const struct
    {
        bool visible;
        int32_t kind;
        float amount;
        size_t sparks;
    } cases[] = {
        {true, kxDamage_Bullet, 50.0f, 20},                                      // 50 / 500 x 50 = 5, times 4
        {true, kxDamage_Melee, 1000.0f, 40},                                     // capped at 10 x 4
        {true, kxDamage_Bullet, 0.6f, 1},                                        // at least 0.25 x 4
        {true, kxDamage_Bullet, 0.5f, 0},                                        // not above 0.001 x maximum health
        {true, kxDamage_Blast, 50.0f, 0},                                        // blasts and fire make none
        {true, kxDamage_Fire, 50.0f, 0},     {false, kxDamage_Bullet, 50.0f, 0}, // not seen
    };
    for (const auto& c : cases)
    {
        CarEffectsRig rig(false);
        kxCar* car = rig.world.SpawnCar("Hatch", {0, 5000, 0});
        car->SetVisible(c.visible);
        kxDamageMessage damage;
        damage.kind = c.kind;
        damage.amount = c.amount;
        damage.flag = 1;
        car->HandleMessage(kxDamageMessage_Type().id, &damage, sizeof(damage), 0);
        const auto& smoke = rig.effects.GetSmokeMaker().GetActive();
        EXPECT_EQ(smoke.size(), c.sparks) << "kind " << c.kind << ", amount " << c.amount;
        for (const kxParticle* spark : smoke)
        {
            EXPECT_EQ(spark->shaderIndex, kxParticleShader_Additive);
            EXPECT_EQ(spark->colour.a, 0.25f);
            EXPECT_LE(std::abs(spark->position.x - car->GetPosition().x), 12.5f);
        }
    }
}

TEST(CarEffects, ACarLeavingTheSceneGivesBackItsStripsAndTrails)
{
    CarEffectsRig rig(false);
    kxCar* car = rig.world.SpawnCar("Hatch", {0, 5000, 0});
    car->PlaceAt({0, 5000, 0}, kxQuaternion(), {0.0f, 0.0f, -600.0f});
    rig.world.Tick();
    kxSpeedTrailPool& trails = rig.effects.GetSpeedTrailPool();
    ASSERT_GT(trails.Count(), 0);
    ASSERT_LT(trails.FreeCount(), trails.Count());

    car->RemoveFromScene();
    EXPECT_EQ(trails.FreeCount(), trails.Count());
    for (kxSpeedTrail* trail : car->GetSpeedTrails())
        EXPECT_EQ(trail, nullptr);
    delete car;
}

TEST(CarEffects, TheGameCameraSeeingACarOnItsWheelsCastsItsShadow)
{
    CarEffectsRig rig(true);
    rig.effects.BuildCarShadow();
    kxCarShadow& shadow = *rig.effects.GetCarShadow();
    kxCar* car = rig.world.SpawnCar("Hatch", {0, 0, 8.0f * 520.0f - 100.0f});
    rig.world.Run(1.0f);
    ASSERT_TRUE(car->IsOnGround());

    // The game screen's camera looks at the car from above and behind.
    kxEngine engine;
    kxGameScreen screen(engine, nullptr, nullptr, nullptr, nullptr);
    auto* gameCamera = new TestCamera;
    screen.GetScene().AddEntity(gameCamera);
    screen.SetGameCamera(gameCamera);
    kxCamera otherCamera;
    for (kxCamera* camera : {&gameCamera->camera, &otherCamera})
    {
        camera->SetViewport(kxRect{0, 0, 320, 240});
        camera->SetFarPlane(20000.0f);
        camera->SetPosition(car->GetPosition() + kxVector3(0.0f, 120.0f, 160.0f));
        camera->SetOrientation(QuaternionFromAxisAngle({1, 0, 0}, 0.6435f));
        camera->Update();
    }

    const struct
    {
        const char* what;
        kxCamera* camera;
        float health;
        bool visible;
        int32_t quads;
    } cases[] = {
        {"seen by the game camera", &gameCamera->camera, 500.0f, true, 1},
        {"seen by another camera", &otherCamera, 500.0f, true, 0},
        {"a wreck", &gameCamera->camera, 0.0f, true, 0},
    };
    for (const auto& c : cases)
    {
        float dt = kTick;
        shadow.HandleMessage(kxUpdate_Type().id, &dt, sizeof(dt), 0); // a new tick starts empty
        car->SetHealth(c.health);
        kxVisTestData test;
        test.camera = c.camera;
        car->HandleMessage(kxVisTest_Type().id, &test, sizeof(test), 0);
        EXPECT_EQ(test.inView != 0, c.visible) << c.what;
        int32_t quads = 0;
        for (const kxCarShadow::Batch& batch : shadow.PendingBatches())
            quads += batch.quadCount;
        EXPECT_EQ(quads, c.quads) << c.what;
    }
    EXPECT_TRUE(car->IsVisible());

    // Far behind the camera the car is out of view, and the sparks and smoke stop with it.
    car->SetHealth(500.0f);
    gameCamera->camera.SetPosition(car->GetPosition() + kxVector3(0.0f, 0.0f, -5000.0f));
    gameCamera->camera.Update();
    kxVisTestData test;
    test.camera = &gameCamera->camera;
    car->HandleMessage(kxVisTest_Type().id, &test, sizeof(test), 0);
    EXPECT_EQ(test.inView, 0);
    EXPECT_FALSE(car->IsVisible());
}

// A car in the air: its shadow lies on the ground below it, found with the shared view ray;
// without that ray, or with no ground within reach, there is none.
TEST(CarEffects, AnAirborneCarCastsItsShadowOnTheGroundBelow)
{
    CarEffectsRig rig(true);
    rig.effects.BuildCarShadow();
    kxCarShadow& shadow = *rig.effects.GetCarShadow();
    kxEngine engine;
    kxGameScreen screen(engine, nullptr, nullptr, nullptr, nullptr);
    auto* gameCamera = new TestCamera;
    screen.GetScene().AddEntity(gameCamera);
    screen.SetGameCamera(gameCamera);
    auto ray = std::make_unique<kxViewRay>(*rig.world.world);

    const struct
    {
        const char* what;
        kxVector3 at;
        bool withRay;
        int32_t quads;
    } cases[] = {
        {"over the road", {0.0f, 200.0f, 8.0f * 520.0f - 100.0f}, true, 1},
        {"without the shared ray", {0.0f, 200.0f, 8.0f * 520.0f - 100.0f}, false, 0},
        {"beyond the edge of the town", {0.0f, 200.0f, -3000.0f}, true, 0},
    };
    for (const auto& c : cases)
    {
        if (!c.withRay)
            ray.reset();
        kxCar* car = rig.world.SpawnCar("Hatch", c.at);
        rig.world.Run(0.25f); // falling, its wheels off the ground
        ASSERT_FALSE(car->IsOnGround()) << c.what;
        gameCamera->camera.SetViewport(kxRect{0, 0, 320, 240});
        gameCamera->camera.SetFarPlane(20000.0f);
        gameCamera->camera.SetPosition(car->GetPosition() + kxVector3(0.0f, 120.0f, 160.0f));
        gameCamera->camera.SetOrientation(QuaternionFromAxisAngle({1, 0, 0}, 0.6435f));
        gameCamera->camera.Update();

        float dt = kTick;
        shadow.HandleMessage(kxUpdate_Type().id, &dt, sizeof(dt), 0); // a new tick starts empty
        kxVisTestData test;
        test.camera = &gameCamera->camera;
        car->HandleMessage(kxVisTest_Type().id, &test, sizeof(test), 0);
        ASSERT_EQ(test.inView, 1) << c.what;
        const std::vector<kxCarShadow::Batch> batches = shadow.PendingBatches();
        int32_t quads = 0;
        for (const kxCarShadow::Batch& batch : batches)
            quads += batch.quadCount;
        EXPECT_EQ(quads, c.quads) << c.what;
        if (quads == 1)
        {
            // The corners lie a unit above the street, far below the car.
            for (int32_t k = 0; k < 4; ++k)
            {
                const auto* corner = static_cast<const kxVector3*>(shadow.GetVertexRing()->vertexBuffer->GetVertex(k));
                ASSERT_NE(corner, nullptr);
                EXPECT_NEAR(corner->y, 1.0f, 0.25f) << c.what << " corner " << k;
            }
        }
        rig.world.gameScene.DeleteEntity(car);
    }
}

} // namespace
