// Each sample vehicle at the keys of the shipped program, on the town's ring road: what a full
// brake takes off at 100 km/h in a fifth of a second and in a second and how long it takes to
// stop, what lifting off the throttle takes off, how far a quarter of a second of full lock turns
// it at 20 km/h with the feet off the pedals and whether it keeps rolling, how far a second of
// Left turns it at 60 km/h and how much further once the key is up, and how soon Down held
// with its nose against the town's edge wall backs it 2 m off. Each vehicle is chosen in the
// garage and driven in "Warm-up lap" (alone on the course; the town's traffic keeps to its
// lanes, the car to the middle line), put at each trial's start as the game puts its cars.
//
// The program's clock moves a fixed step per frame, and the player reads the car and the keys
// at every tick.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "frontend/FrontEnd.h"
#include "script/rush/RushStart.h"
#include "tests/app/ContactProfile.h"
#include "tests/app/MenuToRacePlayer.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace
{

constexpr float kUnitsPerKmh = 1.0f / 0.36f;  // units a second in one km/h
constexpr float kTownGravity = 147.15f;   // the town's, units a second squared
constexpr float kGameTick = 1.0f / 75.0f; // the game's step
constexpr float kHandlingPi = 3.14159265f;

// The figures of one vehicle.
struct HandlingRow
{
    float brakeStart = 0.0f;      // km/h as the brake went down
    float brakeTap = 0.0f;        // km/h taken off in 0.2 s of full brake
    float brakeSecond = 0.0f;     // km/h taken off in 1 s of it
    float stopSeconds = -1.0f;    // from 100 km/h to standing
    float coasting = 0.0f;        // units a second squared, the first second off the throttle at 100 km/h
    float turnDegrees = 0.0f;     // heading turned by 0.25 s of full lock at 20 km/h, by 0.5 s
    float turnSpeedKept = 0.0f;   // the part of the speed left 0.5 s after the lock began
    float raceTurnDegrees = -1.0f; // heading turned by 1 s of Left at 60 km/h, the feet off the pedals
    float raceTurnAfter = 0.0f;    // ... and further in the 0.3 s after Left came up
    float reverseSeconds = -1.0f; // from Down held against the wall to 0.1 m backed off
    float backedSeconds = -1.0f;  // ... to 2 m backed off
    bool againstWall = false;     // the nose came to rest against the wall before Down
};

std::string HandlingFigures(const std::string& car, const HandlingRow& h)
{
    char line[400];
    std::snprintf(line, sizeof line,
                  "%-8s | brake from %5.1f km/h: -%4.1f km/h in 0.2 s, -%4.1f km/h in 1 s, stop %4.2f s | coasting "
                  "%5.1f u/s2 (%.2f g) | 0.25 s full lock at 20 km/h: %5.1f deg, %3.0f %% of the speed kept | "
                  "1 s of Left at 60 km/h: %5.1f deg, %4.1f more after | "
                  "Down at the wall: moving back %5.2f s, 2 m back %5.2f s",
                  car.c_str(), h.brakeStart, h.brakeTap, h.brakeSecond, h.stopSeconds, h.coasting,
                  h.coasting / kTownGravity, h.turnDegrees, 100.0f * h.turnSpeedKept, h.raceTurnDegrees, h.raceTurnAfter,
                  h.reverseSeconds, h.backedSeconds);
    return line;
}

float GroundLength(const kxVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

kxVector3 HeadingOf(const kxCar& car)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    kxVector3 ahead = rotation.Row(2) * -1.0f;
    ahead.y = 0.0f;
    const float length = GroundLength(ahead);
    return length > 0.0f ? ahead * (1.0f / length) : ahead;
}

float HeadingAngle(const kxCar& car)
{
    const kxVector3 ahead = HeadingOf(car);
    return std::atan2(ahead.x, ahead.z);
}

float ForwardSpeedOf(const kxCar& car)
{
    const kxVector3 v = car.GetVelocity();
    const kxVector3 ahead = HeadingOf(car);
    return v.x * ahead.x + v.z * ahead.z;
}

// The player: through the menus into the race, then the trials one after another.
class HandlingTester : public kxMenuToRacePlayer
{
public:
    bool done = false;
    std::string carName;
    HandlingRow figures;
    std::ostringstream trace;

private:
    void Play(float dt) override
    {
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current == nullptr || done)
            return;
        if (++m_frames > 40000)
            Stop();
        if (StepToTheRace(current, dt))
            Race(dt);
    }

    void Stop()
    {
        for (int32_t key : {kxDik::Up, kxDik::Down, kxDik::Left})
            Hold(key, false);
        done = true;
        kxEngine::Get().SetRunning(false);
    }

    void Keys(bool up, bool downKey, bool left)
    {
        Hold(kxDik::Up, up);
        Hold(kxDik::Down, downKey);
        Hold(kxDik::Left, left);
    }

    // Puts the car at rest height on the ring road (its middle line, x = 0), heading +Z, at the
    // speed, or at the wall.
    void Put(kxCar& car, const kxVector3& where, float headingAngle, float speed)
    {
        if (!car.HasUprightControl())
            trace << "lost its upright control before trial " << m_step << "\n";
        // Upright and in control, as the game's put-back leaves a car.
        car.SetUprightControl(true);
        car.PlaceAt({where.x, m_restArgument, where.z}, QuaternionFromAxisAngle(kxVector3::AxisY, headingAngle),
                    {0.0f, 0.0f, -speed});
    }

    void Race(float dt)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxCar* car = PlayingPlayerCar();
        if (screen == nullptr || car == nullptr)
            return;
        if (EndTheStartHold(*screen) || !CountdownsOver())
            return;
        carName = car->GetDesc() ? car->GetDesc()->name.ToUtf8() : "";
        m_t += dt;
        const float speed = ForwardSpeedOf(*car);
        // Step 0: where the car stands at rest, for putting it down at that height.
        switch (m_step)
        {
        case 0:
            if (m_t < 0.5f)
                return;
            car->PlaceAt({0.0f, 0.0f, kStart}, QuaternionFromAxisAngle(kxVector3::AxisY, kHandlingPi), kxVector3::Zero);
            m_raised = car->GetPosition().y;
            Begin(1);
            return;
        case 1: // settled: its height at rest
            if (m_t < 1.0f)
                return;
            m_restArgument = car->GetPosition().y - m_raised;
            trace << "rest height " << car->GetPosition().y << ", raised by " << m_raised << "\n";
            Put(*car, {0.0f, 0.0f, kStart}, kHandlingPi, 100.0f * kUnitsPerKmh);
            trace << "heading " << HeadingOf(*car).x << ", " << HeadingOf(*car).z << "\n";
            Keys(true, false, false);
            Begin(2);
            return;
        case 2: // at 100 km/h on the throttle, then the full brake until it stands
            if (m_t < 0.2f)
                return;
            if (m_brakeAt < 0.0f)
            {
                m_brakeAt = m_t;
                m_v0 = speed;
                figures.brakeStart = speed / kUnitsPerKmh;
                Keys(false, true, false);
                return;
            }
            if (std::abs(m_t - m_brakeAt - 0.2f) < 0.5f * kGameTick)
                figures.brakeTap = (m_v0 - speed) / kUnitsPerKmh;
            if (std::abs(m_t - m_brakeAt - 1.0f) < 0.5f * kGameTick)
                figures.brakeSecond = (m_v0 - speed) / kUnitsPerKmh;
            if (speed < 0.5f || m_t - m_brakeAt > 6.0f)
            {
                if (speed < 0.5f)
                    figures.stopSeconds = m_t - m_brakeAt;
                if (figures.stopSeconds >= 0.0f && figures.stopSeconds < 1.0f)
                    figures.brakeSecond = m_v0 / kUnitsPerKmh;
                Keys(false, false, false);
                Put(*car, {0.0f, 0.0f, kStart}, kHandlingPi, 100.0f * kUnitsPerKmh);
                Keys(true, false, false);
                Begin(3);
            }
            return;
        case 3: // at 100 km/h on the throttle, then off it for a second
            if (m_t < 0.2f)
                return;
            if (m_brakeAt < 0.0f)
            {
                m_brakeAt = m_t;
                m_v0 = speed;
                Keys(false, false, false);
                return;
            }
            if (m_t - m_brakeAt >= 1.0f - 0.5f * kGameTick)
            {
                figures.coasting = (m_v0 - speed) / (m_t - m_brakeAt);
                Put(*car, {0.0f, 0.0f, kStart}, kHandlingPi, 20.0f * kUnitsPerKmh);
                Keys(false, false, true);
                m_v0 = 20.0f * kUnitsPerKmh;
                m_heading = HeadingAngle(*car);
                Begin(4);
            }
            return;
        case 4: // full lock for a quarter of a second at 20 km/h, the feet off the pedals
            if (m_t >= 0.25f - 0.5f * kGameTick)
                Keys(false, false, false);
            if (m_t >= 0.5f - 0.5f * kGameTick)
            {
                float turned = std::abs(HeadingAngle(*car) - m_heading);
                turned = std::min(turned, 2.0f * kHandlingPi - turned);
                figures.turnDegrees = turned * 180.0f / kHandlingPi;
                figures.turnSpeedKept = GroundLength(car->GetVelocity()) / m_v0;
                // Across the road from the west wall, turning toward it (the car faces -Z, its left
                // is -X).
                Put(*car, {40.0f, 0.0f, kStart}, kHandlingPi, 60.0f * kUnitsPerKmh);
                Keys(false, false, true);
                m_heading = HeadingAngle(*car);
                Begin(6);
            }
            return;
        case 6: // Left held for a second at 60 km/h, then let go
        {
            float turned = std::abs(HeadingAngle(*car) - m_heading);
            turned = std::min(turned, 2.0f * kHandlingPi - turned) * 180.0f / kHandlingPi;
            if (m_t >= 1.0f - 0.5f * kGameTick && figures.raceTurnDegrees < 0.0f)
            {
                figures.raceTurnDegrees = turned;
                Keys(false, false, false);
            }
            if (m_t >= 1.3f - 0.5f * kGameTick)
            {
                figures.raceTurnAfter = turned - figures.raceTurnDegrees;
                // Beside the town's west edge wall (its face at x = -110), facing it (-X), its nose
                // a little short of it: on the throttle into it.
                const kxVehicleDesc& desc = *car->GetDesc();
                const float nose = desc.boxHalfExtents.z + std::abs(desc.boxCentre.z);
                Put(*car, {kWallFace + nose + 10.0f, 0.0f, kStart}, 0.5f * kHandlingPi, 0.0f);
                Keys(true, false, false);
                Begin(5);
            }
            return;
        }
        case 5: // nose against the wall, then Down held
            if (m_brakeAt < 0.0f)
            {
                const kxVehicleDesc& desc = *car->GetDesc();
                const float nose = desc.boxHalfExtents.z + std::abs(desc.boxCentre.z);
                const bool still = GroundLength(car->GetVelocity()) < 1.0f && m_t > 0.3f;
                if (!still && m_t < 2.0f)
                    return;
                figures.againstWall =
                    still && car->HasUprightControl() && car->GetPosition().x < kWallFace + nose + 4.0f;
                trace << "at the wall: x " << car->GetPosition().x << ", speed " << GroundLength(car->GetVelocity())
                      << ", upright " << car->HasUprightControl() << ", after " << m_t << " s\n";
                m_brakeAt = m_t;
                m_wallPoint = car->GetPosition();
                Keys(false, true, false);
                return;
            }
            {
                const float back = GroundLength(car->GetPosition() - m_wallPoint);
                if (m_t - m_brakeAt < 2.5f && int((m_t - m_brakeAt) * 75.0f + 0.5f) % 5 == 0)
                    trace << "  " << m_t - m_brakeAt << " s: back " << back << " ground " << car->IsOnGround()
                          << " gear " << car->GetGear() << " throttle " << car->GetThrottle() << " brake "
                          << car->GetBrake() << " v " << ForwardSpeedOf(*car) << " y " << car->GetPosition().y
                          << " upright " << car->HasUprightControl() << "\n";
                if (figures.reverseSeconds < 0.0f && back >= 1.0f)
                    figures.reverseSeconds = m_t - m_brakeAt;
                if (back >= 20.0f || m_t - m_brakeAt > 3.0f)
                {
                    if (back >= 20.0f)
                        figures.backedSeconds = m_t - m_brakeAt;
                    Stop();
                }
            }
            return;
        default:
            return;
        }
    }

    void Begin(int step)
    {
        m_step = step;
        m_t = 0.0f;
        m_brakeAt = -1.0f;
    }

    // Each trial starts here, the middle of the ring road's west side between two junctions.
    static constexpr float kStart = 580.0f;
    static constexpr float kWallFace = -110.0f;

    int m_frames = 0;
    int m_step = 0;
    float m_t = 0.0f;
    float m_raised = 0.0f;
    float m_restArgument = 0.0f;
    float m_brakeAt = -1.0f;
    float m_v0 = 0.0f;
    float m_heading = 0.0f;
    kxVector3 m_wallPoint;
};

