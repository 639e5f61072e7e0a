// Short key taps on the shipped program and its own SDL input device, fed through SDL's event
// pump as the window system's keys come: a press and release pushed in one frame are pumped
// together after it and handed to the next frame's ticks. Each tap must toggle the console of a
// race, in long frames (a quarter of a second: many ticks a frame, press and release in one of
// them) and in frames shorter than a tick (most frames run no tick, the tap waits for one); then
// an Escape tap brings up the main menu over the race and a Down tap moves its choice.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tools/playdata/PlayData.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

void PushKey(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

void Tap(SDL_Scancode scancode)
{
    PushKey(scancode, true);
    PushKey(scancode, false);
}

TEST(ShortKeyPressTest, KeysTappedInsideOneFrameToggleTheConsoleAndWorkTheMenu)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    struct Stretch
    {
        uint32_t frameMilliseconds;
        int framesPerTap;
    };
    const Stretch stretches[] = {{250, 4}, {4, 12}};
    constexpr int kTapsPerStretch = 6;
    constexpr size_t kConsoleTaps = 2 * kTapsPerStretch;

    kxProgram program;
    std::vector<bool> openAfterTap; // read just before the next tap
    int frames = 0;
    int playingFrames = 0;
    int taps = 0;
    int menuFrames = 0;
    bool menuShown = false;
    int32_t entryBefore = -1;
    int32_t entryAfter = -1;
    {
        ScriptedClock clock(40);
        clock.OnReading([&](double) {
            if (++frames > 20000)
                kxEngine::Get().SetRunning(false);
            if (openAfterTap.size() == kConsoleTaps)
            {
                // The menu, in long frames: Escape, then Down once the menu is in front.
                clock.SetFrameMilliseconds(250);
                auto* menu = static_cast<kxCarouselMenu*>(GetMainMenu());
                ++menuFrames;
                if (menuFrames == 1)
                    Tap(SDL_SCANCODE_ESCAPE);
                if (menuFrames == 12)
                {
                    menuShown = menu != nullptr && kxEngine::Get().GetCurrentMLP() == menu;
                    entryBefore = menu != nullptr ? menu->GetCurrent() : -1;
                    Tap(SDL_SCANCODE_DOWN);
                }
                if (menuFrames == 16)
                {
                    entryAfter = menu != nullptr ? menu->GetCurrent() : -1;
                    kxEngine::Get().SetRunning(false);
                }
                return;
            }
            if (!PlayingGameScreen())
                return;
            const Stretch& stretch = stretches[std::min(taps / kTapsPerStretch, 1)];
            clock.SetFrameMilliseconds(stretch.frameMilliseconds);
            if (++playingFrames % stretch.framesPerTap != 0)
                return;
            if (taps > 0)
                openAfterTap.push_back(kxEngine::Get().GetConsole()->IsOpen());
            if (size_t(taps) == kConsoleTaps)
                return;
            Tap(SDL_SCANCODE_GRAVE);
            ++taps;
        });
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    ASSERT_EQ(openAfterTap.size(), kConsoleTaps) << "the race never played";
    for (size_t tap = 0; tap < openAfterTap.size(); ++tap)
        EXPECT_EQ(openAfterTap[tap], tap % 2 == 0) << "after tap " << tap + 1;
    EXPECT_TRUE(menuShown) << "Escape brought up no menu";
    EXPECT_GE(entryBefore, 0);
    EXPECT_NE(entryAfter, entryBefore) << "Down left the choice";
}

} // namespace
