// kxAirstrike: an area strike called on a target, and kxAirstrikePool, which calls them.
//
// The car's airstrike weapon (vehicles/weapons/CarAirStrike.h) calls one. For 15 seconds it
// drops blasts of the airstrike kind (4) at random points within 250 units of the target, the
// first after 1 to 2 seconds, then every 0 to 1 second; each point is brought down onto the
// city's static geometry below it. Blasts within 100 units of the target cling to it.
//
// The one thing to know: the airstrike has no collision object of its own in the world; its
// ground ray is cast only against the static geometry, and only by its own update. A target
// that stops answering leaves the strikes falling around the last place it was seen. The
// attacker is held by entity id.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/Projectile.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "world/EntityQueries.h"

#include <cstdint>

class kxAirstrikePool;
class kxExplosionPool;
struct kxContact;
struct kxRenderPass;

class kxAirstrike : public kxEntity
{
    KX_ENTITY_CLASS(kxAirstrike, kxEntity)
public:
    static constexpr float kLife = 15.0f;
    static constexpr float kSpread = 250.0f;
    static constexpr float kRayLength = 1000.0f;
    static constexpr float kClingDistance = 100.0f;
    static constexpr int32_t kExplosionKind = 4;

    explicit kxAirstrike(kxAirstrikePool* pool);
    ~kxAirstrike() override;

    virtual void OnGameReset();
    virtual void OnUpdate(const float& dt);
    // The ground ray's contacts.
    virtual void OnContact(kxContact& contact);

    int32_t GetTargetId() const { return m_targetId; }
    const kxOrientation& GetTargetPlacement() const { return m_target; }
    float GetLife() const { return m_life; }
    float GetStrikeTimer() const { return m_strikeTimer; }

private:
    friend class kxAirstrikePool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void Strike();
    // The first static surface within the ray's length straight below the point, or the point.
    kxVector3 Ground(const kxVector3& point);

    kxAirstrikePool* m_pool;
    kxShooter m_shooter;
    int32_t m_targetId = 0;
    kxOrientation m_target; // kept between strikes and between uses
    float m_life = 0.0f;
    float m_strikeTimer = 0.0f;
    kxPhysicsRay m_groundRay;
    bool m_groundHit = false;
    float m_groundDistance = 0.0f;
    kxVector3 m_groundPoint;
};

class kxAirstrikePool
{
public:
    kxAirstrikePool(const kxProjectileServices& services, kxExplosionPool* explosions);
    ~kxAirstrikePool();
    kxAirstrikePool(const kxAirstrikePool&) = delete;
    kxAirstrikePool& operator=(const kxAirstrikePool&) = delete;

    kxAirstrike* Create(const kxShooter& shooter, int32_t targetId);
    // Out of the scene, back to the free list (once).
    void Release(kxAirstrike* strike);

    const kxProjectileServices& GetServices() const { return m_services; }
    kxExplosionPool* GetExplosions() const { return m_explosions; }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxProjectileServices m_services;
    kxExplosionPool* m_explosions;
    kxEffectPool<kxAirstrike> m_pool{kxPoolOrder::LastReleasedFirst};
};
