// Missions that make bosses, pedestrians and characters without end, and a mission of 100 000
// nodes, in the shipped program on the shipped data: over the test quick start the console's
// LOADSCRIPT loads one after another, and ENTITYDUMP after each tells what the game holds.
//
// Each maker kind comes in two shapes: a lattice of eight layers of two makers, each linked to
// both of the next (the last layers reached along 64 paths each), and a ring of two timers over
// a lattice of four layers, which fires the lattice again every fifth of a second. Whatever the
// shape, the game holds no more than its limit of each kind that missions made, and the console
// answers at once. The large mission ends when the next is loaded, in moments.
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/input/Input.h"
#include "script/StartTrigger.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreatePed.h"
#include "script/spawn/SpawnBoss.h"
#include "script/triggers/DummyTrigger.h"
#include "script/triggers/TimeTrigger.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/BossMission.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using missionmaker::MissionGraph;

// The processor time of the calling thread: on a machine busy with other work the wall clock
// tells more of the others than of the game.
double RunawayThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The frames a ring plays before the count: time for it to fire its lattice four times or more,
// where three reach the limits (40 frames did). The other missions make what they make as they
// start.
constexpr int kRunawayRingFrames = 60;
constexpr int kRunawayOtherFrames = 5;
constexpr uint32_t kRunawayFrameMs = 40;
// The nodes of the large mission, as many as a mission file may hold.
constexpr int kFullSizeNodes = 100000;
// Limits for failing, not measures: the console answers within a frame, seconds under the
// sanitizers on a busy machine; the game that froze for the shapes before took minutes.
constexpr double kRunawayAnswerLimit = 20.0;

struct RunawayMaker
{
    const char* name;       // of the missions
    const char* entityType; // as ENTITYDUMP names it
    int limit;              // what the game holds at most
    std::function<kxTrigger&(MissionGraph&)> add;
};

kxTrigger& AddRunawayBoss(MissionGraph& graph, const char* boss, const kxVector3& position)
{
    kxSpawnBoss& spawner = graph.Add<kxSpawnBoss>();
    spawner.bossName = boss;
    spawner.position = position;
    return spawner;
}

const std::vector<RunawayMaker>& RunawayMakers()
{
    static const std::vector<RunawayMaker> kinds = {
        {"CHOPPER", "kxChopperBoss", kxSpawnBoss::kMaxMissionBosses,
         [](MissionGraph& graph) -> kxTrigger& {
             return AddRunawayBoss(graph, "Chopper", missionmaker::BossChopperStart());
         }},
        {"ROCK", "kxRockBoss", kxSpawnBoss::kMaxMissionBosses,
         [](MissionGraph& graph) -> kxTrigger& {
             return AddRunawayBoss(graph, "Rock", missionmaker::BossBoulderDrop());
         }},
        {"TANK", "kxTank", kxSpawnBoss::kMaxMissionBosses,
         [](MissionGraph& graph) -> kxTrigger& {
             return AddRunawayBoss(graph, "Tank", missionmaker::BossChopperStart());
         }},
        {"PED", "kxScriptPed", kxCreatePed::kMaxMissionPedestrians,
         [](MissionGraph& graph) -> kxTrigger& {
             kxCreatePed& maker = graph.Add<kxCreatePed>();
             maker.kindName = "COP_Officer";
             maker.position = missionmaker::DemoRaceCourse().at(1);
             return maker;
         }},
        {"CHARACTER", "kxCharacter", kxCreateCharacter::kMaxMissionCharacters,
         [](MissionGraph& graph) -> kxTrigger& {
             kxCreateCharacter& maker = graph.Add<kxCreateCharacter>();
             maker.characterName = "Hero";
             maker.position = missionmaker::DemoRaceCourse().at(1);
             return maker;
         }},
    };
    return kinds;
}

kxStartTrigger& AddRunawayMission(MissionGraph& graph, const std::string& name)
{
    kxStartTrigger& start = graph.Add<kxStartTrigger>();
    start.Settings().allowStart = 1;
    start.Settings().internalName = kxString::FromUtf8(name);
    return start;
}

// Layers of two makers after from, each linked to both makers of the next layer; the last layer.
std::vector<kxTrigger*> AddMakerLattice(MissionGraph& graph, const RunawayMaker& kind, kxTrigger& from, int layers)
{
    std::vector<kxTrigger*> previous = {&from};
    for (int layer = 0; layer < layers; ++layer)
    {
        std::vector<kxTrigger*> current;
        for (int i = 0; i < 2; ++i)
        {
            kxTrigger& maker = kind.add(graph);
            for (kxTrigger* node : previous)
                MissionGraph::Link(*node, maker);
            current.push_back(&maker);
        }
        previous = current;
    }
    return previous;
}

std::vector<uint8_t> MakerLatticeMission(const RunawayMaker& kind, const std::string& name)
{
    MissionGraph graph;
    kxStartTrigger& start = AddRunawayMission(graph, name);
    AddMakerLattice(graph, kind, start, 8);
    return graph.Save({start.GetId()});
}

