/*
 * Runs pooled blasts from creation to recycling. Create takes an idle instance, rewrites its
 * state, puts it into the scene and sets off fireball, smoke, debris and sound. OnSceneAdd then
 * decides whether the blast joins physics. OnUpdate grows the sphere, whose radius is the one
 * stored size that damage, drawing and lifetime depend on, and calls Release once the maximum is
 * passed. Touch damage comes through OnCollision and push damage through OnPhysicsForce, both
 * ending in Hurt. The live list is shared: its length decides which later blasts get physics.
 */
#include "effects/projectiles/Explosion.h"

#include "effects/debris/RockDebris.h"
#include "effects/projectiles/ExplosionMaker.h"
#include "engine/core/Random.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "render/MeshInstance.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <algorithm>
#include <cmath>

namespace
{
// The sphere hangs this far below the blast point.
const kxVector3 kSphereDrop{0.0f, 20.0f, 0.0f};
constexpr int32_t kSmokeCount = 32;
} // namespace

// --- The blast ---

kxExplosion::kxExplosion(kxExplosionPool* pool) : m_pool(pool), m_sphere(kStartRadius)
{
    // The owner lets physics callbacks trace the sphere back to this blast; OnPhysicsForce relies
    // on it to avoid hurting itself.
    m_sphere.SetOwner(this);
    m_sphere.AddFlags(kxPhysicsObject::FlagTestsNonSolid);
    m_sphere.SetCategoryBits(kCategory);
    m_sphere.SetCollideBits(kCollide);
}

kxExplosion::~kxExplosion()
{
    m_sphere.SetOwner(nullptr);
}

void kxExplosion::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnCollision>(kxCollision_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
    map.On<&ThisClass::OnPhysicsForce>(kxPhysicsForce_Type());
}

// Derived from the sphere, so there is no second size to keep in step: the start radius of 5 gives
// a blast radius of 15.
float kxExplosion::GetBlastRadius() const
{
    return 3.0f * m_sphere.GetRadius();
}

void kxExplosion::OnGameReset()
{
    m_pool->Release(this);
}

void kxExplosion::OnSceneAdd()
{
    // Only the first blasts alive at once push and hurt; the pool lists this one after adding it.
    kxPhysicsWorld* physics = m_pool->GetServices().physics;
    // With 19 others live this blast joins, with 20 it only draws. The count includes blasts that
    // only draw, and the choice is not made again during the blast's life.
    m_inPhysics = physics && static_cast<int32_t>(m_pool->GetLive().size()) < kxExplosionPool::kMaxInPhysics;
    if (m_inPhysics)
        m_sphere.AddToWorld(physics);
}

// A blast that only draws never entered a physics world, so there is nothing to take out. Clearing
// the flag makes a second call do nothing.
void kxExplosion::OnSceneDel()
{
    if (!m_inPhysics)
        return;
    m_sphere.RemoveFromWorld(m_sphere.GetWorld());
    m_inPhysics = false;
}

void kxExplosion::OnUpdate(const float& dt)
{
    // 1. Grown past the maximum radius: the blast is over.
    const float blast = GetBlastRadius();
    // Growth is linear in the square of the radius, so the blast spreads fast and then slows. A
    // 0.05 s step from 15 gives 225 + 2000 = 2225, a radius of about 47. Reaching 200 from 15
    // takes (40000 - 225) / 40000, just under a second.
    const float area = blast * blast + m_growth * dt;
    if (area > m_maxRadius * m_maxRadius)
    {
        // Release happens before the larger radius is stored, so the radius stays within the
        // maximum. The instance is then on the free list, and nothing here may touch it
        // afterwards.
        m_pool->Release(this);
        return;
    }
    // 2. The new radius.
    m_sphere.SetRayLength(std::sqrt(area) / 3.0f);

    // 3. Clinging: a target that moved further than the hold distance drags the blast along.
    if (m_targetId == 0)
        return;
    kxOrientation where;
    if (!SendOrientation(GetScene(), m_targetId, where))
        return;
    const kxVector3 target = where.position;
    // Taken before m_origin changes, because the sphere's new position below is worked out from
    // the old centre. The scatter offset counts in the distance test too.
    const kxVector3 centre = m_origin + m_offset;
    if (VectorLength(target - centre) <= m_holdDistance)
        return;
    // Moves the origin along its line to the target until it is exactly the hold distance away.
    // With a hold distance of 10, an origin at x = 0 and a target at x = 30, it lands at x = 20. A
    // target that comes closer moves nothing.
    m_origin = target - (target - m_origin).Normalized() * m_holdDistance;
    m_sphere.SetPosition(target - (target - centre).Normalized() * m_holdDistance - kSphereDrop);
}

