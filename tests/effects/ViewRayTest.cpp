// The shared view ray in the demo city: casts with and without a hit, an ignored object that is
// passed through and forgotten after the cast, and lines of sight blocked by a building.
#include "effects/ViewRay.h"

#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsShapes.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tools/worldmaker/DemoCity.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

namespace
{

// The demo city loaded, and its view ray. Block (0, 0) spans x and z 60 to 460 with buildings
// from 88 to at least 252, at least 60 units tall; x below 60 is the street before it.
struct CityRayFixture : ::testing::Test
{
    CityRayFixture()
    {
        folder.Write("Maps/World.KXW", worldmaker::MakeWorldFile(worldmaker::MakeDemoCity()));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        world.SetPath(kxString("Maps\\World.KXW"));
        world.LoadAll();
        EXPECT_FALSE(world.Failed());
        ray = std::make_unique<kxViewRay>(world);
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene gameScene{1000};
    kxNullVideo video;
    kxWorldScene world{&gameScene, &video, nullptr};
    std::unique_ptr<kxViewRay> ray;
};

const kxVector3 kRayStreet{20.0f, 30.0f, 170.0f};
const kxVector3 kBehindBuilding{520.0f, 30.0f, 170.0f};
const kxVector3 kDown{0.0f, -1.0f, 0.0f};
const kxVector3 kRayUp{0.0f, 1.0f, 0.0f};

TEST_F(CityRayFixture, IsTheSharedRayWhileItLives)
{
    EXPECT_EQ(kxViewRay::Get(), ray.get());
    ray.reset();
    EXPECT_EQ(kxViewRay::Get(), nullptr);
}

TEST_F(CityRayFixture, CastFindsTheGroundAndLeavesThePointAloneWithoutAHit)
{
    const kxVector3 untouched(1.0f, 2.0f, 3.0f);
    struct Case
    {
        const char* name;
        kxVector3 direction;
        float length;
        bool hits;
    } cases[] = {
        {"down to the street", kDown, 100.0f, true},
        {"down, too short", kDown, 10.0f, false},
        {"up into the sky", kRayUp, 5000.0f, false},
    };
    for (const Case& c : cases)
    {
        kxVector3 point = untouched;
        ray->Point(kRayStreet, c.direction);
        EXPECT_EQ(ray->Cast(c.length, point), c.hits) << c.name;
        if (c.hits)
        {
            EXPECT_NEAR(point.y, 0.0f, 2.0f) << c.name;
            EXPECT_NEAR(ray->GetBestDistance(), kRayStreet.y - point.y, 0.01f) << c.name;
            EXPECT_NE(ray->GetHitObject(), nullptr) << c.name;
        }
        else
        {
            EXPECT_EQ(point, untouched) << c.name;
            EXPECT_EQ(ray->GetBestDistance(), kxViewRay::kNothingHit) << c.name;
        }
    }
}

TEST_F(CityRayFixture, TheCastersOwnBoxIsPassedThroughOnlyForThatCast)
{
    // The caster sits in its own box; the ray starts inside it.
    kxPhysicsBox own({10.0f, 10.0f, 10.0f});
    own.SetPosition(kRayStreet);
    kxVector3 ground;
    ray->Point(kRayStreet, kDown);
    ASSERT_TRUE(ray->Cast(100.0f, ground, &own));
    EXPECT_NEAR(ground.y, 0.0f, 2.0f);

    // As the target it is seen, unless the same cast ignores it.
    ray->Point(kRayStreet, kRayUp);
    EXPECT_FALSE(ray->TestLineOfSight(false, 100.0f, &own, &own));
    EXPECT_TRUE(ray->TestLineOfSight(false, 100.0f, &own));
    EXPECT_EQ(ray->GetHitObject(), &own);
}

TEST_F(CityRayFixture, LineOfSight)
{
    kxPhysicsSphere target(5.0f);
    struct Case
    {
        const char* name;
        kxVector3 from, to;
        bool withTarget;
        bool seen;
    } cases[] = {
        {"along the open street", kRayStreet, {20.0f, 30.0f, 400.0f}, true, true},
        {"through a building", kRayStreet, kBehindBuilding, true, false},
        {"no target, building hit", kRayStreet, kBehindBuilding, false, true},
        {"no target, nothing hit", kRayStreet, {20.0f, 500.0f, 170.0f}, false, false},
    };
    for (const Case& c : cases)
    {
        target.SetPosition(c.to);
        const kxVector3 toTarget = c.to - c.from;
        ray->Point(c.from, toTarget.Normalized());
        EXPECT_EQ(ray->TestLineOfSight(true, VectorLength(toTarget) * 1.1f, c.withTarget ? &target : nullptr), c.seen)
            << c.name;
    }
}

} // namespace
