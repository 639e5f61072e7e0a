// The minigun, flamer, mine layer and airstrike: the minigun's spin thresholds, rate, shells
// and aim; the mine values; the airstrike's target; the flamer's burns and their fall-back;
// fire records from clients; shells bouncing on the demo city; rock debris from the shipped
// models.
#include "effects/debris/RockDebris.h"
#include "effects/debris/Shell.h"
#include "effects/debris/ShellSensor.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/vehicles/weapons/AimedCar.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/GameWeapons.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Drives the car weapons without a full game: cars come from a VehicleWorld, weapons from the
// pools of kxGameWeapons, and a test feeds a mounted weapon its update and fire messages by hand.
// Update reaches that weapon alone, so cars, bullets and shells stand still until a test calls
// data.Tick() or data.Run().
class CarGunsTest : public ::testing::Test
{
protected:
    explicit CarGunsTest(bool withCity = false) : data(withCity)
    {
        // A fixed seed makes the jitter, mine lives and burst sizes the same in each run, whatever
        // ran before in the process.
        kxSeedRand(1);
        services.scene = &data.gameScene;
        services.physics = &data.Physics();
        // Static geometry exists only with the city loaded; without it the pointer keeps its
        // default.
        if (data.world)
            services.staticGeometry = data.world->GetGeometry();
        // Comes last because the pools are built from the services, which must already point at
        // the scene and physics.
        weapons = std::make_unique<kxGameWeapons>(services);
    }
    // The pools go before the scene and physics their services point at. The member order would
    // give the same result, since weapons is declared after data, so keep that order too.
    ~CarGunsTest() override { weapons.reset(); }

    // The car faces -Z, as its orientation is the identity. The check is EXPECT and not ASSERT
    // because gtest's fatal checks return without a value and so can't stand in a function that
    // returns one.
    AimedCar* Spawn(const kxVector3& at = {0.0f, 100.0f, 0.0f})
    {
        auto* car = new AimedCar(&data.Desc("Hatch"), 0, data.Services());
        EXPECT_TRUE(car->Spawn(&data.gameScene, at, kxQuaternion(), kxVector3::Zero, 0));
        return car;
    }
    // The cast is unchecked and relies on T::TypeId naming the class that Mount hands out. A null
    // result stays null through the cast, so callers can test for it.
    template <class T>
    T* Mount(AimedCar* car)
    {
        return static_cast<T*>(weapons->weapons.Mount(*car, T::TypeId, 0, 0));
    }
    // HandleMessage takes a mutable pointer, hence the const_cast; kTick is a constant, so a
    // handler must not write through it.
    void Update(kxCarWeapon* weapon, int32_t ticks = 1)
    {
        for (int32_t i = 0; i < ticks; ++i)
            weapon->HandleMessage(kxUpdate_TypeId, const_cast<float*>(&kTick), sizeof kTick, 0);
    }
    // Sends the fire record of the mission graph. The last argument is the sender's key, and 0
    // stands for the host or the weapon itself.
    void Fire(kxCarWeapon* weapon, int32_t value)
    {
        kxCarWeaponFire fire{value};
        weapon->HandleMessage(kxCarWeaponFire_TypeId, &fire, sizeof fire, 0);
    }
    // Counts the shells out of the pool at this moment, not the total ever thrown. A shell that
    // returned between two readings would lower the difference.
    int32_t ShellsThrown() const { return weapons->shells.Count() - weapons->shells.FreeCount(); }

    // Declared first and so destroyed last: services holds pointers into it and weapons works
    // through them.
    VehicleWorld data;
    kxProjectileServices services;
    std::unique_ptr<kxGameWeapons> weapons;
};

