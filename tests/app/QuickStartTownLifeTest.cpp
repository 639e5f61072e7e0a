// The town's life in the shipped program ("-F -M -TEST" on the shipped data): some seconds after
// the Rush start's off, the demo race's spawners have put walkers and traffic cars with their
// drivers into the game scene.
#include "app/Program.h"

#include "actors/AmbientPed.h"
#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/ServerScene.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/drivers/TrafficDriver.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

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
    int trafficDrivers = -1;

private:
    void Watch()
    {
        if (walkers < 0)
        {
            walkers = 0;
            trafficDrivers = 0;
            for (const auto& [id, entity] : PlayingGameScreen()->GetScene().GetEntities())
            {
                walkers += dynamic_cast<kxAmbientPed*>(entity) ? 1 : 0;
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
    EXPECT_GT(program.input->walkers, 0);
    EXPECT_GT(program.input->trafficDrivers, 0);
}

} // namespace
