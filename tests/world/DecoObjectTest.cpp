/*
 * Checks how a decoration object travels a ring of three nodes: where it starts, how it turns and
 * gains speed, when it arrives, and what it does at a dead end. One test enters through a scene;
 * the others call OnGameReset to reach the same start state and then set position, speed or
 * heading by hand. OnUpdate is given chosen time steps, so the expected values can be worked out
 * on paper. The object is handed a pointer to the graph, so each test declares its graph first and
 * the graph outlives it.
 */
#include "world/DecoObject.h"
#include "engine/math/Camera.h"
#include "render/MeshInstance.h"
#include "tests/support/SceneFixtures.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

void ExpectNear(const kxVector3& actual, const kxVector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Reads the heading as the third row of the rotation matrix, which is where +Z ends up; an
// unturned object gives (0, 0, 1).
kxVector3 Forward(const kxQuaternion& q)
{
    kxMatrix3 m;
    MatrixFromQuaternion(m, q);
    return m.Row(2);
}

// Node 0 at the origin, node 1 100 units ahead along +Z (speed value 10), node 2 beyond it,
// linked 0 -> 1 -> 2 -> 0.
std::vector<DecorationNode> Line()
{
    std::vector<DecorationNode> graph(3);
    graph[0].links = {1};
    graph[1].position = {0, 0, 100};
    graph[1].value = 10.0f;
    graph[1].links = {2};
    graph[2].position = {0, 0, 200};
    graph[2].value = 20.0f;
    graph[2].links = {0};
    return graph;
}

TEST(DecoObject, JoiningTheSceneStartsAtTheStartNode)
{
    std::vector<DecorationNode> graph = Line();
    kxDecoObject deco(&graph, nullptr, {0, 1, 2});
    // Position and speed get values the start must overwrite, so the checks below cannot pass on
    // leftovers.
    deco.position = {7, 7, 7};
    deco.speed = 3.0f;
    CountingScene scene(1000);
    scene.AddEntity(&deco);
    EXPECT_EQ(deco.position, kxVector3(0, 0, 0));
    EXPECT_EQ(deco.target, 1);
    EXPECT_EQ(deco.speed, 0.0f);
    ExpectNear(Forward(deco.orientation), {0, 0, 1});
    scene.RemoveEntity(&deco);
}

TEST(DecoObject, TurnsHalfWayAtATenthAndSnapsFromAFifth)
{
    const float s = std::sqrt(0.5f);
    // The turn share fits five times dt, limited to 1: 0.1 gives 0.5, half way from +X to +Z; 0.2
    // gives exactly 1; 0.5 would give 2.5 and must not overshoot.
    const struct
    {
        float dt;
        kxVector3 forward;
    } cases[] = {{0.1f, {s, 0, s}}, {0.2f, {0, 0, 1}}, {0.5f, {0, 0, 1}}};
    for (const auto& c : cases)
    {
        std::vector<DecorationNode> graph = Line();
        kxDecoObject deco(&graph, nullptr, {0, 1, 2});
        deco.OnGameReset();
        deco.orientation = QuaternionFromAxisAngle(kxVector3::AxisY, kxPi / 2); // facing +X
        ExpectNear(Forward(deco.orientation), {1, 0, 0});
        deco.OnUpdate(c.dt);
        ExpectNear(Forward(deco.orientation), c.forward);
    }
}

TEST(DecoObject, MovesAlongItsHeadingAndTakesTheTargetsSpeed)
{
    std::vector<DecorationNode> graph = Line();
    kxDecoObject deco(&graph, nullptr, {0, 1, 2});
    deco.OnGameReset();
    deco.OnUpdate(0.1f);
    EXPECT_EQ(deco.position, kxVector3(0, 0, 0)) << "standing at first";
    EXPECT_FLOAT_EQ(deco.speed, 2.5f);
    deco.OnUpdate(0.1f);
    // The move uses the speed from before this update's speed step: 2.5 x 0.1 = 0.25. The step
    // then closes a quarter of the remaining 7.5, giving 4.375.
    ExpectNear(deco.position, {0, 0, 0.25f});
    EXPECT_FLOAT_EQ(deco.speed, 2.5f + 0.25f * 7.5f);
    deco.OnUpdate(1.0f); // the speed step is clamped to 1: straight to the value
    EXPECT_FLOAT_EQ(deco.speed, 10.0f);
}

TEST(DecoObject, ArrivesWithinTwiceItsSpeedUnsquared)
{
    // 3 units short of the target: 9 squared, so arrival needs 2 x speed above 9.
    const struct
    {
        float speed;
        int32_t target;
    } cases[] = {{4.0f, 1}, {4.6f, 2}};
    for (const auto& c : cases)
    {
        std::vector<DecorationNode> graph = Line();
        kxDecoObject deco(&graph, nullptr, {0, 1, 2});
        deco.OnGameReset();
        deco.position = {0, 0, 97};
        deco.speed = c.speed;
        // A zero time step leaves position and speed alone, so just the arrival test decides: 2 x
        // 4.0 = 8 is below 9 and keeps target 1, 2 x 4.6 = 9.2 is above it and moves on to node 2.
        deco.OnUpdate(0.0f);
        EXPECT_EQ(deco.target, c.target) << "speed " << c.speed;
    }
}

TEST(DecoObject, RestartsWhenTheTargetHasNoFreeLink)
{
    const struct
    {
        const char* name;
        std::vector<int32_t> links;
        int32_t occupancy;
    } cases[] = {{"no links", {}, 0}, {"the only link occupied", {2}, 1}};
    for (const auto& c : cases)
    {
        std::vector<DecorationNode> graph = Line();
        graph[1].links = c.links;
        graph[2].occupancy = c.occupancy;
        kxDecoObject deco(&graph, nullptr, {0, 1, 2});
        deco.OnGameReset();
        deco.position = {0, 0, 99};
        // With 1 unit to go, speed 8 is ample for arrival. It also shows that the restart clears
        // the speed: carried over, it would end at 8.5 rather than 2.5.
        deco.speed = 8.0f;
        deco.OnUpdate(0.1f);
        EXPECT_EQ(deco.position, kxVector3(0, 0, 0)) << c.name;
        EXPECT_EQ(deco.target, 1) << c.name;
        // The speed step follows the restart, from standing towards the first target's value.
        EXPECT_FLOAT_EQ(deco.speed, 2.5f) << c.name;
    }
}

TEST(DecoObject, ModelFacesNegativeZAlongTheWayAndIsTestedWhereItStands)
{
    std::vector<DecorationNode> graph = Line();
    kxDecoObject deco(&graph, nullptr, {0, 1, 2});
    deco.OnGameReset();
    deco.position = {0, 0, -50};
    ExpectNear(kxVector3(0, 0, -1).Transform(deco.WorldTransform()), {0, 0, -49});

    kxCamera camera; // at the origin, looking along -Z
    camera.SetViewport({0, 0, 800, 600});
    camera.Update();
    kxVisTestData test;
    test.camera = &camera;
    deco.HandleMessage(kxVisTest_Type().id, &test, sizeof test, 0);
    EXPECT_EQ(test.inView, 1);
    deco.position = {0, 0, 50};
    // Cleared by hand, so that the 1 from the first test cannot pass for an answer when the object
    // stands behind the camera.
    test.inView = 0;
    deco.HandleMessage(kxVisTest_Type().id, &test, sizeof test, 0);
    EXPECT_EQ(test.inView, 0);
}

} // namespace
