// The traffic spawner on the demo city: the parked cars a load builds (the same on every load),
// parked cars coming and going by distance, traffic placed in the viewer's band with drivers and
// taken back into the pool, no traffic without traffic weights, the relay of deaths, and the
// host's records followed by a peer.
#include "script/spawn/SpawnTraffic.h"

#include "script/spawn/CreateCar.h"
#include "tests/actors/PedestrianTestSupport.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Car.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/TrafficDriver.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

struct TrafficSpawnerFixture : ::testing::Test
{
    TrafficSpawnerFixture()
    {
        carServices = world.Services();
        SetGameCarServices(&carServices);
        kxNodeGraphs& graphs = world.world->GetGraphs();
        services.physics = &world.Physics();
        services.traffic = &graphs.traffic;
        services.road = &graphs.road;
        services.helpers = &world.world->GetMissionHelpers();
        services.viewpoints = &viewpoints;
        SetSpawnerServices(&services);
    }
    ~TrafficSpawnerFixture() override
    {
        for (kxSpawnTraffic* node : nodes)
        {
            world.gameScene.RemoveEntity(node);
            delete node;
        }
        SetSpawnerServices(nullptr);
        SetGameCarServices(nullptr);
    }
    kxSpawnTraffic& AddNode(float spawn = 1100.0f, float inner = 700.0f, float keep = 1300.0f, int32_t pool = 8)
    {
        auto* node = new kxSpawnTraffic;
        node->spawnRadius = spawn;
        node->innerRadius = inner;
        node->keepRadius = keep;
        node->poolSize = pool;
        world.gameScene.AddEntity(node);
        nodes.push_back(node);
        return *node;
    }
    void ViewFrom(const kxVector3& at) { viewpoints = {{1, at, kxQuaternion()}}; }
    static void Trigger(kxSpawnTraffic& node)
    {
        int32_t sender = 0;
        node.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    }
    void Update(kxSpawnTraffic& node)
    {
        float tick = 1.0f / 75.0f;
        node.HandleMessage(kxUpdate_TypeId, &tick, int32_t(sizeof tick), 0);
        world.gameScene.FlushDeletes();
    }
    int32_t ParkedHelpers() const
    {
        int32_t count = 0;
        for (const MissionHelper& helper : world.world->GetMissionHelpers())
            count += helper.name.StartsWith("PARKED") ? 1 : 0;
        return count;
    }

    ScopedMissionHost host;
    VehicleWorld world{true};
    kxCarServices carServices;
    kxSpawnerServices services;
    std::vector<PlayerStartRecord> viewpoints;
    std::vector<kxSpawnTraffic*> nodes;
};

float Horizontal(const kxVector3& a, const kxVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace

TEST_F(TrafficSpawnerFixture, EveryLoadBuildsTheSameParkedCars)
{
    kxSpawnTraffic& first = AddNode();
    kxSpawnTraffic& second = AddNode();
    first.BuildPools();
    second.BuildPools();
    ASSERT_GT(ParkedHelpers(), 4) << "the demo city has its parking spots";
    ASSERT_EQ(int32_t(first.GetParkingSlots().size()), ParkedHelpers());
    ASSERT_EQ(second.GetParkingSlots().size(), first.GetParkingSlots().size());
    std::set<std::string> vehicles;
    for (size_t i = 0; i < first.GetParkingSlots().size(); ++i)
    {
        const kxCar* a = first.GetParkingSlots()[i].car;
        const kxCar* b = second.GetParkingSlots()[i].car;
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->GetDesc(), b->GetDesc()) << "slot " << i;
        EXPECT_EQ(a->GetSkinIndex(), b->GetSkinIndex()) << "slot " << i;
        vehicles.insert(a->GetDesc()->name.ToNarrow());
    }
    EXPECT_GT(vehicles.size(), 1u) << "the weights give a mix of vehicles";
    // The traffic pool draws from the shared generator: pool-size cars, not in the scene.
    EXPECT_EQ(first.PooledCount(), 8);
    EXPECT_EQ(first.PooledCar(0)->GetScene(), nullptr);
}

