// The front end's screens as BuildFrontEnd makes them: the carousel menus' navigation, Escape and
// picture cross-fade, the option pages' layout and widgets, the Video page's dependent choices,
// the settings save after a burst of changes, and the testers' LOADSCRIPT on the main menu.
#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/input/Input.h"
#include "frontend/CarouselMenu.h"
#include "frontend/LoadScreen.h"
#include "frontend/MenuWidgets.h"
#include "frontend/OptionPages.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/frontend/TestKeys.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullDevices.h"
#include "tests/support/ScriptedInput.h"

#include <gtest/gtest.h>

namespace
{
// Drives the front end's screens by hand, without the engine's main loop, and checks what they
// select, show, store and switch to. The fixture puts null devices into the shared front end
// devices, which has to happen before a test calls BuildFrontEnd. Frame then updates the input and
// steps one given screen, and Tap presses and releases a key over two such frames. Screen changes
// are read from the engine, option changes from the options and the config. At the end the screens
// go first, then the front end, then the devices they point to.
constexpr int32_t kKeyA = 30;

// A device with shaders of the given level.
class ShaderVideo : public kxNullVideo
{
public:
    // Sets the base class's shader level. The fixture's 30 leaves the shader choices usable, while
    // 0 makes the option page disable them.
    explicit ShaderVideo(int32_t level) { m_pixelShaderVersion = level; }
};

class MenuScreensTest : public FrontEndTest
{
protected:
    MenuScreensTest()
    {
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices.input = &input;
        devices.overlay = &overlay;
        devices.font = &font;
        devices.video = &shaderVideo;
        // Captures the fixture, not a copy of the number, so a test that changes frameTime changes
        // the step the screens see from the next frame on.
        devices.frameTime = [this] { return frameTime; };
        kxEngine::Get().SwitchMLP(nullptr, false);
        kxEngine::Get().SwitchMLP(nullptr, false);
    }

    ~MenuScreensTest() override
    {
        // As the program ends: no screen, stacked or in front, is left pointing at a screen that
        // goes (a test that opened a page has the main menu on the stack).
        kxEngine::Get().ReleaseScreens();
        ReleaseFrontEnd(); // before this fixture's devices go
    }

    // The input is updated first so that a key pressed just before is seen by this frame's Input.
    // Only the given screen is stepped: a screen the engine switches to stays still until it is
    // passed in itself.
    void Frame(kxMLP& screen)
    {
        input.Update(frameTime);
        screen.Input();
        screen.Update();
    }

    // The second frame lets the screen see the key up, so the next tap of the same key counts as a
    // new press. A tap therefore also advances animations by two frame times, 0.04 s by default.
    void Tap(kxMLP& screen, int32_t code)
    {
        input.Press(code);
        Frame(screen);
        input.Release(code);
        Frame(screen);
    }

    // The cast is unchecked, so BuildFrontEnd must have made the menu first.
    kxMainMenu& MainMenu() { return *static_cast<kxMainMenu*>(GetMainMenu()); }

    kxNullInput input;
    kxNullOverlay overlay;
    kxNullFont font{8.0f, 12};
    ShaderVideo shaderVideo{30};
    float frameTime = 0.02f;
};

TEST_F(MenuScreensTest, LayoutPlacesAColumnAroundTheMiddleAndGivesEscapeToTheLastItem)
{
    // Items are 18 apart and their tops are centred on 268: six items span 5 * 18 = 90, which
    // gives 268 - 45 = 223 to 268 + 45 = 313. The same sum gives 160 to 376 for thirteen and 241
    // to 295 for four.
    struct Case
    {
        int32_t items;
        int32_t firstY;
        int32_t lastY;
    };
    for (const Case& c : {Case{6, 223, 313}, Case{13, 160, 376}, Case{4, 241, 295}})
    {
        SCOPED_TRACE(c.items);
        // Declared before the page, so it outlives the back button that keeps a pointer to it.
        kxByteOption back(1);
        kxMenu page(u"Page", u"Options.KXT");
        // One label fewer than the item count leaves the last place to the back button, the item
        // that is given Escape.
        for (int32_t i = 0; i + 1 < c.items; ++i)
            page.AddItem(std::make_unique<kxMenuLabel>(kxString(), false));
        page.AddItem(std::make_unique<kxMenuBackButton>(u"Back", &back));
        LayoutMenuItems(page);
        EXPECT_EQ(page.GetItem(0)->rect.top, c.firstY);
        EXPECT_EQ(page.GetItem(0)->rect.left, 135);
        EXPECT_EQ(page.GetItem(c.items - 1)->rect.top, c.lastY);

        // Escape runs the back button: its option is written true.
        back.value = 0;
        page.Open();
        Tap(page, kEscape);
        EXPECT_EQ(back.value, 1);
    }
}

TEST_F(MenuScreensTest, MainMenuSkipsAHiddenResumeEntry)
{
    BuildFrontEnd();
    kxMainMenu& menu = MainMenu();
    kxEngine::Get().SwitchMLP(&menu, true);
    ASSERT_EQ(menu.GetCurrent(), kxMainMenu_Resume);

    // The menu starts on the hidden entry; it is the first input step, not the switch to the menu,
    // that moves on to the next visible one.
    Frame(menu);
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_SinglePlayer) << "the first input leaves the hidden entry";
    // Up from the first visible entry wraps past the hidden one to the last. Once a game can be
    // resumed, the same key stops at Resume.
    Tap(menu, kUp);
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_Quit);
    Tap(menu, kDown);
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_SinglePlayer);

    SetGameResumable(true);
    Tap(menu, kUp);
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_Resume);
}