using HandlingProgram = kxScriptedInputProgram<HandlingTester>;

class HandlingTableTest : public testing::TestWithParam<const char*>
{
};

TEST_P(HandlingTableTest, BrakesCoastingTurnAndBackingOffAreWhatAHandCanDose)
{
    const std::string car = GetParam();
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    ASSERT_TRUE(WriteContactMissionProfile(folder, 0, car));
    kxDataRootScope scope(folder);

    HandlingProgram program;
    {
        ScriptedClock clock(100);
        const char* argv[] = {"kerbside", "-F", "-M"};
        EXPECT_EQ(program.Run(3, argv), 0);
    }
    ASSERT_NE(program.input, nullptr);
    const HandlingTester& tester = *program.input;
    ASSERT_TRUE(tester.done) << "stopped in phase " << tester.phase << "\n" << tester.trace.str();
    ASSERT_EQ(tester.carName, car);
    const HandlingRow& h = tester.figures;
    std::printf("%s\n", HandlingFigures(car, h).c_str());
    SCOPED_TRACE(HandlingFigures(car, h) + "\n" + tester.trace.str());

    // Every vehicle's full brake alone: one to one and a half times the town's gravity.
    const vehiclemaker::SampleVehicle* sample = nullptr;
    static const std::vector<vehiclemaker::SampleVehicle> vehicles = vehiclemaker::SampleVehicles();
    for (const vehiclemaker::SampleVehicle& vehicle : vehicles)
        sample = vehicle.name == car ? &vehicle : sample;
    ASSERT_NE(sample, nullptr);
    const float braking = sample->numbers.brakePower * kxCar::kBrakeForce / sample->numbers.mass;
    EXPECT_GE(braking, kTownGravity);
    EXPECT_LE(braking, 1.5f * kTownGravity);

    // In the cars a player drives at 100 km/h, with the air's drag: a tap is a touch (5 to 15 km/h),
    // a second of it a good part of the speed, a full stop takes a while, and off the throttle a car
    // rolls on (a quarter of gravity at most). The scooter tops out below 100 km/h and the racers'
    // cars far below: put there, their drag alone slows them harder; their rows are for the record.
    const bool garageCar = car == "Hatch" || car == "Muscle" || car == "Police";
    if (garageCar)
    {
        EXPECT_NEAR(h.brakeStart, 100.0f, 8.0f);
        EXPECT_GE(h.brakeTap, 5.0f);
        EXPECT_LE(h.brakeTap, 15.0f);
        EXPECT_GE(h.brakeSecond, kTownGravity / kUnitsPerKmh);
        EXPECT_LE(h.brakeSecond, 1.5f * kTownGravity / kUnitsPerKmh);
        EXPECT_GE(h.stopSeconds, 1.3f);
        EXPECT_LE(h.stopSeconds, 2.5f);
        EXPECT_GT(h.coasting, 0.0f);
        EXPECT_LE(h.coasting, 0.25f * kTownGravity);
    }
    // Full lock at walking pace turns the vehicle, and it rolls on.
    EXPECT_GE(h.turnDegrees, 8.0f);
    EXPECT_GE(h.turnSpeedKept, 0.65f);
    // A second of a steering key at 60 km/h turns most of a town corner (a right angle takes about
    // a fifth more), and the car stops turning as the key comes up.
    EXPECT_GE(h.raceTurnDegrees, 60.0f);
    EXPECT_LE(h.raceTurnDegrees, 90.0f);
    EXPECT_LE(h.raceTurnAfter, 8.0f);
    // Down held with the nose on a wall: moving back at once, 2 m off inside a second. (The scooter
    // held at full throttle against the wall falls over there, and the racers' cars ride up it
    // further, their rows for the record.)
    if (garageCar)
    {
        EXPECT_TRUE(h.againstWall);
        EXPECT_GE(h.reverseSeconds, 0.0f);
        EXPECT_LE(h.reverseSeconds, 0.3f);
        EXPECT_GE(h.backedSeconds, 0.0f);
        EXPECT_LT(h.backedSeconds, 1.0f);
    }
}

// The garage's four and the computer racers' three.
INSTANTIATE_TEST_SUITE_P(SampleVehicles, HandlingTableTest,
                         testing::Values("Scooter1", "Hatch", "Muscle", "Police", "Taxi", "Van", "Pickup"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
