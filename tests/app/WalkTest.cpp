// The whole program as a player meets it: the shipped program on the data scripts/play.sh writes,
// on the real window and video device (SDL offscreen), played from a scripted keyboard. The walk
// goes in legs, each from the program's start, so ctest can run them side by side:
//   - a first start: the intro movie, the main menu, Options -> Video with a setting changed,
//     seen again and stored, single player (a new player's prologue), Quit;
//   - every contact's first mission from the select screen, a minute of game time each;
//   - a race to its end (test mode's key I), the results, the records, back to the select screen
//     with the winnings in the profile, Quit;
//   - a new player's multiplayer: the prologue first, then the connect screen in Local mode
//     hearing a second program (this binary again) host;
//   - a run that chose multiplayer, then a run whose Rush race ends at the game menu;
//   - the mission editor opened nested in a game and closed, then EXIT.
// Each step waits for its screen, and the presented frame is read back and checked; every leg
// ends with exit code 0 and a log without a line a player would mind.
#include "app/MissionEditor.h"
#include "app/Program.h"
#include "editor/EditorApp.h"
#include "editor/MainFrame.h"
#include "editor/MissionEditorCommand.h"
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/core/Format.h"
#include "engine/input/KeyCodes.h"
#include "frontend/CarouselMenu.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NetSettings.h"
#include "frontend/select/ContactList.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/race/Finish.h"
#include "tests/app/EditorFrame.h"
#include "tests/app/EditorStateScope.h"
#include "tests/app/NamedFrameVideo.h"
#include "tests/app/PeerProcess.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/app/StoredSettings.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "world/game/GameScreen.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Menus animate by frame time: short frames keep their slides smooth. A game plays on long
// frames, so a minute of game time costs few pictures (its ticks still run at 75 a second).
constexpr uint32_t kMenuFrameMilliseconds = 100;
constexpr uint32_t kGameFrameMilliseconds = 500;
// A leg that has not ended by then has hung: the walker stops the engine and names its step.
constexpr double kLegWallSeconds = 280.0;

class Walker;
using StepRun = std::function<bool(Walker&)>;
struct Step
{
    std::string name;
    StepRun run; // called once per input update until it answers true
};

// The player: runs its steps one after the other, one step's call per input update (the game
// screen updates the device once per fixed tick, the menus once per frame).
class Walker : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (m_updates++ == 0)
            m_start = Clock::now();
        if (m_stroke != 0)
        {
            Release(m_stroke);
            m_stroke = 0;
        }
        if (video == nullptr || !video->Pending())
            RunStep(frameTime);
        if (!m_stopped && WallSeconds() > kLegWallSeconds)
        {
            // Every step done and still running: the last step should have ended the run.
            kxMLP* current = kxEngine::Get().GetCurrentMLP();
            kxGameScreen* game = kxGameScreen::Get();
            ADD_FAILURE() << "the walk hung at step \"" << StepName() << "\" on the screen \""
                          << (current ? current->name.ToNarrow() : std::string("none")) << "\", the game playing \""
                          << (game && game->GetCurrentGame() ? game->GetCurrentGame()->scriptPath.ToNarrow() : std::string())
                          << "\"";
            m_stopped = true;
            kxEngine::Get().SetRunning(false);
        }
        kxScriptedInput::Update(frameTime);
    }

    // Down for one update: the menus step by a held key's repeat.
    void Stroke(int32_t code)
    {
        Press(code);
        m_stroke = code;
    }

    std::string StepName() const { return m_next < steps.size() ? steps[m_next].name : "(the end)"; }
    double WallSeconds() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

    std::vector<Step> steps;
    NamedFrameVideo* video = nullptr;
    ScriptedClock* clock = nullptr;
    bool finished = false; // every step done, or given up
    // The current step's own count and game time (from its first call).
    int stepUpdates = 0;
    float stepSeconds = 0.0f;
    std::vector<std::string> stepsDone;

private:
    void RunStep(float frameTime)
    {
        if (m_next >= steps.size())
            return;
        stepSeconds += stepUpdates == 0 ? 0.0f : frameTime;
        const bool done = steps[m_next].run(*this);
        ++stepUpdates;
        if (!done)
            return;
        stepsDone.push_back(steps[m_next].name);
        ++m_next;
        stepUpdates = 0;
        stepSeconds = 0.0f;
        finished = m_next >= steps.size();
    }

    size_t m_next = 0;
    int m_updates = 0;
    bool m_stopped = false;
    int32_t m_stroke = 0;
    Clock::time_point m_start;
};

using WalkProgram = NamedFrameProgram<Walker>;

// --- What the steps look at ---

kxMLP* Current()
{
    return kxEngine::Get().GetCurrentMLP();
}

