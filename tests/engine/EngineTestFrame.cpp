/*
 * Tests what one engine frame does and in which order: tick the timer, step the input, update,
 * draw, present, and sleep if a rule asks for it. The rig supplies a clock that moves by
 * stepMilliseconds at each tick and records sleeps instead of waiting, while JournalScreen notes
 * the calls it gets. Many tests clear the journal just before the frame they examine, since
 * switching and pushing screens leaves entries too. The later tests cover the screen stack, the
 * end of a run and stop signals.
 */
#include "tests/engine/EngineTestSupport.h"

#include "tests/support/StopSignalScope.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>

namespace
{
TEST(EngineFrameTest, SmoothedTimeUsesTheNewestTicksWeightedByHalves)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);

    // Depth 1: the last tick times the scale.
    rig.stepMilliseconds = 30;
    rig.engine.Frame();
    // 30 ms at scale 1, and the screen is given the same time as the engine reports.
    EXPECT_FLOAT_EQ(rig.engine.GetFrameTime(), 0.03f);
    EXPECT_FLOAT_EQ(game.activeTime, 0.03f);

    // Depth 2 over 0.03 then 0.06: (0.06 + 0.5 x 0.03) / 1.5.
    rig.engine.SetSmoothingDepth(2);
    rig.stepMilliseconds = 60;
    rig.engine.Frame();
    EXPECT_NEAR(rig.engine.GetFrameTime(), 0.05f, 1e-6f);

    // The game screen raises the depth up to 10; ten equal ticks (the ring wraps) give the tick.
    for (int depth = 3; depth <= 12; ++depth)
        rig.engine.SetSmoothingDepth(depth);
    // The loop asks for up to 12, and the depth stays at its limit of 10.
    EXPECT_EQ(rig.engine.GetSmoothingDepth(), 10);
    rig.stepMilliseconds = 20;
    // Thirteen frames are more than the ten ticks in use, so the earlier 30 and 60 ms have left
    // the average and only equal ticks remain.
    for (int i = 0; i < 13; ++i)
        rig.engine.Frame();
    EXPECT_NEAR(rig.engine.GetFrameTime(), 0.02f, 1e-6f);

    // The time scale multiplies both times; back to depth 1 the last tick alone counts.
    rig.engine.SetTimeScale(2.0f);
    rig.engine.SetSmoothingDepth(1);
    rig.stepMilliseconds = 50;
    rig.engine.Frame();
    // 0.05 s times 2. The raw time is scaled as well and leaves out only the smoothing.
    EXPECT_NEAR(rig.engine.GetFrameTime(), 0.1f, 1e-6f);
    EXPECT_NEAR(rig.engine.GetRawFrameTime(), 0.1f, 1e-6f);
}

