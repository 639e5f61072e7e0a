// kxShellSensor: a sphere that gathers the planes of the city's static geometry around a burst
// of ejected shells, and kxShellSensorPool, which makes them.
//
// The minigun (and later the on-foot character's gun) makes a sensor every quarter second of
// fire and hands it to the shells it ejects in that time (effects/debris/Shell.h). While it is in
// the game scene it flies like the shells, and each tick it empties its plane list and meets
// the static geometry once, each contact adding the plane the shells then bounce on. So a burst
// of fire costs one sphere test per sensor per tick instead of one per shell.
//
// The one thing to know: a sensor is reference counted. Create hands the creator the first
// reference, each shell takes one, and the sensor leaves the scene for its pool when the last
// is given back (Release). Nobody holds a sensor without a reference.
#pragma once

#include "effects/particles/EffectPool.h"
#include "effects/projectiles/ProjectileServices.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <vector>

class kxShellSensorPool;
struct kxContact;

class kxShellSensor : public kxEntity
{
    KX_ENTITY_CLASS(kxShellSensor, kxEntity)
public:
    static constexpr float kRadius = 10.0f;

    // The plane n . x = d, its normal pointing out of the surface.
    struct Plane
    {
        kxVector3 normal;
        float d = 0.0f;
    };

    explicit kxShellSensor(kxShellSensorPool* pool);
    ~kxShellSensor() override;

    virtual void OnUpdate(const float& dt);
    virtual void OnContact(kxContact& contact);

    void AddReference() { ++m_references; }
    // Gives one reference back; the last one sends the sensor back to its pool.
    void Release();

    int32_t GetReferences() const { return m_references; }
    const std::vector<Plane>& GetPlanes() const { return m_planes; }
    kxVector3 GetPosition() const { return m_sphere.GetPosition(); }
    const kxVector3& GetVelocity() const { return m_velocity; }
    kxPhysicsSphere& GetSphere() { return m_sphere; }

private:
    friend class kxShellSensorPool;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxShellSensorPool* m_pool;
    kxPhysicsSphere m_sphere;
    int32_t m_references = 0;
    kxVector3 m_velocity;
    std::vector<Plane> m_planes;
};

class kxShellSensorPool
{
public:
    explicit kxShellSensorPool(const kxProjectileServices& services);
    ~kxShellSensorPool();
    kxShellSensorPool(const kxShellSensorPool&) = delete;
    kxShellSensorPool& operator=(const kxShellSensorPool&) = delete;

    // A sensor at the point with the velocity, holding one reference (the caller's), in the
    // game scene.
    kxShellSensor* Create(const kxVector3& position, const kxVector3& velocity);

    const kxProjectileServices& GetServices() const { return m_services; }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    friend class kxShellSensor;
    // The last reference went: out of the scene and back to the free list.
    void Return(kxShellSensor* sensor);

    kxProjectileServices m_services;
    kxEffectPool<kxShellSensor> m_pool{kxPoolOrder::LastReleasedFirst};
};
