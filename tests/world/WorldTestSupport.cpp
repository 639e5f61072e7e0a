/*
 * Describes a small world in memory, puts a world file's bytes on disk and drives the scene's load
 * steps. MakeSmallWorld returns only the description, so the caller turns it into bytes before
 * handing them to WorldFixture. The fixture places those bytes where its file source can find
 * them, and RunSteps then loads them through the fixture's world. The order matters: the fixture
 * must exist before the steps run.
 */
#include "tests/world/WorldTestSupport.h"

#include "render/VertexFormat.h"

#include <gtest/gtest.h>

namespace wm = worldmaker;

worldmaker::WorldFile MakeSmallWorld()
{
    wm::WorldFile world;
    world.collisionVertices = {{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
    world.collisionTriangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
    world.boundsCentre = {0, 0, 0};
    world.boundsExtents = {1000, 500, 1000};
    // Links are positions in the list, not the leading numbers: node 7 links to position 1, which
    // is node 8, and node 8 links back to position 0.
    world.trafficGraph = {{7, {0, 0, 0}, 1.0f, {1}, 0}, {8, {100, 0, 0}, 1.0f, {0}, 1}};
    world.roadGraph = {{70, {0, 0, 0}, 1.0f, {1}, -1}, {80, {100, 0, 0}, 2.0f, {0}, -1}};
    world.pathGraph = {{{0, 0, 10}, {1}}, {{10, 0, 10}, {0}}};
    world.decorationGraph = {{{0, 0, 0}, 0.5f, {1}}, {{50, 0, 0}, 0.5f, {2}}, {{50, 0, 50}, 0.5f, {0}}};
    world.decorations = {{0, {0, 1, 2}}, {1, {0, 1}}, {2, {0, 1, 3}}};
    world.dynamicElements = PositionNormalTexCoordElements();
    world.dynamicVertices = {{{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 1, 0}, {{0, 0, 1}, {0, 1, 0}, 0, 1}};
    world.dynamicIndices = {0, 1, 2};

    std::vector<meshmaker::PlainVertex> vertices = {{{0, 0, 0}, {0, 1, 0}, 0, 0},
                                                    {{1, 0, 0}, {0, 1, 0}, 1, 0},
                                                    {{0, 0, 1}, {0, 1, 0}, 0, 1},
                                                    {{1, 0, 1}, {0, 1, 0}, 1, 1}};
    meshmaker::MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements();
    set.vertexCount = 4;
    set.streams.push_back(meshmaker::PlainVertexStream(vertices));
    // Triangles 0-1-2 and 2-1-3 share the edge 1-2, so six indices cover a square with four
    // vertices.
    set.indices = {0, 1, 2, 2, 1, 3};
    world.streamSets = {set};

    world.materials = {
        {"kxWorld.KXS", {{"DiffuseMap", 1, "Brick.KXT", {}}, {"Shine", 3, "", {1, 2, 3, 4}}}},
        {"kxDynamic_Leaf.KXS", {}},
        {"kxWorld.KXS", {}},
    };
    world.objectMeshes = {
        {{0, 5, 0}, {10, 5, 10}, 0, {{0, 0, 0, 4, 0, 6}, {-1, 1, 0, 3, 0, 3}}},
        {{0, 1, 0}, {1, 1, 1}, 0, {{0, 1, 0, 4, 0, 6}}},
    };
    world.staticObjects = {{"ROAD_Main Street", "x", {0, 0, 0}, {}, 0}, {"NOVIS_wall", "", {50, 0, 0}, {}, 0}};
    world.dynamicObjects = {
        {"bulb_1", "", {10, 20, 10}, {}, 1, 0},
        {"PAAL_WOOD_3", "", {20, 0, 20}, {}, 1, 1, {}, {1, 2, 1}, 1},
        {"BONUS_A", "", {30, 0, 30}, {}, 1, 0},
    };
    world.missionHelpers = {{"SOUND_NIGHT_Crickets", {0, 0, 0}, {30, 0, 40}},
                            {"HOOKER_1", {5, 0, 5}, {6, 0, 6}},
                            {"DROPPOINT", {0, 2, 0}, {}},
                            {"DROPPOINT Depot", {0, 2, 0}, {}}};
    return world;
}

WorldFixture::WorldFixture(const std::vector<uint8_t>& bytes)
{
    // The members, the world among them, are already built when this body runs, so the file
    // appears only after the scene's constructor has finished.
    folder.Write("Maps/World.KXW", bytes);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
}

std::vector<std::vector<float>> RunSteps(kxWorldScene& world)
{
    std::vector<std::vector<float>> progress;
    for (kxWorldScene::LoadStep step : kxWorldScene::LoadSteps())
    {
        progress.emplace_back();
        int32_t counter = 0;
        // The cap ends a step that never reports 1. Its list then holds 100000 values, the last of
        // them below 1, so a test can tell it from a finished step.
        for (int call = 0; call < 100000; ++call)
        {
            const float value = (world.*step)(counter);
            progress.back().push_back(value);
            if (value >= 1.0f)
                break;
        }
    }
    return progress;
}
