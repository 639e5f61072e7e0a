// Volume detectors: the passive detector's life, and the entity detector's reports as watched
// entities and its anchor come and go.
#include "effects/Detector.h"
#include "effects/EntityDetector.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "tests/support/SceneFixtures.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

// A sphere of radius 1 somewhere in the world that answers for its place and geometry.
class Ball : public kxEntity
{
    KX_ENTITY_CLASS(Ball, kxEntity)
public:
    Ball() : sphere(1.0f) {}
    // Geometry queries are answered from the sphere and orientation queries from the orientation,
    // so both must move together, or the ball would give two different places.
    void MoveTo(const kxVector3& position)
    {
        sphere.SetPosition(position);
        orientation.position = position;
    }

    kxPhysicsSphere sphere;
    kxOrientation orientation;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // The query receives a pointer to the ball's own sphere, so the answer is good only while
        // the ball lives.
        map.On(kxGetGeometry_Type(), [](ThisClass& self, kxGetGeometry& query) { query.object = &self.sphere; });
        // The whole orientation is copied out, including a rotation a test has set directly;
        // MoveTo leaves that rotation alone.
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& query) { query = self.orientation; });
    }
};

// Writes "enter <anchor> <entity>" and "leave <anchor> <entity>".
class Receiver : public kxEntity
{
    KX_ENTITY_CLASS(Receiver, kxEntity)
public:
    Journal reports;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // Each report becomes one string in order of arrival, so comparing with a Journal checks
        // the number and order of reports as well as their ids.
        map.On(kxVolumeEnter_Type(), [](ThisClass& self, const kxVolumeEnter& r) {
            self.reports.push_back("enter " + std::to_string(r.anchorId) + " " + std::to_string(r.entityId));
        });
        map.On(kxVolumeLeave_Type(), [](ThisClass& self, const kxVolumeLeave& r) {
            self.reports.push_back("leave " + std::to_string(r.anchorId) + " " + std::to_string(r.entityId));
        });
    }
};

// World, scene and receiver for the entity detector tests. Detectors hold a pointer to the physics
// world, and the scene holds plain pointers to the balls and the receiver, so the destructor body
// empties the scene before any member is destroyed.
struct DetectorScene
{
    kxPhysicsWorld physics;
    CountingScene scene{1};
    Receiver receiver;
    std::vector<std::unique_ptr<Ball>> balls;

    DetectorScene()
    {
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {1000.0f, 1000.0f, 1000.0f}, 4);
        scene.AddEntity(&receiver);
    }
    ~DetectorScene()
    {
        // The detectors were made with new; the rest belongs to the fixture.
        while (!scene.GetEntities().empty())
        {
            // The first entry is looked up afresh in each round, because taking an entity out
            // changes the container being walked.
            kxEntity* entity = scene.GetEntities().begin()->second;
            if (dynamic_cast<kxEntityDetector*>(entity))
                scene.DeleteEntity(entity);
            else
                scene.RemoveEntity(entity);
        }
    }
    Ball& AddBall(const kxVector3& position)
    {
        // Each ball is a separate heap object, so the references handed out earlier stay valid
        // when the vector grows.
        balls.push_back(std::make_unique<Ball>());
        balls.back()->MoveTo(position);
        scene.AddEntity(balls.back().get());
        return *balls.back();
    }
    // A detector of radius 10 reporting to the receiver; the scene deletes it.
    kxEntityDetector& AddDetector(int32_t anchorId, const kxVector3& offset, uint8_t destroyWithAnchor,
                                  const std::vector<int32_t>& watched)
    {
        auto* detector = new kxEntityDetector(&physics, anchorId, offset, 10.0f, destroyWithAnchor, watched);
        detector->SetReceiverId(receiver.GetId());
        scene.AddEntity(detector);
        return *detector;
    }
    // Sends one update to this entity alone, with the step in seconds as payload. The entity may
    // delete itself in response, so afterwards a caller must look it up by id unless it is known
    // to have survived.
    void Tick(kxEntity& entity, float seconds = 1.0f / 75.0f)
    {
        entity.HandleMessage(kxUpdate_Type().id, &seconds, sizeof(seconds), 0);
    }
};