// The screen of that name is in front and has faded in.
bool ShowsScreen(const char16_t* name)
{
    kxMLP* current = Current();
    return current != nullptr && current->name == kxString(name) && current->fade >= 1.0f;
}

kxCarouselMenu* MainMenu()
{
    return static_cast<kxCarouselMenu*>(GetMainMenu());
}

// The main menu in front with its last caption slid in.
bool MainMenuSettled()
{
    return Current() == GetMainMenu() && Current()->fade >= 1.0f && MainMenu()->GetEntry(kxMainMenu_Quit).x >= -1.0f;
}

kxNewSelectMenu* SelectScreen()
{
    auto* menu = dynamic_cast<kxGameMenu*>(Current());
    return menu ? &menu->GetSelectScreen() : nullptr;
}

std::string ContactScript(int32_t contact, const char* mission)
{
    return "Scripts\\Contact" + std::to_string(contact) + "_" + mission + ".kxScript";
}

// The game screen in front playing that script.
bool PlaysScript(const std::string& script)
{
    kxGameScreen* screen = PlayingGameScreen();
    return screen != nullptr && screen->GetCurrentGame()->scriptPath == kxString(script.c_str());
}

kxFinish* RaceFinish()
{
    return kxFinish::List().size() == 1 ? kxFinish::List().front() : nullptr;
}

// --- Steps ---

Step WaitFor(std::string name, std::function<bool()> ready)
{
    return {std::move(name), [ready](Walker&) { return ready(); }};
}

// Waits that much frame time (in a game, game time): the screen settles, a slide ends.
Step Settle(float seconds)
{
    return {"settle", [seconds](Walker& walker) { return walker.stepSeconds >= seconds; }};
}

Step TapKey(std::string name, int32_t code)
{
    return {std::move(name), [code](Walker& walker) {
                walker.Tap(code);
                return true;
            }};
}

// Held for one update, then one update up, so the next stroke is a new press.
Step StrokeKey(std::string name, int32_t code)
{
    return {std::move(name), [code](Walker& walker) {
                if (walker.stepUpdates == 0)
                    walker.Stroke(code);
                return walker.stepUpdates >= 2;
            }};
}

// The next presented frame kept under name; the walk goes on once it is.
Step Picture(std::string name)
{
    return {"picture of " + name, [name](Walker& walker) {
                walker.video->Request(name);
                return true;
            }};
}

Step FrameStep(uint32_t milliseconds)
{
    return {"frame step", [milliseconds](Walker& walker) {
                walker.clock->SetFrameMilliseconds(milliseconds);
                return true;
            }};
}

bool ConsoleOpen()
{
    const kxGUIConsole* console = kxEngine::Get().GetConsole();
    return console != nullptr && console->IsOpen();
}

// A console line typed: the console key when the console is closed, the characters, Enter.
Step TypeCommand(const std::u16string& command)
{
    return {"console: " + kxString(command).ToNarrow(), [command](Walker& walker) {
                if (walker.stepUpdates != 0 || !ConsoleOpen())
                    walker.ConsoleCommandStep(walker.stepUpdates, command);
                return walker.stepUpdates >= 6;
            }};
}

// The console closed with its key (it stays open after a command).
Step CloseConsole()
{
    return {"console closed", [](Walker& walker) {
                if (!ConsoleOpen())
                    return true;
                if (walker.stepUpdates % 10 == 0)
                    walker.Tap(kxKey::Grave);
                return false;
            }};
}

// Plays the game on the current screen until `until` answers true: the start hold is answered
// with Space, then the car accelerates (Up) and, when `steer`, turns left a second in every
// eight. The step's game time counts from the end of the hold.
Step PlayUntil(std::string name, std::function<bool(Walker&)> until, bool steer = true)
{
    return {std::move(name), [until, steer](Walker& walker) {
                kxGameScreen* screen = PlayingGameScreen();
                const bool done = until(walker);
                if (screen == nullptr || done)
                {
                    walker.Release(kxKey::Up);
                    walker.Release(kxDik::Left);
                    return done;
                }
                if (screen->holding)
                {
                    if (walker.stepUpdates % 10 == 0)
                        walker.Tap(kxKey::Space);
                    walker.stepSeconds = 0.0f;
                    return false;
                }
                walker.Press(kxKey::Up);
                if (steer && static_cast<int>(walker.stepSeconds) % 8 == 4)
                    walker.Press(kxDik::Left);
                else
                    walker.Release(kxDik::Left);
                return false;
            }};
}

Step PlayFor(std::string name, float seconds, bool steer = true)
{
    return PlayUntil(
        std::move(name), [seconds](Walker& walker) { return PlayingGameScreen() && walker.stepSeconds >= seconds; },
        steer);
}

