// The chase camera over a real race: the quick start in the shipped program on the shipped data
// ("-F -M -TEST"), a lap driven at the keys from checkpoint to checkpoint through the town's
// corners, traffic and parked cars, with the three computer racers all round the scooter at the
// start. Every frame the camera is measured against what a player needs to see: where the
// scooter points (the angle between the view and the scooter's heading), the scooter itself (no
// building, wall or lamp post between them for more than a glimpse, the camera in no other
// vehicle) and the road round it (the view not turned down at the ground for more than a glimpse
// while the scooter is on its wheels).
#include "app/Program.h"

#include "effects/ViewRay.h"
#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

namespace
{

constexpr uint32_t kCameraFrameMilliseconds = 50;
// A lap and a bit, with every fall waited out.
constexpr float kCameraRaceSeconds = 150.0f;
constexpr float kCameraRadiansToDegrees = 57.29578f;
// Units a second up or down beyond which a car is in the air rather than on its wheels.
constexpr float kCameraFallingSpeed = 60.0f;
// The longest the scooter may be hidden, or the view turned at the ground, on end.
constexpr float kCameraGlimpseSeconds = 0.2f;
// A hit stops or spins the scooter harder than any brake (the scooter's own stops at 1333 units a
// second squared): against a building's corner it can leave the camera hemmed in between the wall
// and the scooter, where it films from above until the scooter rolls clear. What begins within a
// second of a hit may last this long.
constexpr float kCameraHitDeceleration = 2000.0f;
constexpr float kCameraHitSeconds = 1.0f;
constexpr float kCameraAfterHitSeconds = 0.4f;

float Flat(const kxVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// The angle in degrees between two directions seen from above.
float FlatAngle(const kxVector3& a, const kxVector3& b)
{
    const float la = Flat(a), lb = Flat(b);
    if (la < 1e-4f || lb < 1e-4f)
        return 0.0f;
    const float c = std::clamp((a.x * b.x + a.z * b.z) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * kCameraRadiansToDegrees;
}

// Whether the point lies inside the car's chassis box.
bool InsideCar(const kxCar& car, const kxVector3& point)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    const kxVehicleDesc& desc = *car.GetDesc();
    const kxVector3 d = point - (car.GetPosition() + desc.boxCentre.Rotated(rotation));
    const kxVector3& half = desc.boxHalfExtents;
    return std::abs(d.Dot(rotation.Row(0))) < half.x && std::abs(d.Dot(rotation.Row(1))) < half.y &&
           std::abs(d.Dot(rotation.Row(2))) < half.z;
}

class CameraWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        gameSeconds += frameTime;
        if (kxCar* car = PlayingPlayerCar())
        {
            if (frameTime > 0.0f &&
                VectorLength(car->GetVelocity() - m_lastVelocity) > kCameraHitDeceleration * frameTime)
                m_lastHit = gameSeconds;
            m_lastVelocity = car->GetVelocity();
            Drive(*car, frameTime);
            Measure(*car);
        }
        if (gameSeconds > kCameraRaceSeconds || laps >= 1)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    float gameSeconds = 0.0f;
    int laps = 0;
    int frames = 0;          // measured frames
    int movingFrames = 0;    // of them, with the scooter driving forwards
    int turningFrames = 0;   // of those, in a turn
    float worstAngle = 0.0f; // the most the view turned from the heading while driving
    int wideFrames = 0;      // driving frames with the view more than the limit off the heading
    int insideCarFrames = 0; // the camera inside another vehicle
    int blockedFrames = 0;   // something solid between the camera and the scooter
    int groundFrames = 0;    // the view turned down at the ground
    float longestBlocked = 0.0f; // seconds on end with the scooter hidden
    float longestGround = 0.0f;  // seconds on end looking at the ground
    float longestAfterHit = 0.0f; // seconds on end of either, begun within a second of a hit
    std::ostringstream trace;

private:

    // From gate to gate as a player would: steer at the next checkpoint, brake for a sharp turn,
    // back off a second when stuck.
    void Drive(kxCar& car, float dt)
    {
        kxFinish* finish = kxFinish::List().empty() ? nullptr : kxFinish::List().front();
        if (finish)
            for (const kxFinish::RacerRecord& row : finish->GetRacers())
                if (row.human)
                    laps = row.lapsCompleted;
        auto* gate = car.GetCheckpoints().empty() || !car.GetScene()
                         ? nullptr
                         : dynamic_cast<kxCheckpoint*>(car.GetScene()->Find(car.GetCheckpoints().front()));
        if (!gate || !car.HasUprightControl())
        {
            for (int32_t key : {kxDik::Up, kxDik::Down, kxDik::Left, kxDik::Right, kxDik::LeftControl})
                Hold(key, false);
            return;
        }
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        const kxVector3 toGate = gate->position - car.GetPosition();
        const float angle = std::atan2(-toGate.Dot(rotation.Row(0)), -toGate.Dot(rotation.Row(2)));
        const float forwardSpeed = -car.GetVelocity().Dot(rotation.Row(2));
        m_slowFor = Flat(car.GetVelocity()) < 15.0f && m_reverseFor <= 0.0f ? m_slowFor + dt : 0.0f;
        if (m_slowFor > 2.0f)
        {
            m_reverseFor = 1.2f;
            m_slowFor = 0.0f;
        }
        if (m_reverseFor > 0.0f)
        {
            m_reverseFor -= dt;
            Hold(kxDik::Up, false);
            Hold(kxDik::LeftControl, false);
            Hold(kxDik::Down, true);
            Hold(kxDik::Left, angle > 0.0f);
            Hold(kxDik::Right, angle < 0.0f);
            return;
        }
        const bool steering = std::abs(angle) > 0.06f;
        Hold(kxDik::Left, steering && angle < 0.0f);
        Hold(kxDik::Right, steering && angle > 0.0f);
        const bool sharp = std::abs(angle) > 0.9f && forwardSpeed > 150.0f;
        Hold(kxDik::Up, !sharp);
        Hold(kxDik::Down, sharp);
        Hold(kxDik::LeftControl, !steering && forwardSpeed > 150.0f && Flat(toGate) > 500.0f);
    }

    void Measure(kxCar& car)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxGameCamera* game = screen ? screen->GetGameCamera() : nullptr;
        if (!game || game->GetMode() != 0)
            return;
        // A rider thrown off is filmed where he lies; the car is filmed while it is ridden.
        if (!car.HasUprightControl())
            return;
        const kxCamera& camera = game->GetCamera();
        kxMatrix4 view;
        BuildViewMatrix(view, camera.GetPosition(), camera.GetOrientation(), camera.GetViewScale());
        const kxVector3 look = TransposeMatrix(view).Row(2);
        const kxVector3 eye = camera.GetPosition();
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        const kxVector3 heading = rotation.Row(2) * -1.0f;
        ++frames;

        for (const auto& [id, entity] : screen->GetScene().GetEntities())
            if (auto* other = dynamic_cast<kxCar*>(entity);
                other && other != &car && other->GetDesc() && InsideCar(*other, eye))
            {
                ++insideCarFrames;
                Note("inside " + other->GetDesc()->name.ToNarrow(), car, eye, look);
                break;
            }

        // The scooter seen from the eye past the world's walls and its movable objects: the
        // middle of its box, or else its top (the rider's head over a wall's edge).
        const kxVector3 middle = car.GetPosition() + car.GetDesc()->boxCentre.Rotated(rotation);
        const kxVector3 top = middle + rotation.Row(1) * car.GetDesc()->boxHalfExtents.y;
        const bool blocked = Hidden(eye, middle) && Hidden(eye, top);
        Track(blocked, m_blockedSince, longestBlocked);
        if (blocked)
        {
            ++blockedFrames;
            const kxVector3 hit = kxViewRay::Get()->GetHitPoint();
            Note("blocked at (" + std::to_string(hit.x) + ", " + std::to_string(hit.y) + ", " + std::to_string(hit.z) +
                     ")",
                 car, eye, look);
        }
        // A car in the air (off a kerb's top, dropped where it was put back) is rightly filmed
        // from above; one on its wheels never is.
        const bool falling = std::abs(car.GetVelocity().y) > kCameraFallingSpeed;
        const bool atGround = !falling && look.y < -std::sin(60.0f / kCameraRadiansToDegrees);
        Track(atGround, m_groundSince, longestGround);
        if (atGround)
        {
            ++groundFrames;
            Note("at the ground", car, eye, look);
        }

        const float forwardSpeed = car.GetVelocity().Dot(heading);
        const kxVector3 lastHeading = m_lastHeading;
        m_lastHeading = heading;
        if (forwardSpeed < 60.0f || heading.y > 0.5f || heading.y < -0.5f)
            return;
        ++movingFrames;
        // Turning: the heading swung more than 30 degrees a second since the frame before.
        const bool turning = FlatAngle(heading, lastHeading) > 1.5f;
        turningFrames += turning ? 1 : 0;
        const float angle = FlatAngle(look, heading);
        worstAngle = std::max(worstAngle, angle);
        if (angle > kAngleLimit)
        {
            ++wideFrames;
            Note("view " + std::to_string(int(angle)) + " degrees off the heading", car, eye, look);
        }
    }