TEST(EntityDetectorTest, ReportsTheFirstTestAndThenOnlyCrossings)
{
    DetectorScene f;
    Ball& inside = f.AddBall({5.0f, 0.0f, 0.0f});
    Ball& outside = f.AddBall({50.0f, 0.0f, 0.0f});
    // With anchor id 0 the offset is itself the place in the world: a sphere of radius 10 about
    // the origin, with one ball at 5 and the other at 50.
    kxEntityDetector& detector = f.AddDetector(0, {0.0f, 0.0f, 0.0f}, 1, {inside.GetId(), outside.GetId()});
    const std::string in = std::to_string(inside.GetId());
    const std::string out = std::to_string(outside.GetId());

    // The first tick reports both entities, with a "leave" for the one that was outside from the
    // start; the second finds nothing changed and must add nothing.
    f.Tick(detector);
    f.Tick(detector);
    EXPECT_EQ(f.receiver.reports, (Journal{"enter 0 " + in, "leave 0 " + out}));

    f.receiver.reports.clear();
    inside.MoveTo({30.0f, 0.0f, 0.0f});
    // The centre lies 10.5 away, beyond the radius of 10, but the ball's own radius of 1 brings
    // its near side to 9.5.
    outside.MoveTo({0.0f, 10.5f, 0.0f}); // touching the surface counts as inside
    f.Tick(detector);
    f.Tick(detector);
    // The reports come in the order of the watched list, not grouped by kind.
    EXPECT_EQ(f.receiver.reports, (Journal{"leave 0 " + in, "enter 0 " + out}));
}

TEST(EntityDetectorTest, EntitiesThatLeaveTheSceneAreDroppedSilently)
{
    DetectorScene f;
    Ball& first = f.AddBall({5.0f, 0.0f, 0.0f});
    Ball& second = f.AddBall({6.0f, 0.0f, 0.0f});
    // 4711 matches no entity in the scene, so it must vanish from the watched list without a
    // report, just like an entity that is removed later.
    kxEntityDetector& detector = f.AddDetector(0, {}, 1, {first.GetId(), second.GetId(), 4711});
    f.Tick(detector);
    f.receiver.reports.clear();

    f.scene.RemoveEntity(&first);
    second.MoveTo({100.0f, 0.0f, 0.0f});
    f.Tick(detector);

    EXPECT_EQ(f.receiver.reports, Journal{"leave 0 " + std::to_string(second.GetId())});
    // Fatal on purpose: the next line reads element 0, which must exist.
    ASSERT_EQ(detector.GetWatched().size(), 1u);
    EXPECT_EQ(detector.GetWatched()[0].entityId, second.GetId());
}

TEST(EntityDetectorTest, FollowsItsAnchorAndOutlivesItOnlyWhenAskedTo)
{
    // Each round builds its own scene, so no detector or report carries over from one setting to
    // the other.
    for (uint8_t destroyWithAnchor : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(destroyWithAnchor));
        DetectorScene f;
        Ball& anchor = f.AddBall({100.0f, 0.0f, 0.0f});
        // Turned a quarter about Y, so the offset along Z ends up along X.
        anchor.orientation.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
        Ball& watched = f.AddBall({0.0f, 0.0f, 0.0f});
        kxEntityDetector& detector =
            f.AddDetector(anchor.GetId(), {0.0f, 0.0f, -20.0f}, destroyWithAnchor, {watched.GetId()});
        const int32_t detectorId = detector.GetId();
        const std::string tag = std::to_string(anchor.GetId()) + " " + std::to_string(watched.GetId());
        // Asks through the scene by id, as any other entity would. The check inside is an EXPECT
        // because gtest's fatal ASSERT cannot be used in a function that returns a value.
        const auto sphereCentre = [&] {
            kxOrientation where;
            EXPECT_EQ(SendOrientation(&f.scene, detectorId, where), 1);
            return where.position;
        };

        f.Tick(detector);
        const kxVector3 first = sphereCentre();
        // The quarter turn carries the offset of 20 onto X, so the centre is at 80 or 120; the
        // absolute value accepts either direction, and the tolerance absorbs rounding.
        EXPECT_NEAR(std::abs(first.x - 100.0f), 20.0f, 1e-3f);
        EXPECT_NEAR(first.z, 0.0f, 1e-3f);
        // The sphere moves on with the anchor before it tests: the entity put where it was
        // stays outside.
        watched.MoveTo(first);
        anchor.MoveTo({300.0f, 0.0f, 0.0f});
        f.Tick(detector);
        // The single entry dates from the first tick, when the entity at the origin was far
        // outside. The second tick tests around x = 280 or 320 and adds nothing; testing at the
        // old centre would have added an "enter".
        EXPECT_EQ(f.receiver.reports, Journal{"leave " + tag});

        // The anchor goes: the tick ends there.
        f.scene.RemoveEntity(&anchor);
        // The entity now sits at the centre of the sphere, so an empty journal after the next tick
        // shows that no test took place in it.
        watched.MoveTo(sphereCentre());
        f.receiver.reports.clear();
        f.Tick(detector);
        EXPECT_TRUE(f.receiver.reports.empty());
        if (destroyWithAnchor)
        {
            // The detector has been deleted by now, so it is looked up by its saved id, and the
            // continue keeps the code below from using the dangling reference.
            EXPECT_EQ(f.scene.Find(detectorId), nullptr);
            continue;
        }
        // It stays at the anchor's last placement, without an anchor from now on.
        EXPECT_EQ(detector.GetAnchorId(), 0);
        f.Tick(detector);
        // The report carries 0 in place of the former anchor's id, so the tag built earlier no
        // longer fits.
        EXPECT_EQ(f.receiver.reports, Journal{"enter 0 " + std::to_string(watched.GetId())});
    }
}

