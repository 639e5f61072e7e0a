// The pedestrian spawner: where it places its walkers (beyond every viewer's near distance and,
// for a camera, in its widened view), taking them back and placing the same objects again, a share for each of two viewers
// far apart, the keep radius, no pool without ordinary kinds, and the pool size of a file.
#include "script/spawn/SpawnPedestrians.h"

#include "actors/AmbientPed.h"
#include "tests/actors/PedestrianTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

namespace
{

// A walker stands anywhere on the way from its node to the next (100 units on these grids) and
// up to 10 units beside it: this far from the node it was placed on.
constexpr float kWalkerSpread = 110.0f;

// A 40 x 40 grid of walkways, 100 units apart, with the node at the graph's centre.
struct PedSpawnerFixture : ::testing::Test
{
    explicit PedSpawnerFixture(const std::vector<std::string>& kinds = {"Walker", "COP_Officer"}) : world(kinds)
    {
        world.path = GridPath(40, 40, 100.0f);
        camera.SetPosition({2000.0f, 50.0f, 2000.0f});
        camera.Update();
        services.physics = &world.physics;
        services.path = &world.path;
        services.camera = &camera;
        services.pedestrians = world.Services();
        SetSpawnerServices(&services);
        node = new kxSpawnPedestrians;
        node->spawnRadius = 1500.0f;
        node->innerRadius = 500.0f;
        node->keepRadius = 1700.0f;
        node->poolSize = 12;
        world.scene.AddEntity(node);
    }
    ~PedSpawnerFixture() override { SetSpawnerServices(nullptr); }

    void Trigger()
    {
        int32_t sender = 0;
        node->HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    }
    void Update()
    {
        float tick = kPedTick;
        node->HandleMessage(kxUpdate_TypeId, &tick, int32_t(sizeof tick), 0);
        world.scene.FlushDeletes();
    }
    std::set<kxAmbientPed*> Everyone() const
    {
        std::set<kxAmbientPed*> all;
        for (kxAmbientPed* pedestrian : node->ActivePedestrians())
            all.insert(pedestrian);
        for (kxAmbientPed* pedestrian : node->PooledPedestrians())
            all.insert(pedestrian);
        return all;
    }
    // A position-only viewer: a source node whose subject answers no camera.
    TargetStandIn& AddViewer(const kxVector3& at)
    {
        auto* subject = new TargetStandIn;
        subject->position = at;
        world.scene.AddEntity(subject);
        auto* source = new RecordingNode;
        world.scene.AddEntity(source);
        source->subjects = {subject->GetId()};
        node->cameraSources.push_back(source->GetId());
        return *subject;
    }
    static float Horizontal(const kxVector3& a, const kxVector3& b)
    {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return std::sqrt(dx * dx + dz * dz);
    }

    PedestrianWorld world;
    kxCamera camera;
    kxSpawnerServices services;
    kxSpawnPedestrians* node = nullptr;
};

struct NoOrdinaryKinds : PedSpawnerFixture
{
    NoOrdinaryKinds() : PedSpawnerFixture({"COP_Officer"}) {}
};

} // namespace

TEST_F(PedSpawnerFixture, PlacesAheadBeyondTheNearDistanceThenReusesTheSameWalkers)
{
    node->BuildPool();
    node->BuildPool(); // a second build makes no second pool
    ASSERT_EQ(node->PooledCount(), 12);
    const std::set<kxAmbientPed*> made = Everyone();

    Trigger();
    ASSERT_TRUE(node->IsRunning());
    EXPECT_GE(node->ActiveCount(), 9) << "most of the pool is placed at once";
    kxCamera spawnView = camera; // the game camera's view widened as the spawner widens it
    spawnView.SetFieldOfView(camera.GetFieldOfView() * 1.5f);
    spawnView.Update();
    for (kxAmbientPed* pedestrian : node->ActivePedestrians())
    {
        const kxVector3 at = pedestrian->GetPosition();
        EXPECT_GT(Horizontal(at, camera.GetPosition()), node->innerRadius - kWalkerSpread);
        EXPECT_LT(Horizontal(at, camera.GetPosition()), node->spawnRadius + kWalkerSpread);
        EXPECT_TRUE(spawnView.GetFrustum().TestBox({at, kxVector3(kWalkerSpread, kWalkerSpread, kWalkerSpread)}))
            << "placed out of the widened view, where nothing keeps it";
        EXPECT_EQ(world.scene.Find(pedestrian->GetId()), pedestrian);
    }
    const int32_t placed = node->ActiveCount();
    Trigger(); // the second trigger only fills again, within the pool
    EXPECT_GE(node->ActiveCount(), placed);
    EXPECT_EQ(Everyone(), made);

    // The camera leaves for far away: everyone is taken back out of the scene...
    const std::vector<kxAmbientPed*> before = node->ActivePedestrians();
    camera.SetPosition({-20000.0f, 50.0f, -20000.0f});
    camera.Update();
    Update();
    EXPECT_EQ(node->ActiveCount(), 0);
    for (kxAmbientPed* pedestrian : before)
        EXPECT_NE(world.scene.Find(pedestrian->GetId()), pedestrian);

    // ...and placed around it when it comes back, the same objects again.
    camera.SetPosition({1000.0f, 50.0f, 1000.0f});
    camera.Update();
    for (int i = 0; i < 300 && node->ActiveCount() < 6; ++i)
        Update();
    EXPECT_GE(node->ActiveCount(), 6);
    EXPECT_EQ(Everyone(), made) << "walkers are only ever taken from the pool";
}

