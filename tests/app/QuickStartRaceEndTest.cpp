// The end of the quick start's race as a player meets it: the shipped data, "-F -M -TEST", a few
// seconds standing on the grid while the computer racers drive off (the standings show them
// ahead, with their time gaps), then the test-mode key I (the car to its next checkpoint)
// pressed lap after lap until the race is over, then Pause on the result screen, Enter for the
// high-score panel and Enter again, which starts the race anew. Pictures (Print Screen) of the
// standings, the result screen, the panel and the new race are read back.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/net/ServerScene.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "script/create/CreateTextMessage.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/RaceDriver.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

constexpr int32_t kJumpKey = 23; // I

// Plays by ticks (the device is updated once per fixed tick). A picture shows the last frame
// drawn, so each one is taken a good number of ticks after what it is to show.
class RaceEndPlayer : public kxScriptedInput
{
public:
    enum class Stage
    {
        Standing,
        Racing,
        ResultsShot,
        Results,
        Paused,
        PanelShot,
        Panel,
        AgainShot,
        Leaving,
    };

    void Update(float frameTime) override
    {
        ++updates;
        if (updates > 40000)
            kxEngine::Get().SetRunning(false);
        if (kxGameCar* car = PlayerCar())
            Play(*car);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    Stage stage = Stage::Standing;
    int32_t firstCarId = 0;
    int32_t secondCarId = 0;
    int32_t result = 0;
    kxString racerName;
    kxString secondRacerName;
    int32_t raceDriversAgain = 0;
    bool runningAgain = false;
    bool pausedOverResults = false;
    bool pausedOverPanel = true;
    bool checkpointOverResults = false; // a checkpoint's message while the results showed

private:
    static constexpr int kSettle = 150;
    static constexpr int kStanding = 300;
    int standingTicks = 0;

    static kxGameCar* PlayerCar()
    {
        kxGameScreen* screen = kxGameScreen::Get();
        if (!screen || !screen->IsLoaded() || !screen->GetCurrentGame() || kxEngine::Get().GetCurrentMLP() != screen)
            return nullptr;
        kxPlayerRecord* player = screen->GetCurrentGame()->GetPlayer();
        return player ? player->GetCar() : nullptr;
    }
    static kxFinish* Finish() { return kxFinish::List().size() == 1 ? kxFinish::List().front() : nullptr; }

    // Taps the key (none: no key) and goes on to the next stage after the wait.
    void Then(int32_t key, Stage next, int wait)
    {
        if (key != kxKey::None)
            Tap(key);
        stage = next;
        waitUntil = updates + wait;
    }

    void Play(kxGameCar& car)
    {
        if (updates < waitUntil)
            return;
        kxFinish* finish = Finish();
        switch (stage)
        {
        case Stage::Standing:
            // The start's hold takes any key; then the others drive off while the player waits.
            if (kxGameScreen::Get()->holding)
                Tap(kxKey::Space);
            else if (finish && finish->IsRaceRunning() && ++standingTicks == kStanding)
                Then(kxKey::PrintScreen, Stage::Racing, 10);
            break;
        case Stage::Racing:
            if (firstCarId == 0)
            {
                firstCarId = car.GetCarId();
                racerName = car.GetRacerName();
            }
            if (finish && finish->HasPlayerFinished() && finish->GetResult() != 0)
            {
                result = finish->GetResult();
                Then(kxKey::None, Stage::ResultsShot, kSettle);
            }
            else if (updates % 8 == 0)
            {
                Tap(kJumpKey);
            }
            break;
        case Stage::ResultsShot:
            for (const auto& [id, entity] : kxGameScreen::Get()->GetScene().GetEntities())
                if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(entity); checkpoint && checkpoint->messageTimer > 0.0f)
                    checkpointOverResults = true;
            Then(kxKey::PrintScreen, Stage::Results, 10);
            break;
        case Stage::Results:
            Then(kxDik::Pause, Stage::Paused, kSettle);
            break;
        case Stage::Paused:
            pausedOverResults = kxGameScreen::Get()->paused;
            Then(kxKey::Enter, Stage::PanelShot, kSettle);
            break;
        case Stage::PanelShot:
            pausedOverPanel = kxGameScreen::Get()->paused || kxGameScreen::Get()->pauseFade > 0.0f;
            Then(kxKey::PrintScreen, Stage::Panel, 10);
            break;
        case Stage::Panel:
            Then(kxKey::Enter, Stage::AgainShot, kSettle);
            break;
        case Stage::AgainShot:
            secondCarId = car.GetCarId();
            secondRacerName = car.GetRacerName();
            runningAgain = finish && finish->IsRaceRunning() && !finish->HasPlayerFinished();
            for (const auto& [id, entity] : kxGameScreen::Get()->GetScene().GetEntities())
                raceDriversAgain += dynamic_cast<kxRaceDriver*>(entity) ? 1 : 0;
            Then(kxKey::PrintScreen, Stage::Leaving, 10);
            break;
        case Stage::Leaving:
            if (leaveStep == 0)
                Tap(kxKey::Grave);
            if (leaveStep == 2)
                for (char16_t c : std::u16string(u"exit"))
                    TypeChar(c);
            if (leaveStep == 4)
                Tap(kxKey::Enter);
            ++leaveStep;
            break;
        }
    }
    int waitUntil = 0;
    int leaveStep = 0;
};

