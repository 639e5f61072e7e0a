/*
 * Holds its sphere in the physics world from constructor to destructor and, given a limited life,
 * ends itself by counting update ticks. Create adjusts a sphere that has already joined the world,
 * then hands the detector to the scene.
 */
#include "effects/Detector.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "world/WorldMessages.h"

kxDetector* kxDetector::Create(kxScene& scene, kxPhysicsWorld* physics, const kxVector3& position, float radius,
                               uint32_t categoryBits, uint32_t collideBits, float life)
{
    auto* detector = new kxDetector(physics, life);
    kxPhysicsSphere& sphere = detector->GetSphere();
    sphere.SetPosition(position);
    sphere.SetRayLength(radius);
    sphere.SetCategoryBits(categoryBits);
    sphere.SetCollideBits(collideBits);
    scene.AddEntity(detector);
    return detector;
}

kxDetector::kxDetector(kxPhysicsWorld* physics, float life) : m_sphere(1.0f), m_life(life)
{
    m_sphere.AddFlags(kxPhysicsObject::FlagTestsNonSolid);
    if (physics)
        m_sphere.AddToWorld(physics);
}

kxDetector::~kxDetector()
{
    // A detector built without a physics world never joined one, so there is nothing to leave.
    if (m_sphere.HasFlags(kxPhysicsObject::FlagInWorld))
        m_sphere.RemoveFromWorld(m_sphere.GetWorld());
}

void kxDetector::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
}

void kxDetector::OnUpdate(const float& tick)
{
    if (m_life == kNoLimit)
        return;
    m_life -= tick;
    // Zero still counts as alive: a life of 0.5 with ticks of 0.25 ends on the third tick, at
    // -0.25.
    if (m_life < 0.0f)
        Destroy();
}

void kxDetector::OnGameReset()
{
    if (m_life != kNoLimit)
        Destroy();
}