TEST_F(PedSpawnerFixture, AtMostOnePerUpdateWithoutTheFirstFill)
{
    node->fillAtStart = 0;
    node->BuildPool();
    Trigger();
    EXPECT_EQ(node->ActiveCount(), 0);
    Update();
    EXPECT_LE(node->ActiveCount(), 1);
    for (int i = 0; i < 50; ++i)
        Update();
    EXPECT_LE(node->ActiveCount(), 51);
    EXPECT_GT(node->ActiveCount(), 1);
}

TEST_F(PedSpawnerFixture, TwoViewersFarApartEachGetTheirShare)
{
    // A second walkway grid far from the first; each viewer stands in the middle of one.
    std::vector<PathNode> far = GridPath(40, 40, 100.0f);
    const int32_t offset = int32_t(world.path.size());
    for (PathNode& pathNode : far)
    {
        pathNode.position += kxVector3(30000.0f, 0.0f, 0.0f);
        for (int32_t& link : pathNode.links)
            link += offset;
    }
    world.path.insert(world.path.end(), far.begin(), far.end());
    const kxVector3 first(2000.0f, 0.0f, 2000.0f), second(32000.0f, 0.0f, 2000.0f);
    AddViewer(first);
    AddViewer(second);
    node->poolSize = 20;
    node->BuildPool();
    Trigger();
    int near[2] = {0, 0};
    for (kxAmbientPed* pedestrian : node->ActivePedestrians())
    {
        const kxVector3 at = pedestrian->GetPosition();
        const float a = Horizontal(at, first), b = Horizontal(at, second);
        EXPECT_GT(std::min(a, b), node->innerRadius - kWalkerSpread);
        ++near[a < b ? 0 : 1];
    }
    EXPECT_GT(near[0], 3);
    EXPECT_GT(near[1], 3);
}

TEST_F(PedSpawnerFixture, AWalkerAtTheKeepRadiusOfAViewerWithoutCameraIsTakenBack)
{
    TargetStandIn& viewer = AddViewer({2000.0f, 0.0f, 2000.0f});
    node->poolSize = 1;
    node->BuildPool();
    Trigger();
    ASSERT_EQ(node->ActiveCount(), 1);
    ASSERT_EQ(node->GetViewers().size(), 1u);
    EXPECT_EQ(node->GetViewers()[0].frustumTest, 0) << "a subject without a camera gives no frustum";
    kxAmbientPed* pedestrian = node->ActivePedestrians()[0];
    node->poolSize = 0; // no new placements: only the keep rule acts

    const kxVector3 centre = pedestrian->GetCentre().centre;
    viewer.position = centre + kxVector3(0.0f, node->keepRadius - 0.5f, 0.0f); // the distance is 3-D
    Update();
    ASSERT_EQ(node->ActiveCount(), 1) << "inside the keep radius";
    viewer.position = pedestrian->GetCentre().centre + kxVector3(node->keepRadius + 0.5f, 0.0f, 0.0f);
    Update();
    EXPECT_EQ(node->ActiveCount(), 0);
    EXPECT_EQ(node->PooledCount(), 1);
    EXPECT_NE(world.scene.Find(pedestrian->GetId()), pedestrian);
}