using RaceEndProgram = kxScriptedInputProgram<RaceEndPlayer>;

// The result screen's panels: the nearly opaque dark blue of the sample data over the town.
bool IsPanel(uint32_t p)
{
    return Red(p) < 0x40 && Green(p) < 0x48 && Blue(p) < 0x80 && Blue(p) > Red(p) + 0x10;
}

// A computer racer's dot on the minimap: pure green, red, blue or yellow, which nothing of the
// town shows.
bool IsRacerDot(uint32_t p)
{
    const auto full = [](uint32_t c) { return c >= 0xF0; };
    const auto none = [](uint32_t c) { return c <= 0x10; };
    const uint32_t r = Red(p), g = Green(p), b = Blue(p);
    return (none(r) && full(g) && none(b)) || (full(r) && none(g) && none(b)) || (none(r) && none(g) && full(b)) ||
           (full(r) && full(g) && none(b));
}

TEST(QuickStartRaceEndTest, TheResultsThenTheRecordsThenTheRaceAgain)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    RaceEndProgram program;
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST"};
    const int result = program.Run(4, argv);
    g_kxTestMode = 0;

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    const RaceEndPlayer& player = *program.input;
    ASSERT_EQ(player.stage, RaceEndPlayer::Stage::Leaving) << "the race never ended";
    // The player, first over the line after three laps of jumps, won.
    EXPECT_EQ(player.result, 1);
    EXPECT_EQ(player.racerName, kxString("Player 1"));
    // A racer over the line is given no further checkpoint: no "Checkpoint!" over its place.
    EXPECT_FALSE(player.checkpointOverResults);

    // The race again: a new scooter for the player on the grid, three computer racers driven,
    // the race running.
    EXPECT_NE(player.secondCarId, 0);
    EXPECT_NE(player.secondCarId, player.firstCarId);
    EXPECT_EQ(player.secondRacerName, kxString("Player 1"));
    EXPECT_EQ(player.raceDriversAgain, 3);
    EXPECT_TRUE(player.runningAgain);

    // The standings while the others lead: their rows and time gaps in a light red that reads on
    // the dark panel (a full red with its dark outline read as a dim dark red there).
    ASSERT_TRUE(folder.Exists("Shot0001.TGA"));
    const Picture standings = ReadScreenshot(folder.Read("Shot0001.TGA"));
    ASSERT_EQ(standings.width, 800);
    const auto lightRed = [](uint32_t p) { return Red(p) > 0xE0 && Green(p) > 0x50 && Red(p) - Green(p) > 0x50; };
    EXPECT_GT(standings.Count(140, 80, 260, 130, lightRed), 20) << "the gaps of the racers ahead";
    EXPECT_GT(standings.Count(20, 80, 140, 130, lightRed), 20) << "the racers ahead";

    // The result screen: the panel behind the table of racers at the top left, with their names
    // on it; the place "1st place!" in white in the middle of the top.
    ASSERT_TRUE(folder.Exists("Shot0002.TGA"));
    const Picture results = ReadScreenshot(folder.Read("Shot0002.TGA"));
    ASSERT_EQ(results.width, 800);
    ASSERT_EQ(results.height, 600);
    EXPECT_GT(results.Count(0, 0, 340, 64, IsPanel), 340 * 64 / 2) << std::hex << results.At(300, 60);
    EXPECT_GT(results.Count(20, 14, 140, 56, IsWhite), 40) << "the racers' names";
    EXPECT_GT(results.Count(300, 100, 500, 150, IsWhite), 100) << "the place";
    // The band along the bottom edge, all the way across (the minimap's corner aside).
    EXPECT_GT(results.Count(160, 572, 680, 598, IsPanel), 520 * 26 / 2) << "the bottom band";
    // The player's driver went with the race, and the minimap with it: the racers' dots, which
    // lie on the map, went too rather than floating in its corner over the town.
    EXPECT_EQ(results.Count(660, 460, 800, 600, IsRacerDot), 0) << "racers' dots without the minimap";

    // The high-score screen's picture over the 800 x 600 screen. The pause the player took on
    // the result screen ends with it: no "PAUSED" between the tables, and the new race runs.
    EXPECT_TRUE(player.pausedOverResults);
    EXPECT_FALSE(player.pausedOverPanel);
    ASSERT_TRUE(folder.Exists("Shot0003.TGA"));
    const Picture panel = ReadScreenshot(folder.Read("Shot0003.TGA"));
    const int32_t highScore = panel.Count(20, 20, 500, 380, [](uint32_t p) {
        return Red(p) < 0x50 && Green(p) < 0x60 && Blue(p) < 0x90 && Blue(p) > Red(p) + 0x10;
    });
    EXPECT_GT(highScore, 480 * 360 / 2);
    EXPECT_LT(panel.Count(380, 200, 560, 300, IsWhite), 50) << "\"PAUSED\" over the records";

    // The new race's HUD: its panel and the lap counter "1/3".
    ASSERT_TRUE(folder.Exists("Shot0004.TGA"));
    const Picture again = ReadScreenshot(folder.Read("Shot0004.TGA"));
    EXPECT_GT(again.Count(25, 28, 80, 52, IsWhite), 20);
    // and the minimap with the racers beside the player on the grid.
    EXPECT_GT(again.Count(660, 460, 800, 600, IsRacerDot), 0) << "the racers' dots on the minimap";
}