    // Keeps the longest stretch of a fault: with the hits when it began within a second of one.
    void Track(bool fault, float& since, float& longest)
    {
        const float length = Stretch(fault, since);
        float& kept = fault && since - m_lastHit < kCameraHitSeconds ? longestAfterHit : longest;
        kept = std::max(kept, length);
    }

    // How long a fault has lasted, in seconds, with since the time it began (negative: none).
    float Stretch(bool fault, float& since) const
    {
        if (!fault)
        {
            since = -1.0f;
            return 0.0f;
        }
        if (since < 0.0f)
            since = gameSeconds;
        return gameSeconds - since;
    }

    static bool Hidden(const kxVector3& eye, const kxVector3& point)
    {
        kxViewRay* ray = kxViewRay::Get();
        const kxVector3 toPoint = point - eye;
        const float distance = VectorLength(toPoint);
        if (!ray || distance < 1.0f)
            return false;
        ray->Point(eye, toPoint * (1.0f / distance));
        return ray->TestLineOfSight(true, distance);
    }

    void Note(const std::string& what, const kxCar& car, const kxVector3& eye, const kxVector3& look)
    {
        if (++m_notes > 40)
            return;
        const kxVector3 p = car.GetPosition();
        trace << "t=" << gameSeconds << " " << what << ": car (" << p.x << ", " << p.y << ", " << p.z << ") eye ("
              << eye.x << ", " << eye.y << ", " << eye.z << ") look (" << look.x << ", " << look.y << ", " << look.z
              << ")\n";
    }

public:
    // The camera points at most 25 degrees round from the heading; a degree more for rounding.
    static constexpr float kAngleLimit = 26.0f;

private:
    float m_slowFor = 0.0f;
    float m_reverseFor = 0.0f;
    int m_notes = 0;
    float m_blockedSince = -1.0f;
    float m_groundSince = -1.0f;
    float m_lastHit = -1e9f;
    kxVector3 m_lastVelocity;
    kxVector3 m_lastHeading;
};