TEST_F(CarGunsTest, TheMinigunFiresAHundredBulletsASecondOnceSpunAndStopsBelowAnEighth)
{
    AimedCar* car = Spawn();
    car->aim = {{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, -1.0f}, 0, 0};
    auto* gun = Mount<kxCarMiniGun>(car);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->GetAmmoFraction(), 1.0f);

    // Spinning up: nothing comes out until the spin passes an eighth (the tenth tick).
    gun->OnFireButtons(true, true, false);
    EXPECT_TRUE(gun->IsFiring());
    Update(gun, 9);
    // A spin that rises by one a second fits the checks: nine ticks of 1/75 s give 0.12, just
    // under 0.125, the tenth gives 0.133, and the 76 ticks after the next call reach 1.
    EXPECT_LT(gun->GetSpin(), kxCarMiniGun::kFiringSpin);
    EXPECT_EQ(gun->GetBulletsLeft(), 1000);
    EXPECT_EQ(gun->GetShellSensor(), nullptr);
    Update(gun, 67);
    EXPECT_EQ(gun->GetSpin(), 1.0f);
    EXPECT_NE(gun->GetShellSensor(), nullptr);
    EXPECT_EQ(gun->GetDeploy(), 1.0f);
    EXPECT_EQ(gun->GetReplicatedAim().aimOrigin, car->aim.origin) << "the aim handed to itself";

    // At full spin: 100 bullets and 100 shells a second, a new sensor every quarter second.
    const int32_t bulletsBefore = gun->GetBulletsLeft();
    // Both counts are taken as a baseline, because bullets and shells already left the gun while
    // it spun up.
    const int32_t shellsBefore = ShellsThrown();
    kxShellSensor* sensor = gun->GetShellSensor();
    int32_t newSensors = 0;
    for (int32_t i = 0; i < 75; ++i)
    {
        Update(gun);
        // Compares pointers: a sensor counts as new when the gun holds a different one than after
        // the previous tick. A quarter second is 18.75 ticks, so the number of changes in 75 ticks
        // depends on where the window starts, hence the tolerance of one.
        newSensors += gun->GetShellSensor() != sensor ? 1 : 0;
        sensor = gun->GetShellSensor();
    }
    // 100 bullets in 75 ticks is 1.33 a tick, so the count may be off by one at either end of the
    // window.
    EXPECT_NEAR(bulletsBefore - gun->GetBulletsLeft(), 100, 1);
    EXPECT_NEAR(ShellsThrown() - shellsBefore, 100, 1);
    EXPECT_NEAR(newSensors, 4, 1);
    const kxBullet* bullet = CollectOfClass<kxBullet>(data.gameScene).back();
    EXPECT_EQ(bullet->GetShooter().entityId, car->GetId());
    EXPECT_EQ(bullet->GetShotOrigin(), car->aim.origin);
    // A dot product of 0.99 allows about eight degrees between the shot and the aim.
    EXPECT_GT(bullet->GetShotDirection().Dot(car->aim.direction), 0.99f) << "within the jitter";

    // Trigger released: the spin falls by Lerp(spin, 0, 4 dt); at an eighth the gun stops and
    // gives its sensor back.
    gun->OnFireButtons(false, false, true);
    EXPECT_FALSE(gun->IsFiring());
    Update(gun);
    // One step from full spin: 1 - 4/75 = 0.947.
    EXPECT_NEAR(gun->GetSpin(), 1.0f - 4.0f * kTick, 1e-5f);
    // Starts at one because the update above already took the first step down.
    int32_t ticks = 1;
    while (gun->GetSpin() > kxCarMiniGun::kFiringSpin && ticks < 100)
    {
        Update(gun);
        ++ticks;
    }
    // Continuous decay reaches an eighth after ln(8)/4 = 0.52 s. In steps, each tick multiplies
    // the spin by 0.947, which takes 38 ticks or 0.507 s, so the tolerance covers the difference.
    EXPECT_NEAR(ticks * kTick, std::log(8.0f) / 4.0f, 0.05f);
    EXPECT_EQ(gun->GetShellSensor(), nullptr);
    const int32_t left = gun->GetBulletsLeft();
    Update(gun, 10);
    EXPECT_EQ(gun->GetBulletsLeft(), left);
}

// A human player's car carries no aim (its gun is fired by the mission's control nodes): the
// bullets then leave the muzzle along the barrels instead of the world's origin along nothing.
TEST_F(CarGunsTest, AnUnaimedMinigunFiresFromItsMuzzleAlongItsBarrels)
{
    AimedCar* car = Spawn();
    // Clears the default direction of AimedCar as well as the origin. The driver still reports an
    // aim, but one that points nowhere.
    car->aim = {};
    auto* gun = Mount<kxCarMiniGun>(car);
    ASSERT_NE(gun, nullptr);
    Fire(gun, 1);
    Update(gun, 80);
    const std::vector<kxBullet*> bullets = CollectOfClass<kxBullet>(data.gameScene);
    ASSERT_FALSE(bullets.empty());
    // The tip is given in the car's own space, so it is turned by the car's orientation and added
    // to its position. This matches the shots because only the gun was updated and the car has not
    // moved since.
    const kxVector3 muzzle = car->GetPosition() + car->GetDesc()->chaingunTip.Rotated(car->GetOrientation().ToMatrix4());
    const kxVector3 barrel = kxVector3{0.0f, 0.0f, -1.0f}.Rotated(car->GetOrientation().ToMatrix4());
    for (const kxBullet* bullet : bullets)
    {
        EXPECT_LT(VectorLength(bullet->GetShotOrigin() - muzzle), 1e-3f);
        EXPECT_GT(bullet->GetShotDirection().Dot(barrel), 0.99f) << "within the jitter";
    }
}