// A race lost by running out of time stays lost in test mode: the start's hold is taken, the game
// runs twenty times its pace (the console's T) until the player's time to the next checkpoint has
// run out, and then the test-mode key I, pressed again and again, still takes the scooter from
// checkpoint to checkpoint, but counts no lap: the race is not finished, and the result stays a
// loss (no won branch, no record).
class OutOfTimePlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 8000)
            kxEngine::Get().SetRunning(false);
        Play();
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    bool outOfTime = false;
    int32_t lapsAtTimeOut = -1;
    int32_t resultAtTimeOut = 0;
    int jumps = 0;
    bool moved = false; // the key still moved the scooter
    kxFinish::RacerRecord after;
    int32_t resultAfter = 0;

private:
    static constexpr int kJumps = 30;

    void Play()
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxCar* car = PlayingPlayerCar();
        kxFinish* finish = kxFinish::List().size() == 1 ? kxFinish::List().front() : nullptr;
        if (!screen || !car || !finish)
            return;
        const auto row = std::find_if(finish->GetRacers().begin(), finish->GetRacers().end(),
                                      [&](const kxFinish::RacerRecord& r) { return r.entityId == car->GetId(); });
        if (row == finish->GetRacers().end())
            return;
        if (screen->holding)
        {
            if (updates % 5 == 0)
                Tap(kxKey::Space);
            return;
        }
        if (!outOfTime)
        {
            if (!fast && finish->IsRaceRunning())
            {
                kxEngine::Get().DispatchCommandLine(u"T 20");
                fast = true;
            }
            if (row->outOfTime)
            {
                outOfTime = true;
                lapsAtTimeOut = row->lapsCompleted;
                resultAtTimeOut = finish->GetResult();
                kxEngine::Get().DispatchCommandLine(u"T 1");
            }
            return;
        }
        if (jumps < kJumps)
        {
            if (updates % 6 == 0)
            {
                moved = moved || VectorLength(car->GetPosition() - lastPosition) > 50.0f;
                lastPosition = car->GetPosition();
                Tap(kJumpKey);
                ++jumps;
            }
            return;
        }
        after = *row;
        resultAfter = finish->GetResult();
        kxEngine::Get().SetRunning(false);
    }

    bool fast = false;
    kxVector3 lastPosition;
};

