/*
 * Physics owns the boulder's motion: the constructor puts a sphere on a rigid body, and sound,
 * visibility test, drawing and network records all read their position from that body. OnContact
 * and OnUpdate share m_sinceContact, which the first sets to zero and the second lets grow; it
 * decides both whether the rumble swells and whether a hit may crash again. SendState on the host
 * and OnRockData on a peer are the two ends of one record. The sphere enters the physics world in
 * the constructor, before Spawn gives it a pose and a place in the scene.
 */
#include "vehicles/bosses/RockBoss.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/VolumeGroup.h"
#include "render/MeshInstance.h"
#include "engine/core/Random.h"
#include "engine/math/Camera.h"
#include "world/WorldMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The largest half extent of the model's box: the radius of a ball-shaped model.
float ModelRadius(const kxStaticMeshInstance* model)
{
    if (!model)
        return kxRockBoss::kFallbackRadius;
    const kxVector3& half = model->GetBox().halfExtents;
    // Half extents of 38, 40 and 39 give a radius of 40.
    const float radius = std::max({half.x, half.y, half.z});
    // A zero, negative or non-finite size would spoil the inertia and the visibility box, so the
    // fallback radius replaces it.
    return std::isfinite(radius) && radius > 0.0f ? radius : kxRockBoss::kFallbackRadius;
}

// A boulder rolls no faster than a rocket flies.
constexpr float kMaxPeerSpeed = 5000.0f;
constexpr float kMaxPeerSpin = 1000.0f;
} // namespace

// The radius is read from m_model while m_sphere is being built. This works because the header
// declares m_model before m_sphere, and members are built in that order.
kxRockBoss::kxRockBoss(const kxBossServices& services)
    : m_services(services),
      m_model(services.video ? std::make_unique<kxStaticMeshInstance>(services.video, kxString("Models\\Boulder.KXM"),
                                                                       kxString())
                             : nullptr),
      m_sphere(ModelRadius(m_model.get())), m_body(services.physics)
{
    RegisterTypeName(kxRockData_Type());
    m_rollSound = CreateOwnedSound(m_services.audio, kxString("RockRoll.WAV"), 100.0f, 5000.0f, m_services.effectsGroup);
    if (m_rollSound)
    {
        // The rumble starts silent, matching m_rollVolume, and keeps playing; OnUpdate only moves
        // it and changes its volume.
        m_rollSound->SetVolume(0.0f);
        m_rollSound->Play(true);
    }
    FindFiles(m_contactSounds, kxString("Audio\\RockContact*.WAV"), true, true);
    // One fixed name stands in when the search finds nothing, so that OnContact has a sound to
    // pick from.
    if (m_contactSounds.empty())
        m_contactSounds.push_back(kxString("RockContact.WAV"));
    if (m_model && m_services.worldParams)
        m_model->SetParent(m_services.worldParams);

    // Owner, filter bits and body are set up before the sphere joins the world, so it does not
    // take part there with default settings.
    m_sphere.SetOwner(this);
    m_sphere.SetCategoryBits(kCategory);
    m_sphere.SetCollideBits(kCollide);
    m_body.SetMass(kMass);
    m_body.SetSphereInertia(m_sphere.GetRadius());
    m_body.SetListener(&m_sphere);
    m_body.Enable();
    if (m_services.physics)
        m_sphere.AddToWorld(m_services.physics);
}

kxRockBoss::~kxRockBoss()
{
    if (m_rollSound)
        m_rollSound->Stop();
    // The sphere leaves the world while it and its body still exist; the members are destroyed
    // after this block.
    if (m_sphere.GetWorld())
        m_sphere.RemoveFromWorld(m_sphere.GetWorld());
}

void kxRockBoss::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
    // Host to peers only: the host itself ignores a copy a client sends it.
    map.On(kxRockData_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        // A record counts only from sender 0, on a machine that does not run the logic, and at the
        // exact size. Copying it out avoids reading the payload at an address not aligned for the
        // struct.
        if (sender != 0 || self.m_services.runsLogic || size != int32_t(sizeof(kxRockData)))
            return;
        kxRockData data;
        std::memcpy(&data, payload, sizeof data);
        self.OnRockData(data);
    });
}

bool kxRockBoss::Spawn(kxScene* scene, const kxVector3& position, const kxQuaternion& rotation, int32_t id)
{
    // The pose is set before the boss joins the scene, so whatever the scene sends it first
    // already finds it in place.
    m_body.SetPosition(position);
    m_body.SetOrientation(rotation);
    return scene != nullptr && scene->AddEntityWithId(this, id);
}