// Main menu entry `entry` made current with Up and Down strokes and chosen with Enter.
std::vector<Step> ChooseMainEntry(int32_t entry)
{
    std::vector<Step> steps{WaitFor("main menu", MainMenuSettled)};
    steps.push_back({"main menu entry " + std::to_string(entry), [entry](Walker& walker) {
                         if (walker.stepUpdates % 3 != 0)
                             return false;
                         const int32_t current = MainMenu()->GetCurrent();
                         if (current == entry)
                             return true;
                         walker.Stroke(current < entry ? kxKey::Down : kxKey::Up);
                         return false;
                     }});
    steps.push_back(TapKey("enter", kxKey::Enter));
    return steps;
}

void Append(std::vector<Step>& steps, std::vector<Step> more)
{
    for (Step& step : more)
        steps.push_back(std::move(step));
}

// --- What the pictures must show ---

bool IsTitleGold(uint32_t p)
{
    return Red(p) > 0xD0 && Green(p) > 0x90 && Green(p) < 0xD0 && Blue(p) < 0x70;
}

// A town drawn: the frame is mostly not black and has the many colours of a scene, not a flat
// fill. (An evening mission's street is dark, 0x20 to 0x30 at its brightest, and may fill half
// the frame; a frame the town was not drawn into is black.)
void ExpectTownDrawn(const ::Picture& frame, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    const int32_t lit = frame.Count(0, 0, 800, 600, [](uint32_t p) { return std::max({Red(p), Green(p), Blue(p)}) > 0x18; });
    EXPECT_GT(lit, 800 * 600 / 2) << "mostly black";
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < 600; y += 4)
        for (int32_t x = 0; x < 800; x += 4)
            colours.insert(frame.At(x, y) & 0xF8F8F8);
    EXPECT_GT(colours.size(), 100u) << "a flat picture";
}

// The main menu: the title in gold at the top and the captions in white down the left.
void ExpectMainMenu(const ::Picture& frame, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(frame.width, 800);
    EXPECT_GT(frame.Count(30, 30, 560, 90, IsTitleGold), 3000);
    EXPECT_GT(frame.Count(40, 150, 460, 440, IsWhite), 2000);
}

// The select screen: the contact's name and mission titles on the left, the start button.
void ExpectSelectScreen(const ::Picture& frame, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(frame.width, 800);
    EXPECT_GT(frame.Count(0, 65, 245, 125, IsWhite), 200) << "the contact's name";
    EXPECT_GT(frame.Count(10, 130, 240, 200, IsWhite), 60) << "the mission list's titles";
    EXPECT_GT(frame.Count(660, 480, 760, 510, IsWhite), 30) << "the start button";
}

// Log lines a player would mind: a missing or broken file, a text without its key, a screen or
// command gone missing, anything reported as failed.
std::vector<std::string> ErrorLines(const kxLogCapture& log)
{
    static const char* const kMarks[] = {"not found", "cannot", "contains errors", "not a valid", "Undefined key",
                                         "No MLP loaded", "failed", "Failed", "error", "Error", "invalid",
                                         "Invalid", "refused", "not recognized"};
    std::vector<std::string> found;
    for (const kxString& line : log.lines)
    {
        const std::string text = line.ToNarrow();
        for (const char* mark : kMarks)
            if (text.find(mark) != std::string::npos)
            {
                found.push_back(text);
                break;
            }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// A profile that has come far: the prologue played, respect and money for every contact's first
// mission and a homie for each further contact.
kxSettingsFile SeasonedProfile()
{
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.respect = 600;
    settings.money = 5000;
    settings.homies = datamaker::kContactCount - 1;
    return settings;
}

class WalkTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(playdata::WritePlayData(folder.Path())); }
    void TearDown() override { g_kxTestMode = 0; }

    void WriteProfile(const kxSettingsFile& settings)
    {
        ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    }

    // Runs the program with the arguments (after "kerbside") and the steps.
    int Walk(WalkProgram& program, std::vector<const char*> arguments, std::vector<Step> steps)
    {
        kxDataRootScope scope(folder);
        ScriptedClock clock(kMenuFrameMilliseconds);
        program.prepare = [&, earlier = program.prepare](Walker& walker, NamedFrameVideo& video) {
            if (earlier)
                earlier(walker, video);
            walker.steps = std::move(steps);
            walker.clock = &clock;
            walker.video = &video;
        };
        arguments.insert(arguments.begin(), "kerbside");
        const Clock::time_point start = Clock::now();
        const int result = program.Run(static_cast<int>(arguments.size()), arguments.data());
        std::fprintf(stderr, "walk leg: %.1f s of wall time\n",
                     std::chrono::duration<double>(Clock::now() - start).count());
        return result;
    }

    void ExpectWalked(const WalkProgram& program, const kxLogCapture& log)
    {
        for (const auto& [name, picture] : program.pictures)
            KeepPicture("KX_WALK_PICTURES", picture, name);
        ASSERT_NE(program.input, nullptr);
        std::vector<std::string> lastLines;
        for (size_t i = log.lines.size() > 20 ? log.lines.size() - 20 : 0; i < log.lines.size(); ++i)
            lastLines.push_back(log.lines[i].ToNarrow());
        EXPECT_TRUE(program.input->finished && program.input->StepName() == "(the end)")
            << "stopped at step \"" << program.input->StepName() << "\"; the log's last lines:" << Joined(lastLines);
        EXPECT_EQ(ErrorLines(log), std::vector<std::string>()) << Joined(ErrorLines(log));
        EXPECT_EQ(log.Count(u"Shutting down..."), 1);
    }

    kxTempFolder folder;
};

