/*
 * Handles the messages that reach the city's collision mesh and its floor plane, and plays the
 * impact sounds of knocked-over objects. Both shapes have the same owner, so one entity receives
 * the contacts of either and has to tell them apart. Forces add up in the impact list until
 * FrameUpdate clears it, while decal indices stay listed until the ring no longer finds them.
 * HitSoundSet is independent of the geometry: it fills its channel pool once, then plays it in
 * rotation.
 */
#include "world/WorldGeometry.h"

#include "engine/Engine.h"
#include "engine/MLP.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/VolumeGroup.h"
#include "render/Video.h"
#include "world/DecalRing.h"
#include "world/WorldMessages.h"

#include <algorithm>

const char* const kHitSoundNames[8] = {"Hit_Wood",  "Hit_Phone",   "Hit_Light", "Hit_Park",
                                       "Hit_Metal", "Hit_Traffic", "Hit_Leafs", "Hit_Cone"};

bool kxWorldGeometry::s_showCollision = false;

kxWorldGeometry::kxWorldGeometry(kxMLP* commandOwner) : m_commandOwner(commandOwner)
{
    SetCategoryBits(1);
    SetCollideBits(0);
    floor.SetCategoryBits(0x10);
    floor.SetCollideBits(0x1600);
    floor.AddFlags(kxPhysicsObject::FlagTestsNonSolid);
    SetOwner(this);
    floor.SetOwner(this);
}

kxWorldGeometry::~kxWorldGeometry()
{
    // The floor and the mesh leave the physics world with their destructors.
    floor.SetOwner(nullptr);
    SetOwner(nullptr);
}

void kxWorldGeometry::OnRender(const kxRenderPass& pass)
{
    if (!s_showCollision || pass.pass != 16 || !video || !pass.camera)
        return;
    const kxFrustum& frustum = pass.camera->GetFrustum();
    const auto& vertices = Vertices();
    const auto at = [&](int32_t i) {
        const Vertex& v = vertices[static_cast<size_t>(i)];
        return kxVector3(v.x, v.y, v.z);
    };
    const VideoColour white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const Triangle& triangle : Triangles())
    {
        const kxVector3 a = at(triangle.index0), b = at(triangle.index1), c = at(triangle.index2);
        // The triangle is culled as a sphere around its centroid, with the farthest corner as
        // radius. Corners (0,0,0), (3,0,0) and (0,3,0) give centre (1,1,0) and r of about 2.24, so
        // it is drawn with its centre 2 units behind a plane, but not at 3.
        const kxVector3 m = (a + b + c) * 0.33333334f;
        const float r = std::max({VectorLength(a - m), VectorLength(b - m), VectorLength(c - m)});
        bool inside = true;
        for (const kxFrustumPlane& plane : frustum.planes)
            inside = inside && plane.normal.Dot(m) - plane.d > -r;
        if (!inside)
            continue;
        video->DrawLine(a, b, white);
        video->DrawLine(b, c, white);
        video->DrawLine(c, a, white);
    }
}

void kxWorldGeometry::OnExtDamage(const kxExtDamageMessage& damage)
{
    if (damage.damage.kind != kxDamage_Fire)
        return;
    if (kxRand() % 32 != 0)
        return;
    if (!cameraPosition || !startFire)
        return;
    const std::optional<kxVector3> camera = cameraPosition();
    // Squared lengths are compared, so the limit is 1000 units, itself excluded: an offset of
    // (800, 0, 600) gives exactly 1000000 and lights nothing.
    if (!camera || VectorLengthSquared(damage.point - *camera) >= 1000000.0f)
        return;
    startFire(damage.point + damage.normal * 15.0f);
}

void kxWorldGeometry::OnCollision(kxCollision& collision)
{
    // The mesh shares this owner, so without the test a contact of the mesh would kill as well.
    if (collision.thisObject != &floor || !collision.otherObject)
        return;
    kxEntity* victim = collision.otherObject->GetOwner();
    if (!victim)
        return;
    kxDamageMessage kill;
    kill.amount = 5000000.0f;
    kill.kind = kxDamage_InstantKill;
    kill.flag = 1;
    victim->HandleMessage(kxDamageMessage_TypeId, &kill, sizeof kill, 0);
}

