// A race driven for real: a mission written by the mission writer (three checkpoints around a
// block of the demo city, two laps) read into the game scene with two real cars: the local
// player's scooter, driven by a human driver whose controls a script works, and a computer
// racer whose race driver stays at the start. The scooter finishes, wins and is ranked first.
#include "engine/scene/FrameMessages.h"
#include "script/StartTrigger.h"
#include "script/race/RaceMessages.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/RaceMissions.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/DriverControls.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/drivers/RaceDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using missionmaker::MissionGraph;

// The hands on the controls: round the corners of one block, gently, by the steering and
// pedal actions the human driver reads.
class ScriptedHands : public kxKeyboardDriverControls
{
public:
    ScriptedHands() { SetDriverControls(this); }
    ~ScriptedHands() override { SetDriverControls(nullptr); }

    // Aims at the next corner, taking the one after it once within reach.
    void Steer(const kxCar& car)
    {
        const kxVector3 at = car.GetPosition();
        kxVector3 to = corners[next] - at;
        to.y = 0.0f;
        if (VectorLength(to) < 70.0f)
        {
            next = (next + 1) % corners.size();
            to = corners[next] - at;
            to.y = 0.0f;
        }
        to.Normalize();
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        // The car's steering sign: as kxCar::SteerTowards gives it for a point on that side.
        const float side = -Dot(to, rotation.Row(0));
        const float ahead = -Dot(to, rotation.Row(2));
        const float steer = Clamp(ahead < 0.0f ? (side < 0.0f ? -1.0f : 1.0f) : side * 3.0f, -1.0f, 1.0f);
        const float speed = VectorLength(car.GetVelocity());
        right = std::max(steer, 0.0f);
        left = std::max(-steer, 0.0f);
        const float wanted = std::abs(steer) > 0.4f ? 120.0f : 250.0f;
        throttle = speed < wanted ? 0.7f : 0.0f;
        brake = speed > wanted + 60.0f ? 0.5f : 0.0f;
    }

    float Value(int32_t action) override
    {
        switch (action)
        {
        case kxAction_Accelerate:
            return throttle;
        case kxAction_Brake:
            return brake;
        case kxAction_SteerLeft:
            return left;
        case kxAction_SteerRight:
            return right;
        default:
            return 0.0f;
        }
    }
    bool IsHeld(int32_t action) override { return Value(action) >= 0.05f; }
    bool WasPressed(int32_t) override { return false; }
    bool IsKeyDown(int32_t) override { return false; }
    bool WasKeyPressed(int32_t) override { return false; }

    std::vector<kxVector3> corners;
    size_t next = 0;
    float throttle = 0.0f, brake = 0.0f, left = 0.0f, right = 0.0f;
};

template <typename Node>
std::vector<Node*> FindNodes(kxScene& scene)
{
    std::vector<Node*> nodes;
    for (const auto& [id, entity] : scene.GetEntities())
    {
        if (auto* node = dynamic_cast<Node*>(entity))
            nodes.push_back(node);
    }
    return nodes;
}