void kxExplosion::Hurt(kxEntity* victim, float amount, const kxVector3& direction)
{
    kxDamageMessage damage = MakeDamageMessage();
    kxScene* scene = GetScene();
    // The attacker may have left since the blast began, so its id is looked up at each hit and
    // sent as 0 when the scene no longer finds it.
    damage.attackerId = scene && m_attackerId != 0 && scene->Find(m_attackerId) ? m_attackerId : 0;
    damage.direction = direction;
    damage.amount = amount;
    damage.kind = kxDamage_Blast;
    victim->HandleMessage(kxDamageMessage_TypeId, &damage, int32_t(sizeof damage), 0);
}

void kxExplosion::OnCollisionCull(kxCollisionCull&)
{
    // Every pair is kept.
}

void kxExplosion::OnCollision(kxCollision& collision)
{
    kxPhysicsObject* other = collision.otherObject;
    if (!other)
        return;
    // Bodies are woken and hurt by the push instead; the rest take touch damage.
    if (kxRigidBody* body = other->GetRigidBody())
    {
        // A sleeping body has to be awake to be pushed. Its damage follows from the contact force
        // in OnPhysicsForce, so returning here keeps it from being charged twice.
        body->Enable();
        return;
    }
    kxEntity* victim = other->GetOwner();
    kxPhysicsWorld* physics = m_pool->GetServices().physics;
    // Scaling by the step length makes the damage a rate, 250 per second at strength 1, whatever
    // the step: a step of 0.02 s deals 5. Touch damage has no direction.
    if (victim && physics)
        Hurt(victim, physics->GetLastStepLength() * m_strength * 250.0f, kxVector3::Zero);
}

void kxExplosion::OnContact(kxContact& contact)
{
    // Soft contacts: the growing sphere pushes bodies instead of stopping them.
    contact.softErp = 0.6f;
    contact.softCfm = 0.001f;
}

void kxExplosion::OnPhysicsForce(const kxPhysicsForce& force)
{
    if (!force.joint)
        return;
    // The pushed object is the joint's first one; the blast sphere itself has no body.
    kxPhysicsObject* pushed = force.joint->GetObject1();
    kxVector3 push = force.force1;
    if (pushed == &m_sphere)
    {
        // The joint may list the sphere first. Object and force must be swapped together, as
        // force1 belongs to the first object and force2 to the second.
        pushed = force.joint->GetObject2();
        push = force.force2;
    }
    kxEntity* victim = pushed ? pushed->GetOwner() : nullptr;
    if (!victim || victim == this)
        return;
    // Damage grows with the square of the force, so twice the push hurts four times as much. At
    // strength 1 a force of 1,000,000 gives 250 per second, the same rate as touch damage.
    Hurt(victim, push.LengthSquared() * m_strength * force.stepLength * 2.5e-10f, push.Normalized());
}

void kxExplosion::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* shockwave = m_pool->GetShockwave();
    if (!shockwave || !(shockwave->GetPassMask(pass.style) & pass.passBit))
        return;
    if (pass.camera)
    {
        kxBox box = shockwave->GetBox();
        box.centre = box.centre + m_origin;
        if (!pass.camera->GetFrustum().TestBox(box))
            return;
    }
    const float blast = GetBlastRadius();
    const float area = 2.0f * blast * blast;
    // Falls from nearly 1 to 0 as the radius nears its maximum; the clamp keeps the square root
    // off negative values.
    const float fade = std::sqrt(std::max(0.0f, 1.0f - blast / m_maxRadius));
    kxMatrix4 placement;
    // Takes the sphere's orientation but the blast's own origin, since the sphere hangs lower.
    MatrixFromQuaternionAndPosition(placement, m_sphere.GetOrientation(), m_origin);
    for (int32_t ring = 1; ring <= 10; ++ring)
    {
        // Higher rings are smaller and more opaque. At radius 100 of 200, ring 1 has scale 14.1
        // and alpha 0.07, ring 10 has scale 4.5 and alpha 0.71.
        const float scale = std::sqrt(area / (4.0f * static_cast<float>(ring))) * 0.2f;
        kxMatrix4 transform;
        transform.Scale(scale, 1.0f, scale);
        transform.Multiply(placement);
        // All blasts and rings share one mesh instance, so the alpha must be set before each draw.
        shockwave->SetFloat(m_pool->GetAlphaVariable(), std::min(1.0f, static_cast<float>(ring) * fade * 0.1f));
        shockwave->DrawAt(transform, pass.pass, pass.style);
    }
}

