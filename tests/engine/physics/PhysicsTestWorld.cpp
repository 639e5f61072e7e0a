// The physics world: the pass, its messages and vetoes, joints, the step, repair and sleep.
#include "PhysicsTestSupport.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Puts itself on the log for as long as it lives and keeps each printed text as one entry, so a
// test can count and compare exact lines. Create it after the setup steps: what was printed
// earlier is not in the list.
class LineCatcher : public kxLogTarget
{
public:
    LineCatcher() { kxLog::Get().AddTarget(this); }
    // The log was handed this object's address, so the destructor has to take it off again before
    // the memory goes.
    ~LineCatcher() override { kxLog::Get().RemoveTarget(this); }
    void Print(const kxString& text) override { lines.push_back(text.ToNarrow()); }
    std::vector<std::string> lines;
};

// A resting ball of radius 0.5 on the ground plane y = 0, each with its own owner.
struct BallOnGround : PhysicsScene
{
    // The journal comes first because both owners keep its address. Members are destroyed in
    // reverse, so the body and shapes go before their owners, the journal goes after those, and
    // the world in the base class outlives them all.
    PhysicsJournal journal;
    PhysicsOwner groundOwner{&journal, "ground"};
    PhysicsOwner ballOwner{&journal, "ball"};
    kxPhysicsPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
    kxPhysicsSphere ball{0.5f};
    kxRigidBody body{&world};

    BallOnGround()
    {
        ground.SetOwner(&groundOwner);
        ball.SetOwner(&ballOwner);
        ground.AddToWorld(&world);
        // The centre sits at 0.45 with a radius of 0.5, so the lowest point is at y = -0.05. The
        // first pass therefore finds exactly one contact 0.05 deep, without any step having run.
        GiveBody(body, ball, {0.0f, 0.45f, 0.0f});
        ball.AddToWorld(&world);
    }
};
} // namespace

TEST(PhysicsTestWorld, SphereDroppedOnPlaneComesToRestAndSleeps)
{
    PhysicsScene scene;
    kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    ground.AddToWorld(&scene.world);
    GiveBody(body, ball, {0.0f, 3.0f, 0.0f});
    ball.AddToWorld(&scene.world);

    int ticks = 0;
    // The limit of 1000 turns a body that never falls asleep into a failed check instead of an
    // endless loop.
    while (body.IsEnabled() && ticks < 1000)
    {
        scene.Tick();
        ++ticks;
    }
    EXPECT_FALSE(body.IsEnabled()) << "still awake after " << ticks << " ticks";
    // At rest the centre is one radius above the plane at y = 0. The margin of 0.05 leaves room
    // for the small overlap that a resting contact may keep.
    EXPECT_NEAR(body.GetPosition().y, 0.5f, 0.05f);
    EXPECT_GT(ticks, 75); // fell for a while, then rested more than a second
}

