// kxExplosion: every blast of the game. A pooled entity of the game scene whose physics sphere
// grows for about a second, hurts what it touches, pushes bodies through soft contacts and
// draws a fading shockwave; on creation it throws a fireball, a cloud of smoke, rock debris and a
// sound.
//
// kxExplosionPool makes them (Create) and takes them back; rockets, missiles, wrecked cars and
// the other weapons create blasts through it. The kind (effects/ExplosionMaker.h) chooses the
// fireball flip-books and the sounds.
//
// The one thing to know: at most kMaxInPhysics explosions take part in physics at a time; later
// ones only draw. A blast refers to its attacker and to the entity it clings to by entity id,
// so either may leave the scene at any time. Units: the blast radius R grows by area,
// R^2 += 40000 per second, from 15 to 200 (the physics sphere is R / 3).
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxExplosionPool;
class kxRockDebrisPool;
class kxStaticMeshInstance;
struct kxCollision;
struct kxCollisionCull;
struct kxContact;
struct kxPhysicsForce;
struct kxRenderPass;

class kxExplosion : public kxEntity
{
    KX_ENTITY_CLASS(kxExplosion, kxEntity)
public:
    static constexpr uint32_t kCategory = 64;
    static constexpr uint32_t kCollide = 4;
    static constexpr float kStartRadius = 5.0f;

    explicit kxExplosion(kxExplosionPool* pool);
    ~kxExplosion() override;

    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnCollisionCull(kxCollisionCull& cull);
    virtual void OnCollision(kxCollision& collision);
    virtual void OnContact(kxContact& contact);
    virtual void OnPhysicsForce(const kxPhysicsForce& force);

    kxPhysicsSphere& GetSphere() { return m_sphere; }
    bool IsInPhysics() const { return m_inPhysics; }
    // The visible blast radius, 3 x the sphere's.
    float GetBlastRadius() const;
    const kxVector3& GetOrigin() const { return m_origin; }
    int32_t GetTargetId() const { return m_targetId; }
    float GetHoldDistance() const { return m_holdDistance; }
    int32_t GetAttackerId() const { return m_attackerId; }

private:
    friend class kxExplosionPool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // Hands the damage to the entity owning the object, from this blast's attacker.
    void Hurt(kxEntity* victim, float amount, const kxVector3& direction);

    kxExplosionPool* m_pool;
    kxPhysicsSphere m_sphere;
    int32_t m_targetId = 0;
    float m_holdDistance = 0.0f;
    kxVector3 m_origin;
    kxVector3 m_offset;
    kxVector3 m_normal{0.0f, 1.0f, 0.0f};
    float m_maxRadius = 200.0f;
    float m_growth = 40000.0f; // units squared per second
    float m_strength = 1.0f;
    int32_t m_attackerId = 0;
    bool m_inPhysics = false;
};

class kxExplosionPool
{
public:
    static constexpr int32_t kMaxInPhysics = 20;

    // debris: where the blasts throw their rock debris (none: they throw none).
    explicit kxExplosionPool(const kxProjectileServices& services, kxRockDebrisPool* debris = nullptr);
    ~kxExplosionPool();
    kxExplosionPool(const kxExplosionPool&) = delete;
    kxExplosionPool& operator=(const kxExplosionPool&) = delete;

    // Starts a blast of the kind at the point, its fireball and smoke turned by the surface
    // normal. attackerId: the entity that caused it (0 none); targetId: the entity it clings to
    // (0 none, also when that entity does not answer). unused is kept for the callers' sake.
    kxExplosion* Create(int32_t attackerId, const kxVector3& point, const kxVector3& normal, int32_t kindIndex,
                        int32_t unused, int32_t targetId);
    // Out of the scene and the live list, back to the free list (once, however often called).
    void Release(kxExplosion* explosion);

    const kxProjectileServices& GetServices() const { return m_services; }
    const std::vector<kxExplosion*>& GetLive() const { return m_live; }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }
    kxStaticMeshInstance* GetShockwave() const { return m_shockwave.get(); }
    int32_t GetAlphaVariable() const { return m_alphaVariable; }

private:
    void ThrowFireballAndSmoke(int32_t kindIndex, const kxVector3& origin, const kxVector3& normal);
    void PlayBlastSound(int32_t kindIndex, const kxVector3& point);

    kxProjectileServices m_services;
    kxRockDebrisPool* m_debris;
    std::unique_ptr<kxStaticMeshInstance> m_shockwave;
    int32_t m_alphaVariable = -1;
    std::vector<kxExplosion*> m_live;
    kxEffectPool<kxExplosion> m_pool{kxPoolOrder::LastReleasedFirst};
};