TEST(EntityDetectorTest, AnswersQueriesAndEndsAtAReset)
{
    DetectorScene f;
    kxEntityDetector& detector = f.AddDetector(0, {1.0f, 2.0f, 3.0f}, 1, {});
    const int32_t id = detector.GetId();

    kxTargetMessage target;
    ASSERT_EQ(SendTargetMessage(&f.scene, id, target), 1);
    EXPECT_EQ(target.object, &detector.GetSphere());
    // The placement is already right although the detector has not been ticked.
    EXPECT_EQ(target.position, (kxVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(target.health, 1.0f);
    EXPECT_EQ(target.priority, 0.0f);
    kxGetGeometry geometry;
    ASSERT_EQ(SendGetGeometry(&f.scene, id, geometry), 1);
    EXPECT_EQ(geometry.object, &detector.GetSphere());
    EXPECT_EQ(detector.GetSphere().GetCategoryBits(), kxEntityDetector::kCategoryBits);
    EXPECT_FALSE(detector.GetSphere().IsEnabled());

    uint8_t payload = 0;
    // The reset deletes the detector, so from here on only the id saved earlier may be used.
    f.scene.Broadcast(kxGameReset_Type().id, &payload, 1, 0);
    EXPECT_EQ(f.scene.Find(id), nullptr);
}

TEST(DetectorTest, LifeEndsAtZeroOrAtAResetUnlessUnlimited)
{
    kxPhysicsWorld physics;
    physics.CreateSpace({0.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, 2);
    CountingScene scene;
    kxDetector* timed = kxDetector::Create(scene, &physics, {1.0f, 2.0f, 3.0f}, 50.0f, 0x2010, 0x1000, 0.5f);
    kxDetector* reset = kxDetector::Create(scene, &physics, {}, 5.0f, 0x10, 0x1000, 0.5f);
    kxDetector* forever = kxDetector::Create(scene, &physics, {}, 5.0f, 0x10, 0x1000, kxDetector::kNoLimit);
    // The ids are read while all three detectors exist; two of them are deleted during the test
    // and can then be checked only by id.
    const int32_t timedId = timed->GetId(), resetId = reset->GetId(), foreverId = forever->GetId();
    EXPECT_EQ(timed->GetSphere().GetRadius(), 50.0f);
    EXPECT_EQ(timed->GetSphere().GetCategoryBits(), 0x2010u);
    EXPECT_TRUE(timed->GetSphere().HasFlags(kxPhysicsObject::FlagInWorld));

    // A life of 0.5 goes 0.25, 0, -0.25 over three ticks. These values are exact in binary, so the
    // second tick lands on exactly 0.
    float tick = 0.25f;
    for (int i = 0; i < 2; ++i)
        timed->HandleMessage(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    EXPECT_NE(scene.Find(timedId), nullptr) << "exactly 0 left is not yet below 0";
    timed->HandleMessage(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    EXPECT_EQ(scene.Find(timedId), nullptr);

    uint8_t payload = 0;
    // The second detector has had no tick and still has its full 0.5 left, so its end is due to
    // the reset alone.
    scene.Broadcast(kxGameReset_Type().id, &payload, 1, 0);
    EXPECT_EQ(scene.Find(resetId), nullptr);
    // Fatal, because the loop below calls through this pointer.
    ASSERT_EQ(scene.Find(foreverId), forever);
    for (int i = 0; i < 100; ++i)
        forever->HandleMessage(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    EXPECT_EQ(scene.Find(foreverId), forever);
    // Neither the reset nor 25 seconds of ticks ended this one, so the test deletes it while the
    // scene and the physics world still exist.
    scene.DeleteEntity(forever);
}

} // namespace
