// Fire: damage independent of the tick length, the burn point that follows its entity and stays
// where it was when the entity leaves, free-standing fires, the emission rhythm and the pool.
#include "effects/Fire.h"
#include "effects/particles/ParticleMaker.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/core/Random.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/SceneFixtures.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{

// An entity placed at a position, turned a quarter about y, that adds up the damage it takes.
class BurnTarget : public kxEntity
{
    KX_ENTITY_CLASS(BurnTarget, kxEntity)
public:
    // The fire reads this through the orientation message, so assigning to it between ticks moves
    // the burn point along.
    kxVector3 position;
    // The quarter turn keeps local and world offsets apart: an offset along world z lies along x
    // in the entity's own space, so mixing up the two spaces shows in the coordinates.
    kxQuaternion rotation = QuaternionFromAxisAngle({0, 1, 0}, kxPi / 2);
    float damage = 0.0f;
    int32_t lastAttacker = -1;
    int32_t lastKind = -1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // This message is a question: the handler writes the answer into the sender's struct.
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& orientation) {
            orientation.position = self.position;
            orientation.rotation = self.rotation;
        });
        map.On(kxDamageMessage_Type(), [](ThisClass& self, const kxDamageMessage& hit) {
            self.damage += hit.amount;
            self.lastAttacker = hit.attackerId;
            self.lastKind = hit.kind;
        });
    }
};

// Joins a pool of fires, the flame maker they emit through, a victim and an attacker in one scene.
// Tests create a fire, broadcast updates and then read the damage on the victim or the particles
// in the maker.
class FireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same random sequence for each test, whatever ran before it.
        kxSeedRand(1);
        scene.AddEntity(&target);
        scene.AddEntity(&attacker);
    }
    void TearDown() override
    {
        // The scene was given bare pointers to fixture members, and these members are destroyed
        // before the scene, so they are taken out first.
        scene.RemoveEntity(&target);
        scene.RemoveEntity(&attacker);
    }
    void Tick(float dt) { scene.Broadcast(kxUpdate_TypeId, &dt, sizeof(dt), 0); }

    // The order matters: each member takes pointers to ones above it, and destruction runs the
    // other way round.
    EffectsVideo video;
    CountingScene scene{1000};
    kxParticleRenderer renderer{&video};
    FireMaker flames{&renderer, &video};
    kxFirePool fires{&scene, &flames};
    BurnTarget target;
    ProbeEntity attacker{nullptr, "attacker"};
};

TEST_F(FireTest, DamagePerSecondIsTheRateTimesTenWhateverTheTick)
{
    for (float dt : {1.0f / 75.0f, 0.01f, 0.05f, 0.25f})
    {
        target.damage = 0.0f;
        kxFire* fire = fires.Create(attacker.GetId(), target.GetId(), target.position, 5.0f, 1.0f);
        // An expired fire leaves the scene but stays owned by the pool, so the pointer can still
        // be read when the loop ends.
        while (fire->GetScene())
            Tick(dt);
        // 5 s at rate 1 gives 1 * 10 * 5 = 50. The tolerance is one tick's damage, 10 * dt,
        // because the fire can end up to a tick off: 2.5 for the 0.25 s tick.
        EXPECT_NEAR(target.damage, 50.0f, 50.0f * dt / 5.0f + 1e-3f) << "dt " << dt;
        EXPECT_EQ(target.lastAttacker, attacker.GetId());
        EXPECT_EQ(target.lastKind, kxDamage_Fire);
    }
}

TEST_F(FireTest, TheBurnPointRidesOnTheEntityAndStaysWhereItWasWhenTheEntityLeaves)
{
    target.position = {100, 0, 0};
    kxFire* fire = fires.Create(0, target.GetId(), {100, 0, 10}, 5.0f, 1.0f); // 10 in front in the world
    target.position = {200, 0, 0};
    Tick(0.1f);
    EXPECT_NEAR(fire->GetWorldPoint().x, 200.0f, 1e-4f);
    EXPECT_NEAR(fire->GetWorldPoint().z, 10.0f, 1e-4f);
    ASSERT_FALSE(flames.GetActive().empty());
    EXPECT_EQ(flames.GetActive().back()->position, fire->GetWorldPoint());
    EXPECT_EQ(target.lastAttacker, 0) << "no owner, no attacker";

    // From here nobody answers the orientation message, so the fire has to fall back on the last
    // world point.
    scene.RemoveEntity(&target);
    const float damage = target.damage;
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_NEAR(fire->GetWorldPoint().x, 200.0f, 1e-4f) << "not the entity's local point read as a world one";
    EXPECT_NEAR(fire->GetWorldPoint().z, 10.0f, 1e-4f);
    EXPECT_EQ(flames.GetActive().back()->position, fire->GetWorldPoint());
    EXPECT_EQ(target.damage, damage) << "a gone entity takes no damage";
    // TearDown removes the target, so it has to be in the scene again.
    scene.AddEntity(&target);
}

TEST_F(FireTest, AFreeStandingFireEmitsAtOnceThenEveryTenthOfASecondAndHurtsNobody)
{
    kxFire* fire = fires.Create(0, 0, {5, 6, 7}, 3.0f, 0.0f);
    Tick(0.01f);
    EXPECT_EQ(flames.GetActive().size(), 1u);
    EXPECT_EQ(flames.GetActive()[0]->position, kxVector3(5, 6, 7));
    EXPECT_EQ(flames.GetActive()[0]->colour.a, 0.5f);
    // Nine more ticks bring the time since the first particle to 0.09 s; the tick after the loop
    // makes it 0.1 s.
    for (int i = 0; i < 9; ++i)
        Tick(0.01f);
    EXPECT_EQ(flames.GetActive().size(), 1u) << "the next one after 0.1 s";
    Tick(0.01f);
    EXPECT_EQ(flames.GetActive().size(), 2u);
    EXPECT_EQ(target.damage, 0.0f);
    // Only 0.11 s of its 3 s have passed.
    EXPECT_EQ(fire->GetScene(), &scene);
}

TEST_F(FireTest, ReleasedFiresLeaveTheSceneOnceAndComeBackLastFirst)
{
    kxFire* a = fires.Create(0, 0, {}, 1.0f, 0.0f);
    kxFire* b = fires.Create(0, 0, {}, 1.0f, 0.0f);
    fires.Release(a);
    fires.Release(a);
    EXPECT_EQ(a->GetScene(), nullptr);
    EXPECT_EQ(fires.FreeCount(), 1);
    uint8_t reset = 0;
    // The reset releases b after a, so b is on top of the free list and is handed out first.
    scene.Broadcast(kxGameReset_TypeId, &reset, 1, 0);
    EXPECT_EQ(b->GetScene(), nullptr);
    EXPECT_EQ(fires.FreeCount(), 2);
    EXPECT_EQ(fires.Create(0, 0, {}, 1.0f, 0.0f), b);
    EXPECT_EQ(fires.Create(0, 0, {}, 1.0f, 0.0f), a);
    // Both were reused; no third fire was made.
    EXPECT_EQ(fires.Count(), 2);
}

} // namespace