TEST(PhysicsTestWorld, MessagesReachBothOwnersInOrderWithTheirOwnView)
{
    BallOnGround scene;
    scene.world.Collide();

    const PhysicsJournal& journal = scene.journal;
    // Stops the test here if there are too few events, because the loop below reads entries 0 to 5
    // without checking again.
    ASSERT_GE(journal.size(), 6u);
    // Cull and collision go to one owner and then the other, in the same order.
    const std::string first = journal[0].owner;
    // Which owner is told first is not laid down here. It is read from the first event, and the
    // rest must then alternate: even entries go to that owner, odd ones to its partner.
    const std::string second = first == "ball" ? "ground" : "ball";
    const int32_t expectedTypes[] = {kxCollisionCull_TypeId, kxCollisionCull_TypeId, kxCollision_TypeId,
                                     kxCollision_TypeId,     kxContact_TypeId,       kxContact_TypeId};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(journal[i].type, expectedTypes[i]) << "event " << i;
        EXPECT_EQ(journal[i].owner, i % 2 == 0 ? first : second) << "event " << i;
    }
    for (const PhysicsEvent& event : journal)
    {
        // Self must be the shape of the owner that got the message, whichever side of the pair it
        // was on. A message passed on without swapping the two sides would fail for one of the
        // owners.
        kxPhysicsObject* own = event.owner == "ball" ? static_cast<kxPhysicsObject*>(&scene.ball) : &scene.ground;
        EXPECT_EQ(event.self, own);
        EXPECT_NE(event.other, own);
    }

    ASSERT_EQ(scene.ballOwner.contacts.size(), 1u);
    ASSERT_EQ(scene.groundOwner.contacts.size(), 1u);
    const kxContact& b = scene.ballOwner.contacts[0];
    const kxContact& g = scene.groundOwner.contacts[0];
    // The two copies describe one point from opposite sides: what is "this" for the ball is
    // "other" for the ground. The plane has no body, so its side is null in both copies.
    EXPECT_EQ(b.thisBody, &scene.body);
    EXPECT_EQ(b.otherBody, nullptr);
    EXPECT_EQ(g.thisBody, nullptr);
    EXPECT_EQ(g.otherBody, &scene.body);
    EXPECT_EQ(b.thisOwner, &scene.ballOwner);
    EXPECT_EQ(b.otherOwner, &scene.groundOwner);
    // The depth is radius minus height, 0.5 - 0.45 = 0.05.
    EXPECT_NEAR(b.depth, 0.05f, 1e-4f);
    // Only the direction along y is fixed, not its sign. The next check then asks that the two
    // copies carry opposite normals.
    EXPECT_NEAR(std::fabs(b.normal.y), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b.normal.y, -g.normal.y);
    // The reported point may lie anywhere between the plane at y = 0 and the ball's lowest point
    // at -0.05, hence the margin of 0.06.
    EXPECT_NEAR(b.position.y, 0.0f, 0.06f);
    // From here on these are the values a handler finds in the message before it changes anything:
    // the point is kept, the pair goes on, friction is 100 and there is no bounce.
    EXPECT_EQ(b.keep, 1);
    EXPECT_EQ(b.goOn, 1);
    EXPECT_EQ(b.friction, 100.0f);
    EXPECT_EQ(b.secondFriction, 100.0f);
    EXPECT_EQ(b.bounce, 0.0f);

    // Two messages were sent, but they concern one point, so there is one joint.
    EXPECT_EQ(scene.world.GetUsedContactJoints(), 1);
    kxContactJoint& joint = scene.world.GetContactJoint(0);
    // The joint's first body is the moving one, even though the order of the pair was left open
    // above. A null second body stands for the fixed side.
    EXPECT_EQ(joint.GetBody1(), &scene.body);
    EXPECT_EQ(joint.GetBody2(), nullptr);
    EXPECT_EQ(joint.GetObject1(), &scene.ball);
    const kxPhysicsStats& stats = scene.world.GetStats();
    EXPECT_EQ(stats.geoms, 2);
    EXPECT_EQ(stats.pairsTouching, 1);
    EXPECT_EQ(stats.pointsSeen, 1);
    EXPECT_EQ(stats.pointsMixed, 1);
    // Contact joints last for one step. The step uses them and empties the pool, so the next pass
    // starts counting from zero.
    scene.world.Step(1.0f / 75.0f);
    EXPECT_EQ(scene.world.GetUsedContactJoints(), 0);
}

TEST(PhysicsTestWorld, KeepBytesVetoPairsAndPoints)
{
    struct Case
    {
        const char* name;
        const char* vetoer; // owner that clears keep
        int32_t vetoType;
        size_t contacts; // kxContact messages in all
        int32_t joints;
    };
    // The last two rows also show who is asked first about a point. If the ball clears keep, one
    // contact message is sent in all; if the ground does, the ball has already had its copy and
    // the count is 2. In the four rows above, the pair is dropped before any contact message is
    // sent.
    const Case cases[] = {
        {"cull by ball", "ball", kxCollisionCull_TypeId, 0, 0},
        {"cull by ground", "ground", kxCollisionCull_TypeId, 0, 0},
        {"collision by ball", "ball", kxCollision_TypeId, 0, 0},
        {"collision by ground", "ground", kxCollision_TypeId, 0, 0},
        {"contact by ball", "ball", kxContact_TypeId, 1, 0}, // the other copy is skipped
        {"contact by ground", "ground", kxContact_TypeId, 2, 0},
    };
    for (const Case& c : cases)
    {
        // A new scene for each row keeps the journal counts and the veto handler of one case out
        // of the next.
        BallOnGround scene;
        PhysicsOwner& vetoer = std::string(c.vetoer) == "ball" ? scene.ballOwner : scene.groundOwner;
        if (c.vetoType == kxCollisionCull_TypeId)
            vetoer.onCull = [](kxCollisionCull& m) { m.keep = 0; };
        else if (c.vetoType == kxCollision_TypeId)
            vetoer.onCollision = [](kxCollision& m) { m.keep = 0; };
        else
            vetoer.onContact = [](kxContact& m) { m.keep = 0; };
        scene.world.Collide();
        EXPECT_EQ(CountEvents(scene.journal, kxContact_TypeId), c.contacts) << c.name;
        EXPECT_EQ(scene.world.GetUsedContactJoints(), c.joints) << c.name;
        if (c.vetoType == kxCollisionCull_TypeId)
        {
            // A veto at the cull stage comes before the shapes are tested against each other, so
            // neither the collided count nor a collision message may show up.
            EXPECT_EQ(scene.world.GetStats().pairsCollided, 0) << c.name;
            EXPECT_EQ(CountEvents(scene.journal, kxCollision_TypeId), 0u) << c.name;
        }
    }
}

