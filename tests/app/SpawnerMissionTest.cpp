// A mission of many pedestrian and traffic spawners, each asking for the largest pool a file may
// name, behind a pair as the sample town has them, as the quick start's autoload mission in the
// shipped program on the shipped data: the pair fill the town as they do there, the spawners
// together make no more walkers and cars than the game allows them, each one cut short says so
// once, the console answers ENTITYDUMP at once, and SIGTERM ends the run through the normal
// shutdown.
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/core/Log.h"
#include "engine/core/StopSignal.h"
#include "engine/input/Input.h"
#include "script/StartTrigger.h"
#include "script/spawn/SpawnPedestrians.h"
#include "script/spawn/SpawnTraffic.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/TownLife.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kWalkerSpawners = 64;
constexpr int kTrafficSpawners = 16;
constexpr int kSpawnerMaxUpdates = 20000;
// Frames the mission plays before the console opens: it has placed what it places at once.
constexpr int kSpawnerPlayFrames = 20;
// Limits for failing, not measures: a frame or two alone, seconds under the sanitizers on a busy
// machine; the game that built every pool took minutes and gigabytes.
constexpr double kSpawnerAnswerLimit = 20.0;
constexpr int kSpawnerStopFrames = 10;

// The resident memory of the process in kB, as the system counts it.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:")
        {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    return -1;
}

class SpawnerRunner : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++m_updates > kSpawnerMaxUpdates)
            kxEngine::Get().SetRunning(false);
        Step();
        kxScriptedInput::Update(frameTime);
    }

    bool playing = false;
    int walkerSpawners = 0;
    int trafficSpawners = 0;
    int walkers = 0; // pooled and placed, over every spawner
    int cars = 0;    // pooled, placed and parked
    int held = -1;   // what the spawners' shares add up to
    long residentKb = -1;
    double answerSeconds = -1.0;
    int framesAfterSignal = -1;

private:
    void Step()
    {
        if (framesAfterSignal >= 0)
        {
            ++framesAfterSignal;
            return;
        }
        kxGameScreen* screen = PlayingGameScreen();
        if (!playing)
        {
            playing = screen != nullptr;
            return;
        }
        if (++m_played < kSpawnerPlayFrames)
            return;
        kxGUIConsole* console = kxEngine::Get().GetConsole();
        if (!m_consoleOpen)
        {
            if (m_played == kSpawnerPlayFrames)
                Tap(kxKey::Grave);
            m_consoleOpen = console && console->IsOpen() && console->GetOpenFraction() >= 1.0f;
            return;
        }
        if (m_typed == 0)
        {
            for (char c : std::string("ENTITYDUMP"))
                TypeChar(char16_t(c));
            m_typed = 1;
            return;
        }
        if (m_typed == 1)
        {
            m_dumpsBefore = m_log.CountContaining(u"EntityDump complete");
            Tap(kxKey::Enter);
            m_enter = Clock::now();
            m_typed = 2;
            return;
        }
        const double waited = std::chrono::duration<double>(Clock::now() - m_enter).count();
        if (m_log.CountContaining(u"EntityDump complete") > m_dumpsBefore)
            answerSeconds = waited;
        else if (waited < kSpawnerAnswerLimit)
            return;
        Count(screen);
        // As the outside world ends the program.
        framesAfterSignal = 0;
        raise(SIGTERM);
    }

    void Count(kxGameScreen* screen)
    {
        if (screen)
            for (const auto& [id, entity] : screen->GetScene().GetEntities())
            {
                if (const auto* spawner = dynamic_cast<const kxSpawnPedestrians*>(entity))
                {
                    ++walkerSpawners;
                    walkers += spawner->PooledCount() + spawner->ActiveCount();
                }
                else if (const auto* traffic = dynamic_cast<const kxSpawnTraffic*>(entity))
                {
                    ++trafficSpawners;
                    cars += traffic->PooledCount() + int(traffic->ActiveCars().size()) +
                            int(traffic->GetParkingSlots().size());
                }
            }
        held = SpawnerThingsHeld();
        residentKb = ResidentKilobytes();
    }

    kxLogCapture m_log;
    int m_updates = 0;
    int m_played = 0;
    bool m_consoleOpen = false;
    int m_typed = 0;
    int m_dumpsBefore = 0;
    Clock::time_point m_enter;
};

TEST(SpawnerMissionTest, ManySpawnersHoldToTheGamesLimitAndTheProgramStillAnswers)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    {
        missionmaker::MissionGraph graph;
        kxStartTrigger& start = graph.Add<kxStartTrigger>();
        start.Settings().allowStart = 1;
        start.Settings().internalName = "Autoload";
        // The sample town's pair first (read first, they take their pools first).
        missionmaker::AddTownLife(graph, start);
        for (int i = 0; i < kWalkerSpawners; ++i)
            graph.AddAfter<kxSpawnPedestrians>(start).poolSize = kxSpawnerFields::kMaxPoolSize;
        for (int i = 0; i < kTrafficSpawners; ++i)
            graph.AddAfter<kxSpawnTraffic>(start).poolSize = kxSpawnerFields::kMaxPoolSize;
        ASSERT_TRUE(graph.SaveFile(folder.HostPath("Scripts/Autoload.kxScript"), {start.GetId()}));
    }
    kxDataRootScope scope(folder);

    kxLogCapture log;
    kxScriptedInputProgram<SpawnerRunner> program;
    const ScriptedClock clock(40);
    // -W1: the warnings reach the log's targets.
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST", "-W1"};
    const int exitCode = program.Run(5, argv);
    g_kxTestMode = 0;
    ClearStopSignal();

    ASSERT_EQ(exitCode, 0);
    ASSERT_NE(program.input, nullptr);
    const SpawnerRunner& run = *program.input;
    ASSERT_TRUE(run.playing) << "the mission never came up";
    EXPECT_EQ(run.walkerSpawners, kWalkerSpawners + 1);
    EXPECT_EQ(run.trafficSpawners, kTrafficSpawners + 1);
    EXPECT_GE(run.answerSeconds, 0.0) << "ENTITYDUMP went unanswered";
    EXPECT_GE(run.walkers, 32) << "the town's walkers come whole";
    EXPECT_GE(run.cars, 12) << "the town's traffic comes whole";
    EXPECT_LE(run.walkers + run.cars, kMaxSpawnerThings);
    EXPECT_LE(run.held, kMaxSpawnerThings);
    EXPECT_GE(run.held, run.walkers + run.cars);
    // SIGTERM ends the run within a frame or two, through the normal shutdown.
    EXPECT_GE(run.framesAfterSignal, 0);
    EXPECT_LE(run.framesAfterSignal, kSpawnerStopFrames);
    EXPECT_EQ(log.CountContaining(u"Shutting down..."), 1);
    // Each spawner past the town's pair is cut short and says so once.
    EXPECT_EQ(log.CountContaining(u"the missions' spawners hold"), kWalkerSpawners + kTrafficSpawners);
    std::printf("[ measure  ] %d walkers and %d cars pooled, placed or parked (%d held); ENTITYDUMP answered in "
                "%.3f s; resident %ld kB\n",
                run.walkers, run.cars, run.held, run.answerSeconds, run.residentKb);
}

} // namespace
