// Bullets: where a hit goes (a table: static geometry, vehicles, pedestrians, the nearest of
// two), how far a shot reaches before it ends, and the pool.
#include "effects/projectiles/Bullet.h"
#include "effects/DecalRenderer.h"
#include "effects/particles/ParticleMaker.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/core/Random.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/support/GameTick.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Fires bullets from the origin along negative z and checks what they do to boxes placed in their
// way, or how far they go when nothing is there. Place puts a target into both the physics world
// and the scene, Fire takes a bullet from the pool, and Update sends that bullet one update
// message without ticking the rest of the world. The effects of a hit are read from the target's
// own record, the decal counter and the list of active smoke.
class BulletTest : public ::testing::Test
{
protected:
    BulletTest()
    {
        kxSeedRand(1);
        world.services.video = &video;
        world.services.decals = &decals;
        world.services.smokeMaker = &smoke;
        // The pool is made here and not in a member initialiser, which would run before the video,
        // decal and smoke services are filled in.
        bullets = std::make_unique<kxBulletPool>(world.services);
        world.Add(shooter);
    }
    // Shooter is declared after bullets and would be destroyed first. The reset makes the pool go
    // while the shooter and the renderers still exist.
    ~BulletTest() override { bullets.reset(); }

    // Places the target's box across the line of fire, z units ahead.
    void Place(WeaponTarget& target, uint32_t category, float z)
    {
        target.box.SetCategoryBits(category);
        target.box.SetPosition({0.0f, 0.0f, -z});
        target.box.AddToWorld(&world.physics);
        world.Add(target);
    }
    kxBullet* Fire(bool tracer = false)
    {
        // The shooter's box goes along with its id, which lets the shot pass through the box of
        // the one who fired it.
        return bullets->CreateFromLine({shooter.GetId(), &shooter.box}, {0, 0, 0}, {0, 0, -1}, tracer, 1.0f);
    }
    void Update(kxBullet* bullet, float dt = kTick) { bullet->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0); }

    WeaponEffectsWorld world;
    EffectsVideo video;
    kxParticleRenderer renderer{&video};
    SmokeMaker smoke{&renderer, &video, kxString("Smoke.KXT")};
    kxDecalRenderer decals{&video};
    std::unique_ptr<kxBulletPool> bullets;
    WeaponTarget shooter;
};

TEST_F(BulletTest, AHitLeavesAHoleOnStaticGeometryAndHurtsAnythingElse)
{
    const struct
    {
        const char* what;
        uint32_t category;
        bool hole;
        bool smoke;
        bool hurt;
    } cases[] = {
        {"static geometry with an owner", 0x1, true, true, false},
        {"a vehicle", 0x204, false, true, true},
        {"a pedestrian", 0x1004, false, false, true},
    };
    for (const auto& c : cases)
    {
        // A new target for each case starts with its counts at 0. Decals and smoke are shared by
        // all the cases, so they are compared with the numbers taken before the shot.
        ExtendedTarget target;
        Place(target, c.category, 300.0f);
        const int64_t holes = decals.GetCounter();
        const size_t puffs = smoke.GetActive().size();
        kxBullet* bullet = Fire();
        Update(bullet);
        // One update is enough: at 50000 units a second and 75 ticks a second the shot covers
        // about 667 units, well past the box at 300.
        EXPECT_EQ(bullet->GetScene(), nullptr) << c.what << ": the shot ends at its hit";
        EXPECT_EQ(decals.GetCounter() - holes, c.hole ? 1 : 0) << c.what;
        EXPECT_EQ(smoke.GetActive().size() - puffs, c.smoke ? 4u : 0u) << c.what;
        EXPECT_EQ(target.extended, c.hurt ? 1 : 0) << c.what;
        if (c.hurt)
        {
            EXPECT_EQ(target.last.damage.amount, 5.0f) << c.what;
            EXPECT_EQ(target.last.damage.kind, kxDamage_Bullet) << c.what;
            EXPECT_EQ(target.last.damage.attackerId, shooter.GetId()) << c.what;
            EXPECT_NEAR(target.last.normal.z, -1.0f, 1e-4f) << c.what << ": the hit direction";
            // The box is centred at -300 and its near face is 5 units closer, at -295.
            EXPECT_NEAR(target.last.point.z, -295.0f, 1.5f) << c.what;
        }
        if (c.hole)
        {
            // The counter as it stood before the shot is also the number of the decal the shot
            // adds.
            const kxDecal* hole = decals.GetDecal(holes);
            ASSERT_NE(hole, nullptr);
            EXPECT_EQ(hole->material, bullets->GetHoleMaterial());
            // A 4 x 4 square in the face the shot met, just in front of it.
            EXPECT_NEAR(VectorLength(hole->corners[0] - hole->corners[3]), std::sqrt(32.0f), 1e-3f) << c.what;
            for (const kxVector3& corner : hole->corners)
                EXPECT_NEAR(corner.z, -294.0f, 1e-2f) << c.what;
        }
        // The target dies at the end of this pass, so physics and the scene must let go of it
        // first. A box left behind would also stop the next shot.
        target.box.RemoveFromWorld(&world.physics);
        world.scene.RemoveEntity(&target);
    }
}

