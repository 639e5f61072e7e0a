// The target seeker: which touched entities become candidates, and the ranking by priority and
// flat alignment.
#include "effects/TargetSeeker.h"

#include "engine/physics/PhysicsWorld.h"
#include "tests/support/SceneFixtures.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A sphere in the world that answers for its target worth.
class Candidate : public kxEntity
{
    KX_ENTITY_CLASS(Candidate, kxEntity)
public:
    // The sphere is owned by this entity, so a contact with it can be traced back to the
    // candidate. The radius of 2 is small beside the distances of 30 to 50 used below, so the
    // centre decides where a candidate stands.
    Candidate(const kxVector3& position, float priority, float health = 100.0f)
        : sphere(2.0f), priority(priority), health(health)
    {
        sphere.SetOwner(this);
        sphere.SetPosition(position);
    }
    // The body runs before the members are destroyed, so the sphere drops its link to the entity
    // before either is gone.
    ~Candidate() override { sphere.SetOwner(nullptr); }

    kxPhysicsSphere sphere;
    float priority;
    float health;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // The answer copies the test's own values, so each test chooses health and priority
        // freely. A zero in either one is enough to keep the entity out of the candidates.
        map.On(kxTargetMessage_Type(), [](ThisClass& self, kxTargetMessage& answer) {
            answer.object = &self.sphere;
            answer.position = self.sphere.GetPosition();
            answer.health = self.health;
            answer.priority = self.priority;
        });
    }
};

// Straight ahead of the origin (forward -Z) at the distance, turned by the angle about the up
// axis (degrees, positive to the right).
kxVector3 Ahead(float distance, float degrees)
{
    const float radians = degrees * 3.14159265f / 180.0f;
    // At distance 40 and 20 degrees this gives about (13.7, 0, -37.6). Height stays 0, so the
    // angle is purely a flat one.
    return {distance * std::sin(radians), 0.0f, -distance * std::cos(radians)};
}

struct SeekerFixture : ::testing::Test
{
    SeekerFixture() { physics.CreateSpace({0.0f, 0.0f, 0.0f}, {1000.0f, 1000.0f, 1000.0f}, 4); }
    // The scene holds raw pointers, so the entities leave it before the vector frees them. Members
    // are then destroyed in reverse order, which lets the spheres go before the physics world they
    // were added to.
    ~SeekerFixture() override
    {
        for (auto& candidate : candidates)
            scene.RemoveEntity(candidate.get());
    }
    // The returned reference stays valid when later calls grow the vector, because the vector
    // holds pointers and the entities themselves don't move.
    Candidate& Add(const kxVector3& position, float priority, float health = 100.0f)
    {
        candidates.push_back(std::make_unique<Candidate>(position, priority, health));
        scene.AddEntity(candidates.back().get());
        candidates.back()->sphere.AddToWorld(&physics);
        return *candidates.back();
    }
    std::vector<int32_t> SeekIds(kxTargetSeeker& seeker)
    {
        // The sphere is centred 50 units ahead with radius 60, so along the axis it reaches from z
        // = 10 to z = -110. Alignment is judged from the origin looking along -Z.
        seeker.Seek({0.0f, 0.0f, -50.0f}, 60.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        std::vector<int32_t> ids;
        for (const kxTargetSeeker::Candidate& c : seeker.GetCandidates())
            ids.push_back(c.entityId);
        return ids;
    }

    kxPhysicsWorld physics;
    CountingScene scene{1000};
    std::vector<std::unique_ptr<Candidate>> candidates;
};

TEST_F(SeekerFixture, OnlyLiveTargetsWellAheadAreCollected)
{
    kxTargetSeeker seeker(&physics);
    const int32_t straight = Add(Ahead(40.0f, 0.0f), 1.0f).GetId();
    const int32_t slightly = Add(Ahead(40.0f, 20.0f), 1.0f).GetId();
    Add(Ahead(40.0f, 35.0f), 1.0f);      // alignment about 0.82
    Add(Ahead(30.0f, 0.0f), 0.0f);       // a detector's answer: no priority
    Add(Ahead(50.0f, 0.0f), 1.0f, 0.0f); // dead
    Add({0.0f, 0.0f, 40.0f}, 1.0f);      // behind, outside the sphere anyway
    // Both have priority 1, so alignment alone orders them: cos 0 = 1.0 comes before cos 20, about
    // 0.94.
    EXPECT_EQ(SeekIds(seeker), (std::vector<int32_t>{straight, slightly}));

    // Outside any world the seeker finds nothing.
    kxTargetSeeker alone(nullptr);
    // The candidates added above still exist in the fixture's world, so the empty result comes
    // from the null world alone.
    EXPECT_TRUE(SeekIds(alone).empty());
}

TEST(TargetSeeker, InsertionOrder)
{
    using C = kxTargetSeeker::Candidate;
    // The rows fit one rule: a newcomer passes an entry only with a strictly better flat alignment
    // and a priority that isn't lower. In the first row 2 passes 1, then 3 passes 1 but stops
    // behind 2, giving 2, 3, 1. Alignment and distance are the same in each row, so they can't
    // influence the order.
    struct Case
    {
        const char* name;
        std::vector<C> inserted; // id, flat alignment, alignment, distance, priority
        std::vector<int32_t> order;
    } cases[] = {
        {"equal priority: best flat alignment first",
         {{1, 0.91f, 0.9f, 1.0f, 1.0f}, {2, 0.99f, 0.9f, 1.0f, 1.0f}, {3, 0.95f, 0.9f, 1.0f, 1.0f}},
         {2, 3, 1}},
        {"higher priority and better aligned goes first",
         {{1, 0.95f, 0.9f, 1.0f, 1.0f}, {2, 0.99f, 0.9f, 1.0f, 2.0f}},
         {2, 1}},
        {"higher priority but worse aligned goes after",
         {{1, 0.99f, 0.9f, 1.0f, 1.0f}, {2, 0.95f, 0.9f, 1.0f, 2.0f}},
         {1, 2}},
        {"lower priority never passes a higher one",
         {{1, 0.92f, 0.9f, 1.0f, 2.0f}, {2, 0.99f, 0.9f, 1.0f, 1.0f}},
         {1, 2}},
        {"equal alignment keeps arrival order", {{1, 0.95f, 0.9f, 1.0f, 1.0f}, {2, 0.95f, 0.9f, 1.0f, 1.0f}}, {1, 2}},
    };
    for (const Case& c : cases)
    {
        // Insert is called directly, so no physics world is needed, and a new seeker for each row
        // keeps earlier candidates out.
        kxTargetSeeker seeker(nullptr);
        for (const C& candidate : c.inserted)
            seeker.Insert(candidate);
        std::vector<int32_t> ids;
        for (const C& candidate : seeker.GetCandidates())
            ids.push_back(candidate.entityId);
        EXPECT_EQ(ids, c.order) << c.name;
    }
}

} // namespace
