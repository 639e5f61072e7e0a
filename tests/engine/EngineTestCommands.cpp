/*
 * Tests how a typed command line finds the code that runs it, and what the engine's own commands
 * do with their arguments. Lines are either handed straight to DispatchCommandLine, already in
 * upper case, or typed into the console, which queues them for the end of the frame. A line is
 * offered to the covered screens first, then to the current one, and reaches the engine's commands
 * only if no screen knew the word. Commands are local objects registered by pointer, so the tests
 * withdraw them before they go out of scope.
 */
#include "tests/engine/EngineTestSupport.h"

#include <cmath>
#include <limits>

#include "engine/ConsoleCommand.h"
#include "engine/core/Log.h"

namespace
{
// A command that notes which screen ran it.
class NoteCommand final : public kxConsoleCommand
{
public:
    NoteCommand(const char16_t* word, kxCallJournal& journal, std::string who)
        : kxConsoleCommand(word), m_journal(journal), m_who(std::move(who))
    {
    }
    // Writes "who:argument", so "SHARED a b" run by the covered screen reads "covered:a b", and a
    // line without an argument leaves nothing after the colon.
    void Execute(const kxString& argument) override { m_journal.push_back(m_who + ":" + argument.ToNarrow()); }

private:
    kxCallJournal& m_journal;
    std::string m_who;
};

// Hands the argument to a function given by the test, for commands that have to act on the engine
// while they run.
class RunCommand final : public kxConsoleCommand
{
public:
    RunCommand(const char16_t* word, std::function<void(const kxString&)> action)
        : kxConsoleCommand(word), m_action(std::move(action))
    {
    }
    void Execute(const kxString& argument) override { m_action(argument); }

private:
    std::function<void(const kxString&)> m_action;
};

TEST(EngineCommandTest, DispatchOffersTheLineToStackedScreensThenTheCurrentThenEngineAndConsole)
{
    EngineRig rig;
    kxCallJournal ran;
    JournalScreen covered(rig.journal, "Covered");
    JournalScreen current(rig.journal, "Current");
    NoteCommand coveredShared(u"SHARED", ran, "covered"), currentShared(u"SHARED", ran, "current");
    NoteCommand coveredFps(u"FPS", ran, "covered");
    NoteCommand consoleOwn(u"CONSOLEONLY", ran, "console");
    covered.RegisterCommand(&coveredShared);
    covered.RegisterCommand(&coveredFps);
    current.RegisterCommand(&currentShared);
    rig.Console().RegisterCommand(&consoleOwn);
    // The switch makes covered the current screen, and the push then moves it onto the stack
    // beneath current.
    rig.engine.SwitchMLP(&covered, true);
    rig.engine.PushMLP(&current, false);

    struct Case
    {
        const char16_t* line;
        std::vector<std::string> ran;
        bool fpsOn;
    };
    // A screen that runs a line does not stop the other screens from seeing it, but it does keep
    // the line from the engine. That is why the flag stays off after "FPS 1": the covered screen's
    // own FPS command took it.
    const Case cases[] = {
        {u"SHARED a b", {"covered:a b", "current:a b"}, false}, // both screens run it
        {u"FPS 1", {"covered:1"}, false},                       // a screen knew it: the engine does not run it
        {u"CONSOLEONLY", {"console:"}, false},
        {u"SHARED ", {"covered:", "current:"}, false}, // nothing after the blank: empty argument
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(kxString(c.line).ToNarrow());
        ran.clear();
        rig.engine.DispatchCommandLine(c.line);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ((rig.engine.GetFlags() & kxEngine_ShowFps) != 0, c.fpsOn);
    }

    rig.engine.DispatchCommandLine(u"NOSUCHWORD 3");
    EXPECT_EQ(rig.Console().GetLines().front(), kxString("Command not recognized"));
    // With the screen's command gone the same word reaches the engine, whose switch was still off
    // and is therefore turned on.
    covered.UnregisterCommand(&coveredFps);
    rig.engine.DispatchCommandLine(u"FPS");
    EXPECT_NE(rig.engine.GetFlags() & kxEngine_ShowFps, 0u);
    // The commands are destroyed before the screens and the rig, being declared after them, so
    // they are withdrawn while both sides still exist.
    covered.UnregisterCommand(&coveredShared);
    current.UnregisterCommand(&currentShared);
    rig.Console().UnregisterCommand(&consoleOwn);
}

TEST(EngineCommandTest, RegistrationKeepsTheFirstCommandUnderAName)
{
    kxCallJournal ran;
    kxMLP screen;
    NoteCommand first(u"GO", ran, "first"), second(u"GO", ran, "second");
    screen.RegisterCommand(&first);
    screen.RegisterCommand(&second);
    // The duplicate is not entered under the name, yet its owner is set, so withdrawing it later
    // has to clear the owner without removing the first command.
    EXPECT_EQ(second.owner, &screen);
    EXPECT_TRUE(screen.ExecuteCommand(u"GO", u""));
    // Typed lines still match because the console upper-cases them before they are queued.
    EXPECT_FALSE(screen.ExecuteCommand(u"go", u"")) << "case-sensitive";
    // Withdrawing the rejected duplicate leaves the registered command in place.
    screen.UnregisterCommand(&second);
    EXPECT_EQ(second.owner, nullptr);
    EXPECT_TRUE(screen.ExecuteCommand(u"GO", u""));
    EXPECT_EQ(ran, (std::vector<std::string>{"first:", "first:"}));
    screen.UnregisterCommand(&first);
    EXPECT_FALSE(screen.ExecuteCommand(u"GO", u""));
}

TEST(EngineCommandTest, BooleanSwitches)
{
    EngineRig rig;
    struct Step
    {
        const char16_t* line;
        bool on;
    };
    // A bare word flips the switch. With an argument, 1 turns it on and other numbers turn it off,
    // whatever the state was, and extra blanks before the number are skipped. The steps build on
    // each other: the second FPS gives false only because the first gave true.
    const Step steps[] = {{u"FPS", true},    {u"FPS", false},    {u"FPS 1", true}, {u"FPS 1", true},
                          {u"FPS 2", false}, {u"FPS   1", true}, {u"FPS 0", false}};
    for (const Step& step : steps)
    {
        rig.engine.DispatchCommandLine(step.line);
        EXPECT_EQ((rig.engine.GetFlags() & kxEngine_ShowFps) != 0, step.on) << kxString(step.line).ToNarrow();
    }
    // The flip starts from off, and the result has to arrive at the video device.
    rig.engine.DispatchCommandLine(u"WIREFRAME");
    EXPECT_TRUE(rig.video->wireframe);
    rig.engine.DispatchCommandLine(u"WIREFRAME 0");
    EXPECT_FALSE(rig.video->wireframe);
}

TEST(EngineCommandTest, NumberArguments)
{
    EngineRig rig;
    struct Case
    {
        const char16_t* line;
        float scale;
    };
    // The scale has a floor of 0.01, so time never stops or runs backwards. A missing argument, 0,
    // -3 and text that is not a number all end there.
    const Case scales[] = {{u"T 2", 2.0f},     {u"T", 0.01f},    {u"T 0", 0.01f},
                           {u"T   0.5", 0.5f}, {u"T -3", 0.01f}, {u"T ABC", 0.01f}};
    for (const Case& c : scales)
    {
        rig.engine.DispatchCommandLine(c.line);
        EXPECT_FLOAT_EQ(rig.engine.GetTimeScale(), c.scale) << kxString(c.line).ToNarrow();
    }
    // Non-finite scales are refused.
    rig.engine.DispatchCommandLine(u"T 3");
    for (const char16_t* line : {u"T NAN", u"T INF", u"T -INF", u"T 1E999"})
    {
        rig.engine.DispatchCommandLine(line);
        EXPECT_FLOAT_EQ(rig.engine.GetTimeScale(), 3.0f) << kxString(line).ToNarrow();
    }

    rig.engine.DispatchCommandLine(u"SLEEPTIME 0");
    EXPECT_EQ(rig.engine.GetSleepTime(), 0.0f);
    // A negative time switches the extra sleep off, whereas 0 is a valid time that still calls
    // sleep.
    rig.engine.DispatchCommandLine(u"SLEEPTIME -1");
    EXPECT_EQ(rig.engine.GetSleepTime(), -1.0f);
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    // A frame without a screen sleeps for a reason of its own, which would spoil the check for no
    // sleeps.
    rig.engine.SwitchMLP(&game, true);
    rig.engine.Frame();
    EXPECT_TRUE(rig.sleeps.empty());
}

TEST(EngineCommandTest, SetWarningLevel)
{
    EngineRig rig;
    const struct
    {
        const char16_t* line;
        // Levels run from 0 to 3. A missing argument means 3, and 9 is cut to 3. The console's own
        // level follows the log's each time.
        int level;
    } cases[] = {{u"SETWARNINGLEVEL 2", 2},
                 {u"SETWARNINGLEVEL", 3},
                 {u"SETWARNINGLEVEL 0", 0},
                 {u"SETWARNINGLEVEL 9", 3},
                 {u"SETWARNINGLEVEL  1", 1}};
    for (const auto& c : cases)
    {
        rig.engine.DispatchCommandLine(c.line);
        EXPECT_EQ(kxLog::Get().GetLevel(), c.level) << kxString(c.line).ToNarrow();
        EXPECT_EQ(rig.Console().GetLevel(), c.level);
    }
    // The log is shared by the whole process, so the level must not carry over into later tests.
    kxLog::Get().SetLevels(0);
}

TEST(EngineCommandTest, PrintMLPStackListsEveryEntryAndTheCurrentScreen)
{
    EngineRig rig;
    kxLogCapture capture;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);
    rig.engine.DispatchCommandLine(u"PRINTMLPSTACK");
    // The count takes in the current screen, which is listed last. Here the stack itself is empty
    // and Game is the only entry.
    EXPECT_EQ(capture.lines, (std::vector<kxString>{kxString("MLPStack has 1 entries"), kxString("0. Game")}));