// A step that only looks (or notes what it sees) and goes on.
Step Note(std::string name, std::function<void()> look)
{
    return {std::move(name), [look](Walker&) {
                look();
                return true;
            }};
}

// Pixels that differ between two pictures of the same size within a rectangle.
int32_t Differences(const ::Picture& a, const ::Picture& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 0;
    int32_t count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            count += (a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF) ? 1 : 0;
    return count;
}

// Main menu -> Options -> Video page, a picture named `name` of it.
std::vector<Step> OpenVideoPage(const std::string& name)
{
    std::vector<Step> steps = ChooseMainEntry(kxMainMenu_Options);
    Append(steps, {WaitFor("options menu", [] { return ShowsScreen(u"Options"); }), Settle(1.0f),
                   Picture("options " + name), TapKey("enter", kxKey::Enter),
                   WaitFor("video page", [] { return ShowsScreen(u"Video"); }), Settle(0.3f), Picture(name)});
    return steps;
}

std::vector<Step> LeaveOptions()
{
    return {TapKey("escape", kxKey::Escape), WaitFor("options menu", [] { return ShowsScreen(u"Options"); }),
            TapKey("escape", kxKey::Escape)};
}

// The race played to its end: the start hold answered with Space, then test mode's I takes the
// car on to its next checkpoint until the player's place is known.
Step RaceToTheEnd(int32_t& place)
{
    return {"race to the end", [&place](Walker& walker) {
                kxGameScreen* screen = PlayingGameScreen();
                kxFinish* finish = RaceFinish();
                if (screen == nullptr)
                    return false;
                if (screen->holding)
                {
                    if (walker.stepUpdates % 10 == 0)
                        walker.Tap(kxKey::Space);
                    return false;
                }
                if (finish && finish->HasPlayerFinished() && finish->GetResult() != 0)
                {
                    place = finish->GetResult();
                    return true;
                }
                if (walker.stepUpdates % 8 == 0)
                    walker.Tap(kxDik::I);
                return false;
            }};
}

// From the main menu to the select screen (single player, the prologue played), settled.
std::vector<Step> OpenSelectScreen()
{
    std::vector<Step> steps = ChooseMainEntry(kxMainMenu_SinglePlayer);
    Append(steps, {WaitFor("select screen", [] { return SelectScreen() != nullptr && SelectScreen()->IsOpened(); }),
                   Settle(3.0f)});
    return steps;
}