TEST(PhysicsTestWorld, ContactHandlerThatReportsUnhandledCannotDropThePointButChoosesBodies)
{
    // The handler clears keep both times and only notMoved changes. With false, the ball's body is
    // joined to the fixed plane and gives one joint. With true, the ball's body is left out, the
    // plane has none to offer, and a joint without bodies is not made.
    for (bool notMoved : {false, true})
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        UnhandledOwner owner(&journal, "ball");
        kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
        kxPhysicsSphere ball(0.5f);
        kxRigidBody body(&scene.world);
        ground.AddToWorld(&scene.world);
        GiveBody(body, ball, {0.0f, 0.45f, 0.0f});
        ball.SetOwner(&owner);
        ball.AddToWorld(&scene.world);
        owner.onContact = [notMoved](kxContact& m) {
            m.keep = 0;
            m.goOn = 0;
            m.notMoved = notMoved;
        };
        scene.world.Collide();
        EXPECT_EQ(owner.contacts.size(), 1u);
        // keep is ignored; not moved leaves the ball's body out, and no body is left.
        EXPECT_EQ(scene.world.GetUsedContactJoints(), notMoved ? 0 : 1);
    }
}

TEST(PhysicsTestWorld, KeepAndGoOnClearedEndsThePairAfterThatPoint)
{
    // A box resting on the plane touches it at four corners.
    PhysicsScene scene;
    PhysicsJournal journal;
    PhysicsOwner boxOwner(&journal, "box");
    kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
    // The half size is 0.5 and the centre is at 0.49, so the whole bottom face is 0.01 below the
    // plane and all four corners count as points.
    kxPhysicsBox box({0.5f, 0.5f, 0.5f});
    kxRigidBody body(&scene.world);
    ground.AddToWorld(&scene.world);
    GiveBody(body, box, {0.0f, 0.49f, 0.0f});
    box.SetOwner(&boxOwner);
    box.AddToWorld(&scene.world);

    int seen = 0;
    boxOwner.onContact = [&seen](kxContact& m) {
        // The plane has no owner, so this counter rises once per point. At the second point,
        // clearing keep drops that point and clearing goOn drops the ones after it: of four
        // corners two are seen, and only the first gets a joint.
        if (++seen == 2)
        {
            m.keep = 0;
            m.goOn = 0;
        }
    };
    scene.world.Collide();
    EXPECT_EQ(scene.world.GetStats().pointsSeen, 2);
    EXPECT_EQ(scene.world.GetUsedContactJoints(), 1); // the point before keeps its joint
}