TEST_F(MenuScreensTest, InTestModeTheMainMenusLoadScriptPutsTheNamedMissionBehindALoadingScreen)
{
    BuildFrontEnd();
    EXPECT_EQ(MainMenu().GetCommands().count(u"LOADSCRIPT"), 0u) << "a player's main menu has no LOADSCRIPT";
    // The command is there or not depending on the mode at the time the menu is built, so the menu
    // has to be released and built again in test mode.
    ReleaseFrontEnd();

    // The destructor puts the mode back even when a failed ASSERT leaves the test early, so later
    // tests do not run in test mode.
    struct TestMode
    {
        TestMode() { g_kxTestMode = 1; }
        ~TestMode() { g_kxTestMode = 0; }
    } testMode;
    BuildFrontEnd();
    ASSERT_TRUE(MainMenu().ExecuteCommand(u"LOADSCRIPT", u"Chase"));
    kxEngine& engine = kxEngine::Get();
    auto* loading = dynamic_cast<kxLoadScreen*>(engine.GetCurrentMLP());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->scriptPath, kxString(u"Scripts\\Chase.kxScript"));
    EXPECT_EQ(loading->worldPath, kxString(u"Maps\\World.KXW"));
    // The engine must let go of the loading screen before it is deleted below.
    engine.SwitchMLP(nullptr, false);
    engine.SwitchMLP(nullptr, false);
    delete loading;
}

TEST_F(MenuScreensTest, ALoadScriptOfAMissingScriptIsLoggedAndLeadsBackToTheMainMenu)
{
    struct TestMode
    {
        TestMode() { g_kxTestMode = 1; }
        ~TestMode() { g_kxTestMode = 0; }
    } testMode;
    BuildFrontEnd();
    kxLogCapture log;
    ASSERT_TRUE(MainMenu().ExecuteCommand(u"LOADSCRIPT", u"NoSuchMission"));
    kxEngine& engine = kxEngine::Get();
    auto* loading = dynamic_cast<kxLoadScreen*>(engine.GetCurrentMLP());
    ASSERT_NE(loading, nullptr);
    // A loading screen does nothing until it is fully shown; setting the fade to 1 makes the next
    // update its first real step.
    loading->fade = 1.0f;
    loading->UpdateFrame(0.1f);
    EXPECT_EQ(log.CountContaining(u"Scripts\\NoSuchMission.kxScript does not exist"), 1);
    EXPECT_EQ(engine.GetCurrentMLP(), GetMainMenu());
    // The loading screen may still be updated after it has given up. It must neither log again nor
    // begin to load.
    loading->UpdateFrame(0.1f);
    EXPECT_EQ(loading->GetProgress(), 0.0f) << "nothing of the game was loaded or reset";
    EXPECT_EQ(log.CountContaining(u"does not exist"), 1) << "said once";
    engine.ReleaseScreens(); // the loading screen deletes itself
}

