// The first contact mission ("Warm-up lap") as a new player meets it, won with each sample car:
// the shipped program and data from the main menu (a profile past the prologue with that car
// chosen in the garage), Single Player, Enter on the select screen, and a player at the keys with
// a person's limits: at most ten decisions a second, each made on what the screen showed a
// reaction time earlier, the keys held until the next decision.
//
// The program's clock moves a fixed step per frame and its frame sleeps are skipped, so the
// race runs faster than real time and replays the same way; the game's ticks still run at 75 a
// second.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "engine/scene/Scene.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "vehicles/Car.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <sstream>
#include <string>

namespace
{

// Short frames in the menus keep their slides smooth; long ones in the race keep its pictures
// few (the game still ticks 75 times a second and the player looks at every tick).
constexpr uint32_t kMenuFrameMilliseconds = 100;
constexpr uint32_t kRaceFrameMilliseconds = 500;
constexpr float kDecisionSeconds = 0.1f;
// What a decision sees is this old: a person's reaction time.
constexpr float kReactionSeconds = 0.25f;
// Far more than one lap needs.
constexpr float kGiveUpSeconds = 240.0f;

// The run's clock, for the player to lengthen the frames once the race begins.
ScriptedClock* g_clock = nullptr;

float HorizontalLength(const kxVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// What the player saw at one tick.
struct Sight
{
    float time = 0.0f;
    bool upright = true;
    float speed = 0.0f;        // along the ground
    float forwardSpeed = 0.0f; // along the car's heading
    float angle = 0.0f;        // to the next gate, positive to the right
    float distance = 0.0f;     // to the next gate
    bool gate = false;
};

class HumanRacer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        Play(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    int phase = 0;
    float raceSeconds = 0.0f;
    int decisions = 0;
    float shortestGap = 1e9f; // between two decisions, game seconds
    kxFinish::RacerRecord result;
    bool finished = false;
    std::ostringstream trace;

private:
    void Play(float dt)
    {
        kxEngine& engine = kxEngine::Get();
        kxMLP* current = engine.GetCurrentMLP();
        if (current == nullptr)
            return;
        m_phaseSeconds += dt;
        switch (phase)
        {
        case 0: // the main menu, settled: Single Player
            if (current == GetMainMenu() && current->fade >= 1.0f &&
                static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x >= -1.0f)
                Next(kxKey::Enter);
            break;
        case 1: // the select screen, its parts slid in: Enter starts the selected mission
            if (auto* menu = dynamic_cast<kxGameMenu*>(current); menu && menu->GetSelectScreen().IsOpened())
            {
                if (m_phaseSeconds > 3.0f)
                {
                    g_clock->SetFrameMilliseconds(kRaceFrameMilliseconds);
                    Next(kxKey::Enter);
                }
            }
            else
                m_phaseSeconds = 0.0f;
            break;
        case 2: // the race
            Race(dt);
            break;
        default:
            break;
        }
    }

    void Next(int32_t key)
    {
        Tap(key);
        ++phase;
        m_phaseSeconds = 0.0f;
    }

    void Stop()
    {
        ReleaseAll();
        phase = 3;
        kxEngine::Get().SetRunning(false);
    }

    void Hold(int32_t key, bool down)
    {
        if (down && !m_held[size_t(key)])
            Press(key);
        else if (!down && m_held[size_t(key)])
            Release(key);
        m_held[size_t(key)] = down;
    }

    void ReleaseAll()
    {
        for (int32_t key : {kxDik::Up, kxDik::Down, kxDik::Left, kxDik::Right})
            Hold(key, false);
    }

    static const kxFinish::RacerRecord* HumanRow()
    {
        if (kxFinish::List().empty())
            return nullptr;
        for (const kxFinish::RacerRecord& row : kxFinish::List().front()->GetRacers())
            if (row.human)
                return &row;
        return nullptr;
    }

    void Race(float dt)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxCar* car = PlayingPlayerCar();
        if (screen == nullptr || car == nullptr)
            return;
        if (screen->holding)
        {
            // The mission's start hold: any key goes on.
            if (int(m_phaseSeconds * 10.0f) % 5 == 0)
                Tap(kxKey::Space);
            return;
        }
        raceSeconds += dt;
        const kxFinish::RacerRecord* row = HumanRow();
        if (row && (row->finished || row->outOfTime || row->wrecked))
        {
            result = *row;
            finished = row->finished;
            Stop();
            return;
        }
        if (raceSeconds > kGiveUpSeconds)
        {
            Stop();
            return;
        }
        Look(*car);
        // No more than ten decisions a second; the keys stay as they are in between.
        if (m_decided && raceSeconds - m_lastDecision < kDecisionSeconds - 1e-4f)
            return;
        if (m_decided)
            shortestGap = std::min(shortestGap, raceSeconds - m_lastDecision);
        m_decided = true;
        m_lastDecision = raceSeconds;
        ++decisions;
        Decide();
    }

    // What the screen shows now goes into the player's memory; decisions read it a reaction
    // time later.
    void Look(kxCar& car)
    {
        Sight sight;
        sight.time = raceSeconds;
        sight.upright = car.HasUprightControl();
        const kxVector3 position = car.GetPosition();
        const kxVector3 velocity = car.GetVelocity();
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        sight.speed = HorizontalLength(velocity);
        sight.forwardSpeed = -velocity.Dot(rotation.Row(2));
        kxEntity* gate = !car.GetCheckpoints().empty() && car.GetScene()
                             ? car.GetScene()->Find(car.GetCheckpoints().front())
                             : nullptr;
        if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(gate))
        {
            // Ahead is -Z, left is +X (the world is left-handed).
            const kxVector3 toGate = checkpoint->position - position;
            sight.angle = std::atan2(-toGate.Dot(rotation.Row(0)), -toGate.Dot(rotation.Row(2)));
            sight.distance = HorizontalLength(toGate);
            sight.gate = true;
        }
        m_memory.push_back(sight);
        while (m_memory.size() > 1 && m_memory[1].time <= raceSeconds - kReactionSeconds)
            m_memory.pop_front();
        if (raceSeconds >= m_nextTrace)
        {
            m_nextTrace += 5.0f;
            trace << "t=" << raceSeconds << " at (" << position.x << ", " << position.z << ") speed " << sight.speed
                  << " gate " << sight.distance << " angle " << sight.angle << "\n";
        }
    }

