/*
 * Turns each folder of pedestrian assets into one shared kind and searches the resulting list by
 * name prefix or by flags. Building a kind starts with the meshes, because the bounds are measured
 * on the body mesh, and goes on to the flags, animations, attack moves and voice sets. Sounds are
 * kept as paths only, while animations become objects owned by the kind. The list is a single
 * static vector that loading empties and refills, so both searches see whatever the latest load
 * produced.
 */
#include "actors/PedestrianKind.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "render/Animation.h"
#include "render/MeshInstance.h"
#include "render/Skeleton.h"
#include "render/SkinnedMesh.h"
#include "render/Video.h"

#include <cmath>

namespace
{

// An empty file name gives the folder with its trailing backslash, which VoiceSet uses as a
// prefix.
kxString KindPath(const kxString& kind, const char* file)
{
    kxString path("Pedestrians\\");
    path += kind;
    path += u'\\';
    path += file;
    return path;
}

// Hardware vertex processing draws the skinned body through the skinning shader of a static
// instance; without it the vertices are skinned on the processor.
std::unique_ptr<kxMeshInstance> LoadBody(kxVideo* video, const kxString& path, kxShaderParams* worldParams)
{
    std::unique_ptr<kxMeshInstance> mesh;
    if (video && (video->GetFlags() & kxVideo_HardwareVertexProcessing))
        mesh = std::make_unique<kxStaticMeshInstance>(video, path, kxString());
    else
        mesh = std::make_unique<kxSkinnedMeshInstance>(video, path);
    if (worldParams)
        mesh->SetParent(worldParams);
    return mesh;
}

// The pointer returned is never null, so testing it does not tell whether the file was there.
std::unique_ptr<kxAnimation> LoadAnimation(const kxString& kind, const char* file, bool report)
{
    return std::make_unique<kxAnimation>(KindPath(kind, file), report);
}

std::vector<kxString> VoiceSet(const kxString& kind, const char* pattern)
{
    std::vector<kxString> paths;
    // The listed names come without their folder, so it is put in front; LoadAttackSet uses the
    // names from FindFiles as they are.
    for (const kxString& file : ListFiles(KindPath(kind, pattern)))
        paths.push_back(KindPath(kind, "") + file);
    return paths;
}

} // namespace

uint32_t kxPedestrianKind::FlagsFromName(const kxString& name)
{
    const kxString upper = name.Upper();
    uint32_t flags = 0;
    if (upper.StartsWith(kxString("TERRORIST")))
        flags |= Terrorist;
    if (upper.StartsWith(kxString("HOOKER")))
        flags |= Hooker;
    if (upper.StartsWith(kxString("COP")))
        flags |= Cop;
    if (upper.StartsWith(kxString("SPECIAL")))
        flags |= Special;
    // The four prefixes start with different letters, so a name earns at most one flag: "Cop_Fat"
    // gives 0x04, and so would "Copper". A name that matches none gets Ordinary, so the result is
    // never 0.
    return flags ? flags : Ordinary;
}

kxPedestrianKind::kxPedestrianKind(const kxString& folderName, kxVideo* video, kxShaderParams* worldParams)
    : name(folderName), skeletonPath(KindPath(folderName, "Body.KXSK"))
{
    body = LoadBody(video, KindPath(name, "Body.KXM"), worldParams);
    if (FileExists(KindPath(name, "Body2.KXM")))
        body2 = LoadBody(video, KindPath(name, "Body2.KXM"), worldParams);

    // The half turn negates x and z of the centre and leaves the extents alone: centre (1, 9, 2)
    // with half extents (3, 9, 2) gives boundsCentre (-1, 9, -2) and size (6, 18, 4).
    kxMatrix4 halfTurn;
    MatrixFromAxisAngleTranslation(halfTurn, kxVector3::AxisY, kxPi, kxVector3());
    const kxBox turned = TransformAabb(body->GetBox(), halfTurn);
    boundsCentre = turned.centre;
    size = turned.halfExtents * 2.0f;
    // A missing body has an empty, inverted box; the collision box must not take its size.
    const bool sane = std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z) &&
                      std::isfinite(boundsCentre.y) && size.x >= 0.0f && size.y >= 0.0f && size.z >= 0.0f;
    // One bad value clears both vectors, so no half-valid box remains: a size of (4, -1, 3) ends
    // as zero size and zero centre.
    if (!sane)
        boundsCentre = size = kxVector3();

    flags = FlagsFromName(name);

    walk = LoadAnimation(name, "Walk.KXA", true);
    jump = LoadAnimation(name, "Jump.KXA", true);
    run = LoadAnimation(name, "Run.KXA", true);
    dieFront = LoadAnimation(name, "die_front.KXA", true);
    dieBack = LoadAnimation(name, "die_back.KXA", true);
    hit = LoadAnimation(name, "Hit.KXA", true);
    launch = LoadAnimation(name, "Launch.KXA", false);
    show1 = LoadAnimation(name, "Show1.KXA", false);
    show2 = LoadAnimation(name, "Show2.KXA", false);
    standShoot = LoadAnimation(name, "StandShoot.KXA", false);
    walkShoot = LoadAnimation(name, "WalkFShoot.KXA", false);
    runShoot = LoadAnimation(name, "RunFShoot.KXA", false);
    walkLeftShoot = LoadAnimation(name, "WalkLShoot.KXA", false);
    walkRightShoot = LoadAnimation(name, "WalkRShoot.KXA", false);
    wave = LoadAnimation(name, "Wave.KXA", false);
    idle = LoadAnimation(name, "Idle.KXA", false);
    pray = LoadAnimation(name, "Pray.KXA", false);

    // The high set has to load first, because both calls also append to attacks and its order
    // follows theirs.
    LoadAttackSet("AttackH*.KXA", highAttacks);
    LoadAttackSet("AttackL*.KXA", lowAttacks);

    hitSounds = VoiceSet(name, "Hit*.WAV");
    dieSounds = VoiceSet(name, "Die*.WAV");
    screamSounds = VoiceSet(name, "Scream*.WAV");
    shoutSounds = VoiceSet(name, "Shout*.WAV");
    gunSounds = VoiceSet(name, "gun_fire*.WAV");
    praySounds = VoiceSet(name, "Pray*.WAV");
}

