/*
 * Runs thrown grenades and dropped mines as physics bodies that end in a blast. Create takes a
 * charge from the pool and adds it to the scene, which puts its sphere in the physics world and
 * makes its body; only then can the body be placed and set moving. The collision callbacks never
 * make the blast themselves: they note it with GoOffLater, and the update carries it out with
 * GoOffIfDue, before and after its own collision query. Explode makes the blast and then calls
 * Release, which takes the charge out of the scene and so destroys the body. An update must return
 * as soon as its charge has exploded.
 */
#include "effects/projectiles/Charge.h"

#include "effects/particles/ParticleGroup.h"
#include "effects/projectiles/Explosion.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "world/WorldMessages.h"

#include <algorithm>

namespace
{
struct KindFiles
{
    const char* model;
    const char* hitSounds;
    const char* hitSoundFallback;
};

// Any kind other than Grenade gets the mine's files. The second name is a search pattern, the
// third the single file used when the search finds none.
KindFiles FilesOf(kxChargeKind kind)
{
    return kind == kxChargeKind::Grenade ? KindFiles{"Grenade.KXM", "Audio\\GrenadeHit*.WAV", "GrenadeHit.WAV"}
                                         : KindFiles{"Mine.KXM", "Audio\\MineHit*.WAV", "MineHit.WAV"};
}

const kxVector3 kUp{0.0f, 1.0f, 0.0f};
} // namespace

// --- Both kinds ---

kxCharge::kxCharge(kxChargePool* pool, float radius, uint32_t collideBits) : m_pool(pool), m_sphere(radius)
{
    m_sphere.SetOwner(this);
    m_sphere.SetCategoryBits(kCategory);
    m_sphere.SetCollideBits(collideBits);
    // Each charge has its own hit sound, one of the kind's files.
    const kxProjectileServices& services = pool->GetServices();
    const std::vector<kxString>& names = pool->GetHitSoundNames();
    // The empty test also keeps the remainder from dividing by zero. With three names a random 7
    // picks index 1. The choice is made once, so a charge keeps its sound through all its uses.
    const kxString name = names.empty() ? kxString(FilesOf(pool->GetKind()).hitSoundFallback)
                                        : names[static_cast<size_t>(kxRand()) % names.size()];
    m_hitSound = CreateOwnedSound(services.audio, name, 100.0f, 250.0f, services.effectsGroup);
}

kxCharge::~kxCharge()
{
    // The body goes before the sphere, since the sphere is its listener.
    m_body.reset();
    m_sphere.SetOwner(nullptr);
}

void kxCharge::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxCharge::OnGameReset()
{
    m_pool->Release(this);
}

// Without a physics world the charge has no body, and GetPosition falls back on the sphere.
void kxCharge::OnSceneAdd()
{
    kxPhysicsWorld* physics = m_pool->GetServices().physics;
    if (!physics)
        return;
    m_sphere.AddToWorld(physics);
    MakeBody(*physics);
}

void kxCharge::OnSceneDel()
{
    // The sphere may never have joined a world, so the flag is tested first. Dropping the body
    // means the next use starts with a fresh one, free of old speed and forces.
    if (m_sphere.HasFlags(kxPhysicsObject::FlagInWorld))
        m_sphere.RemoveFromWorld(m_sphere.GetWorld());
    m_body.reset();
}

kxVector3 kxCharge::GetPosition() const
{
    return m_body ? m_body->GetPosition() : m_sphere.GetPosition();
}

kxVector3 kxCharge::GetVelocity() const
{
    return m_body ? m_body->GetLinearVelocity() : kxVector3::Zero;
}

// The first call wins: if two vehicles are met in one pass, the blast names the first and the
// second is ignored.
void kxCharge::GoOffLater(int32_t targetId)
{
    if (m_goingOff)
        return;
    m_goingOff = true;
    m_goingOffTarget = targetId;
}

