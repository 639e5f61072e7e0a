// The menus as a player uses them, on the shipped program and data (SDL offscreen, the real
// video device): from the main menu (Down, Down and Enter with the pointer resting on Single
// Player, stirring a pixel at every update) through Options to the Video page, a setting changed (its
// line seen at the low point of its blink), back out and Quit, with the setting in
// "Misc\Config.RVS" afterwards; and in the quick start's race,
// Escape shows the main menu over the game and its Resume entry returns to the race. What the
// player sees is read back from the presented frames.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/Menu.h"
#include "frontend/Options.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/app/StoredSettings.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int32_t kLeft = 203;

// The title's gold on the menus' background.
bool IsTitleGold(uint32_t p)
{
    return Red(p) > 0xD0 && Green(p) > 0x90 && Green(p) < 0xD0 && Blue(p) < 0x70;
}
bool IsCaptionWhite(uint32_t p)
{
    return Red(p) > 0xD0 && Green(p) > 0xD0 && Blue(p) > 0xD0;
}

// A player at the keys, told the seconds since the first update at each update; stops the engine
// itself when the script never ends the run.
class PlayerInput : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (updates++ == 0)
            start = Clock::now();
        for (int32_t code : m_held)
            Release(code);
        m_held.clear();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Play(seconds);
        if (seconds > 150.0)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    virtual void Play(double seconds) = 0;

    // Down for one update: the menus' arrows go by key repeat, which needs the key held.
    void Stroke(int32_t code)
    {
        Press(code);
        m_held.push_back(code);
    }

    int updates = 0;
    Clock::time_point start;

private:
    std::vector<int32_t> m_held;
};

// Main menu -> Options -> Video: texture detail one step down, back, back, Quit. Each step
// waits for its screen and a few updates on it, however slowly the frames come.
class MenuPlayer : public PlayerInput
{
public:
    void Play(double) override
    {
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current != m_screen)
        {
            m_screen = current;
            m_updatesOnScreen = 0;
        }
        ++m_updatesOnScreen;
        ++m_updatesSinceStep;
        // Between the main menu's picture and its Enter the pointer rests on Single Player, a
        // hand on the mouse nudging it to and fro; then it goes off to a corner.
        if (m_step >= 1 && m_step <= 3)
        {
            const kxFloatRect single = static_cast<kxCarouselMenu*>(GetMainMenu())->EntryRect(kxMainMenu_SinglePlayer);
            const int32_t nudge = updates % 2 == 0 ? 1 : -1;
            MoveCursor(static_cast<int32_t>(single.x0 + 20.0f) + (nudge > 0 ? 1 : 0),
                       static_cast<int32_t>((single.y0 + single.y1) / 2.0f));
            MoveMouse(nudge, 0);
        }
        else if (m_step == 4 && m_updatesSinceStep == 1)
        {
            MoveCursor(795, 595);
            MoveMouse(400, 300);
        }
        struct Step
        {
            const char16_t* screen;
            int updates;
        };
        static const Step kSteps[] = {
            {u"Main", 5},  {u"Main", 2},  {u"Main", 2},  {u"Main", 2},    {u"Options", 3}, {u"Video", 3},
            {u"Video", 2}, {u"Video", 2}, {u"Video", 2}, {u"Options", 3}, {u"Main", 3},    {u"Main", 2},
        };
        if (m_step >= static_cast<int>(std::size(kSteps)) || current == nullptr)
            return;
        const Step& step = kSteps[m_step];
        if (current->name != kxString(step.screen) || m_updatesOnScreen < step.updates ||
            m_updatesSinceStep < step.updates)
            return;
        // Pictures are taken once the screen has faded in and (the main menu) its last caption
        // has slid in, which takes a second and a half of frame time.
        if ((m_step == 0 || m_step == 5) && current->fade < 1.0f)
            return;
        if (m_step == 0 && static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x < -1.0f)
            return;
        // The selected line's picture is taken as its blink is lowest.
        auto* page = dynamic_cast<kxMenu*>(current);
        auto* selected = page != nullptr && page->GetSelected() >= 0
                             ? dynamic_cast<kxMenuItem*>(page->GetItem(page->GetSelected()))
                             : nullptr;
        if (m_step == 7 && (selected == nullptr || selected->pulse > 0.3f))
            return;
        switch (m_step++)
        {
        case 0:
            g_grabbingVideo->grabNext = true;
            break;
        case 1:
        case 2:
            Stroke(kxKey::Down);
            break;
        case 3:
            mainMenuEntry = static_cast<kxCarouselMenu*>(GetMainMenu())->GetCurrent();
            Tap(kxKey::Enter);
            break;
        case 4:
            Tap(kxKey::Enter);
            break;
        case 5:
            g_grabbingVideo->grabNext = true;
            Stroke(kxKey::Down);
            break;
        case 6:
            Stroke(kLeft);
            break;
        case 7:
            g_grabbingVideo->grabNext = true;
            selectedLine = selected->caption;
            selectedText = selected->text;
            break;
        case 8:
        case 9:
            Tap(kxKey::Escape);
            break;
        case 10:
            Stroke(kxKey::Up);
            break;
        case 11:
            Tap(kxKey::Enter);
            break;
        }
        m_updatesSinceStep = 0;
        screens.push_back(current->name);
    }
    int32_t mainMenuEntry = -1;
    std::vector<kxString> screens; // where each step was taken
    kxRect selectedLine{};         // the selected caption's rectangle when its picture was taken
    kxString selectedText;