    void Decide()
    {
        const Sight& seen = m_memory.front();
        if (!seen.upright || !seen.gate)
        {
            // Lying in the road: nothing to do at the keys but wait to be put back.
            ReleaseAll();
            m_slowFor = 0.0f;
            return;
        }
        // Stuck against something: back off for a second and a half, steering the other way.
        m_slowFor = seen.speed < 15.0f && m_reverseFor <= 0.0f ? m_slowFor + kDecisionSeconds : 0.0f;
        if (m_slowFor > 2.0f)
        {
            m_reverseFor = 1.5f;
            m_slowFor = 0.0f;
        }
        if (m_reverseFor > 0.0f)
        {
            m_reverseFor -= kDecisionSeconds;
            Hold(kxDik::Up, false);
            Hold(kxDik::Down, true);
            Hold(kxDik::Left, seen.angle > 0.0f);
            Hold(kxDik::Right, seen.angle < 0.0f);
            return;
        }
        // Steer for the gate; slow for the corner the gate stands in, and for a sharp turn.
        const float turn = std::abs(seen.angle);
        const bool steering = turn > 0.08f;
        Hold(kxDik::Left, steering && seen.angle < 0.0f);
        Hold(kxDik::Right, steering && seen.angle > 0.0f);
        const float cornerSpeed = 220.0f;
        const bool corner = seen.forwardSpeed > cornerSpeed && seen.distance < 1.2f * seen.forwardSpeed;
        const bool sharp = turn > 0.5f && seen.forwardSpeed > 120.0f;
        Hold(kxDik::Up, !corner && !sharp);
        Hold(kxDik::Down, corner || sharp);
    }

    std::array<bool, 256> m_held{};
    std::deque<Sight> m_memory;
    float m_phaseSeconds = 0.0f;
    float m_lastDecision = 0.0f;
    bool m_decided = false;
    float m_slowFor = 0.0f;
    float m_reverseFor = 0.0f;
    float m_nextTrace = 0.0f;
};

using RacerProgram = kxScriptedInputProgram<HumanRacer>;

class WarmUpLapTest : public testing::TestWithParam<std::string>
{
};

// Not yet won: the player's decisions, a reaction time late, weave the car down the streets at
// well under its top speed and wedge it against kerbs and walls, so that it runs out of time or
// finishes last (the computer racers need about 20 s for the lap). Enabled once a player with
// these limits wins.
TEST_P(WarmUpLapTest, DISABLED_APersonAtTheKeysWinsIt)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    for (const vehiclemaker::SampleVehicle& vehicle : vehiclemaker::SampleVehicles())
        settings.unlockedCars.push_back(kxString(vehicle.name.c_str()));
    settings.selectedCar = kxString(GetParam().c_str());
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);

    RacerProgram program;
    int result = 0;
    {
        ScriptedClock clock(kMenuFrameMilliseconds);
        g_clock = &clock;
        const char* argv[] = {"kerbside", "-F", "-M"};
        result = program.Run(3, argv);
        g_clock = nullptr;
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    const HumanRacer& racer = *program.input;
    const std::string trace = racer.trace.str();
    ASSERT_EQ(racer.phase, 3) << "stopped in phase " << racer.phase << "\n" << trace;
    // The player's limits held: a tenth of a second at least between decisions.
    EXPECT_GT(racer.decisions, 50);
    EXPECT_GE(racer.shortestGap, kDecisionSeconds - 1e-3f);
    EXPECT_TRUE(racer.finished) << "out of time " << int(racer.result.outOfTime) << ", wrecked "
                                << int(racer.result.wrecked) << " after " << racer.raceSeconds << " s\n"
                                << trace;
    EXPECT_EQ(racer.result.place, 0) << "the race took " << racer.raceSeconds << " s\n" << trace;
}

INSTANTIATE_TEST_SUITE_P(EverySampleCar, WarmUpLapTest, testing::Values("Scooter1", "Hatch", "Muscle", "Police"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