// The menu opens over the game before the game gives the display back to the menus' size: the
// reset keeps the caption images but loses what was drawn into them.
TEST_F(MenuScreensTest, CaptionsAreDrawnAgainAfterTheDeviceIsReset)
{
    shaderVideo.CreateOrReset(nullptr, {1024, 768}, nullptr);
    BuildFrontEnd();
    kxMainMenu& menu = MainMenu();
    kxEngine::Get().SwitchMLP(&menu, true);
    // Two frames get the first drawing of the captions out of the way, so the third holds just the
    // texts drawn in every frame. That count is the baseline for the frame after the reset.
    Frame(menu);
    Frame(menu);
    overlay.texts.clear();
    Frame(menu);
    const size_t everyFrame = overlay.texts.size();

    overlay.texts.clear();
    shaderVideo.CreateOrReset(nullptr, {800, 600}, nullptr);
    Frame(menu);
    // Redrawing adds at least one text for each entry except the hidden Resume: with six entries,
    // five more than the baseline. The loop below leaves Resume out for the same reason.
    EXPECT_GE(overlay.texts.size(), everyFrame + static_cast<size_t>(menu.GetEntryCount() - 1));
    for (int32_t i = kxMainMenu_SinglePlayer; i < menu.GetEntryCount(); ++i)
        EXPECT_NE(menu.GetEntry(i).caption, nullptr) << i;
}

TEST_F(MenuScreensTest, EscapeLeavesTheOptionsAndCreditsButNotAMainMenuWithoutAGame)
{
    BuildFrontEnd();
    kxEngine& engine = kxEngine::Get();

    engine.SwitchMLP(GetMainMenu(), true);
    // One frame moves the menu off the hidden Resume entry, so the check after Escape shows that
    // the key changed neither the screen nor the entry.
    Frame(*GetMainMenu());
    Tap(*GetMainMenu(), kEscape);
    EXPECT_EQ(engine.GetCurrentMLP(), GetMainMenu());
    EXPECT_EQ(MainMenu().GetCurrent(), kxMainMenu_SinglePlayer);

    for (kxMLP* screen : {GetOptionsMenu(), GetCreditsScreen()})
    {
        SCOPED_TRACE(screen->name.ToUtf8());
        engine.SwitchMLP(screen, true);
        Tap(*screen, kEscape);
        EXPECT_EQ(engine.GetCurrentMLP(), GetMainMenu());
        // A fade of 0 is the start of a fade-in; a plain switch would not show the cross-fade.
        EXPECT_EQ(GetMainMenu()->fade, 0.0f) << "pushed with a cross-fade";
    }
    EXPECT_EQ(static_cast<kxCarouselMenu*>(GetOptionsMenu())->GetCurrent(), 3);
}

