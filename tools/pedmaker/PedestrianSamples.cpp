/*
 * Builds the files of each pedestrian kind in memory, keyed by data path, and writes them to disk
 * only at the end. For one kind a single look drives the mesh, skeleton, texture and motions, and
 * kDown moves the geometry and the motions alike before they are turned into file bytes, so they
 * stay in step. The weapon marker is added after the skeleton has been moved, so it applies kDown
 * itself. WritePedestrianSamples fills one map with the sample kinds and hands it to the shared
 * file writer.
 */
#include "tools/pedmaker/PedestrianSamples.h"

#include "tools/soundmaker/SoundWriters.h"
#include "tools/texturemaker/TextureWriter.h"

#include <cstring>

namespace pedmaker
{
namespace
{

using Files = std::map<std::string, std::vector<uint8_t>>;
using figuremaker::HumanoidMotion;

struct KindMotion
{
    // The name without folder or extension; AddPedestrianKind puts the kind's folder before it and
    // ".KXA" after it.
    const char* file;
    HumanoidMotion motion;
};

// Some files share a motion: "Launch" and "StandShoot" both hold IdleFire, and "Show2" repeats
// Wave. Each still gets a file of its own.
constexpr KindMotion kKindMotions[] = {
    {"Walk", HumanoidMotion::Walk},
    {"Run", HumanoidMotion::Run},
    {"Jump", HumanoidMotion::JumpForward},
    {"Hit", HumanoidMotion::HitHigh},
    {"die_front", HumanoidMotion::DieForward},
    {"die_back", HumanoidMotion::DieBackward},
    {"Idle", HumanoidMotion::Idle},
    {"Wave", HumanoidMotion::Wave},
    {"Pray", HumanoidMotion::HitLow},
    {"Show1", HumanoidMotion::IdleFidget},
    {"Show2", HumanoidMotion::Wave},
    {"Launch", HumanoidMotion::IdleFire},
    {"StandShoot", HumanoidMotion::IdleFire},
    {"WalkFShoot", HumanoidMotion::RunFire},
    {"RunFShoot", HumanoidMotion::RunFire},
    {"WalkLShoot", HumanoidMotion::RunLeft},
    {"WalkRShoot", HumanoidMotion::RunRight},
    {"AttackH1", HumanoidMotion::Punch},
    {"AttackL1", HumanoidMotion::Kick},
};

// The shift for mesh, skeleton and motions: a point at y = 12 ends at y = 2. Using different
// shifts would pull the skin off its bones.
const kxVector3 kDown(0.0f, -kModelOriginHeight, 0.0f);

// Child bones hold their points in the same space as the parent's, not relative to it, so each one
// is moved by the full shift.
void ShiftBone(meshmaker::SkeletonBone& bone)
{
    bone.head += kDown;
    bone.tail += kDown;
    bone.third += kDown;
    bone.boxPoint += kDown;
    for (meshmaker::SkeletonBone& child : bone.children)
        ShiftBone(child);
}

// Every vertex's position starts its record: its y is the second float.
void ShiftMesh(meshmaker::MeshFile& mesh)
{
    // A stream with stride 0 is skipped, as the loop would never advance; at + 8 keeps the y
    // float, bytes 4 to 7 of the record, inside the buffer.
    for (meshmaker::MeshStreamSet& set : mesh.streamSets)
        for (meshmaker::MeshStream& stream : set.streams)
            for (size_t at = 0; stream.stride > 0 && at + 8 <= stream.bytes.size(); at += size_t(stream.stride))
            {
                float y;
                // Copied through memcpy because a byte buffer gives no promise of float alignment.
                std::memcpy(&y, &stream.bytes[at + 4], sizeof y);
                y += kDown.y;
                std::memcpy(&stream.bytes[at + 4], &y, sizeof y);
            }
    // The parts store their centres apart from the vertices, so these must follow the same shift.
    for (meshmaker::MeshPart& part : mesh.parts)
        part.centre += kDown;
}

// Each key turns a bone about its joint; with the whole figure moved down, the joints are too:
// p' = p + s - R s for the shift s. The root keeps its height but not its forward movement.
void ShiftMotion(meshmaker::AnimationFile& motion)
{
    for (meshmaker::AnimationKey& key : motion.keys)
        for (size_t b = 0; b < key.positions.size(); ++b)
        {
            kxVector3& position = key.positions[b];
            // Cleared before the shift below, so a tilted Base can still get some x or z from the
            // turned kDown. The y stays, which keeps the rise and fall of a jump or a death.
            if (motion.bones[b] == "Base")
                position.x = position.z = 0.0f;
            kxMatrix4 rotation;
            MatrixFromQuaternion(rotation, key.rotations[b]);
            // Without rotation the two kDown terms cancel and the position is unchanged; with a
            // half turn about x they add up, and the bone moves down by 20.
            position = position + kDown - kDown.Rotated(rotation);
        }
}

// Null means the kind carries no weapon, and AddWeaponMarker then leaves the skeleton alone.
const char* MarkerWord(PedWeapon weapon)
{
    switch (weapon)
    {
    case PedWeapon::Gun:
        return "GUNPOS";
    case PedWeapon::Pistol:
        return "PISTOLPOS";
    case PedWeapon::Bazooka:
        return "BAZOOKAPOS";
    default:
        return nullptr;
    }
}

// The marker at the right hand, pointing on down the hanging arm, a child of the top-level
// bone. A shot leaves along the marker turned by the hand's bone: every firing motion raises
// the arm to point forward, which takes the arm's line (not the figure's front, which it would
// turn straight up) to the aim.
void AddWeaponMarker(meshmaker::SkeletonFile& skeleton, PedWeapon weapon, const figuremaker::HumanoidLook& look)
{
    const char* word = MarkerWord(weapon);
    if (!word || skeleton.bones.empty())
        return;
    // The joint comes in proportions of the figure: y scales with the height, x and z with height
    // times build. For a build of 1.1 the width is 16.2 * 1.1 = 17.82.
    const kxVector3 hand = figuremaker::HumanoidJoint(figuremaker::kArm2Hand);
    const float width = look.height * look.build;
    meshmaker::SkeletonBone marker;
    marker.name = std::string(word) + "_" + figuremaker::HumanoidBoneName(figuremaker::kArm2Hand);
    // The joint is that of the unmoved figure, hence kDown here. Adding the marker before
    // ShiftBone runs would move it twice.
    marker.head = kxVector3(hand.x * width, hand.y * look.height, hand.z * width) + kDown;
    marker.tail = marker.head + kxVector3(0.0f, -2.0f, 0.0f);
    // Numbered after the figure's own bones, so their indices stay as they are.
    marker.index = figuremaker::kHumanoidBoneCount;
    skeleton.bones.front().children.push_back(marker);
}

// A mono 16-bit WAV file. The rate is given to both the tone and the header and must agree, or the
// sound plays at another pitch and length.
std::vector<uint8_t> Tone(float seconds, float frequency)
{
    return soundmaker::WavFileBytes(1, 22050, 16,
                                    soundmaker::PcmBytes(soundmaker::SineTone(1, 22050, seconds, frequency, 0.4f)));
}

// Every kind made here has the same height; only build changes its proportions.
PedKindLook Look(uint32_t shirt, uint32_t trousers, uint32_t hair, float build, float pitch, PedWeapon weapon)
{
    PedKindLook look;
    look.figure.height = kPedFigureHeight;
    look.figure.build = build;
    look.figure.shirt = shirt;
    look.figure.trousers = trousers;
    look.figure.hair = hair;
    look.weapon = weapon;
    look.voicePitch = pitch;
    return look;
}

} // namespace

void AddPedestrianKind(Files& files, const std::string& name, const PedKindLook& look)
{
    const std::string folder = "Pedestrians/" + name + "/";
    // A copy, since the texture path depends on the kind's name. The mesh, the marker and the
    // motions all use this copy, so they share the same proportions.
    figuremaker::HumanoidLook figureLook = look.figure;
    // Backslashes here, but '/' in the map's keys; both name the Body.KXT stored below.
    figureLook.texturePath = "Pedestrians\\" + name + "\\Body.KXT";
    figuremaker::Humanoid figure = figuremaker::MakeHumanoid(figureLook);
    ShiftMesh(figure.mesh);
    for (meshmaker::SkeletonBone& bone : figure.skeleton.bones)
        ShiftBone(bone);
    AddWeaponMarker(figure.skeleton, look.weapon, figureLook);
    files[folder + "Body.KXM"] = meshmaker::MakeMeshFile(figure.mesh);
    files[folder + "Body.KXSK"] = meshmaker::MakeSkeletonFile(figure.skeleton);
    files[folder + "Body.KXT"] = MakeTextureFile(figure.texture, TextureWriterOptions{});

    for (const KindMotion& entry : kKindMotions)
    {
        meshmaker::AnimationFile motion = figuremaker::MakeHumanoidMotion(entry.motion, figureLook);
        ShiftMotion(motion);
        files[folder + entry.file + ".KXA"] = meshmaker::MakeAnimationFile(motion);
    }

    // Scales the voices and blows: at 1.4 the scream is 880 * 1.4 = 1232 Hz.
    const float pitch = look.voicePitch;
    files[folder + "AttackH1.WAV"] = Tone(0.15f, 180.0f * pitch);
    files[folder + "AttackL1.WAV"] = Tone(0.15f, 140.0f * pitch);
    files[folder + "Hit1.WAV"] = Tone(0.2f, 420.0f * pitch);
    files[folder + "Die1.WAV"] = Tone(0.5f, 260.0f * pitch);
    files[folder + "Scream1.WAV"] = Tone(0.4f, 880.0f * pitch);
    files[folder + "Pray1.WAV"] = Tone(0.6f, 330.0f * pitch);
    if (look.weapon != PedWeapon::None)
    {
        files[folder + "Shout1.WAV"] = Tone(0.3f, 520.0f * pitch);
        // The shot belongs to the weapon, not the voice, so pitch does not change it.
        files[folder + "gun_fire1.WAV"] = Tone(0.1f, 90.0f);
    }
}

void AddPedestrianSamples(Files& files)
{
    AddPedestrianKind(files, "Walker", Look(0xFF3C7A3Cu, 0xFF2A2A40u, 0xFF3A2818u, 1.0f, 1.0f, PedWeapon::None));
    AddPedestrianKind(files, "Shopper", Look(0xFFC06030u, 0xFF504030u, 0xFF806020u, 1.15f, 1.2f, PedWeapon::None));
    AddPedestrianKind(files, "HOOKER_Rose",
                      Look(0xFFE02080u, 0xFF202020u, 0xFFE0C060u, 0.85f, 1.4f, PedWeapon::None));
    AddPedestrianKind(files, "COP_Officer", Look(0xFF203070u, 0xFF101830u, 0xFF101010u, 1.1f, 0.9f, PedWeapon::Gun));
    AddPedestrianKind(files, "TERRORIST_Bomber",
                      Look(0xFF505030u, 0xFF303020u, 0xFF101010u, 1.05f, 0.8f, PedWeapon::Bazooka));
}

bool WritePedestrianSamples(const std::string& folder)
{
    Files files;
    AddPedestrianSamples(files);
    return soundmaker::WriteFilesInto(folder, files);
}

} // namespace pedmaker
