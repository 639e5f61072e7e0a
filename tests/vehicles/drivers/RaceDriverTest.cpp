// The race driver on a small road graph in memory: route planning, moving along the route,
// getting unstuck, and replanning when the car's checkpoints change.
#include "vehicles/drivers/RaceDriver.h"

#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/CarCheckpoints.h"
#include "vehicles/Player.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A checkpoint stand-in: it answers where it is.
class Gate : public kxEntity
{
    KX_ENTITY_CLASS(Gate, kxEntity)
public:
    explicit Gate(const kxVector3& position) : position(position) {}
    kxVector3 position;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& query) { query.position = self.position; });
    }
};

// A driver whose viewers the test decides.
class TestRaceDriver : public kxRaceDriver
{
public:
    bool viewerNear = false;
    int32_t targetCar = 0; // in place of the local player's car

protected:
    bool IsViewerNear(const kxVector3&) const override { return viewerNear; }
    int32_t FindTargetCarId() const override { return targetCar; }
};

RoadNode Node(float x, float z, std::vector<int32_t> links)
{
    RoadNode node;
    node.position = {x, 0.0f, z};
    node.links = std::move(links);
    return node;
}

// Facing -Z (the car's forward) along a straight road of four nodes 200 apart, with a side
// road 0 - 4 - 3 that is longer, and two nodes 5 - 6 linked only to each other, far away.
std::vector<RoadNode> SmallGraph()
{
    return {
        Node(0, 0, {1, 4}),      Node(0, -200, {0, 2}), Node(0, -400, {1, 3}), Node(0, -600, {2, 4}),
        Node(300, -300, {0, 3}), Node(2000, 0, {6}),    Node(2000, -200, {5}),
    };
}

struct RaceDriverFixture : ::testing::Test
{
    RaceDriverFixture()
    {
        car = world.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
        road = SmallGraph();
        // The nodes at the height of the car's reference point, so that distances are flat.
        for (RoadNode& node : road)
            node.position.y = car->GetPosition().y;
    }
    ~RaceDriverFixture() override
    {
        for (Gate* gate : gates)
            world.gameScene.DeleteEntity(gate);
        // The driver takes its player, and the player the car.
        if (driver)
            world.gameScene.DeleteEntity(driver);
    }

    TestRaceDriver& Spawn()
    {
        driver = new TestRaceDriver();
        EXPECT_TRUE(driver->Spawn(world.gameScene, car, &road, nullptr, 0));
        driver->EndStartDelay();
        return *driver;
    }
    // The car at a point, facing -Z, at a speed along -Z.
    void Place(float z, float speed) { car->PlaceAt({0.0f, 0.0f, z}, kxQuaternion(), {0.0f, 0.0f, -speed}); }
    void Update(float dt = kTick) { driver->OnUpdate(dt); }
    int32_t AddGate(const kxVector3& at)
    {
        // At the car's height, so that both gates ahead lie straight along its heading.
        Gate* gate = new Gate({at.x, car->GetPosition().y, at.z});
        world.gameScene.AddEntity(gate);
        gates.push_back(gate);
        kxAddCheckpoint add;
        add.checkpointId = gate->GetId();
        add.time = 20.0f;
        car->HandleMessage(kxAddCheckpoint_Type().id, &add, sizeof(add), 0);
        return gate->GetId();
    }
    int32_t UseCount() const
    {
        int32_t total = 0;
        for (const RoadNode& node : road)
            total += node.useCount;
        return total;
    }

    VehicleWorld world;
    kxCar* car = nullptr;
    std::vector<RoadNode> road;
    TestRaceDriver* driver = nullptr; // the scene's
    std::vector<Gate*> gates;
};

} // namespace

TEST_F(RaceDriverFixture, PlanPathFindsTheShortestRouteOrNone)
{
    struct Case
    {
        const char* name;
        kxVector3 goal;
        std::vector<int32_t> route;
    };
    const Case cases[] = {
        {"no link leads there", {2000, 0, -150}, {}},
        {"start equal to goal", {10, 0, 10}, {0}},
        {"along the straight road, not the side road", {0, 0, -590}, {0, 1, 2, 3}},
    };
    Spawn();
    for (const Case& c : cases)
    {
        driver->PlanPath(c.goal);
        EXPECT_EQ(driver->GetRoute(), c.route) << c.name;
        EXPECT_EQ(driver->GetRouteIndex(), 0u) << c.name;
        // Only the current route node is held.
        EXPECT_EQ(UseCount(), c.route.empty() ? 0 : 1) << c.name;
        if (!c.route.empty())
        {
            EXPECT_EQ(road[size_t(c.route[0])].useCount, 1) << c.name;
        }
    }
}