TEST_F(WalkTest, FirstStartIntroMenusOptionsAndTheProloguePlayed)
{
    kxLogCapture log;
    WalkProgram program;
    bool carInPrologue = false;
    bool resumeOffered = false;
    std::vector<Step> steps{WaitFor("main menu", MainMenuSettled), Picture("main menu")};
    Append(steps, OpenVideoPage("video page"));
    Append(steps, {StrokeKey("down to texture detail", kxKey::Down), StrokeKey("texture detail down", kxDik::Left),
                   Settle(0.3f)});
    Append(steps, LeaveOptions());
    Append(steps, OpenVideoPage("video page again"));
    Append(steps, LeaveOptions());
    // A new player's single player is the prologue: a ride down the street to Big Al's garage,
    // interrupted once by Escape and resumed, which ends on the select screen.
    Append(steps, ChooseMainEntry(kxMainMenu_SinglePlayer));
    Append(steps, {WaitFor("the prologue", [] { return PlaysScript("Scripts\\Prologue.kxScript"); }),
                   FrameStep(kGameFrameMilliseconds), PlayFor("the prologue's start", 2.0f, false),
                   Note("the car", [&] { carInPrologue = PlayingPlayerCar() != nullptr; }), Picture("prologue"),
                   FrameStep(kMenuFrameMilliseconds), TapKey("escape", kxKey::Escape),
                   WaitFor("main menu over the game", MainMenuSettled),
                   Note("resume", [&] { resumeOffered = MainMenu()->GetCurrent() == kxMainMenu_Resume; }),
                   Picture("main menu over the game"), TapKey("resume", kxKey::Enter),
                   WaitFor("the prologue again", [] { return PlayingGameScreen() != nullptr; }),
                   FrameStep(kGameFrameMilliseconds),
                   PlayUntil(
                       "to Big Al's garage", [](Walker&) { return SelectScreen() != nullptr && SelectScreen()->IsOpened(); },
                       false),
                   FrameStep(kMenuFrameMilliseconds), Settle(3.0f), Picture("select screen after the prologue"),
                   TapKey("escape", kxKey::Escape)});
    Append(steps, ChooseMainEntry(kxMainMenu_Quit));
    program.prepare = [](Walker&, NamedFrameVideo& video) { video.Request("intro movie"); };
    // Movies on, as scripts/play.sh starts it.
    EXPECT_EQ(Walk(program, {"-F"}, std::move(steps)), 0);
    ExpectWalked(program, log);

    // The intro movie's first frame (solid red) fills the window.
    const ::Picture& movie = program.pictures["intro movie"];
    ASSERT_EQ(movie.width, 800);
    EXPECT_GT(movie.Count(100, 100, 700, 500, [](uint32_t p) { return Red(p) > 0xB0 && Green(p) < 0x60 && Blue(p) < 0x60; }),
              600 * 400 * 95 / 100);
    ExpectMainMenu(program.pictures["main menu"], "main menu");
    EXPECT_GT(program.pictures["options video page"].Count(40, 150, 460, 400, IsWhite), 1000) << "the options' captions";
    // The Video page's captions and values; the changed value shows when the page opens again,
    // and the settings file keeps it.
    const ::Picture& before = program.pictures["video page"];
    const ::Picture& again = program.pictures["video page again"];
    EXPECT_GT(before.Count(135, 150, 300, 420, IsWhite), 300);
    EXPECT_GT(Differences(before, again, 385, 150, 600, 420), 20) << "the changed value";
    EXPECT_EQ(StoredTextureDetail(folder.Read("Misc/Config.RVS")), 1);
    // The prologue: the town, the player's car; Escape brings the main menu with Resume.
    EXPECT_TRUE(carInPrologue);
    ExpectTownDrawn(program.pictures["prologue"], "prologue");
    // Down the street, over the rider's head, the yellow arrow over Big Al's garage.
    const auto isArrow = [](uint32_t p) { return Red(p) > 0x60 && Green(p) * 4 > Red(p) * 3 && Blue(p) * 3 < Green(p); };
    EXPECT_GT(program.pictures["prologue"].Count(340, 120, 460, 240, isArrow), 300) << "the arrow over the garage";
    ExpectMainMenu(program.pictures["main menu over the game"], "main menu over the game");
    EXPECT_TRUE(resumeOffered);
    ExpectSelectScreen(program.pictures["select screen after the prologue"], "after the prologue");
    EXPECT_EQ(GetConfig().prologueDone, 1);
}

// One leg per contact, so the five minutes of game time run side by side: a profile that
// reaches every contact, the contact's page by Page Down, its first mission started with Enter
// and played a minute, Escape, Quit.
class ContactWalkTest : public WalkTest, public testing::WithParamInterface<int32_t>
{
};

TEST_P(ContactWalkTest, TheContactsFirstMissionPlaysAMinute)
{
    const int32_t contact = GetParam();
    WriteProfile(SeasonedProfile());
    kxLogCapture log;
    WalkProgram program;
    int32_t selectedMission = -1;
    bool missionAvailable = false;
    bool carPresent = false;
    const std::string script = ContactScript(contact + 1, "C1");
    std::vector<Step> steps = OpenSelectScreen();
    steps.push_back({"page to the contact", [contact](Walker& walker) {
                         kxContactList& contacts = SelectScreen()->GetContacts();
                         if (contacts.GetCurrentContact() == contact)
                             return true;
                         if (walker.stepUpdates % 20 == 0)
                             walker.Tap(kxDik::PageDown);
                         return false;
                     }});
    Append(steps, {Settle(2.0f), Picture("contact"), Note("the contact's page", [&] {
                       kxContactList& contacts = SelectScreen()->GetContacts();
                       selectedMission = contacts.GetSelectedMission();
                       missionAvailable = contacts.IsSelectedMissionAvailable();
                   }),
                   TapKey("start", kxKey::Enter), WaitFor("the mission loaded", [script] { return PlaysScript(script); }),
                   FrameStep(kGameFrameMilliseconds), PlayFor("a minute of the mission", 60.0f),
                   Note("the car", [&] { carPresent = PlayingPlayerCar() != nullptr; }), Picture("mission"),
                   FrameStep(kMenuFrameMilliseconds), TapKey("escape", kxKey::Escape)});
    Append(steps, ChooseMainEntry(kxMainMenu_Quit));
    EXPECT_EQ(Walk(program, {"-F", "-M"}, std::move(steps)), 0);
    ExpectWalked(program, log);

    EXPECT_EQ(selectedMission, 0) << "the page with its first mission selected";
    EXPECT_TRUE(missionAvailable);
    ExpectSelectScreen(program.pictures["contact"], "the contact's page");
    EXPECT_TRUE(carPresent);
    ExpectTownDrawn(program.pictures["mission"], "the mission");
}