    JournalScreen menu(screens, "Menu");
    // Leaves no current screen, so pushing Game puts an empty entry on the stack and pushing Menu
    // puts Game above it. The last switch takes Menu away without a successor, which gives null,
    // Game, null.
    rig.engine.SwitchMLP(nullptr, false);
    rig.engine.PushMLP(&game, false);
    rig.engine.PushMLP(&menu, false);
    rig.engine.SwitchMLP(nullptr, false);
    capture.lines.clear();
    rig.engine.DispatchCommandLine(u"PRINTMLPSTACK");
    EXPECT_EQ(capture.lines, (std::vector<kxString>{kxString("MLPStack has 3 entries"), kxString("0. null"),
                                                    kxString("1. Game"), kxString("2. null")}));
}

TEST(EngineCommandTest, ExitTypedDuringAFrameEndsTheLoopAfterIt)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);
    ASSERT_TRUE(rig.engine.IsRunning());
    rig.Enter(u"  exit  ");
    int frames = 0;
    // The limit of ten keeps the test from hanging if the command fails to end the run.
    while (rig.engine.IsRunning() && frames < 10)
    {
        rig.engine.Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(rig.engine.GetFrameCounter(), 1) << "the frame finished";
    // The command matched although it was typed in lower case with blanks around it, and the
    // history keeps it as typed.
    EXPECT_EQ(rig.Console().GetHistory().front(), kxString("  exit  "));
}

