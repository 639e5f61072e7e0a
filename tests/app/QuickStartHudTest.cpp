// The driving HUD as a player sees it: the shipped data, "-F -M -TEST" on the real window and
// video device (SDL offscreen), the scooter at rest in the demo town, one screenshot (Print
// Screen). What is checked is in the picture: the dashboard, the rev-counter needle and the
// speed at the bottom left, the minimap's map picture, frame, dot and centre at the bottom right,
// the checkpoint arrow, and the race's panel with the lap counter at the top left.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/playdata/PlayVisibility.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

class HudWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        // The HUD is up once the player's car is in play.
        if (PlayingPlayerCar())
            Play();
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int shots = 0;

private:
    void Play()
    {
        ++step;
        // A picture of the HUD, then Scroll Lock and, some frames later (a picture shows the
        // last frame drawn), one without it.
        if (step == 40 || step == 140)
        {
            Tap(kxKey::PrintScreen);
            ++shots;
        }
        if (step == 44)
            Tap(kxDik::ScrollLock);
        if (step == 148)
            Tap(kxKey::Grave);
        if (step == 150)
            for (char16_t c : std::u16string(u"exit"))
                TypeChar(c);
        if (step == 152)
            Tap(kxKey::Enter);
    }
    int step = 0;
};

using HudProgram = kxScriptedInputProgram<HudWatcher>;

// The map picture's street grey.
bool IsMapStreet(uint32_t p)
{
    return Red(p) > 0xA8 && Red(p) < 0xC8 && Green(p) == Red(p) && Blue(p) + 8 >= Red(p) && Blue(p) <= Red(p);
}

bool IsNeedle(uint32_t p)
{
    return Red(p) > 0xC0 && Green(p) > 0x30 && Green(p) < 0x90 && Blue(p) < 0x60;
}

TEST(QuickStartHudTest, DashboardNeedleSpeedMinimapAndTheCheckpointArrow)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    ASSERT_TRUE(playdata::WriteProgramMadeData(folder.Path(), false));
    kxDataRootScope scope(folder);

    HudProgram program;
    const int result = RunQuickStart(program);

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    ASSERT_EQ(program.input->shots, 2) << "the game never gave the player a car";
    ASSERT_TRUE(folder.Exists("Shot0001.TGA"));
    const Picture before = ReadScreenshot(folder.Read("Shot0001.TGA"));
    ASSERT_EQ(before.width, 800);
    ASSERT_EQ(before.height, 600);

    // The dashboard (152 x 152, dark blue, three quarters opaque) in the bottom-left corner.
    const int32_t dark = before.Count(0, 450, 150, 600, [](uint32_t p) {
        return Red(p) < 0x60 && Green(p) < 0x60 && Blue(p) < 0x80 && Blue(p) >= Red(p);
    });
    EXPECT_GT(dark, 150 * 150 / 2) << std::hex << before.At(20, 590);
    // The needle (8 x 64, orange) turns about the dial's centre (76, 524).
    EXPECT_GT(before.Count(36, 484, 116, 564, IsNeedle), 200);
    // The speed "0" in white above the dial's centre.
    EXPECT_GT(before.Count(56, 490, 96, 526, IsWhite), 10);
    // The minimap's frame (a dark rim 120 across) with the player's red dot and the black
    // square at its centre (742, 542).
    const uint32_t centre = before.At(742, 542);
    EXPECT_LT(Red(centre) + Green(centre) + Blue(centre), 0x30) << std::hex << centre;
    EXPECT_GT(before.Count(737, 537, 748, 548, [](uint32_t p) { return Red(p) > 0xC0 && Green(p) < 0x60; }), 10);
    const int32_t rim =
        before.Count(680, 480, 800, 600, [](uint32_t p) { return Red(p) < 0x30 && Green(p) < 0x30 && Blue(p) < 0x30; });
    EXPECT_GT(rim, 4 * 110 * 2);
    // Inside the rim the town's map picture: dark blocks between light grey streets.
    const int32_t blocks = before.Count(686, 486, 796, 596, [](uint32_t p) {
        const int32_t brightest = std::max({Red(p), Green(p), Blue(p)});
        return brightest > 0x30 && brightest < 0x70;
    });
    EXPECT_GT(blocks, 110 * 110 / 5);
    EXPECT_GT(before.Count(686, 486, 796, 596, IsMapStreet), 110 * 110 / 5);
    // The checkpoint arrow, yellow and lit, floats at the upper right pointing down the street
    // toward the first gate.
    const int32_t arrow = before.Count(560, 40, 800, 200, [](uint32_t p) {
        return Red(p) > 0x70 && Green(p) > 0x60 && Blue(p) < 0x30 && Red(p) - Blue(p) > 0x50;
    });
    EXPECT_GT(arrow, 1000);
    // The race's panel (256 x 128, dark blue, translucent) at the top left, the lap counter "1/3"
    // in white on it.
    const auto isPanel = [](uint32_t p) {
        return Red(p) < 0x70 && Green(p) < 0x70 && Blue(p) < 0x90 && Blue(p) + 4 >= Red(p);
    };
    const int32_t panel = before.Count(0, 0, 250, 125, isPanel);
    EXPECT_GT(panel, 250 * 125 * 3 / 4) << std::hex << before.At(200, 100);
    EXPECT_GT(before.Count(25, 28, 80, 52, IsWhite), 20);

    // Scroll Lock hides all of it: the dashboard, the minimap, the arrow and the race's panel
    // with its texts (the town shows where they were).
    ASSERT_TRUE(folder.Exists("Shot0002.TGA"));
    const Picture hidden = ReadScreenshot(folder.Read("Shot0002.TGA"));
    ASSERT_EQ(hidden.width, 800);
    EXPECT_LT(hidden.Count(0, 450, 150, 600, IsNeedle), 20);
    EXPECT_LT(hidden.Count(686, 486, 796, 596, IsMapStreet), 100) << "the minimap's streets";
    EXPECT_LT(hidden.Count(560, 40, 800, 200,
                           [](uint32_t p) {
                               return Red(p) > 0x70 && Green(p) > 0x60 && Blue(p) < 0x30 && Red(p) - Blue(p) > 0x50;
                           }),
              100)
        << "the arrow";
    // (The town's darker facades stay where the panel was.)
    EXPECT_LT(hidden.Count(0, 0, 250, 125, isPanel), panel / 2) << "the race's panel";
}

} // namespace