INSTANTIATE_TEST_SUITE_P(EveryContact, ContactWalkTest, testing::Range(0, datamaker::kContactCount),
                         [](const testing::TestParamInfo<int32_t>& info) { return "Contact" + std::to_string(info.param + 1); });

TEST_F(WalkTest, ARaceToItsEndTheResultsTheRecordsAndBackToTheMenus)
{
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    WriteProfile(settings);
    kxLogCapture log;
    WalkProgram program;
    int32_t place = 0;
    int32_t respectAfter = -1, moneyAfter = -1;
    std::vector<Step> steps = OpenSelectScreen();
    Append(steps, {TapKey("start", kxKey::Enter),
                   WaitFor("the warm-up lap", [] { return PlaysScript(ContactScript(1, "C1")); }), RaceToTheEnd(place),
                   Settle(2.0f), Picture("results"), TapKey("on to the records", kxKey::Enter), Settle(2.0f),
                   Picture("records"), TapKey("back to the menus", kxKey::Enter),
                   WaitFor("select screen", [] { return SelectScreen() != nullptr && SelectScreen()->IsOpened(); }),
                   Settle(3.0f), Picture("select screen after the race"),
                   Note("the profile",
                        [&] {
                            respectAfter = GetConfig().respect;
                            moneyAfter = GetConfig().money;
                        }),
                   TapKey("escape", kxKey::Escape)});
    Append(steps, ChooseMainEntry(kxMainMenu_Quit));
    EXPECT_EQ(Walk(program, {"-F", "-M", "-TEST", "-TEST"}, std::move(steps)), 0);
    ExpectWalked(program, log);

    EXPECT_EQ(place, 1) << "first over the line after the jumps";
    // The warm-up lap pays 40 respect and 300 money.
    EXPECT_EQ(respectAfter, 40);
    EXPECT_EQ(moneyAfter, 300);
    // The result screen: the panel behind the racers' table at the top left with their names,
    // the place in the middle of the top.
    const ::Picture& results = program.pictures["results"];
    ASSERT_EQ(results.width, 800);
    auto isPanel = [](uint32_t p) { return Red(p) < 0x40 && Green(p) < 0x48 && Blue(p) < 0x80 && Blue(p) > Red(p) + 0x10; };
    EXPECT_GT(results.Count(0, 0, 340, 64, isPanel), 340 * 64 / 2);
    EXPECT_GT(results.Count(300, 100, 500, 150, IsWhite), 100) << "the place";
    // The high-score screen's picture over the screen.
    const ::Picture& records = program.pictures["records"];
    ASSERT_EQ(records.width, 800);
    EXPECT_GT(records.Count(20, 20, 500, 380, [](uint32_t p) {
        return Red(p) < 0x50 && Green(p) < 0x60 && Blue(p) < 0x90 && Blue(p) > Red(p) + 0x10;
    }),
              480 * 360 / 2);
    ExpectSelectScreen(program.pictures["select screen after the race"], "after the race");
}

// --- The connect screen and a second program hosting ---

bool FileThere(const std::string& path)
{
    return std::ifstream(path).good();
}