TEST(EngineFrameTest, SleepRules)
{
    struct Case
    {
        const char* name;
        bool foreground;
        float sleepTime;
        uint32_t tickMilliseconds;
        std::vector<float> sleeps;
    };
    // A background window sleeps 0.05 s after a 20 ms tick but not after a 150 ms one, which is
    // slow enough already. A sleep time of -1 means none, while 0 still makes the call. When both
    // rules apply there are two sleeps, the background one first, and not one sleep of 0.3 s.
    const Case cases[] = {
        {"foreground, fast", true, -1.0f, 20, {}},
        {"background, fast", false, -1.0f, 20, {0.05f}},
        {"background, slow", false, -1.0f, 150, {}},
        {"SLEEPTIME 0 still sleeps", true, 0.0f, 20, {0.0f}},
        {"background and SLEEPTIME", false, 0.25f, 20, {0.05f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that neither recorded sleeps nor the clock carry over.
        EngineRig rig;
        kxCallJournal screens;
        JournalScreen game(screens, "Game");
        rig.engine.SwitchMLP(&game, true);
        rig.window->foreground = c.foreground;
        rig.engine.SetSleepTime(c.sleepTime);
        rig.stepMilliseconds = c.tickMilliseconds;
        rig.engine.Frame();
        EXPECT_EQ(rig.sleeps, c.sleeps);
    }
}

TEST(EngineFrameTest, WithoutAScreenTheConsoleSaysSoAndTheScreenIsClearedWhite)
{
    EngineRig rig;
    rig.engine.Frame();
    // With nothing to run, the frame waits 0.1 s instead of spinning, though the window is in the
    // foreground.
    EXPECT_EQ(rig.sleeps, std::vector<float>{0.1f});
    ASSERT_FALSE(rig.Console().GetLines().empty());
    EXPECT_EQ(rig.Console().GetLines().front(), kxString("kxEngine: No MLP loaded!"));
    EXPECT_EQ(rig.Calls("Clear"), std::vector<std::string>{"Clear 7 white"});
    EXPECT_EQ(rig.input.updates, 1); // the input step still runs
    EXPECT_EQ(rig.engine.GetFrameCounter(), 1);
}

TEST(EngineFrameTest, FrameOrderAroundTheScreen)
{
    EngineRig rig;
    JournalScreen game(rig.journal, "Game");
    rig.engine.SwitchMLP(&game, true);
    rig.journal.clear();
    rig.engine.Frame();
    const std::vector<std::string> expected = {"Game.Input",  "Game.Update", "Sound.Update", "BeginScene",
                                               "Game.Render", "EndScene",    "Present"};
    std::vector<std::string> seen;
    // The two other sound entries are left out, so their place in the frame is not fixed by this
    // test.
    for (const std::string& line : rig.journal)
        if (line != "Sound.AfterUpdate" && line != "Sound.AfterPresent")
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
}

TEST(EngineFrameTest, AScreenThatRunsItsOwnInputStepGetsNoneFromTheFrame)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game", kxMLP_OwnInputStep);
    rig.engine.SwitchMLP(&game, true);
    rig.engine.Frame();
    // With this flag the frame leaves the input device alone, and the screen calls StepInput
    // itself, as often and with whatever time it needs.
    EXPECT_EQ(rig.input.updates, 0);
    rig.engine.StepInput(0.25f);
    EXPECT_EQ(rig.input.updates, 1);
    // The step's time of 0.25 s reaches the device, but it replaces the engine's frame time only
    // for the length of the step.
    EXPECT_FLOAT_EQ(rig.input.lastFrameTime, 0.25f);
    EXPECT_NEAR(rig.engine.GetFrameTime(), 0.02f, 1e-6f); // restored after the step
}

TEST(EngineFrameTest, ASwitchDuringUpdateRestartsTheFrameAndOnlyTheNewScreenIsDrawn)
{
    EngineRig rig;
    JournalScreen menu(rig.journal, "Menu");
    JournalScreen game(rig.journal, "Game");
    // Runs in the middle of Menu's update, so the frame has to notice that the current screen
    // changed under it.
    menu.onUpdate = [&] { rig.engine.SwitchMLP(&game, true); };
    rig.engine.SwitchMLP(&menu, true);
    rig.journal.clear();
    const uint32_t before = rig.now;
    rig.engine.Frame();
    // Two passes of 20 ms each: the first ends with the switch, and the second runs Game from the
    // start. The whole still counts as one frame.
    EXPECT_EQ(rig.now - before, 40u) << "the timer is ticked once per pass";
    EXPECT_EQ(rig.Calls("Menu.Render").size(), 0u);
    EXPECT_EQ(rig.Calls("Game.Render").size(), 1u);
    EXPECT_EQ(rig.Calls("Game.Update").size(), 1u);
    EXPECT_EQ(rig.Calls("Menu.Close").size(), 1u);
    EXPECT_EQ(rig.engine.GetPreviousMLP(), &menu);
    EXPECT_EQ(rig.engine.GetFrameCounter(), 1);
}

TEST(EngineFrameTest, APushWithFadeKeepsCoveredScreensDrawnUntilTheFadeIsComplete)
{
    EngineRig rig;
    JournalScreen bottom(rig.journal, "Bottom");
    JournalScreen staying(rig.journal, "Staying", kxMLP_StayWhenCovered | kxMLP_UpdateWhenCovered);
    JournalScreen top(rig.journal, "Top");
    // Each push moves the current screen onto the stack. Three pushes starting from no screen
    // leave null, Bottom and Staying there, with Top in front.
    rig.engine.PushMLP(&bottom, false); // over no screen: an empty entry
    rig.engine.PushMLP(&staying, false);
    rig.engine.PushMLP(&top, true);
    ASSERT_EQ(rig.engine.GetMLPStack().size(), 3u); // empty entry, Bottom, Staying
    // A push with fade starts the new screen at 0, invisible, and leaves the covered one fully
    // shown. That is why Staying must still be drawn beneath it.
    EXPECT_EQ(top.fade, 0.0f);
    EXPECT_EQ(staying.fade, 1.0f);

    rig.journal.clear();
    rig.engine.Frame();
    // Fade below 1: every covered screen below the topmost fully shown one leaves, unless it stays.
    EXPECT_EQ(rig.Calls("Bottom."), (std::vector<std::string>{"Bottom.Removed"}));
    EXPECT_EQ(rig.Calls("Staying."), (std::vector<std::string>{"Staying.Update", "Staying.Render"}));
    EXPECT_EQ(rig.Calls("Top.Render").size(), 1u);

    // Fully shown, Top now hides Staying. The update flag still earns Staying its update, but
    // drawing it would be wasted.
    top.fade = 1.0f;
    rig.journal.clear();
    rig.engine.Frame();
    EXPECT_EQ(rig.Calls("Staying."), (std::vector<std::string>{"Staying.Update"})) << "covered, no longer drawn";
    rig.engine.Frame();
    // The journal was not cleared between the last two frames, so this covers both: a removed
    // screen hears nothing more.
    EXPECT_EQ(rig.Calls("Bottom.").size(), 0u);
    ASSERT_EQ(rig.engine.GetMLPStack().size(), 2u);
    // The empty entry is no screen and is not taken out with Bottom.
    EXPECT_EQ(rig.engine.GetMLPStack()[0], nullptr);
    EXPECT_EQ(rig.engine.GetMLPStack()[1], &staying);
}

// The game's way out and back: Escape covers the running game with the menu, Resume pushes the
// game over the menu again. However often that happens, the game is updated and drawn once a
// frame, or its clock runs a multiple of the wall clock's.
TEST(EngineFrameTest, AScreenPushedBackOverTheScreenThatCoveredItIsUpdatedOnceAFrame)
{
    EngineRig rig;
    JournalScreen game(rig.journal, "Game", kxMLP_StayWhenCovered | kxMLP_UpdateWhenCovered);
    JournalScreen menu(rig.journal, "Menu");
    rig.engine.SwitchMLP(&game, true);
    // One round could pass by chance. If the old entry stayed on the stack, each round would add
    // another Game and the update count would grow with it.
    for (int round = 0; round < 3; ++round)
    {
        rig.engine.PushMLP(&menu, false);
        rig.engine.Frame();
        // Game is on the stack, kept there by its flag, when it is pushed to the front again. The
        // old entry has to go, or the stack would update Game once more besides the update it gets
        // as the current screen.
        rig.engine.PushMLPFadeIn(&game, true);
        // Half way through the fade, at its end, and one frame later when things have settled.
        for (float fade : {0.5f, 1.0f, 1.0f})
        {
            game.fade = fade;
            rig.journal.clear();
            rig.engine.Frame();
            EXPECT_EQ(rig.Calls("Game.Update").size(), 1u) << "round " << round << ", fade " << fade;
            EXPECT_EQ(rig.Calls("Game.Render").size(), 1u) << "round " << round << ", fade " << fade;
        }
    }
    for (kxMLP* covered : rig.engine.GetMLPStack())
        EXPECT_NE(covered, &game) << "the screen in front is not also covered";
}

TEST(EngineFrameTest, AChangeInTheInputStepClearsEveryCoveredScreen)
{
    EngineRig rig;
    JournalScreen first(rig.journal, "First", kxMLP_StayWhenCovered);
    JournalScreen second(rig.journal, "Second");
    JournalScreen third(rig.journal, "Third");
    rig.engine.SwitchMLP(&first, true);
    rig.engine.PushMLP(&second, false);
    // The change comes before any update in this frame, so the frame can go on with Third alone.
    second.onInput = [&] { rig.engine.SwitchMLP(&third, true); };
    third.fade = 1.0f;
    rig.journal.clear();
    rig.engine.Frame();
    // StayWhenCovered keeps a screen beneath a pushed one, but does not save it here.
    EXPECT_EQ(rig.Calls("First.Removed").size(), 1u) << "whatever its flags";
    // Either an empty stack or a single empty entry will do; what counts is that no screen is left
    // in it.
    EXPECT_TRUE(rig.engine.GetMLPStack().empty() ||
                (rig.engine.GetMLPStack().size() == 1 && rig.engine.GetMLPStack()[0] == nullptr));
    EXPECT_EQ(rig.Calls("Third.Render").size(), 1u);
    EXPECT_EQ(rig.Calls("Second.Render").size(), 0u);
}

TEST(EngineFrameTest, AtTheEndOfTheRunEveryScreenIsToldOnceThatItIsRemoved)
{
    // Owns itself from its push on, as the game menu and the loading screen do.
    class SelfOwnedScreen : public kxMLP
    {
    public:
        explicit SelfOwnedScreen(bool& gone) : m_gone(gone) {}
        ~SelfOwnedScreen() override { m_gone = true; }
        // A second Removed call would delete the object twice, and the engine must not touch the
        // screen once this call returns.
        void Removed() override { delete this; }

    private:
        bool& m_gone;
    };

    EngineRig rig;
    JournalScreen bottom(rig.journal, "Bottom", kxMLP_StayWhenCovered);
    JournalScreen top(rig.journal, "Top");
    // Lives outside the screen, since it is read after the screen has deleted itself.
    bool selfOwnedGone = false;
    rig.engine.PushMLP(&bottom, false); // over no screen: an empty entry
    rig.engine.PushMLP(new SelfOwnedScreen(selfOwnedGone), false);
    // The stack now holds null, Bottom, the self-owned screen and Bottom again, with Top in front.
    // Telling screens entry by entry would reach Bottom twice.
    rig.engine.PushMLP(&bottom, false); // listed twice
    rig.engine.PushMLP(&top, false);
    rig.journal.clear();

    rig.engine.ReleaseScreens();
    EXPECT_EQ(rig.Calls("Bottom."), (std::vector<std::string>{"Bottom.Removed"}));
    EXPECT_EQ(rig.Calls("Top."), (std::vector<std::string>{"Top.Removed"})) << "removed, not closed";
    EXPECT_TRUE(selfOwnedGone);
    EXPECT_TRUE(rig.engine.GetMLPStack().empty());
    EXPECT_EQ(rig.engine.GetCurrentMLP(), nullptr);
    // The previous screen is forgotten too, as the pointer could lead to a screen that has deleted
    // itself.
    EXPECT_EQ(rig.engine.GetPreviousMLP(), nullptr);

    rig.journal.clear();
    // A frame after the release has to cope with having no screen, and must not reach the old ones
    // through a leftover pointer.
    rig.engine.Frame();
    EXPECT_TRUE(rig.Calls("Bottom.").empty() && rig.Calls("Top.").empty()) << "no screen runs after the end";
}

TEST(EngineFrameTest, TheConsoleKeepsTypingAwayFromTheScreen)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);

    rig.input.Press(kxKey::Grave);
    rig.engine.Frame();
    EXPECT_TRUE(rig.Console().IsOpen());
    // The open console is registered with the input device to receive typed characters, and
    // withdrawn again on closing.
    ASSERT_EQ(rig.input.targets.size(), 1u);
    rig.input.Type(u"fps");
    screens.clear();
    rig.engine.Frame();
    // The characters went into the console's line, so the screen gets no input step that might
    // take them for game keys.
    EXPECT_TRUE(std::find(screens.begin(), screens.end(), "Game.Input") == screens.end());
    EXPECT_EQ(rig.Console().GetInputLine().text, kxString("fps"));

    rig.input.Press(kxKey::Escape);
    rig.engine.Frame();
    EXPECT_FALSE(rig.Console().IsOpen());
    EXPECT_TRUE(rig.input.targets.empty());
    // Only the frame after the closing one is checked, in which the screen has its input step
    // back.
    screens.clear();
    rig.engine.Frame();
    EXPECT_EQ(std::count(screens.begin(), screens.end(), "Game.Input"), 1);
}

