// kxDetector: a passive sphere in the game's physics world, for a while or for good.
//
// Pedestrians drop one to mark a frightening spot for a few seconds (Create); characters and
// script pedestrians carry one as a member and place it themselves. Others notice it only
// through the collision categories it is given; it sends and answers nothing.
//
// The one thing to know: the sphere joins the physics world when the detector is built,
// whether or not the detector ever enters a scene. A life of exactly -1 means no limit: such a
// detector also survives kxGameReset; any other ends when its life runs below 0 or at a reset.
// Not pooled. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

#include <cstdint>

class kxPhysicsWorld;
class kxScene;

class kxDetector : public kxEntity
{
    KX_ENTITY_CLASS(kxDetector, kxEntity)
public:
    static constexpr float kNoLimit = -1.0f;

    // A detector with that life in the scene, its sphere at the position with the radius and
    // bits. Without a physics world the sphere stays out of any world.
    static kxDetector* Create(kxScene& scene, kxPhysicsWorld* physics, const kxVector3& position, float radius,
                              uint32_t categoryBits, uint32_t collideBits, float life);

    explicit kxDetector(kxPhysicsWorld* physics, float life = kNoLimit);
    ~kxDetector() override;
    kxDetector(const kxDetector&) = delete;
    kxDetector& operator=(const kxDetector&) = delete;

    virtual void OnGameReset();
    virtual void OnUpdate(const float& tick);

    kxPhysicsSphere& GetSphere() { return m_sphere; }
    float GetLife() const { return m_life; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxPhysicsSphere m_sphere;
    float m_life;
};
