#include "effects/projectiles/Projectile.h"

#include "effects/projectiles/Explosion.h"
#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ProjectileKindFiles
{
    const char* model;
    const char* loopSound;
};

ProjectileKindFiles FilesOf(kxProjectileKind kind)
{
    return kind == kxProjectileKind::Rocket ? ProjectileKindFiles{"Rocket.KXM", "Rocket_Loop.WAV"}
                                            : ProjectileKindFiles{"HMissile.KXM", "Missile_Loop.WAV"};
}
} // namespace

// --- The projectile ---

kxProjectile::kxProjectile(kxProjectilePool* pool) : m_pool(pool), m_sphere(kRadius)
{
    m_sphere.SetOwner(this);
    m_sphere.AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
    m_sphere.SetCategoryBits(kCategory);
    m_sphere.SetCollideBits(kCollide);
    const kxProjectileServices& services = pool->GetServices();
    m_loopSound = CreateOwnedSound(services.audio, kxString(FilesOf(pool->GetKind()).loopSound), 250.0f, 1000.0f,
                                   services.effectsGroup);
}

kxProjectile::~kxProjectile()
{
    m_sphere.SetOwner(nullptr);
}

void kxProjectile::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxProjectile::OnGameReset()
{
    m_pool->Release(this);
}

void kxProjectile::OnSceneAdd()
{
    if (kxPhysicsWorld* physics = m_pool->GetServices().physics)
        m_sphere.AddToWorld(physics);
}

void kxProjectile::OnSceneDel()
{
    if (m_sphere.HasFlags(kxPhysicsObject::FlagInWorld))
        m_sphere.RemoveFromWorld(m_sphere.GetWorld());
}

kxVector3 kxProjectile::AimPoint(const kxVector3& position)
{
    if (m_targetId != 0)
    {
        kxTargetMessage target;
        if (SendTargetMessage(GetScene(), m_targetId, target))
            return target.position + target.velocity * 0.25f + kxVector3{0.0f, 5.0f, 0.0f};
        // The target has gone: fly on along the present heading.
        m_targetId = 0;
        m_lineOrigin = position;
        m_lineDirection = m_heading;
    }
    // The nearest point of the launch segment, then far ahead along the line.
    const float lengthSquared = m_lineDirection.LengthSquared();
    const float t = lengthSquared > 0.0f
                        ? std::clamp((position - m_lineOrigin).Dot(m_lineDirection) / lengthSquared, 0.0f, 1.0f)
                        : 0.0f;
    return m_lineOrigin + m_lineDirection * (m_speed * 5.0f + t);
}

void kxProjectile::OnUpdate(const float& dt)
{
    // 1.-3. Faster toward the top speed, and on along the heading.
    const kxVector3 position = m_sphere.GetPosition();
    const float closing = std::clamp(dt * 0.2f, 0.0f, 1.0f);
    m_speed += closing * (kTopSpeed - m_speed);
    m_sphere.SetPosition(position + m_heading * m_speed * dt);

    // 4. Nose along the heading.
    kxMatrix3 basis;
    BasisFromDirectionWorldUp(m_heading, basis);
    kxQuaternion orientation;
    orientation.FromMatrix(basis);
    m_sphere.SetOrientation(orientation);

    // 5.-6. Turn toward the aim point (the rocket only when it is ahead).
    const kxVector3 wanted = (AimPoint(position) - position).Normalized();
    if (TurnsToward(wanted.Dot(m_heading)))
    {
        const float k = std::clamp(dt * 8.0f, 0.0f, 1.0f);
        m_heading = (m_heading + (wanted - m_heading) * k).Normalized();
    }

    // 7.-9. Life, sound, and the end of life in mid air.
    m_life -= dt;
    PlaceLoopSound();
    if (m_life < 0.0f && !m_exploded)
        Explode(m_sphere.GetPosition(), {0.0f, 1.0f, 0.0f}, 0);

    // 10. Exploded in this tick's collision pass or just now.
    if (m_exploded)
        m_pool->Release(this);
}

void kxProjectile::PlaceLoopSound()
{
    if (!m_loopSound)
        return;
    m_loopSound->SetPosition(m_sphere.GetPosition());
    m_loopSound->SetVelocity(m_heading * m_speed);
}

void kxProjectile::Explode(const kxVector3& position, const kxVector3& normal, int32_t targetId)
{
    if (kxExplosionPool* explosions = m_pool->GetExplosions())
    {
        kxScene* scene = GetScene();
        const int32_t attacker =
            scene && m_shooter.entityId != 0 && scene->Find(m_shooter.entityId) ? m_shooter.entityId : 0;
        explosions->Create(attacker, position, normal, GetExplosionKind(), 0, targetId);
    }
    m_exploded = true;
}

bool kxProjectile::Ignores(const kxPhysicsObject& other) const
{
    return &other == m_shooter.object;
}

bool kxMissile::Ignores(const kxPhysicsObject& other) const
{
    return kxProjectile::Ignores(other) || (other.GetCategoryBits() & kPedestrianCategory) != 0;
}