TEST_F(CarGunsTest, TheMinigunOnlyStartsOnOneAndAWreckOrAnEmptyGunIgnoresTheTrigger)
{
    AimedCar* car = Spawn();
    auto* gun = Mount<kxCarMiniGun>(car);
    // Any value but one must leave the gun still; two stands for the rest here.
    Fire(gun, 2);
    EXPECT_FALSE(gun->IsFiring());
    Fire(gun, 1);
    EXPECT_TRUE(gun->IsFiring());
    Fire(gun, 0);
    EXPECT_FALSE(gun->IsFiring());

    // No health makes the car a wreck; it is restored below so that the same gun can be emptied.
    car->SetHealth(0.0f);
    gun->OnFireButtons(true, true, false);
    EXPECT_FALSE(gun->IsFiring());
    car->SetHealth(500.0f);

    // Shooting the load empty: the car drops the gun at its next update and its sound stops.
    gun->OnFireButtons(true, true, false);
    // The limit of 900 ticks is 12 s, enough for a second of spinning up and 1000 bullets at 100 a
    // second, and it keeps a gun that never empties from hanging the test.
    for (int32_t i = 0; i < 75 * 12 && gun->GetBulletsLeft() > 0; ++i)
        Update(gun);
    EXPECT_EQ(gun->GetAmmoFraction(), 0.0f);
    // Needs a tick of the whole scene: the car drops the empty gun in its own update, which Update
    // does not reach.
    data.Tick();
    EXPECT_EQ(car->GetWeapon(), nullptr);
    EXPECT_EQ(gun->GetShellSensor(), nullptr);
    // Sensors out of the pool must equal those in the scene. Thrown shells may still hold some, so
    // the number need not be zero, but none may be lost between the two.
    EXPECT_EQ(weapons->shellSensors.Count() - weapons->shellSensors.FreeCount(),
              static_cast<int32_t>(CollectOfClass<kxShellSensor>(data.gameScene).size()));
}

TEST_F(CarGunsTest, MinesThrownWithTheButtonsLastOneToOneAndAQuarterSecondsFromTheGraphOne)
{
    AimedCar* car = Spawn();
    auto* layer = Mount<kxCarMine>(car);
    EXPECT_EQ(layer->GetMines(), 9);

    // Pressing without holding first does not drop; holding arms, pressing drops.
    layer->OnFireButtons(false, true, false);
    EXPECT_EQ(layer->GetMines(), 9);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Each drop disarms the layer, so every mine needs its own hold before the press.
        layer->OnFireButtons(true, false, false);
        EXPECT_TRUE(layer->IsArmed());
        layer->OnFireButtons(true, true, false);
        EXPECT_FALSE(layer->IsArmed());
    }
    std::vector<kxMine*> dropped = CollectOfClass<kxMine>(data.gameScene);
    ASSERT_EQ(dropped.size(), 4u);
    for (kxMine* mine : dropped)
    {
        // The lives can be compared with their starting range because no mine has been updated
        // since it was thrown.
        EXPECT_GE(mine->GetLife(), 1.0f);
        EXPECT_LE(mine->GetLife(), 1.25f);
        // Behind the car (+Z), thrown backwards and up.
        EXPECT_GT(mine->GetPosition().z, car->GetPosition().z);
        EXPECT_NEAR(mine->GetVelocity().z, 150.0f, 1.0f);
        EXPECT_GE(mine->GetVelocity().y, 26.0f - 1.0f);
        EXPECT_LE(mine->GetVelocity().y, 50.0f);
    }
    Fire(layer, 1);
    dropped = CollectOfClass<kxMine>(data.gameScene);
    ASSERT_EQ(dropped.size(), 5u);
    // Looks for the graph's mine by its life of exactly one second, not by its place in the list.
    // A mine thrown with the buttons may draw the same value, hence at least one.
    int32_t exact = 0;
    for (kxMine* mine : dropped)
        exact += mine->GetLife() == 1.0f ? 1 : 0;
    EXPECT_GE(exact, 1);
    // Nine at the start, less four with the buttons and one from the graph.
    EXPECT_EQ(layer->GetMines(), 4);
    EXPECT_NEAR(layer->GetAmmoFraction(), 4.0f / 9.0f, 1e-6f);
}

