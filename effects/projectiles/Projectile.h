// kxProjectile: the flying projectiles of the weapons, the rocket (kxRocket) and the guided
// missile (kxMissile), and kxProjectilePool, the pool that launches one kind of them.
//
// The car's rocket and missile launchers (vehicles/CarRocket.h, CarMissile.h), and later the
// helicopter boss and the script pedestrians, launch them. A projectile is an entity of the game
// scene with a physics sphere; each tick it speeds up toward 5000 units per second, steers at
// its target or back onto its launch line, and counts down its life of about 5 seconds. Its
// first contact hurts what it touched and ends it in an explosion (effects/Explosion.h); so
// does the end of its life, in mid air.
//
// The one thing to know: a projectile holds its shooter and its target by entity id (the
// shooter's collision object only to tell it apart in the pair cull, never to reach it), so
// either may be gone mid-flight. A homing projectile whose target has gone keeps its heading.
// Released projectiles wait in their pool and are reused last in, first out; every launch
// rewrites every per-flight field.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"

#include <cstdint>
#include <memory>

class kxExplosionPool;
class kxProjectilePool;
class kxStaticMeshInstance;
struct kxCollisionCull;
struct kxContact;
struct kxRenderPass;

// Who fired: the attacker's entity id, and its collision object, which the projectile never
// touches (it only passes through it).
struct kxShooter
{
    int32_t entityId = 0;
    const kxPhysicsObject* object = nullptr;
};

enum class kxProjectileKind
{
    Rocket,
    Missile,
};

class kxProjectile : public kxEntity
{
    KX_ENTITY_CLASS(kxProjectile, kxEntity)
public:
    static constexpr float kRadius = 7.0f;
    static constexpr uint32_t kCategory = 288;
    static constexpr uint32_t kCollide = 7;
    static constexpr float kTopSpeed = 5000.0f;
    static constexpr uint32_t kPedestrianCategory = 0x1000;

    explicit kxProjectile(kxProjectilePool* pool);
    ~kxProjectile() override;

    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnCollisionCull(kxCollisionCull& cull);
    virtual void OnContact(kxContact& contact);

    // What sets the two kinds apart.
    virtual float GetContactDamage() const = 0;
    virtual int32_t GetExplosionKind() const = 0;
    // Whether it turns toward an aim point this far off its heading (cosine of the angle).
    virtual bool TurnsToward(float cosine) const = 0;
    virtual bool Ignores(const kxPhysicsObject& other) const;

    // Ends the flight at the point: an explosion there, released at the end of the next update.
    void Explode(const kxVector3& position, const kxVector3& normal, int32_t targetId);

    kxPhysicsSphere& GetSphere() { return m_sphere; }
    kxVector3 GetPosition() const { return m_sphere.GetPosition(); }
    const kxVector3& GetHeading() const { return m_heading; }
    float GetSpeed() const { return m_speed; }
    float GetLife() const { return m_life; }
    int32_t GetTargetId() const { return m_targetId; }
    const kxVector3& GetLineOrigin() const { return m_lineOrigin; }
    const kxVector3& GetLineDirection() const { return m_lineDirection; }
    const kxShooter& GetShooter() const { return m_shooter; }
    bool HasExploded() const { return m_exploded; }
    kxSoundChannel* GetLoopSound() const { return m_loopSound.get(); }

protected:
    // The point it steers at this tick.
    kxVector3 AimPoint(const kxVector3& position);

private:
    friend class kxProjectilePool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void PlaceLoopSound();

    kxProjectilePool* m_pool;
    kxPhysicsSphere m_sphere;
    int32_t m_targetId = 0;
    kxVector3 m_lineOrigin;
    kxVector3 m_lineDirection;
    kxVector3 m_heading{0.0f, 0.0f, -1.0f};
    float m_speed = 0.0f;
    kxShooter m_shooter;
    float m_life = 0.0f;
    bool m_exploded = false;
    kxSoundChannelPtr m_loopSound;
};

// Unguided unless launched at a target; turns only toward aim points within 60 degrees.
class kxRocket : public kxProjectile
{
    KX_ENTITY_CLASS(kxRocket, kxProjectile)
public:
    using kxProjectile::kxProjectile;
    float GetContactDamage() const override { return 50.0f; }
    int32_t GetExplosionKind() const override { return 1; }
    bool TurnsToward(float cosine) const override { return cosine > 0.5f; }
};

// Always turns; flies through pedestrians.
class kxMissile : public kxProjectile
{
    KX_ENTITY_CLASS(kxMissile, kxProjectile)
public:
    using kxProjectile::kxProjectile;
    float GetContactDamage() const override { return 10500.0f; }
    int32_t GetExplosionKind() const override { return 3; }
    bool TurnsToward(float) const override { return true; }
    bool Ignores(const kxPhysicsObject& other) const override;
};

class kxProjectilePool
{
public:
    kxProjectilePool(kxProjectileKind kind, const kxProjectileServices& services, kxExplosionPool* explosions);
    ~kxProjectilePool();
    kxProjectilePool(const kxProjectilePool&) = delete;
    kxProjectilePool& operator=(const kxProjectilePool&) = delete;

    // Flies along the launch line (origin, direction) from the start point; the heading is made
    // unit length. Null (logged), and nothing launched, when a position or the speed is not
    // finite, the line direction is not finite or longer than kMaxLineLength on an axis, or the
    // heading is zero or not finite.
    static constexpr float kMaxLineLength = 1000.0f;
    kxProjectile* Launch(const kxShooter& shooter, const kxVector3& lineOrigin, const kxVector3& lineDirection,
                         const kxVector3& start, const kxVector3& heading, float speed);
    // Homes on the target; the launch line is the start point and heading.
    kxProjectile* LaunchAtTarget(const kxShooter& shooter, const kxVector3& start, const kxVector3& heading,
                                 float speed, int32_t targetId);
    // Silences it and takes it out of the scene, back to the free list (once).
    void Release(kxProjectile* projectile);

    kxProjectileKind GetKind() const { return m_kind; }
    const kxProjectileServices& GetServices() const { return m_services; }
    kxExplosionPool* GetExplosions() const { return m_explosions; }
    kxStaticMeshInstance* GetModel() const { return m_model.get(); }
    int32_t GetAlphaVariable() const { return m_alphaVariable; }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxProjectile* Take();

    kxProjectileKind m_kind;
    kxProjectileServices m_services;
    kxExplosionPool* m_explosions;
    std::unique_ptr<kxStaticMeshInstance> m_model;
    int32_t m_alphaVariable = -1;
    kxEffectPool<kxProjectile> m_pool{kxPoolOrder::LastReleasedFirst};
};