using CameraProgram = kxScriptedInputProgram<CameraWatcher>;

TEST(RaceCameraTest, TheChaseCameraShowsTheScooterAndWhereItPointsThroughALap)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    CameraProgram program;
    int result = 0;
    {
        const ScriptedClock clock(kCameraFrameMilliseconds);
        result = RunQuickStart(program);
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    const CameraWatcher& watcher = *program.input;
    std::ostringstream summary;
    summary << watcher.frames << " frames, " << watcher.movingFrames << " driving, " << watcher.turningFrames
            << " turning; the view at most " << watcher.worstAngle << " degrees off the heading\n"
            << watcher.trace.str();
    const std::string trace = summary.str();
    // A lap of the town's corners was driven and filmed.
    EXPECT_GE(watcher.laps, 1) << trace;
    EXPECT_GT(watcher.movingFrames, 300);
    EXPECT_GT(watcher.turningFrames, 30);
    EXPECT_LE(watcher.worstAngle, CameraWatcher::kAngleLimit) << trace;
    EXPECT_EQ(watcher.wideFrames, 0) << trace;
    EXPECT_EQ(watcher.insideCarFrames, 0) << trace;
    // Traffic or a kerb may hide the scooter or tip the view for a glimpse, the camera catching up
    // within a fifth of a second; longer, and the player has lost the car. After a hit, a little
    // longer.
    EXPECT_LT(watcher.longestBlocked, kCameraGlimpseSeconds) << watcher.blockedFrames << " frames\n" << trace;
    EXPECT_LT(watcher.longestGround, kCameraGlimpseSeconds) << watcher.groundFrames << " frames\n" << trace;
    EXPECT_LT(watcher.longestAfterHit, kCameraAfterHitSeconds) << trace;
}

} // namespace