TEST_F(CarGunsTest, TheAirstrikeFallsOnTheSecondTargetElseTheTargetElseTheCarItself)
{
    AimedCar* first = Spawn({300.0f, 100.0f, 0.0f});
    AimedCar* second = Spawn({600.0f, 100.0f, 0.0f});
    const struct
    {
        const char* what;
        int32_t target;
        int32_t secondTarget;
        bool driven;
        // The firing car is spawned inside the loop, so its id isn't known in the table and zero
        // takes its place.
        int32_t expected; // 0: the car itself
    } cases[] = {
        {"no target", 0, 0, true, 0},
        {"no driver", 0, 0, false, 0},
        {"a target", first->GetId(), 0, true, first->GetId()},
        {"both", first->GetId(), second->GetId(), true, second->GetId()},
    };
    for (const auto& c : cases)
    {
        // A strike is spent by one use and its car drops it, so each case gets a fresh car.
        AimedCar* car = Spawn({0.0f, 100.0f, 900.0f});
        car->aim.targetId = c.target;
        car->aim.secondTargetId = c.secondTarget;
        car->driven = c.driven;
        auto* strike = Mount<kxCarAirStrike>(car);
        EXPECT_EQ(strike->GetAmmoFraction(), 1.0f) << c.what;
        strike->OnFireButtons(false, true, false);
        std::vector<kxAirstrike*> called = CollectOfClass<kxAirstrike>(data.gameScene);
        ASSERT_EQ(called.size(), 1u) << c.what;
        EXPECT_EQ(called[0]->GetTargetId(), c.expected ? c.expected : car->GetId()) << c.what;
        EXPECT_EQ(strike->GetAmmoFraction(), 0.0f) << c.what;
        data.Tick();
        EXPECT_EQ(car->GetWeapon(), nullptr) << c.what << ": spent, dropped";
        // Without this the next case would find two airstrikes and fail its count of one.
        weapons->airstrikes.Release(called[0]);
        data.gameScene.DeleteEntity(car);
    }
}