// The start sets off the first timer; it fires a lattice whose last layer sets off the second
// timer, which sets off the first again.
std::vector<uint8_t> MakerRingMission(const RunawayMaker& kind, const std::string& name)
{
    MissionGraph graph;
    kxStartTrigger& start = AddRunawayMission(graph, name);
    kxTimeTrigger& first = graph.AddAfter<kxTimeTrigger>(start);
    kxTimeTrigger& second = graph.Add<kxTimeTrigger>();
    first.duration = second.duration = 0.1f;
    for (kxTrigger* last : AddMakerLattice(graph, kind, first, 4))
        MissionGraph::Link(*last, second);
    MissionGraph::Link(second, first);
    return graph.Save({start.GetId()});
}

// Every node beside the start linked from it: a third of them timers that never run out
// (members of the game's update channel), a third cameras (drawn in every frame), a third plain
// nodes.
std::vector<uint8_t> FullSizeMission(const std::string& name)
{
    MissionGraph graph;
    kxStartTrigger& start = AddRunawayMission(graph, name);
    for (int i = 1; i < kFullSizeNodes; ++i)
    {
        if (i % 3 == 1)
            graph.AddAfter<kxTimeTrigger>(start).duration = 1.0e6f;
        else if (i % 3 == 2)
            graph.AddAfter<kxCreateCamera>(start);
        else
            graph.AddAfter<kxDummyTrigger>(start);
    }
    return graph.Save({start.GetId()});
}

// One console line to type and what the run measured of it.
struct RunawayStep
{
    std::string line;
    std::string mission; // for LOADSCRIPT: the script the game then plays
    int playFrames = 0;  // for LOADSCRIPT: the frames it plays before the next line
    double answerSeconds = -1.0;    // wall clock, from Enter to the frame that shows the answer
    double answerCpuSeconds = -1.0; // the same in the main thread's processor time
    std::map<std::string, int> counts; // for ENTITYDUMP: entities by type name
};

// What the test hands the program's input device, which the program makes during its start.
struct RunawaySession
{
    std::vector<RunawayStep> steps;
    const kxLogCapture* log = nullptr;
    size_t done = 0;
};
RunawaySession* g_runawaySession = nullptr;

class RunawayRunner : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++m_updates > 40000)
            kxEngine::Get().SetRunning(false);
        if (PlayingPlayerCar() || m_consoleOpen)
            Play();
        kxScriptedInput::Update(frameTime);
    }

private:
    void Type(const std::string& text)
    {
        for (char c : text)
            TypeChar(char16_t(c));
    }

    void Play()
    {
        if (!m_consoleOpen)
        {
            if (++m_wait == 30)
                Tap(kxKey::Grave);
            kxGUIConsole* console = kxEngine::Get().GetConsole();
            m_consoleOpen = console && console->IsOpen() && console->GetOpenFraction() >= 1.0f;
            return;
        }
        std::vector<RunawayStep>& steps = g_runawaySession->steps;
        if (g_runawaySession->done >= steps.size())
        {
            kxEngine::Get().SetRunning(false);
            return;
        }
        RunawayStep& step = steps[g_runawaySession->done];
        if (m_frame == 0)
            Type(step.line);
        if (m_frame == 2)
        {
            m_dumpsBefore = Dumps();
            Tap(kxKey::Enter);
            m_typed = Clock::now();
            m_typedCpu = RunawayThreadSeconds();
        }
        ++m_frame;
        if (m_frame <= 3)
            return;
        if (step.answerSeconds < 0.0 && Answered(step))
        {
            step.answerSeconds = std::chrono::duration<double>(Clock::now() - m_typed).count();
            step.answerCpuSeconds = RunawayThreadSeconds() - m_typedCpu;
            if (step.mission.empty())
                step.counts = LastDump();
            m_played = 0;
        }
        // A mission plays a while before the next line; a dump goes straight on.
        const bool answered = step.answerSeconds >= 0.0;
        const bool timedOut = std::chrono::duration<double>(Clock::now() - m_typed).count() > kRunawayAnswerLimit;
        if ((answered && (step.mission.empty() || ++m_played >= step.playFrames)) || timedOut)
        {
            ++g_runawaySession->done;
            m_frame = 0;
        }
    }

    bool Answered(const RunawayStep& step) const
    {
        if (step.mission.empty())
            return Dumps() > m_dumpsBefore;
        kxGameScreen* screen = PlayingGameScreen();
        const kxScriptGame* game = screen ? dynamic_cast<const kxScriptGame*>(screen->GetCurrentGame()) : nullptr;
        return game && game->scriptName.ToUtf8() == step.mission;
    }

    int Dumps() const { return g_runawaySession->log->CountContaining(u"EntityDump complete"); }

    // The entity counts by type of the last ENTITYDUMP in the log.
    std::map<std::string, int> LastDump() const
    {
        std::map<std::string, int> counts;
        const std::vector<kxString>& lines = g_runawaySession->log->lines;
        size_t start = lines.size();
        while (start > 0 && !lines[start - 1].StartsWith(kxString(u"^1EntityDump list")))
            --start;
        const kxString name(u"EntityType: Name = "), count(u"EntityType: Count = ");
        for (size_t i = start; i + 1 < lines.size(); ++i)
            if (lines[i].StartsWith(name) && lines[i + 1].StartsWith(count))
                counts[lines[i].MidToEnd(name.Length()).ToUtf8()] =
                    std::atoi(lines[i + 1].MidToEnd(count.Length()).ToUtf8().c_str());
        return counts;
    }

    int m_updates = 0;
    int m_wait = 0;
    bool m_consoleOpen = false;
    int m_frame = 0;
    int m_played = 0;
    int m_dumpsBefore = 0;
    Clock::time_point m_typed;
    double m_typedCpu = 0.0;
};