// However many traffic spawners a mission holds, they make no more cars than the game allows
// spawners (walkers and cars together): the first make theirs, the one that reaches the limit a
// smaller pool and the first of its parked cars, the same ones every load makes, and the rest
// none; each one cut short says so once. A node that goes gives its share back.
TEST_F(TrafficSpawnerFixture, SpawnersTogetherMakeNoMoreCarsThanTheGameAllows)
{
    const int32_t before = SpawnerThingsHeld();
    const int32_t parked = ParkedHelpers();
    const int32_t pool = 100;
    const int32_t whole = (kMaxSpawnerThings - before) / (pool + parked);
    ASSERT_GE(whole, 1);
    kxLogCapture log;
    std::vector<kxSpawnTraffic*> spawners;
    for (int32_t i = 0; i < whole + 3; ++i)
    {
        spawners.push_back(&AddNode(1100.0f, 700.0f, 1300.0f, pool));
        spawners.back()->BuildPools();
    }
    int32_t made = 0;
    for (int32_t i = 0; i < int32_t(spawners.size()); ++i)
    {
        const kxSpawnTraffic& node = *spawners[size_t(i)];
        SCOPED_TRACE(i);
        made += node.PooledCount() + int32_t(node.GetParkingSlots().size());
        if (i < whole)
        {
            EXPECT_EQ(node.PooledCount(), pool);
            EXPECT_EQ(int32_t(node.GetParkingSlots().size()), parked);
        }
        if (i >= whole + 1)
        {
            EXPECT_EQ(node.PooledCount(), 0);
            EXPECT_TRUE(node.GetParkingSlots().empty());
        }
        // What a node cut short has is the first of what a whole one has.
        for (size_t slot = 0; slot < node.GetParkingSlots().size(); ++slot)
            EXPECT_EQ(node.GetParkingSlots()[slot].car->GetDesc(), spawners[0]->GetParkingSlots()[slot].car->GetDesc());
    }
    EXPECT_EQ(made, kMaxSpawnerThings - before);
    EXPECT_EQ(SpawnerThingsHeld(), kMaxSpawnerThings);
    EXPECT_EQ(log.CountContaining(u"kxSpawnTraffic: node"), 3);
    EXPECT_EQ(log.CountContaining(u"makes no traffic car: the missions' spawners hold 256 walkers and cars"), 2);

    // Triggered, a node without a pool places nothing and does no work for it.
    ViewFrom({1300.0f, 0.0f, 1300.0f});
    Trigger(*spawners.back());
    Update(*spawners.back());
    EXPECT_TRUE(spawners.back()->ActiveCars().empty());

    // The first node goes: what it held is free for the next node read.
    world.gameScene.RemoveEntity(spawners[0]);
    delete spawners[0];
    nodes.erase(nodes.begin());
    EXPECT_EQ(SpawnerThingsHeld(), kMaxSpawnerThings - pool - parked);
    kxSpawnTraffic& next = AddNode(1100.0f, 700.0f, 1300.0f, pool);
    next.BuildPools();
    EXPECT_EQ(next.PooledCount(), pool);
    EXPECT_EQ(int32_t(next.GetParkingSlots().size()), parked);
}

TEST_F(TrafficSpawnerFixture, WithoutTrafficWeightsThereIsNoTrafficButStillParkedCars)
{
    for (auto& desc : GetVehicleCatalogue())
        desc->numbers.trafficMultiplier = 0;
    kxSpawnTraffic& node = AddNode();
    node.BuildPools();
    EXPECT_EQ(node.PooledCount(), 0);
    EXPECT_FALSE(node.GetParkingSlots().empty());
    ViewFrom({1300.0f, 0.0f, 1300.0f});
    Trigger(node);
    Update(node);
    EXPECT_TRUE(node.ActiveCars().empty());
}

TEST_F(TrafficSpawnerFixture, ParkedCarsComeInsideTheInnerRadiusAndGoBeyondTheKeepRadius)
{
    kxSpawnTraffic& node = AddNode(1100.0f, 200.0f, 400.0f, 0);
    node.BuildPools();
    Trigger(node);
    const kxSpawnTraffic::ParkingSlot& slot = node.GetParkingSlots()[0];
    kxCar* car = slot.car;

    ViewFrom(slot.position + kxVector3(200.0f, 0.0f, 0.0f)); // exactly at the inner radius
    Update(node);
    EXPECT_FALSE(node.IsParked(0));
    ViewFrom(slot.position + kxVector3(199.0f, 0.0f, 0.0f));
    Update(node);
    ASSERT_TRUE(node.IsParked(0));
    const int32_t firstId = car->GetId();
    EXPECT_EQ(world.gameScene.Find(firstId), car);
    EXPECT_NEAR(car->GetPosition().x, slot.position.x, 1.0f);
    EXPECT_NEAR(car->GetPosition().z, slot.position.z, 1.0f);

    ViewFrom(slot.position + kxVector3(0.0f, 0.0f, 399.0f)); // between the radii: it stays
    Update(node);
    EXPECT_TRUE(node.IsParked(0));
    ViewFrom(slot.position + kxVector3(0.0f, 0.0f, 401.0f));
    Update(node);
    EXPECT_FALSE(node.IsParked(0));
    EXPECT_EQ(world.gameScene.Find(firstId), nullptr);

    ViewFrom(slot.position);
    Update(node);
    ASSERT_TRUE(node.IsParked(0));
    EXPECT_EQ(node.GetParkingSlots()[0].car, car) << "the same car comes back";
    EXPECT_NE(car->GetId(), firstId) << "under a new id";
}

