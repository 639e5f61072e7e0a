// Collision objects: shapes, the convention change at the ODE boundary, wrapping, triangle
// meshes, sub-spaces and the queries.
#include "PhysicsTestSupport.h"

#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/PhysicsTriMesh.h"
#include "tests/support/FileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Compares element by element; the text in what and the indices tell a failing caller which matrix
// and which element differ.
void ExpectMatrixNear(const kxMatrix4& a, const kxMatrix4& b, float tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

// Two triangles making the square x, z in [-10, 10] at height y (normal up).
void FillSquare(kxPhysicsTriMesh& mesh, float y)
{
    mesh.Vertices() = {{-10.0f, y, -10.0f}, {10.0f, y, -10.0f}, {10.0f, y, 10.0f}, {-10.0f, y, 10.0f}};
    // The winding gives the upward normal: for (0, 2, 1), (20, 0, 20) cross (20, 0, 0) is (0, 400,
    // 0). Triangle 0 covers the half where x is greater than z, triangle 1 the other half; later
    // tests choose their positions by this.
    mesh.Triangles() = {{0, 2, 1, 0}, {0, 3, 2, 0}};
    // Comes after both arrays are filled, so that the data is built from the finished mesh.
    mesh.BuildData();
}

// Identity alone would not reveal a transposed matrix, as it equals its own transpose. The turns
// about skewed axes fill all nine rotation elements with differing values, so a swapped row and
// column or a wrong sign shows up.
const kxQuaternion kTurns[] = {
    kxQuaternion::Identity,
    QuaternionFromAxisAngle(kxVector3::AxisY, 1.5707964f),
    QuaternionFromAxisAngle(kxVector3(1.0f, 2.0f, -0.5f).Normalized(), 0.7f),
    QuaternionFromAxisAngle(kxVector3(-0.3f, 0.1f, 0.9f).Normalized(), 2.9f),
};
} // namespace

TEST(PhysicsTestShapes, ConventionRoundTripThroughOde)
{
    PhysicsScene scene;
    for (const kxQuaternion& q : kTurns)
    {
        kxMatrix4 expected;
        MatrixFromQuaternion(expected, q);
        expected.SetRow(3, {1.0f, -2.0f, 3.0f});

        // Quaternions: the geom returns q or -q, the body q itself.
        kxPhysicsBox box({1.0f, 1.0f, 1.0f});
        box.SetOrientation(q);
        const kxQuaternion back = box.GetOrientation();
        // An ODE geom holds a rotation matrix and derives the quaternion from it, which loses the
        // sign; q and -q are the same rotation. The dot product picks the sign that makes the
        // components comparable.
        const float sign = back.Dot(q) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-6f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-6f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-6f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-6f);
        // Starting from identity gives the last row and column known values, whichever elements
        // the call writes.
        kxMatrix4 rotation = kxMatrix4::Identity;
        box.GetRotationMatrix(rotation);
        kxMatrix4 expectedRotation = expected;
        expectedRotation.SetRow(3, kxVector3::Zero);
        ExpectMatrixNear(rotation, expectedRotation, 1e-6f, "geom rotation");

        // Matrices: what goes in row-vector form comes back in it, translation in row 3.
        box.SetTransform(expected);
        kxMatrix4 transform;
        box.GetTransform(transform);
        ExpectMatrixNear(transform, expected, 1e-6f, "geom transform");

        kxRigidBody body(&scene.world);
        body.SetOrientation(q);
        const kxQuaternion bodyQ = body.GetOrientation();
        EXPECT_NEAR(bodyQ.x, q.x, 1e-6f);
        EXPECT_NEAR(bodyQ.y, q.y, 1e-6f);
        EXPECT_NEAR(bodyQ.z, q.z, 1e-6f);
        EXPECT_NEAR(bodyQ.w, q.w, 1e-6f);
        body.SetTransform(expected);
        body.GetTransform(transform);
        ExpectMatrixNear(transform, expected, 1e-6f, "body transform");

        // The meaning, not only the storage: a force along the body's own x axis moves the body
        // along row 0 of its engine matrix.
        body.SetOrientation(q);
        body.Enable();
        // Without this, gravity would add -10 to the y velocity during the one-second step.
        body.DisableGravity();
        body.AddRelativeForce({1.0f, 0.0f, 0.0f});
        // A force of 1 for one second on a new body of mass 1 gives a speed of 1, so the velocity
        // can be compared directly with the unit-length row 0.
        scene.world.Step(1.0f);
        const kxVector3 velocity = body.GetLinearVelocity();
        EXPECT_NEAR(velocity.x, expected.m[0][0], 1e-5f);
        EXPECT_NEAR(velocity.y, expected.m[0][1], 1e-5f);
        EXPECT_NEAR(velocity.z, expected.m[0][2], 1e-5f);
    }
}