using RunawayProgram = kxScriptedInputProgram<RunawayRunner>;

TEST(RunawayMissionTest, MakersHoldToTheGamesLimitsAndALargeMissionEndsInMoments)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    RunawaySession session;
    std::vector<RunawayStep>& steps = session.steps;
    const auto load = [&](const std::string& name, const std::vector<uint8_t>& bytes, int playFrames) {
        folder.Write("Scripts/" + name + ".kxScript", bytes);
        steps.push_back({"LOADSCRIPT " + name, name, playFrames});
        steps.push_back({"ENTITYDUMP", ""});
    };
    for (const RunawayMaker& kind : RunawayMakers())
    {
        const std::string lattice = std::string(kind.name) + "LATTICE", ring = std::string(kind.name) + "RING";
        load(lattice, MakerLatticeMission(kind, lattice), kRunawayOtherFrames);
        load(ring, MakerRingMission(kind, ring), kRunawayRingFrames);
    }
    load("LARGE", FullSizeMission("LARGE"), kRunawayOtherFrames);
    load("NEXT", MakerLatticeMission(RunawayMakers()[3], "NEXT"), kRunawayOtherFrames);
    kxDataRootScope scope(folder);

    kxLogCapture log;
    session.log = &log;
    g_runawaySession = &session;
    RunawayProgram program;
    const ScriptedClock clock(kRunawayFrameMs);
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST"};
    const int exitCode = program.Run(4, argv);
    g_kxTestMode = 0;
    g_runawaySession = nullptr;
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(session.done, steps.size()) << "the run ended before its last console line";

    for (size_t i = 0; i + 1 < steps.size(); i += 2)
    {
        const RunawayStep& loaded = steps[i];
        const RunawayStep& dump = steps[i + 1];
        SCOPED_TRACE(loaded.line);
        EXPECT_GE(loaded.answerSeconds, 0.0) << "the mission never came up";
        EXPECT_GE(dump.answerSeconds, 0.0) << "ENTITYDUMP went unanswered";
        std::string counts;
        for (const RunawayMaker& kind : RunawayMakers())
        {
            const auto held = dump.counts.find(kind.entityType);
            const int count = held == dump.counts.end() ? 0 : held->second;
            EXPECT_LE(count, kind.limit) << kind.entityType;
            counts += " " + std::string(kind.entityType) + " " + std::to_string(count);
        }
        const auto nodes = dump.counts.find("kxTimeTrigger");
        std::printf("[ measure  ] %-26s loaded in %.3f s (%.3f s CPU), ENTITYDUMP answered in %.3f s (%.3f s "
                    "CPU):%s, kxTimeTrigger %d\n",
                    loaded.line.c_str(), loaded.answerSeconds, loaded.answerCpuSeconds, dump.answerSeconds,
                    dump.answerCpuSeconds, counts.c_str(), nodes == dump.counts.end() ? 0 : nodes->second);
    }
    // The lattices make what they may at once; the rings, firing after firing, reach the limit.
    const auto countAfter = [&](const std::string& mission, const char* type) {
        for (size_t i = 0; i + 1 < steps.size(); i += 2)
            if (steps[i].mission == mission)
            {
                const auto held = steps[i + 1].counts.find(type);
                return held == steps[i + 1].counts.end() ? 0 : held->second;
            }
        return -1;
    };
    EXPECT_EQ(countAfter("CHOPPERLATTICE", "kxChopperBoss"), kxSpawnBoss::kMaxMissionBosses);
    EXPECT_EQ(countAfter("PEDLATTICE", "kxScriptPed"), kMaxCreationsPerFiring);
    EXPECT_EQ(countAfter("PEDRING", "kxScriptPed"), kxCreatePed::kMaxMissionPedestrians);
    EXPECT_EQ(countAfter("CHARACTERRING", "kxCharacter"), kxCreateCharacter::kMaxMissionCharacters);
    // The large mission came whole, and went whole with the next.
    EXPECT_EQ(countAfter("LARGE", "kxTimeTrigger"), kFullSizeNodes / 3);
    EXPECT_EQ(countAfter("LARGE", "kxCreateCamera"), kFullSizeNodes / 3);
    EXPECT_EQ(countAfter("NEXT", "kxCreateCamera"), 0);
    EXPECT_EQ(countAfter("NEXT", "kxTimeTrigger"), 0);
    EXPECT_EQ(countAfter("NEXT", "kxScriptPed"), kMaxCreationsPerFiring);
    EXPECT_EQ(log.CountContaining(u"contains errors"), 0);
}

} // namespace
