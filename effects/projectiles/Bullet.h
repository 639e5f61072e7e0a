// kxBullet: one shot of a gun, a ray swept along its line each tick, and kxBulletPool, which
// fires them and keeps what they share: the tracer model and the bullet-hole decal material.
//
// The minigun fires them (vehicles/weapons/CarMiniGun.h), later the on-foot character and the
// script pedestrians too. Each tick the bullet's ray covers the stretch of its line the shot
// flies in that tick (10000 units a second with a tracer, 50000 without) and keeps the nearest
// object it meets. A hit on the city's static geometry leaves a bullet hole; a hit on anything
// else owned by an entity hurts that entity (bullet damage, 5 x the shot's value). Either way
// the bullet ends at its first hit, or after a second in flight.
//
// The one thing to know: the ray never takes part in the world's own collision pass; the
// bullet sweeps it itself, and acts on the nearest contact only after the sweep returns. The
// shooter is held by entity id. Bullets go back to their pool whenever they leave the scene.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/Projectile.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <memory>

class kxBulletPool;
class kxStaticMeshInstance;
struct kxCollisionCull;
struct kxContact;
struct kxDecalMaterial;
struct kxRenderPass;

class kxBullet : public kxEntity
{
    KX_ENTITY_CLASS(kxBullet, kxEntity)
public:
    static constexpr uint32_t kCategory = 160;
    static constexpr uint32_t kCollide = 7;
    static constexpr uint32_t kStaticCategory = 0x1;
    static constexpr uint32_t kPedestrianCategory = 0x1000;
    static constexpr float kTracerSpeed = 10000.0f;
    static constexpr float kHiddenSpeed = 50000.0f;
    static constexpr float kMaxAge = 1.0f;

    explicit kxBullet(kxBulletPool* pool);
    ~kxBullet() override;

    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnCollisionCull(kxCollisionCull& cull);
    virtual void OnContact(kxContact& contact);

    float GetAge() const { return m_age; }
    float GetSpeed() const { return m_tracerVisible ? kTracerSpeed : kHiddenSpeed; }
    const kxVector3& GetShotOrigin() const { return m_shotOrigin; }
    const kxVector3& GetShotDirection() const { return m_shotDirection; }
    const kxShooter& GetShooter() const { return m_shooter; }
    bool IsTracerVisible() const { return m_tracerVisible; }
    kxPhysicsRay& GetRay() { return m_ray; }

private:
    friend class kxBulletPool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // What the nearest contact of the sweep does: smoke, a hole or damage.
    void Hit();
    void MakeSmoke();
    void MakeHole();

    kxBulletPool* m_pool;
    kxShooter m_shooter;
    kxPhysicsRay m_ray;
    float m_age = 0.0f;
    kxVector3 m_shotOrigin;
    kxVector3 m_shotDirection;
    kxVector3 m_tracerOrigin;
    kxVector3 m_tracerDirection;
    float m_damage = 0.0f;
    kxPhysicsObject* m_hitObject = nullptr; // only during one update
    float m_bestDistance = 1e9f;
    kxVector3 m_hitPoint;
    kxVector3 m_hitNormal;
    kxVector3 m_hitDirection;
    bool m_tracerVisible = false;
    float m_tracerPhase = 0.0f;
    bool m_firstTick = true;
};

class kxBulletPool
{
public:
    // Loads the tracer model and makes the bullet-hole material (with a video device and a
    // decal renderer).
    explicit kxBulletPool(const kxProjectileServices& services);
    ~kxBulletPool();
    kxBulletPool(const kxBulletPool&) = delete;
    kxBulletPool& operator=(const kxBulletPool&) = delete;

    // A shot along the shot line, drawn (when the tracer is visible) from the tracer line,
    // which it joins within 0.05 s.
    kxBullet* Create(const kxShooter& shooter, const kxVector3& shotOrigin, const kxVector3& shotDirection,
                     const kxVector3& tracerOrigin, const kxVector3& tracerDirection, bool tracerVisible, float damage);
    // The shot and the tracer on one line.
    kxBullet* CreateFromLine(const kxShooter& shooter, const kxVector3& origin, const kxVector3& direction,
                             bool tracerVisible, float damage);

    const kxProjectileServices& GetServices() const { return m_services; }
    kxStaticMeshInstance* GetTracerModel() const { return m_tracer.get(); }
    kxDecalMaterial* GetHoleMaterial() const { return m_hole.get(); }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    friend class kxBullet;

    kxProjectileServices m_services;
    std::unique_ptr<kxStaticMeshInstance> m_tracer;
    std::unique_ptr<kxDecalMaterial> m_hole;
    kxEffectPool<kxBullet> m_pool{kxPoolOrder::LastReleasedFirst};
};
