// The test quick start as a player uses it: the shipped data, "-F -M -TEST", the loading screen
// into the demo city, the throttle held for three seconds of game time on the scooter once the
// race's countdown has run out, then EXIT typed into the console.
#include "app/Program.h"

#include "effects/ViewRay.h"
#include "script/rush/RushStart.h"
#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/input/Input.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

class ThrottleDriver : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (kxGameCar* car = QuickStartPlayerCar())
            Drive(*car, frameTime);
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    bool started = false;
    float heldFor = 0.0f;
    kxVector3 start, end;
    int exitAt = 0;

private:
    void Drive(kxGameCar& car, float frameTime)
    {
        if (!started)
        {
            // Let the car settle on its wheels for a few ticks first, and the race's countdown
            // (which holds the drivers) run out.
            if (++settleTicks < 30 || !RaceStarted())
                return;
            started = true;
            start = car.GetPosition();
            Press(kxKey::Up);
            return;
        }
        if (exitAt != 0)
        {
            if (updates == exitAt)
                Tap(kxKey::Grave);
            if (updates == exitAt + 2)
                for (char16_t c : std::u16string(u"exit"))
                    TypeChar(c);
            if (updates == exitAt + 4)
                Tap(kxKey::Enter);
            return;
        }
        heldFor += frameTime;
        if (heldFor >= 3.0f)
        {
            end = car.GetPosition();
            Release(kxKey::Up);
            exitAt = updates + 2;
        }
    }
    static bool RaceStarted()
    {
        const std::vector<kxRushStart*>& starts = kxRushStart::List();
        return std::all_of(starts.begin(), starts.end(), [](const kxRushStart* start) { return start->GetCountdown() <= 0.0f; });
    }
    int settleTicks = 0;
};

using DrivingProgram = kxScriptedInputProgram<ThrottleDriver>;

TEST(QuickStartDriveTest, TheScooterDrivesOffWithTheThrottleHeld)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    DrivingProgram program;
    const int result = RunQuickStart(program);

    EXPECT_EQ(result, 0);
    // The shared view ray names the game screen's world: it goes with it, and the next program
    // run makes its own.
    EXPECT_EQ(kxViewRay::Get(), nullptr);
    ASSERT_NE(program.input, nullptr);
    ASSERT_TRUE(program.input->started) << "the game never gave the player a car";
    EXPECT_GE(program.input->heldFor, 3.0f);
    const kxVector3 moved = program.input->end - program.input->start;
    EXPECT_GE(std::sqrt(moved.x * moved.x + moved.z * moved.z), 50.0f)
        << "from " << program.input->start.z << " to " << program.input->end.z;
    EXPECT_LT(program.input->updates, 20000) << "EXIT never ended the main loop";
}

} // namespace
