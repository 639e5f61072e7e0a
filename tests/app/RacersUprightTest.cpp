// The computer racers of every sample race stay on their wheels: each contact mission with
// racers (from the main menu, as a player starts it), the quick start's demo race and
// "LOADSCRIPT RushDemo", run at twenty-five and at three frames a second over a few seeds, the
// player's car taken off the course at the off, its driver's hands off (to the town's middle
// junction, which the course goes round and no racer's route crosses: every racer stays within
// the range in which cars collide and fall, and none is knocked over by the player). A racer
// that loses its upright control counts as a fall, whatever turned it over: a wall or a racer hit
// in a corner taken too fast, a wheelie under boost with the wheels at full lock, a blow to the
// rider's head. Each fall is told with what the car did in that tick: the change of its velocity
// (a hit), the height of its seat's up axis (tilted) and whether it boosted, and with the car
// nearest it (another racer, or a car of the quick start's traffic).
//
// The program's clock moves a fixed step per frame and its frame sleeps are skipped; the game's
// ticks run at 75 a second whatever the frame length, but the engine draws from the game's one
// random sequence once a frame, so frame length and seed each give another race.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/core/Random.h"
#include "engine/input/KeyCodes.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/race/Finish.h"
#include "script/rush/RushStart.h"
#include "tests/app/ContactProfile.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/playdata/PlayData.h"
#include "tools/worldmaker/DemoCity.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/Driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kMenuMilliseconds = 100;
// Far more than the longest of these races takes its racers.
constexpr float kWatchLimitSeconds = 200.0f;

// Which race, how it is reached.
enum class Start
{
    ContactMission, // from the main menu, the mission selected in the profile
    QuickStart,     // "-TEST": the demo race
    RushDemo,       // the quick start, then "LOADSCRIPT RushDemo"
};

struct RaceRun
{
    Start start;
    int32_t mission = 0; // the contact mission's place in the list
    uint32_t frameMilliseconds = 40;
    uint32_t seed = 1;
};

struct Watch
{
    uint32_t seed = 1;
    uint32_t raceMilliseconds = 40;
    Start start = Start::QuickStart;
};

// The racers' falls over one race: by car id, each fall's time after the off.
struct Falls
{
    std::map<int32_t, std::vector<float>> byRacer;
    std::map<int32_t, std::string> car; // each racer's vehicle
    std::string how;                    // what each fall's car did in its tick
    std::string standing;               // where each racer was when the watch ended
    std::string script;                 // the mission's, as the game read it
    int32_t racers = 0;
    int32_t finished = 0; // racers through the finish when the watch ended
    bool over = false;    // every racer finished (or the race ended for it)
    float seconds = 0.0f;
    int32_t Count() const
    {
        int32_t count = 0;
        for (const auto& [id, times] : byRacer)
            count += int32_t(times.size());
        return count;
    }
};

Watch g_watch;
ScriptedClock* g_raceClock = nullptr;

// The car nearest the one that fell: a racer, a car of the traffic or a parked one.
std::string NearestCar(const kxScene& scene, const kxCar& fallen)
{
    const kxCar* nearest = nullptr;
    float distance = 1e9f;
    for (const auto& [id, entity] : scene.GetEntities())
    {
        const auto* car = dynamic_cast<const kxCar*>(entity);
        if (car == nullptr || car == &fallen)
            continue;
        const float d = VectorLength(car->GetPosition() - fallen.GetPosition());
        if (d < distance)
        {
            distance = d;
            nearest = car;
        }
    }
    if (nearest == nullptr)
        return "";
    char text[160];
    std::snprintf(text, sizeof text, " (nearest car %s %d, %.0f units away at %.0f units/s)",
                  nearest->GetDesc() ? nearest->GetDesc()->name.ToUtf8().c_str() : "?", nearest->GetId(), distance,
                  VectorLength(nearest->GetVelocity()));
    return text;
}

class RacerWatcher : public kxScriptedInput
{
public:
    void Update(float dt) override
    {
        Step(dt);
        kxScriptedInput::Update(dt);
    }

