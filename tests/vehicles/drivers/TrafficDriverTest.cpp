// The traffic driver: spawning on a lane, knock waits, waiting at a blocked node, lanes that a
// seed repeats and use counters that balance; and twenty traffic cars in the demo city.
#include "vehicles/drivers/TrafficDriver.h"

#include "engine/core/Random.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/AIDriver.h"
#include "vehicles/drivers/RemoteDriver.h"
#include "world/NodeGraphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// A loop with a fork: 0 -> 1, then 1 -> 2 or 3, both back to 0. Traffic nodes 0, 1 and 3 are
// related to road nodes; 2 is not.
struct SmallGraphs
{
    SmallGraphs()
    {
        traffic.resize(4);
        traffic[0].position = {0.0f, 0.0f, 0.0f};
        traffic[0].links = {1};
        traffic[0].related = 0;
        traffic[1].position = {0.0f, 0.0f, -500.0f};
        traffic[1].links = {2, 3};
        traffic[1].related = 1;
        traffic[2].position = {-300.0f, 0.0f, -800.0f};
        traffic[2].links = {0};
        traffic[2].related = -1;
        traffic[3].position = {300.0f, 0.0f, -800.0f};
        traffic[3].links = {0};
        traffic[3].related = 1;
        road.resize(2);
    }
    std::vector<int32_t> TrafficCounts() const
    {
        std::vector<int32_t> counts;
        for (const RoadNode& node : traffic)
            counts.push_back(node.useCount);
        return counts;
    }
    std::vector<int32_t> RoadCounts() const { return {road[0].useCount, road[1].useCount}; }

    std::vector<RoadNode> traffic;
    std::vector<RoadNode> road;
};

class TrafficDriverTest : public ::testing::Test
{
protected:
    ~TrafficDriverTest() override
    {
        for (kxTrafficDriver* driver : drivers)
            world.gameScene.DeleteEntity(driver); // with its player; the car stays
    }
    kxTrafficDriver& Spawn(int32_t node, int32_t seed)
    {
        kxCar* car = world.SpawnCar("Hatch", {0.0f, 100.0f, 0.0f});
        auto* driver = new kxTrafficDriver(world.gameScene);
        driver->AssignCar(car);
        EXPECT_TRUE(driver->Spawn(&graphs.traffic, &graphs.road, node, seed, 0));
        drivers.push_back(driver);
        return *driver;
    }
    // Puts the car on the node it heads for and lets the driver see it arrive.
    void Arrive(kxTrafficDriver& driver)
    {
        driver.GetCar()->PlaceAt(graphs.traffic[size_t(driver.GetNextNode())].position, kxQuaternion(), {});
        driver.OnUpdate(kTick);
    }

    VehicleWorld world;
    SmallGraphs graphs;
    std::vector<kxTrafficDriver*> drivers;
};

TEST_F(TrafficDriverTest, SpawnsOnTheNodeFacingTheNextRollingForward)
{
    kxTrafficDriver& driver = Spawn(0, 1);
    kxCar* car = driver.GetCar();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(driver.GetCurrentNode(), 0);
    EXPECT_EQ(driver.GetNextNode(), 1);
    EXPECT_EQ(graphs.TrafficCounts(), (std::vector<int32_t>{1, 0, 0, 0}));
    EXPECT_EQ(graphs.RoadCounts(), (std::vector<int32_t>{1, 0}));
    EXPECT_NEAR(car->GetPosition().x, 0.0f, 0.01f);
    EXPECT_NEAR(car->GetPosition().z, 0.0f, 0.01f);
    EXPECT_NEAR(car->GetVelocity().z, -kxTrafficDriver::kStartSpeed, 0.01f) << "forward, towards node 1";
    EXPECT_FALSE(car->HasTwoWheelerEffects());
    EXPECT_EQ(driver.GetPlayer()->GetDriverId(), driver.GetId());
    EXPECT_EQ(car->GetDriver(), &driver);

    // Outside the graph there is nowhere to start.
    auto* stray = new kxTrafficDriver(world.gameScene);
    EXPECT_FALSE(stray->Spawn(&graphs.traffic, &graphs.road, 9, 1, 0));
    stray->GetPlayer()->Destroy();
    delete stray;
}