TEST_F(PedSpawnerFixture, AnOccupiedSpotIsNotUsed)
{
    // Two walkway nodes 1000 units from a viewer, each with a standing body on it.
    world.path = {{{2000.0f, 0.0f, 1000.0f}, {1}}, {{2000.0f, 0.0f, 1020.0f}, {0}}};
    AddViewer({2000.0f, 0.0f, 2000.0f});
    node->poolSize = 4;
    node->BuildPool();
    node->RefreshViewers(true);
    kxPhysicsBox first({5.0f, 20.0f, 5.0f}), second({5.0f, 20.0f, 5.0f});
    for (kxPhysicsBox* body : {&first, &second})
    {
        body->SetCategoryBits(0x1000);
        body->SetCollideBits(~0u);
        body->AddToWorld(&world.physics);
    }
    first.SetPosition(world.path[0].position);
    second.SetPosition(world.path[1].position);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(node->SpawnOne());
    first.RemoveFromWorld(&world.physics);
    second.RemoveFromWorld(&world.physics);
    EXPECT_TRUE(node->SpawnOne());
}

TEST_F(NoOrdinaryKinds, NoPoolAndNobodyPlaced)
{
    node->BuildPool();
    EXPECT_EQ(node->PooledCount(), 0);
    Trigger();
    Update();
    EXPECT_EQ(node->ActiveCount(), 0);
}

// Pedestrian spawners together make no more walkers than the game allows spawners: the node
// that reaches the limit makes a smaller pool, the next none, and each says so once; triggered,
// they place what they have. A node that goes gives its share back.
TEST_F(PedSpawnerFixture, SpawnersTogetherMakeNoMoreWalkersThanTheGameAllows)
{
    node->BuildPool();
    ASSERT_EQ(node->PooledCount(), 12);
    const int32_t left = kMaxSpawnerThings - SpawnerThingsHeld();
    kxLogCapture log;
    std::vector<kxSpawnPedestrians*> more;
    for (int32_t wanted : {left - 10, 64, 64})
    {
        auto* spawner = new kxSpawnPedestrians;
        spawner->poolSize = wanted;
        world.scene.AddEntity(spawner);
        spawner->BuildPool();
        more.push_back(spawner);
    }
    EXPECT_EQ(more[0]->PooledCount(), left - 10);
    EXPECT_EQ(more[1]->PooledCount(), 10);
    EXPECT_EQ(more[2]->PooledCount(), 0);
    EXPECT_EQ(SpawnerThingsHeld(), kMaxSpawnerThings);
    EXPECT_EQ(log.CountContaining(u"kxSpawnPedestrians: node " + kxString(std::to_string(more[1]->GetId()).c_str()) +
                                  u" makes 10 of its 64 walkers: the missions' spawners hold 256 walkers and cars"),
              1);
    EXPECT_EQ(log.CountContaining(u"kxSpawnPedestrians: node " + kxString(std::to_string(more[2]->GetId()).c_str()) +
                                  u" makes no walker: the missions' spawners hold 256 walkers and cars"),
              1);
    EXPECT_EQ(log.lines.size(), 2u);

    for (kxSpawnPedestrians* spawner : {more[1], more[2]})
    {
        spawner->spawnRadius = node->spawnRadius;
        spawner->innerRadius = node->innerRadius;
        spawner->keepRadius = node->keepRadius;
        int32_t sender = 0;
        spawner->HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
        EXPECT_LE(spawner->ActiveCount() + spawner->PooledCount(), spawner == more[1] ? 10 : 0);
    }
    EXPECT_GT(more[1]->ActiveCount(), 0);

    world.scene.RemoveEntity(more[0]);
    delete more[0];
    EXPECT_EQ(SpawnerThingsHeld(), kMaxSpawnerThings - (left - 10));
    auto* next = new kxSpawnPedestrians;
    next->poolSize = 64;
    world.scene.AddEntity(next);
    next->BuildPool();
    EXPECT_EQ(next->PooledCount(), 64);
}

TEST(SpawnerFields, APoolSizeFromAFileIsBoundedBeforeAnythingIsMade)
{
    const struct
    {
        int32_t stored, used;
    } cases[] = {{-5, 0}, {5000, kxSpawnerFields::kMaxPoolSize}, {12, 12}, {INT32_MIN, 0}};
    for (const auto& c : cases)
    {
        kxSpawnerFields fields(1.0f, 1.0f, 1.0f);
        fields.poolSize = c.stored;
        fields.BoundPoolSize("test", 1);
        EXPECT_EQ(fields.poolSize, c.used) << c.stored;
    }
}
