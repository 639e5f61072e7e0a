// The town's life in the shipped program ("-F -M -TEST" on the shipped data): some seconds after
// the Rush start's off, the demo race's spawners have put walkers and traffic cars with their
// drivers into the game scene.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/ServerScene.h"
#include "script/rush/RushStart.h"
#include "script/spawn/SpawnPedestrians.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/drivers/TrafficDriver.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

class TownWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        if (PlayingPlayerCar() && kxRushStart::List().size() == 1 && kxRushStart::List().front()->GetCountdown() < -6.0f)
            Watch();
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int walkers = -1;
    int walkerPool = 0;
    int trafficDrivers = -1;

private:
    void Watch()
    {
        if (walkers < 0)
        {
            walkers = 0;
            trafficDrivers = 0;
            walkerPool = 0;
            for (const auto& [id, entity] : PlayingGameScreen()->GetScene().GetEntities())
            {
                if (auto* spawner = dynamic_cast<kxSpawnPedestrians*>(entity))
                {
                    // Those it placed, still in the scene: a walker of the race's own does not count.
                    walkers += spawner->ActiveCount();
                    walkerPool += spawner->poolSize;
                }
                trafficDrivers += dynamic_cast<kxTrafficDriver*>(entity) ? 1 : 0;
            }
        }
        ConsoleCommandStep(++leaveStep - 2, u"exit");
    }
    int leaveStep = 0;
};

using TownProgram = kxScriptedInputProgram<TownWatcher>;

TEST(QuickStartTownLifeTest, WalkersAndTrafficAreOutAfterTheOff)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    TownProgram program;
    EXPECT_EQ(RunQuickStart(program), 0);
    ASSERT_NE(program.input, nullptr);
    ASSERT_GE(program.input->walkers, 0) << "the race never got six seconds past the off";
    // A real share of the town's pools is out: most of the walkers and of the 12 traffic cars.
    ASSERT_GT(program.input->walkerPool, 0);
    EXPECT_GE(program.input->walkers, program.input->walkerPool / 2);
    EXPECT_GE(program.input->trafficDrivers, 6);
    std::printf("six seconds after the off: %d of %d walkers, %d traffic drivers\n", program.input->walkers,
                program.input->walkerPool, program.input->trafficDrivers);
}

} // namespace