// --- The pool ---

kxExplosionPool::kxExplosionPool(const kxProjectileServices& services, kxRockDebrisPool* debris)
    : m_services(services), m_debris(debris)
{
    // Without a video device there is no shockwave mesh; OnRender checks for that, and the rest of
    // the blast works as usual.
    if (!services.video)
        return;
    m_shockwave = std::make_unique<kxStaticMeshInstance>(services.video, kxString("Shockwave.KXM"), kxString());
    m_shockwave->SetParent(services.worldParams);
    m_alphaVariable = m_shockwave->GetShaderVariable(kxString("AlphaFader"), 0, false);
}

kxExplosionPool::~kxExplosionPool()
{
    // Blasts must leave the scene before m_pool destroys them. Release is not used here because it
    // would erase from m_live while this loop walks it.
    for (kxExplosion* explosion : m_live)
        if (kxScene* scene = explosion->GetScene())
            scene->RemoveEntity(explosion);
}

// The pool keeps ownership of the returned blast. The pointer stands for this blast only until
// Release, after which the same instance may come back as another one. Reuse is also why the
// per-blast fields are all set again here.
kxExplosion* kxExplosionPool::Create(int32_t attackerId, const kxVector3& point, const kxVector3& normal,
                                     int32_t kindIndex, int32_t unused, int32_t targetId)
{
    (void)unused;
    // 2. An instance from the pool.
    kxExplosion* explosion = m_pool.TakeFree();
    if (!explosion)
        explosion = m_pool.Adopt(std::make_unique<kxExplosion>(this));

    // 3. A little sideways scatter (b is drawn first).
    const float b = RandomRange(-10.0f, 10.0f);
    const float a = RandomRange(-10.0f, 10.0f);
    explosion->m_offset = {a, 0.0f, b};

    // 4. The target it clings to, when that answers.
    explosion->m_holdDistance = 0.0f;
    explosion->m_targetId = 0;
    if (targetId != 0)
    {
        kxTargetMessage target;
        // Only a target that answers is stored; otherwise the id stays 0 and OnUpdate leaves the
        // blast where it is. The hold distance is measured from the unscattered point.
        if (SendTargetMessage(m_services.scene, targetId, target))
        {
            explosion->m_holdDistance = VectorLength(point - target.position);
            explosion->m_targetId = targetId;
            explosion->m_offset += target.velocity;
        }
    }
    // 5. Where and whose.
    explosion->m_origin = point;
    explosion->m_normal = normal;
    explosion->m_attackerId = attackerId;

    // 6. The sphere below the blast point, turned so that its up axis is the normal.
    kxPhysicsSphere& sphere = explosion->m_sphere;
    sphere.SetPosition(point + explosion->m_offset - kSphereDrop);
    // Picks whichever of the Z and X axes the normal leans on less, so the reference is not
    // parallel to it and the basis is well defined. A normal of (0, 1, 0) or (1, 0, 0) takes Z,
    // and (0, 0, 1) takes X.
    const kxVector3 reference =
        std::fabs(normal.z) <= std::fabs(normal.x) ? kxVector3{0.0f, 0.0f, 1.0f} : kxVector3{1.0f, 0.0f, 0.0f};
    kxMatrix3 basis;
    BasisFromUp(reference, normal, basis);
    kxQuaternion orientation;
    orientation.FromMatrix(basis);
    sphere.SetOrientation(orientation);
    // A reused sphere still has the size its last blast ended with.
    sphere.SetRayLength(kxExplosion::kStartRadius);

    // 7. Size, growth and strength.
    explosion->m_maxRadius = 200.0f;
    explosion->m_growth = 40000.0f;
    explosion->m_strength = 1.0f;

    // 8.-9. Fireball and smoke.
    ThrowFireballAndSmoke(kindIndex, point, normal);

    // 10. Into the scene, then onto the live list (the scene add counts the others).
    if (m_services.scene)
        m_services.scene->AddEntity(explosion);
    m_live.push_back(explosion);

    // 11. Rock debris.
    if (m_debris)
        m_debris->Spawn(point, 7.0f, 12, 23, 100.0f, false, kxString());
    // 12. The sound.
    PlayBlastSound(kindIndex, point);
    return explosion;
}

