// The demo race of the quick start, headless (tests/app/DemoRaceSupport.h): with the local
// player's scooter held at the start, all three computer racers must finish the three laps
// within ten minutes of game time. The finishing order and race times are printed.
#include "tests/app/DemoRaceSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace
{

TEST(DemoRaceTest, TheComputerRacersFinishThreeLapsWhileThePlayerWaits)
{
    DemoRaceWorld race;
    race.Start(nullptr);
    ASSERT_GT(race.gateExtent.x, 30.0f) << "the shipped gate model was not found";
    ASSERT_EQ(race.raceDrivers, 3);
    ASSERT_NE(race.finish, nullptr);
    const kxFinish& finish = *race.finish;
    ASSERT_EQ(finish.GetRacers().size(), 4u);
    EXPECT_EQ(std::count_if(finish.GetRacers().begin(), finish.GetRacers().end(),
                            [](const kxFinish::RacerRecord& row) { return row.human != 0; }),
              1);

    float clock = 0.0f;
    for (; clock < 600.0f && !race.ComputersFinished(); clock += kTick)
        race.world.Tick();

    std::vector<kxFinish::RacerRecord> rows = finish.GetRacers();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.place < b.place; });
    for (const kxFinish::RacerRecord& row : rows)
    {
        float time = 0.0f;
        for (float lap : row.lapTimes)
            time += lap;
        const auto* car = dynamic_cast<kxCar*>(race.world.gameScene.Find(row.entityId));
        std::printf("%d. %-8s %-8s %s %7.2f s, %zu laps, %d checkpoints, at (%.0f, %.0f)\n", row.place + 1,
                    car ? car->GetRacerName().ToNarrow().c_str() : "?",
                    car ? car->GetDesc()->name.ToNarrow().c_str() : "?", row.finished ? "finished" : "racing  ", time,
                    row.lapTimes.size(), row.progress, car ? car->GetPosition().x : 0.0f,
                    car ? car->GetPosition().z : 0.0f);
    }
    EXPECT_TRUE(race.ComputersFinished()) << "after " << clock << " s of game time";
    EXPECT_EQ(finish.GetResult(), 0) << "the player is still racing";
}

} // namespace