private:
    int m_step = 0;
    kxMLP* m_screen = nullptr;
    int m_updatesOnScreen = 0;
    int m_updatesSinceStep = 0;
};

// The quick start: once the race runs, Escape; the main menu shows over it; Enter resumes.
class EscapePlayer : public PlayerInput
{
public:
    void Play(double s) override
    {
        kxGameScreen* game = kxGameScreen::Get();
        kxEngine& engine = kxEngine::Get();
        // The game runs an input update per fixed tick, several in a frame: each picture is
        // waited for before the next key.
        const bool grabbed = !g_grabbingVideo->grabNext;
        const bool racing = game != nullptr && game->IsLoaded() && engine.GetCurrentMLP() == game;
        if (phase == 0 && racing)
        {
            // The mission-start hold takes any key; Escape would only end it.
            if (game->holding)
                Tap(kxKey::Space);
            else if (++racingUpdates == 30)
            {
                g_grabbingVideo->grabNext = true; // the race
                phase = 1;
            }
        }
        else if (phase == 1 && grabbed)
        {
            Tap(kxKey::Escape);
            escapedAt = s;
            phase = 2;
        }
        else if (phase == 2 && s > escapedAt + 2.0 && engine.GetCurrentMLP()->fade >= 1.0f)
        {
            menuShown = engine.GetCurrentMLP() == GetMainMenu();
            gameKeptRunning = (game->flags & (kxMLP_UpdateWhenCovered | kxMLP_StayWhenCovered)) ==
                              (kxMLP_UpdateWhenCovered | kxMLP_StayWhenCovered);
            resumeEntry = static_cast<kxCarouselMenu*>(GetMainMenu())->GetCurrent();
            g_grabbingVideo->grabNext = true; // the menu over the race
            phase = 3;
        }
        else if (phase == 3 && grabbed)
        {
            Tap(kxKey::Enter);
            resumedAt = s;
            phase = 4;
        }
        else if (phase == 4 && s > resumedAt + 1.5)
        {
            resumed = engine.GetCurrentMLP() == game;
            g_grabbingVideo->grabNext = true; // the race again
            phase = 5;
        }
        else if (phase == 5 && grabbed)
        {
            engine.SetRunning(false);
            phase = 6;
        }
    }
    int phase = 0;
    int racingUpdates = 0;
    double escapedAt = 0.0;
    double resumedAt = 0.0;
    bool menuShown = false;
    bool gameKeptRunning = false;
    bool resumed = false;
    int32_t resumeEntry = -1;
};