TEST_F(CarGunsTest, TheFlamerBurnsWhatItsFlamesTouchWithTheExtendedRecordOrThePlainOne)
{
    AimedCar* car = Spawn();
    auto* flamer = Mount<kxCarFlamer>(car);
    ASSERT_EQ(flamer->GetSensors().size(), 2u) << "one per FLAMER point";
    EXPECT_EQ(flamer->GetAmmoFraction(), 1.0f);

    // Lit: the flame grows to burning strength, the sensors come on and the fuel burns.
    flamer->OnFireButtons(true, true, false);
    EXPECT_TRUE(flamer->IsOn());
    Update(flamer);
    EXPECT_FALSE(flamer->GetSensors()[0]->IsEnabled());
    // One update leaves the flame too weak for the sensors; twenty more carry it past the burning
    // level.
    Update(flamer, 20);
    EXPECT_GT(flamer->GetLevel(), kxCarFlamer::kBurningLevel);
    EXPECT_TRUE(flamer->GetSensors()[0]->IsEnabled());
    EXPECT_LT(flamer->GetFuel(), kxCarFlamer::kFuel);

    WeaponTarget plain;
    ExtendedTarget extended;
    // The targets live on the stack, so they must be taken out of the scene with RemoveEntity
    // before the test returns; DeleteEntity would be wrong for them.
    data.gameScene.AddEntity(&plain);
    data.gameScene.AddEntity(&extended);
    const struct
    {
        const char* what;
        WeaponTarget* victim;
        int32_t plainHits;
        int32_t extendedHits;
    } cases[] = {{"plain damage only", &plain, 1, 0}, {"extended damage", &extended, 0, 1}};
    for (const auto& c : cases)
    {
        // A hand-made contact takes the place of the physics. The keep flag starts at one so that
        // the flamer's clearing of it can be seen.
        kxContact contact{};
        contact.thisObject = flamer->GetSensors()[0].get();
        contact.otherObject = &c.victim->box;
        contact.thisOwner = flamer;
        contact.otherOwner = c.victim;
        contact.keep = 1;
        contact.goOn = 1;
        flamer->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0);
        EXPECT_EQ(contact.keep, 0) << c.what << ": never a joint";
        EXPECT_EQ(c.victim->damage, 0.0f) << c.what << ": not inside the collision pass";
        // The contact only notes the victim; the damage is dealt in the flamer's next update.
        Update(flamer);
        EXPECT_EQ(c.victim->damage, 10.0f) << c.what;
        EXPECT_EQ(c.victim->lastAttacker, car->GetId()) << c.what;
        EXPECT_EQ(c.victim->hits, c.plainHits) << c.what;
        // Read from the extended target in both cases: it stays zero while the plain one burns,
        // then goes to one.
        EXPECT_EQ(extended.extended, c.extendedHits) << c.what;
    }
    data.gameScene.RemoveEntity(&plain);
    data.gameScene.RemoveEntity(&extended);

    // The flames never burn their own car.
    kxCollisionCull cull{flamer->GetSensors()[0].get(), &car->GetChassisBox(), 1};
    flamer->HandleMessage(kxCollisionCull_TypeId, &cull, sizeof cull, 0);
    EXPECT_EQ(cull.keep, 0);

    // Released: it dies down and the sensors go off.
    flamer->OnFireButtons(false, false, true);
    EXPECT_FALSE(flamer->IsOn());
    Update(flamer, 20);
    EXPECT_EQ(flamer->GetLevel(), 0.0f);
    EXPECT_FALSE(flamer->GetSensors()[0]->IsEnabled());
}

TEST_F(CarGunsTest, FireRecordsThatArriveFromAClientChangeNothing)
{
    // A sender key other than zero marks a record as coming from a client.
    constexpr int32_t kClientKey = 7;
    auto* gun = Mount<kxCarMiniGun>(Spawn({0.0f, 100.0f, 0.0f}));
    auto* flamer = Mount<kxCarFlamer>(Spawn({300.0f, 100.0f, 0.0f}));
    auto* layer = Mount<kxCarMine>(Spawn({600.0f, 100.0f, 0.0f}));
    auto* strike = Mount<kxCarAirStrike>(Spawn({900.0f, 100.0f, 0.0f}));

    kxMiniGunFire trigger;
    trigger.firing = 1;
    gun->HandleMessage(kxMiniGunFire_TypeId, &trigger, sizeof trigger, kClientKey);
    kxMiniGunData aim{{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}};
    gun->HandleMessage(kxMiniGunData_TypeId, &aim, sizeof aim, kClientKey);
    kxFlamerFire flame;
    flame.on = 1;
    flamer->HandleMessage(kxFlamerFire_TypeId, &flame, sizeof flame, kClientKey);
    kxMineFire drop;
    drop.value = 1.0f;
    layer->HandleMessage(kxMineFire_TypeId, &drop, sizeof drop, kClientKey);
    kxAirStrikeFire call;
    call.targetId = gun->GetCar()->GetId();
    strike->HandleMessage(kxAirStrikeFire_TypeId, &call, sizeof call, kClientKey);

    EXPECT_FALSE(gun->IsFiring());
    EXPECT_EQ(gun->GetReplicatedAim().aimOrigin, kxVector3::Zero);
    EXPECT_FALSE(flamer->IsOn());
    EXPECT_TRUE(CollectOfClass<kxMine>(data.gameScene).empty());
    EXPECT_TRUE(CollectOfClass<kxAirstrike>(data.gameScene).empty());
    EXPECT_FALSE(strike->IsUsed());

    // The same records from the host (or handed to itself) act.
    gun->HandleMessage(kxMiniGunFire_TypeId, &trigger, sizeof trigger, 0);
    flamer->HandleMessage(kxFlamerFire_TypeId, &flame, sizeof flame, 0);
    layer->HandleMessage(kxMineFire_TypeId, &drop, sizeof drop, 0);
    strike->HandleMessage(kxAirStrikeFire_TypeId, &call, sizeof call, 0);
    EXPECT_TRUE(gun->IsFiring());
    EXPECT_TRUE(flamer->IsOn());
    EXPECT_EQ(CollectOfClass<kxMine>(data.gameScene).size(), 1u);
    EXPECT_EQ(CollectOfClass<kxAirstrike>(data.gameScene).size(), 1u);
}