    Falls falls;

private:
    void Step(float dt)
    {
        if (!m_seeded)
        {
            // The program seeds its sequence at start; each run of the test draws from its own.
            kxSeedRand(g_watch.seed);
            m_seeded = true;
        }
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current == nullptr)
            return;
        m_phaseSeconds += dt;
        if (g_watch.start == Start::ContactMission && m_phase < 2)
        {
            if (m_phase == 0 && current == GetMainMenu() && current->fade >= 1.0f &&
                static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x >= -1.0f)
                Next(kxKey::Enter);
            else if (m_phase == 1)
            {
                auto* menu = dynamic_cast<kxGameMenu*>(current);
                if (!menu || !menu->GetSelectScreen().IsOpened())
                    m_phaseSeconds = 0.0f;
                else if (m_phaseSeconds > 3.0f)
                {
                    g_raceClock->SetFrameMilliseconds(g_watch.raceMilliseconds);
                    Next(kxKey::Enter);
                }
            }
            return;
        }
        if (g_watch.start == Start::RushDemo && m_phase < 2)
        {
            // The quick start plays; the console brings in the Rush race.
            if (m_phase == 0 && PlayingPlayerCar())
            {
                kxEngine::Get().DispatchCommandLine(u"LOADSCRIPT RushDemo");
                m_phase = 1;
            }
            else if (m_phase == 1 && PlayingGameScreen() &&
                     PlayingGameScreen()->GetCurrentGame()->scriptName.Upper() == kxString(u"RUSHDEMO"))
                m_phase = 2;
            return;
        }
        if (m_phase < 2)
        {
            g_raceClock->SetFrameMilliseconds(g_watch.raceMilliseconds);
            m_phase = 2;
        }
        Race(dt);
    }

    void Next(int32_t key)
    {
        Tap(key);
        ++m_phase;
        m_phaseSeconds = 0.0f;
    }

    void Race(float dt)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxCar* player = PlayingPlayerCar();
        if (m_phase != 2 || screen == nullptr || player == nullptr || kxFinish::List().empty())
            return;
        if (screen->holding)
        {
            if (int(m_phaseSeconds * 10.0f) % 5 == 0)
                Tap(kxKey::Space);
            return;
        }
        falls.script = screen->GetCurrentGame()->scriptName.ToUtf8();
        m_raceSeconds += dt;
        const float sinceOff = m_raceSeconds - kxRushStart::kCountdownSeconds;
        if (sinceOff < 0.0f)
            return;
        if (!m_parked)
        {
            // The town's middle junction: the course runs round the four blocks about it.
            const float block = worldmaker::DemoCityOptions().blockSize + worldmaker::DemoCityOptions().roadWidth;
            player->PlaceAt({2.0f * block, player->GetPosition().y, 2.0f * block}, player->GetOrientation(),
                            kxVector3::Zero);
            // Hands off: its gates' clock stops with its driver, so the race goes on for the
            // racers until they are through.
            if (auto* driver = dynamic_cast<kxDriver*>(player->GetDriver()))
                driver->Disable();
            m_parked = true;
        }
        const std::vector<kxFinish::RacerRecord>& rows = kxFinish::List().front()->GetRacers();
        bool over = true;
        int32_t racers = 0;
        for (const kxFinish::RacerRecord& row : rows)
        {
            auto* car = row.human ? nullptr : dynamic_cast<kxCar*>(screen->GetScene().Find(row.entityId));
            if (!car)
                continue;
            ++racers;
            over = over && (row.finished || row.outOfTime || row.wrecked);
            bool& upright = m_upright.try_emplace(row.entityId, true).first->second;
            falls.byRacer[row.entityId];
            falls.car[row.entityId] = car->GetDesc() ? car->GetDesc()->name.ToUtf8() : "?";
            kxVector3& last = m_velocity[row.entityId];
            if (upright && !car->HasUprightControl())
            {
                falls.byRacer[row.entityId].push_back(sinceOff);
                const kxVector3 p = car->GetPosition(), v = car->GetVelocity();
                char text[200];
                std::snprintf(text, sizeof text,
                              " [%s at (%.0f, %.0f), %.0f units/s, hit %.0f, seat up %.2f, %s, steering %.2f]",
                              falls.car[row.entityId].c_str(), p.x, p.z, VectorLength(v), VectorLength(v - last),
                              car->GetSeatTransform(true, true, false).Row(1).y,
                              car->IsBoosting() ? "boosting" : "not boosting", car->GetSteering());
                falls.how += text;
                falls.how += NearestCar(screen->GetScene(), *car);
            }
            last = car->GetVelocity();
            upright = car->HasUprightControl();
        }
        falls.racers = std::max(falls.racers, racers);
        falls.finished = 0;
        for (const kxFinish::RacerRecord& row : rows)
            falls.finished += !row.human && row.finished ? 1 : 0;
        falls.seconds = sinceOff;
        if ((over && racers > 0) || sinceOff > kWatchLimitSeconds)
        {
            for (const kxFinish::RacerRecord& row : rows)
                if (auto* car = row.human ? nullptr : dynamic_cast<kxCar*>(screen->GetScene().Find(row.entityId)))
                {
                    char text[200];
                    std::snprintf(text, sizeof text, " [racer %d: %d laps, %d gates, %s at (%.0f, %.0f), %.0f units/s]",
                                  row.entityId, row.lapsCompleted, row.progress,
                                  row.finished ? "finished" : (row.outOfTime ? "out of time" : "racing"),
                                  car->GetPosition().x, car->GetPosition().z, VectorLength(car->GetVelocity()));
                    falls.standing += text;
                }
            falls.over = over;
            m_phase = 3;
            kxEngine::Get().SetRunning(false);
        }
    }

    bool m_seeded = false;
    int m_phase = 0;
    float m_phaseSeconds = 0.0f;
    float m_raceSeconds = 0.0f;
    bool m_parked = false;
    std::map<int32_t, bool> m_upright;
    std::map<int32_t, kxVector3> m_velocity;
};

