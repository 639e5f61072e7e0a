// The plain collision shapes: kxPhysicsPlane, kxPhysicsSphere, kxPhysicsBox, kxPhysicsRay.
//
// Each makes its ODE geom without a space and binds it to itself; everything else is the
// kxPhysicsObject interface (engine/physics/PhysicsObject.h). Game classes embed or derive from these.
//
// The one thing to know: sizes are given the engine's way, half extents for a box, while ODE
// stores full lengths; the conversion happens inside (SetBoxSize / GetBoxSize).
#pragma once

#include "engine/physics/PhysicsObject.h"

// The plane a x + b y + c z = d (ODE normalises it by the length of (a, b, c)). Planes are not
// placeable: they have no position or orientation of their own.
class kxPhysicsPlane : public kxPhysicsObject
{
public:
    kxPhysicsPlane(float a, float b, float c, float d);
    ~kxPhysicsPlane() override;
};

class kxPhysicsSphere : public kxPhysicsObject
{
public:
    explicit kxPhysicsSphere(float radius);
    ~kxPhysicsSphere() override;
};

class kxPhysicsBox : public kxPhysicsObject
{
public:
    explicit kxPhysicsBox(const kxVector3& halfExtents);
    ~kxPhysicsBox() override;
};

// A ray from its origin along its direction for its length (SetRay, SetRayLength).
class kxPhysicsRay : public kxPhysicsObject
{
public:
    explicit kxPhysicsRay(float length);
    ~kxPhysicsRay() override;
};
