// The action nodes on cars the create-car node built: destroy-entity removing every subject of
// its linked nodes, destroy-AI-driver with and without keeping the car; the reset node resetting
// what it links to without triggering it; and the end-game node bringing in the credits.
#include "script/actions/DestroyEntity.h"
#include "script/actions/EndGame.h"
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/triggers/CountTrigger.h"
#include "script/triggers/TimeTrigger.h"
#include "engine/physics/PhysicsWorld.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/AIDriver.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

// Cars of the sample vehicles built by a create-car node in the graph's scene.
class ActionNodeTest : public ::testing::Test
{
protected:
    ActionNodeTest()
    {
        LoadSampleVehicles(folder);
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        services.physics = &physics;
        SetGameCarServices(&services);
        cars.carName = "Hatch";
        cars.position = {500.0f, 50.0f, 500.0f};
    }
    // This body runs before any member is destroyed, so the scene, the physics world and the
    // sample folder are still there while the cars are deleted. The catalogue is cleared last,
    // when none of these cars is left.
    ~ActionNodeTest() override
    {
        SetGameCarServices(nullptr);
        // Drivers take their players and cars with them; what is left goes after.
        for (const int32_t type : {kxAIDriver::TypeId, kxPlayer::TypeId, kxCar::TypeId})
        {
            // Collected first, since deleting inside the loop would change the map being walked.
            std::vector<kxEntity*> left;
            for (const auto& [id, entity] : scene.GetEntities())
                if (entity->GetTypeId() == type)
                    left.push_back(entity);
            for (kxEntity* entity : left)
                scene.DeleteEntity(entity);
        }
        ClearVehicleCatalogue();
    }
    kxCar* Car(int32_t id) { return dynamic_cast<kxCar*>(scene.Find(id)); }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxPhysicsWorld physics;
    kxCarServices services;
    ScopedMissionHost host;
    MissionGraph graph;
    // A reference into the graph, like the create-car node below, so both must stay declared after
    // it. The graph itself comes after the physics world and is therefore destroyed before it.
    kxScene& scene = graph.GetScene();
    kxCreateCar& cars = graph.Add<kxCreateCar>();
};

TEST_F(ActionNodeTest, DestroyEntityRemovesEverySubjectOfItsLinkedNodesWhileEnabled)
{
    Trigger(cars, 0);
    cars.position.x += 100.0f; // clear of the first car
    Trigger(cars, 0);
    const std::vector<int32_t> built = cars.GetCreatedCars();
    ASSERT_EQ(built.size(), 2u);
    kxDestroyEntity& destroy = graph.Add<kxDestroyEntity>();
    RecordingNode& after = graph.Add<RecordingNode>();
    // 0 and 987654 find no node and are skipped, without ending the walk through the list. The
    // create-car node answers with both cars it built.
    destroy.Links() = {0, 987654, cars.GetId(), after.GetId()};

    destroy.Disable();
    Trigger(destroy, 0);
    EXPECT_NE(Car(built[0]), nullptr);

    destroy.Enable();
    Trigger(destroy, 0);
    scene.FlushDeletes();
    EXPECT_EQ(Car(built[0]), nullptr);
    EXPECT_EQ(Car(built[1]), nullptr);
    EXPECT_TRUE(after.senders.empty()) << "its links are what it acts on, not nodes to fire";
}

TEST_F(ActionNodeTest, DestroyAIDriverTakesTheCarAlongUnlessKeepCarIsSet)
{
    for (const uint8_t keepCar : {1, 0})
    {
        SCOPED_TRACE(int(keepCar));
        Trigger(cars, 0);
        // The last entry is this round's car. The first round keeps its car, so the list can hold
        // an older one by the second.
        const int32_t carId = cars.GetCreatedCars().back();
        kxCreateAIDriver& drive = graph.Add<kxCreateAIDriver>();
        drive.sources = {cars.GetId()};
        Trigger(drive, 0);
        auto* driver = dynamic_cast<kxAIDriver*>(Car(carId)->GetDriver());
        ASSERT_NE(driver, nullptr);
        const int32_t driverId = driver->GetId();

        kxDestroyAIDriver& destroy = graph.Add<kxDestroyAIDriver>();
        destroy.keepCar = keepCar;
        // The link names the create-car node, not the node that made the driver: the driver to
        // remove is found through the car.
        destroy.Links() = {cars.GetId()};
        Trigger(destroy, 0);
        scene.FlushDeletes();
        EXPECT_EQ(scene.Find(driverId), nullptr);
        ASSERT_EQ(Car(carId) != nullptr, keepCar != 0);
        if (keepCar)
        {
            EXPECT_EQ(Car(carId)->GetDriver(), nullptr);
        }
    }
}

TEST(ResetTriggerTest, ResetsEveryLinkedNodeWithoutTriggeringIt)
{
    Journal journal; // outlives the nodes, which write into it as they go
    MissionGraph graph;
    kxCountTrigger& count = graph.Add<kxCountTrigger>();
    count.startCount = 2;
    count.currentCount = 2;
    // Well above the counts reached here, so the node does not get to its compare value: two
    // triggers take the count from 2 to 4.
    count.compareValue = 100;
    kxTimeTrigger& time = graph.Add<kxTimeTrigger>();
    time.duration = 30.0f;
    RecordingNode& next = graph.Add<RecordingNode>(&journal, "next");
    MissionGraph::Link(count, next);
    MissionGraph::Link(time, next);
    Trigger(count, 0);
    Trigger(count, 0);
    ASSERT_EQ(count.currentCount, 4);
    // Set by hand to look like a timer in mid-run. A reset puts it to 0, not back to the duration
    // of 30.
    time.remaining = 3.0f;
    journal.clear();

    kxResetTrigger& reset = graph.Add<kxResetTrigger>();
    reset.Links() = {count.GetId(), time.GetId()};
    Trigger(reset, 0);
    // Back at startCount. Had the reset node triggered the counter instead, the count would have
    // gone on from 4 to 5.
    EXPECT_EQ(count.currentCount, 2);
    EXPECT_EQ(time.remaining, 0.0f);
    EXPECT_TRUE(journal.empty());

    // Differs from startCount, so a reset by the disabled node would show.
    count.currentCount = 9;
    reset.Disable();
    Trigger(reset, 0);
    EXPECT_EQ(count.currentCount, 9);
}

TEST(EndGameTest, EvenDisabledItShowsTheCreditsEndsResumingAndPassesOn)
{
    GameRig rig;
    ScopedMissionHost host;
    MissionGraph graph;
    kxEndGame& end = graph.Add<kxEndGame>();
    RecordingNode& next = graph.Add<RecordingNode>();
    MissionGraph::Link(end, next);
    end.Disable();

    // The linked node must receive this 12, not the end-game node's own id. Being disabled holds
    // back none of the effects checked here, whereas the disabled destroy and reset nodes above do
    // nothing.
    Trigger(end, 12);
    EXPECT_EQ(host.creditsShown, 1);
    ASSERT_FALSE(rig.services.calls.empty());
    EXPECT_EQ(rig.services.calls.back(), "not resumable");
    EXPECT_EQ(next.senders, std::vector<int32_t>{12});
}

} // namespace
