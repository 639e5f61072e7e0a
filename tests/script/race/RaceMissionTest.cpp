// A whole race: a mission written by the mission writer with three checkpoints and a two-lap
// finish, read back by the game's reader and driven to the end by a car placed at each next
// checkpoint in turn.
#include "engine/scene/FrameMessages.h"
#include "script/StartTrigger.h"
#include "script/race/RaceMessages.h"
#include "tests/script/ScriptCarFixtures.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/RaceMissions.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

template <typename Node>
Node* FindNode(kxScene& scene)
{
    for (const auto& [id, entity] : scene.GetEntities())
    {
        if (auto* node = dynamic_cast<Node*>(entity))
            return node;
    }
    return nullptr;
}

TEST(RaceMissionTest, ATwoLapRaceRecordsItsTimesAndShowsTheResult)
{
    // The mission: start -> racers -> checkpoints 1, 2, 3 (the line) -> finish and 1 again.
    MissionGraph graph;
    kxStartTrigger& start = graph.Add<kxStartTrigger>();
    RecordingNode& racers = graph.Add<RecordingNode>(nullptr, "racers");
    MissionGraph::Link(start, racers);
    missionmaker::AddCheckpointRace(graph, racers, {{0, 0, -500}, {500, 0, -500}, {0, 0, 0}}, 2);
    const std::vector<uint8_t> bytes = graph.Save({start.GetId()});

    ScopedMissionHost host;
    kxScriptedInput input;
    host.input = &input;
    OwningScene scene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, bytes, roots));
    Journal journal;
    FakeRacer car(&journal, "player", false);
    scene.AddEntity(&car);
    host.localCarId = car.GetId();
    // The racers node stands in for the create-car node: its subject is the car.
    auto* racersNode = FindNode<RecordingNode>(scene);
    auto* finish = FindNode<kxFinish>(scene);
    ASSERT_TRUE(racersNode && finish);
    racersNode->subjects = {car.GetId()};
    racersNode->onTrigger = [](RecordingNode& node) { node.FireOwnLinks(0); };

    int32_t sender = 0;
    scene.Find(roots.at(0))->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    finish->RestartRace();
    ASSERT_EQ(car.next.size(), 1u);

    // Two seconds to each next checkpoint.
    float tick = 1.0f / 75.0f;
    for (int step = 0; step < 75 * 60 && !finish->HasPlayerFinished(); ++step)
    {
        if (step % 150 == 149 && !car.next.empty())
        {
            kxOrientation gate;
            SendOrientation(&scene, car.next.front(), gate);
            car.position = gate.position;
        }
        scene.Broadcast(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    }

    ASSERT_TRUE(finish->HasPlayerFinished());
    EXPECT_EQ(finish->GetResult(), 1);
    ASSERT_EQ(host.raceTimes.size(), 1u);
    ASSERT_EQ(host.lapTimes.size(), 2u) << "both laps are kept: the list has room";
    EXPECT_NEAR(host.lapTimes[0].time, 6.0f, 0.1f);
    EXPECT_NEAR(host.lapTimes[1].time, 6.0f, 0.1f);
    EXPECT_NEAR(host.raceTimes[0].time, 12.0f, 0.1f);
    EXPECT_EQ(car.passed, 6);

    kxRenderPass pass;
    pass.pass = 31;
    finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
    // Alone in the race, the player has won: first place, never "last place".
    EXPECT_NE(std::find(host.drawn.begin(), host.drawn.end(), "text 60010"), host.drawn.end());
    EXPECT_EQ(std::find(host.drawn.begin(), host.drawn.end(), "text 60013"), host.drawn.end());
    const std::string raceTime = "text 60024 " + FormatRaceTime(host.raceTimes[0].time).ToNarrow();
    EXPECT_NE(std::find(host.drawn.begin(), host.drawn.end(), raceTime), host.drawn.end()) << raceTime;
}

} // namespace