TEST(MenuPlayTest, OptionsVideoPageChangesATextureDetailThatIsSavedAndQuitEndsTheRun)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    // A window size chosen on another display: this one (SDL's offscreen driver) offers no
    // mode, so the first stands in while the choice stays in the file.
    kxSettingsFile settings = FirstStartSettings();
    settings.displayMode = u"640*480@32";
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    ASSERT_EQ(StoredTextureDetail(folder.Read("Misc/Config.RVS")), 2);
    kxDataRootScope scope(folder);
    kxLogCapture log;

    GrabbingProgram<MenuPlayer> program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    EXPECT_EQ(program.Run(3, argv), 0);
    ASSERT_NE(program.input, nullptr);
    const MenuPlayer& player = *program.input;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - player.start).count(), 150.0) << "Quit never ended the run";

    EXPECT_EQ(player.mainMenuEntry, kxMainMenu_Options);
    EXPECT_EQ(player.screens, (std::vector<kxString>{u"Main", u"Main", u"Main", u"Main", u"Options", u"Video", u"Video",
                                                     u"Video", u"Video", u"Options", u"Main", u"Main"}));
    EXPECT_EQ(StoredTextureDetail(folder.Read("Misc/Config.RVS")), 1);
    EXPECT_EQ(StoredDisplayMode(folder.Read("Misc/Config.RVS")), "640*480@32") << "the stored window size was replaced";
    EXPECT_EQ(log.CountContaining(u"not found"), 0) << "every menu file ships";

    ASSERT_EQ(program.grabs.size(), 3u);
    const Picture& menu = program.grabs[0];
    ASSERT_EQ(menu.width, 800);
    ASSERT_EQ(menu.height, 600);
    // The title in gold at the top, the six captions in white down the left, and the current
    // entry's picture in the frame at the right (no background colour there).
    EXPECT_GT(menu.Count(30, 30, 560, 90, IsTitleGold), 3000);
    EXPECT_GT(menu.Count(40, 150, 460, 440, IsCaptionWhite), 2000);
    EXPECT_GT(menu.Count(486, 175, 742, 431, [](uint32_t p) { return Blue(p) > 0x80 || Red(p) > 0x80; }), 20000);
    // The Video page: the captions and their values in a column from x = 135.
    const Picture& video = program.grabs[1];
    EXPECT_GT(video.Count(135, 150, 300, 420, IsCaptionWhite), 300);
    EXPECT_GT(video.Count(385, 150, 600, 420, IsCaptionWhite), 150);
    // The selected line (Texture detail) at the low point of its blink: its caption and value
    // still stand out in full strength (gold), not faded to the grey of the disabled Adapter line.
    EXPECT_EQ(player.selectedText, kxString(u"Texture detail"));
    const Picture& blink = program.grabs[2];
    const kxRect& line = player.selectedLine;
    const auto strong = [](uint32_t p) { return Red(p) > 0xD0 && Green(p) > 0x90; };
    const auto grey = [](uint32_t p) { return Red(p) > 0x60 && Red(p) < 0xA0 && Blue(p) > Red(p); };
    EXPECT_GT(blink.Count(line.left - 2, line.top + 2, line.right, line.bottom + 2, strong), 20);
    EXPECT_GT(blink.Count(385, line.top + 2, 600, line.bottom + 2, strong), 10) << "the value";
    EXPECT_LT(blink.Count(line.left - 2, line.top + 2, line.right, line.bottom + 2, grey), 20);
}

TEST(MenuPlayTest, EscapeInTheRaceShowsTheMainMenuOverTheGameAndResumeReturnsToIt)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    GrabbingProgram<EscapePlayer> program;
    EXPECT_EQ(RunQuickStart(program), 0);
    ASSERT_NE(program.input, nullptr);
    const EscapePlayer& player = *program.input;
    ASSERT_EQ(player.phase, 6) << "the race never started, or the menu never left";
    EXPECT_TRUE(player.menuShown);
    EXPECT_TRUE(player.gameKeptRunning);
    EXPECT_EQ(player.resumeEntry, kxMainMenu_Resume);
    EXPECT_TRUE(player.resumed);

    ASSERT_EQ(program.grabs.size(), 3u);
    const Picture& race = program.grabs[0];
    const Picture& menu = program.grabs[1];
    const Picture& back = program.grabs[2];
    ASSERT_EQ(menu.width, 800);
    ASSERT_EQ(menu.height, 600);
    // Never a blank window: the menu's title and captions cover the race.
    EXPECT_GT(menu.Count(30, 30, 560, 90, IsTitleGold), 3000);
    EXPECT_GT(menu.Count(40, 150, 460, 440, IsCaptionWhite), 2000);
    EXPECT_LT(race.Count(30, 30, 560, 90, IsTitleGold), 1000);
    EXPECT_LT(back.Count(30, 30, 560, 90, IsTitleGold), 1000) << "the race is shown again";
}

} // namespace