TEST_F(RaceDriverFixture, AnEmptyRouteBrakesAndPlansAgainFromTheCar)
{
    Spawn();
    driver->PlanPath({2000, 0, -150});
    ASSERT_TRUE(driver->GetRoute().empty());
    Update();
    EXPECT_EQ(car->GetBrake(), 1.0f);
    EXPECT_EQ(car->GetThrottle(), 0.0f);
    // With no route to start from, the next plan starts at the node nearest the car.
    driver->PlanPath({0, 0, -400});
    EXPECT_EQ(driver->GetRoute(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(RaceDriverFixture, AnEmptyGraphOrAMissingCarDoNothing)
{
    road.clear();
    Spawn();
    driver->PlanPath({0, 0, -600});
    EXPECT_TRUE(driver->GetRoute().empty());
    Update();

    // The car goes: the driver has nothing to drive.
    world.gameScene.DeleteEntity(car);
    car = nullptr;
    Update();
}

TEST_F(RaceDriverFixture, TheRouteMovesOnNearTheNextNodeAndStepsBackWhenPassed)
{
    Spawn();
    driver->PlanPath({0, 0, -600});
    ASSERT_EQ(driver->GetRoute(), (std::vector<int32_t>{0, 1, 2, 3}));

    struct Step
    {
        const char* name;
        float z, speed;
        size_t index; // after the update
    };
    // Node i lies at z = -200 i; earlier nodes are reached at 0.425 x speed + 50, the last at 50.
    const Step steps[] = {
        {"at rest, 51 short of node 1", -149, 0, 0},
        {"at rest, 49 short of node 1", -151, 0, 1},
        {"at 100, 95 short of node 2", -305, 100, 1},
        {"at 100, 90 short of node 2", -310, 100, 2},
        {"the last node at speed: 60 short is not there", -540, 400, 2},
        {"the last node, 49 short", -551, 400, 3},
    };
    for (const Step& s : steps)
    {
        Place(s.z, s.speed);
        Update();
        EXPECT_EQ(driver->GetRouteIndex(), s.index) << s.name;
        EXPECT_EQ(UseCount(), 1) << s.name;
        EXPECT_EQ(road[size_t(driver->GetRoute()[driver->GetRouteIndex()])].useCount, 1) << s.name;
    }
}

TEST_F(RaceDriverFixture, ACarFarBehindItsRouteNodeStepsBack)
{
    Spawn();
    driver->PlanPath({0, 0, -600});
    Place(-160, 0);
    Update();
    ASSERT_EQ(driver->GetRouteIndex(), 1u);
    // Node 2 is 500 away, node 0 100: at rest the route steps back; at 400 (500 - 510) it keeps on.
    Place(100, 400);
    Update();
    EXPECT_EQ(driver->GetRouteIndex(), 1u);
    Place(100, 0);
    Update();
    EXPECT_EQ(driver->GetRouteIndex(), 0u);
    EXPECT_EQ(road[0].useCount, 1);
    EXPECT_EQ(UseCount(), 1);
}

TEST_F(RaceDriverFixture, StuckOutOfSightJumpsToTheNextNodeAndInSightReverses)
{
    Spawn();
    driver->PlanPath({0, 0, -600});
    // Three seconds below 100 units per second with nobody near.
    float waited = 0.0f;
    while (driver->GetStuckTimer() >= 0.0f && waited < 10.0f)
    {
        Place(0, 0);
        Update();
        waited += kTick;
    }
    EXPECT_NEAR(waited, kxRaceDriver::kStuckSeconds, 2.0f * kTick);
    const kxVector3 at = car->GetPosition();
    EXPECT_NEAR(at.x, 0.0f, 0.01f);
    EXPECT_NEAR(at.z, -200.0f, 0.01f);
    const kxVector3 velocity = car->GetVelocity();
    EXPECT_NEAR(velocity.z, -100.0f, 0.01f);
    EXPECT_NEAR(velocity.x, 0.0f, 0.01f);
    EXPECT_EQ(driver->GetStuckTimer(), -2.0f);
    EXPECT_EQ(driver->GetReverseTimer(), 0.0f);

    // In sight: the car reverses instead, for three seconds.
    driver->viewerNear = true;
    driver->PlanPath({0, 0, -600});
    waited = 0.0f;
    while (driver->GetReverseTimer() == 0.0f && waited < 10.0f)
    {
        Place(0, 0);
        Update();
        waited += kTick;
    }
    EXPECT_GT(waited, 5.0f); // the -2 left from the jump, then three more seconds
    EXPECT_EQ(driver->GetReverseTimer(), kxRaceDriver::kReverseSeconds);
    Update();
    EXPECT_EQ(car->GetGear(), -1);
    EXPECT_EQ(car->GetThrottle(), 1.0f);
    EXPECT_EQ(car->GetBrake(), 0.0f);
}

// Replanned from where it stopped near its gate, a car's route is the gate's road node alone: it
// drives the last stretch at the gate, and when held there it backs off like on any other stretch
// (before, it pressed on at half throttle in a forward gear for as long as it was held).
TEST_F(RaceDriverFixture, OnARouteOfOneNodeTheCarDrivesAtItsGateAndBacksOffWhenStuck)
{
    Spawn();
    driver->viewerNear = true;
    AddGate({0, 0, -60});
    Place(0, 0);
    Update();
    ASSERT_EQ(driver->GetRoute(), (std::vector<int32_t>{0}));
    EXPECT_EQ(car->GetThrottle(), driver->throttleLevel);
    EXPECT_EQ(car->GetBrake(), 0.0f);
    EXPECT_GT(car->GetGear(), 0);

    float waited = 0.0f;
    while (driver->GetReverseTimer() == 0.0f && waited < 10.0f)
    {
        Place(0, 0);
        Update();
        waited += kTick;
    }
    EXPECT_NEAR(waited, kxRaceDriver::kStuckSeconds, 2.0f * kTick);
    // The replan from the car finds the same node; the reverse goes on through it.
    Update();
    EXPECT_EQ(driver->GetRoute(), (std::vector<int32_t>{0}));
    EXPECT_EQ(car->GetGear(), -1);
    EXPECT_EQ(car->GetThrottle(), 1.0f);
    EXPECT_LT(driver->GetReverseTimer(), kxRaceDriver::kReverseSeconds);
}

// A gate a little way past the last node of its route (the race's gates stand in the street after
// their corner, nearer the corner than the next junction): at that node the car drives on at the
// gate, turning for it, instead of standing there with the brake on.
TEST_F(RaceDriverFixture, PastTheLastNodeOfItsRouteTheCarDrivesOnAtTheGateBeyondIt)
{
    AddGate({120, 0, -600});
    Spawn();
    ASSERT_EQ(driver->GetRoute(), (std::vector<int32_t>{0, 1, 2, 3}));
    for (const float z : {-190.0f, -390.0f, -570.0f})
    {
        Place(z, 100);
        Update();
    }
    ASSERT_EQ(driver->GetRouteIndex(), 3u);
    Place(-580, 100);
    Update();
    EXPECT_EQ(car->GetBrake(), 0.0f);
    EXPECT_EQ(car->GetThrottle(), driver->throttleLevel);
    EXPECT_NE(car->GetSteering(), 0.0f);
}

TEST_F(RaceDriverFixture, ACheckpointGoneReplansUnlessPlanningIsFrozen)
{
    const int32_t near = AddGate({0, 0, -400});
    AddGate({0, 0, -600});
    Spawn();
    // Both gates lie ahead; the planner takes the one most along the car's heading: the first.
    ASSERT_EQ(driver->GetRoute(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(driver->NeedsReplan());

    // The car hands the removal on to its driver.
    kxDelCheckpoint del;
    del.checkpointId = near;
    driver->SetPlanningFrozen(true);
    car->HandleMessage(kxDelCheckpoint_Type().id, &del, sizeof(del), 0);
    EXPECT_EQ(driver->GetCheckpoints().size(), 1u);
    EXPECT_FALSE(driver->NeedsReplan());
    Update();
    EXPECT_EQ(driver->GetRoute(), (std::vector<int32_t>{0, 1, 2})) << "frozen";

    driver->SetPlanningFrozen(false);
    const int32_t again = AddGate({0, 0, -600});
    EXPECT_TRUE(driver->NeedsReplan());
    del.checkpointId = again;
    car->HandleMessage(kxDelCheckpoint_Type().id, &del, sizeof(del), 0);
    Update();
    EXPECT_FALSE(driver->NeedsReplan());
    // From the route node after the current one to the node at the remaining gate.
    EXPECT_EQ(driver->GetRoute(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(UseCount(), 1);
}

TEST_F(RaceDriverFixture, LeavingTheSceneGivesBackTheNodeAndTheOwnPlayer)
{
    Spawn();
    driver->PlanPath({0, 0, -600});
    kxPlayer* player = driver->GetOwnPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetCarId(), car->GetId());
    EXPECT_TRUE(car->IsComputerDriven());
    const int32_t playerId = player->GetId();
    world.gameScene.DeleteEntity(driver);
    driver = nullptr;
    EXPECT_EQ(UseCount(), 0);
    EXPECT_EQ(world.gameScene.Find(playerId), nullptr);
}

// Putting a fallen car back is its rider's part: the race driver leaves it lying, and once the
// car is back up it plans its route anew from where the car stands.
TEST_F(RaceDriverFixture, AFallenCarIsLeftToItsRiderAndTheRouteIsPlannedAnewAfterwards)
{
    Spawn();
    driver->PlanPath({0, 0, -600});
    car->SetUprightControl(false);
    for (float waited = 0.0f; waited < 5.0f; waited += kTick)
    {
        Place(0, 0.0f);
        Update();
    }
    EXPECT_FALSE(car->HasUprightControl());
    EXPECT_TRUE(driver->NeedsReplanFromCar());
}

TEST_F(RaceDriverFixture, ItAttacksThePlayersCarWithEveryWeaponKindAndStopsWhenThereIsNone)
{
    kxProjectileServices services;
    services.scene = &world.gameScene;
    services.physics = &world.Physics();
    auto weapons = std::make_unique<kxGameWeapons>(services);
    // Each case a fresh driver, so that no cooldown carries over.
    auto freshDriver = [&] {
        if (driver)
        {
            car->SetWeapon(nullptr);
            world.gameScene.DeleteEntity(driver);
            car = world.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
        }
        Spawn();
        driver->PlanPath({0, 0, -600});
    };
    struct Case
    {
        const char* name;
        int32_t kind;
        float targetZ, targetSpeed; // the player's car on the road, driving along -Z
    } cases[] = {
        {"rockets at a car ahead", kxCarRocket::TypeId, -500.0f, 0.0f},
        {"an airstrike anywhere", kxCarAirStrike::TypeId, 400.0f, 0.0f},
        {"the minigun at a car ahead", kxCarMiniGun::TypeId, -300.0f, 0.0f},
        {"a mine for a car behind", kxCarMine::TypeId, 400.0f, 200.0f},
    };
    kxCar* player = world.SpawnCar("Hatch", {50.0f, 0.0f, 0.0f});
    for (const Case& c : cases)
    {
        freshDriver();
        Place(0.0f, 200.0f);
        player->PlaceAt({0.0f, 0.0f, c.targetZ}, kxQuaternion(), {0.0f, 0.0f, -c.targetSpeed});
        driver->targetCar = player->GetId();
        kxCarWeapon* weapon = weapons->weapons.Mount(*car, c.kind, 0, 0);
        ASSERT_NE(weapon, nullptr) << c.name;
        Update();
        EXPECT_EQ(driver->targetId, player->GetId()) << c.name;
        if (auto* gun = dynamic_cast<kxCarMiniGun*>(weapon))
        {
            EXPECT_TRUE(gun->IsFiring()) << c.name;
            EXPECT_EQ(gun->GetSpread(), 4.0f) << c.name;
            // The player's car gone: the running gun stops.
            driver->targetCar = 0;
            Update();
            EXPECT_FALSE(gun->IsFiring()) << c.name;
        }
        else
            EXPECT_LT(weapon->GetAmmoFraction(), 1.0f) << c.name;
        if (c.kind == kxCarMine::TypeId)
        {
            const std::vector<kxMine*> mines = CollectOfClass<kxMine>(world.gameScene);
            ASSERT_EQ(mines.size(), 1u);
            EXPECT_NEAR(mines[0]->GetLife(), 2.0f, 1e-4f) << "400 units at 200 units a second";
        }
    }

    // No car to attack: a burning flamer goes out.
    freshDriver();
    auto* flamer = static_cast<kxCarFlamer*>(weapons->weapons.Mount(*car, kxCarFlamer::TypeId, 0, 0));
    flamer->FlameOn();
    driver->targetCar = 0;
    Update();
    EXPECT_FALSE(flamer->IsOn());
    EXPECT_EQ(driver->targetId, 0);
    car->SetWeapon(nullptr);
}
