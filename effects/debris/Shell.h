// kxShell: an ejected cartridge case, and kxShellPool, which throws them and keeps what they
// share: the model and a ring of eight bounce sounds.
//
// The minigun throws one per bullet (vehicles/weapons/CarMiniGun.h), later the on-foot
// character's gun and the script pedestrians too. A shell is no body of the physics world: it
// integrates its own flight and bounces on the planes its sensor gathered
// (effects/debris/ShellSensor.h), playing a bounce sound on its first bounce only. It lives 30
// seconds, or 5 when it is out of view.
//
// The one thing to know: a shell holds one reference on its sensor until it is slow enough to
// stop bouncing; it gives the reference back whenever it lets the sensor go, is released or is
// thrown again, so sensors always find their way back to their pool.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"

#include <array>
#include <cstdint>
#include <memory>

class kxShellPool;
class kxShellSensor;
class kxStaticMeshInstance;
struct kxRenderPass;

class kxShell : public kxEntity
{
    KX_ENTITY_CLASS(kxShell, kxEntity)
public:
    static constexpr float kLife = 30.0f;
    // Bit of the flags: the bounce sound is still to be played.
    static constexpr int32_t kFlagBounceSound = 1;

    explicit kxShell(kxShellPool* pool);

    virtual void OnGameReset();
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);

    kxShellSensor* GetSensor() const { return m_sensor; }
    const kxVector3& GetPosition() const { return m_position; }
    const kxVector3& GetVelocity() const { return m_velocity; }
    const kxQuaternion& GetRotation() const { return m_rotation; }
    float GetLife() const { return m_life; }
    int32_t GetFlags() const { return m_flags; }

private:
    friend class kxShellPool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // Gives the sensor reference back (when it holds one).
    void LetSensorGo();

    kxShellPool* m_pool;
    kxShellSensor* m_sensor = nullptr;
    kxVector3 m_position;
    kxQuaternion m_rotation;
    kxVector3 m_velocity;
    kxVector3 m_spin; // angular velocity
    float m_life = 0.0f;
    int32_t m_flags = 0;
};

class kxShellPool
{
public:
    static constexpr int32_t kBounceSoundCount = 8;

    // Loads the model and the bounce sounds: the "Audio\Shell*.WAV" files in turn, or
    // "Audio\Shell.WAV" when there is none.
    explicit kxShellPool(const kxProjectileServices& services);
    ~kxShellPool();
    kxShellPool(const kxShellPool&) = delete;
    kxShellPool& operator=(const kxShellPool&) = delete;

    // A shell in the game scene, bouncing on the sensor's planes (none: it never bounces).
    kxShell* Create(const kxVector3& position, const kxQuaternion& rotation, const kxVector3& velocity,
                    const kxVector3& spin, kxShellSensor* sensor);
    // Out of the scene, its sensor reference given back, onto the free list (once).
    void Release(kxShell* shell);

    // The next sound of the ring (none without audio).
    kxSoundChannel* NextBounceSound();
    kxStaticMeshInstance* GetModel() const { return m_model.get(); }
    kxVector3 GetGravity() const;
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxProjectileServices m_services;
    std::unique_ptr<kxStaticMeshInstance> m_model;
    std::array<kxSoundChannelPtr, kBounceSoundCount> m_bounceSounds;
    int32_t m_nextBounceSound = 0;
    kxEffectPool<kxShell> m_pool{kxPoolOrder::LastReleasedFirst};
};
