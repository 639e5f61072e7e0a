// The messages the physics world sends to the owners of collision objects.
//
// Physics talks to game code only through these: kxPhysicsWorld's collision pass hands each
// record to the owner entity's HandleMessage(type id, &record, sizeof record, 0). Owners answer
// by writing into the record: clearing `keep` vetoes a pair (kxCollisionCull, kxCollision), a
// contact point (kxContact) or a triangle (kxTriangleContact), and the surface fields of
// kxContact choose the friction, bounce and softness of that one contact.
//
// The one thing to know: the records are only valid during the call. The objects, bodies and
// owners they name may be destroyed by the handler itself (that is deferred safely by the
// world), but must not be kept.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"

#include <cstdint>

class kxEntity;
class kxPhysicsObject;
class kxRigidBody;
class kxContactJoint;

KX_TYPE_RECORD(kxCollisionCull)
KX_TYPE_RECORD(kxCollision)
KX_TYPE_RECORD(kxContact)
KX_TYPE_RECORD(kxTriangleContact)
KX_TYPE_RECORD(kxPhysicsForce)

// Sent to each owner of a candidate pair before any test; clearing keep drops the pair.
struct kxCollisionCull
{
    kxPhysicsObject* thisObject;
    kxPhysicsObject* otherObject;
    uint8_t keep;
};

// Sent to the owners of a pair that touches; clearing keep drops the whole pair.
struct kxCollision
{
    kxPhysicsObject* thisObject;
    kxPhysicsObject* otherObject;
    uint8_t keep;
};

// One contact point, sent to both owners. The receiving owner's copy has its own object first
// and the normal pointing as it does for its object. A handler that returns non-zero may move
// the point (position, normal, depth) and veto it (keep, goOn); whatever it returns, its
// not-moved and surface fields take part in making the joint.
struct kxContact
{
    kxPhysicsObject* thisObject;
    kxPhysicsObject* otherObject;
    kxRigidBody* thisBody;
    kxRigidBody* otherBody;
    kxEntity* thisOwner;
    kxEntity* otherOwner;
    kxVector3 position;
    kxVector3 normal;
    float depth;
    uint8_t keep;                // 0: no joint from this point
    uint8_t goOn;                // 0 together with keep 0: skip the pair's remaining points
    int32_t notMoved;            // 1: leave this object's body out of the joint
    uint8_t otherNotMoved;       // 1: leave the other object's body out of the joint
    kxVector3 frictionDirection; // (0, 0, 0) = none
    float friction;              // multiplied with the other copy's
    float secondFriction;        // carried, not applied
    float slip;                  // the rest are added to the other copy's values
    float slipAcross;
    float softErp;
    float softCfm;
    float bounce;
    float bounceVelocity; // multiplied with the other copy's
};

// Sent by a triangle mesh for each triangle ODE meets, to the mesh's owner first and then to
// the other object's owner; clearing keep rejects the triangle.
struct kxTriangleContact
{
    kxPhysicsObject* thisObject;
    kxPhysicsObject* otherObject;
    int32_t triangleIndex;
    uint8_t keep;
};

// Sent after each step, for each contact joint of that step, to the joint's force receivers
// (owners that accept this type and saw kxCollision for the pair).
struct kxPhysicsForce
{
    kxContactJoint* joint;
    float stepLength;
    kxVector3 force1;
    kxVector3 torque1;
    kxVector3 force2;
    kxVector3 torque2;
};
