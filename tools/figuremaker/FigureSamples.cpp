/*
 * Builds complete sample figures as a map from file path to bytes, and writes that map to disk at
 * the end. AddPlayerFigure and AddPlayerBody each adjust their own copy of a look, then use it for
 * the model and the motions, and add sounds and their own extra files. A body also gets two melee
 * moves and a joint file derived from the humanoid's skeleton. Map keys use '/', while paths
 * stored inside the files use '\', so both spellings of a path must stay in step.
 */
#include "tools/figuremaker/FigureSamples.h"

#include "engine/files/Stream.h"
#include "tools/soundmaker/SoundWriters.h"
#include "vehicles/CameraFile.h"

namespace figuremaker
{
namespace
{

using Files = std::map<std::string, std::vector<uint8_t>>;

constexpr HumanoidMotion kCharacterMotions[] = {
    HumanoidMotion::Idle,       HumanoidMotion::IdleFidget,  HumanoidMotion::IdleFire,    HumanoidMotion::Walk,
    HumanoidMotion::Run,        HumanoidMotion::RunFire,     HumanoidMotion::RunBack,     HumanoidMotion::RunBackFire,
    HumanoidMotion::RunLeft,    HumanoidMotion::RunRight,    HumanoidMotion::JumpForward, HumanoidMotion::JumpBack,
    HumanoidMotion::JumpLeft,   HumanoidMotion::JumpRight,   HumanoidMotion::HitHigh,     HumanoidMotion::HitLow,
    HumanoidMotion::DieForward, HumanoidMotion::DieBackward, HumanoidMotion::Punch,       HumanoidMotion::Kick,
    HumanoidMotion::Wave,
};

constexpr HumanoidMotion kRiderMotions[] = {
    HumanoidMotion::SlowSteer,  HumanoidMotion::Steer,       HumanoidMotion::JumpSteer, HumanoidMotion::Idle,
    HumanoidMotion::Punch,      HumanoidMotion::Kick,        HumanoidMotion::HitHigh,   HumanoidMotion::HitLow,
    HumanoidMotion::DieForward, HumanoidMotion::DieBackward, HumanoidMotion::CarSteer,
};

// "Player/Hero/" with '/', and the same with '\' as the game's data paths name it.
std::string Folder(const char* root, const std::string& name)
{
    return std::string(root) + "/" + name + "/";
}
std::string DataPath(const char* root, const std::string& name, const std::string& file)
{
    return std::string(root) + "\\" + name + "\\" + file;
}

// The look must be final here: callers set its height, facing and texture path first, and pass the
// same look to AddMotions so that the animations are made for this very model.
void AddModel(Files& files, const std::string& folder, const HumanoidLook& look)
{
    const Humanoid figure = MakeHumanoid(look);
    files[folder + "Body.KXM"] = meshmaker::MakeMeshFile(figure.mesh);
    files[folder + "Body.KXSK"] = meshmaker::MakeSkeletonFile(figure.skeleton);
    files[folder + "Body.KXT"] = MakeTextureFile(figure.texture, TextureWriterOptions{});
}

// N is deduced from the table, so a motion added there needs no count changed. The file name comes
// from the motion, which makes the order of the table irrelevant.
template <size_t N>
void AddMotions(Files& files, const std::string& folder, const HumanoidMotion (&motions)[N], const HumanoidLook& look)
{
    for (HumanoidMotion motion : motions)
        files[folder + HumanoidMotionFileName(motion) + ".KXA"] =
            meshmaker::MakeAnimationFile(MakeHumanoidMotion(motion, look));
}

void AddSounds(Files& files, const std::string& folder, std::initializer_list<const char*> names)
{
    const Files sounds = soundmaker::FigureSoundFiles();
    // Throws std::out_of_range when the sound maker has no file of that name, so a misspelt name
    // cannot go unnoticed.
    for (const char* name : names)
        files[folder + name] = sounds.at(name);
}

// Behind and above the figure (its front is -Z in the camera frame), looking past its head.
std::vector<uint8_t> CharacterCamera(float height)
{
    kxCamMode setup;
    setup.offset = {0.0f, height * 1.3f, height * 2.8f};
    setup.lookAt = {0.0f, height * 0.6f, -height * 2.0f};
    setup.fieldOfView = 1.1f;
    setup.showTarget = 1;
    kxMemoryWriteStream stream;
    WriteCameraFile(stream, setup);
    return stream.Bytes();
}

// The limits (degrees) of the hinge from each parent bone to a child: knees and elbows bend one
// way, the rest swing both ways a little.
BodyJointLimits JointLimits(int32_t child)
{
    BodyJointLimits limits;
    limits.enabled = 1;
    switch (child)
    {
    case kArm1Down:
    case kArm2Down:
        limits.low = 0.0f;
        limits.high = 140.0f;
        break;
    case kLeg1Down:
    case kLeg2Down:
        limits.low = -140.0f;
        limits.high = 0.0f;
        break;
    case kHead:
        limits.low = -40.0f;
        limits.high = 40.0f;
        break;
    case kSpine:
        limits.low = -30.0f;
        limits.high = 45.0f;
        break;
    case kArm1Up:
    case kArm2Up:
        limits.low = -60.0f;
        limits.high = 150.0f;
        break;
    case kLeg1Up:
    case kLeg2Up:
        limits.low = -30.0f;
        limits.high = 100.0f;
        break;
    // Bones not named above, the pelvis among them, get a narrow swing of 20 degrees each way.
    default:
        limits.low = -20.0f;
        limits.high = 20.0f;
        break;
    }
    return limits;
}

// The bones' parents, read back from the skeleton layout.
void AddJointEntries(BodyFile& file, const meshmaker::SkeletonBone& bone)
{
    for (const meshmaker::SkeletonBone& child : bone.children)
    {
        BodyJointEntry entry;
        entry.parent = bone.name;
        entry.child = child.name;
        // Heavier in the middle of the body.
        entry.mass = child.index == kPelvis || child.index == kSpine ? 15.0f : 5.0f;
        // Only the first set of limits is filled in; the second keeps its defaults, with its
        // enabled flag at 0.
        entry.limits1 = JointLimits(child.index);
        file.joints.push_back(entry);
        AddJointEntries(file, child);
    }
}

} // namespace

BodyFile HumanoidBodyFile(const std::vector<std::string>& moveFiles)
{
    BodyFile file;
    // Bone names and indices are all that is used of this figure, so the default look serves for
    // every body.
    const Humanoid figure = MakeHumanoid(HumanoidLook{});
    // The skeleton root is "Base", the first child of the top-level "Scene".
    AddJointEntries(file, figure.skeleton.bones.front().children.front());
    file.moveFiles = moveFiles;
    return file;
}

HumanoidLook HeroLook()
{
    return HumanoidLook{};
}

HumanoidLook ScooterRiderLook()
{
    HumanoidLook look;
    look.helmet = true;
    look.hair = 0xFFE0C020u; // the helmet
    look.shirt = 0xFFB02020u;
    look.trousers = 0xFF202428u;
    return look;
}

void AddPlayerFigure(Files& files, const std::string& name, HumanoidLook look)
{
    const std::string folder = Folder("Player", name);
    // Must come before the model and motions are made. A look 1.771 tall gives a model 1.1 tall,
    // which the game's enlargement by 1.61 brings back to 1.771.
    look.height /= kCharacterModelScale;
    look.facesMinusZ = false;
    look.texturePath = DataPath("Player", name, "Body.KXT");
    AddModel(files, folder, look);
    AddMotions(files, folder, kCharacterMotions, look);
    AddSounds(files, folder,
              {"RunF.WAV", "RunB.WAV", "RunLR.WAV", "Jump.WAV", "Hit1.WAV", "Hit2.WAV", "Attack1.WAV", "Attack2.WAV"});
    // Undoes the division above, since the camera is placed around the enlarged figure.
    files[folder + "1.CAM"] = CharacterCamera(look.height * kCharacterModelScale);
}

void AddPlayerBody(Files& files, const std::string& name, HumanoidLook look)
{
    const std::string folder = Folder("Players", name);
    look.facesMinusZ = true;
    look.texturePath = DataPath("Players", name, "Body.KXT");
    AddModel(files, folder, look);
    AddMotions(files, folder, kRiderMotions, look);
    AddSounds(files, folder, {"Fall1.WAV", "Fall2.WAV", "Hit1.WAV", "Attack1.WAV", "Attack2.WAV"});

    const std::string punch = DataPath("Players", name, "Punch.XML");
    const std::string kick = DataPath("Players", name, "Kick.XML");
    // Columns: key, animation, sound, damage bone, damage, combo file. The first row is saved as
    // Punch.XML and the second as Kick.XML, so each row's last column names the other's file. The
    // animation and sound names must match files added above.
    const std::string moves[2][6] = {
        {"AK_HIPUNCH", "Attack1.KXA", "Attack1.WAV", "Arm2_Hand", "20", kick},
        {"AK_HIKICK", "Attack2.KXA", "Attack2.WAV", "Leg2_Foot", "30", punch},
    };
    for (int m = 0; m < 2; ++m)
    {
        const auto& move = moves[m];
        // One move is spread over three elements: the start of the attack, the effect of a hit,
        // and the follow-up.
        const std::string text = MakeMoveFile({
            {{"Key", move[0]},
             {"Begin", DataPath("Players", name, move[1])},
             {"BeginSound", DataPath("Players", name, move[2])}},
            {{"HitSound", DataPath("Players", name, "Hit1.WAV")},
             {"Damage", move[4]},
             {"Force", "60"},
             {"RagdollTime", "1.5"},
             {"DamageBone", move[3]}},
            {{"Combo", move[5]}},
        });
        files[folder + (m == 0 ? "Punch.XML" : "Kick.XML")] = std::vector<uint8_t>(text.begin(), text.end());
    }
    // The body file lies beside the figure's folder, not in it: "Players/Hero.KXC" next to
    // "Players/Hero/".
    files["Players/" + name + ".KXC"] = MakeBodyFile(HumanoidBodyFile({punch, kick}));
}

void AddFigureSamples(Files& files)
{
    // The character and the body can share the name "Hero" because their roots, "Player" and
    // "Players", keep the map keys apart.
    AddPlayerFigure(files, "Hero", HeroLook());
    AddPlayerBody(files, "Hero", HeroLook());
    AddPlayerBody(files, "Scooter1", ScooterRiderLook());
}

bool WriteFigureSamples(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    AddFigureSamples(files);
    return soundmaker::WriteFilesInto(folder, files);
}

} // namespace figuremaker