TEST_F(BulletTest, TheNearestObjectTakesTheHitAndATargetWithoutTheExtendedRecordGetsThePlainOne)
{
    WeaponTarget nearer, further;
    // The further box is added first, so taking the first object added would give the wrong
    // target.
    Place(further, 0x204, 500.0f);
    Place(nearer, 0x204, 200.0f);
    Update(Fire());
    EXPECT_EQ(nearer.hits, 1) << "the plain record, after the extended one found no handler";
    EXPECT_EQ(nearer.damage, 5.0f);
    EXPECT_EQ(further.hits, 0);
    // The shooter's own object is no target.
    shooter.box.SetPosition({0.0f, 0.0f, -100.0f});
    // The shooter's box now stands at 100, in front of the nearer target at 200. A second hit on
    // that target shows that the shot went through the shooter.
    shooter.box.AddToWorld(&world.physics);
    Update(Fire());
    EXPECT_EQ(nearer.hits, 2);
    shooter.box.RemoveFromWorld(&world.physics);
    nearer.box.RemoveFromWorld(&world.physics);
    further.box.RemoveFromWorld(&world.physics);
}

TEST_F(BulletTest, AMissReachesASecondOfFlightAndTheBulletGoesBackToItsPool)
{
    for (bool tracer : {false, true})
    {
        kxBullet* bullet = Fire(tracer);
        int32_t updates = 0;
        float reach = 0.0f;
        while (bullet->GetScene() && updates < 200)
        {
            Update(bullet);
            ++updates;
            // The ray's start plus one tick of flight gives the far end of the stretch covered.
            // The sign is turned because the shot flies toward negative z.
            reach = std::max(reach, -bullet->GetRay().GetPosition().z + bullet->GetSpeed() * kTick);
        }
        const float speed = tracer ? 10000.0f : 50000.0f;
        EXPECT_EQ(bullet->GetSpeed(), speed);
        // The first update does not age the shot; the last one passes a second.
        EXPECT_GE(updates, 76) << (tracer ? "tracer" : "hidden");
        // One update that does not age the shot, 75 for the second and one to pass it make 77;
        // rounding may move this by one either way.
        EXPECT_LE(updates, 78) << (tracer ? "tracer" : "hidden");
        // Two ticks of flight are allowed: about 1333 units for the hidden shot and 267 for the
        // tracer.
        EXPECT_NEAR(reach, speed, speed * 2.0f * kTick) << (tracer ? "tracer" : "hidden");
        EXPECT_EQ(bullets->FreeCount(), bullets->Count());
    }
    // The tracer reused the hidden shot's instance, so its speed had to be set anew at creation.
    EXPECT_EQ(bullets->Count(), 1);
}

} // namespace