TEST_F(MenuScreensTest, PointingAtACaptionMakesItCurrentAndAClickRunsIt)
{
    kxScriptedInput mouse;
    mouse.Init(nullptr, false);
    GetFrontEndDevices().input = &mouse;
    const char* const captions[] = {"Resume", "Single Player", "Multiplayer", "Options", "Credits", "Quit"};
    // Gives the six captions real texts, in the order of the menu's entries, because the area that
    // can be pointed at depends on the caption's width.
    for (int32_t i = 0; i < 6; ++i)
        texts[700 + i] = captions[i];
    BuildFrontEnd();
    kxMainMenu& menu = MainMenu();
    kxEngine& engine = kxEngine::Get();
    engine.SwitchMLP(&menu, true);
    // Does what Frame does, but with the local scripted device, since Frame updates the fixture's
    // own input.
    auto frame = [&] {
        mouse.Update(frameTime);
        menu.Input();
        menu.Update();
    };
    // 100 frames of 0.02 s are two seconds. The rectangle is taken after that because it moves
    // along with its caption.
    for (int32_t i = 0; i < 100; ++i)
        frame(); // the captions slide in
    const kxFloatRect options = menu.EntryRect(kxMainMenu_Options);
    ASSERT_GT(options.x1 - options.x0, 40.0f) << "the caption image holds its text";
    const int32_t x = static_cast<int32_t>((options.x0 + options.x1) / 2);
    const int32_t y = static_cast<int32_t>((options.y0 + options.y1) / 2);

    // The cursor position and the relative motion are set separately, so each movement in this
    // test gives both.
    mouse.MoveCursor(x, y);
    mouse.MoveMouse(2, 0);
    frame();
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_Options);
    EXPECT_EQ(engine.GetCurrentMLP(), &menu) << "pointing alone runs nothing";

    // The keys move on from the entry the pointer rests on, and a nudge of the pointer on that
    // entry leaves their choice; moving onto it again takes it back.
    const auto tap = [&](int32_t key) {
        mouse.Press(key);
        frame();
        mouse.Release(key);
        frame();
    };
    tap(kxKey::Down);
    ASSERT_EQ(menu.GetCurrent(), kxMainMenu_Credits);
    // One pixel further is still on Options, so the pointer has not entered a new entry and the
    // key's choice of Credits stands.
    mouse.MoveCursor(x + 1, y);
    mouse.MoveMouse(1, 0);
    frame();
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_Credits);
    mouse.MoveCursor(x, y);
    mouse.MoveMouse(-1, 0);
    // The nudge back and the key fall into the same frame: the key moves on from Credits to Quit,
    // and the pointer does not pull the choice back to Options.
    tap(kxKey::Down);
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_Quit);
    mouse.MoveCursor(2, 2);
    mouse.MoveMouse(-x, -y);
    // The menu needs a frame with the pointer away from the entry, or the return would look like
    // another nudge on it.
    frame();
    mouse.MoveCursor(x, y);
    mouse.MoveMouse(x, y);
    frame();
    EXPECT_EQ(menu.GetCurrent(), kxMainMenu_Options);

    // A click on the resting pointer runs the entry under it, whether the button is still down
    // at the frame's end or was let go within the frame (a click shorter than a frame).
    for (const bool withinOneFrame : {false, true})
    {
        // The first pass ended in the options menu, so the second has to bring the main menu back
        // and wait for its captions again.
        if (engine.GetCurrentMLP() != &menu)
        {
            engine.SwitchMLP(&menu, true);
            for (int32_t i = 0; i < 100; ++i)
                frame(); // the captions slide in again
        }
        mouse.Press(kxKey::FirstMouseButton);
        // Pressed and released before the update, the button is already up when the menu looks.
        // The click must count from the press, not from the held state.
        if (withinOneFrame)
            mouse.Release(kxKey::FirstMouseButton);
        frame();
        if (!withinOneFrame)
            mouse.Release(kxKey::FirstMouseButton);
        EXPECT_EQ(engine.GetCurrentMLP(), GetOptionsMenu()) << (withinOneFrame ? "within one frame" : "held");
    }
    // The local device ends with this test while the fixture still has the front end to release,
    // so the shared pointer goes back to the fixture's input.
    GetFrontEndDevices().input = &input;
}

TEST_F(MenuScreensTest, AtMostFivePicturesCrossFadeAndAShownOneIsLeftAlone)
{
    BuildFrontEnd();
    kxMainMenu& menu = MainMenu();
    kxEngine::Get().SwitchMLP(&menu, true);
    // Twelve taps take 12 * 0.04 = 0.48 s, which brings in pictures faster than old ones fade out,
    // so the list reaches its limit of five and has to stay there.
    for (int32_t i = 0; i < 12; ++i)
    {
        Tap(menu, kDown);
        EXPECT_LE(menu.GetPictureFades().size(), 5u);
    }
    EXPECT_EQ(menu.GetPictureFades().size(), 5u);
    // Two seconds without input let the old pictures fade out and leave the list, down to the one
    // of the current entry.
    for (int32_t i = 0; i < 100; ++i)
        Frame(menu);
    ASSERT_EQ(menu.GetPictureFades().size(), 1u);
    EXPECT_EQ(menu.GetPictureFades()[0].entry, menu.GetCurrent());
    // The captions have slid in, and only the current one stands out.
    for (int32_t i = 0; i < menu.GetEntryCount(); ++i)
    {
        EXPECT_NEAR(menu.GetEntry(i).x, 0.0f, 1.0f);
        EXPECT_NEAR(menu.GetEntry(i).scale, i == menu.GetCurrent() ? 1.15f : 1.0f, 0.01f);
    }
}