TEST(EngineFrameTest, StatisticsLinesAreDrawnFromTheRightEdge)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);
    rig.video->statistics.primitives = 1234;
    rig.video->statistics.textureSwitches = 7;
    rig.engine.DispatchCommandLine(u"POLY");
    // The bare word flips its switch from off to on, and the 1 sets it, so both lines show. The
    // frame rate stays off, which leaves exactly two texts.
    rig.engine.DispatchCommandLine(u"TEXSWITCH 1");
    rig.engine.Frame();
    const auto& texts = rig.Overlay().texts;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"1234");
    // A negative x counts leftwards from the right edge.
    EXPECT_EQ(texts[0].x, -180.0f);
    EXPECT_EQ(texts[0].y, 40.0f);
    EXPECT_EQ(texts[0].anchor, 0x21);
    EXPECT_TRUE(texts[0].shadow);
    EXPECT_EQ(texts[1].text, u"7");
    EXPECT_EQ(texts[1].y, 140.0f);
}

TEST(EngineFrameTest, FramesPerSecondCountOverOneSecond)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);
    // Four ticks of 0.25 s fill exactly one second, so the count of four frames becomes the rate.
    rig.stepMilliseconds = 250;
    for (int i = 0; i < 4; ++i)
        rig.engine.Frame();
    EXPECT_FLOAT_EQ(rig.engine.GetFramesPerSecond(), 4.0f);
}