// After true the charge is already back in the pool, so the caller must not touch it again.
bool kxCharge::GoOffIfDue()
{
    if (!m_goingOff || !GetScene())
        return false;
    Explode(m_goingOffTarget);
    return true;
}

// The blast comes before the release because the position is read from the body and the thrower is
// looked up in the scene, and Release takes both away. A target of 0 stands for a blast that
// nobody set off.
void kxCharge::Explode(int32_t targetId)
{
    if (kxExplosionPool* explosions = m_pool->GetExplosions())
    {
        kxScene* scene = GetScene();
        const int32_t attacker =
            scene && m_shooter.entityId != 0 && scene->Find(m_shooter.entityId) ? m_shooter.entityId : 0;
        explosions->Create(attacker, GetPosition(), kUp, kExplosionKind, 0, targetId);
    }
    m_pool->Release(this);
}

// The callbacks run within this call and may note a blast, so callers follow it with GoOffIfDue.
void kxCharge::CollideNow()
{
    if (kxPhysicsWorld* physics = m_pool->GetServices().physics)
        physics->CollideObject(&m_sphere);
}

// Every contact restarts the pause, even a silent one. Touches 0.1 s apart sound once, and a
// charge lying on the ground stays quiet until it has been clear of contact for more than 0.25 s.
void kxCharge::PlayHitSound(const kxVector3& at)
{
    if (m_sinceContact > kHitSoundPause && m_hitSound)
    {
        m_hitSound->SetPosition(at);
        m_hitSound->Play(false);
    }
    m_sinceContact = 0.0f;
}

// --- The grenade ---

kxGrenade::kxGrenade(kxChargePool* pool) : kxCharge(pool, kRadius, kCollide) {}

void kxGrenade::MakeBody(kxPhysicsWorld& physics)
{
    m_body = std::make_unique<kxRigidBody>(&physics);
    m_body->Enable();
    m_body->SetListener(&m_sphere);
    m_body->SetMass(10.0f);
    m_body->SetSphereInertia(1.0f);
    // Half gravity is applied as a force each update instead.
    m_body->DisableGravity();
    // Longer than the hit sound's pause, so the very first touch is heard.
    m_sinceContact = 1.0f;
}

void kxGrenade::OnUpdate(const float& dt)
{
    // A touch of the last collision pass that set it off.
    if (GoOffIfDue())
        return;
    // Holds any touch since the previous update began, whether from that update's test or from a
    // collision pass in between.
    const bool touchedBefore = m_touched;
    m_touched = false;
    m_sinceContact += dt;
    // The touch test: a little wider than the sphere, and it makes no joints (the collision
    // pass holds the grenade up).
    m_touchTest = true;
    // The test reaches 5.5 units; the 5 is put back straight after it, so the world's pass works
    // with the true size.
    m_sphere.SetRayLength(kRadius + kTouchMargin);
    CollideNow();
    m_sphere.SetRayLength(kRadius);
    m_touchTest = false;
    if (GoOffIfDue())
        return;
    Smoke(dt);
    if (!m_body)
        return;
    kxPhysicsWorld* physics = m_pool->GetServices().physics;
    // The 10 is the mass given in MakeBody and must change with it: under a gravity of 100 the
    // force is 500, which moves 10 units of mass at 50, half the fall. A body exists only where
    // there was a physics world, hence no null test.
    m_body->AddForce(physics->GetGravity() * 0.5f * 10.0f);
    // Only the change from clear to touching counts, so rolling or resting is one bounce. Tests
    // that read clear, touch, touch, clear, touch count 1 at the second and 2 at the last.
    if (m_touched && !touchedBefore)
        ++m_bounces;
    if (m_bounces >= 2)
    {
        // Returning here keeps the fuse from setting off a second blast in the same update.
        Explode(0);
        return;
    }
    m_fuse -= dt;
    if (m_fuse < 0.0f)
        Explode(0);
}

