// Airstrikes: the timing of the strikes, the ground under each, the fall-back to the target's
// height, the target attribution within 100 units and a target that goes.
#include "effects/projectiles/Airstrike.h"
#include "effects/projectiles/Explosion.h"
#include "engine/core/Random.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/support/GameTick.h"

#include <gtest/gtest.h>

namespace
{

// Sends single airstrikes at a target at (100, 40, 100) and checks when and where their blasts
// appear. Strike steps the airstrike alone by update messages, notes the time of each update that
// adds a blast, then moves the blasts out of the explosion pool into the blasts list for the test
// to examine. Ground counts only once a test has put the box into physics and named it as
// staticGeometry before the strike starts; the second test does neither.
class AirstrikeTest : public ::testing::Test
{
protected:
    AirstrikeTest()
    {
        kxSeedRand(1);
        // The box reaches 50 units above and below its centre, so its top face lies at y = 0, the
        // height expected of blasts on the ground.
        ground.SetPosition({0.0f, -50.0f, 0.0f});
        ground.SetCategoryBits(1);
        target.position = {100.0f, 40.0f, 100.0f};
        world.Add(target);
    }
    // Runs the strike to its end; the times of its blasts.
    std::vector<float> Strike(kxAirstrikePool& strikes)
    {
        kxAirstrike* strike = strikes.Create({}, target.GetId());
        std::vector<float> times;
        float t = 0.0f;
        // A finished strike leaves its scene. The 20 second limit ends the loop if that fails to
        // happen.
        while (strike->GetScene() && t < 20.0f)
        {
            const size_t before = explosions.GetLive().size();
            float dt = kTick;
            strike->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
            t += kTick;
            if (explosions.GetLive().size() > before)
                times.push_back(t);
            // The blasts are not the subject; they go at once.
            while (!explosions.GetLive().empty())
            {
                // The origin and target are copied before the release, because a released blast
                // goes back to the pool for reuse.
                blasts.push_back(
                    {explosions.GetLive().back()->GetOrigin(), explosions.GetLive().back()->GetTargetId()});
                explosions.Release(explosions.GetLive().back());
            }
        }
        return times;
    }

    struct Blast
    {
        kxVector3 origin;
        int32_t targetId;
    };

    WeaponEffectsWorld world;
    kxPhysicsBox ground{{5000.0f, 50.0f, 5000.0f}};
    kxExplosionPool explosions{world.services};
    WeaponTarget target;
    std::vector<Blast> blasts;
};

TEST_F(AirstrikeTest, StrikesFallForFifteenSecondsAroundTheTargetOntoTheGround)
{
    ground.AddToWorld(&world.physics);
    world.services.staticGeometry = &ground;
    kxAirstrikePool strikes(world.services, &explosions);
    const std::vector<float> times = Strike(strikes);
    ASSERT_GE(times.size(), 10u);
    EXPECT_GE(times.front(), 1.0f);
    // Blasts can only show at the end of a whole update, hence the extra tick.
    EXPECT_LE(times.front(), 2.0f + kTick);
    EXPECT_LE(times.back(), 15.0f + kTick);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i] - times[i - 1], 1.0f + 2.0f * kTick);
    int32_t clinging = 0;
    for (const Blast& blast : blasts)
    {
        EXPECT_NEAR(blast.origin.y, 0.0f, 1e-3f) << "on the ground";
        const kxVector3 flat{blast.origin.x - 100.0f, 0.0f, blast.origin.z - 100.0f};
        EXPECT_LE(VectorLength(flat), 250.0f + 1e-3f);
        // The distance includes height: a blast at y = 0 lies 40 below the target, so it is near
        // within about 91.7 units on the flat (the root of 100 squared less 40 squared).
        const bool near = VectorLength(blast.origin - target.position) < 100.0f;
        EXPECT_EQ(blast.targetId, near ? target.GetId() : 0);
        clinging += near ? 1 : 0;
    }
    // Without a near blast the attribution check above would only have seen the value 0.
    EXPECT_GT(clinging, 0);
    EXPECT_EQ(strikes.FreeCount(), 1);
}

TEST_F(AirstrikeTest, WithoutGroundStrikesFallAtTheTargetsHeightAndStayWhereItWasLastSeen)
{
    kxAirstrikePool strikes(world.services, &explosions);
    kxAirstrike* strike = strikes.Create({}, target.GetId());
    // The first strike is due after at most 2 seconds, so a single long update is enough to bring
    // one blast.
    float dt = 2.0f;
    strike->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    ASSERT_EQ(explosions.GetLive().size(), 1u);
    EXPECT_EQ(explosions.GetLive()[0]->GetOrigin().y, 40.0f);

    world.scene.RemoveEntity(&target);
    strike->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    ASSERT_EQ(explosions.GetLive().size(), 2u);
    const kxVector3 last = explosions.GetLive()[1]->GetOrigin();
    EXPECT_EQ(last.y, 40.0f);
    // Both points are at y = 40, so this length is the horizontal spread.
    EXPECT_LE(VectorLength(last - target.position), 250.0f + 1e-3f);
    EXPECT_EQ(strike->GetTargetPlacement().position, target.position);
    world.scene.AddEntity(&target);
}

} // namespace
