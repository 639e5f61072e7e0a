/*
 * Makes one ODE geom for each plain shape, outside any space, and hands it to SetGeom, which takes
 * ownership; ODE must be initialised before the first geom is made.
 */
#include "engine/physics/PhysicsShapes.h"

#include "engine/physics/PhysicsOde.h"

kxPhysicsPlane::kxPhysicsPlane(float a, float b, float c, float d)
{
    kxOde::EnsureInitialised();
    SetGeom(dCreatePlane(nullptr, a, b, c, d));
}

kxPhysicsPlane::~kxPhysicsPlane() = default;

kxPhysicsSphere::kxPhysicsSphere(float radius)
{
    kxOde::EnsureInitialised();
    SetGeom(dCreateSphere(nullptr, radius));
}

kxPhysicsSphere::~kxPhysicsSphere() = default;

kxPhysicsBox::kxPhysicsBox(const kxVector3& halfExtents)
{
    kxOde::EnsureInitialised();
    // Half extents double into full side lengths: 0.5 becomes 1.0.
    SetGeom(dCreateBox(nullptr, 2.0 * halfExtents.x, 2.0 * halfExtents.y, 2.0 * halfExtents.z));
}

kxPhysicsBox::~kxPhysicsBox() = default;

kxPhysicsRay::kxPhysicsRay(float length)
{
    kxOde::EnsureInitialised();
    SetGeom(dCreateRay(nullptr, length));
}

kxPhysicsRay::~kxPhysicsRay() = default;
