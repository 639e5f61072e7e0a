// The menus as a player uses them, on the shipped program and data (SDL offscreen, the real
// video device): from the main menu (Down, Down and Enter with the pointer resting on Single
// Player, stirring a pixel at every update) through Options to the Video page, a setting changed (its
// line seen at the low point of its blink), back out and Quit, with the setting in
// "Misc\Config.RVS" afterwards (and the window size stored there, one this display lacks, kept);
// in windows of 640 x 480 and 1280 x 720 chosen for the game the whole main menu shows scaled
// with its shape kept and a pointer resting in it takes no choice from the keys; and in the
// quick start's race, Escape shows the main menu over the game and its Resume entry returns to
// the race. What the player sees is read back from the presented frames and the window.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/Window.h"
#include "engine/input/Input.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/Menu.h"
#include "frontend/Options.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/app/StoredSettings.h"
#include "tests/app/WindowSizes.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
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

// A display that offers the Video page's usual window sizes (SDL's offscreen driver offers none).
class WindowSizesVideo : public GrabbingVideo
{
public:
    using GrabbingVideo::GrabbingVideo;
    void CreateOrReset(kxWindow* window, VideoSize size, std::vector<kxTexture*>* backBuffers) override
    {
        GrabbingVideo::CreateOrReset(window, size, backBuffers);
        m_displayModes = {{1280, 720, 32}, {1024, 768, 32}, {800, 600, 32}, {640, 480, 32}};
    }
};

template <class Player>
class WindowSizesProgram : public GrabbingProgram<Player>
{
protected:
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        g_grabbingVideo = new WindowSizesVideo(this->grabs);
        return std::make_unique<kxVideoAdapter>(g_grabbingVideo,
                                                [](kxVideo* device) { return CreateOverlay2D(device); });
    }
};

// The main menu in the window: the pointer comes to rest in the middle of it, the whole frame is
// kept as the window shows it, Down four times, then the pointer moves onto Credits (a window
// point found by the window's own scale) and the run ends.
class RestingPointerPlayer : public PlayerInput
{
public:
    void Play(double) override
    {
        kxEngine& engine = kxEngine::Get();
        auto* menu = static_cast<kxCarouselMenu*>(GetMainMenu());
        kxWindow* window = engine.GetWindow();
        if (engine.GetCurrentMLP() != menu || menu->fade < 1.0f || window == nullptr)
            return;
        // The captions slide in past their places and ease back: one easing back under the
        // pointer as it comes to rest would rightly take the choice. On a busy machine the fade
        // ends long before they are home.
        for (int32_t i = 0; i < menu->GetEntryCount(); ++i)
            if (std::abs(menu->GetEntry(i).x) > 1.0f)
                return;
        const int step = m_updates++;
        const kxPicturePlacement picture = FitPicture(800, 600, window->clientWidth, window->clientHeight);
        if (step == 0)
        {
            MoveCursor(window->clientWidth / 2, window->clientHeight / 2);
            MoveMouse(3, 2);
        }
        else if (step == 4)
        {
            windowWidth = window->clientWidth;
            windowHeight = window->clientHeight;
            start = menu->GetCurrent();
            g_grabbingVideo->KeepNextWindowPicture();
            g_grabbingVideo->grabNext = true;
        }
        else if (step == 5)
        {
            shown.width = g_grabbingVideo->GetWindowPictureSize().width;
            shown.height = g_grabbingVideo->GetWindowPictureSize().height;
            shown.pixels = g_grabbingVideo->GetWindowPicture();
        }
        else if (step >= 6 && step < 18 && (step - 6) % 3 == 0)
        {
            Stroke(kxKey::Down);
        }
        else if (step >= 6 && step < 18 && (step - 6) % 3 == 2)
        {
            afterDowns.push_back(menu->GetCurrent());
        }
        else if (step == 18)
        {
            const kxFloatRect credits = menu->EntryRect(kxMainMenu_Credits);
            MoveCursor(static_cast<int32_t>(picture.left + (credits.x0 + 10.0f) * picture.width / 800.0f),
                       static_cast<int32_t>(picture.top + (credits.y0 + credits.y1) / 2.0f * picture.height / 600.0f));
            MoveMouse(1, 0);
        }
        else if (step == 20)
        {
            pointedAt = menu->GetCurrent();
            engine.SetRunning(false);
        }
    }