TEST(QuickStartRaceEndTest, ARaceLostOutOfTimeStaysLostWhateverTheCheckpointKeyDoes)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    kxScriptedInputProgram<OutOfTimePlayer> program;
    const ScriptedClock clock(50);
    EXPECT_EQ(RunQuickStart(program), 0);

    ASSERT_NE(program.input, nullptr);
    const OutOfTimePlayer& player = *program.input;
    ASSERT_TRUE(player.outOfTime) << "the time never ran out";
    EXPECT_EQ(player.resultAtTimeOut, -1) << "running out of time loses the race";
    EXPECT_EQ(player.jumps, 30);
    EXPECT_TRUE(player.moved) << "the key still takes the scooter to its checkpoints";
    EXPECT_TRUE(player.after.outOfTime);
    EXPECT_FALSE(player.after.finished) << "no finish after the time ran out";
    EXPECT_EQ(player.after.lapsCompleted, player.lapsAtTimeOut);
    EXPECT_EQ(player.resultAfter, -1) << "the race stays lost";
}

// "RushDemo" from the console in test mode, lost: the start's hold is taken, the game runs twenty
// times its pace until the player's time to the next checkpoint has run out, and Enter on the
// result screen (once more on the records, when they show) goes on as after every lost race: to
// the game menu. A player with no money left is told the game is over and plays the prologue
// again (the test takes the scooter to the garage), which ends in the game menu.
class LostRushDemoPlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 12000)
            kxEngine::Get().SetRunning(false);
        Play();
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int32_t result = 0;
    int enters = 0;
    bool gameOverTold = false; // the game-over mission showed its message
    bool prologueRidden = false;
    std::string after; // where Enter led in the end
    int32_t moneyAfter = 0;

