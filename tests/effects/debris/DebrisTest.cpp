// Shells, their sensors and rock debris: bounces on the gathered planes (speed halved, one
// bounce sound), a sensor without planes, the sensor's references whichever way a shell ends,
// and a burst without a debris model.
#include "effects/debris/RockDebris.h"
#include "effects/debris/Shell.h"
#include "effects/debris/ShellSensor.h"
#include "effects/projectiles/Explosion.h"
#include "engine/core/Random.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/support/GameTick.h"

#include <gtest/gtest.h>

namespace
{

// A flat ground whose top is at y = 0, the static geometry the sensors meet.
class DebrisTest : public ::testing::Test
{
protected:
    DebrisTest()
    {
        kxSeedRand(1);
        world.physics.SetGravity({0.0f, -98.1f, 0.0f});
        ground.SetPosition({0.0f, -50.0f, 0.0f});
        ground.SetCategoryBits(1);
        ground.AddToWorld(&world.physics);
        world.services.staticGeometry = &ground;
    }

    // The sensor first, then the shells, as the game scene's tick reaches them.
    void Step(kxShellSensor* sensor, std::initializer_list<kxShell*> thrown, float dt = kTick)
    {
        if (sensor && sensor->GetScene())
            sensor->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
        for (kxShell* shell : thrown)
            if (shell->GetScene())
                shell->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    }

    WeaponEffectsWorld world;
    kxPhysicsBox ground{{1000.0f, 50.0f, 1000.0f}};
};

TEST_F(DebrisTest, AShellBouncesOnItsSensorsPlaneAtHalfSpeedWithOneBounceSound)
{
    kxShellSensorPool sensors(world.services);
    kxShellPool shells(world.services);
    kxShellSensor* sensor = sensors.Create({0.0f, 5.0f, 0.0f}, kxVector3::Zero);
    kxShell* shell = shells.Create({0.0f, 3.0f, 0.0f}, kxQuaternion(), {0.0f, -60.0f, 0.0f}, {1, 2, 3}, sensor);
    sensor->Release();
    EXPECT_TRUE(shell->GetFlags() & kxShell::kFlagBounceSound);

    // Down onto the plane half a unit above the ground, and back up at half the speed.
    float before = 0.0f;
    int32_t ticks = 0;
    while (shell->GetVelocity().y < 0.0f && ticks++ < 50)
    {
        before = shell->GetVelocity().y - 98.1f * kTick;
        Step(sensor, {shell});
    }
    ASSERT_FALSE(sensor->GetPlanes().empty());
    EXPECT_NEAR(sensor->GetPlanes()[0].normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(sensor->GetPlanes()[0].d, 0.5f, 1e-3f);
    EXPECT_NEAR(shell->GetVelocity().y, -0.5f * before, 1e-3f);
    EXPECT_GE(shell->GetPosition().y, 0.5f);
    EXPECT_FALSE(shell->GetFlags() & kxShell::kFlagBounceSound) << "the sound is spent on the first bounce";

    // It bounces lower each time, with no further sound, until too slow: then it lets go.
    for (int i = 0; i < 200 && shell->GetSensor(); ++i)
        Step(sensor, {shell});
    EXPECT_EQ(shell->GetSensor(), nullptr);
    EXPECT_EQ(sensors.FreeCount(), 1) << "its last reference went with the shell";
    EXPECT_EQ(sensor->GetScene(), nullptr);
}

TEST_F(DebrisTest, ASensorThatMeetsNothingLetsItsShellsFall)
{
    kxShellSensorPool sensors(world.services);
    kxShellPool shells(world.services);
    kxShellSensor* sensor = sensors.Create({0.0f, 500.0f, 0.0f}, kxVector3::Zero);
    kxShell* shell = shells.Create({0.0f, 3.0f, 0.0f}, kxQuaternion(), {0.0f, -60.0f, 0.0f}, {}, sensor);
    for (int i = 0; i < 10; ++i)
        Step(sensor, {shell});
    EXPECT_TRUE(sensor->GetPlanes().empty());
    EXPECT_LT(shell->GetPosition().y, 0.0f);
    EXPECT_LT(shell->GetVelocity().y, -60.0f);
}

TEST_F(DebrisTest, EveryWayAShellEndsGivesItsSensorReferenceBack)
{
    kxShellSensorPool sensors(world.services);
    kxShellPool shells(world.services);
    const struct
    {
        const char* how;
        void (*end)(kxShellPool& pool, kxShell* shell);
    } endings[] = {
        {"its life runs out",
         [](kxShellPool&, kxShell* shell) {
             float longTick = 31.0f;
             shell->HandleMessage(kxUpdate_TypeId, &longTick, sizeof longTick, 0);
         }},
        {"a game reset", [](kxShellPool&, kxShell* shell) { shell->HandleMessage(kxGameReset_TypeId, nullptr, 0, 0); }},
        {"released by its pool", [](kxShellPool& pool, kxShell* shell) { pool.Release(shell); }},
    };
    for (const auto& ending : endings)
    {
        kxShellSensor* sensor = sensors.Create({0.0f, 500.0f, 0.0f}, kxVector3::Zero);
        std::vector<kxShell*> thrown;
        for (int i = 0; i < 3; ++i)
            thrown.push_back(shells.Create({0.0f, 500.0f, 0.0f}, kxQuaternion(), kxVector3::Zero, {}, sensor));
        EXPECT_EQ(sensor->GetReferences(), 4) << ending.how;
        sensor->Release();
        for (kxShell* shell : thrown)
            ending.end(shells, shell);
        EXPECT_EQ(sensor->GetReferences(), 0) << ending.how;
        EXPECT_EQ(sensor->GetScene(), nullptr) << ending.how;
        EXPECT_EQ(sensors.FreeCount(), sensors.Count()) << ending.how;
        EXPECT_EQ(shells.FreeCount(), shells.Count()) << ending.how;
        // The same shells thrown again hold no stale reference.
        kxShell* again = shells.Create({}, kxQuaternion(), kxVector3::Zero, {}, nullptr);
        EXPECT_EQ(again->GetSensor(), nullptr) << ending.how;
        shells.Release(again);
    }
    EXPECT_EQ(sensors.Count(), 1) << "one sensor, reused";
}

TEST_F(DebrisTest, WithoutADebrisModelABlastThrowsNoDebrisAndTakesNoInstance)
{
    kxRockDebrisPool debris(world.services);
    EXPECT_TRUE(debris.GetModels().empty());
    EXPECT_EQ(debris.Spawn({0, 0, 0}, 7.0f, 12, 23, 100.0f, false, kxString()), nullptr);
    kxExplosionPool explosions(world.services, &debris);
    for (int i = 0; i < 5; ++i)
        explosions.Create(0, {0.0f, 100.0f, 0.0f}, {0, 1, 0}, 0, 0, 0);
    EXPECT_EQ(debris.Count(), 0);
}

} // namespace
