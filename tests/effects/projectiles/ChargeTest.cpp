// Grenades and mines: the grenade's second bounce, its touch on a vehicle, the mine going off
// in the pair cull before any contact, its life, and the blast both end in.
#include "effects/projectiles/Charge.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/support/GameTick.h"

#include <gtest/gtest.h>

namespace
{

// Throws grenades and lays mines in a physics world with gravity and a ground box whose top is at
// y = 0, and follows them until they go off. Both pools put their blasts into the same explosion
// pool, where the tests read the place, target and attacker. Run ticks the whole world, because
// bounces and touches come from the physics pass, while the end of a charge shows in its leaving
// the scene.
class ChargeTest : public ::testing::Test
{
protected:
    ChargeTest()
    {
        kxSeedRand(1);
        world.physics.SetGravity({0.0f, -98.1f, 0.0f});
        ground.SetPosition({0.0f, -50.0f, 0.0f});
        ground.SetCategoryBits(1);
        ground.AddToWorld(&world.physics);
        world.Add(thrower);
    }
    void Run(float seconds, kxCharge* charge)
    {
        // Stops as soon as the charge has left its scene, so the blast is examined soon after it
        // was made.
        for (float t = 0.0f; t < seconds && charge->GetScene(); t += kTick)
            world.Tick();
    }

    WeaponEffectsWorld world;
    kxPhysicsBox ground{{1000.0f, 50.0f, 1000.0f}};
    kxExplosionPool explosions{world.services};
    // Both charge pools take a pointer to the explosion pool, so it is declared before them and
    // destroyed after them.
    kxChargePool grenades{kxChargeKind::Grenade, world.services, &explosions};
    kxChargePool mines{kxChargeKind::Mine, world.services, &explosions};
    WeaponTarget thrower;
};

TEST_F(ChargeTest, AGrenadeGoesOffAtItsSecondBounceNotWhileItRests)
{
    // The cast holds because this pool was made for the grenade kind.
    auto* grenade = static_cast<kxGrenade*>(
        grenades.Create({thrower.GetId(), &thrower.box}, {0.0f, 30.0f, 0.0f}, {0.0f, -50.0f, 0.0f}, 5.0f, 300.0f));
    ASSERT_NE(grenade->GetBody(), nullptr);
    // From a height of 30 at 50 units a second downward the grenade lands after about 0.4 seconds,
    // which leaves a second for it to rest on the ground.
    Run(1.5f, grenade);
    ASSERT_NE(grenade->GetScene(), nullptr) << "one landing is one bounce";
    EXPECT_EQ(grenade->GetBounces(), 1);
    EXPECT_LT(grenade->GetPosition().y, 10.0f);
    EXPECT_TRUE(explosions.GetLive().empty());

    // Thrown up again: it lands a second time and goes off there, long before its fuse.
    grenade->GetBody()->SetPosition({0.0f, 30.0f, 0.0f});
    grenade->GetBody()->SetLinearVelocity({0.0f, 20.0f, 0.0f});
    // At most 1.5 + 3 = 4.5 seconds have passed by the end of this run, less than the 5 second
    // fuse, so only the second landing can set it off.
    Run(3.0f, grenade);
    EXPECT_EQ(grenade->GetScene(), nullptr);
    ASSERT_EQ(explosions.GetLive().size(), 1u);
    EXPECT_LT(explosions.GetLive()[0]->GetOrigin().y, 10.0f);
    EXPECT_EQ(explosions.GetLive()[0]->GetAttackerId(), thrower.GetId());
    EXPECT_EQ(grenades.FreeCount(), 1);
}

TEST_F(ChargeTest, AGrenadeTouchingAVehicleGoesOffAtItAndAFuseEndsInMidAir)
{
    WeaponTarget car;
    car.box.SetCategoryBits(0x204);
    car.box.SetPosition({0.0f, 100.0f, -40.0f});
    car.box.AddToWorld(&world.physics);
    world.Add(car);
    // At 300 units a second the 40 units to the car take under 0.14 seconds. The grenade drops
    // less than a unit on the way and is still far above the ground.
    kxCharge* grenade = grenades.Create({}, {0.0f, 100.0f, 0.0f}, {0.0f, 0.0f, -300.0f}, 5.0f, 0.0f);
    Run(1.0f, grenade);
    EXPECT_EQ(grenade->GetScene(), nullptr);
    ASSERT_EQ(explosions.GetLive().size(), 1u);
    EXPECT_EQ(explosions.GetLive()[0]->GetTargetId(), car.GetId());
    car.box.RemoveFromWorld(&world.physics);

    // In half a second it falls only about 12 of its 5000 units, so it meets nothing and the fuse
    // alone ends it.
    kxCharge* fused = grenades.Create({}, {0.0f, 5000.0f, 0.0f}, kxVector3::Zero, 0.5f, 0.0f);
    Run(0.5f + 2.0f * kTick, fused);
    EXPECT_EQ(fused->GetScene(), nullptr);
    // The first blast is still live, as it takes about a second to grow and only the fuse's half
    // second has passed since.
    EXPECT_EQ(explosions.GetLive().size(), 2u);
}

TEST_F(ChargeTest, AMineGoesOffWhenAVehicleComesIntoTheCullAndOtherwiseAtTheEndOfItsLife)
{
    // Dropped onto a car: it goes off in the first collision pass, before any contact.
    WeaponTarget car;
    car.box.SetCategoryBits(0x204);
    car.box.SetPosition({0.0f, 5.0f, 0.0f});
    car.box.AddToWorld(&world.physics);
    world.Add(car);
    auto* mine = static_cast<kxMine*>(mines.Create({}, {0.0f, 8.0f, 0.0f}, kxVector3::Zero, 1.0f, 1.0f));
    // The collision pass is run by hand, apart from the step and the update, to see the decision
    // before the mine acts on it.
    world.physics.Collide();
    EXPECT_TRUE(mine->IsGoingOff()) << "decided in the pair cull";
    EXPECT_NE(mine->GetScene(), nullptr) << "but not inside the pass";
    world.physics.Step(kTick);
    float dt = kTick;
    // The update message is where the mine makes its blast and leaves the scene, once the pass
    // that decided it is over.
    world.scene.Broadcast(kxUpdate_TypeId, &dt, sizeof dt, 0);
    EXPECT_EQ(mine->GetScene(), nullptr);
    ASSERT_EQ(explosions.GetLive().size(), 1u);
    EXPECT_EQ(explosions.GetLive()[0]->GetTargetId(), car.GetId());
    car.box.RemoveFromWorld(&world.physics);

    // On the ground it lies still and goes off when its life ends.
    kxCharge* lying = mines.Create({}, {300.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 150.0f}, 1.25f, 1.0f);
    float lived = 0.0f;
    while (lying->GetScene() && lived < 3.0f)
    {
        world.Tick();
        lived += kTick;
    }
    EXPECT_NEAR(lived, 1.25f, 2.0f * kTick);
    ASSERT_FALSE(explosions.GetLive().empty());
    // The blast on the car may still be live; the newest one is at the back of the list.
    const kxExplosion* blast = explosions.GetLive().back();
    EXPECT_EQ(blast->GetTargetId(), 0);
    EXPECT_LT(blast->GetOrigin().z, 300.0f + 150.0f * 0.7f) << "slowed down from 150 units a second";
    // The second mine reused the instance that the first one gave back.
    EXPECT_EQ(mines.Count(), 1);
}

} // namespace