    int32_t windowWidth = 0, windowHeight = 0;
    int32_t start = -1;
    std::vector<int32_t> afterDowns;
    int32_t pointedAt = -1;
    Picture shown; // the whole window as it was shown

private:
    int m_updates = 0;
};

class MenuWindowTest : public testing::TestWithParam<WindowSize>
{
};

// The window the Video page chose shows the whole 800 x 600 menu as large as fits with its shape
// kept, and the pointer resting in it takes no choice from the keys; moving it onto a caption
// takes that one.
TEST_P(MenuWindowTest, ShowsTheWholeMenuScaledAndAPointerAtRestLeavesTheKeysChoice)
{
    const WindowSize size = GetParam();
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.displayMode = size.mode;
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);

    WindowSizesProgram<RestingPointerPlayer> program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    EXPECT_EQ(program.Run(3, argv), 0);
    ASSERT_NE(program.input, nullptr);
    const RestingPointerPlayer& player = *program.input;
    ASSERT_GE(player.pointedAt, 0) << "the main menu was not played to its end";
    EXPECT_EQ(player.windowWidth, size.width);
    EXPECT_EQ(player.windowHeight, size.height);

    // The keys alone move the choice, one entry a tap; the pointer takes Credits once it moves there.
    EXPECT_EQ(player.start, kxMainMenu_SinglePlayer);
    EXPECT_EQ(player.afterDowns, (std::vector<int32_t>{kxMainMenu_Multiplayer, kxMainMenu_Options,
                                                       kxMainMenu_Credits, kxMainMenu_Quit}));
    EXPECT_EQ(player.pointedAt, kxMainMenu_Credits);

    // The frame the window showed: the 800 x 600 menu as the back buffer holds it, scaled whole
    // into the window with black bands beside it.
    ASSERT_EQ(program.grabs.size(), 1u);
    const Picture& menu = program.grabs[0];
    ASSERT_EQ(menu.width, 800);
    ASSERT_EQ(menu.height, 600);
    const Picture& shown = player.shown;
    KeepPicture("KX_MENU_PICTURES", shown, "main menu in " + std::to_string(size.width) + "x" +
                                               std::to_string(size.height));
    ASSERT_EQ(shown.width, size.width);
    ASSERT_EQ(shown.height, size.height);
    ASSERT_EQ(shown.pixels.size(), static_cast<size_t>(size.width) * size.height);
    EXPECT_GT(menu.Count(30, 30, 560, 90, IsTitleGold), 3000) << "the menu itself";
    const kxPicturePlacement at = FitPicture(800, 600, size.width, size.height);
    EXPECT_NEAR(at.width / at.height, 800.0f / 600.0f, 0.001f) << "the menu's shape";
    // Every menu pixel of a grid over the whole 800 x 600 is where the scale puts it, each
    // colour within a little of the menu's (the scaling blends neighbours).
    const auto near = [](uint32_t a, uint32_t b) {
        return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b)) < 90;
    };
    int32_t samples = 0, matching = 0;
    for (int32_t y = 5; y < 600; y += 10)
        for (int32_t x = 5; x < 800; x += 10)
        {
            const int32_t wx = static_cast<int32_t>(at.left + (x + 0.5f) * at.width / 800.0f);
            const int32_t wy = static_cast<int32_t>(at.top + (y + 0.5f) * at.height / 600.0f);
            ++samples;
            matching += near(shown.At(wx, wy), menu.At(x, y)) ? 1 : 0;
        }
    EXPECT_GT(matching, samples * 95 / 100) << matching << " of " << samples << " menu points shown in place";
    // Outside the picture the window is black.
    const auto lit = [](uint32_t p) { return Red(p) + Green(p) + Blue(p) > 30; };
    const int32_t left = static_cast<int32_t>(at.left), right = static_cast<int32_t>(at.left + at.width);
    EXPECT_EQ(shown.Count(0, 0, left, size.height, lit) + shown.Count(right, 0, size.width, size.height, lit), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MenuWindowTest,
                         testing::Values(WindowSize{u"640*480@32", 640, 480}, WindowSize{u"1280*720@32", 1280, 720}),
                         WindowSizeName);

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
