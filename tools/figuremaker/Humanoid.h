// The humanoid figure: a skinned body of boxes on a skeleton of 17 bones, its colour texture
// and every motion the characters, riders and pedestrians play, made from numbers alone.
//
// MakeHumanoid builds the model of one look (colours and proportions); MakeHumanoidMotion builds
// one motion for that look. The sample figures (tools/figuremaker/FigureSamples.h) write them
// into "Player\<name>" and "Players\<name>" folders; the pedestrian kinds and tests call them
// with their own looks and save the motions under their own names.
//
// Skeleton: the top-level bone "Scene" holds the skeleton root "Base" (at the feet; its x and z
// in a motion are the root motion), then "Pelvis" and below it "Spine" with "Head" and the arms
// "Arm1_Up", "Arm1_Down", "Arm1_Hand" (left) and "Arm2_..." (right), and the legs "Leg1_Up",
// "Leg1_Down", "Leg1_Foot" (left) and "Leg2_...". Every bone but "Scene" and "Base" carries the
// box of its body part (the ragdoll boxes of a rider).
//
// The one thing to know: a figure faces +Z with its feet at y = 0 and +X on its right, as an
// on-foot character's model must (the character turns its model by half a turn). A rider sits
// in a vehicle whose front is -Z: a look with facesMinusZ set turns the whole figure, skeleton
// and motions alike, half a turn about Y. Lengths are model units: height is the figure's
// standing height.
#pragma once

#include "tools/meshmaker/MeshWriter.h"
#include "tools/texturemaker/TextureWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace figuremaker
{

struct HumanoidLook
{
    float height = 18.0f; // model units, feet to the top of the head
    float build = 1.0f;   // width of the shoulders, hips and limbs against the usual figure
    // Colours as 0xAARRGGBB.
    uint32_t skin = 0xFFD8A888u;
    uint32_t hair = 0xFF3A2818u;
    uint32_t shirt = 0xFF2850B0u;
    uint32_t trousers = 0xFF303848u;
    uint32_t shoes = 0xFF181818u;
    uint32_t eyes = 0xFF101010u;
    bool helmet = false;      // a round helmet of the hair colour in place of the hair
    bool facesMinusZ = false; // turned half a turn: the rider's figure
    // The data path of the body texture, as the mesh's material names it ("Player\Hero\Body.KXT").
    std::string texturePath;
};

// Bone indices (the matrix index of each bone).
enum HumanoidBone : int32_t
{
    kScene = 0,
    kBase,
    kPelvis,
    kSpine,
    kHead,
    kArm1Up,
    kArm1Down,
    kArm1Hand,
    kArm2Up,
    kArm2Down,
    kArm2Hand,
    kLeg1Up,
    kLeg1Down,
    kLeg1Foot,
    kLeg2Up,
    kLeg2Down,
    kLeg2Foot,
    kHumanoidBoneCount
};

const char* HumanoidBoneName(int32_t bone);
// The bone's joint (its head) in the standing figure facing +Z, as fractions: y of the height,
// x and z of the height times the build.
kxVector3 HumanoidJoint(int32_t bone);

struct Humanoid
{
    meshmaker::MeshFile mesh;         // skinned, material "KXSKIN.KXS" with the texture
    meshmaker::SkeletonFile skeleton; // version 4, with the part boxes
    TextureWriterImage texture;       // the colour cells the mesh's texture coordinates point at
};

Humanoid MakeHumanoid(const HumanoidLook& look);

enum class HumanoidMotion
{
    Idle,       // standing, breathing (loops, 2 s)
    IdleFidget, // standing, looking about and shifting weight (loops, 4 s)
    IdleFire,   // standing, the right arm aimed forward with a recoil (loops)
    Walk,       // walking forward (loops, one stride of two steps per second)
    Run,        // running forward (loops)
    RunFire,    // running forward, the right arm aimed
    RunBack,    // running backward
    RunBackFire,
    RunLeft, // side steps to the figure's left (-X)
    RunRight,
    JumpForward, // crouch, leap and land, moving the way named (plays once)
    JumpBack,
    JumpLeft,
    JumpRight,
    HitHigh,     // struck high: the upper body snaps back (plays once)
    HitLow,      // struck low: doubles up
    DieForward,  // falls face down and lies still (plays once)
    DieBackward, // falls on its back
    Punch,       // a right punch (plays once)
    Kick,        // a right kick
    Wave,        // waves the right arm over its head (loops)
    // A rider's poses, three keys each: leaning fully to the figure's left, upright, fully right
    // (played held at a time of length x s for a steering s of 0..1). The pelvis sits at the
    // model origin, the seat point.
    SlowSteer, // sitting up, hands on the bars
    Steer,     // crouched over the bars
    JumpSteer, // standing on the footboard, knees bent
    CarSteer,  // in a car's seat: leaning back, knees up, feet forward on the pedals, hands
               // on the wheel
};

// The motion's name as the character folders store it (Idle -> "Idle", IdleFidget ->
// "Idle_Idle", Run -> "RunF", DieForward -> "DieF", Punch -> "Attack1", ...).
const char* HumanoidMotionFileName(HumanoidMotion motion);

// One motion of the figure of look (its lengths follow the look's height). Its bone list names
// every bone but "Scene".
meshmaker::AnimationFile MakeHumanoidMotion(HumanoidMotion motion, const HumanoidLook& look);

} // namespace figuremaker