TEST_F(CarGunsTest, RockDebrisFromTheShippedModelsFliesInBurstsOfTwelveToTwentyTwo)
{
    // A copy with the video device added, which the rest of the tests leave out; the pool made
    // from it finds the three rock models.
    kxProjectileServices withModels = services;
    withModels.video = &data.video;
    kxRockDebrisPool debris(withModels);
    ASSERT_EQ(debris.GetModels().size(), 3u);
    std::map<size_t, int32_t> sizes;
    for (int32_t i = 0; i < 200; ++i)
    {
        // The piece count is drawn from 12 up to but not including 23, so 22 is the largest.
        kxRockDebris* burst = debris.Spawn({0.0f, 100.0f, 0.0f}, 7.0f, 12, 23, 100.0f, false, kxString());
        ASSERT_NE(burst, nullptr);
        ++sizes[burst->GetPieces().size()];
        for (const kxRockDebris::Piece& piece : burst->GetPieces())
        {
            EXPECT_NEAR(VectorLength(piece.velocity), 100.0f, 1e-2f);
            EXPECT_GT(piece.velocity.y, 0.0f);
        }
        debris.Release(burst);
    }
    // The map is sorted by burst size, so its ends are the smallest and largest seen. With eleven
    // possible sizes, 200 bursts are plenty to meet both.
    EXPECT_EQ(sizes.begin()->first, 12u);
    EXPECT_EQ(sizes.rbegin()->first, 22u);
    // Releasing each burst before the next lets one object serve all 200.
    EXPECT_EQ(debris.Count(), 1);

    // A burst falls at a quarter of gravity and goes at the end of its life.
    kxRockDebris* burst = debris.Spawn({0.0f, 100.0f, 0.0f}, 1.0f, 1, 2, 0.0f, false, kxString());
    ASSERT_EQ(burst->GetPieces().size(), 1u);
    float dt = 0.5f;
    burst->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    // Half a second at a quarter of 98.1 gives about -12.26.
    EXPECT_NEAR(burst->GetPieces()[0].velocity.y, -98.1f * 0.25f * 0.5f, 1e-3f);
    // The second half second uses up the life of one second, and the burst leaves the scene.
    burst->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    EXPECT_EQ(burst->GetScene(), nullptr);
}

class CarGunsOnTheCity : public CarGunsTest
{
protected:
    CarGunsOnTheCity() : CarGunsTest(true) {}
};

TEST_F(CarGunsOnTheCity, ShellsFromTheMinigunBounceOnTheStreet)
{
    AimedCar* car = Spawn({260.0f, 5.0f, 0.0f});
    // Lets the car settle on its wheels first, since both the street height and the aim are taken
    // from its position.
    data.Run(0.5f);
    const float street = car->GetPosition().y - 10.0f;
    car->aim = {car->GetPosition(), {0.0f, 0.0f, -1.0f}, 0, 0};
    auto* gun = Mount<kxCarMiniGun>(car);
    gun->OnFireButtons(true, true, false);
    data.Run(1.0f);
    gun->OnFireButtons(false, false, true);
    // Gives the gun time to spin down, about half a second, and the last shells time to fall.
    data.Run(2.0f);

    const std::vector<kxShell*> shells = CollectOfClass<kxShell>(data.gameScene);
    ASSERT_GT(shells.size(), 50u);
    int32_t bounced = 0;
    for (kxShell* shell : shells)
    {
        // A shell counts as bounced once its bounce sound flag is clear.
        bounced += (shell->GetFlags() & kxShell::kFlagBounceSound) ? 0 : 1;
        // The street is taken as 10 units below the settled car; another 15 leave room for the
        // estimate and for uneven ground.
        EXPECT_GT(shell->GetPosition().y, street - 15.0f) << "not through the street";
    }
    EXPECT_GT(bounced, static_cast<int32_t>(shells.size()) / 2);
    // Every sensor that no shell holds any more is back in its pool.
    for (kxShellSensor* sensor : CollectOfClass<kxShellSensor>(data.gameScene))
        EXPECT_GT(sensor->GetReferences(), 0);
}

} // namespace
