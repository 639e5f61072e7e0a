#include "tests/world/WorldTestSupport.h"

#include "tools/worldmaker/DemoCity.h"
#include "world/AmbientSound.h"
#include "world/LightDecal.h"
#include "world/TrafficLight.h"

#include <gtest/gtest.h>

namespace wm = worldmaker;

namespace
{

TEST(DemoCity, SameSeedSameBytes)
{
    EXPECT_EQ(wm::MakeWorldFile(wm::MakeDemoCity()), wm::MakeWorldFile(wm::MakeDemoCity()));
    wm::DemoCityOptions other;
    other.seed = 7;
    EXPECT_NE(wm::MakeWorldFile(wm::MakeDemoCity()), wm::MakeWorldFile(wm::MakeDemoCity(other)));
}

TEST(DemoCity, LoadsWithEveryRecordKind)
{
    kxLogCapture log;
    WorldFixture fixture(wm::MakeWorldFile(wm::MakeDemoCity()));
    fixture.services.hookerKinds = 2;
    kxWorldScene& world = fixture.world;
    world.LoadAll();
    ASSERT_FALSE(world.Failed());
    EXPECT_EQ(log.CountContaining(kxString("Could not find node")), 0);

    EXPECT_GE(world.GetStaticObjects().size(), 1u + 25u + 25u);
    EXPECT_EQ(world.GetGraphs().road.size(), 36u);
    EXPECT_EQ(world.GetGraphs().traffic.size(), 72u);
    EXPECT_EQ(world.GetGraphs().path.size(), 100u);
    EXPECT_EQ(world.GetDecorationCount(), 2);
    EXPECT_EQ(world.GetTrafficLightGroups().size(), 16u);
    for (const kxTLGroup* group : world.GetTrafficLightGroups())
        EXPECT_EQ(group->phases.size(), 2u);
    EXPECT_GE(world.GetLamps().size(), 30u);
    int32_t groundLit = 0, leaves = 0, water = 0;
    for (const kxLightDecal* lamp : world.GetLamps())
        groundLit += lamp->hasGroundLight;
    for (const auto& object : world.GetDynamicObjects())
    {
        leaves += object->kind == kxDynamic_Leaf;
        water += object->kind == kxDynamic_Water;
    }
    EXPECT_GE(groundLit, 30);
    EXPECT_EQ(leaves, 6);
    EXPECT_EQ(water, 1);
    EXPECT_EQ(fixture.services.pickups.size(), 4u);
    EXPECT_EQ(world.GetAmbientSounds().size(), 3u);
    EXPECT_EQ(fixture.services.hookers.size(), 1u);
    bool leafBuffer = false;
    for (const ObjectMesh& mesh : world.GetObjectMeshes())
        for (const SubMesh& sub : mesh.subMeshes)
            leafBuffer = leafBuffer || sub.leafBuffer != nullptr;
    EXPECT_TRUE(leafBuffer);
    // The unlabelled drop point lies over a street and takes its name.
    EXPECT_EQ(world.GetMissionHelpers()[3].name, kxString("Ring Road"));
}

} // namespace