TEST(PhysicsTestWorld, FrictionIsChosenPerContact)
{
    // A box on a 20 degree slope stays with the default friction and slides with none.
    for (bool slippery : {false, true})
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        PhysicsOwner boxOwner(&journal, "box");
        const float angle = 20.0f * 3.14159265f / 180.0f;
        // The plane's normal is (0, cos, sin) of the slope angle, so the surface rises towards
        // negative z and a box without friction slides towards positive z.
        kxPhysicsPlane slope(0.0f, std::cos(angle), std::sin(angle), 0.0f);
        kxPhysicsBox box({0.5f, 0.5f, 0.5f});
        kxRigidBody body(&scene.world);
        slope.AddToWorld(&scene.world);
        // The distance from a point on the y axis to this plane is y times cos(angle). For 20
        // degrees that is (0.532 - 0.01) * 0.94 = 0.4906, which leaves the box of half size 0.5
        // about 0.009 deep in the slope, so it touches from the first tick.
        GiveBody(body, box, {0.0f, 0.5f / std::cos(angle) - 0.01f, 0.0f});
        // Turning about x by the slope angle takes the box's up axis onto the plane's normal, so a
        // face lies flat on the slope. Without it the box would start on an edge and tip, and the
        // distance would no longer measure friction alone.
        body.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisX, angle));
        body.SetBoxInertia({0.5f, 0.5f, 0.5f});
        box.SetOwner(&boxOwner);
        box.AddToWorld(&scene.world);
        // Contacts are made anew in each pass, so the handler has to set the friction every time
        // and stays in place for the whole run. The other case sets no handler and keeps the
        // default.
        if (slippery)
            boxOwner.onContact = [](kxContact& m) { m.friction = 0.0f; };
        for (int i = 0; i < 75; ++i)
            scene.Tick();
        // Measured from the same starting point as above, so the small settling out of the overlap
        // is included. The limit of 0.05 for the box that stays must leave room for it.
        const float travelled =
            VectorLength(body.GetPosition() - kxVector3(0.0f, 0.5f / std::cos(angle) - 0.01f, 0.0f));
        if (slippery)
            EXPECT_GT(travelled, 1.0f);
        else
            EXPECT_LT(travelled, 0.05f);
    }
}

TEST(PhysicsTestWorld, BounceIsChosenPerContact)
{
    for (bool bouncy : {false, true})
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        PhysicsOwner ballOwner(&journal, "ball");
        kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
        kxPhysicsSphere ball(0.5f);
        kxRigidBody body(&scene.world);
        ground.AddToWorld(&scene.world);
        GiveBody(body, ball, {0.0f, 2.0f, 0.0f});
        ball.SetOwner(&ballOwner);
        ball.AddToWorld(&scene.world);
        if (bouncy)
            ballOwner.onContact = [](kxContact& m) {
                m.bounce = 0.8f;
                m.bounceVelocity = 0.1f; // x the plane's 0: every approach bounces
            };
        // Gravity only pulls down, so an upward speed must come from the contact. The greatest
        // value over the run is kept because the bounce may fall on any tick.
        float highestRise = 0.0f;
        for (int i = 0; i < 150; ++i)
        {
            scene.Tick();
            highestRise = std::max(highestRise, body.GetLinearVelocity().y);
        }
        if (bouncy)
            EXPECT_GT(highestRise, 2.0f);
        else
            EXPECT_LT(highestRise, 0.5f);
    }
}

TEST(PhysicsTestWorld, PairFilterFollowsFlagsAndSleep)
{
    using O = kxPhysicsObject;
    struct Case
    {
        const char* name;
        uint32_t flagsA;
        uint32_t flagsB;
        bool awake;
        bool tested;
    };
    // Only shape a has a body, so awake speaks of that body alone. A solid pair needs it awake,
    // while the tester and always-tested flags also let a pair through when it sleeps. Two
    // non-solid shapes are skipped unless one of them tests non-solids.
    const Case cases[] = {
        {"solid pair, awake", 0, 0, true, true},
        {"solid pair, asleep", 0, 0, false, false},
        {"both non-solid, awake", O::FlagNonSolid, O::FlagNonSolid, true, false},
        {"non-solid tester and non-solid", O::FlagNonSolid | O::FlagTestsNonSolid, O::FlagNonSolid, true, true},
        {"tester and solid, asleep", O::FlagNonSolid | O::FlagTestsNonSolid, 0, false, true},
        {"always tested, asleep", O::FlagAlwaysTested, 0, false, true},
    };
    for (const Case& c : cases)
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        PhysicsOwner ownerA(&journal, "a");
        PhysicsOwner ownerB(&journal, "b");
        kxPhysicsSphere a(1.0f);
        kxPhysicsSphere b(1.0f);
        kxRigidBody body(&scene.world);
        body.SetListener(&a);
        // A new body counts as asleep until it is enabled, and the cases marked asleep rest on
        // that.
        if (c.awake)
            body.Enable();
        // Both radii are 1 and the centres are 0.5 apart, so the shapes overlap in every case and
        // only the filter can make a difference.
        b.SetPosition({0.5f, 0.0f, 0.0f});
        a.SetFlags(c.flagsA);
        b.SetFlags(c.flagsB);
        a.SetOwner(&ownerA);
        b.SetOwner(&ownerB);
        a.AddToWorld(&scene.world);
        b.AddToWorld(&scene.world);
        scene.world.Collide();
        // A pair that passes the filter sends one cull message to each owner, so two messages mean
        // it was tested.
        EXPECT_EQ(CountEvents(journal, kxCollisionCull_TypeId) == 2, c.tested) << c.name;
    }
}