using WatcherProgram = kxScriptedInputProgram<RacerWatcher>;

Falls WatchRace(const RaceRun& run, uint32_t seed, uint32_t raceMilliseconds, const std::string& car)
{
    kxTempFolder folder;
    EXPECT_TRUE(playdata::WritePlayData(folder.Path()));
    EXPECT_TRUE(run.start != Start::ContactMission || WriteContactMissionProfile(folder, run.mission, car));
    kxDataRootScope scope(folder);
    g_watch = {seed, raceMilliseconds, run.start};
    WatcherProgram program;
    ScriptedClock clock(run.start == Start::ContactMission ? kMenuMilliseconds : raceMilliseconds);
    g_raceClock = &clock;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int result = run.start == Start::ContactMission ? program.Run(3, argv) : RunQuickStart(program);
    EXPECT_EQ(result, 0);
    g_raceClock = nullptr;
    return program.input ? program.input->falls : Falls{};
}

std::string RaceName(const RaceRun& run)
{
    if (run.start == Start::QuickStart)
        return "QuickStart";
    if (run.start == Start::RushDemo)
        return "RushDemo";
    std::string name;
    bool wordStart = true;
    for (const char* c = datamaker::kContactMissions[size_t(run.mission)].title; *c; ++c)
    {
        const unsigned char letter = static_cast<unsigned char>(*c);
        if (std::isalnum(letter))
            name += wordStart ? char(std::toupper(letter)) : char(letter);
        wordStart = !std::isalnum(letter);
    }
    return name;
}

std::string RunName(const testing::TestParamInfo<RaceRun>& info)
{
    return RaceName(info.param) + "_" + std::to_string(1000 / info.param.frameMilliseconds) + "Fps_Seed" +
           std::to_string(info.param.seed);
}

class RacersUprightTest : public testing::TestWithParam<RaceRun>
{
};

// The car the player picks, by seed: the racers of several missions take the player's car or
// others of its class.
const char* const kPlayerCars[] = {"Scooter1", "Hatch", "Muscle", "Police"};