void kxProjectile::OnCollisionCull(kxCollisionCull& cull)
{
    if (cull.otherObject && Ignores(*cull.otherObject))
        cull.keep = 0;
}

void kxProjectile::OnContact(kxContact& contact)
{
    // Never a contact joint; only the first contact of the flight counts.
    contact.keep = 0;
    contact.goOn = 0;
    if (m_exploded)
        return;
    kxEntity* victim = contact.otherOwner;
    if (victim)
    {
        kxDamageMessage damage = MakeDamageMessage();
        kxScene* scene = GetScene();
        damage.attackerId =
            scene && m_shooter.entityId != 0 && scene->Find(m_shooter.entityId) ? m_shooter.entityId : 0;
        damage.amount = GetContactDamage();
        damage.kind = kxDamage_Blast;
        victim->HandleMessage(kxDamageMessage_TypeId, &damage, int32_t(sizeof damage), 0);
    }
    Explode(contact.position, contact.normal, victim ? victim->GetId() : 0);
}

void kxProjectile::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* model = m_pool->GetModel();
    if (!model)
        return;
    model->SetFloat(m_pool->GetAlphaVariable(), 1.0f);
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, m_sphere.GetOrientation(), m_sphere.GetPosition());
    model->DrawAt(placement, pass.pass, pass.style);
}

// --- The pool ---

kxProjectilePool::kxProjectilePool(kxProjectileKind kind, const kxProjectileServices& services,
                                   kxExplosionPool* explosions)
    : m_kind(kind), m_services(services), m_explosions(explosions)
{
    if (!services.video)
        return;
    m_model = std::make_unique<kxStaticMeshInstance>(services.video, kxString(FilesOf(kind).model), kxString());
    m_model->SetParent(services.worldParams);
    m_alphaVariable = m_model->GetShaderVariable(kxString("AlphaFader"), 0, false);
}

kxProjectilePool::~kxProjectilePool() = default;

kxProjectile* kxProjectilePool::Take()
{
    if (kxProjectile* projectile = m_pool.TakeFree())
        return projectile;
    if (m_kind == kxProjectileKind::Rocket)
        return m_pool.Adopt(std::make_unique<kxRocket>(this));
    return m_pool.Adopt(std::make_unique<kxMissile>(this));
}

kxProjectile* kxProjectilePool::Launch(const kxShooter& shooter, const kxVector3& lineOrigin,
                                       const kxVector3& lineDirection, const kxVector3& start, const kxVector3& heading,
                                       float speed)
{
    // A shooter that aims nowhere (a human player's car carries no aim) gives no line; steering
    // onto it would turn the projectile toward the world's origin, so it follows its own flight.
    const bool aimed = lineDirection.LengthSquared() > 0.0f;
    // What the flight multiplies must stay finite: a direction that is not finite, a line so
    // long that its far point overflows, or a heading of no length would put NaN into the physics.
    kxVector3 unitHeading = heading;
    if (!IsFinite(start) || !IsFinite(lineOrigin) || !std::isfinite(speed) ||
        !IsWithin(lineDirection, kMaxLineLength) || !NormalizeDirection(unitHeading))
    {
        kxLog::Warning("kxProjectilePool: a shot from a position or along a direction that is not usable was not "
                       "launched");
        return nullptr;
    }

    kxProjectile* projectile = Take();
    projectile->m_shooter = shooter;
    // A heading of unit length is kept as given.
    projectile->m_heading = std::abs(VectorLength(heading) - 1.0f) <= 1e-3f ? heading : unitHeading;
    projectile->m_lineOrigin = aimed ? lineOrigin : start;
    projectile->m_lineDirection = aimed ? lineDirection : projectile->m_heading;
    projectile->m_sphere.SetPosition(start);
    projectile->m_speed = speed;
    projectile->m_exploded = false;
    projectile->m_life = 5.0f + RandomRange(-0.5f, 0.5f);
    projectile->m_targetId = 0;
    projectile->PlaceLoopSound();
    if (projectile->m_loopSound)
        projectile->m_loopSound->Play(true);
    if (m_services.scene)
        m_services.scene->AddEntity(projectile);
    return projectile;
}

kxProjectile* kxProjectilePool::LaunchAtTarget(const kxShooter& shooter, const kxVector3& start,
                                               const kxVector3& heading, float speed, int32_t targetId)
{
    // Both kinds take the start point and heading as their line, so a projectile whose target
    // goes follows its own flight rather than one left from an earlier use.
    kxProjectile* projectile = Launch(shooter, start, heading, start, heading, speed);
    if (projectile)
        projectile->m_targetId = targetId;
    return projectile;
}

void kxProjectilePool::Release(kxProjectile* projectile)
{
    if (!projectile || m_pool.IsFree(projectile))
        return;
    if (projectile->m_loopSound)
    {
        projectile->m_loopSound->Stop();
        projectile->m_loopSound->Rewind();
    }
    if (kxScene* scene = projectile->GetScene())
        scene->RemoveEntity(projectile);
    m_pool.Release(projectile);
}
