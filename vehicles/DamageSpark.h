// kxDamageSpark: a piece of debris that flies off a car where its chassis scrapes something.
//
// A car whose body grinds along the road or a wall throws one now and then (kxCar::OnContact);
// the piece tumbles under gravity and air drag for five seconds, drawn with the car's debris
// model, and then goes back to the pool.
//
// The one thing to know: pieces are pooled for the whole program run. A released piece leaves
// its scene without being destroyed and waits on one free list (the last released is reused
// first); the pool owns every piece. A piece draws its car's model only while that car is still
// in the scene, and releases itself as soon as the car is gone. Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <cstdint>

class kxScene;
class kxStaticMeshInstance;
struct kxRenderPass;

class kxDamageSpark : public kxEntity
{
    KX_ENTITY_CLASS(kxDamageSpark, kxEntity)
public:
    static constexpr float kLife = 5.0f;

    // A piece from the free list, or a new one, flying from the point at the velocity and
    // added to the scene.
    static kxDamageSpark* Create(kxScene* scene, int32_t ownerCarId, kxStaticMeshInstance* model,
                                 const kxVector3& position, const kxVector3& velocity);
    // Pieces made so far and pieces waiting on the free list.
    static int32_t PoolCount();
    static int32_t FreeCount();

    kxDamageSpark() = default;

    // Out of the scene (not destroyed) and onto the free list; once, however often called.
    virtual void Release();
    virtual void OnUpdate(float dt);
    virtual void OnRender(const kxRenderPass& pass);

    const kxVector3& GetPosition() const { return m_position; }
    const kxVector3& GetVelocity() const { return m_velocity; }
    const kxQuaternion& GetOrientation() const { return m_orientation; }
    float GetLife() const { return m_life; }
    int32_t GetOwnerCarId() const { return m_ownerCarId; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxStaticMeshInstance* m_model = nullptr; // the owner car's
    kxVector3 m_position;
    kxVector3 m_velocity;
    kxVector3 m_spin; // a unit vector: the turn rates about the three axes
    kxQuaternion m_orientation;
    int32_t m_ownerCarId = 0;
    float m_life = 0.0f;
};