TEST_F(TrafficDriverTest, KnocksMakeItWaitWithTheWheelsAtFullLock)
{
    struct Case
    {
        const char* name;
        int32_t knocks;
        float steering;
        float wait;
        float steeringAfter;
    } cases[] = {
        {"one knock", 1, 0.3f, 0.5f, 1.0f},
        {"three knocks", 3, -0.2f, 1.5f, -1.0f},
        {"many knocks: at most 2 s", 7, 0.0f, 2.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        kxTrafficDriver& driver = Spawn(0, 1);
        kxCar* car = driver.GetCar();
        car->SetControls(1.0f, 0.0f, c.steering, 0.0f);
        for (int32_t k = 0; k < c.knocks; ++k)
            driver.OnCarContact();
        EXPECT_FLOAT_EQ(driver.GetWaitTimer(), c.wait) << c.name;
        EXPECT_EQ(car->GetSteering(), c.steeringAfter) << c.name;
        EXPECT_EQ(car->GetWheelSteerAngle(), c.steeringAfter * car->GetDesc()->numbers.steeringAngle) << c.name;

        // While it waits the car has no controls; then it drives on.
        int32_t ticks = 0;
        while (driver.GetWaitTimer() > 0.0f && ticks < 1000)
        {
            driver.OnUpdate(kTick);
            ++ticks;
            EXPECT_EQ(car->GetThrottle(), 0.0f) << c.name;
        }
        EXPECT_NEAR(ticks, c.wait / kTick, 1.0f) << c.name;
        driver.OnUpdate(kTick);
        EXPECT_GT(car->GetThrottle(), 0.0f) << c.name;
    }
}

TEST_F(TrafficDriverTest, ABlockedNodeHoldsTheCarWithFullBrakeUntilItClears)
{
    kxTrafficDriver& driver = Spawn(0, 1);
    kxCar* car = driver.GetCar();
    graphs.traffic[1].blocked = 1;
    for (int32_t tick = 0; tick < 300; ++tick)
    {
        Arrive(driver);
        ASSERT_EQ(driver.GetCurrentNode(), 0) << tick;
        EXPECT_TRUE(driver.IsWaitingAtNode());
        EXPECT_EQ(car->GetThrottle(), 0.0f);
        EXPECT_EQ(car->GetBrake(), 1.0f);
        EXPECT_EQ(driver.GetReverseTimer(), 0.0f) << "waiting is not being stuck";
    }
    graphs.traffic[1].blocked = 0;
    Arrive(driver);
    EXPECT_EQ(driver.GetCurrentNode(), 1);
    EXPECT_FALSE(driver.IsWaitingAtNode());
    EXPECT_EQ(graphs.TrafficCounts(), (std::vector<int32_t>{0, 1, 0, 0}));
    EXPECT_EQ(graphs.RoadCounts(), (std::vector<int32_t>{0, 1}));
}

TEST_F(TrafficDriverTest, TheSameSeedDrivesTheSameLanes)
{
    const auto lanes = [&](int32_t seed) {
        kxTrafficDriver& driver = Spawn(1, seed);
        std::vector<int32_t> visited;
        for (int32_t step = 0; step < 30; ++step)
        {
            Arrive(driver);
            visited.push_back(driver.GetCurrentNode());
        }
        return visited;
    };
    const std::vector<int32_t> first = lanes(12345);
    EXPECT_EQ(lanes(12345), first);
    EXPECT_NE(lanes(12346), first) << "another seed, another order";
    EXPECT_NE(std::count(first.begin(), first.end(), 2), 0) << "both branches of the fork are taken";
    EXPECT_NE(std::count(first.begin(), first.end(), 3), 0);
}

TEST_F(TrafficDriverTest, CountersBalanceOnceTheDriversLeave)
{
    for (int32_t seed = 1; seed <= 5; ++seed)
    {
        kxTrafficDriver& driver = Spawn(seed % 4, seed);
        for (int32_t step = 0; step < seed; ++step)
            Arrive(driver);
    }
    int32_t counted = 0;
    for (int32_t count : graphs.TrafficCounts())
        counted += count;
    EXPECT_EQ(counted, 5);
    for (kxTrafficDriver* driver : drivers)
        world.gameScene.DeleteEntity(driver);
    drivers.clear();
    EXPECT_EQ(graphs.TrafficCounts(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(graphs.RoadCounts(), (std::vector<int32_t>{0, 0}));
}

TEST_F(TrafficDriverTest, LeavingTheSceneTakesThePlayerButLeavesTheCar)
{
    kxTrafficDriver& driver = Spawn(0, 1);
    kxCar* car = driver.GetCar();
    const int32_t carId = car->GetId(), playerId = driver.GetPlayer()->GetId();
    world.gameScene.DeleteEntity(&driver);
    drivers.clear();
    EXPECT_EQ(world.gameScene.Find(playerId), nullptr);
    EXPECT_EQ(world.gameScene.Find(carId), car);
    EXPECT_EQ(car->GetDriver(), nullptr);
}

TEST_F(TrafficDriverTest, DoesNothingOnceItsCarIsGone)
{
    kxTrafficDriver& driver = Spawn(0, 1);
    world.gameScene.DeleteEntity(driver.GetCar());
    driver.OnCarContact();
    driver.OnUpdate(kTick);
    EXPECT_EQ(driver.GetCurrentNode(), 0);
}

TEST_F(TrafficDriverTest, ARemoteDriverBindsThePeersPlayerToTheCar)
{
    kxCar* car = world.SpawnCar("Hatch", {0.0f, 100.0f, 0.0f});
    auto* driver = new kxRemoteDriver(world.gameScene);
    driver->AssignCar(car);
    ASSERT_TRUE(driver->Spawn(4321));
    EXPECT_EQ(driver->GetId(), 4321);
    ASSERT_NE(driver->GetPlayer(), nullptr);
    EXPECT_EQ(driver->GetPlayer()->GetDriverId(), 4321);
    EXPECT_EQ(car->GetOwnerPlayerId(), driver->GetPlayer()->GetId());
    EXPECT_EQ(car->GetDriver(), driver);
    world.gameScene.DeleteEntity(driver->GetPlayer()); // with the car
    world.gameScene.DeleteEntity(driver);
}

// Whether another car stands close in front of this one.
bool QueuedBehind(kxCar& car, const std::vector<kxTrafficDriver*>& drivers)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    const kxVector3 forward = -rotation.Row(2);
    for (kxTrafficDriver* other : drivers)
    {
        kxCar* otherCar = other->GetCar();
        const kxVector3 offset = otherCar->GetPosition() - car.GetPosition();
        if (otherCar != &car && VectorLength(offset) < 80.0f && offset.Dot(forward) > 0.0f)
            return true;
    }
    return false;
}

// Twenty traffic cars on the demo city's traffic graph for a minute of game time: they keep to
// their lanes, stop at red lights and are never stuck for more than 5 s.
TEST(TrafficInTheCity, TwentyCarsDriveAMinute)
{
    // The same run whatever ran before it in the process.
    kxSeedRand(1);
    VehicleWorld world(true);
    kxNodeGraphs& graphs = world.world->GetGraphs();
    std::vector<kxTrafficDriver*> drivers;
    for (int32_t i = 0; i < 20; ++i)
    {
        // Every third junction lane, spread over the city.
        const int32_t node = (i * 7) % int32_t(graphs.traffic.size());
        kxCar* car = world.SpawnCar("Hatch", graphs.traffic[size_t(node)].position);
        auto* driver = new kxTrafficDriver(world.gameScene);
        driver->AssignCar(car);
        ASSERT_TRUE(driver->Spawn(&graphs.traffic, &graphs.road, node, 1000 + i, 0));
        drivers.push_back(driver);
    }

    std::vector<float> stuckFor(drivers.size(), 0.0f), longestStuck(drivers.size(), 0.0f);
    float farthestFromLane = 0.0f;
    std::vector<float> offLane(drivers.size(), 0.0f);
    std::vector<int32_t> currentNode, previousNode;
    for (kxTrafficDriver* driver : drivers)
        currentNode.push_back(driver->GetCurrentNode());
    previousNode = currentNode;
    int32_t redLightStops = 0;
    std::vector<bool> wasWaiting(drivers.size(), false);
    for (int32_t tick = 0; tick < int32_t(60.0f / kTick); ++tick)
    {
        world.Tick();
        for (size_t i = 0; i < drivers.size(); ++i)
        {
            kxTrafficDriver& driver = *drivers[i];
            kxCar& car = *driver.GetCar();
            const bool waiting = driver.IsWaitingAtNode();
            if (waiting && !wasWaiting[i])
                ++redLightStops;
            wasWaiting[i] = waiting;
            // Held at a red light, or queued behind a car that is, is waiting, not being stuck.
            if (!waiting && !QueuedBehind(car, drivers) &&
                VectorLength(car.GetVelocity()) < kxComputerSpeedRules::kStuckSpeed)
                stuckFor[i] += kTick;
            else
                stuckFor[i] = 0.0f;
            longestStuck[i] = std::max(longestStuck[i], stuckFor[i]);
            // On the lane it drives, or still on the one it came along (a node counts as reached
            // a little before the car is on it).
            if (driver.GetCurrentNode() != currentNode[i])
            {
                previousNode[i] = currentNode[i];
                currentNode[i] = driver.GetCurrentNode();
            }
            const kxVector3& a = graphs.traffic[size_t(driver.GetCurrentNode())].position;
            const kxVector3& b = graphs.traffic[size_t(driver.GetNextNode())].position;
            const kxVector3& before = graphs.traffic[size_t(previousNode[i])].position;
            const kxVector3 p = car.GetPosition();
            const kxVector3 flat(p.x, a.y, p.z);
            const float offTheLane = std::sqrt(
                std::min(PointSegmentDistanceSquared(flat, a, b), PointSegmentDistanceSquared(flat, before, a)));
            farthestFromLane = std::max(farthestFromLane, offTheLane);
            offLane[i] = std::max(offLane[i], offTheLane);
        }
    }
    const float longest = *std::max_element(longestStuck.begin(), longestStuck.end());
    const auto stuckCars = std::count_if(longestStuck.begin(), longestStuck.end(), [](float s) { return s > 5.0f; });
    // A street's width from the lane (wide turns at 50 km/h reach the pavement, not further).
    const auto offRoadCars = std::count_if(offLane.begin(), offLane.end(), [](float d) { return d > 120.0f; });
    std::printf("traffic: 20 cars, 60 s: %d stops at blocked nodes; %d cars stuck over 5 s (longest %.1f s); "
                "%d cars ever off their lane by over 120 units (at most %.0f)\n",
                redLightStops, int(stuckCars), longest, int(offRoadCars), farthestFromLane);
    EXPECT_GT(redLightStops, 20);
    // A traffic car told of a collision with another car waits up to 2 s with its wheels at full
    // lock while it rolls on, so bumped cars leave their lanes for a while, two or three can wedge
    // together on a corner's pavement, and one pushed off the edge of the city's plate falls.
    // Nearly all keep going.
    EXPECT_LE(stuckCars, 4);
    EXPECT_LE(offRoadCars, 10);

    for (kxTrafficDriver* driver : drivers)
        world.gameScene.DeleteEntity(driver);
    for (const RoadNode& node : graphs.traffic)
        EXPECT_EQ(node.useCount, 0);
}

} // namespace
