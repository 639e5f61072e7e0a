// kxPedestrianKind: the shared asset set of one sort of pedestrian, read from one folder
// "Pedestrians\<name>\": skeleton path, body meshes, the named animations, the attack moves
// with their sounds, the voice sets, the bounds of the body, the speeds and the kind flags
// that the folder name gives.
//
// LoadPedestrianKinds builds one kind per folder into the one list, at start-up (a step of the
// loading screen) and again whenever a world loads; pedestrians (actors/SmartPed.h) hold their
// kind and never change it; the world loader, the spawners and the nodes pick kinds by flag or
// find them by name.
//
// The one thing to know: the list holds shared pointers, and every pedestrian holds one too,
// so a rebuilt list never pulls a kind from under a pedestrian that still walks with it. With
// no kinds at all FindPedestrianKind answers none, and callers make no pedestrian then.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxAnimation;
class kxMeshInstance;
class kxShaderParams;
class kxSkeleton;
class kxVideo;

// The scale every pedestrian's model is drawn and sized with, and the squared distance at which
// a walker counts as arrived at its path node (times its own arrival scale).
inline constexpr float PedModelScale = 1.08f;
inline constexpr float PedArrivalRadiusSq = 4.0f;

class kxPedestrianKind
{
public:
    // Kind flags from the upper-cased folder name ("starts with").
    enum Flags : uint32_t
    {
        Terrorist = 0x01,
        Hooker = 0x02,
        Cop = 0x04,
        Ordinary = 0x08, // none of the others: the only kinds ambient spawning uses
        Special = 0x10,
    };
    static uint32_t FlagsFromName(const kxString& name);

    static constexpr float kWalkSpeed = 20.0f;
    static constexpr float kRunSpeed = 60.0f;
    static constexpr float kStrafeSpeed = 20.0f;

    // Reads the folder "Pedestrians\<name>\". video may be none (no meshes are drawn); the
    // meshes take worldParams as their shader-parameter parent.
    kxPedestrianKind(const kxString& folderName, kxVideo* video, kxShaderParams* worldParams);
    ~kxPedestrianKind();
    kxPedestrianKind(const kxPedestrianKind&) = delete;
    kxPedestrianKind& operator=(const kxPedestrianKind&) = delete;

    // Draws the kind standing at the transform (the editor and the create-pedestrian node):
    // a preview skeleton made on first use, scaled by the model scale and raised onto its feet.
    void DrawPreview(const kxMatrix4& transform, int32_t pass);

    kxString name;
    kxString skeletonPath;
    std::unique_ptr<kxMeshInstance> body;
    std::unique_ptr<kxMeshInstance> body2; // none without "Body2.KXM"

    std::unique_ptr<kxAnimation> walk, run, jump, wave, hit, dieFront, dieBack, launch, show1, show2, idle, pray,
        standShoot, walkShoot, runShoot, walkLeftShoot, walkRightShoot;

    // Every attack move, high set first, and its sound at the same index.
    std::vector<kxAnimation*> attacks;
    std::vector<kxString> attackSounds;
    std::vector<kxAnimation*> highAttacks;
    std::vector<kxAnimation*> lowAttacks;

    // Full sound paths of the voice sets.
    std::vector<kxString> hitSounds, dieSounds, screamSounds, shoutSounds, gunSounds, praySounds;

    // The body box after a half turn about the vertical axis: its centre and full size.
    kxVector3 boundsCentre;
    kxVector3 size;
    float walkSpeed = kWalkSpeed;
    float runSpeed = kRunSpeed;
    float strafeSpeed = kStrafeSpeed;
    uint32_t flags = 0;

private:
    void LoadAttackSet(const char* pattern, std::vector<kxAnimation*>& set);

    std::vector<std::unique_ptr<kxAnimation>> m_attackStore;
    std::unique_ptr<kxSkeleton> m_previewSkeleton;
};

using kxPedestrianKindPtr = std::shared_ptr<kxPedestrianKind>;

// The one list of kinds, in the order the folder listing gives.
std::vector<kxPedestrianKindPtr>& PedestrianKinds();
// Rebuilds the list from the folders matching "Pedestrians\*."; the number of kinds.
int32_t LoadPedestrianKinds(kxVideo* video, kxShaderParams* worldParams);
// The first kind whose name starts with the given one, any letter case. Without a match the
// log gets "Unable to find Ped: %s" and the first kind comes back; none when there are no kinds.
kxPedestrianKindPtr FindPedestrianKind(const kxString& name);
// The kinds carrying all the given flags, in list order.
std::vector<kxPedestrianKindPtr> PedestrianKindsWithFlags(uint32_t flags);