TEST(EngineFrameTest, AStopSignalEndsTheRunAfterTheFrameAndASecondOneWouldKill)
{
    EngineRig rig;
    kxLogCapture log;
    JournalScreen game(rig.journal, "Game");
    rig.engine.SwitchMLP(&game, true);
    // Must be in place before the raise below, since the default action of SIGTERM would end the
    // test process.
    kxStopSignalScope signals;

    rig.engine.Frame();
    EXPECT_TRUE(rig.engine.IsRunning());

    // raise returns only after the handler has run, so the signal is already noted on the next
    // line. The engine acts on it at its next frame.
    std::raise(SIGTERM);
    ASSERT_EQ(StopSignalReceived(), SIGTERM);
    rig.journal.clear();
    rig.engine.Frame();
    EXPECT_FALSE(rig.engine.IsRunning());
    EXPECT_EQ(rig.Calls("Present").size(), 1u) << "the frame itself still runs";
    EXPECT_EQ(log.Count(kxString("kxEngine: Signal 15 received, quitting")), 1);

    // The handler served its one delivery: the next SIGTERM takes the default action.
    struct sigaction term = {};
    // With a null second argument sigaction only reports the current action and changes nothing.
    sigaction(SIGTERM, nullptr, &term);
    EXPECT_EQ(term.sa_handler, SIG_DFL);
}

// A frame that never ends never reads the first signal; a second one, of either kind, ends the
// process at once all the same.
TEST(EngineFrameDeathTest, ASecondStopSignalEndsTheProcessWhileAFrameNeverEnds)
{
    // The child starts afresh (the binary run again for this test): no thread of an earlier test
    // runs in it.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the mixed pairs the second signal is not the one already handled, so the first delivery
    // has to restore the default action for both kinds.
    const int pairs[][2] = {{SIGTERM, SIGINT}, {SIGINT, SIGTERM}, {SIGINT, SIGINT}};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(testing::Message() << "signals " << pair[0] << " then " << pair[1]);
        // The block runs in a child process. Exit code 3 says the first signal was not noted, and
        // 4 says the second did not kill. Neither matches the expected death by pair[1], so both
        // fail the test. No frame is run: the signal is simply never acted on, as it would be in a
        // stuck one.
        EXPECT_EXIT(
            {
                InstallStopSignalHandlers();
                std::raise(pair[0]);
                if (StopSignalReceived() != pair[0])
                    std::_Exit(3);
                std::raise(pair[1]);
                std::_Exit(4); // the stuck frame would go on here
            },
            testing::KilledBySignal(pair[1]), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}
} // namespace
