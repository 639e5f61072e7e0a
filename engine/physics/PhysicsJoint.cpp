/*
 * Wraps ODE joints so that bodies may be set before or after attaching: until Attach sets the flag
 * the bodies are only stored, and afterwards each SetBodies passes them on to ODE. A hinge
 * registers with its world when made and unregisters when destroyed, unless the world went first.
 */
#include "engine/physics/PhysicsJoint.h"

#include "engine/physics/PhysicsOde.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <cfloat>

namespace
{
dBodyID OdeBody(kxRigidBody* body)
{
    // ODE takes a null body as the static environment, so a joint with one body hangs from the
    // world.
    return body ? body->GetOdeBody() : nullptr;
}
} // namespace

void kxPhysicsJoint::SetBodies(kxRigidBody* body1, kxRigidBody* body2)
{
    m_body1 = body1;
    m_body2 = body2;
    if ((m_flags & FlagAttached) && m_joint)
        dJointAttach(m_joint, OdeBody(m_body1), OdeBody(m_body2));
}

void kxPhysicsJoint::Attach()
{
    if (m_flags & FlagAttached)
        return;
    m_flags |= FlagAttached;
    if (m_joint)
        dJointAttach(m_joint, OdeBody(m_body1), OdeBody(m_body2));
}

kxHingeJoint::kxHingeJoint(kxPhysicsWorld* world) : m_world(world)
{
    m_joint = dJointCreateHinge(world->GetOdeWorld(), nullptr);
    dJointSetData(m_joint, this);
    world->RegisterHinge(this);
}

kxHingeJoint::~kxHingeJoint()
{
    // After ForgetWorld the ODE joint is already destroyed; destroying it again here would use
    // freed memory.
    if (!m_world)
        return;
    m_world->UnregisterHinge(this);
    if (m_joint)
        dJointDestroy(m_joint);
    m_joint = nullptr;
}

void kxHingeJoint::ForgetWorld()
{
    m_joint = nullptr;
    m_world = nullptr;
}

void kxHingeJoint::SetAnchor(const kxVector3& anchor)
{
    if (m_joint)
        dJointSetHingeAnchor(m_joint, anchor.x, anchor.y, anchor.z);
}

void kxHingeJoint::SetAxis(float x, float y, float z)
{
    if (m_joint)
        dJointSetHingeAxis(m_joint, x, y, z);
}

void kxHingeJoint::IgnoreVector(float, float, float) {}

void kxHingeJoint::SetLimits(const kxHingeLimits& limits)
{
    if (!m_joint)
        return;
    const double low = limits.enabled ? limits.low : -FLT_MAX;
    const double high = limits.enabled ? limits.high : FLT_MAX;
    // ODE refuses a low stop above the current high stop, so the low stop is set again once
    // the high one is in place.
    dJointSetHingeParam(m_joint, dParamLoStop, low);
    dJointSetHingeParam(m_joint, dParamHiStop, high);
    // For example, going from 0..0.5 to 1..2, the first low stop of 1 is refused, the high stop
    // becomes 2, and this call then sets 1.
    dJointSetHingeParam(m_joint, dParamLoStop, low);
}
