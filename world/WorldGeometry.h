// kxWorldGeometry: the static collision shape of the whole city, and HitSoundSet, the impact
// sounds of movable world objects.
//
// The geometry is one triangle mesh filled from the world file's collision section, plus a
// floor plane at y = -360 that kills whatever falls out of the world. It is an entity of the
// game scene: it draws its triangles in pass 16 while SHOWCOLLISION is on, sends the floor kill,
// and sums the forces with which bodies press on it. A HitSoundSet is a pool of eight 3-D
// channels playing at most once per engine frame.
//
// The one thing to know: the world loading checks every triangle's vertex indices before the
// mesh is built, so the collider and the debug drawing never index outside the vertex list.
#pragma once

#include "engine/ConsoleCommand.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsTriMesh.h"
#include "engine/scene/Entity.h"
#include "world/WorldObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class kxAudio;
class kxCamera;
class kxDecalRing;
class kxMLP;
class kxSoundChannel;
class kxVideo;
class kxVolumeGroup;
struct kxCollision;
struct kxPhysicsForce;
struct kxRenderPass;
struct kxExtDamageMessage;

class kxWorldGeometry : public kxPhysicsTriMesh, public kxEntity
{
    KX_ENTITY_CLASS(kxWorldGeometry, kxEntity)
public:
    struct ImpactEntry
    {
        int32_t ownerId = 0;
        kxPhysicsObject* object = nullptr;
        kxVector3 impulse;
    };

    // commandOwner: the screen that gets SHOWCOLLISION (none in tests).
    explicit kxWorldGeometry(kxMLP* commandOwner = nullptr);
    ~kxWorldGeometry() override;

    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnExtDamage(const kxExtDamageMessage& damage);
    virtual void OnCollision(kxCollision& collision);
    virtual void OnPhysicsForce(const kxPhysicsForce& force);
    // Empties the impact list every tenth engine frame.
    void FrameUpdate(int32_t engineFrame);
    // Queues the bullet holes and blood on the city that the camera can see: each live decal of
    // the list whose first corner lies within the camera's second detail distance + 10 and
    // inside its frustum with a margin of 10; expired ones leave the list.
    void QueueVisibleDecals(const kxCamera& camera, kxDecalRing& ring);

    kxPhysicsPlane floor{0.0f, 1.0f, 0.0f, -360.0f};
    std::vector<ImpactEntry> impacts;
    std::vector<int64_t> decals; // decal-ring indices, as wide as the ring's counter

    // Where OnRender draws (none: nothing is drawn).
    kxVideo* video = nullptr;
    // The game camera's position for the fire test of OnExtDamage (none while there is no
    // camera), and what lights the fire; without them no fire starts. The world scene sets both
    // from its services.
    std::function<std::optional<kxVector3>()> cameraPosition;
    std::function<void(const kxVector3& point)> startFire;

    static bool s_showCollision;

private:
    kxMLP* m_commandOwner;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// The console command SHOWCOLLISION: flips the debug drawing and logs the mesh's counts.
class kxShowCollisionCommand : public kxConsoleCommand
{
public:
    kxShowCollisionCommand() : kxConsoleCommand(kxString("SHOWCOLLISION")) {}
    void Execute(const kxString& argument) override;

    kxWorldGeometry* geometry = nullptr;
};

class HitSoundSet : public kxObjectAttachment
{
public:
    // Eight channels of the "Audio\<name>*.WAV" files (none without audio or files).
    HitSoundSet(const kxString& name, kxAudio* audio, kxVolumeGroup* group);
    ~HitSoundSet() override;

    void OnKnockedDown(const kxVector3& position) override;
    // The engine frame counter; the set plays at most once per frame.
    std::function<int32_t()> frameCounter;

    kxString name;
    std::vector<kxSoundChannel*> channels;
    int32_t nextChannel = 0;
    int32_t lastFrame = 0;

private:
    kxAudio* m_audio;
};

// The eight set names, entries 0 to 7.
extern const char* const kHitSoundNames[8];