// The extra force is added anew on each update. On a mass of 100 it amounts to 100000 / 100 = 1000
// units per second squared downwards.
void kxRockBoss::OnUpdate(const float& dt)
{
    // 1. The extra pull that makes it a boulder and not a beach ball.
    m_body.AddForce(kExtraGravity);

    // 2.
    m_sinceContact += dt;
    const kxVector3 position = m_body.GetPosition();
    if (m_rollSound)
        m_rollSound->SetPosition(position);

    // 3. The rumble: only while it rolls fast on something.
    const kxVector3 velocity = m_body.GetLinearVelocity();
    // A contact less than 0.1 s old counts as touching the ground. With dt = 0.05 the volume rises
    // from 0 to 0.1 in one update but falls only from 1 to 0.975, so the rumble swells faster than
    // it dies away.
    if (m_sinceContact < 0.1f && velocity.Dot(velocity) > kRollingSpeed * kRollingSpeed)
        m_rollVolume = Lerp(m_rollVolume, 1.0f, dt * 2.0f);
    else
        m_rollVolume -= m_rollVolume * std::clamp(dt * 0.5f, 0.0f, 1.0f);
    if (m_rollSound)
        m_rollSound->SetVolume(m_rollVolume);

    // 4.
    SendState(dt);
}

void kxRockBoss::SendState(float dt)
{
    kxServerScene* server = m_services.networkServer;
    if (!server)
        return;
    // The update that uses up the timer does not send; the next one does. With dt = 0.25 a record
    // leaves every fifth update, 1.25 s apart. The timer starts at 0, so the first update sends at
    // once.
    if (m_stateTimer > 0.0f)
    {
        m_stateTimer -= dt;
        return;
    }
    kxRockData data;
    data.position = m_body.GetPosition();
    data.linearVelocity = m_body.GetLinearVelocity();
    data.angularVelocity = m_body.GetAngularVelocity();
    server->SendFrame(GetId(), kxRockData_TypeId, &data, int32_t(sizeof data), 0);
    m_stateTimer = kStateInterval;
}

void kxRockBoss::OnVisTest(kxVisTestData& test)
{
    const float radius = m_sphere.GetRadius();
    // The test uses a cube around the sphere, so a boulder just outside the view may still count
    // as in view. Without a camera it is out of view.
    test.inView = test.camera && test.camera->GetFrustum().TestBox({m_body.GetPosition(), {radius, radius, radius}})
                      ? 1
                      : 0;
}

void kxRockBoss::OnRender(const kxRenderPass& pass)
{
    if (!m_model)
        return;
    kxMatrix4 transform;
    m_body.GetTransform(transform);
    m_model->DrawAt(transform, pass.pass, pass.style);
}

void kxRockBoss::OnContact(kxContact& contact)
{
    // Every contact resets the time below, heard or not, so a boulder in steady contact stays
    // quiet; it must be clear of everything for over 0.25 s before it crashes again. The check has
    // to come before that reset.
    if (m_sinceContact > kContactSoundGap && m_services.audio && !m_contactSounds.empty())
    {
        const size_t pick = size_t(kxRand()) % m_contactSounds.size();
        const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
        m_services.audio->PlaySound3D(m_contactSounds[pick], m_body.GetPosition(), 100.0f, 1000.0f, volume, nullptr);
    }
    m_sinceContact = 0.0f;
    // Such high friction makes the ball grip and roll instead of sliding.
    contact.friction = 100000.0f;
    // Softer against cars, so that it rolls over them rather than bouncing off.
    const bool vehicle = contact.otherObject && (contact.otherObject->GetCategoryBits() & kVehicleCategory) != 0;
    contact.softCfm = vehicle ? 0.00001f : 0.001f;
}

void kxRockBoss::OnRockData(const kxRockData& data)
{
    // The finite check comes first, so the physics world is not asked about a NaN position.
    // Without a physics world it is the only check on the position.
    const bool inWorld = IsFinite(data.position) &&
                         (!m_services.physics || m_services.physics->HoldsPosition(data.position));
    // One bad value refuses the whole record, and the body carries on with the motion it had.
    if (!inWorld || !IsWithin(data.linearVelocity, kMaxPeerSpeed) || !IsWithin(data.angularVelocity, kMaxPeerSpin))
    {
        kxLog::Warning("kxRockBoss: boss %d refused a state outside the world or with speeds out of range", GetId());
        return;
    }
    // The record sets no orientation: the peer's boulder keeps its own and only takes over the
    // spin.
    m_body.SetPosition(data.position);
    m_body.SetLinearVelocity(data.linearVelocity);
    m_body.SetAngularVelocity(data.angularVelocity);
}
