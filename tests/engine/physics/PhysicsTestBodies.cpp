// Rigid bodies and joints.
#include "PhysicsTestSupport.h"

#include "engine/physics/PhysicsJoint.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cfloat>
#include <cmath>

// A new body starts disabled, and ODE leaves disabled bodies out of a step, so the height must
// still be exactly 5 after the first one. The second step differs only by the Enable call, which
// shows that sleep alone held the body.
TEST(PhysicsTestBodies, NewBodyIsAsleepAndStaysPutUntilWoken)
{
    PhysicsScene scene;
    kxRigidBody body(&scene.world);
    EXPECT_FALSE(body.IsEnabled());
    EXPECT_FALSE(body.IsTracked());
    body.SetPosition({0.0f, 5.0f, 0.0f});
    scene.world.Step(0.1f);
    EXPECT_EQ(body.GetPosition().y, 5.0f);
    body.Enable();
    scene.world.Step(0.1f);
    EXPECT_LT(body.GetPosition().y, 5.0f);
}

TEST(PhysicsTestBodies, MassAndInertiaChangeOnlyTheNamedValues)
{
    PhysicsScene scene;
    kxRigidBody body(&scene.world);
    body.SetMass(12.0f);
    // The argument holds half extents: each is doubled and squared, so 1 comes back as 4. The
    // inertia about an axis is mass / 12 times the sum of the other two squares, here 12 / 12 * (4
    // + 4) = 8.
    const kxVector3 squares = body.SetBoxInertia({1.0f, 1.0f, 1.0f});
    EXPECT_EQ(squares, kxVector3(4.0f, 4.0f, 4.0f));
    const kxMassRecord& mass = body.GetMassRecord();
    // These are the diagonal elements of ODE's inertia matrix, whose rows are four values apart.
    for (int i : {0, 5, 10})
        EXPECT_NEAR(mass.inertia[i], 8.0, 1e-5) << i;

    body.SetMass(1.0f);
    // A solid sphere has 0.4 * mass * radius squared, so 0.4 * 1 * 4 = 1.6. The mass in force at
    // the call is used, so SetMass has to come first.
    EXPECT_FLOAT_EQ(body.SetSphereInertia(2.0f), 1.6f);
    body.SetMass(2.0f); // keeps the inertia of mass 1
    EXPECT_NEAR(mass.inertia[0], 1.6, 1e-6);
    EXPECT_EQ(body.GetMass(), 2.0f);
    dMass odeMass;
    dBodyGetMass(body.GetOdeBody(), &odeMass);
    EXPECT_EQ(odeMass.mass, 2.0);
    EXPECT_NEAR(odeMass.I[0], 1.6, 1e-6);

    // Each value is scaled by mass / 12: with mass 2, 12 becomes 2, 24 becomes 4 and 36 becomes 6.
    body.SetInertiaDiagonal({12.0f, 24.0f, 36.0f});
    EXPECT_NEAR(mass.inertia[0], 2.0, 1e-5);
    EXPECT_NEAR(mass.inertia[5], 4.0, 1e-5);
    EXPECT_NEAR(mass.inertia[10], 6.0, 1e-5);

    // Values ODE cannot hold are kept for the owner without breaking the body.
    body.SetCenterOfMass({0.0f, -0.5f, 0.0f});
    EXPECT_EQ(body.GetCenterOfMass(), kxVector3(0.0f, -0.5f, 0.0f));
    // ODE requires a positive mass and a centre of mass at the body's origin. The zero therefore
    // stays in the record, while ODE keeps the last usable mass, 2, and a centre of 0 instead of
    // -0.5.
    body.SetMass(0.0f);
    EXPECT_EQ(body.GetMass(), 0.0f);
    dBodyGetMass(body.GetOdeBody(), &odeMass);
    EXPECT_EQ(odeMass.mass, 2.0);
    EXPECT_EQ(odeMass.c[1], 0.0);
}

TEST(PhysicsTestBodies, OffsetBodyIsPlacedByItsReferencePoint)
{
    PhysicsScene scene;
    kxOffsetRigidBody body(&scene.world);
    body.SetOffset({0.0f, 0.0f, 1.0f});
    body.SetPosition({0.0f, 0.0f, 0.0f});
    // The qualified call bypasses the offset and reads the centre of mass; the plain call below
    // takes the offset off again.
    EXPECT_EQ(body.kxRigidBody::GetPosition(), kxVector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(body.GetPosition(), kxVector3(0.0f, 0.0f, 0.0f));

    // Turned a quarter about y, the offset turns with the body.
    const kxQuaternion quarter = QuaternionFromAxisAngle(kxVector3::AxisY, 1.5707964f);
    body.SetOrientation(quarter);
    body.SetPosition({5.0f, 0.0f, 0.0f});
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, quarter);
    // The quarter turn carries the unit offset from the z axis onto the x axis, so the centre lies
    // one unit from x = 5 with z near 0.
    const kxVector3 centre = kxVector3(5.0f, 0.0f, 0.0f) + kxVector3(0.0f, 0.0f, 1.0f).Rotated(rotation);
    const kxVector3 actual = body.kxRigidBody::GetPosition();
    EXPECT_NEAR(actual.x, centre.x, 1e-5f);
    EXPECT_NEAR(actual.z, centre.z, 1e-5f);
    const kxVector3 reference = body.GetPosition();
    EXPECT_NEAR(reference.x, 5.0f, 1e-5f);
    EXPECT_NEAR(reference.z, 0.0f, 1e-5f);

    kxMatrix4 transform;
    body.GetTransform(transform);
    // Reading and writing differ: GetTransform puts the reference point in row 3, but SetTransform
    // takes row 3 as the centre. Writing back an unchanged transform would thus shift the body by
    // its turned offset.
    EXPECT_EQ(transform.GetTranslation(), reference);
    transform.SetRow(3, {1.0f, 2.0f, 3.0f});
    body.SetTransform(transform); // row 3 places the centre of mass
    EXPECT_EQ(body.kxRigidBody::GetPosition(), kxVector3(1.0f, 2.0f, 3.0f));
}