void kxWorldGeometry::OnPhysicsForce(const kxPhysicsForce& force)
{
    if (!force.joint)
        return;
    kxPhysicsObject* object = force.joint->GetObject1();
    if (!object || !object->GetOwner())
        return;
    auto entry = std::find_if(impacts.begin(), impacts.end(),
                              [&](const ImpactEntry& impact) { return impact.object == object; });
    // Growing the vector invalidates the old iterator, so the one that insert returns is used. The
    // owner's id is stored once, when the entry is made.
    if (entry == impacts.end())
        entry = impacts.insert(impacts.end(), {object->GetOwner()->GetId(), object, kxVector3()});
    // Force times step length, scaled by 1/15000: a force of 30000 over a step of 0.02 adds 0.04.
    // Several joints of one object share the entry.
    entry->impulse += force.force1 * force.stepLength * 0.00006666667f;
}

void kxWorldGeometry::FrameUpdate(int32_t engineFrame)
{
    if (engineFrame % 10 == 0)
        impacts.clear();
}

void kxWorldGeometry::QueueVisibleDecals(const kxCamera& camera, kxDecalRing& ring)
{
    const kxVector3& eye = camera.GetPosition();
    const float reach = camera.GetLodDistance(1) + 10.0f;
    // The predicate also does the queueing, and its result only says whether to drop the index: a
    // live decal out of range or view returns false and stays for later frames.
    std::erase_if(decals, [&](int64_t index) {
        // 1. Expired decals leave the list.
        kxVector3 corner;
        if (!ring.FindRingDecal(index, corner))
            return true;
        // 2. Too far.
        if (VectorLength(corner - eye) > reach)
            return false;
        // 3. Inside every plane, with a margin.
        for (const kxFrustumPlane& plane : camera.GetFrustum().planes)
            if (!(plane.normal.Dot(corner) - plane.d > -10.0f))
                return false;
        ring.QueueRingDecal(index);
        return false;
    });
}

void kxWorldGeometry::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnExtDamage>(kxExtDamageMessage_Type());
    map.On<&ThisClass::OnCollision>(kxCollision_Type());
    map.On<&ThisClass::OnPhysicsForce>(kxPhysicsForce_Type());
}

void kxShowCollisionCommand::Execute(const kxString&)
{
    kxWorldGeometry::s_showCollision = !kxWorldGeometry::s_showCollision;
    const int32_t vertexCount = geometry ? static_cast<int32_t>(geometry->Vertices().size()) : 0;
    const int32_t triangleCount = geometry ? static_cast<int32_t>(geometry->Triangles().size()) : 0;
    kxLog::Print("VertexCount = %d", vertexCount);
    kxLog::Print("TriangleCount = %d", triangleCount);
}

// --- HitSoundSet ---

HitSoundSet::HitSoundSet(const kxString& setName, kxAudio* audio, kxVolumeGroup* group)
    : kxObjectAttachment(true), name(setName), m_audio(audio)
{
    const kxArray<kxString> files = ListFiles(kxString("Audio\\") + setName + kxString("*.WAV"));
    if (files.IsEmpty())
    {
        kxLog::Print("%s not found", setName);
        return;
    }
    if (!audio)
        return;
    // Each channel draws its file independently, so files can repeat. Channels that could not be
    // created are left out, and the pool may hold fewer than eight.
    for (int i = 0; i < 8; ++i)
    {
        const kxString& file = files[kxRand() % files.Count()];
        kxSoundChannel* channel = audio->CreateSound(kxString("Audio\\") + file, true, false, false);
        if (!channel)
            continue;
        channel->SetRange(25.0f, 250.0f);
        channel->SetPriority(1.0f);
        if (group)
            group->AddChild(channel);
        channels.push_back(channel);
    }
}

HitSoundSet::~HitSoundSet()
{
    // The constructor adds channels only when it was given an audio object, which must outlive
    // this set.
    for (kxSoundChannel* channel : channels)
        m_audio->ReleaseChannel(channel);
}

void HitSoundSet::OnKnockedDown(const kxVector3& at)
{
    if (channels.empty())
        return;
    const int32_t frame = frameCounter ? frameCounter() : kxEngine::Get().GetFrameCounter();
    // Several hits in one frame make one sound. As lastFrame starts at 0, a hit in frame 0 stays
    // silent.
    if (frame == lastFrame)
        return;
    lastFrame = frame;
    kxSoundChannel* channel = channels[static_cast<size_t>(nextChannel)];
    channel->StopAndRewind();
    channel->SetPosition(at);
    channel->Play(false);
    // The rotation wraps at the real pool size: with five channels, 4 is followed by 0. After a
    // full round, the channel started longest ago is cut off and reused.
    nextChannel = (nextChannel + 1) % static_cast<int32_t>(channels.size());
}