void kxExplosionPool::ThrowFireballAndSmoke(int32_t kindIndex, const kxVector3& origin, const kxVector3& normal)
{
    if (kxExplosionMaker* maker = m_services.explosionMaker)
    {
        const ExplosionKind& kind = maker->GetKind(kindIndex);
        // No flip-book (no frame folder shipped): no fireball.
        if (!kind.flipBooks.empty())
        {
            // The modulo needs at least one flip-book, which the check above ensures.
            const size_t pick = static_cast<size_t>(kxRand()) % kind.flipBooks.size();
            maker->AddFireball(kind, *kind.flipBooks[pick], origin + normal * 15.0f);
        }
    }
    kxParticleGroup* smoke = m_services.smokeMaker;
    if (!smoke)
        return;
    for (int32_t i = 0; i < kSmokeCount; ++i)
    {
        kxParticle* particle = smoke->AddParticle(1);
        // When the group gives no particle the rest of the cloud is dropped, and the blast goes on
        // with less smoke.
        if (!particle)
            break;
        const float x = RandomRange(-25.0f, 25.0f);
        const float y = RandomRange(-25.0f, 25.0f);
        const float z = RandomRange(-25.0f, 25.0f);
        // The cloud is a cube 50 units wide, centred 25 units out along the normal: on flat ground
        // its heights run from 0 to 50 above the blast point.
        particle->position = origin + kxVector3{x, y, z} + normal * 25.0f;
        const float vx = RandomRange(-0.5f, 0.5f) * 20.0f;
        // Smoke rises at 0 to 20 along world Y whatever the surface normal, and drifts sideways by
        // up to 10 either way.
        const float vy = RandomRange(0.0f, 1.0f) * 20.0f;
        const float vz = RandomRange(-0.5f, 0.5f) * 20.0f;
        particle->velocity = {vx, vy, vz};
        if (!particle->quads.empty())
        {
            kxParticleQuad& quad = particle->quads.front();
            // Offset and size grow together to keep the quad centred: -50 with size 100 becomes
            // -150 with size 300. The radius must be recomputed after that.
            quad.offsetX *= 3.0f;
            quad.offsetY *= 3.0f;
            quad.sizeX *= 3.0f;
            quad.sizeY *= 3.0f;
            particle->UpdateRadius();
        }
        particle->colour.a = 0.75f;
    }
}

void kxExplosionPool::PlayBlastSound(int32_t kindIndex, const kxVector3& point)
{
    if (!m_services.audio || !m_services.explosionMaker)
        return;
    const ExplosionKind& kind = m_services.explosionMaker->GetKind(kindIndex);
    // The maker's built-in kind has no sounds, and the modulo below needs at least one.
    if (kind.sounds.empty())
        return;
    const kxString& name = kind.sounds[static_cast<size_t>(kxRand()) % kind.sounds.size()];
    const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
    m_services.audio->PlaySound3D(name, point, 2500.0f, 10000.0f, volume, nullptr);
}

void kxExplosionPool::Release(kxExplosion* explosion)
{
    // A blast already on the free list is left alone, so it cannot be listed there twice.
    if (!explosion || m_pool.IsFree(explosion))
        return;
    // Leaving the scene runs OnSceneDel, which takes the sphere out of physics. The free list
    // comes last, so an instance is not offered for reuse while still in the scene or on the live
    // list.
    if (kxScene* scene = explosion->GetScene())
        scene->RemoveEntity(explosion);
    m_live.erase(std::remove(m_live.begin(), m_live.end(), explosion), m_live.end());
    m_pool.Release(explosion);
}