// The host's part: from the main menu to the connect screen, the create button (clicked again
// every few seconds until the lobby shows), "hosting" written, and the session held until the
// walker's done file appears.
TEST(WalkHostPeer, HostsUntilTheWalkerIsDone)
{
    const std::string result = Environment("KX_WALK_HOST_RESULT");
    if (result.empty())
        GTEST_SKIP() << "the host of WalkTest.ANewPlayersMultiplayerRidesThePrologueThenHearsASecondProgramHost";
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.multiplayerMode = 1;
    settings.playerName = kxString("Walk host");
    settings.sessionName = kxString("Open road");
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);

    std::vector<Step> steps = ChooseMainEntry(kxMainMenu_Multiplayer);
    steps.push_back(WaitFor("connect screen", [] { return ShowsScreen(u"MPMenu"); }));
    steps.push_back({"create", [](Walker& walker) {
                         if (SelectScreen() != nullptr)
                             return true;
                         // The create button, once every 40 updates.
                         if (walker.stepUpdates % 40 == 0)
                             walker.MoveCursor(490, 90);
                         if (walker.stepUpdates % 40 == 1)
                             walker.Tap(kxKey::FirstMouseButton);
                         return false;
                     }});
    steps.push_back(Note("hosting", [result] { std::ofstream(result) << "hosting\n"; }));
    const std::string done = result + ".done";
    steps.push_back(WaitFor("the walker done", [done] { return FileThere(done); }));
    steps.push_back(Note("leave", [] { kxEngine::Get().SetRunning(false); }));
    NamedFrameProgram<Walker> program;
    program.prepare = [&](Walker& walker, NamedFrameVideo& video) {
        walker.steps = std::move(steps);
        walker.video = &video;
    };
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int exitCode = program.Run(3, argv);
    std::ofstream(result, std::ios::app) << "exit=" << exitCode << "\n";
}