TEST(PhysicsTestShapes, ShapeSizesAreGivenTheEngineWay)
{
    kxPhysicsBox box({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(box.GetBoxSize(), kxVector3(1.0f, 2.0f, 3.0f));
    // Box sizes are half extents, so the unrotated bounds repeat them unchanged. ODE itself works
    // with full side lengths.
    EXPECT_EQ(box.GetBoundingBox().halfExtents, kxVector3(1.0f, 2.0f, 3.0f));
    box.SetBoxSize({0.5f, 0.25f, 4.0f});
    EXPECT_EQ(box.GetBoxSize(), kxVector3(0.5f, 0.25f, 4.0f));
    // The bounds of a model that did not load, or numbers from a damaged file: the physics
    // library would stop the process; the box keeps its size and the log says so.
    const float nan = std::nanf("");
    for (const kxVector3 unusable : {kxVector3(-1e30f, -1e30f, -1e30f), kxVector3(1.0f, -0.5f, 1.0f),
                                     kxVector3(nan, 1.0f, 1.0f), kxVector3(1.0f, 1.0f, INFINITY)})
    {
        // A fresh capture for each value, so the count of 1 below means one message per rejected
        // size.
        kxLogCapture log;
        box.SetBoxSize(unusable);
        // One bad component rejects the whole size; the usable components are not taken over
        // either.
        EXPECT_EQ(box.GetBoxSize(), kxVector3(0.5f, 0.25f, 4.0f));
        EXPECT_EQ(log.CountContaining(kxString("are not usable")), 1);
    }

    kxPhysicsSphere sphere(1.0f);
    sphere.SetRayLength(100.0f); // on a sphere: the radius
    EXPECT_EQ(sphere.GetRadius(), 100.0f);
    kxPhysicsRay ray(5.0f);
    // For a ray, GetRadius returns its length.
    EXPECT_EQ(ray.GetRadius(), 5.0f);
    ray.SetRayLength(7.0f);
    EXPECT_EQ(ray.GetRadius(), 7.0f);

    // The plane 0 x + 2 y + 0 z = 4 is y = 2.
    kxPhysicsPlane plane(0.0f, 2.0f, 0.0f, 4.0f);
    kxPhysicsSphere above(0.5f);
    above.SetPosition({0.0f, 2.6f, 0.0f});
    // The coefficients are not unit length, so the distance has to be scaled too: 4 / 2 = 2. The
    // sphere's lowest point is at 2.6 - 0.5 = 2.1, above the plane; at height 2.4 it is 1.9 and
    // touches.
    EXPECT_FALSE(kxPhysicsWorld::Touches(nullptr, &plane, &above));
    above.SetPosition({0.0f, 2.4f, 0.0f});
    EXPECT_TRUE(kxPhysicsWorld::Touches(nullptr, &plane, &above));
}

TEST(PhysicsTestShapes, TouchesWithoutAWorldSendsNothing)
{
    PhysicsJournal journal;
    PhysicsOwner owner(&journal, "mesh");
    kxPhysicsTriMesh mesh;
    FillSquare(mesh, 0.0f);
    mesh.SetOwner(&owner);
    kxPhysicsSphere ball(1.0f);
    ball.SetOwner(&owner);
    ball.SetPosition({0.0f, 0.5f, 0.0f});
    // The ball reaches down to 0.5 - 1 = -0.5 and so touches the mesh. Both objects have an owner,
    // so the empty journal shows that the lack of a world, not of a receiver, keeps messages back.
    EXPECT_TRUE(ball.CollideWith(&mesh));
    EXPECT_TRUE(journal.empty());
    ball.SetPosition({0.0f, 5.0f, 0.0f});
    EXPECT_FALSE(ball.CollideWith(&mesh));
}

TEST(PhysicsTestShapes, WrappingHappensOnceAndKeepsWhatTheObjectWas)
{
    PhysicsScene scene;
    kxPhysicsBox box({1.0f, 1.0f, 1.0f});
    kxRigidBody body(&scene.world);
    body.SetListener(&box);
    box.SetCategoryBits(0x200);
    box.SetCollideBits(0x0C);
    box.AddToWorld(&scene.world);
    // Disabled, like the custom bits and the body link above, is a non-default state set before
    // wrapping, so that losing it in the change of geoms would be noticed.
    box.Disable();
    dxGeom* shape = box.GetGeom();

    // The offset needs a transform geom around the shape. From here GetGeom returns the wrapper
    // and GetShapeGeom the original shape.
    box.SetGeomOffset({0.0f, 0.5f, 0.0f});
    dxGeom* wrapper = box.GetGeom();
    EXPECT_NE(wrapper, shape);
    EXPECT_EQ(box.GetShapeGeom(), shape);
    EXPECT_TRUE(box.HasFlags(kxPhysicsObject::FlagWrapped));
    // Wrapping again must do nothing; a second wrapper would change the geom and nest the
    // transforms.
    box.WrapInTransform();
    EXPECT_EQ(box.GetGeom(), wrapper);
    EXPECT_EQ(box.GetCategoryBits(), 0x200u);
    EXPECT_EQ(box.GetCollideBits(), 0x0Cu);
    EXPECT_FALSE(box.IsEnabled());
    EXPECT_EQ(box.GetRigidBody(), &body);
    // The size has to reach the inner shape, since the wrapper has none of its own.
    box.SetBoxSize({2.0f, 2.0f, 2.0f});
    EXPECT_EQ(box.GetBoxSize(), kxVector3(2.0f, 2.0f, 2.0f));

    // It still sits in the world, its shape 0.5 above the body.
    box.Enable();
    body.Enable();
    body.SetPosition({0.0f, 2.0f, 0.0f});
    kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
    ground.AddToWorld(&scene.world);
    scene.world.Collide();
    // Box and ground make two: the wrapper and its shape count as one geom.
    EXPECT_EQ(scene.world.GetStats().geoms, 2);
    // The box centre is at 2 + 0.5 and its half height is 2. With the body at 1.4 the bottom is at
    // 1.4 + 0.5 - 2 = -0.1, which touches the ground.
    EXPECT_EQ(scene.world.GetStats().pairsTouching, 0); // bottom at 0.5
    body.SetPosition({0.0f, 1.4f, 0.0f});
    scene.world.Collide();
    EXPECT_EQ(scene.world.GetStats().pairsTouching, 1);
}

TEST(PhysicsTestShapes, RayAgainstTriangleMeshReportsTheTriangle)
{
    PhysicsScene scene;
    PhysicsJournal journal;
    PhysicsOwner meshOwner(&journal, "mesh");
    PhysicsOwner rayOwner(&journal, "ray");
    kxPhysicsTriMesh mesh;
    FillSquare(mesh, 0.0f);
    mesh.SetOwner(&meshOwner);
    mesh.AddToWorld(&scene.world);
    kxPhysicsRay ray(10.0f);
    ray.SetOwner(&rayOwner);
    ray.SetFlags(kxPhysicsObject::FlagTestsNonSolid);
    ray.SetRay({5.0f, 5.0f, -2.0f}, {0.0f, -1.0f, 0.0f}); // over the triangle (0, 2, 1)

    EXPECT_TRUE(kxPhysicsWorld::Touches(&scene.world, &ray, &mesh));
    ASSERT_EQ(rayOwner.contacts.size(), 1u);
    EXPECT_NEAR(rayOwner.contacts[0].position.y, 0.0f, 1e-5f);
    // For a ray, depth is the distance from its start to the hit: from y = 5 straight down to y =
    // 0 is 5, within the length of 10.
    EXPECT_NEAR(rayOwner.contacts[0].depth, 5.0f, 1e-5f);
    ASSERT_FALSE(meshOwner.triangles.empty());
    EXPECT_EQ(meshOwner.triangles[0], 0);
    // Both owners are told about the same triangles in the same order.
    EXPECT_EQ(rayOwner.triangles, meshOwner.triangles);
}

TEST(PhysicsTestShapes, EitherOwnerMayRejectATriangle)
{
    // The empty name is the control case in which nobody rejects; it shows that the ball really
    // touches the mesh.
    for (const char* rejecter : {"", "mesh", "ball"})
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        PhysicsOwner meshOwner(&journal, "mesh");
        PhysicsOwner ballOwner(&journal, "ball");
        kxPhysicsTriMesh mesh;
        FillSquare(mesh, 0.0f);
        mesh.SetOwner(&meshOwner);
        mesh.AddToWorld(&scene.world);
        kxPhysicsSphere ball(0.5f);
        kxRigidBody body(&scene.world);
        // The lowest point is at 0.45 - 0.5 = -0.05, just under the surface. At x = 3, z = -3 the
        // ball is well inside triangle 0 and clear of the shared diagonal, so rejecting that
        // triangle leaves no contact.
        GiveBody(body, ball, {3.0f, 0.45f, -3.0f});
        ball.SetOwner(&ballOwner);
        ball.AddToWorld(&scene.world);
        PhysicsOwner* owner = std::string(rejecter) == "mesh" ? &meshOwner : &ballOwner;
        // With the empty name, owner points to the ball's owner, but no handler is installed.
        if (*rejecter)
            owner->onTriangle = [](kxTriangleContact& m) { m.keep = 0; };
        scene.world.Collide();
        EXPECT_FALSE(meshOwner.triangles.empty()) << rejecter;
        EXPECT_EQ(scene.world.GetStats().pairsTouching, *rejecter ? 0 : 1) << rejecter;
        // Both owners write to one journal, so a single contact gives two events, one for each
        // side.
        EXPECT_EQ(CountEvents(journal, kxContact_TypeId), *rejecter ? 0u : 2u) << rejecter;
    }
}

TEST(PhysicsTestShapes, TriangleMeshesWithoutTrianglesOrWithBadIndicesCollideWithNothing)
{
    for (bool badIndex : {false, true})
    {
        kxPhysicsTriMesh mesh;
        if (badIndex)
        {
            mesh.Vertices() = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
            // Three vertices allow indices 0 to 2, so 3 is out of range. The ball sits at the
            // origin by default and would overlap this corner if the mesh were used.
            mesh.Triangles() = {{0, 1, 3, 0}};
        }
        mesh.BuildData();
        kxPhysicsSphere ball(1.0f);
        EXPECT_FALSE(kxPhysicsWorld::Touches(nullptr, &mesh, &ball));
    }
}

TEST(PhysicsTestShapes, SubSpaceMembersMeetTheWorld)
{
    PhysicsScene scene;
    PhysicsJournal journal;
    PhysicsOwner memberOwner(&journal, "member");
    kxPhysicsSpace space({0.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, 3);
    EXPECT_TRUE(space.HasFlags(kxPhysicsObject::FlagAlwaysTested));
    kxPhysicsBox member({1.0f, 1.0f, 1.0f});
    member.SetOwner(&memberOwner);
    space.AddObject(&member);
    space.AddToWorld(&scene.world);
    EXPECT_EQ(space.GetObjectCount(), 1);

    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    GiveBody(body, ball, {0.0f, 1.4f, 0.0f});
    ball.AddToWorld(&scene.world);
    scene.world.Collide();
    // The member's top is at 1 and the ball's bottom at 1.4 - 0.5 = 0.9, so they overlap. The ball
    // has no owner, which leaves one event instead of two.
    EXPECT_EQ(CountEvents(journal, kxContact_TypeId), 1u);
    EXPECT_EQ(scene.world.GetUsedContactJoints(), 1);

    // Removing a member from a handler waits for the end of the pass.
    memberOwner.onContact = [&](kxContact&) { space.RemoveObject(&member); };
    scene.world.Step(0.0f);
    scene.world.Collide();
    // Checked after Collide has returned, when the delayed removal must have been carried out. The
    // step that follows must still run without the member.
    EXPECT_EQ(space.GetObjectCount(), 0);
    scene.world.Step(0.0f);
}

TEST(PhysicsTestShapes, MemberDestroyedInItsHandlerIsSafe)
{
    PhysicsScene scene;
    PhysicsJournal journal;
    kxPhysicsSpace space({0.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, 3);
    auto* member = new BallEntity(&journal, "member", 1.0f);
    space.AddObject(member);
    space.AddToWorld(&scene.world);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    GiveBody(body, ball, {0.0f, 1.4f, 0.0f});
    ball.AddToWorld(&scene.world);
    // The closure is stored inside the member, so deleting the member destroys the closure as
    // well. The pointer is therefore copied to a local and the outer variable cleared before the
    // delete. OnCollision touches no field after calling the handler.
    member->onCollision = [&member](kxCollision&) {
        BallEntity* self = member;
        member = nullptr;
        delete self; // nothing of this closure may be touched after this line
    };
    scene.world.Collide();
    // Null proves that the handler ran; without this the remaining checks could pass for the wrong
    // reason.
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(space.GetObjectCount(), 0);
    // The owner was gone before contacts were reported, and the ball has none, so no contact event
    // may appear.
    EXPECT_EQ(CountEvents(journal, kxContact_TypeId), 0u);
    // Another full pass would run into any pointer to the deleted member still held by the world
    // or the space.
    scene.Tick();
}

TEST(PhysicsTestShapes, ObjectsAndBodiesMayOutliveTheirWorld)
{
    // Held by pointer so that the world can be destroyed first; as a plain local declared before
    // the others, it would go last.
    auto scene = std::make_unique<PhysicsScene>();
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene->world);
    GiveBody(body, ball, {0.0f, 0.0f, 0.0f});
    ball.AddToWorld(&scene->world);
    kxHingeJoint hinge(&scene->world);
    scene.reset();
    // The dying world must clear the links of everything still attached to it, including the one
    // between ball and body, although both objects are alive. The hinge, body and ball are then
    // destroyed at the end of the test with no world left.
    EXPECT_EQ(ball.GetWorld(), nullptr);
    EXPECT_EQ(body.GetWorld(), nullptr);
    EXPECT_EQ(ball.GetRigidBody(), nullptr);
}
