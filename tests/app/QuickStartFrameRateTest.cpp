// The quick start on a slow machine: the shipped program and data ("-F -M -TEST") at a few
// frames a second and at a smooth frame rate. The game ticks 75 times a second whatever the
// frame rate, so the three computer racers get away from the grid at one frame a second as they
// do at twenty-five, and a key held for a third of a second steers the scooter as far at one
// frame a second as at seventy-five.
//
// The program's clock moves a fixed step per frame and its frame sleeps are skipped, so each run
// plays the same game time.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Math.h"
#include "script/race/Finish.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

namespace
{

// How long after the off the racers are watched: past the first corner.
constexpr float kWatchedSeconds = 10.0f;

struct RacerWatch
{
    int falls = 0;   // times the racer lost its upright control
    kxVector3 start; // where it stood at the off
    kxVector3 end;   // where it was at the end of the watch
    bool upright = true;
};

class HandsOff : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        Watch(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    std::map<int32_t, RacerWatch> racers; // by car id
    float raceSeconds = 0.0f;
    bool done = false;

private:
    void Watch(float dt)
    {
        kxGameScreen* screen = PlayingGameScreen();
        if (done || !screen || kxFinish::List().empty())
            return;
        if (screen->holding)
        {
            Tap(kxKey::Space);
            return;
        }
        raceSeconds += dt;
        if (raceSeconds < kxRushStart::kCountdownSeconds)
            return;
        for (const kxFinish::RacerRecord& row : kxFinish::List().front()->GetRacers())
        {
            auto* car = row.human ? nullptr : dynamic_cast<kxCar*>(screen->GetScene().Find(row.entityId));
            if (!car)
                continue;
            const bool added = racers.find(row.entityId) == racers.end();
            RacerWatch& watch = racers[row.entityId];
            if (added)
                watch.start = car->GetPosition();
            if (watch.upright && !car->HasUprightControl())
                ++watch.falls;
            watch.upright = car->HasUprightControl();
            watch.end = car->GetPosition();
        }
        if (raceSeconds > kxRushStart::kCountdownSeconds + kWatchedSeconds)
        {
            done = true;
            kxEngine::Get().SetRunning(false);
        }
    }
};

using HandsOffProgram = kxScriptedInputProgram<HandsOff>;

std::map<int32_t, RacerWatch> WatchAtFrameLength(uint32_t milliseconds)
{
    kxTempFolder folder;
    EXPECT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    HandsOffProgram program;
    {
        const ScriptedClock clock(milliseconds);
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    EXPECT_NE(program.input, nullptr);
    if (!program.input)
        return {};
    EXPECT_TRUE(program.input->done) << "the race was not watched to the end at " << milliseconds << " ms a frame";
    return program.input->racers;
}

float FlatDistance(const kxVector3& a, const kxVector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// Every racer's physics and driving go by the ticks alone, but the runs are not the same race:
// the engine draws from the game's one random sequence once a frame, and skid smoke, sparks and
// debris draw from it only in the frames that show the car, so the racers' random choices (their
// start delays and boosts) come out differently. The falls are compared, not the races.
TEST(QuickStartFrameRateTest, TheComputerRacersGetAwayAtOneFrameASecondAsAtTwentyFive)
{
    const std::map<int32_t, RacerWatch> smooth = WatchAtFrameLength(40);
    ASSERT_EQ(smooth.size(), 3u);
    int smoothFalls = 0;
    for (const auto& [id, watch] : smooth)
        smoothFalls += watch.falls;
    for (uint32_t milliseconds : {250u, 1000u})
    {
        const std::map<int32_t, RacerWatch> slow = WatchAtFrameLength(milliseconds);
        ASSERT_EQ(slow.size(), 3u) << milliseconds << " ms a frame";
        int falls = 0;
        for (const auto& [id, watch] : slow)
        {
            const RacerWatch& reference = smooth.at(id);
            std::printf("%u ms a frame: racer %d fell %d times and got %.0f units from its place on the grid; at "
                        "40 ms, %d times and %.0f units\n",
                        milliseconds, id, watch.falls, FlatDistance(watch.start, watch.end), reference.falls,
                        FlatDistance(reference.start, reference.end));
            // Away from the grid, well up the first street (its corner is 720 units ahead).
            EXPECT_GT(FlatDistance(watch.start, watch.end), 500.0f)
                << "racer " << id << " at " << milliseconds << " ms a frame";
            falls += watch.falls;
        }
        EXPECT_LE(falls, smoothFalls) << milliseconds << " ms a frame";
    }
}

// The keys as a person presses them: each press and release reaches the program at the next frame
// with the time it happened, as the window's event pump hands them over. The player waits for
// the off, drives off and holds Right for a third of a second; the scooter's turn is summed from
// tick to tick until its wheels are straight again.
class TimedKeys : public kxScriptedInput
{
public:
    struct KeyChange
    {
        double after; // seconds after the off
        int32_t key;
        bool down;
    };
    static constexpr double kRightPressed = 2.53;
    static constexpr double kRightReleased = kRightPressed + 1.0 / 3.0;
    // The wheels are straight again a quarter of a second after the release.
    static constexpr double kWatchedUntil = kRightReleased + 0.3;

    // A new frame begins at the clock's time: what happened since the last one is posted.
    void NewFrame(double now)
    {
        for (; offTime >= 0.0 && m_next < std::size(kChanges) && offTime + kChanges[m_next].after <= now; ++m_next)
            PostKeyAt(kChanges[m_next].key, kChanges[m_next].down, offTime + kChanges[m_next].after);
        BeginFrame(now);
        // The ticks of this frame stand for the time since the last frame began.
        m_tickTime = m_frameStart < 0.0 ? now : m_frameStart;
        m_frameStart = now;
    }

    void Update(float frameTime) override
    {
        m_tickTime = std::min(m_tickTime + frameTime, m_frameStart);
        kxScriptedInput::Update(frameTime);
        Watch();
    }

    ScriptedClock* clock = nullptr;
    uint32_t raceFrameMilliseconds = 0;
    double offTime = -1.0; // on the clock; none before the off
    float turned = 0.0f;   // radians, to the right
    int rightTicks = 0;    // ticks that read Right as held
    bool done = false;

private:
    static constexpr KeyChange kChanges[] = {
        {1.0, kxDik::Up, true}, {kRightPressed, kxDik::Right, true}, {kRightReleased, kxDik::Right, false}};

    static float Heading(const kxCar& car)
    {
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        const kxVector3 forward = -rotation.Row(2);
        return std::atan2(-forward.x, -forward.z);
    }

    void Watch()
    {
        kxCar* car = dynamic_cast<kxCar*>(PlayingPlayerCar());
        if (done || !car)
            return;
        if (offTime < 0.0)
        {
            const std::vector<kxRushStart*>& starts = kxRushStart::List();
            if (starts.empty() || std::any_of(starts.begin(), starts.end(),
                                              [](const kxRushStart* start) { return start->GetCountdown() > 0.0f; }))
                return;
            offTime = m_tickTime;
            clock->SetFrameMilliseconds(raceFrameMilliseconds);
        }
        const double after = m_tickTime - offTime;
        const float heading = Heading(*car);
        if (after > kRightPressed - 0.1)
        {
            float step = heading - m_lastHeading;
            step = std::remainder(step, 2.0f * std::numbers::pi_v<float>);
            turned += step;
        }
        m_lastHeading = heading;
        rightTicks += IsDown(kxDik::Right) ? 1 : 0;
        if (after >= kWatchedUntil)
        {
            done = true;
            kxEngine::Get().SetRunning(false);
        }
    }

    size_t m_next = 0;
    double m_frameStart = -1.0;
    double m_tickTime = 0.0;
    float m_lastHeading = 0.0f;
};

struct Turn
{
    float radians = 0.0f;
    int rightTicks = 0;
};

Turn TurnAtFrameLength(uint32_t milliseconds)
{
    kxTempFolder folder;
    EXPECT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    kxScriptedInputProgram<TimedKeys> program;
    {
        // The same frames for every run up to the off, so each run's scooter starts alike.
        ScriptedClock clock(100);
        clock.OnReading([&program, &clock, milliseconds](double seconds) {
            if (!program.input)
                return;
            program.input->clock = &clock;
            program.input->raceFrameMilliseconds = milliseconds;
            program.input->NewFrame(seconds);
        });
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    EXPECT_NE(program.input, nullptr);
    if (!program.input)
        return {};
    EXPECT_TRUE(program.input->done) << "the turn was not watched to its end at " << milliseconds << " ms a frame";
    return {program.input->turned, program.input->rightTicks};
}

// At one frame a second the press and the release of a short hold come in one frame; the ticks
// still read the key down for the third of a second it was held.
TEST(QuickStartFrameRateTest, AKeyHeldAThirdOfASecondTurnsTheScooterAlikeAtAnyFrameRate)
{
    const Turn smooth = TurnAtFrameLength(13);
    std::printf("13 ms a frame: Right held %d ticks, turned %.3f radians\n", smooth.rightTicks, smooth.radians);
    EXPECT_NEAR(smooth.rightTicks, 25, 1);
    EXPECT_GT(smooth.radians, 0.1f) << "Right did not turn the scooter right";
    for (uint32_t milliseconds : {40u, 250u, 1000u})
    {
        const Turn turn = TurnAtFrameLength(milliseconds);
        std::printf("%u ms a frame: Right held %d ticks, turned %.3f radians\n", milliseconds, turn.rightTicks,
                    turn.radians);
        EXPECT_NEAR(turn.rightTicks, 25, 1) << milliseconds << " ms a frame";
        // A key's time goes to a tick either side of it, and a tick of the hold is a twenty-fifth of the turn.
        EXPECT_NEAR(turn.radians, smooth.radians, 0.15f * smooth.radians) << milliseconds << " ms a frame";
    }
}

} // namespace