TEST_P(RacersUprightTest, NoRacerFalls)
{
    const RaceRun run = GetParam();
    const std::string car = kPlayerCars[(run.seed - 1) % std::size(kPlayerCars)];
    const Falls falls = WatchRace(run, run.seed, run.frameMilliseconds, car);
    EXPECT_GT(falls.racers, 0);
    if (run.start == Start::ContactMission)
    {
        // The mission chosen is the one played.
        const datamaker::ContactMissionSample& mission = datamaker::kContactMissions[size_t(run.mission)];
        EXPECT_NE(falls.script.find("Contact" + std::to_string(mission.contact) + "_" + mission.name),
                  std::string::npos)
            << falls.script;
        EXPECT_EQ(falls.racers, mission.computerRacers);
    }
    EXPECT_TRUE(falls.over) << "the racers were still on the course after " << falls.seconds << " s:"
                            << falls.standing;
    // Not out of their gates' time either: a racer held short of a gate until its clock ran out
    // ends the race for itself, but not through the finish.
    EXPECT_EQ(falls.finished, falls.racers) << falls.standing;
    std::string detail;
    for (const auto& [id, times] : falls.byRacer)
        for (float at : times)
            detail += " racer " + std::to_string(id) + " (" + falls.car.at(id) + ") at " +
                      std::to_string(at).substr(0, 5) + " s;";
    std::printf("%s, %u ms a frame, seed %u, player's car %s: %d racers, %d falls in %.0f s:%s%s\n",
                RaceName(run).c_str(), run.frameMilliseconds, run.seed, car.c_str(), falls.racers, falls.Count(),
                falls.seconds, detail.c_str(), falls.how.c_str());
    EXPECT_EQ(falls.Count(), 0) << detail << falls.how;
}

// Every race with computer racers, once at twenty-five frames a second and once at three, each
// run with a seed (and the player's car) of its own: over all of them every seed and every car
// meet both frame rates.
std::vector<RaceRun> RacesWithRacers()
{
    std::vector<RaceRun> races = {{Start::QuickStart}, {Start::RushDemo}};
    for (size_t i = 0; i < std::size(datamaker::kContactMissions); ++i)
        if (!datamaker::kContactMissions[i].alone)
            races.push_back({Start::ContactMission, int32_t(i)});
    std::vector<RaceRun> runs;
    for (size_t i = 0; i < races.size(); ++i)
    {
        RaceRun run = races[i];
        run.frameMilliseconds = 40;
        run.seed = 1 + uint32_t(i % 4);
        runs.push_back(run);
        run.frameMilliseconds = 333;
        run.seed = 1 + uint32_t((i + 2) % 4);
        runs.push_back(run);
    }
    return runs;
}

void PrintTo(const RaceRun& run, std::ostream* out)
{
    *out << RaceName(run) << " at " << run.frameMilliseconds << " ms a frame, seed " << run.seed;
}

// In the suite: every contact race and the Rush demo at three frames a second, and the
// campaign's first race with racers, the quick start (whose racers meet the town's traffic) and
// the Rush demo at twenty-five. The other runs at twenty-five frames a second take one to two
// minutes of a processor each in the sanitized build and are left to a run by hand
// (--gtest_also_run_disabled_tests); they too end with no fall.
bool InTheSuite(const RaceRun& run)
{
    if (run.frameMilliseconds != 40 || run.start != Start::ContactMission)
        return true;
    const datamaker::ContactMissionSample& mission = datamaker::kContactMissions[size_t(run.mission)];
    return mission.contact == 1 && std::string(mission.name) == "C2";
}

std::vector<RaceRun> RacesWhere(bool inTheSuite)
{
    std::vector<RaceRun> runs;
    for (const RaceRun& run : RacesWithRacers())
        if (InTheSuite(run) == inTheSuite)
            runs.push_back(run);
    // The quick start, the one race whose racers meet the town's traffic, over two more seeds.
    if (inTheSuite)
        for (uint32_t seed : {5u, 6u})
            runs.push_back({Start::QuickStart, 0, 333, seed});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(SampleRaces, RacersUprightTest, testing::ValuesIn(RacesWhere(true)), RunName);
INSTANTIATE_TEST_SUITE_P(DISABLED_SampleRacesByHand, RacersUprightTest, testing::ValuesIn(RacesWhere(false)),
                         RunName);

// Every race over more seeds, at both frame rates, by hand: about forty minutes of a processor for
// each contact race, an hour for the quick start.
std::vector<RaceRun> MoreSeeds()
{
    std::vector<RaceRun> runs;
    for (const RaceRun& race : RacesWithRacers())
        if (race.frameMilliseconds == 40)
            for (uint32_t seed = 5; seed <= 28; ++seed)
                for (uint32_t frameMilliseconds : {40u, 333u})
                    runs.push_back({race.start, race.mission, frameMilliseconds, seed});
    return runs;
}
INSTANTIATE_TEST_SUITE_P(DISABLED_MoreSeeds, RacersUprightTest, testing::ValuesIn(MoreSeeds()), RunName);

} // namespace
