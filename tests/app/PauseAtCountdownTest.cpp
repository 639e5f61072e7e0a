// Pause pressed while the quick start's countdown shows its "3", on the shipped program and data
// ("-F -M -TEST"), in long frames (a quarter of a second, many ticks a frame: the first frames of
// a race may take as long) and in short ones. The key reaches the game at the first tick of a
// frame: from that tick on nothing of the race runs, neither the rest of that frame's ticks nor
// any later, however long the game stays paused; Pause again lets the countdown run on.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

float Countdown()
{
    const auto& starts = kxRushStart::List();
    return starts.empty() ? 99.0f : starts.front()->GetCountdown();
}

// Frames the game stays paused, and frames after the second Pause.
constexpr int kPausedFrames = 12;
constexpr int kGoingOnFrames = 4;

class PausePlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 20000)
            kxEngine::Get().SetRunning(false);
        // The first input step of a frame: the key is read at once, by the frame's first tick.
        if (frameStarts && phase == 0 && PlayingGameScreen() != nullptr && Countdown() < 2.95f && Countdown() > 2.0f)
        {
            pressedAt = Countdown();
            Tap(kxDik::Pause);
            phase = 1;
        }
        frameStarts = false;
        kxScriptedInput::Update(frameTime);
    }

    // Once a frame, as the engine's clock starts it.
    void Frame()
    {
        frameStarts = true;
        kxGameScreen* screen = PlayingGameScreen();
        if (screen == nullptr || phase == 0)
            return;
        ++frames;
        if (phase == 1 && frames == kPausedFrames)
        {
            pausedAfter = screen->paused;
            heldAt = Countdown();
            Tap(kxDik::Pause);
            phase = 2;
            frames = 0;
        }
        else if (phase == 2 && frames == kGoingOnFrames)
        {
            goingOnAt = Countdown();
            pausedAtEnd = screen->paused;
            kxEngine::Get().SetRunning(false);
            phase = 3;
        }
    }

    int updates = 0;
    int phase = 0;
    int frames = 0;
    bool frameStarts = false;
    float pressedAt = 99.0f, heldAt = 99.0f, goingOnAt = 99.0f;
    bool pausedAfter = false, pausedAtEnd = true;
};

TEST(PauseAtCountdownTest, PauseAtTheCountdownsThreeHoldsTheRaceAtOnce)
{
    for (uint32_t frameMilliseconds : {250u, 16u})
    {
        SCOPED_TRACE(std::to_string(frameMilliseconds) + " ms frames");
        kxTempFolder folder;
        ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
        kxDataRootScope scope(folder);
        kxScriptedInputProgram<PausePlayer> program;
        {
            ScriptedClock clock(40);
            clock.OnReading([&](double) {
                if (program.input == nullptr)
                    return;
                if (PlayingGameScreen() != nullptr)
                    clock.SetFrameMilliseconds(frameMilliseconds);
                program.input->Frame();
            });
            EXPECT_EQ(RunQuickStart(program), 0);
        }
        ASSERT_NE(program.input, nullptr);
        const PausePlayer& player = *program.input;
        ASSERT_EQ(player.phase, 3) << "the countdown's 3 never showed, or the run ended early";
        EXPECT_TRUE(player.pausedAfter);
        // Not a tick of the race after the one that read the key: the countdown stands where the
        // key found it.
        EXPECT_FLOAT_EQ(player.heldAt, player.pressedAt) << "the race ran on under \"PAUSED\"";
        EXPECT_FALSE(player.pausedAtEnd);
        EXPECT_LT(player.goingOnAt, player.heldAt) << "the countdown did not go on after the second Pause";
    }
}

} // namespace
