/*
 * Each object drives one ODE body: placement, velocities and forces go straight through to it,
 * while mass values take a detour. The mass setters edit a private record, and WriteMass then
 * decides whether ODE gets it. The inertia setters multiply by the mass already stored there, so
 * the mass must be set first. Construction and destruction keep the ODE body, the world's record
 * and the listener's back pointer in step. The offset variant at the end converts between a
 * reference point and ODE's origin.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/physics/PhysicsOde.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cstddef>

// CopyMass moves doubles field by field; an ODE built with single precision stops here, because
// its dMass is smaller.
static_assert(sizeof(kxMassRecord) == sizeof(dMass), "mass record layout");
static_assert(offsetof(kxMassRecord, centre) == offsetof(dMass, c), "mass record layout");
static_assert(offsetof(kxMassRecord, inertia) == offsetof(dMass, I), "mass record layout");

namespace
{
constexpr double kTwelfth = 0.083333336f; // 1 / 12 as a float

void CopyMass(const dMass& from, kxMassRecord& to)
{
    to.mass = from.mass;
    std::copy(from.c, from.c + 4, to.centre);
    std::copy(from.I, from.I + 12, to.inertia);
}

void CopyMass(const kxMassRecord& from, dMass& to)
{
    to.mass = from.mass;
    std::copy(from.centre, from.centre + 4, to.c);
    std::copy(from.inertia, from.inertia + 12, to.I);
}
} // namespace

// ODE gives a new body mass 1 and unit inertia. Copying that into m_mass means that a first
// partial change, such as SetMass alone, still makes a physical record. The world hears of the
// body last, when it is complete.
kxRigidBody::kxRigidBody(kxPhysicsWorld* world) : m_world(world)
{
    m_body = dBodyCreate(world->GetOdeWorld());
    dBodySetData(m_body, this);
    dBodyDisable(m_body);
    dMass mass;
    dBodyGetMass(m_body, &mass);
    CopyMass(mass, m_mass);
    world->AddBody(this);
}

// The listener is let go first, while m_body still exists; then the ODE body is destroyed or
// handed to the world. After ForgetWorld both pointers are null and only the listener link is left
// to clear.
kxRigidBody::~kxRigidBody()
{
    const bool colliding = m_world && m_world->IsColliding();
    if (m_listener)
    {
        // During a pass ODE forbids detaching geoms; the deferred body destruction does it.
        if (!colliding && m_body)
            m_listener->SetBody(nullptr);
        // Cleared even during a pass, when the geoms stay attached, so that the listener keeps no
        // pointer to this dead object.
        m_listener->m_listenedBy = nullptr;
        m_listener = nullptr;
    }
    if (!m_world)
        return;
    if (colliding)
        m_world->DeferBodyDestroy(m_body);
    else
        dBodyDestroy(m_body);
    m_body = nullptr;
    m_world->RemoveBody(this);
}

// The null m_world stops the destructor from destroying the body a second time; IsEnabled,
// IsConnectedTo and WriteMass test for the null m_body.
void kxRigidBody::ForgetWorld()
{
    if (m_body)
        dBodyDestroy(m_body);
    m_body = nullptr;
    m_world = nullptr;
}

// Keeps both directions in step, m_listener here and m_listenedBy there. Null only detaches;
// passing the current listener detaches and attaches it again.
void kxRigidBody::SetListener(kxPhysicsObject* object)
{
    if (m_listener)
    {
        m_listener->SetBody(nullptr);
        m_listener->m_listenedBy = nullptr;
    }
    m_listener = object;
    if (object)
    {
        object->SetBody(this);
        object->m_listenedBy = this;
    }
}

kxPhysicsObject* kxRigidBody::GetListener() const
{
    return m_listener;
}

void kxRigidBody::SetLinearVelocity(const kxVector3& velocity)
{
    dBodySetLinearVel(m_body, velocity.x, velocity.y, velocity.z);
}

kxVector3 kxRigidBody::GetRelativePointVelocity(const kxVector3& point) const
{
    dVector3 velocity;
    dBodyGetRelPointVel(m_body, point.x, point.y, point.z, velocity);
    return kxOde::ToVector(velocity);
}

kxVector3 kxRigidBody::GetLinearVelocity() const
{
    return kxOde::ToVector(dBodyGetLinearVel(m_body));
}

void kxRigidBody::SetAngularVelocity(const kxVector3& velocity)
{
    dBodySetAngularVel(m_body, velocity.x, velocity.y, velocity.z);
}

kxVector3 kxRigidBody::GetAngularVelocity() const
{
    return kxOde::ToVector(dBodyGetAngularVel(m_body));
}

void kxRigidBody::SetPosition(const kxVector3& position)
{
    dBodySetPosition(m_body, position.x, position.y, position.z);
}

kxVector3 kxRigidBody::GetPosition() const
{
    return kxOde::ToVector(dBodyGetPosition(m_body));
}

void kxRigidBody::SetOrientation(const kxQuaternion& orientation)
{
    dQuaternion q;
    kxOde::FromQuaternion(orientation, q);
    dBodySetQuaternion(m_body, q);
}

kxQuaternion kxRigidBody::GetOrientation() const
{
    return kxOde::ToQuaternion(dBodyGetQuaternion(m_body));
}

void kxRigidBody::GetTransform(kxMatrix4& out) const
{
    kxRigidBody::GetRotation(out);
    out.SetRow(3, kxOde::ToVector(dBodyGetPosition(m_body)));
    out.m[3][3] = 1.0f;
}

void kxRigidBody::GetRotation(kxMatrix4& out) const
{
    kxOde::ToRotationRows(dBodyGetRotation(m_body), out);
}

void kxRigidBody::SetTransform(const kxMatrix4& transform)
{
    SetRotation(transform);
    dBodySetPosition(m_body, transform.m[3][0], transform.m[3][1], transform.m[3][2]);
}

void kxRigidBody::SetRotation(const kxMatrix4& rotation)
{
    dMatrix3 odeRotation;
    kxOde::FromRotationRows(rotation, odeRotation);
    dBodySetRotation(m_body, odeRotation);
}

// ODE keeps every body's centre of mass at the body's origin and aborts on a record that is
// not a physical mass (zero mass, inertia that is not positive definite). The owner's values
// stay in m_mass; ODE gets them, centred, whenever they describe a real mass, and otherwise
// keeps the last one that did.
void kxRigidBody::WriteMass()
{
    if (!m_body)
        return;
    dMass mass;
    CopyMass(m_mass, mass);
    mass.c[0] = mass.c[1] = mass.c[2] = 0.0;
    bool physical = mass.mass > 0.0;
    if (physical)
    {
        // Positive definite 3 x 3 (Sylvester): leading minors above 0.
        const double* I = mass.I;
        // Rows have 4 elements, so the tensor sits at 0 to 2, 4 to 6 and 8 to 10. A diagonal of 2,
        // 3, 4 gives the minors 2, 6, 24 and passes; 2, 0, 4 gives 2, 0, 0 and is held back. A NaN
        // minor fails its comparison too.
        const double m1 = I[0];
        const double m2 = I[0] * I[5] - I[1] * I[4];
        const double m3 = I[0] * (I[5] * I[10] - I[6] * I[9]) - I[1] * (I[4] * I[10] - I[6] * I[8]) +
                          I[2] * (I[4] * I[9] - I[5] * I[8]);
        physical = m1 > 0.0 && m2 > 0.0 && m3 > 0.0;
    }
    if (physical)
        dBodySetMass(m_body, &mass);
}

void kxRigidBody::SetMass(float mass)
{
    m_mass.mass = mass;
    WriteMass();
}

float kxRigidBody::GetMass() const
{
    return static_cast<float>(m_mass.mass);
}

void kxRigidBody::SetCenterOfMass(const kxVector3& centre)
{
    m_mass.centre[0] = centre.x;
    m_mass.centre[1] = centre.y;
    m_mass.centre[2] = centre.z;
    m_mass.centre[3] = 0.0;
    WriteMass();
}

kxVector3 kxRigidBody::GetCenterOfMass() const
{
    return kxOde::ToVector(m_mass.centre);
}

// Each axis takes the squares of the other two lengths. Half extents 1, 2, 3 give lengths 2, 4, 6
// and squares 4, 16, 36; at mass 12 the diagonal is about 52, 40, 20. Off-diagonal elements are
// not touched.
kxVector3 kxRigidBody::SetBoxInertia(const kxVector3& halfExtents)
{
    const float lx = 2.0f * halfExtents.x;
    const float ly = 2.0f * halfExtents.y;
    const float lz = 2.0f * halfExtents.z;
    const kxVector3 squares(lx * lx, ly * ly, lz * lz);
    const double m = m_mass.mass;
    m_mass.inertia[0] = m * (squares.y + squares.z) * kTwelfth;
    m_mass.inertia[5] = m * (squares.x + squares.z) * kTwelfth;
    m_mass.inertia[10] = m * (squares.x + squares.y) * kTwelfth;
    WriteMass();
    return squares;
}

float kxRigidBody::SetSphereInertia(float radius)
{
    const float value = radius * (radius * static_cast<float>(m_mass.mass)) * 0.4f;
    m_mass.inertia[0] = m_mass.inertia[5] = m_mass.inertia[10] = value;
    WriteMass();
    return value;
}

// For a box, v must hold sums of two squared lengths, not the squares SetBoxInertia returns: (52,
// 40, 20) for a box of 2 by 4 by 6.
void kxRigidBody::SetInertiaDiagonal(const kxVector3& v)
{
    const double m = m_mass.mass;
    m_mass.inertia[0] = m * v.x * kTwelfth;
    m_mass.inertia[5] = m * v.y * kTwelfth;
    m_mass.inertia[10] = m * v.z * kTwelfth;
    WriteMass();
}

// ODE adds up forces and torques and clears them after each world step, so a lasting push needs a
// call before every step.
void kxRigidBody::AddTorque(const kxVector3& torque)
{
    dBodyAddTorque(m_body, torque.x, torque.y, torque.z);
}

void kxRigidBody::AddRelativeTorque(const kxVector3& torque)
{
    dBodyAddRelTorque(m_body, torque.x, torque.y, torque.z);
}

void kxRigidBody::AddForceAtPosition(const kxVector3& force, const kxVector3& position)
{
    dBodyAddForceAtPos(m_body, force.x, force.y, force.z, position.x, position.y, position.z);
}

void kxRigidBody::AddForce(const kxVector3& force)
{
    dBodyAddForce(m_body, force.x, force.y, force.z);
}

// The force is in body coordinates, but ODE takes the position in world coordinates.
void kxRigidBody::AddRelativeForceAtPosition(const kxVector3& force, const kxVector3& position)
{
    dBodyAddRelForceAtPos(m_body, force.x, force.y, force.z, position.x, position.y, position.z);
}

void kxRigidBody::AddRelativeForce(const kxVector3& force)
{
    dBodyAddRelForce(m_body, force.x, force.y, force.z);
}

void kxRigidBody::Enable()
{
    dBodyEnable(m_body);
}

void kxRigidBody::Disable()
{
    dBodyDisable(m_body);
}

bool kxRigidBody::IsEnabled() const
{
    return m_body && dBodyIsEnabled(m_body);
}

void kxRigidBody::EnableGravity()
{
    dBodySetGravityMode(m_body, 1);
}

void kxRigidBody::DisableGravity()
{
    dBodySetGravityMode(m_body, 0);
}

bool kxRigidBody::IsConnectedTo(const kxRigidBody* other) const
{
    if (!other || !m_body || !other->m_body)
        return false;
    return dAreConnectedExcluding(m_body, other->m_body, dJointTypeContact) != 0;
}

// ---- kxOffsetRigidBody -------------------------------------------------------------------

kxOffsetRigidBody::kxOffsetRigidBody(kxPhysicsWorld* world) : kxRigidBody(world) {}

// Turns the offset from body to world coordinates with the current orientation. Row 3 is zeroed so
// that no translation joins in.
kxVector3 kxOffsetRigidBody::RotatedOffset() const
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, GetOrientation());
    rotation.SetRow(3, kxVector3::Zero);
    return m_offset.Transform(rotation);
}

// Uses the orientation of this moment, so set the orientation first. Unrotated and with offset (0,
// -0.5, 0), placing at (10, 2, 0) puts ODE's origin at (10, 1.5, 0), and GetPosition gives (10, 2,
// 0) back.
void kxOffsetRigidBody::SetPosition(const kxVector3& position)
{
    kxRigidBody::SetPosition(position + RotatedOffset());
}

kxVector3 kxOffsetRigidBody::GetPosition() const
{
    m_referencePoint = kxRigidBody::GetPosition() - RotatedOffset();
    return m_referencePoint;
}

// Row 3 is the point saved by the last GetPosition call, not one worked out here, so call
// GetPosition first once the body has moved.
void kxOffsetRigidBody::GetTransform(kxMatrix4& out) const
{
    GetRotation(out);
    out.SetRow(3, m_referencePoint);
    out.m[3][3] = 1.0f;
}

void kxOffsetRigidBody::SetTransform(const kxMatrix4& transform)
{
    SetRotation(transform);
    kxRigidBody::SetPosition(transform.GetTranslation());
}
