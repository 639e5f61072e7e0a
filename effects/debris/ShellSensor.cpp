#include "effects/debris/ShellSensor.h"

#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"

namespace
{
// Bounces the velocity off every plane the point is behind and pushes the point out.
void BounceOffPlanes(const std::vector<kxShellSensor::Plane>& planes, kxVector3& point, kxVector3& velocity)
{
    for (const kxShellSensor::Plane& plane : planes)
    {
        const float penetration = plane.d - plane.normal.Dot(point);
        if (penetration <= 0.0f)
            continue;
        velocity = (velocity - plane.normal * (2.0f * velocity.Dot(plane.normal))) * 0.5f;
        point += plane.normal * (penetration * 1.1f);
    }
}
} // namespace

// --- The sensor ---

kxShellSensor::kxShellSensor(kxShellSensorPool* pool) : m_pool(pool), m_sphere(kRadius)
{
    m_sphere.SetOwner(this);
    // It only looks: the geometry it meets is told nothing.
    m_sphere.AddFlags(kxPhysicsObject::FlagNonSolid);
    m_sphere.SetCategoryBits(0x10);
    m_sphere.SetCollideBits(1);
}

kxShellSensor::~kxShellSensor()
{
    m_sphere.SetOwner(nullptr);
}

void kxShellSensor::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxShellSensor::Release()
{
    if (m_references <= 0)
        return;
    if (--m_references == 0)
        m_pool->Return(this);
}

void kxShellSensor::OnUpdate(const float& dt)
{
    // The planes around where it is now.
    m_planes.clear();
    const kxProjectileServices& services = m_pool->GetServices();
    if (services.physics && services.staticGeometry)
        kxPhysicsWorld::Touches(services.physics, &m_sphere, services.staticGeometry);

    const kxVector3 gravity = services.physics ? services.physics->GetGravity() : kxVector3{0.0f, -98.1f, 0.0f};
    m_velocity += gravity * dt;
    kxVector3 next = m_sphere.GetPosition() + m_velocity * dt;
    BounceOffPlanes(m_planes, next, m_velocity);
    m_sphere.SetPosition(next);
}

void kxShellSensor::OnContact(kxContact& contact)
{
    // The surface through the contact, raised by half a unit.
    const kxVector3 normal = contact.normal;
    const kxVector3 point = contact.position + normal * 0.5f;
    m_planes.push_back({normal, normal.Dot(point)});
    contact.keep = 0;
    contact.goOn = 1;
}

// --- The pool ---

kxShellSensorPool::kxShellSensorPool(const kxProjectileServices& services) : m_services(services) {}

kxShellSensorPool::~kxShellSensorPool() = default;

kxShellSensor* kxShellSensorPool::Create(const kxVector3& position, const kxVector3& velocity)
{
    kxShellSensor* sensor = m_pool.TakeFree();
    if (!sensor)
        sensor = m_pool.Adopt(std::make_unique<kxShellSensor>(this));
    sensor->m_sphere.SetPosition(position);
    sensor->m_velocity = velocity;
    sensor->m_references = 1;
    sensor->m_planes.clear();
    // In the scene it gets its tick; it never joins the physics world's space.
    if (m_services.scene)
        m_services.scene->AddEntity(sensor);
    return sensor;
}

void kxShellSensorPool::Return(kxShellSensor* sensor)
{
    if (kxScene* scene = sensor->GetScene())
        scene->RemoveEntity(sensor);
    m_pool.Release(sensor);
}
