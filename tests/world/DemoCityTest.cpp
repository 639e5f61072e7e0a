/*
 * Builds the demo city as world file bytes, loads them through a world fixture and checks the
 * result at three levels: the bytes repeat for a seed, the loaded records have the expected counts
 * and links, and the furniture works once game ticks run. Services, sound files and effects must
 * be in place before LoadAll, which does the loading. The last test then drives the loaded world
 * by broadcasting updates and showing its dynamic objects, and reads lights, signals and
 * decorations back.
 */
#include "tests/world/WorldTestSupport.h"

#include "engine/math/Camera.h"
#include "engine/scene/FrameMessages.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/worldmaker/DemoCity.h"
#include "world/AmbientSound.h"
#include "world/DecoObject.h"
#include "world/LightDecal.h"
#include "world/LightEffects.h"
#include "world/TrafficLight.h"

#include <gtest/gtest.h>

namespace wm = worldmaker;

namespace
{

TEST(DemoCity, SameSeedSameBytes)
{
    EXPECT_EQ(wm::MakeWorldFile(wm::MakeDemoCity()), wm::MakeWorldFile(wm::MakeDemoCity()));
    // A second seed must change the bytes; otherwise the equality above would also hold for a
    // generator that ignores its seed.
    wm::DemoCityOptions other;
    other.seed = 7;
    EXPECT_NE(wm::MakeWorldFile(wm::MakeDemoCity()), wm::MakeWorldFile(wm::MakeDemoCity(other)));
}

TEST(DemoCity, LoadsWithEveryRecordKind)
{
    // Opened before the load so that it catches what loading logs; an unresolved node name would
    // show up here rather than as a failed load.
    kxLogCapture log;
    WorldFixture fixture(wm::MakeWorldFile(wm::MakeDemoCity()));
    fixture.services.hookerKinds = 2;
    kxWorldScene& world = fixture.world;
    world.LoadAll();
    ASSERT_FALSE(world.Failed());
    EXPECT_EQ(log.CountContaining(kxString("Could not find node")), 0);

    // Lower bounds are used where the city may gain objects without breaking the test; the graph
    // sizes and group counts below are exact.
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
    // The unlabelled drop point on the ring road takes a street's name: of the streets its probe
    // touches, the one the collision test meets last (the test's order, not the nearest).
    const kxString& dropName = world.GetMissionHelpers()[3].name;
    // The emptiness check matters: without it, a drop point left unnamed would match a static
    // object that has no name either.
    EXPECT_TRUE(std::any_of(world.GetStaticObjects().begin(), world.GetStaticObjects().end(),
                            [&](const kxWorldObject& object) { return !dropName.IsEmpty() && object.name == dropName; }))
        << dropName.ToNarrow();
}

TEST(DemoCity, AmbientRecordingsMatchTheSoundHelpers)
{
    WorldFixture fixture(wm::MakeWorldFile(wm::MakeDemoCity()));
    // The recordings are written after the fixture has made its folder but before LoadAll.
    for (const auto& [name, bytes] : soundmaker::AmbientSoundFiles())
        fixture.folder.Write("Audio/Ambient/" + name, bytes);
    fixture.world.LoadAll();
    // Keyed by name, so the order in which the sounds were loaded does not matter.
    std::map<std::string, size_t> recordings;
    for (const kxAmbientSound* sound : fixture.world.GetAmbientSounds())
        recordings[sound->name.ToNarrow()] = sound->recordings.size();
    // The traffic loops; crickets and birds take turns.
    EXPECT_EQ(recordings, (std::map<std::string, size_t>{{"Birds", 2}, {"Crickets", 2}, {"Traffic", 1}}));
}

// Counts what the lamps and signals hand to the effects.
class CountingEffects : public kxLightEffects
{
public:
    void ShowHalo(const char*, const kxHalo&) override { ++halos; }
    void QueueGroundLight(const char*, const kxGroundLight&) override { ++groundLights; }
    int32_t halos = 0;
    int32_t groundLights = 0;
};

TEST(DemoCity, FurnitureRunsOnTheGameTicks)
{
    // Effects and camera are declared before the fixture because its services keep pointers to
    // them; locals are destroyed in reverse order, so both outlive the world.
    CountingEffects effects;
    kxCamera camera;
    WorldFixture fixture(wm::MakeWorldFile(wm::MakeDemoCity()));
    fixture.services.lightEffects = &effects;
    fixture.services.camera = &camera;
    kxWorldScene& world = fixture.world;
    world.LoadAll();
    ASSERT_FALSE(world.Failed());
    ASSERT_EQ(world.GetDecorations().size(), 2u);
    std::vector<int32_t> startTargets;
    for (const kxDecoObject* decoration : world.GetDecorations())
        startTargets.push_back(decoration->target);

    // Twenty seconds of game ticks, every dynamic object seen in every frame.
    float tick = 1.0f / 75.0f;
    ASSERT_EQ(world.GetTrafficLightGroups().size(), 16u);
    // The signals of a demo crossing share its node: red and yellow hold it, green opens it.
    auto signalNodesBlocked = [&world] {
        int32_t blocked = 0;
        for (const kxTLGroup* group : world.GetTrafficLightGroups())
            for (const auto& phase : group->phases)
                for (const kxTrafficSignal* signal : phase)
                    blocked += world.GetGraphs().traffic[static_cast<size_t>(signal->node)].blocked;
        return blocked;
    };
    std::vector<int32_t> blockedAt; // 5.5 s (first phase yellow) and 6.2 s (second phase green)
    for (int32_t i = 1; i <= 20 * 75; ++i)
    {
        fixture.gameScene.Broadcast(kxUpdate_Type().id, &tick, sizeof tick, 0);
        for (const auto& object : world.GetDynamicObjects())
            object->NotifyShown();
        // Tick 5 x 75 + 37 = 412 is 5.49 s and tick 6 x 75 + 15 = 465 is 6.2 s. The sample is
        // taken after that tick's broadcast, so it sees the signals already switched.
        if (i == 5 * 75 + 37 || i == 6 * 75 + 15)
            blockedAt.push_back(signalNodesBlocked());
    }
    EXPECT_EQ(blockedAt, (std::vector<int32_t>{32, 0}));
    EXPECT_GT(effects.halos, 0);
    EXPECT_GT(effects.groundLights, 0);
    // Just the end state is compared with the start: a different target means the decoration
    // reached a node and chose again.
    for (size_t d = 0; d < world.GetDecorations().size(); ++d)
        EXPECT_NE(world.GetDecorations()[d]->target, startTargets[d]) << "decoration " << d << " arrived somewhere";
}

} // namespace