TEST(EngineCommandTest, ACommandMayRunAWholeFrameFromInsideItself)
{
    EngineRig rig;
    kxCallJournal screens;
    JournalScreen game(screens, "Game");
    rig.engine.SwitchMLP(&game, true);
    std::vector<std::string> ran;
    int depth = 0;
    RunCommand nested(u"NESTED", [&](const kxString&) {
        ran.push_back("NESTED");
        ++depth;
        // The line has to be off the queue before its command runs. Otherwise this inner frame
        // would find it again and start another frame inside itself, without end.
        rig.engine.Frame(); // the editor's idle handler does this
        --depth;
    });
    // Depth is 1 only while NESTED is inside its inner frame, so the note tells which of the two
    // frames ran this command.
    RunCommand after(u"AFTER", [&](const kxString&) { ran.push_back(depth == 1 ? "AFTER inside" : "AFTER outside"); });
    game.RegisterCommand(&nested);
    game.RegisterCommand(&after);

    rig.Enter(u"nested");
    rig.engine.Frame(); // the input step queues the line, the end of the frame runs it
    EXPECT_EQ(ran, (std::vector<std::string>{"NESTED"}));
    // The outer and the inner frame count one each.
    EXPECT_EQ(rig.engine.GetFrameCounter(), 2);
    EXPECT_FALSE(rig.Console().HasPendingCommands());

    // Two lines queued in one frame: the second runs once, inside the nested frame.
    ran.clear();
    rig.Console().GetInputLine().text = u"nested";
    rig.input.Press(kxKey::Enter);
    // Steps the input without a frame: the line is queued but not run, which frees the input line
    // for the second one.
    rig.engine.StepInput(0.02f);
    rig.Console().GetInputLine().text = u"after";
    rig.input.Press(kxKey::Enter);
    rig.engine.StepInput(0.02f);
    ASSERT_EQ(rig.Console().GetPendingCommands().size(), 2u);
    rig.engine.Frame();
    // The outer frame takes NESTED, and the frame inside it takes AFTER. Back in the outer frame
    // the queue is empty, so that frame must check the queue again and not work from a count or
    // copy made beforehand.
    EXPECT_EQ(ran, (std::vector<std::string>{"NESTED", "AFTER inside"}));
    EXPECT_FALSE(rig.Console().HasPendingCommands());
    game.UnregisterCommand(&nested);
    game.UnregisterCommand(&after);
}
}