// One puff for each 0.025 s, whatever the tick. From 0, a tick of 0.06 s gives three puffs and
// leaves -0.015 to wait out.
void kxGrenade::Smoke(float dt)
{
    kxParticleGroup* smoke = m_pool->GetServices().smokeMaker;
    m_smokeAccumulator += dt;
    while (m_smokeAccumulator >= 0.0f)
    {
        // Taken off before the particle is asked for, so the loop ends even when there is no smoke
        // to be had.
        m_smokeAccumulator -= 0.025f;
        kxParticle* particle = smoke ? smoke->AddParticle(2) : nullptr;
        if (!particle)
            continue;
        const float x = RandomRange(-0.5f, 0.5f);
        const float y = RandomRange(0.0f, 1.0f);
        const float z = RandomRange(-0.5f, 0.5f);
        particle->position = GetPosition() + kxVector3{x, y, z};
        const float vx = RandomRange(-12.5f, 12.5f);
        const float vy = RandomRange(0.0f, 1.0f) * 25.0f;
        const float vz = RandomRange(-12.5f, 12.5f);
        particle->velocity = {vx, vy, vz};
        particle->colour.a = 1.0f;
    }
}

void kxGrenade::OnCollisionCull(kxCollisionCull& cull)
{
    cull.keep = cull.otherObject == m_shooter.object ? 0 : 1;
}

void kxGrenade::OnContact(kxContact& contact)
{
    // Once a blast is noted, further contacts are dropped and the search is told to stop.
    if (!m_body || IsGoingOff())
    {
        contact.keep = 0;
        contact.goOn = 0;
        return;
    }
    PlayHitSound(contact.position);
    m_touched = true;
    const bool trigger = contact.otherObject && (contact.otherObject->GetCategoryBits() & kTriggerCategories) != 0;
    // The blast needs an id to name, so a trigger object without an owner is treated like plain
    // ground.
    if (trigger && contact.otherOwner)
    {
        GoOffLater(contact.otherOwner->GetId());
        contact.keep = 0;
        contact.goOn = 0;
        return;
    }
    // A contact kept from the grenade's own test would hold it up half a unit too early; only the
    // world's pass may keep them.
    contact.keep = m_touchTest ? 0 : 1;
    contact.goOn = 1;
}

void kxGrenade::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* model = m_pool->GetModel();
    if (!model)
        return;
    kxMatrix4 placement;
    // The nose follows the flight; the spin of the body is not shown.
    BasisFromDirectionWorldUp(GetVelocity().Normalized(), placement);
    const kxVector3 at = GetPosition();
    placement.m[3][0] = at.x;
    placement.m[3][1] = at.y;
    placement.m[3][2] = at.z;
    placement.m[3][3] = 1.0f;
    model->DrawAt(placement, pass.pass, pass.style);
}

// --- The mine ---

kxMine::kxMine(kxChargePool* pool) : kxCharge(pool, kRadius, kCollide) {}

// Unlike the grenade, the mine leaves gravity switched on, so no force is added in its update.
void kxMine::MakeBody(kxPhysicsWorld& physics)
{
    m_body = std::make_unique<kxRigidBody>(&physics);
    m_body->Enable();
    m_body->SetListener(&m_sphere);
    m_body->SetMass(10.0f);
    m_body->SetSphereInertia(1.0f);
    m_sinceContact = 1.0f;
}

void kxMine::OnUpdate(const float& dt)
{
    // A vehicle met in the last collision pass.
    if (GoOffIfDue())
        return;
    m_sinceContact += dt;
    CollideNow();
    if (GoOffIfDue())
        return;
    // Slows the mine in every direction, falling included. A tick of 0.02 s keeps 98 percent,
    // about 36 percent after a second. The clamp stops a tick longer than a second from turning
    // the velocity round.
    if (m_body)
        m_body->SetLinearVelocity(m_body->GetLinearVelocity() * (1.0f - std::clamp(dt, 0.0f, 1.0f)));
    m_life -= dt;
    if (m_life < 0.0f)
        Explode(0);
}

