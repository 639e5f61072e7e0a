// kxRockDebris: a burst of rock pieces thrown by a blast, and kxRockDebrisPool, which throws
// them.
//
// Every explosion (effects/projectiles/Explosion.h) spawns a burst. The pieces are not bodies of
// the physics world: each integrates its own flight, falling at a quarter of gravity while it
// spins, and the burst leaves the scene when its life runs out.
//
// The one thing to know: the pieces' models are every "Models\Debris*.kxm" file, loaded once by
// the pool; with none (no video device, or no such file) Spawn throws nothing and takes no
// instance from the pool.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxRockDebrisPool;
class kxStaticMeshInstance;
class kxString;
struct kxRenderPass;

class kxRockDebris : public kxEntity
{
    KX_ENTITY_CLASS(kxRockDebris, kxEntity)
public:
    struct Piece
    {
        int32_t model = 0; // index into the pool's models
        kxVector3 position;
        kxQuaternion rotation;
        kxVector3 velocity;
        kxVector3 spin; // one rate per axis
    };

    explicit kxRockDebris(kxRockDebrisPool* pool);

    virtual void OnGameReset();
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);

    const std::vector<Piece>& GetPieces() const { return m_pieces; }
    float GetLife() const { return m_life; }

private:
    friend class kxRockDebrisPool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxRockDebrisPool* m_pool;
    float m_life = 0.0f;
    std::vector<Piece> m_pieces;
};

class kxRockDebrisPool
{
public:
    explicit kxRockDebrisPool(const kxProjectileServices& services);
    ~kxRockDebrisPool();
    kxRockDebrisPool(const kxRockDebrisPool&) = delete;
    kxRockDebrisPool& operator=(const kxRockDebrisPool&) = delete;

    // A burst of the integer part of RandomRange(minimumCount, maximumCount) pieces flying out at
    // the speed, for life seconds; with playSound the sound is played once (2-D). None when
    // there is no debris model.
    kxRockDebris* Spawn(const kxVector3& position, float life, int32_t minimumCount, int32_t maximumCount, float speed,
                        bool playSound, const kxString& soundName);
    // Out of the scene, back to the free list (once, however often called).
    void Release(kxRockDebris* burst);

    const std::vector<std::unique_ptr<kxStaticMeshInstance>>& GetModels() const { return m_models; }
    // The physics world's gravity (the game's 98.1 units/s^2 down without one).
    kxVector3 GetGravity() const;
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxProjectileServices m_services;
    std::vector<std::unique_ptr<kxStaticMeshInstance>> m_models;
    kxEffectPool<kxRockDebris> m_pool{kxPoolOrder::LastReleasedFirst};
};