TEST(PhysicsTestWorld, CategoryAndCollideBitsDecideWhichPairsAreOffered)
{
    struct Case
    {
        uint32_t categoryA, collideA, categoryB, collideB;
        bool offered;
    };
    // A pair is offered when the collide bits of either side meet the category bits of the other.
    // In the first row 0x001 & 0x001 is not zero, and one side is enough. In the last, 0x002 &
    // 0x001 and 0x100 & 0x200 are both zero.
    const Case cases[] = {
        {0x200, 0x001, 0x001, 0x000, true},  // A wants B
        {0x001, 0x000, 0x200, 0x001, true},  // B wants A
        {0x200, 0x002, 0x001, 0x100, false}, // neither
    };
    for (const Case& c : cases)
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        PhysicsOwner owner(&journal, "a");
        kxPhysicsSphere a(1.0f);
        kxPhysicsSphere b(1.0f);
        // Neither ball has a body that could be awake. The flag keeps sleep out of the matter, so
        // the bits alone decide.
        a.SetFlags(kxPhysicsObject::FlagAlwaysTested);
        a.SetOwner(&owner);
        a.SetCategoryBits(c.categoryA);
        a.SetCollideBits(c.collideA);
        b.SetCategoryBits(c.categoryB);
        b.SetCollideBits(c.collideB);
        // The bits are read back before the shapes join a world, so a shape must hold them by
        // itself.
        EXPECT_EQ(a.GetCategoryBits(), c.categoryA);
        EXPECT_EQ(a.GetCollideBits(), c.collideA);
        a.AddToWorld(&scene.world);
        b.AddToWorld(&scene.world);
        scene.world.Collide();
        EXPECT_EQ(scene.world.GetStats().pairsOffered == 1, c.offered);
    }
}