TEST(PhysicsTestBodies, HingeKeepsBodiesAttached)
{
    PhysicsScene scene;
    kxRigidBody door(&scene.world);
    kxRigidBody frame(&scene.world);
    door.SetPosition({1.0f, 0.0f, 0.0f});
    frame.SetPosition({0.0f, 0.0f, 0.0f});
    frame.DisableGravity();
    door.Enable();
    frame.Enable();
    EXPECT_FALSE(door.IsConnectedTo(&frame));

    kxHingeJoint hinge(&scene.world);
    hinge.SetBodies(&door, &frame); // before Attach: only stored
    EXPECT_EQ(dJointGetBody(hinge.GetOdeJoint(), 0), nullptr);
    hinge.Attach();
    EXPECT_EQ(dJointGetBody(hinge.GetOdeJoint(), 0), door.GetOdeBody());
    // Anchor and axis are given in world space and ODE stores them relative to the attached
    // bodies, so they have to follow Attach.
    hinge.SetAnchor({0.0f, 0.0f, 0.0f});
    hinge.SetAxis(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(door.IsConnectedTo(&frame));
    EXPECT_TRUE(frame.IsConnectedTo(&door));

    // A second frame swapped in after Attach takes the place of the first at once.
    kxRigidBody frame2(&scene.world);
    frame2.DisableGravity();
    frame2.Enable();
    hinge.SetBodies(&door, &frame2);
    EXPECT_EQ(dJointGetBody(hinge.GetOdeJoint(), 1), frame2.GetOdeBody());
    EXPECT_FALSE(door.IsConnectedTo(&frame));
    // The new body needs its own relative anchor, so the anchor is set again after the swap.
    hinge.SetAnchor({0.0f, 0.0f, 0.0f});

    // The door swings down about the anchor and stays one unit from it.
    for (int i = 0; i < 75; ++i)
    {
        scene.world.Step(1.0f / 75.0f);
        // The distance is taken to frame2, not to the origin, because frame2 has no gravity but
        // can still be pulled along by the door.
        const kxVector3 p = door.GetPosition() - frame2.GetPosition();
        ASSERT_NEAR(VectorLength(p), 1.0f, 0.02f) << "step " << i;
    }
    EXPECT_LT(door.GetPosition().y, -0.5f);

    hinge.SetLimits({1, -0.5f, 0.5f});
    EXPECT_NEAR(dJointGetHingeParam(hinge.GetOdeJoint(), dParamLoStop), -0.5, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(hinge.GetOdeJoint(), dParamHiStop), 0.5, 1e-6);
    // The new low stop, 1.0, is above the old high stop, 0.5, so this checks that both values
    // arrive even when the ranges do not overlap.
    hinge.SetLimits({1, 1.0f, 2.0f}); // entirely above the old range
    EXPECT_NEAR(dJointGetHingeParam(hinge.GetOdeJoint(), dParamLoStop), 1.0, 1e-6);
    // With 0 in the first field the given range is ignored and both stops open fully.
    hinge.SetLimits({0, 1.0f, 2.0f});
    EXPECT_EQ(dJointGetHingeParam(hinge.GetOdeJoint(), dParamLoStop), -FLT_MAX);
    EXPECT_EQ(dJointGetHingeParam(hinge.GetOdeJoint(), dParamHiStop), FLT_MAX);
}

TEST(PhysicsTestBodies, ContactJointsDoNotConnectBodies)
{
    PhysicsScene scene;
    scene.world.SetGravity(kxVector3::Zero);
    kxPhysicsSphere a(1.0f);
    kxPhysicsSphere b(1.0f);
    kxRigidBody bodyA(&scene.world);
    kxRigidBody bodyB(&scene.world);
    GiveBody(bodyA, a, {0.0f, 0.0f, 0.0f});
    GiveBody(bodyB, b, {1.5f, 0.0f, 0.0f});
    a.AddToWorld(&scene.world);
    b.AddToWorld(&scene.world);
    scene.world.Collide();
    // The centres are 1.5 apart and the radii add up to 2, so the spheres overlap and one contact
    // joint exists. IsConnectedTo must not count it, unlike the hinge in the test above.
    ASSERT_EQ(scene.world.GetUsedContactJoints(), 1);
    EXPECT_FALSE(bodyA.IsConnectedTo(&bodyB));
    scene.world.Step(0.01f);
}

TEST(PhysicsTestBodies, ListenerFollowsTheBody)
{
    PhysicsScene scene;
    kxPhysicsSphere ball(1.0f);
    kxPhysicsSphere other(1.0f);
    kxRigidBody body(&scene.world);
    body.SetListener(&ball);
    EXPECT_EQ(body.GetListener(), &ball);
    EXPECT_EQ(ball.GetRigidBody(), &body);
    body.SetPosition({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(ball.GetPosition(), kxVector3(1.0f, 2.0f, 3.0f));
    // A body has one listener, so taking a new one must also clear the old object's link back to
    // the body.
    body.SetListener(&other);
    EXPECT_EQ(ball.GetRigidBody(), nullptr);
    EXPECT_EQ(other.GetRigidBody(), &body);
    {
        kxPhysicsSphere shortLived(1.0f);
        body.SetListener(&shortLived);
    }
    // The listener was destroyed at the end of the inner scope, and the body must have dropped its
    // pointer by then.
    EXPECT_EQ(body.GetListener(), nullptr);
}