private:
    static std::string ScriptName(kxGameScreen* screen)
    {
        return screen != nullptr && screen->GetCurrentGame() != nullptr
                   ? screen->GetCurrentGame()->scriptName.Upper().ToNarrow()
                   : std::string();
    }

    void Play()
    {
        kxGameScreen* screen = PlayingGameScreen();
        if (m_phase == 0)
        {
            if (PlayingPlayerCar() != nullptr)
            {
                kxEngine::Get().DispatchCommandLine(u"LOADSCRIPT RushDemo");
                m_phase = 1;
            }
            return;
        }
        kxFinish* finish = kxFinish::List().size() == 1 ? kxFinish::List().front() : nullptr;
        if (m_phase == 1)
        {
            if (!screen || !PlayingPlayerCar() || !finish || ScriptName(screen) != "RUSHDEMO")
                return;
            if (screen->holding)
            {
                if (updates % 5 == 0)
                    Tap(kxKey::Space);
                return;
            }
            if (!m_fast && finish->IsRaceRunning())
            {
                kxEngine::Get().DispatchCommandLine(u"T 20");
                m_fast = true;
            }
            if (finish->HasPlayerFinished() && finish->GetResult() != 0)
            {
                kxEngine::Get().DispatchCommandLine(u"T 1");
                result = finish->GetResult();
                m_phase = 2;
                m_since = updates;
            }
            return;
        }
        if (m_phase == 2)
        {
            // Enter on the result screen, and again on the records, while the race stays.
            const bool raceStays = screen != nullptr && finish != nullptr && ScriptName(screen) == "RUSHDEMO";
            if (raceStays && enters < 3 && updates - m_since >= 150)
            {
                Tap(kxKey::Enter);
                ++enters;
                m_since = updates;
            }
            else if (!raceStays || updates - m_since >= 300)
            {
                m_phase = 3;
                m_since = updates;
            }
            return;
        }

        // Where it leads.
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (dynamic_cast<kxGameMenu*>(current) == nullptr && updates - m_since < 1200)
        {
            // The game-over mission's message, then the prologue, linked in.
            bool prologue = false;
            if (screen != nullptr)
            {
                for (const auto& [id, entity] : screen->GetScene().GetEntities())
                    if (auto* text = dynamic_cast<kxCreateTextMessage*>(entity))
                    {
                        gameOverTold = gameOverTold || text->messageKey == datamaker::kGameOverText;
                        prologue = prologue || text->messageKey == datamaker::kPrologueWelcomeText;
                    }
            }
            kxCar* car = PlayingPlayerCar();
            if (prologue && car != nullptr && !prologueRidden)
            {
                car->PlaceAtRest(missionmaker::DemoRaceCourse().front(), car->GetOrientation()); // Big Al's garage
                prologueRidden = true;
            }
            return;
        }
        kxGameScreen* game = kxGameScreen::Get();
        if (dynamic_cast<kxGameMenu*>(current) != nullptr)
            after = "game menu";
        else if (current == GetMainMenu())
            after = "main menu";
        else if (game != nullptr && current == game)
            after = "game: " + ScriptName(game) +
                    (PlayingPlayerCar() != nullptr ? " with the player's car" : " without the player's car");
        else
            after = current != nullptr ? current->name.ToNarrow() : "nothing";
        moneyAfter = GetConfig().money;
        kxEngine::Get().SetRunning(false);
    }

    int m_phase = 0;
    int m_since = 0;
    bool m_fast = false;
};

TEST(QuickStartRaceEndTest, ALostRushDemoGoesWhereTheOtherLostRacesGo)
{
    // A player with money in hand, and a first start's profile, which the loss leaves broke.
    for (const int32_t money : {1000, 0})
    {
        SCOPED_TRACE(money);
        kxTempFolder folder;
        ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
        if (money > 0)
        {
            kxSettingsFile settings = FirstStartSettings();
            settings.prologueDone = 1;
            settings.money = money;
            ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
        }
        kxDataRootScope scope(folder);

        kxScriptedInputProgram<LostRushDemoPlayer> program;
        const ScriptedClock clock(50);
        EXPECT_EQ(RunQuickStart(program), 0);

        ASSERT_NE(program.input, nullptr);
        const LostRushDemoPlayer& player = *program.input;
        EXPECT_EQ(player.result, -1) << "the race was not lost";
        EXPECT_GE(player.enters, 1);
        EXPECT_EQ(player.after, "game menu");
        if (money > 0)
        {
            EXPECT_EQ(player.moneyAfter, money - 100) << "the lost race's stake";
            EXPECT_FALSE(player.gameOverTold);
            EXPECT_FALSE(player.prologueRidden);
        }
        else
        {
            EXPECT_TRUE(player.gameOverTold);
            EXPECT_TRUE(player.prologueRidden);
            EXPECT_EQ(player.moneyAfter, 1000) << "the prologue's pay";
        }
    }
}

} // namespace
