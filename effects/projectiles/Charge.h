// kxCharge: the explosive charges that are bodies of the physics world, the thrown grenade
// (kxGrenade) and the dropped mine (kxMine), and kxChargePool, which makes one kind of them.
//
// The on-foot character throws grenades; the car's mine layer (vehicles/weapons/CarMine.h)
// drops mines. A grenade falls at half gravity, puffs smoke and goes off at its second bounce,
// when it meets a vehicle, pedestrian or boss, or when its fuse runs out. A mine lies where it
// falls, slowed down, until a vehicle comes near enough for the collision pass to consider the
// pair, or until its life ends. Both end in an explosion of the mine kind (2).
//
// The one thing to know: what the physics callbacks decide (a charge going off) happens only
// after the physics call that made them returns: the charge notes the target, and its own
// update (or the code that ran the query) makes the blast and releases the charge. The
// thrower is held by entity id.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/Projectile.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxChargePool;
class kxExplosionPool;
class kxStaticMeshInstance;
struct kxCollisionCull;
struct kxContact;
struct kxRenderPass;

enum class kxChargeKind
{
    Grenade,
    Mine,
};

class kxCharge : public kxEntity
{
    KX_ENTITY_CLASS(kxCharge, kxEntity)
public:
    static constexpr uint32_t kCategory = 32;
    static constexpr int32_t kExplosionKind = 2;
    // A hit sound plays at most once in this many seconds.
    static constexpr float kHitSoundPause = 0.25f;

    kxCharge(kxChargePool* pool, float radius, uint32_t collideBits);
    ~kxCharge() override;

    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnUpdate(const float& dt) = 0;
    virtual void OnRender(const kxRenderPass& pass) = 0;
    virtual void OnCollisionCull(kxCollisionCull& cull) = 0;
    virtual void OnContact(kxContact& contact) = 0;

    kxVector3 GetPosition() const;
    kxVector3 GetVelocity() const;
    kxRigidBody* GetBody() const { return m_body.get(); }
    kxPhysicsSphere& GetSphere() { return m_sphere; }
    const kxShooter& GetShooter() const { return m_shooter; }
    kxSoundChannel* GetHitSound() const { return m_hitSound.get(); }
    bool IsGoingOff() const { return m_goingOff; }

protected:
    // Made in the world when the charge joins the scene.
    virtual void MakeBody(kxPhysicsWorld& physics) = 0;
    // The charge goes off at the next safe moment (decided inside a physics callback).
    void GoOffLater(int32_t targetId);
    // Makes the blast noted by GoOffLater and releases the charge; false when none is noted.
    bool GoOffIfDue();
    // Blast at the charge, then back to the pool.
    void Explode(int32_t targetId);
    // The charge against the world's space, now; a blast decided there follows at once.
    void CollideNow();
    void PlayHitSound(const kxVector3& at);

    kxChargePool* m_pool;
    kxPhysicsSphere m_sphere;
    std::unique_ptr<kxRigidBody> m_body;
    kxShooter m_shooter;
    float m_sinceContact = 0.0f;
    kxSoundChannelPtr m_hitSound;

private:
    friend class kxChargePool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    bool m_goingOff = false;
    int32_t m_goingOffTarget = 0;
};

class kxGrenade : public kxCharge
{
    KX_ENTITY_CLASS(kxGrenade, kxCharge)
public:
    static constexpr float kRadius = 5.0f;
    static constexpr uint32_t kCollide = 0x9201;
    // Vehicles, pedestrians and the helicopter boss set it off at a touch.
    static constexpr uint32_t kTriggerCategories = 0x9200;
    // The grenade's own touch test reaches this far past its sphere, so a grenade resting on
    // the ground (which the solver holds at a depth of about 0) keeps touching it every tick.
    static constexpr float kTouchMargin = 0.5f;

    explicit kxGrenade(kxChargePool* pool);

    void OnUpdate(const float& dt) override;
    void OnRender(const kxRenderPass& pass) override;
    void OnCollisionCull(kxCollisionCull& cull) override;
    void OnContact(kxContact& contact) override;

    float GetFuse() const { return m_fuse; }
    int32_t GetBounces() const { return m_bounces; }

protected:
    void MakeBody(kxPhysicsWorld& physics) override;

private:
    friend class kxChargePool;
    void Smoke(float dt);

    float m_fuse = 0.0f;
    int32_t m_bounces = 0;
    bool m_touched = false;
    float m_smokeAccumulator = 0.0f;
    bool m_touchTest = false; // the grenade's own touch test is running
};

class kxMine : public kxCharge
{
    KX_ENTITY_CLASS(kxMine, kxCharge)
public:
    static constexpr float kRadius = 1.0f;
    static constexpr uint32_t kCollide = 0x201;
    static constexpr uint32_t kVehicleCategory = 0x200;

    explicit kxMine(kxChargePool* pool);

    void OnUpdate(const float& dt) override;
    void OnRender(const kxRenderPass& pass) override;
    void OnCollisionCull(kxCollisionCull& cull) override;
    void OnContact(kxContact& contact) override;

    float GetLife() const { return m_life; }

protected:
    void MakeBody(kxPhysicsWorld& physics) override;

private:
    friend class kxChargePool;
    float m_life = 0.0f;
};

class kxChargePool
{
public:
    // Loads the kind's model and lists its hit sounds ("Audio\GrenadeHit*.WAV" or
    // "Audio\MineHit*.WAV").
    kxChargePool(kxChargeKind kind, const kxProjectileServices& services, kxExplosionPool* explosions);
    ~kxChargePool();
    kxChargePool(const kxChargePool&) = delete;
    kxChargePool& operator=(const kxChargePool&) = delete;

    // A charge at the point with the velocity: seconds is a grenade's fuse or a mine's life.
    // unused is kept for the callers' sake.
    kxCharge* Create(const kxShooter& shooter, const kxVector3& position, const kxVector3& velocity, float seconds,
                     float unused);
    // Out of the scene (its body goes), back to the free list (once).
    void Release(kxCharge* charge);

    kxChargeKind GetKind() const { return m_kind; }
    const kxProjectileServices& GetServices() const { return m_services; }
    kxExplosionPool* GetExplosions() const { return m_explosions; }
    kxStaticMeshInstance* GetModel() const { return m_model.get(); }
    const std::vector<kxString>& GetHitSoundNames() const { return m_hitSounds; }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxChargeKind m_kind;
    kxProjectileServices m_services;
    kxExplosionPool* m_explosions;
    std::unique_ptr<kxStaticMeshInstance> m_model;
    std::vector<kxString> m_hitSounds;
    kxEffectPool<kxCharge> m_pool{kxPoolOrder::LastReleasedFirst};
};