// Defined here, where the headers of the mesh, animation and skeleton classes are included,
// because unique_ptr needs the complete types to delete them.
kxPedestrianKind::~kxPedestrianKind() = default;

void kxPedestrianKind::LoadAttackSet(const char* pattern, std::vector<kxAnimation*>& set)
{
    std::vector<kxString> files;
    FindFiles(files, KindPath(name, pattern), true, false);
    for (const kxString& file : files)
    {
        // m_attackStore owns the animation and the two lists borrow it. Growth of the store moves
        // only the unique_ptrs, so the borrowed pointers stay valid.
        m_attackStore.push_back(std::make_unique<kxAnimation>(file, true));
        set.push_back(m_attackStore.back().get());
        attacks.push_back(m_attackStore.back().get());
        // The move's sound is the file with ".WAV" in place of its four-character extension.
        attackSounds.push_back(file.Mid(0, file.Length() >= 4 ? file.Length() - 4 : 0) + ".WAV");
    }
}

void kxPedestrianKind::DrawPreview(const kxMatrix4& transform, int32_t pass)
{
    // The skeleton is given a bare pointer to body. Since m_previewSkeleton is declared after
    // body, it is destroyed before it.
    if (!m_previewSkeleton)
        m_previewSkeleton = std::make_unique<kxSkeleton>(skeletonPath, body.get());
    kxMatrix4 world;
    world.Scale(PedModelScale, PedModelScale, PedModelScale);
    world.Multiply(transform);
    // The bounds are unscaled, so the lift takes the model scale too: a centre height of 10 gives
    // 20 * 1.08 = 21.6, and the figure is raised by twice that, 43.2.
    const float lift = (boundsCentre.y + 10.0f) * PedModelScale;
    world.Translate(kxVector3(0.0f, 2.0f * lift, 0.0f));
    m_previewSkeleton->Draw(world, pass, 0);
}

std::vector<kxPedestrianKindPtr>& PedestrianKinds()
{
    // A local static is built on the first call, so the list is ready even for code that runs
    // during static initialisation.
    static std::vector<kxPedestrianKindPtr> kinds;
    return kinds;
}

int32_t LoadPedestrianKinds(kxVideo* video, kxShaderParams* worldParams)
{
    std::vector<kxString> folders;
    FindFiles(folders, kxString("Pedestrians\\*."), false, true);
    std::vector<kxPedestrianKindPtr>& kinds = PedestrianKinds();
    // A reload creates new objects, so a kind held from before it no longer compares equal by
    // pointer to the one now listed for the same folder.
    kinds.clear();
    kinds.reserve(folders.size());
    for (const kxString& folder : folders)
        kinds.push_back(std::make_shared<kxPedestrianKind>(folder, video, worldParams));
    return static_cast<int32_t>(kinds.size());
}

kxPedestrianKindPtr FindPedestrianKind(const kxString& name)
{
    const std::vector<kxPedestrianKindPtr>& kinds = PedestrianKinds();
    const kxString wanted = name.Upper();
    // List order decides between several matches: "cop1" returns "Cop10" if that folder is listed
    // before "Cop1".
    for (const kxPedestrianKindPtr& kind : kinds)
        if (kind->name.Upper().StartsWith(wanted))
            return kind;
    kxLog::Print("Unable to find Ped: %s", name);
    return kinds.empty() ? nullptr : kinds.front();
}

std::vector<kxPedestrianKindPtr> PedestrianKindsWithFlags(uint32_t flags)
{
    std::vector<kxPedestrianKindPtr> found;
    // Every requested bit must be present, so flags of 0 select all kinds. FlagsFromName sets a
    // single bit, so asking for two together finds nothing among kinds flagged by it.
    for (const kxPedestrianKindPtr& kind : PedestrianKinds())
        if ((kind->flags & flags) == flags)
            found.push_back(kind);
    return found;
}
