// Rockets and missiles: speed, life, steering (launch line, homing, the rocket's 60-degree
// limit, a target that goes), first-contact damage, the pair cull and the pool.
#include "effects/projectiles/Projectile.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/GameTick.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Launches rockets and missiles, either along an aim line or at a target, and checks their flight,
// their contacts and their reuse. Some tests tick the whole world; others send update, contact or
// cull messages straight to one projectile, so that a single step can be seen without physics
// taking part. Both kinds put their blasts into one explosion pool, from which the tests read
// where a flight ended and whom it hit. Projectiles are mostly given back by hand, so later
// launches run on used instances.
class ProjectileTest : public ::testing::Test
{
protected:
    void SetUp() override { kxSeedRand(1); }

    WeaponEffectsWorld world;
    kxExplosionPool explosions{world.services};
    kxProjectilePool rockets{kxProjectileKind::Rocket, world.services, &explosions};
    kxProjectilePool missiles{kxProjectileKind::Missile, world.services, &explosions};
    WeaponTarget shooter;
    const kxVector3 ahead{0.0f, 0.0f, -1.0f};
};

// What a shot is launched with never turns the flight into NaN: a heading of any finite length
// is made a unit vector; what cannot be (zero, NaN, a line whose far point overflows) launches
// nothing, with a log line.
TEST_F(ProjectileTest, ShotsFlyOnFiniteHeadingsOrAreNotLaunched)
{
    const float nan = std::nanf("");
    // Each component is just below the largest float, about 3.4e38, so the vector is finite but
    // its squared length is not. A plain division by the length would fail on it.
    const kxVector3 huge{3e38f, 3e38f, 3e38f};
    // A zero aim direction is allowed and means no aim, while a zero heading is refused. A huge
    // heading can be scaled to a unit vector, but a huge aim line cannot be used, since its far
    // point overflows.
    const struct
    {
        const char* what;
        kxVector3 lineDirection, heading;
        bool launched;
    } cases[] = {
        {"huge heading", ahead, huge, true},        {"unaimed huge heading", {}, huge, true},
        {"huge line", huge, ahead, false},          {"line not a number", {0, nan, -1}, ahead, false},
        {"heading of no length", ahead, {}, false}, {"heading not a number", ahead, {nan, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxLogCapture log;
        kxProjectile* missile = missiles.Launch({}, {0, 0, 0}, c.lineDirection, {0, 500, 0}, c.heading, 100.0f);
        EXPECT_EQ(missile != nullptr, c.launched);
        // A refused launch writes exactly one line and a good one writes none. The capture is made
        // anew for each case, so lines do not add up.
        EXPECT_EQ(log.CountContaining(kxString("was not launched")), c.launched ? 0 : 1);
        if (!missile)
            continue;
        EXPECT_NEAR(VectorLength(missile->GetHeading()), 1.0f, 1e-5f);
        // Launching is not enough: the position must also stay finite through 75 ticks of steering
        // and moving, one second of flight.
        for (int tick = 0; tick < 75 && missile->GetScene(); ++tick)
        {
            world.Tick();
            const kxVector3 at = missile->GetPosition();
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << "tick " << tick;
        }
        missiles.Release(missile);
    }
}

TEST_F(ProjectileTest, SpeedClosesOnTheTopSpeedAndLifeEndsInAMidAirBlast)
{
    // Each tick closes dt x 0.2 of the gap; a long tick closes it all and never passes it.
    kxProjectile* rocket = rockets.Launch({}, {0, 0, 0}, ahead, {0, 100, 0}, ahead, 1000.0f);
    // The gap to the top speed is 5000 - 1000 = 4000, of which one tick closes 0.2/75, so the
    // speed rises by about 10.67.
    world.scene.Broadcast(kxUpdate_TypeId, const_cast<float*>(&kTick), sizeof kTick, 0);
    EXPECT_NEAR(rocket->GetSpeed(), 1000.0f + kTick * 0.2f * 4000.0f, 1e-2f);
    // For 10 seconds the share would be 10 x 0.2 = 2, twice the gap. It has to be held at 1, or
    // the speed would pass the top.
    float huge = 10.0f;
    rocket->HandleMessage(kxUpdate_TypeId, &huge, sizeof huge, 0);
    EXPECT_EQ(rocket->GetSpeed(), kxProjectile::kTopSpeed);
    rockets.Release(rocket);

    // Lives last 4.5 to 5.5 s; the end is a blast at the rocket with the normal up.
    for (int i = 0; i < 40; ++i)
    {
        kxProjectile* projectile = missiles.Launch({}, {0, 0, 0}, ahead, {0, 500, 0}, ahead, 0.0f);
        EXPECT_GE(projectile->GetLife(), 4.5f);
        EXPECT_LE(projectile->GetLife(), 5.5f);
        missiles.Release(projectile);
    }
    // The missile flies at a height of 500 in an otherwise empty world, so only its life can end
    // the flight.
    kxProjectile* missile = missiles.Launch({}, {0, 0, 0}, ahead, {0, 500, 0}, ahead, 0.0f);
    int ticks = 0;
    while (missile->GetScene() && ticks < 1000)
    {
        world.Tick();
        ++ticks;
    }
    EXPECT_GE(ticks * kTick, 4.5f);
    EXPECT_LE(ticks * kTick, 5.5f + kTick);
    ASSERT_FALSE(explosions.GetLive().empty());
    // The missile is back in its pool by now, but the instance still exists and keeps its last
    // position until it is launched again.
    EXPECT_EQ(explosions.GetLive().back()->GetOrigin(), missile->GetPosition());
    EXPECT_TRUE(missile->HasExploded());
}

TEST_F(ProjectileTest, UnguidedFlightConvergesOnTheLaunchLine)
{
    // Launched beside the line and heading away from it, the rocket turns back and closes on it
    // second by second (slowly: it aims thousands of units down the line).
    const kxVector3 across = kxVector3{0.5f, 0.0f, -1.0f}.Normalized();
    kxProjectile* rocket = rockets.Launch({}, {0, 100, 0}, ahead, {40, 100, 0}, across, 500.0f);
    std::vector<float> offLine;
    for (int second = 1; second <= 4; ++second)
    {
        for (int i = 0; i < 75; ++i)
            world.Tick();
        // The line runs through x = 0 along negative z, so the size of x is the distance from it.
        offLine.push_back(std::fabs(rocket->GetPosition().x));
        EXPECT_LT(rocket->GetHeading().x, 0.0f) << "heading back toward the line after " << second << " s";
    }
    for (size_t i = 1; i < offLine.size(); ++i)
        EXPECT_LT(offLine[i], offLine[i - 1]) << i + 1 << " s";
    // The distance must shrink by a real amount, at least 30 percent between the first second and
    // the fourth, and not only by rounding.
    EXPECT_LT(offLine.back(), 0.7f * offLine.front());
    // Start, line and heading all lie at y = 100, so steering has nothing to add in height and the
    // value stays exact.
    EXPECT_EQ(rocket->GetPosition().y, 100.0f);
}

TEST_F(ProjectileTest, AShotWithoutAimFliesStraightOn)
{
    // No aim line (the aim direction is zero): the rocket keeps its own heading rather than
    // turning toward the world's origin, which lies 45 degrees off to its left here.
    const kxVector3 heading = kxVector3{0.0f, 0.0f, -1.0f};
    // The start is at (500, 0, 500) and the flight goes toward negative z. A zero direction taken
    // as an aim point at the origin would turn the rocket to the left.
    kxProjectile* rocket = rockets.Launch({}, {0, 0, 0}, {0, 0, 0}, {500, 0, 500}, heading, 500.0f);
    for (int i = 0; i < 150; ++i)
        world.Tick();
    EXPECT_EQ(rocket->GetHeading(), heading);
    // Compared exactly: even a slight turn over the 150 ticks would have changed x.
    EXPECT_EQ(rocket->GetPosition().x, 500.0f);
    // Without an aim, the heading becomes the direction of the launch line.
    EXPECT_EQ(rocket->GetLineDirection(), heading);
}

TEST_F(ProjectileTest, TheRocketTurnsOnlyTowardTargetsWithinSixtyDegrees)
{
    WeaponTarget target;
    world.Add(target);
    // The angles lie on both sides of the limit, with 55 and 65 close to it. Only the rocket
    // column changes, as the missile is expected to turn at every angle listed.
    const struct
    {
        float degrees;
        bool rocketTurns;
    } cases[] = {{10.0f, true}, {55.0f, true}, {65.0f, false}, {150.0f, false}};
    for (const auto& c : cases)
    {
        const float angle = c.degrees * kxPi / 180.0f;
        // Far enough that the aim direction hardly changes in one tick.
        target.position = kxVector3{std::sin(angle), 0.0f, -std::cos(angle)} * 100000.0f;
        for (kxProjectilePool* pool : {&rockets, &missiles})
        {
            kxProjectile* projectile = pool->LaunchAtTarget({}, {0, 0, 0}, ahead, 100.0f, target.GetId());
            projectile->HandleMessage(kxUpdate_TypeId, const_cast<float*>(&kTick), sizeof kTick, 0);
            // A dot product of 0.99999 stands for about 0.26 degrees, so rounding in the heading
            // does not count as a turn.
            const bool turned = projectile->GetHeading().Dot(ahead) < 0.99999f;
            const bool expected = pool == &missiles || c.rocketTurns;
            EXPECT_EQ(turned, expected) << c.degrees << " degrees, " << (pool == &rockets ? "rocket" : "missile");
            // Gives the instance back, so each case starts with a fresh launch and no other
            // projectile in flight.
            pool->Release(projectile);
        }
    }
}

TEST_F(ProjectileTest, AProjectileWhoseTargetLeftKeepsItsHeading)
{
    WeaponTarget target;
    world.Add(target);
    target.position = {1000.0f, 0.0f, -1000.0f};
    // The heading is about 17 degrees to the right and the target stands at 45, within the
    // rocket's limit. Both kinds would visibly turn if they still followed it.
    const kxVector3 heading = kxVector3{0.3f, 0.0f, -1.0f}.Normalized();
    for (kxProjectilePool* pool : {&rockets, &missiles})
    {
        kxProjectile* projectile = pool->LaunchAtTarget({}, {0, 0, 0}, heading, 100.0f, target.GetId());
        // The target goes after the launch and before the first update, so the projectile has to
        // notice in flight that its id no longer leads to an entity.
        world.scene.RemoveEntity(&target);
        for (int i = 0; i < 30; ++i)
            projectile->HandleMessage(kxUpdate_TypeId, const_cast<float*>(&kTick), sizeof kTick, 0);
        EXPECT_EQ(projectile->GetTargetId(), 0);
        EXPECT_GT(projectile->GetHeading().Dot(heading), 0.99999f);
        pool->Release(projectile);
        // The target returns to the scene, because the launch from the next pool needs to find it
        // again.
        world.scene.AddEntity(&target);
    }
}

// A contact record as the physics pass hands it to the projectile.
kxContact ContactWith(kxProjectile& projectile, kxEntity* other, kxPhysicsObject* otherObject, const kxVector3& at)
{
    kxContact contact{};
    contact.thisObject = &projectile.GetSphere();
    contact.otherObject = otherObject;
    contact.thisOwner = &projectile;
    contact.otherOwner = other;
    contact.position = at;
    contact.normal = {0.0f, 0.0f, 1.0f};
    // Both flags start at 1, as for a contact that would be kept. The handler has to clear them
    // itself, and the test can see that it did.
    contact.keep = 1;
    contact.goOn = 1;
    return contact;
}

TEST_F(ProjectileTest, OnlyTheFirstContactHurtsAndExplodes)
{
    world.Add(shooter);
    WeaponTarget first, second;
    world.Add(first);
    world.Add(second);
    // A direct hit costs 50 from a rocket and 10500 from a missile. The blast does its own damage
    // separately, and here it has no tick in which to do any.
    const struct
    {
        kxProjectilePool* pool;
        float damage;
    } kinds[] = {{&rockets, 50.0f}, {&missiles, 10500.0f}};
    for (const auto& kind : kinds)
    {
        first.damage = second.damage = 0.0f;
        // The rocket's blast is still live when the missile's turn comes, so the count before the
        // launch is needed to find the one new blast.
        const size_t blasts = explosions.GetLive().size();
        kxProjectile* projectile =
            kind.pool->Launch({shooter.GetId(), &shooter.box}, {0, 0, 0}, ahead, {0, 0, 0}, ahead, 100.0f);
        kxContact hit = ContactWith(*projectile, &first, &first.box, {1, 2, 3});
        kxContact later = ContactWith(*projectile, &second, &second.box, {4, 5, 6});
        projectile->HandleMessage(kxContact_TypeId, &hit, sizeof hit, 0);
        // The second contact stands for another object touched in the same physics pass, before
        // the projectile has had an update in which to leave the scene.
        projectile->HandleMessage(kxContact_TypeId, &later, sizeof later, 0);

        EXPECT_EQ(first.damage, kind.damage);
        EXPECT_EQ(first.lastAttacker, shooter.GetId());
        EXPECT_EQ(second.damage, 0.0f);
        // The later contact is dropped too, although it hurts nobody. Otherwise it would still
        // give a joint that pushes the projectile and the second target.
        for (const kxContact* contact : {&hit, &later})
            EXPECT_TRUE(contact->keep == 0 && contact->goOn == 0) << "no contact joint";
        ASSERT_EQ(explosions.GetLive().size(), blasts + 1);
        EXPECT_EQ(explosions.GetLive().back()->GetOrigin(), (kxVector3{1, 2, 3}));
        // The blast clings to the object that was hit, and the contact's position gives its
        // origin.
        EXPECT_EQ(explosions.GetLive().back()->GetTargetId(), first.GetId());
        EXPECT_EQ(explosions.GetLive().back()->GetAttackerId(), shooter.GetId());

        // Still flying until its next update, then back in the pool.
        EXPECT_NE(projectile->GetScene(), nullptr);
        // Leaving the scene waits for an update message, so the physics pass that reports the
        // contacts never has its object taken away under it.
        projectile->HandleMessage(kxUpdate_TypeId, const_cast<float*>(&kTick), sizeof kTick, 0);
        EXPECT_EQ(projectile->GetScene(), nullptr);
        EXPECT_EQ(kind.pool->FreeCount(), 1);
    }
}

TEST_F(ProjectileTest, AShooterGoneMidFlightIsNoAttacker)
{
    world.Add(shooter);
    WeaponTarget victim;
    world.Add(victim);
    kxProjectile* rocket = rockets.Launch({shooter.GetId(), &shooter.box}, {0, 0, 0}, ahead, {0, 0, 0}, ahead, 100.0f);
    // The shooter leaves after the launch, so the id stored in the rocket is out of date when it
    // hits.
    world.scene.RemoveEntity(&shooter);
    kxContact hit = ContactWith(*rocket, &victim, &victim.box, {0, 0, 0});
    rocket->HandleMessage(kxContact_TypeId, &hit, sizeof hit, 0);
    EXPECT_EQ(victim.hits, 1);
    // The id is checked against the scene at the moment of the hit. The victim is still hurt, but
    // both the damage and the blast name 0 as the attacker.
    EXPECT_EQ(victim.lastAttacker, 0);
    EXPECT_EQ(explosions.GetLive().back()->GetAttackerId(), 0);
}

TEST_F(ProjectileTest, PairCullSkipsTheShooterAndTheMissileSkipsPedestrians)
{
    kxPhysicsSphere pedestrian(1.0f), wall(1.0f);
    pedestrian.SetCategoryBits(0x1004);
    wall.SetCategoryBits(0x1);
    // The pedestrian tells the two kinds apart: the rocket keeps the pair and the missile drops
    // it. Both drop the shooter and keep the wall.
    const struct
    {
        kxProjectilePool* pool;
        kxPhysicsObject* other;
        uint8_t keep;
    } cases[] = {{&rockets, &shooter.box, 0}, {&missiles, &shooter.box, 0}, {&rockets, &pedestrian, 1},
                 {&missiles, &pedestrian, 0}, {&rockets, &wall, 1},         {&missiles, &wall, 1}};
    for (const auto& c : cases)
    {
        // The shooter is not in the scene and 7 is just some id. The pair is recognised by the box
        // handed over at the launch.
        kxProjectile* projectile = c.pool->Launch({7, &shooter.box}, {0, 0, 0}, ahead, {0, 0, 0}, ahead, 0.0f);
        // The record starts with keep at 1, so a 0 afterwards was set by the projectile.
        kxCollisionCull cull{&projectile->GetSphere(), c.other, 1};
        projectile->HandleMessage(kxCollisionCull_TypeId, &cull, sizeof cull, 0);
        EXPECT_EQ(cull.keep, c.keep) << (c.pool == &rockets ? "rocket" : "missile") << " against category "
                                     << c.other->GetCategoryBits();
        c.pool->Release(projectile);
    }
}

TEST_F(ProjectileTest, ThePoolHandsOutTheLastReleasedWithEveryFieldRewritten)
{
    WeaponTarget target;
    world.Add(target);
    kxProjectile* a = missiles.LaunchAtTarget({}, {1, 1, 1}, ahead, 10.0f, target.GetId());
    kxProjectile* b = missiles.Launch({}, {0, 0, 0}, ahead, {2, 2, 2}, ahead, 10.0f);
    // Leaves marks of a finished flight on this instance, a target and the exploded state, which
    // the next launch must wipe out.
    a->Explode({0, 0, 0}, {0, 1, 0}, 0);
    missiles.Release(b);
    missiles.Release(a);
    // If the second release were counted, the instance would be in the free list twice and could
    // be handed to two flights at once.
    missiles.Release(a); // twice changes nothing
    EXPECT_EQ(missiles.FreeCount(), 2);

    kxProjectile* again = missiles.Launch({}, {5, 5, 5}, {1, 0, 0}, {3, 3, 3}, {1, 0, 0}, 20.0f);
    // The last one released is the first handed out, so this launch gets a and the one after it
    // gets b.
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->GetTargetId(), 0);
    EXPECT_FALSE(again->HasExploded());
    EXPECT_EQ(again->GetPosition(), (kxVector3{3, 3, 3}));
    // The aim line and the start differ here, (5, 5, 5) against (3, 3, 3), which shows that the
    // two are stored separately.
    EXPECT_EQ(again->GetLineOrigin(), (kxVector3{5, 5, 5}));
    EXPECT_EQ(again->GetSpeed(), 20.0f);
    EXPECT_NE(again->GetScene(), nullptr);
    EXPECT_EQ(missiles.LaunchAtTarget({}, {4, 4, 4}, ahead, 1.0f, target.GetId()), b);
    // A homing launch starts its own line, not the one of the instance's last flight.
    EXPECT_EQ(b->GetLineOrigin(), (kxVector3{4, 4, 4}));
    // Four launches were served by two instances, as the pool makes a new one only when none is
    // free.
    EXPECT_EQ(missiles.Count(), 2);
}

} // namespace