TEST_F(MenuScreensTest, ShaderDetailDecidesWhetherTheCarLightsChoiceApplies)
{
    BuildFrontEnd();
    kxOptions& options = GetOptions();
    auto* carLights = dynamic_cast<kxMenuChoice*>(options.carLights.widget);
    auto* shaderDetail = dynamic_cast<kxMenuChoice*>(options.shaderDetail.widget);
    ASSERT_NE(carLights, nullptr);
    ASSERT_NE(shaderDetail, nullptr);
    EXPECT_TRUE(carLights->IsEnabled());

    // Two steps back bring the shader detail to 0, the value at which car lights stop applying.
    shaderDetail->Previous();
    shaderDetail->Previous();
    EXPECT_EQ(options.shaderDetail.value, 0);
    EXPECT_FALSE(carLights->IsEnabled());
    // What is drawn is kept apart from what is stored. The stored 2 is untouched, so one step up
    // in shader detail shows it again.
    EXPECT_EQ(carLights->DrawnIndex(), 0) << "shows its first text while it does not apply";
    EXPECT_EQ(options.carLights.value, 2) << "the stored value stays";

    shaderDetail->Next();
    EXPECT_TRUE(carLights->IsEnabled());
    EXPECT_EQ(carLights->DrawnIndex(), 2);
}

TEST_F(MenuScreensTest, ADeviceWithoutShadersDisablesBothShaderChoices)
{
    ShaderVideo noShaders(0);
    // Set before BuildFrontEnd, because the page has to find this device when it decides which
    // choices are enabled.
    GetFrontEndDevices().video = &noShaders;
    BuildFrontEnd();
    auto* shaderDetail = dynamic_cast<kxMenuChoice*>(GetOptions().shaderDetail.widget);
    auto* carLights = dynamic_cast<kxMenuChoice*>(GetOptions().carLights.widget);
    ASSERT_NE(shaderDetail, nullptr);
    EXPECT_FALSE(shaderDetail->IsEnabled());
    EXPECT_FALSE(carLights->IsEnabled());
    EXPECT_EQ(shaderDetail->DrawnIndex(), 0);
    // The device is local and ends before the fixture's destructor runs, so the front end that
    // refers to it is released here.
    ReleaseFrontEnd(); // before the device goes
}

TEST_F(MenuScreensTest, SeveralChangesWithinATenthOfASecondAreSavedOnce)
{
    BuildFrontEnd();
    kxConfig& config = GetConfig();
    // One second is longer than the 0.1 s delay, so a save already pending happens now and is not
    // counted below.
    config.StepSaveDelay(1.0f); // whatever start-up armed
    kxOptions& options = GetOptions();
    auto* gamma = dynamic_cast<kxMenuChoice*>(options.gammaBlack.widget);
    auto* texture = dynamic_cast<kxMenuChoice*>(options.textureDetail.widget);
    auto* volume = dynamic_cast<kxMenuSlider*>(options.effectsVolume.widget);
    ASSERT_TRUE(gamma && texture && volume);

    int32_t saves = 0;
    gamma->Next();
    // StepSaveDelay returns true in the step that saves. Each change starts the 0.1 s anew;
    // without that, the third step would reach 0.12 s and save too early.
    saves += config.StepSaveDelay(0.04f);
    texture->Previous();
    saves += config.StepSaveDelay(0.04f);
    volume->SetValue(0.25f);
    saves += config.StepSaveDelay(0.04f);
    gamma->Next();
    EXPECT_EQ(saves, 0);
    // 0.4 s without a change: the delay runs out in the third step, and the remaining steps must
    // not save again.
    for (int32_t frame = 0; frame < 10; ++frame)
        saves += config.StepSaveDelay(0.04f);
    EXPECT_EQ(saves, 1);

    // What was saved is what the pages show.
    ResetFrontEnd();
    GetConfig().LoadOrDefaults();
    EXPECT_EQ(GetOptions().gammaBlack.value, 12);
    EXPECT_EQ(GetOptions().textureDetail.value, 1);
    EXPECT_FLOAT_EQ(GetOptions().effectsVolume.value, 0.25f);
}

