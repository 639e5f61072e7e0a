// The Rush start's countdown as a player sees it: the shipped data, "-F -M -TEST" on the real
// window and video device (SDL offscreen). Pictures (Print Screen) while the big "3" shows,
// while "GO!" shows after the start, and once the start text has gone: the white text stands
// over the middle of the screen, 200 units above its centre, and then is gone. The clock moves a
// fixed step per frame, so the pictures fall where they are meant to however busy the machine.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class CountdownWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        if (PlayingPlayerCar() && kxRushStart::List().size() == 1)
            Watch(kxRushStart::List().front()->GetCountdown());
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int shots = 0;

private:
    void Watch(float countdown)
    {
        // A picture shows the last frame drawn: each is taken a little inside its stretch.
        const float marks[] = {2.5f, -0.4f, -1.6f};
        if (shots < 3 && countdown < marks[shots])
        {
            Tap(kxKey::PrintScreen);
            ++shots;
            return;
        }
        if (shots < 3 || ++leaveStep > 10)
            return;
        ConsoleCommandStep(leaveStep - 2, u"exit");
    }
    int leaveStep = 0;
};

using CountdownProgram = kxScriptedInputProgram<CountdownWatcher>;

TEST(QuickStartCountdownTest, TheBigNumberThenTheStartTextThenNothing)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    CountdownProgram program;
    {
        // A fixed step of game time per frame: on a loaded machine one long frame would carry the
        // countdown past a whole stretch, and the picture would show the next number.
        ScriptedClock clock(40);
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    ASSERT_NE(program.input, nullptr);
    ASSERT_EQ(program.input->shots, 3) << "the countdown never ran";

    // The text's band: 100 units high from 100 units below the top, centred.
    const auto whiteInBand = [&](const char* shot) {
        const Picture picture = ReadScreenshot(folder.Read(shot));
        EXPECT_EQ(picture.width, 800);
        return picture.Count(300, 95, 500, 215, IsWhite);
    };
    const int32_t three = whiteInBand("Shot0001.TGA");
    const int32_t go = whiteInBand("Shot0002.TGA");
    const int32_t none = whiteInBand("Shot0003.TGA");
    EXPECT_GT(three, none + 300) << "the big 3";
    EXPECT_GT(go, three) << "GO! is wider than 3";
    EXPECT_LT(none, 200);
}

} // namespace