void kxMine::OnCollisionCull(kxCollisionCull& cull)
{
    // The shooter's object is ruled out before the vehicle test; otherwise the car laying the mine
    // would set it off at once.
    if (!m_body || IsGoingOff() || cull.otherObject == m_shooter.object)
    {
        cull.keep = 0;
        return;
    }
    kxPhysicsObject* other = cull.otherObject;
    kxEntity* owner = other ? other->GetOwner() : nullptr;
    // A vehicle near enough to be considered sets it off, before any contact.
    if (owner && (other->GetCategoryBits() & kVehicleCategory))
    {
        GoOffLater(owner->GetId());
        cull.keep = 0;
        return;
    }
    cull.keep = 1;
}

// Vehicles with an owner were dealt with in OnCollisionCull, so what arrives here just holds the
// mine up.
void kxMine::OnContact(kxContact& contact)
{
    PlayHitSound(contact.position);
    contact.keep = 1;
}

void kxMine::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* model = m_pool->GetModel();
    if (!model)
        return;
    kxMatrix4 placement;
    const kxVector3 at = GetPosition();
    // Only the position is written; the turning of the body does not reach the model.
    placement.m[3][0] = at.x;
    placement.m[3][1] = at.y;
    placement.m[3][2] = at.z;
    model->DrawAt(placement, pass.pass, pass.style);
}

// --- The pool ---

kxChargePool::kxChargePool(kxChargeKind kind, const kxProjectileServices& services, kxExplosionPool* explosions)
    : m_kind(kind), m_services(services), m_explosions(explosions)
{
    // Listed before the video test, so charges find their sounds even when there is no model to
    // load.
    FindFiles(m_hitSounds, kxString(FilesOf(kind).hitSounds), true, true);
    if (!services.video)
        return;
    m_model = std::make_unique<kxStaticMeshInstance>(services.video, kxString(FilesOf(kind).model), kxString());
    m_model->SetParent(services.worldParams);
}

kxChargePool::~kxChargePool() = default;

kxCharge* kxChargePool::Create(const kxShooter& shooter, const kxVector3& position, const kxVector3& velocity,
                               float seconds, float unused)
{
    (void)unused;
    kxCharge* charge = m_pool.TakeFree();
    if (!charge)
    {
        // A pool holds a single kind, which is what makes the static casts below valid for reused
        // charges too.
        if (m_kind == kxChargeKind::Grenade)
            charge = m_pool.Adopt(std::make_unique<kxGrenade>(this));
        else
            charge = m_pool.Adopt(std::make_unique<kxMine>(this));
    }
    charge->m_shooter = shooter;
    charge->m_goingOff = false;
    charge->m_goingOffTarget = 0;
    if (m_kind == kxChargeKind::Grenade)
    {
        auto* grenade = static_cast<kxGrenade*>(charge);
        grenade->m_fuse = seconds;
        grenade->m_bounces = 0;
        grenade->m_touched = false;
    }
    else
        static_cast<kxMine*>(charge)->m_life = seconds;
    // Joining the scene makes the body; then it is placed.
    charge->m_sphere.SetPosition(position);
    if (m_services.scene)
        m_services.scene->AddEntity(charge);
    // There is no body without a scene or a physics world; the charge then keeps the sphere's
    // position and the velocity is lost.
    if (kxRigidBody* body = charge->GetBody())
    {
        body->SetPosition(position);
        body->SetLinearVelocity(velocity);
    }
    return charge;
}

// The free test makes a second call harmless. Leaving the scene only drops the sphere and the
// body, so a charge returns to the free list through this method, not through OnSceneDel.
void kxChargePool::Release(kxCharge* charge)
{
    if (!charge || m_pool.IsFree(charge))
        return;
    charge->m_goingOff = false;
    if (kxScene* scene = charge->GetScene())
        scene->RemoveEntity(charge);
    m_pool.Release(charge);
}