TEST(PhysicsTestWorld, JointBodiesFollowNonSolidAndNotMoved)
{
    struct Case
    {
        const char* name;
        uint32_t staticFlags;  // flags of the body-less ball
        int32_t ballNotMoved;  // set in the moving ball's copy
        int32_t otherNotMoved; // set in the body-less ball's copy
        int32_t joints;
    };
    // A joint needs at least one body. The ball without a body can never supply one, so each row
    // asks whether the moving ball's body still takes part. A non-solid partner or its own
    // notMoved takes it out; notMoved set on both sides cancels and brings it back.
    const Case cases[] = {
        {"plain", 0, 0, 0, 1},
        {"non-solid partner without body", kxPhysicsObject::FlagNonSolid, 0, 0, 0},
        {"moving ball not moved", 0, 1, 0, 0},
        {"both not moved cancel", 0, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        PhysicsOwner movingOwner(&journal, "moving");
        PhysicsOwner fixedOwner(&journal, "fixed");
        kxPhysicsSphere moving(1.0f);
        kxPhysicsSphere fixed(1.0f);
        kxRigidBody body(&scene.world);
        GiveBody(body, moving, {0.0f, 0.0f, 0.0f});
        // The centres are 1.5 apart and the radii add up to 2, so the balls overlap by 0.5.
        fixed.SetPosition({1.5f, 0.0f, 0.0f});
        fixed.SetFlags(c.staticFlags | kxPhysicsObject::FlagTestsNonSolid);
        moving.SetOwner(&movingOwner);
        fixed.SetOwner(&fixedOwner);
        // Each owner writes into its own copy of the message. The world has to combine both copies
        // before it chooses the bodies, or the last row could not cancel.
        movingOwner.onContact = [&c](kxContact& m) { m.notMoved = c.ballNotMoved; };
        fixedOwner.onContact = [&c](kxContact& m) { m.notMoved = c.otherNotMoved; };
        moving.AddToWorld(&scene.world);
        fixed.AddToWorld(&scene.world);
        scene.world.Collide();
        EXPECT_EQ(scene.world.GetUsedContactJoints(), c.joints) << c.name;
    }
}

TEST(PhysicsTestWorld, PoolMakesAtMost4096JointsPerStep)
{
    // 1100 boxes resting on the plane give four points each.
    PhysicsScene scene;
    kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
    ground.AddToWorld(&scene.world);
    std::vector<std::unique_ptr<kxPhysicsBox>> boxes;
    std::vector<std::unique_ptr<kxRigidBody>> bodies;
    for (int i = 0; i < 1100; ++i)
    {
        boxes.push_back(std::make_unique<kxPhysicsBox>(kxVector3(0.4f, 0.4f, 0.4f)));
        bodies.push_back(std::make_unique<kxRigidBody>(&scene.world));
        // Forty boxes to a row, 2.0 apart: box 41 lands at x = -38, z = -28. Each is 0.8 wide, so
        // neighbours stay 1.2 apart and touch only the plane. The height of 0.39 puts the four
        // bottom corners 0.01 below it.
        GiveBody(*bodies.back(), *boxes.back(), {float(i % 40) * 2.0f - 40.0f, 0.39f, float(i / 40) * 2.0f - 30.0f});
        boxes.back()->AddToWorld(&scene.world);
    }
    scene.world.Collide();
    // All 1100 * 4 = 4400 points go through the full treatment. The pool only limits how many
    // become joints, so 304 points here get none and the pass carries on without failing.
    EXPECT_EQ(scene.world.GetStats().pointsMixed, 4400);
    EXPECT_EQ(scene.world.GetUsedContactJoints(), kxPhysicsWorld::kContactPoolSize);
    scene.world.Step(1.0f / 75.0f);
    EXPECT_EQ(scene.world.GetUsedContactJoints(), 0);
    bodies.clear();
    boxes.clear();
}

TEST(PhysicsTestWorld, ForcesReachOwnersThatAcceptThem)
{
    PhysicsScene scene;
    PhysicsJournal journal;
    ForceOwner ballOwner(&journal, "ball");
    kxPhysicsPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    ground.AddToWorld(&scene.world);
    GiveBody(body, ball, {0.0f, 0.49f, 0.0f});
    ball.SetOwner(&ballOwner);
    ball.AddToWorld(&scene.world);
    scene.Tick(0.02f);
    ASSERT_EQ(ballOwner.forces.size(), 1u);
    // The force report carries the length of the step that produced it, so a tick length of its
    // own is used here to tell it from a default.
    EXPECT_EQ(ballOwner.forces[0].stepLength, 0.02f);
    EXPECT_EQ(ballOwner.forces[0].joint->GetBody1(), &body);
    EXPECT_GT(ballOwner.forces[0].force1.y, 0.0f); // the ground holds the ball up
}

TEST(PhysicsTestWorld, BrokenBodyGoesBackToItsLastGoodState)
{
    PhysicsScene scene;
    // Without gravity the first step leaves the body exactly where it was put, so the stored state
    // can be compared with exact numbers later.
    scene.world.SetGravity(kxVector3::Zero);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    GiveBody(body, ball, {1.0f, 2.0f, 3.0f});
    scene.world.Step(0.01f);
    // This first step stores the good state that the repair will go back to. Without it the body
    // would be treated as in the next test.
    ASSERT_EQ(scene.world.FindBodyRecord(&body)->history.size(), 1u);

    LineCatcher log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    body.SetPosition({nan, 0.0f, 0.0f});
    // This velocity is a valid number, yet it must be gone afterwards: the repair sets both
    // velocities to zero and does not only replace what is broken.
    body.SetLinearVelocity({5.0f, 0.0f, 0.0f});
    scene.world.Step(0.01f);
    EXPECT_EQ(body.GetPosition(), kxVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body.GetLinearVelocity(), kxVector3::Zero);
    EXPECT_EQ(body.GetAngularVelocity(), kxVector3::Zero);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Fixing body. Resetting to:");
    EXPECT_EQ(log.lines[1], "Pos = 1.00, 2.00, 3.00");
    EXPECT_EQ(log.lines[2], "Rot = 0.00, 0.00, 0.00");
    EXPECT_EQ(scene.world.FindBodyRecord(&body)->history.size(), 1u); // the bad state is not kept
}

TEST(PhysicsTestWorld, BrokenBodyWithoutHistoryGetsASafeStateNotTheBadOne)
{
    PhysicsScene scene;
    scene.world.SetGravity(kxVector3::Zero);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    GiveBody(body, ball, {1.0f, 2.0f, 3.0f});
    LineCatcher log;
    body.SetPosition({1.0f, std::numeric_limits<float>::infinity(), 3.0f});
    scene.world.Step(0.01f);
    // With no stored state to return to, only the broken part is replaced: (1, infinity, 3)
    // becomes (1, 0, 3).
    EXPECT_EQ(body.GetPosition(), kxVector3(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(log.lines.size(), 3u);
    // The step that repairs a body records nothing, not even the state it has just put in place.
    EXPECT_TRUE(scene.world.FindBodyRecord(&body)->history.empty());
    // From now on the body is sound: the next step records it and logs nothing.
    scene.world.Step(0.01f);
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(scene.world.FindBodyRecord(&body)->history.size(), 1u);
}

TEST(PhysicsTestWorld, HistoryWrapsAfterFiftyStates)
{
    PhysicsScene scene;
    scene.world.SetGravity(kxVector3::Zero);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    GiveBody(body, ball, {0.0f, 0.0f, 0.0f});
    // The first 50 steps fill slots 0 to 49 with x = 0 to 49. The 51st writes x = 50 over slot 0,
    // so slot 1 still holds 1 and is the next to be written. All steps together last 0.51 s, too
    // short for the body to fall asleep.
    for (int i = 0; i < 51; ++i)
    {
        body.SetPosition({float(i), 0.0f, 0.0f});
        body.Enable();
        scene.world.Step(0.01f);
    }
    const kxPhysicsWorld::BodyRecord* record = scene.world.FindBodyRecord(&body);
    ASSERT_EQ(record->history.size(), 50u);
    EXPECT_EQ(record->history[0].position[0], 50.0f);
    EXPECT_EQ(record->history[1].position[0], 1.0f);
    EXPECT_EQ(record->historyIndex, 1);
}

TEST(PhysicsTestWorld, RestingBodySleepsOnlyAfterMoreThanOneSecond)
{
    PhysicsScene scene;
    scene.world.SetGravity(kxVector3::Zero);
    kxPhysicsSphere ball(0.5f);
    kxRigidBody body(&scene.world);
    GiveBody(body, ball, {0.0f, 0.0f, 0.0f});
    // A quarter has an exact binary form, so four steps add up to exactly 1.0 and show that the
    // limit itself is not enough. The fifth brings 1.25 and the body sleeps, which also sets its
    // rest time back to zero.
    for (int i = 0; i < 4; ++i)
        scene.world.Step(0.25f);
    EXPECT_TRUE(body.IsEnabled()); // exactly 1.0 s at rest
    scene.world.Step(0.25f);
    EXPECT_FALSE(body.IsEnabled());
    EXPECT_EQ(scene.world.FindBodyRecord(&body)->restTime, 0.0f);

    // Untracked bodies are left alone.
    kxRigidBody untracked(&scene.world);
    untracked.Enable();
    for (int i = 0; i < 8; ++i)
        scene.world.Step(0.25f);
    EXPECT_TRUE(untracked.IsEnabled());
}

TEST(PhysicsTestWorld, ObjectsDestroyedInHandlersWaitForTheEndOfThePass)
{
    enum Victim
    {
        Other,
        Self,
        OwnBody
    };
    struct Case
    {
        const char* name;
        int32_t when; // message type of the handler that destroys
        Victim victim;
    };
    const Case cases[] = {
        {"other in cull", kxCollisionCull_TypeId, Other}, {"other in collision", kxCollision_TypeId, Other},
        {"other in contact", kxContact_TypeId, Other},    {"self in cull", kxCollisionCull_TypeId, Self},
        {"self in contact", kxContact_TypeId, Self},      {"own body in contact", kxContact_TypeId, OwnBody},
    };
    for (const Case& c : cases)
    {
        PhysicsScene scene;
        PhysicsJournal journal;
        // The first ball destroys; every object here is its own owner.
        auto* first = new BallEntity(&journal, "first", 1.0f);
        auto* second = new BallEntity(&journal, "second", 1.0f);
        auto* firstBody = new kxRigidBody(&scene.world);
        auto* secondBody = new kxRigidBody(&scene.world);
        GiveBody(*firstBody, *first, {0.0f, 0.0f, 0.0f});
        GiveBody(*secondBody, *second, {1.5f, 0.0f, 0.0f});
        first->AddToWorld(&scene.world);
        second->AddToWorld(&scene.world);
        bool done = false;
        // This function lives in the test and not in the ball. When the ball deletes itself, its
        // stored handler goes with it, but the pointer and flag used after the delete are still
        // there. The flag also keeps later messages and the second pass from destroying again.
        auto destroy = [&]() {
            if (done)
                return;
            done = true;
            if (c.victim == Other)
            {
                delete second;
                second = nullptr;
            }
            else if (c.victim == Self)
            {
                delete first;
                first = nullptr;
            }
            else
            {
                delete firstBody;
                firstBody = nullptr;
            }
        };
        if (c.when == kxCollisionCull_TypeId)
            first->onCull = [&](kxCollisionCull&) { destroy(); };
        else if (c.when == kxCollision_TypeId)
            first->onCollision = [&](kxCollision&) { destroy(); };
        else
            first->onContact = [&](kxContact&) { destroy(); };

        scene.world.Collide();
        EXPECT_TRUE(done) << c.name;
        // Nothing was sent to, or names, a destroyed object after its handler.
        bool afterDeath = false;
        for (const PhysicsEvent& event : journal)
        {
            // The check stands before the line that sets the flag, so the message that triggered
            // the destruction does not count itself. Deleting only the body leaves both balls
            // alive, and they may go on getting messages.
            if (afterDeath && c.victim != OwnBody)
            {
                ADD_FAILURE() << c.name << ": a message after the destruction";
                break;
            }
            if (event.owner == "first" && event.type == c.when)
                afterDeath = true;
        }
        // Removals asked for during the pass are carried out before Collide returns, so none may
        // be left waiting.
        EXPECT_EQ(scene.world.GetPendingCount(), 0) << c.name;
        scene.world.Step(1.0f / 75.0f);
        scene.world.Collide(); // the pass and step after such a pass are sound too
        // Deleting a ball leaves one shape in the world. Deleting its body leaves both shapes.
        EXPECT_EQ(scene.world.GetStats().geoms, c.victim == OwnBody ? 2 : 1) << c.name;
        scene.world.Step(1.0f / 75.0f);
        delete first;
        delete second;
        delete firstBody;
        delete secondBody;
    }
}

TEST(PhysicsTestWorld, AddingAndRemovingInAHandlerIsAppliedAfterThePass)
{
    BallOnGround scene;
    kxPhysicsSphere newcomer(0.5f);
    newcomer.SetPosition({10.0f, 0.0f, 0.0f});
    // Starts at -1 so that a handler that never ran cannot be mistaken for an empty queue.
    int pendingDuringPass = -1;
    scene.ballOwner.onContact = [&](kxContact&) {
        newcomer.AddToWorld(&scene.world);
        scene.ground.RemoveFromWorld(&scene.world);
        pendingDuringPass = scene.world.GetPendingCount();
    };
    scene.world.Collide();
    // One addition and one removal are waiting while the pass is still running.
    EXPECT_EQ(pendingDuringPass, 2);
    EXPECT_EQ(scene.world.GetPendingCount(), 0);
    scene.ballOwner.onContact = nullptr;
    // A step of length zero gives the bodies no time to move between the two passes.
    scene.world.Step(0.0f);
    scene.world.Collide();
    EXPECT_EQ(scene.world.GetStats().geoms, 2); // the ball and the newcomer
    // The newcomer's centre is at height 0, so it would cut into the plane if that were still
    // there. No touching pair shows that the ground is gone as well as that the two balls are
    // apart.
    EXPECT_EQ(scene.world.GetStats().pairsTouching, 0);

    // Without a space, additions wait for one.
    kxPhysicsWorld early;
    kxPhysicsSphere waiting(1.0f);
    waiting.AddToWorld(&early);
    early.ApplyPending();
    // Applying the queue without a space must keep the addition, not lose it. Once a space exists,
    // the shape is in it by the end of the next pass.
    EXPECT_EQ(early.GetPendingCount(), 1);
    early.CreateSpace(kxVector3::Zero, {10.0f, 10.0f, 10.0f}, 2);
    early.CleanSpace();
    early.Collide();
    EXPECT_EQ(early.GetStats().geoms, 1);
}
