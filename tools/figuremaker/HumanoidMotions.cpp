// The humanoid's motions: each is a list of poses (bone turns in degrees about the joints, the
// root's place and a shift of the pelvis), turned into animation keys at the end.
#include "tools/figuremaker/Humanoid.h"

#include <cmath>

namespace figuremaker
{
namespace
{

using meshmaker::AnimationFile;
using meshmaker::AnimationKey;

constexpr float kDegrees = kxPi / 180.0f;
constexpr float kTwoPi = 2.0f * kxPi;

// A bone's turn relative to its parent: tilt moves its top toward +Z (the figure's front), lean
// toward +X (its right side), twist turns its front toward +X.
struct Turn
{
    float tilt = 0.0f, lean = 0.0f, twist = 0.0f;
};

struct Pose
{
    float duration = 0.0f;
    kxVector3 root;  // the root's place in fractions of the height: its x and z are root motion
    kxVector3 shift; // the pelvis moved, in fractions of the height
    Turn turns[kHumanoidBoneCount];

    // A hanging limb (arm or leg bone) swung: its lower end moves forward, or outward (away
    // from the body's middle).
    void Swing(int32_t bone, float forward, float outward = 0.0f)
    {
        turns[bone].tilt = -forward;
        turns[bone].lean = HumanoidJoint(bone).x < 0.0f ? outward : -outward;
    }
    // Both sides: bone1 and the same bone of the right side (right = left + 3).
    void SwingBoth(int32_t leftBone, float forward, float outward = 0.0f)
    {
        Swing(leftBone, forward, outward);
        Swing(leftBone + 3, forward, outward);
    }
};

// The rotation that takes +Y toward +Z by the angle (and +Y toward +X for a lean), whatever
// the sign convention of the rotation helpers.
kxQuaternion AxisTurn(const kxVector3& axis, const kxVector3& towards, float degrees)
{
    const kxQuaternion probe = QuaternionFromAxisAngle(axis, 0.5f);
    kxMatrix4 matrix;
    MatrixFromQuaternion(matrix, probe);
    const float sign = kxVector3::AxisY.Rotated(matrix).Dot(towards) > 0.0f ? 1.0f : -1.0f;
    return QuaternionFromAxisAngle(axis, sign * degrees * kDegrees);
}

kxQuaternion TurnRotation(const Turn& turn)
{
    const kxQuaternion tilt = AxisTurn(kxVector3::AxisX, kxVector3::AxisZ, turn.tilt);
    const kxQuaternion lean = AxisTurn(kxVector3::AxisZ, kxVector3::AxisX, turn.lean);
    // Twist: +Z toward +X about Y; AxisTurn measures +Y, so probe with the Z axis by hand.
    const kxQuaternion probe = QuaternionFromAxisAngle(kxVector3::AxisY, 0.5f);
    kxMatrix4 matrix;
    MatrixFromQuaternion(matrix, probe);
    const float sign = kxVector3::AxisZ.Rotated(matrix).x > 0.0f ? 1.0f : -1.0f;
    const kxQuaternion twist = QuaternionFromAxisAngle(kxVector3::AxisY, sign * turn.twist * kDegrees);
    return MultiplyQuaternions(MultiplyQuaternions(tilt, lean), twist);
}

kxVector3 ScaledByLook(const kxVector3& fraction, const HumanoidLook& look)
{
    const float width = look.height * look.build;
    return {fraction.x * width, fraction.y * look.height, fraction.z * width};
}

AnimationFile KeysOf(const std::vector<Pose>& poses, const HumanoidLook& look)
{
    AnimationFile file;
    for (int32_t bone = kBase; bone < kHumanoidBoneCount; ++bone)
        file.bones.push_back(HumanoidBoneName(bone));
    for (const Pose& pose : poses)
    {
        AnimationKey key;
        key.duration = pose.duration;
        for (int32_t bone = kBase; bone < kHumanoidBoneCount; ++bone)
        {
            kxQuaternion rotation = TurnRotation(pose.turns[bone]);
            kxMatrix4 matrix;
            MatrixFromQuaternion(matrix, rotation);
            // About the joint: the joint stays where it is, then the pelvis (and with it all
            // below it) is shifted, and the root placed.
            const kxVector3 joint = ScaledByLook(HumanoidJoint(bone), look);
            kxVector3 position = joint - joint.Rotated(matrix);
            if (bone == kPelvis)
                position = position + pose.shift * look.height;
            if (bone == kBase)
                position = pose.root * look.height;
            if (look.facesMinusZ)
            {
                // Half a turn about Y on both sides of the key: x and z change sign.
                rotation = {-rotation.x, rotation.y, -rotation.z, rotation.w};
                position = {-position.x, position.y, -position.z};
            }
            key.positions.push_back(position);
            key.rotations.push_back(rotation);
        }
        file.keys.push_back(key);
    }
    return file;
}

// --- Gaits ---

struct Gait
{
    float cycle = 1.0f;     // seconds for two steps
    kxVector3 stride;       // root movement per cycle, fractions of the height
    float legSwing = 25.0f; // degrees either way
    float kneeBend = 40.0f; // the leg coming forward
    float armSwing = 20.0f; // opposite to the legs
    float elbowBend = 15.0f;
    float bodyTilt = 3.0f; // leaning into the movement
    float bounce = 0.01f;  // pelvis bob
    bool sideways = false; // side steps: the legs open and close instead of swinging
    bool backwards = false;
    bool aiming = false; // the right arm held forward
};

std::vector<Pose> GaitPoses(const Gait& gait)
{
    constexpr int kKeys = 8;
    std::vector<Pose> poses;
    for (int k = 0; k <= kKeys; ++k)
    {
        const float p = static_cast<float>(k) / kKeys;
        const float phase = kTwoPi * p * (gait.backwards ? -1.0f : 1.0f);
        const float s = std::sin(phase), c = std::cos(phase);
        Pose pose;
        pose.duration = k < kKeys ? gait.cycle / kKeys : 0.0f;
        pose.root = gait.stride * p;
        if (gait.sideways)
        {
            pose.Swing(kLeg1Up, 0.0f, gait.legSwing * std::fmax(0.0f, s));
            pose.Swing(kLeg2Up, 0.0f, gait.legSwing * std::fmax(0.0f, -s));
            pose.SwingBoth(kLeg1Down, 0.0f, 0.0f);
            pose.Swing(kArm1Up, 10.0f, 15.0f + 10.0f * std::fmax(0.0f, s));
            pose.Swing(kArm2Up, 10.0f, 15.0f + 10.0f * std::fmax(0.0f, -s));
            pose.shift.y = -gait.bounce * std::fabs(s);
        }
        else
        {
            pose.Swing(kLeg1Up, gait.legSwing * s);
            pose.Swing(kLeg2Up, -gait.legSwing * s);
            // The leg swinging forward bends its knee (the shin swings back against the thigh).
            pose.Swing(kLeg1Down, -gait.kneeBend * std::fmax(0.0f, c) - 5.0f);
            pose.Swing(kLeg2Down, -gait.kneeBend * std::fmax(0.0f, -c) - 5.0f);
            pose.Swing(kLeg1Foot, 5.0f);
            pose.Swing(kLeg2Foot, 5.0f);
            pose.Swing(kArm1Up, -gait.armSwing * s, 5.0f);
            pose.Swing(kArm2Up, gait.armSwing * s, 5.0f);
            // The hips drop as the legs open, and bob with each step.
            pose.shift.y = -0.5f * (1.0f - std::cos(gait.legSwing * s * kDegrees)) - gait.bounce * std::fabs(c);
            pose.turns[kPelvis].twist = 4.0f * s;
            pose.turns[kSpine].twist = -6.0f * s;
        }
        pose.SwingBoth(kArm1Down, gait.elbowBend);
        pose.turns[kSpine].tilt = gait.backwards ? -gait.bodyTilt : gait.bodyTilt;
        pose.turns[kHead].tilt = -0.5f * pose.turns[kSpine].tilt;
        if (gait.aiming)
        {
            pose.Swing(kArm2Up, 85.0f, 0.0f);
            pose.Swing(kArm2Down, 5.0f);
            pose.turns[kArm2Up].twist = 0.0f;
        }
        poses.push_back(pose);
    }
    return poses;
}

Gait RunGait()
{
    Gait run;
    run.cycle = 0.6f;
    run.stride = {0.0f, 0.0f, 1.6f};
    run.legSwing = 35.0f;
    run.kneeBend = 70.0f;
    run.armSwing = 35.0f;
    run.elbowBend = 80.0f;
    run.bodyTilt = 12.0f;
    run.bounce = 0.025f;
    return run;
}

Gait BackGait()
{
    Gait back = RunGait();
    back.stride = {0.0f, 0.0f, -0.9f};
    back.legSwing = 25.0f;
    back.kneeBend = 45.0f;
    back.bodyTilt = 4.0f;
    back.backwards = true;
    return back;
}

Gait SideGait(float direction)
{
    Gait side = RunGait();
    side.stride = {0.9f * direction, 0.0f, 0.0f};
    side.legSwing = 22.0f;
    side.bodyTilt = 5.0f;
    side.sideways = true;
    return side;
}

// --- Single moves ---

Pose Standing(float duration)
{
    Pose pose;
    pose.duration = duration;
    pose.SwingBoth(kArm1Up, 0.0f, 5.0f);
    pose.SwingBoth(kArm1Down, 8.0f);
    return pose;
}

std::vector<Pose> Idle()
{
    Pose breathIn = Standing(1.0f);
    breathIn.turns[kSpine].tilt = -2.0f;
    breathIn.turns[kHead].tilt = 1.5f;
    breathIn.SwingBoth(kArm1Up, 0.0f, 7.0f);
    return {Standing(1.0f), breathIn, Standing(0.0f)};
}

std::vector<Pose> IdleFidget()
{
    std::vector<Pose> poses;
    const float looks[] = {0.0f, 35.0f, 35.0f, -30.0f, 0.0f};
    const float weights[] = {0.0f, 4.0f, 4.0f, -4.0f, 0.0f};
    for (int k = 0; k < 5; ++k)
    {
        Pose pose = Standing(k < 4 ? 1.0f : 0.0f);
        pose.turns[kHead].twist = looks[k];
        pose.turns[kPelvis].lean = weights[k];
        pose.turns[kSpine].lean = -weights[k];
        pose.Swing(kLeg1Up, 0.0f, -weights[k] * 0.5f);
        pose.Swing(kLeg2Up, 0.0f, weights[k] * 0.5f);
        poses.push_back(pose);
    }
    return poses;
}

Pose Aiming(float duration, float recoil)
{
    Pose pose = Standing(duration);
    pose.Swing(kArm2Up, 88.0f + recoil, 0.0f);
    pose.Swing(kArm2Down, 2.0f);
    pose.Swing(kArm1Up, 20.0f, 8.0f);
    pose.Swing(kArm1Down, 40.0f);
    pose.turns[kSpine].tilt = -recoil * 0.3f;
    return pose;
}

std::vector<Pose> IdleFire()
{
    // The shots leave along the raised arm whatever the moment of the kick: a small one keeps
    // them on the aim.
    return {Aiming(0.08f, 0.0f), Aiming(0.12f, 5.0f), Aiming(0.0f, 0.0f)};
}

std::vector<Pose> Jump(const kxVector3& direction)
{
    Pose crouch = Standing(0.16f);
    crouch.shift.y = -0.10f;
    crouch.SwingBoth(kLeg1Up, 40.0f);
    crouch.SwingBoth(kLeg1Down, -80.0f);
    crouch.SwingBoth(kLeg1Foot, 40.0f);
    crouch.turns[kSpine].tilt = 20.0f;
    crouch.SwingBoth(kArm1Up, -35.0f, 5.0f);

    Pose rise = Standing(0.2f);
    rise.root = direction * 0.4f;
    rise.shift.y = 0.22f;
    rise.SwingBoth(kLeg1Up, 50.0f);
    rise.SwingBoth(kLeg1Down, -90.0f);
    rise.SwingBoth(kArm1Up, 150.0f, 10.0f);
    rise.turns[kSpine].tilt = 5.0f;

    Pose fall = Standing(0.18f);
    fall.root = direction * 0.8f;
    fall.shift.y = 0.12f;
    fall.SwingBoth(kLeg1Up, 20.0f);
    fall.SwingBoth(kLeg1Down, -30.0f);
    fall.SwingBoth(kArm1Up, 90.0f, 25.0f);

    Pose land = crouch;
    land.duration = 0.22f;
    land.root = direction;
    land.shift.y = -0.08f;
    land.SwingBoth(kArm1Up, 30.0f, 20.0f);

    Pose stand = Standing(0.0f);
    stand.root = direction;
    return {Standing(0.1f), crouch, rise, fall, land, stand};
}

std::vector<Pose> Hit(bool high)
{
    Pose struck = Standing(0.14f);
    if (high)
    {
        struck.turns[kSpine].tilt = -25.0f;
        struck.turns[kHead].tilt = -25.0f;
        struck.SwingBoth(kArm1Up, 25.0f, 30.0f);
    }
    else
    {
        struck.shift.y = -0.05f;
        struck.turns[kSpine].tilt = 35.0f;
        struck.turns[kHead].tilt = 15.0f;
        struck.SwingBoth(kLeg1Up, 15.0f);
        struck.SwingBoth(kLeg1Down, -30.0f);
        struck.SwingBoth(kArm1Up, 45.0f, 10.0f);
    }
    Pose half = struck;
    half.duration = 0.26f;
    for (Turn& turn : half.turns)
        turn = {turn.tilt * 0.4f, turn.lean * 0.4f, turn.twist * 0.4f};
    half.shift = struck.shift * 0.4f;
    return {Standing(0.08f), struck, half, Standing(0.0f)};
}

std::vector<Pose> Die(bool forward)
{
    const float way = forward ? 1.0f : -1.0f;
    Pose buckle = Standing(0.3f);
    buckle.shift.y = -0.15f;
    buckle.SwingBoth(kLeg1Up, 30.0f);
    buckle.SwingBoth(kLeg1Down, -70.0f);
    buckle.turns[kSpine].tilt = 20.0f * way;
    buckle.SwingBoth(kArm1Up, 20.0f * way, 20.0f);

    Pose falling = buckle;
    falling.turns[kPelvis].tilt = 50.0f * way;
    falling.shift = {0.0f, -0.27f, 0.05f * way};
    falling.SwingBoth(kLeg1Down, -30.0f);

    // Lying: the pelvis turned flat about the hip, lowered to the ground, the body straight.
    Pose lying = Standing(0.45f);
    lying.turns[kPelvis].tilt = 88.0f * way;
    lying.shift = {0.0f, -0.45f, 0.1f * way};
    lying.SwingBoth(kLeg1Up, 0.0f, 6.0f);
    lying.SwingBoth(kLeg1Down, -5.0f);
    // Face down, the toes point back along the legs instead of into the ground.
    lying.SwingBoth(kLeg1Foot, forward ? 60.0f : 0.0f);
    lying.turns[kHead].tilt = -15.0f * way;
    lying.SwingBoth(kArm1Up, forward ? 170.0f : 20.0f, 25.0f);
    lying.SwingBoth(kArm1Down, 15.0f);

    Pose still = lying;
    still.duration = 0.0f;
    return {Standing(0.15f), buckle, falling, lying, still};
}

std::vector<Pose> Punch()
{
    Pose guard = Standing(0.15f);
    guard.Swing(kArm1Up, 50.0f, 5.0f);
    guard.Swing(kArm1Down, 110.0f);
    guard.Swing(kArm2Up, 55.0f, 5.0f);
    guard.Swing(kArm2Down, 100.0f);
    Pose strike = guard;
    strike.Swing(kArm2Up, 90.0f, 0.0f);
    strike.Swing(kArm2Down, 5.0f);
    strike.turns[kSpine].twist = -20.0f;
    strike.turns[kPelvis].twist = -8.0f;
    Pose back = guard;
    back.duration = 0.3f;
    return {Standing(0.1f), guard, strike, back, Standing(0.0f)};
}

std::vector<Pose> Kick()
{
    Pose chamber = Standing(0.15f);
    chamber.Swing(kLeg2Up, 70.0f);
    chamber.Swing(kLeg2Down, -90.0f);
    chamber.turns[kSpine].tilt = -10.0f;
    chamber.SwingBoth(kArm1Up, 30.0f, 15.0f);
    chamber.SwingBoth(kArm1Down, 90.0f);
    Pose strike = chamber;
    strike.duration = 0.2f;
    strike.Swing(kLeg2Up, 80.0f);
    strike.Swing(kLeg2Down, 0.0f);
    strike.Swing(kLeg2Foot, -30.0f);
    strike.turns[kSpine].tilt = -15.0f;
    Pose recover = chamber;
    recover.duration = 0.2f;
    return {Standing(0.15f), chamber, strike, recover, Standing(0.0f)};
}

std::vector<Pose> Wave()
{
    std::vector<Pose> poses;
    for (int k = 0; k <= 4; ++k)
    {
        Pose pose = Standing(k < 4 ? 0.3f : 0.0f);
        pose.Swing(kArm2Up, 10.0f, 150.0f);
        pose.Swing(kArm2Down, 0.0f, (k % 2 == 0 ? 1.0f : -1.0f) * 25.0f);
        poses.push_back(pose);
    }
    return poses;
}

// A rider's pose: sitting with the pelvis at the seat point. rise lifts it off the seat (a
// fraction of the height), lean tilts the whole body sideways in degrees (negative = left).
struct SeatPose
{
    float rise = 0.0f;
    float bodyTilt = 10.0f;
    float thigh = 85.0f, knee = 85.0f;
    float arm = 55.0f, elbow = 25.0f;
    float lean = 15.0f;
};

std::vector<Pose> Steering(const SeatPose& seat)
{
    std::vector<Pose> poses;
    for (int k = 0; k < 3; ++k)
    {
        const float side = static_cast<float>(k - 1); // -1 left, 0 upright, 1 right
        Pose pose;
        pose.duration = k < 2 ? 0.5f : 0.0f;
        pose.shift.y = -0.52f + seat.rise;
        pose.turns[kPelvis].lean = seat.lean * side;
        pose.turns[kSpine].tilt = seat.bodyTilt;
        pose.turns[kSpine].lean = 0.3f * seat.lean * side;
        pose.turns[kHead].tilt = -0.7f * seat.bodyTilt;
        pose.turns[kHead].lean = -0.8f * seat.lean * side;
        pose.SwingBoth(kLeg1Up, seat.thigh, 8.0f);
        pose.SwingBoth(kLeg1Down, -seat.knee);
        pose.SwingBoth(kArm1Up, seat.arm, 10.0f);
        pose.SwingBoth(kArm1Down, seat.elbow);
        // The hand on the inside of the turn pulls back, the outer one pushes forward.
        pose.Swing(kArm1Up, seat.arm - 10.0f * side, 10.0f);
        pose.Swing(kArm2Up, seat.arm + 10.0f * side, 10.0f);
        poses.push_back(pose);
    }
    return poses;
}

// A car driver's pose: the seat is low in the car and the roof close over it, so the driver
// leans back, his knees rise and his shins reach forward to the pedals, all inside the body
// under the waist; his hands hold the wheel, turning it with the steering, and he looks into
// the turn.
std::vector<Pose> CarSteering()
{
    std::vector<Pose> poses;
    for (int k = 0; k < 3; ++k)
    {
        const float side = static_cast<float>(k - 1); // -1 left, 0 upright, 1 right
        Pose pose;
        pose.duration = k < 2 ? 0.5f : 0.0f;
        pose.shift.y = -0.52f;
        // The pelvis level on the seat (tipped back, its back corner would sink through the
        // floor), the back leaning against the seat's back and the head upright.
        pose.turns[kSpine].tilt = -30.0f;
        pose.turns[kHead].tilt = 30.0f;
        pose.turns[kHead].twist = 15.0f * side;
        pose.SwingBoth(kLeg1Up, 125.0f, 6.0f);
        pose.SwingBoth(kLeg1Down, -60.0f);
        pose.SwingBoth(kLeg1Foot, -30.0f);
        // The hand on the inside of the turn pulls the wheel down, the outer one pushes it up.
        pose.Swing(kArm1Up, 50.0f - 8.0f * side, 12.0f);
        pose.Swing(kArm2Up, 50.0f + 8.0f * side, 12.0f);
        pose.SwingBoth(kArm1Down, 35.0f);
        poses.push_back(pose);
    }
    return poses;
}

std::vector<Pose> MotionPoses(HumanoidMotion motion)
{
    Gait walk;
    Gait run = RunGait();
    Gait aimedRun = run;
    aimedRun.aiming = true;
    Gait back = BackGait();
    Gait aimedBack = back;
    aimedBack.aiming = true;
    walk.stride = {0.0f, 0.0f, 0.8f};
    switch (motion)
    {
    case HumanoidMotion::Idle:
        return Idle();
    case HumanoidMotion::IdleFidget:
        return IdleFidget();
    case HumanoidMotion::IdleFire:
        return IdleFire();
    case HumanoidMotion::Walk:
        return GaitPoses(walk);
    case HumanoidMotion::Run:
        return GaitPoses(run);
    case HumanoidMotion::RunFire:
        return GaitPoses(aimedRun);
    case HumanoidMotion::RunBack:
        return GaitPoses(back);
    case HumanoidMotion::RunBackFire:
        return GaitPoses(aimedBack);
    case HumanoidMotion::RunLeft:
        return GaitPoses(SideGait(-1.0f));
    case HumanoidMotion::RunRight:
        return GaitPoses(SideGait(1.0f));
    case HumanoidMotion::JumpForward:
        return Jump({0.0f, 0.0f, 1.2f});
    case HumanoidMotion::JumpBack:
        return Jump({0.0f, 0.0f, -0.8f});
    case HumanoidMotion::JumpLeft:
        return Jump({-0.9f, 0.0f, 0.0f});
    case HumanoidMotion::JumpRight:
        return Jump({0.9f, 0.0f, 0.0f});
    case HumanoidMotion::HitHigh:
        return Hit(true);
    case HumanoidMotion::HitLow:
        return Hit(false);
    case HumanoidMotion::DieForward:
        return Die(true);
    case HumanoidMotion::DieBackward:
        return Die(false);
    case HumanoidMotion::Punch:
        return Punch();
    case HumanoidMotion::Kick:
        return Kick();
    case HumanoidMotion::Wave:
        return Wave();
    case HumanoidMotion::SlowSteer:
        return Steering(SeatPose{});
    case HumanoidMotion::Steer:
        return Steering({0.0f, 35.0f, 85.0f, 85.0f, 70.0f, 50.0f, 25.0f});
    case HumanoidMotion::JumpSteer:
        return Steering({0.25f, 25.0f, 45.0f, 70.0f, 60.0f, 20.0f, 15.0f});
    case HumanoidMotion::CarSteer:
        return CarSteering();
    }
    return Idle();
}

} // namespace

const char* HumanoidMotionFileName(HumanoidMotion motion)
{
    switch (motion)
    {
    case HumanoidMotion::Idle:
        return "Idle";
    case HumanoidMotion::IdleFidget:
        return "Idle_Idle";
    case HumanoidMotion::IdleFire:
        return "Idle_Fire";
    case HumanoidMotion::Walk:
        return "Walk";
    case HumanoidMotion::Run:
        return "RunF";
    case HumanoidMotion::RunFire:
        return "RunF_Fire";
    case HumanoidMotion::RunBack:
        return "RunB";
    case HumanoidMotion::RunBackFire:
        return "RunB_Fire";
    case HumanoidMotion::RunLeft:
        return "RunL";
    case HumanoidMotion::RunRight:
        return "RunR";
    case HumanoidMotion::JumpForward:
        return "JumpF";
    case HumanoidMotion::JumpBack:
        return "JumpB";
    case HumanoidMotion::JumpLeft:
        return "JumpL";
    case HumanoidMotion::JumpRight:
        return "JumpR";
    case HumanoidMotion::HitHigh:
        return "HitH";
    case HumanoidMotion::HitLow:
        return "HitL";
    case HumanoidMotion::DieForward:
        return "DieF";
    case HumanoidMotion::DieBackward:
        return "DieB";
    case HumanoidMotion::Punch:
        return "Attack1";
    case HumanoidMotion::Kick:
        return "Attack2";
    case HumanoidMotion::Wave:
        return "Wave";
    case HumanoidMotion::SlowSteer:
        return "SlowSteer";
    case HumanoidMotion::Steer:
        return "Steer";
    case HumanoidMotion::JumpSteer:
        return "JumpSteer";
    case HumanoidMotion::CarSteer:
        return "CarSteer";
    }
    return "";
}

meshmaker::AnimationFile MakeHumanoidMotion(HumanoidMotion motion, const HumanoidLook& look)
{
    return KeysOf(MotionPoses(motion), look);
}

} // namespace figuremaker
