/*
 * Builds small world descriptions, turns them into file bytes with the worldmaker tool and checks
 * what kxWorldScene makes of them. Loading is driven either by RunSteps, which records the
 * progress returned by each call of each step, or by LoadAll where just the end result matters.
 * The fixture supplies the recording scene and services that the expectations read back after
 * loading. Tests of bad input spoil one property of an otherwise valid world, then check the log
 * line and that no entity stays in the scene. Two tests set up the data folder by hand, because
 * they need no video device or no file.
 */
#include "tests/world/WorldTestSupport.h"

#include "engine/physics/PhysicsSpace.h"
#include "tools/worldmaker/DemoCity.h"
#include "world/AmbientSound.h"
#include "world/DecoObject.h"
#include "world/LightDecal.h"
#include "world/TrafficLight.h"
#include "world/VisibilitySet.h"
#include "world/WorldRender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wm = worldmaker;

namespace
{

TEST(WorldLoading, StepsReadEverySectionWithTheirProgress)
{
    WorldFixture fixture(wm::MakeWorldFile(MakeSmallWorld()));
    kxWorldScene& world = fixture.world;
    const auto progress = RunSteps(world);

    // One row per loading step, one value per call of that step. A row ends at 1.0, which marks
    // the step as finished, so its length is the number of calls the step took. A value may
    // repeat, as 0.2 does in the fourth row, so progress need not grow between calls.
    const std::vector<std::vector<float>> expected = {
        {1.0f},
        {0.1f, 0.3f, 0.5f, 0.9f, 1.0f},
        {0.4f, 0.5f, 0.7f, 1.0f},
        {0.2f, 0.2f, 1.0f},
        {0.0f, 1.0f},
        {0.0f, 1.0f},
        {0.0f, 1.0f},
        {0.0f, 1.0f},
        {1.0f},
    };
    // Sizes are asserted rather than expected, because a mismatch would make the indexing below
    // run past the end of a vector.
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t step = 0; step < expected.size(); ++step)
    {
        // Traces count steps from one, while the progress vector is indexed from zero.
        SCOPED_TRACE(step + 1);
        ASSERT_EQ(progress[step].size(), expected[step].size());
        for (size_t call = 0; call < expected[step].size(); ++call)
            EXPECT_FLOAT_EQ(progress[step][call], expected[step][call]);
    }
    EXPECT_FALSE(world.Failed());
    EXPECT_FALSE(world.HasStream());

    // Collision.
    ASSERT_NE(world.GetGeometry(), nullptr);
    EXPECT_EQ(world.GetGeometry()->Vertices().size(), 4u);
    EXPECT_EQ(world.GetGeometry()->Triangles().size(), 2u);
    EXPECT_NE(world.GetGeometry()->GetScene(), nullptr);
    EXPECT_EQ(world.GetBounds().halfExtents, kxVector3(1000, 500, 1000));
    EXPECT_EQ(world.GetHitSoundSets().size(), 8u);

    // Graphs: the id table holds the road graph's ids.
    kxNodeGraphs& graphs = world.GetGraphs();
    ASSERT_EQ(graphs.traffic.size(), 2u);
    EXPECT_EQ(graphs.traffic[1].related, 1);
    EXPECT_EQ(graphs.road[1].value, 2.0f);
    ASSERT_EQ(graphs.nodeIds.Count(), 2);
    EXPECT_EQ(graphs.nodeIds[1], 80);
    EXPECT_EQ(graphs.path.size(), 2u);
    EXPECT_EQ(graphs.decoration[1].links, std::vector<int32_t>{2});
    // Two nodes, or a node past the graph: created but not taken into the game.
    EXPECT_EQ(world.GetDecorationCount(), 1);
    ASSERT_EQ(world.GetDecorations().size(), 1u);
    EXPECT_EQ(world.GetDecorations()[0]->nodes, (std::vector<int32_t>{0, 1, 2}));