TEST(DrivenRaceTest, TheScootersHumanDriverFinishesTwoLapsFirst)
{
    // The demo city's first block: its corners lie on the road graph at 0 and 520.
    const float block = 520.0f;
    MissionGraph graph;
    kxStartTrigger& start = graph.Add<kxStartTrigger>();
    RecordingNode& racers = graph.Add<RecordingNode>(nullptr, "racers");
    MissionGraph::Link(start, racers);
    missionmaker::AddCheckpointRace(graph, racers, {{0, 0, block}, {block, 0, block}, {block, 0, 0}}, 2);
    const std::vector<uint8_t> bytes = graph.Save({start.GetId()});

    ScriptedHands hands;
    VehicleWorld world(true);
    ScopedMissionHost host;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(world.gameScene, bytes, roots));

    // The player on the scooter at the city's start, facing along the ring road (+Z).
    const kxQuaternion north = QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(0.0f, -1.0f));
    kxCar* scooter = world.SpawnCar("Scooter1", {0, 5, 260}, north);
    auto* player = new kxPlayer();
    world.gameScene.AddEntity(player);
    auto* human = new kxHumanDriver();
    world.gameScene.AddEntity(human);
    human->AttachPlayer(player);
    human->AssignCar(scooter);
    player->SetInCar(true);
    const int32_t humanId = human->GetId();
    host.localCarId = scooter->GetId();

    // A computer racer beside it that never starts.
    kxCar* computer = world.SpawnCar("Hatch", {30, 5, 260}, north);
    auto* raceDriver = new kxRaceDriver();
    ASSERT_TRUE(raceDriver->Spawn(world.gameScene, computer, &world.world->GetGraphs().road, nullptr, 0));
    raceDriver->Disable();

    auto* racersNode = FindNodes<RecordingNode>(world.gameScene).at(0);
    racersNode->subjects = {scooter->GetId(), computer->GetId()};
    auto* finish = FindNodes<kxFinish>(world.gameScene).at(0);
    for (kxCheckpoint* checkpoint : FindNodes<kxCheckpoint>(world.gameScene))
        checkpoint->gateExtent = {28.0f, 0.0f, 10.0f}; // a 60-unit gate, as the model would give
    int32_t sender = 0;
    world.gameScene.Find(roots.at(0))->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    finish->RestartRace();
    ASSERT_EQ(finish->GetRacers().size(), 2u);
    EXPECT_TRUE(finish->GetRacers()[0].human);
    EXPECT_FALSE(finish->GetRacers()[1].human);

    hands.corners = {{0, 0, block}, {block, 0, block}, {block, 0, 0}, {0, 0, 0}};
    float clock = 0.0f;
    for (; clock < 120.0f && !finish->HasPlayerFinished(); clock += kTick)
    {
        hands.Steer(*scooter);
        if (auto* driver = dynamic_cast<kxHumanDriver*>(world.gameScene.Find(humanId)))
            driver->OnUserInput(kTick);
        world.Tick();
    }

    ASSERT_TRUE(finish->HasPlayerFinished())
        << "stuck at " << scooter->GetPosition().x << ", " << scooter->GetPosition().z << " after " << clock << " s";
    EXPECT_EQ(finish->GetResult(), 1);
    const kxFinish::RacerRecord& row = finish->GetRacers()[0];
    EXPECT_TRUE(row.finished);
    EXPECT_EQ(row.place, 0);
    ASSERT_EQ(row.lapTimes.size(), 2u);
    EXPECT_EQ(scooter->GetPassedCheckpoints(), 6);
    EXPECT_FALSE(scooter->AcceptsInput());
    // The race time and the faster lap are the mission's first records.
    ASSERT_EQ(host.raceTimes.size(), 1u);
    ASSERT_FALSE(host.lapTimes.empty());
    EXPECT_NEAR(host.raceTimes[0].time, row.lapTimes[0] + row.lapTimes[1], 1e-3f);
    EXPECT_EQ(host.lapTimes[0].time, std::min(row.lapTimes[0], row.lapTimes[1]));
    // The human driver left with the race; the scooter stays in the game.
    EXPECT_EQ(world.gameScene.Find(humanId), nullptr);

    // One more tick ranks the computer racer behind.
    world.Tick();
    EXPECT_EQ(finish->GetRacers()[1].place, 1);

    kxRenderPass pass;
    pass.pass = 31;
    finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
    EXPECT_NE(std::find(host.drawn.begin(), host.drawn.end(), "text 60010"), host.drawn.end());

    // The nodes, the racers' drivers and their players go before the world.
    for (kxTrigger* node : FindNodes<kxTrigger>(world.gameScene))
        world.gameScene.DeleteEntity(node);
    world.gameScene.DeleteEntity(raceDriver);
    world.gameScene.DeleteEntity(player);
}

} // namespace