TEST_F(TrafficSpawnerFixture, TrafficIsPlacedInTheBandWithDriversAndTakenBackIntoThePool)
{
    kxSpawnTraffic& node = AddNode(1100.0f, 500.0f, 1300.0f, 6);
    node.BuildPools();
    std::set<const kxCar*> made;
    for (int32_t i = 0; i < node.PooledCount(); ++i)
        made.insert(node.PooledCar(i));
    const kxVector3 viewer(1300.0f, 0.0f, 1300.0f);
    ViewFrom(viewer);
    Trigger(node);
    for (int i = 0; i < 100 && node.ActiveCars().size() < 4; ++i)
        Update(node);
    ASSERT_GE(node.ActiveCars().size(), 4u);
    for (kxCar* car : node.ActiveCars())
    {
        EXPECT_GT(Horizontal(car->GetPosition(), viewer), 500.0f - 5.0f);
        EXPECT_LT(Horizontal(car->GetPosition(), viewer), 1100.0f + 5.0f);
        EXPECT_NE(car->GetDriver(), nullptr);
        EXPECT_TRUE(made.count(car));
    }

    // Its deaths are relayed to the node's listeners, once each however often they asked.
    auto* listener = new TargetStandIn;
    world.gameScene.AddEntity(listener);
    for (int i = 0; i < 2; ++i)
        SendAddEntityListener(&world.gameScene, node.GetId(), listener->GetId());
    EXPECT_EQ(node.GetListeners(), (std::vector<int32_t>{listener->GetId()}));
    kxEntityKilled report{7, node.ActiveCars()[0]->GetId()};
    node.HandleMessage(kxEntityKilled_TypeId, &report, int32_t(sizeof report), 0);
    ASSERT_EQ(listener->kills.size(), 1u);
    EXPECT_EQ(listener->kills[0].victimId, report.victimId);

    // Far away, every car goes back into the pool and its driver leaves.
    const std::vector<kxCar*> placed = node.ActiveCars();
    ViewFrom({-30000.0f, 0.0f, -30000.0f});
    Update(node);
    EXPECT_TRUE(node.ActiveCars().empty());
    EXPECT_EQ(node.PooledCount(), 6);
    for (kxCar* car : placed)
        EXPECT_EQ(car->GetScene(), nullptr);
    int32_t drivers = 0;
    for (const auto& [id, entity] : world.gameScene.GetEntities())
        drivers += entity->GetTypeId() == kxTrafficDriver::TypeId ? 1 : 0;
    EXPECT_EQ(drivers, 0);
    listener->Destroy();
}

TEST_F(TrafficSpawnerFixture, APeerFollowsTheHostsRecordsAndRefusesBadOnes)
{
    kxSpawnTraffic& peer = AddNode(1100.0f, 700.0f, 1300.0f, 0);
    peer.BuildPools();
    const auto& catalogue = GetVehicleCatalogue();
    ASSERT_GE(catalogue.size(), 2u);
    peer.OnTrafficCarPool({catalogue[1]->nameHash, 0});
    peer.OnTrafficCarPool({catalogue[0]->nameHash, 0});
    ASSERT_EQ(peer.PooledCount(), 2);
    EXPECT_EQ(peer.PooledCar(0)->GetDesc(), catalogue[1].get()) << "pool indexes follow the host's order";

    const int32_t id = world.gameScene.GetNextIdCounter() + 50;
    peer.OnAddCar({2, id, {1300.0f, 5.0f, 1300.0f}, kxQuaternion()}); // no such pool index
    peer.OnAddCar({-1, id, {1300.0f, 5.0f, 1300.0f}, kxQuaternion()});
    EXPECT_TRUE(peer.ActiveCars().empty());
    peer.OnAddCar({1, id, {1300.0f, 5.0f, 1300.0f}, kxQuaternion()});
    ASSERT_EQ(peer.ActiveCars().size(), 1u);
    EXPECT_EQ(peer.ActiveCars()[0]->GetDesc(), catalogue[0].get());
    EXPECT_EQ(world.gameScene.Find(id), peer.ActiveCars()[0]);
    peer.OnAddParked({int32_t(peer.GetParkingSlots().size()), id + 1}); // no such slot
    peer.OnDelParked({-3});
    peer.OnDelCar({id});
    EXPECT_TRUE(peer.ActiveCars().empty());
    EXPECT_EQ(peer.PooledCount(), 2);
}