    // Render geometry, materials, meshes.
    EXPECT_EQ(world.GetDynamicVertices().size(), 3u);
    ASSERT_EQ(world.GetStreamSets().size(), 1u);
    // Six indices are the three corners of two triangles.
    EXPECT_EQ(world.GetStreamSets()[0]->indices->GetIndexCount(), 6);
    EXPECT_TRUE(world.GetStreamSets()[0]->indices->Is16Bit());
    ASSERT_EQ(world.GetMaterials().size(), 3u);
    EXPECT_EQ(world.GetMaterials()[0].textureNames, std::vector<kxString>{kxString("Brick.KXT")});
    EXPECT_EQ(world.GetMaterials()[0].parameters[1].value, (std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(world.GetDrawLists().size(), 3u);
    EXPECT_EQ(world.GetDrawLists()[2].shader, world.GetMaterials()[2].shader.get());
    ASSERT_EQ(world.GetObjectMeshes().size(), 2u);
    const ObjectMesh& building = world.GetObjectMeshes()[0];
    // The two submeshes differ in leaf data: the first has no leaf format, while the second has a
    // format but no buffer. The second is the one counted in leafWithoutStream. The other mesh,
    // checked below, has its leaf buffer.
    EXPECT_EQ(building.subMeshes[0].leafFormat, nullptr);
    EXPECT_NE(building.subMeshes[1].leafFormat, nullptr);
    EXPECT_EQ(building.subMeshes[1].leafBuffer, nullptr);
    EXPECT_EQ(building.leafWithoutStream, 1);
    // The radius is kept squared: 225 stands for a radius of 15.
    EXPECT_FLOAT_EQ(building.radiusSquared, 225.0f);
    const ObjectMesh& leaves = world.GetObjectMeshes()[1];
    ASSERT_NE(leaves.subMeshes[0].leafBuffer, nullptr);
    EXPECT_EQ(leaves.subMeshes[0].leafBuffer->GetVertexCount(), 6);

    // Objects.
    auto& statics = world.GetStaticObjects();
    ASSERT_EQ(statics.size(), 2u);
    EXPECT_EQ(statics[0].name, kxString("Main Street"));
    EXPECT_EQ(statics[1].hidden, 1);
    // Visibility ids are counted from the id of the first static object, so the base has to match
    // that object's id and not zero.
    EXPECT_EQ(world.GetVisibility()->GetIdBase(), statics[0].GetId());
    EXPECT_EQ(statics[1].worldBox.centre, kxVector3(50, 5, 0));
    const auto& dynamics = world.GetDynamicObjects();
    ASSERT_EQ(dynamics.size(), 3u);
    EXPECT_EQ(dynamics[0]->name, kxString("BULB_1"));
    EXPECT_EQ(world.GetLamps().size(), 1u);
    EXPECT_EQ(dynamics[1]->attachments, world.GetHitSoundSets()[0]);
    EXPECT_EQ(fixture.services.pickups, std::vector<kxPickupKind>{kxPickupKind::Respect});
    EXPECT_EQ(world.GetDynamicSpace()->GetObjectCount(), 1);

    // Helpers: the ambient sound, no hooker kind, drop points.
    ASSERT_EQ(world.GetAmbientSounds().size(), 1u);
    EXPECT_EQ(world.GetAmbientSounds()[0]->name, kxString("Crickets"));
    EXPECT_FLOAT_EQ(world.GetAmbientSounds()[0]->radius, 50.0f);
    EXPECT_FLOAT_EQ(world.GetAmbientSounds()[0]->outerRadius, 100.0f);
    EXPECT_TRUE(fixture.services.hookers.empty());
    ASSERT_EQ(world.GetMissionHelpers().size(), 4u);
    // The third helper is a drop point without a label and has taken the name of the road under
    // it. The fourth has a label and keeps its full name.
    EXPECT_EQ(world.GetMissionHelpers()[2].name, kxString("Main Street"));
    EXPECT_EQ(world.GetMissionHelpers()[3].name, kxString("DROPPOINT Depot"));
    // Without a visibility file every world object is an occluder, over an empty grid.
    EXPECT_EQ(world.GetVisibility()->GetOccluders().size(), 5u);
    EXPECT_GT(world.GetVisibility()->GetGridX(), 0);
    EXPECT_EQ(world.GetRenderer()->GetScene(), &fixture.gameScene);
}

// The traffic and road graphs are given one node without traffic links and with a road value of
// 1.0, so code using them finds at least one entry. The path and decoration graphs get no such
// default and stay empty. An empty graph is valid input and does not fail the load.
TEST(WorldLoading, EmptyGraphsGiveOneDefaultRoadAndTrafficNode)
{
    wm::WorldFile file = MakeSmallWorld();
    file.trafficGraph.clear();
    file.roadGraph.clear();
    file.pathGraph.clear();
    file.decorationGraph.clear();
    // Decorations refer to decoration nodes by index, so they are emptied along with that graph.
    file.decorations.clear();
    WorldFixture fixture(wm::MakeWorldFile(file));
    fixture.world.LoadAll();
    kxNodeGraphs& graphs = fixture.world.GetGraphs();
    ASSERT_EQ(graphs.traffic.size(), 1u);
    ASSERT_EQ(graphs.road.size(), 1u);
    EXPECT_TRUE(graphs.traffic[0].links.empty());
    EXPECT_EQ(graphs.road[0].value, 1.0f);
    EXPECT_TRUE(graphs.path.empty());
    EXPECT_TRUE(graphs.decoration.empty());
    EXPECT_FALSE(fixture.world.Failed());
}

TEST(WorldLoading, TenMaterialsTakeThreeCalls)
{
    wm::WorldFile file = MakeSmallWorld();
    file.materials.assign(10, meshmaker::MeshMaterial{"kxWorld.KXS", {}});
    WorldFixture fixture(wm::MakeWorldFile(file));
    const auto progress = RunSteps(fixture.world);
    // Index 4 is the fifth step. Its second call reports 0.9, nine of the ten materials, and a
    // third call is needed to finish. The three materials of the unchanged small world finish on
    // the second call.
    ASSERT_EQ(progress[4].size(), 3u);
    EXPECT_FLOAT_EQ(progress[4][0], 0.0f);
    EXPECT_FLOAT_EQ(progress[4][1], 0.9f);
    EXPECT_FLOAT_EQ(progress[4][2], 1.0f);
}

TEST(WorldLoading, DetailClassBoundaries)
{
    const struct
    {
        float largest;
        int32_t detailClass;
    } cases[] = {{301, 0}, {300, 1}, {201, 1}, {200, 2}, {101, 2}, {100, 3}, {0, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(DetailClassForHalfExtents({1, c.largest, 1}), c.detailClass) << c.largest;
}

TEST(WorldLoading, HelperNameRules)
{
    const struct
    {
        const char* name;
        // An empty string differs from null: the sound is created, but with an empty name. A time
        // of day is dropped only as a whole part after the prefix, so "SOUND_NIGHT_Dogs" gives
        // "Dogs" and "SOUND_NIGHT" leaves nothing. The prefix is case sensitive, as "sound_Wind"
        // shows.
        const char* sound; // null: no ambient sound
    } cases[] = {
        {"SOUND_MORNING_Birds", "Birds"},
        {"SOUND_AFTERNOON_Bees", "Bees"},
        {"SOUND_EVENING_Owl", "Owl"},
        {"SOUND_NIGHT_Dogs", "Dogs"},
        {"SOUND_Traffic", "Traffic"},
        {"SOUND_NIGHT", ""},
        {"SOUND", ""},
        {"sound_Wind", nullptr},
        {"HOOKERX", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wm::WorldFile file = MakeSmallWorld();
        // Replacing the whole list leaves this helper as the sole possible source of an ambient
        // sound.
        file.missionHelpers = {{c.name, {0, 0, 0}, {1, 0, 0}}};
        WorldFixture fixture(wm::MakeWorldFile(file));
        fixture.world.LoadAll();
        const auto& sounds = fixture.world.GetAmbientSounds();
        if (c.sound)
        {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0]->name, kxString(c.sound));
        }
        else
            EXPECT_TRUE(sounds.empty());
    }
}

TEST(WorldLoading, HookerPicksFollowTheGeneratorWithoutOverflow)
{
    wm::WorldFile file = MakeSmallWorld();
    // The four helpers are identical, so differences between the picks can come only from the
    // generator's advancing state.
    file.missionHelpers.assign(4, {"HOOKER", {0, 0, 0}, {1, 0, 0}});
    WorldFixture fixture(wm::MakeWorldFile(file));
    // The number of kinds must be set before LoadAll, since the picks are made during loading.
    fixture.services.hookerKinds = 7;
    fixture.world.LoadAll();
    // x = x * 1664525 + 1013904223 from 0, as int32: 1013904223, 1196435762, -775096599,
    // -1426633896; magnitudes modulo 7.
    EXPECT_EQ(fixture.services.hookers,
              (std::vector<int32_t>{1013904223 % 7, 1196435762 % 7, 775096599 % 7, 1426633896 % 7}));
}

TEST(WorldLoading, DropPointsTakeTheRoadNameUnderThemUnlessLabelled)
{
    const struct
    {
        const char* name;
        kxVector3 position;
        // The word matches in any case, and trailing spaces do not count as a label. At height 900
        // no road is found, and the name becomes empty instead of staying "DROPPOINT".
        const char* expected;
    } cases[] = {
        {"DROPPOINT", {0, 2, 0}, "Main Street"},
        {"droppoint   ", {0, 2, 0}, "Main Street"},
        {"DROPPOINT Depot", {0, 2, 0}, "DROPPOINT Depot"},
        {"DROPPOINT", {0, 900, 0}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wm::WorldFile file = MakeSmallWorld();
        file.missionHelpers = {{c.name, c.position, {}}};
        WorldFixture fixture(wm::MakeWorldFile(file));
        fixture.world.LoadAll();
        ASSERT_EQ(fixture.world.GetMissionHelpers().size(), 1u);
        EXPECT_EQ(fixture.world.GetMissionHelpers()[0].name, kxString(c.expected));
    }
}

TEST(WorldLoading, HeaderFailuresLeaveLaterStepsNothingToRead)
{
    const struct
    {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"short", {'K', 'X', '2', 0, 0, 0, 0, 4, 0}, "Maps\\World.KXW is not a valid world"},
        {"magic",
         [] {
             // The lambda is called in place to fill the table. It spoils one byte of a valid
             // file, so the rejection can come only from that byte.
             auto bytes = wm::MakeWorldFile(MakeSmallWorld());
             bytes[1] = 'Y';
             return bytes;
         }(),
         "Maps\\World.KXW is not a valid world"},
        {"kind",
         [] {
             wm::WorldFile file = MakeSmallWorld();
             // The file is well formed apart from its kind, which is why it gets a different log
             // line from the two cases above.
             file.kind = 3;
             return wm::MakeWorldFile(file);
         }(),
         "Maps\\World.KXW is not a world"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        kxLogCapture log;
        WorldFixture fixture(c.bytes);
        const auto progress = RunSteps(fixture.world);
        for (const auto& step : progress)
            EXPECT_EQ(step, std::vector<float>{1.0f});
        // A count of one means that the later steps do not repeat the message.
        EXPECT_EQ(log.Count(kxString(c.line)), 1);
        EXPECT_EQ(fixture.gameScene.EntityCount(), 0);
    }
}

TEST(WorldLoading, BoxesAndPlacementsThePhysicsCannotTakeAreNotAValidWorld)
{
    using Change = void (*)(wm::WorldFile&);
    const struct
    {
        const char* label;
        Change change;
    } cases[] = {
        {"negative bounds extent", [](wm::WorldFile& w) { w.boundsExtents.y = -500.0f; }},
        {"bounds not a number", [](wm::WorldFile& w) { w.boundsCentre.x = std::nanf(""); }},
        {"huge bounds", [](wm::WorldFile& w) { w.boundsExtents.x = 1e30f; }},
        {"negative object box",
         [](wm::WorldFile& w) {
             w.dynamicObjects[1].boxHalfExtents = {1, -2, 1};
         }},
        {"object far outside the world", [](wm::WorldFile& w) { w.dynamicObjects[0].position.x = 1e30f; }},
        {"object turned by a huge quaternion",
         [](wm::WorldFile& w) {
             // 1e20 is finite, but its square, 1e40, is beyond the float maximum of about 3.4e38.
             // Testing the components for being finite would therefore not catch it.
             w.dynamicObjects[2].rotation = {0, 1e20f, 0, 1};
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        wm::WorldFile file = MakeSmallWorld();
        c.change(file);
        kxLogCapture log;
        WorldFixture fixture(wm::MakeWorldFile(file));
        RunSteps(fixture.world);
        EXPECT_TRUE(fixture.world.Failed());
        EXPECT_EQ(log.Count(kxString("Maps\\World.KXW is not a valid world")), 1);
        EXPECT_EQ(fixture.gameScene.EntityCount(), 0);
    }
}

// Tools load the world for its geometry, graphs and objects without a video device.
TEST(WorldLoading, WithoutAVideoDeviceTheWorldLoadsWithoutItsDrawing)
{
    kxTempFolder folder;
    kxDataRootScope root(folder);
    folder.Write("Maps/World.KXW", wm::MakeWorldFile(wm::MakeDemoCity()));
    // The source must be added before LoadAll, which reads the world file through it.
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    CountingScene scene;
    RecordingServices services;
    // The world is declared last, so it is destroyed before the scene and services whose addresses
    // it was given.
    kxWorldScene world(&scene, nullptr, &services);
    world.LoadAll();
    EXPECT_FALSE(world.Failed());
    EXPECT_NE(world.GetGeometry(), nullptr);
    EXPECT_FALSE(world.GetStaticObjects().empty());
    EXPECT_FALSE(world.GetDynamicObjects().empty());
    EXPECT_FALSE(world.GetTrafficLightGroups().empty());
}

TEST(WorldLoading, MissingFileIsNotAValidWorld)
{
    kxTempFolder folder;
    kxDataRootScope root(folder);
    // The folder is left empty. A file that cannot be found ends in the same log line as one with
    // a bad header, again logged once.
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    CountingScene scene;
    NamedShaderVideo video;
    kxLogCapture log;
    kxWorldScene world(&scene, &video, nullptr);
    world.LoadAll();
    EXPECT_EQ(log.Count(kxString("Maps\\World.KXW is not a valid world")), 1);
    EXPECT_EQ(scene.EntityCount(), 0);
}

} // namespace