TEST_F(MenuScreensTest, ChoicesStepThroughEnabledTextsAndStopAtTheirEndsWithoutWrap)
{
    struct Case
    {
        const char* name;
        bool wrap;
        int32_t start;
        bool forwards;
        int32_t expected;
    };
    // Text 1 is disabled in all cases, so a step forwards from 0 lands on 2 and a step back from 2
    // lands on 0. Without wrap, a step at an end keeps the value.
    const Case cases[] = {
        {"wraps forwards", true, 3, true, 0},   {"wraps backwards", true, 0, false, 3},
        {"stops at the end", false, 3, true, 3}, {"stops at the start", false, 0, false, 0},
        {"skips a disabled text", true, 0, true, 2}, {"skips it backwards", false, 2, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t writes = 0;
        kxIntOption option(c.start, [&](int32_t&) { ++writes; });
        kxMenuChoice choice(u"Choice", {u"a", u"b", u"c", u"d"}, &option);
        // Building the choice may already have written the option, so the count starts after it.
        writes = 0;
        choice.wrap = c.wrap;
        choice.SetTextEnabled(1, false);
        if (c.forwards)
            choice.Next();
        else
            choice.Previous();
        EXPECT_EQ(option.value, c.expected);
        // A step that cannot move must not write, since a write runs the option's callback.
        EXPECT_EQ(writes, c.expected != c.start ? 1 : 0);
    }
    // A value from a damaged file draws nothing and steps from the nearest end.
    kxIntOption damaged(57);
    // 57 is far beyond the two texts. The nearest end is text 1, and Next from there gives 0.
    kxMenuChoice choice(u"Choice", {u"a", u"b"}, &damaged);
    EXPECT_EQ(choice.DrawnIndex(), -1);
    choice.Next();
    EXPECT_EQ(damaged.value, 0);
}

TEST_F(MenuScreensTest, CapturingAKeyTakesItFromOtherActionsAndFromTheOtherColumn)
{
    BuildFrontEnd();
    kxMenu& page = *GetControlsPage();
    kxEngine::Get().SwitchMLP(&page, true);
    kxOptions& options = GetOptions();
    auto* accelerate = dynamic_cast<kxMenuKeyBinding*>(options.bindings[0].widget);
    ASSERT_NE(accelerate, nullptr);
    ASSERT_EQ(page.GetItem(2), accelerate);
    ASSERT_TRUE(page.Select(2));
    ASSERT_EQ(options.bindings[6].value.primary, kKeyA) << "the default keyboard set binds A to action 6";

    options.chosenColumn = 0;
    // Enter starts the capture, and its release in the tap's second frame must not end it. The
    // next key pressed is the one that is bound.
    Tap(page, kEnter);
    ASSERT_TRUE(accelerate->IsCapturing());
    Tap(page, kKeyA);
    EXPECT_FALSE(accelerate->IsCapturing());
    EXPECT_EQ(options.bindings[0].value.primary, kKeyA);
    EXPECT_EQ(options.bindings[6].value.primary, -1);
    // The captured key is also in the current stored set, not just in the option shown on the
    // page.
    EXPECT_EQ(GetConfig().CurrentBindingSet()->pairs[0].primary, kKeyA);

    // The secondary column captures the primary's code: it stays empty.
    options.chosenColumn = 1;
    Tap(page, kEnter);
    Tap(page, kKeyA);
    EXPECT_EQ(options.bindings[0].value.primary, kKeyA);
    EXPECT_EQ(options.bindings[0].value.secondary, -1);

    // Escape is captured like any key: while capturing the page's hot keys are off.
    Tap(page, kEnter);
    Tap(page, kEscape);
    // Had the page's Escape still been active, the tap would have run the back button instead of
    // binding the key.
    EXPECT_EQ(options.bindings[0].value.secondary, kEscape);
    EXPECT_FALSE(accelerate->IsCapturing());
}

TEST_F(MenuScreensTest, ASliderHeldRightForHalfASecondMovesByHalf)
{
    BuildFrontEnd();
    kxMenu& page = *GetAudioPage();
    page.Open();
    auto* music = dynamic_cast<kxMenuSlider*>(GetOptions().musicVolume.widget);
    ASSERT_NE(music, nullptr);
    music->SetValue(0.2f);
    ASSERT_TRUE(page.Select(1));
    frameTime = 0.05f;
    // Held with Press instead of Tap, which would release it after one frame. Ten frames of 0.05 s
    // make 0.5 s, and at one full range per second the slider goes from 0.2 to 0.7.
    input.Press(kRight);
    for (int32_t frame = 0; frame < 10; ++frame)
        Frame(page);
    EXPECT_NEAR(GetOptions().musicVolume.value, 0.7f, 1e-4f);
    // Moving the slider also changes the music group's volume at once, without waiting for the
    // settings to be saved.
    EXPECT_NEAR(GetSoundGroups().music.GetVolume(), 0.7f, 1e-4f);
}

} // namespace