// A new player who picks multiplayer rides the prologue first; its end leaves the game for the
// connect screen, which must not draw the ended game's cars.
TEST_F(WalkTest, ANewPlayersMultiplayerRidesThePrologueThenHearsASecondProgramHost)
{
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder results;
    const std::string hostResult = results.Path() + "/host.txt";
    const pid_t host = StartTestPeer("WalkHostPeer.HostsUntilTheWalkerIsDone",
                                     {"KX_WALK_HOST_RESULT=" + hostResult, "KX_GAME_PORT=" + std::to_string(port),
                                      "KX_BEACON_ADDRESS=127.0.0.1", "KX_LOBBY_HOST=127.0.0.1"});
    ASSERT_GT(host, 0);

    kxSettingsFile settings = FirstStartSettings();
    settings.multiplayerMode = 1;
    settings.playerName = kxString("Walker");
    WriteProfile(settings);
    setenv("KX_GAME_PORT", std::to_string(port).c_str(), 1);
    setenv("KX_BEACON_ADDRESS", "127.0.0.1", 1);
    setenv("KX_LOBBY_HOST", "127.0.0.1", 1);

    kxLogCapture log;
    WalkProgram program;
    bool local = false;
    int32_t rows = 0;
    std::vector<Step> steps = ChooseMainEntry(kxMainMenu_Multiplayer);
    Append(steps, {WaitFor("the prologue", [] { return PlaysScript("Scripts\\Prologue.kxScript"); }),
                   FrameStep(kGameFrameMilliseconds),
                   PlayUntil(
                       "to Big Al's garage", [](Walker&) { return ShowsScreen(u"MPMenu"); }, false),
                   FrameStep(kMenuFrameMilliseconds), WaitFor("connect screen", [] { return ShowsScreen(u"MPMenu"); }),
                   WaitFor("the host's row", [] { return GetMPScreen()->GetHostTable().GetRowCount() > 0; }),
                   Settle(1.0f), Note("the rows", [&] {
                       local = GetMPScreen()->IsLocal();
                       rows = GetMPScreen()->GetHostTable().GetRowCount();
                   }),
                   Picture("connect screen"), TapKey("back", kxKey::Escape)});
    Append(steps, ChooseMainEntry(kxMainMenu_Quit));
    const int exitCode = Walk(program, {"-F", "-M"}, std::move(steps));
    unsetenv("KX_GAME_PORT");
    unsetenv("KX_BEACON_ADDRESS");
    unsetenv("KX_LOBBY_HOST");
    GetNetSettings() = kxNetSettings();

    // The host leaves once the walker is done; a limit for failing, not a wait.
    std::ofstream(hostResult + ".done") << "done\n";
    int status = 0;
    const Clock::time_point start = Clock::now();
    while (waitpid(host, &status, WNOHANG) != host)
    {
        if (Clock::now() - start > std::chrono::seconds(120))
        {
            kill(host, SIGKILL);
            waitpid(host, &status, 0);
            ADD_FAILURE() << "the host did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream hostFile(hostResult);
    const std::string hostSaw((std::istreambuf_iterator<char>(hostFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(hostSaw, "hosting\nexit=0\n");

    EXPECT_EQ(exitCode, 0);
    ExpectWalked(program, log);
    EXPECT_TRUE(local);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(GetConfig().prologueDone, 1);
    // The host's row: its name and its players in white in the table's first row.
    const ::Picture& connect = program.pictures["connect screen"];
    ASSERT_EQ(connect.width, 800);
    EXPECT_GT(connect.Count(40, 195, 760, 218, IsWhite), 60) << "the host's row";
}

// What the main menu chose goes with the run that chose it: after a run that went to the connect
// screen, the next run's quick start plays a Rush race whose end returns to the game menu, as
// in a new process.
TEST_F(WalkTest, ARunAfterOneThatChoseMultiplayerEndsItsRushRaceAtTheGameMenu)
{
    kxSettingsFile settings = SeasonedProfile();
    settings.multiplayerMode = 1;
    WriteProfile(settings);
    {
        kxLogCapture log;
        WalkProgram program;
        std::vector<Step> steps = ChooseMainEntry(kxMainMenu_Multiplayer);
        Append(steps,
               {WaitFor("connect screen", [] { return ShowsScreen(u"MPMenu"); }), TapKey("back", kxKey::Escape)});
        Append(steps, ChooseMainEntry(kxMainMenu_Quit));
        EXPECT_EQ(Walk(program, {"-F", "-M"}, std::move(steps)), 0);
        ExpectWalked(program, log);
    }

    kxLogCapture log;
    WalkProgram program;
    int32_t place = 0;
    std::string menusAfterTheRace;
    std::vector<Step> steps{
        WaitFor("the demo race", [] { return PlayingPlayerCar() != nullptr; }),
        TypeCommand(u"LOADSCRIPT RushDemo"),
        CloseConsole(),
        WaitFor("the Rush race",
                [] {
                    kxGameScreen* screen = PlayingGameScreen();
                    return screen && screen->GetCurrentGame()->scriptName.Upper() == kxString(u"RUSHDEMO") &&
                           RaceFinish();
                }),
        FrameStep(kGameFrameMilliseconds),
        RaceToTheEnd(place),
        FrameStep(kMenuFrameMilliseconds),
        Settle(2.0f),
        TapKey("on to the records", kxKey::Enter),
        Settle(2.0f),
        TapKey("back to the menus", kxKey::Enter),
        WaitFor("the menus",
                [] { return (SelectScreen() != nullptr && SelectScreen()->IsOpened()) || ShowsScreen(u"MPMenu"); }),
        Note("which menus", [&] { menusAfterTheRace = SelectScreen() != nullptr ? "game menu" : "connect screen"; }),
        TapKey("escape", kxKey::Escape)};
    Append(steps, ChooseMainEntry(kxMainMenu_Quit));
    EXPECT_EQ(Walk(program, {"-F", "-M", "-TEST"}, std::move(steps)), 0);
    ExpectWalked(program, log);

    EXPECT_EQ(place, 1);
    EXPECT_EQ(menusAfterTheRace, "game menu");
}

// --- The mission editor nested in a game ---

TEST_F(WalkTest, TheEditorOpensNestedInAGameClosesAndExitEndsTheRun)
{
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    WriteProfile(settings);
    kxLogCapture log;
    WalkProgram program;
    kxEditorStateScope editorState;
    // The editor's window is closed by its close box once it has been shown a while; the game
    // goes on behind it.
    bool editorClosed = false;
    QImage editorPicture;
    MissionEditorCommand().runEditor = [&] {
        EnsureEditorQApplication(0, nullptr);
        QTimer::singleShot(1500, [&] {
            if (CMainFrame* frame = EditorMainFrame())
            {
                editorPicture = frame->grab().toImage();
                frame->close();
            }
        });
        RunNestedMissionEditor();
        editorClosed = true;
    };
    bool carAfter = false;
    std::vector<Step> steps = OpenSelectScreen();
    Append(steps, {TapKey("start", kxKey::Enter),
                   WaitFor("the warm-up lap", [] { return PlaysScript(ContactScript(1, "C1")); }),
                   PlayFor("a little of the race", 3.0f), TypeCommand(u"missioneditor"),
                   WaitFor("the editor closed", [&] { return editorClosed; }), CloseConsole(),
                   PlayFor("the race again", 3.0f),
                   Note("the car", [&] { carAfter = PlayingPlayerCar() != nullptr; }), Picture("the race after the editor"),
                   TypeCommand(u"exit")});
    EXPECT_EQ(Walk(program, {"-F", "-M", "-TEST", "-TEST"}, std::move(steps)), 0);
    ExpectWalked(program, log);

    EXPECT_TRUE(editorClosed);
    ASSERT_FALSE(editorPicture.isNull()) << "the editor's window never showed";
    std::set<QRgb> colours;
    for (int y = 0; y < editorPicture.height(); y += 4)
        for (int x = 0; x < editorPicture.width(); x += 4)
            colours.insert(editorPicture.pixel(x, y));
    EXPECT_GT(colours.size(), 3u) << "the editor's window is drawn";
    EXPECT_TRUE(carAfter);
    ExpectTownDrawn(program.pictures["the race after the editor"], "the race after the editor");
}

} // namespace
