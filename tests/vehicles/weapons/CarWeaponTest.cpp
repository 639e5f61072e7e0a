// Car weapons: the rocket launcher's tubes, ammunition and reload, unguided and homing shots,
// flattened aim, a car without tubes, the missile launcher, the fire path over the network
// and the weapon pools.
#include "engine/core/Random.h"
#include "engine/files/ResourceFactory.h"
#include "engine/physics/PhysicsMessages.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/vehicles/weapons/AimedCar.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The shared setting of the weapon tests: a vehicle world, the services the projectiles need, and
// the weapon pools built on them. Tests spawn cars that the game scene owns, mount weapons from
// the pools, and drive single weapons by sending them messages directly.
class CarWeaponTest : public ::testing::Test
{
protected:
    CarWeaponTest()
    {
        // A fixed seed makes each test draw the same random numbers on every run.
        kxSeedRand(1);
        services.scene = &data.gameScene;
        services.physics = &data.Physics();
        // Built last, once the services name the scene and physics that the projectiles will live
        // in.
        weapons = std::make_unique<kxGameWeapons>(services);
    }
    // The pools go first, while the scene and physics they were given still exist.
    ~CarWeaponTest() override { weapons.reset(); }

    // A car of the sample description (or of the given one) in the game scene, owned by it.
    AimedCar* Spawn(const kxVehicleDesc* desc = nullptr, const kxCarServices* carServices = nullptr)
    {
        // A test that needs a networked car passes its own services here; the others get the
        // world's default ones.
        auto* car = new AimedCar(desc ? desc : &data.Desc("Hatch"), 0, carServices ? *carServices : data.Services());
        // Each apart from the others, in the air.
        const kxVector3 at{300.0f * static_cast<float>(spawned++), 100.0f, 0.0f};
        EXPECT_TRUE(car->Spawn(&data.gameScene, at, kxQuaternion(), kxVector3::Zero, 0));
        return car;
    }
    kxCarRocket* MountRocket(AimedCar* car)
    {
        return static_cast<kxCarRocket*>(weapons->weapons.Mount(*car, kxCarRocket::TypeId, 0, 0));
    }
    // Sends the fire record straight to the weapon, past OnFireButtons, so that a test of tubes
    // and ammunition does not depend on button state. The sender is 0, as for the host's own
    // messages.
    void Fire(kxCarWeapon* weapon)
    {
        kxCarWeaponFire fire;
        weapon->HandleMessage(kxCarWeaponFire_TypeId, &fire, sizeof fire, 0);
    }
    // The pool's count includes rockets waiting for reuse, so the free ones are taken off to leave
    // those in flight.
    int32_t RocketsFlying() const { return weapons->rockets.Count() - weapons->rockets.FreeCount(); }
    // Updates this weapon alone in whole ticks; neither its car nor any rocket moves. A time that
    // is not a whole number of ticks is rounded up.
    void Update(kxCarWeapon* weapon, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kTick)
            weapon->HandleMessage(kxUpdate_TypeId, const_cast<float*>(&kTick), sizeof kTick, 0);
    }

    // The order of these members matters: they are destroyed from last to first, so the world
    // outlives what was built on it.
    VehicleWorld data;
    kxProjectileServices services;
    std::unique_ptr<kxGameWeapons> weapons;
    // Counts the cars placed so far, which puts the next one 300 further along x.
    int spawned = 0;
};

// Follows one load of six rockets through three tubes. Firing, the reload of each tube and the
// ammunition count are checked together, because a dropped shot must change none of them.
TEST_F(CarWeaponTest, TubesFireInTurnAndAReloadingTubeDropsTheShot)
{
    AimedCar* car = Spawn();
    kxCarRocket* launcher = MountRocket(car);
    ASSERT_NE(launcher, nullptr);
    ASSERT_EQ(launcher->GetTubes().size(), 3u);
    EXPECT_EQ(launcher->GetAmmunition(), 6);
    EXPECT_EQ(launcher->GetAmmoFraction(), 1.0f);

    // Four shots at once: three tubes fire, the fourth shot meets the first tube reloading.
    for (int i = 0; i < 4; ++i)
        Fire(launcher);
    EXPECT_EQ(RocketsFlying(), 3);
    EXPECT_EQ(launcher->GetAmmunition(), 3);
    // The dropped shot does not move the counter on: three shots left at 3, which means the first
    // of the three tubes again.
    EXPECT_EQ(launcher->GetNextTube(), 3);

    // A second later every tube is ready again.
    Update(launcher, 0.5f);
    // Half a second is not enough: the tube is still reloading, so this shot is dropped too and
    // the ammunition stays at 3.
    Fire(launcher);
    EXPECT_EQ(launcher->GetAmmunition(), 3);
    // Half a second more completes the reload; the extra tick keeps rounding in the summed time
    // from leaving it just short.
    Update(launcher, 0.5f + kTick);
    for (int i = 0; i < 3; ++i)
        Fire(launcher);
    EXPECT_EQ(launcher->GetAmmunition(), 0);
    EXPECT_EQ(launcher->GetAmmoFraction(), 0.0f);

    // Empty: the car drops it at its next update and it waits in its pool.
    data.Tick();
    EXPECT_EQ(car->GetWeapon(), nullptr);
    EXPECT_EQ(launcher->GetScene(), nullptr);
    EXPECT_EQ(weapons->weapons.FreeCount(kxCarRocket::TypeId), 1);
    // The pool hands back the very same launcher, so whatever a launcher remembers from its last
    // car has to be reset on mounting.
    EXPECT_EQ(MountRocket(car), launcher);
    EXPECT_EQ(launcher->GetAmmunition(), 6) << "a fresh load";
}

// With a target id the rocket carries the target; with 0 it carries a line made from the car's
// aim. The steep case shows the flattening: the downward part goes from -0.9 to -0.01 while z
// stays -0.1, and the result is not brought back to length 1.
TEST_F(CarWeaponTest, AShotWithATargetHomesAndOneWithoutFliesTheFlattenedAim)
{
    AimedCar* car = Spawn();
    AimedCar* other = Spawn();
    kxCarRocket* launcher = MountRocket(car);
    const struct
    {
        const char* what;
        int32_t target;
        kxVector3 aim;
        kxVector3 expectedLine;
    } cases[] = {
        {"level aim", 0, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}},
        {"steep aim", 0, {0.0f, -0.9f, -0.1f}, {0.0f, -0.01f, -0.1f}},
        {"homing", other->GetId(), {0.0f, 0.0f, -1.0f}, {}},
    };
    for (const auto& c : cases)
    {
        car->aim.origin = {1.0f, 2.0f, 3.0f};
        car->aim.direction = c.aim;
        car->aim.targetId = c.target;
        // A whole second between shots, so that no case can fail on a reloading tube.
        Update(launcher, 1.0f + kTick);
        Fire(launcher);
        kxProjectile* rocket = nullptr;
        std::vector<kxEntity*> flying;
        // The scene returns entities of several kinds, so the type id is checked before the cast
        // to a projectile.
        data.gameScene.CollectEntities(flying, kxContact_TypeId);
        for (kxEntity* entity : flying)
            if (entity->GetTypeId() == kxRocket::TypeId)
                rocket = static_cast<kxProjectile*>(entity);
        ASSERT_NE(rocket, nullptr) << c.what;
        EXPECT_EQ(rocket->GetTargetId(), c.target) << c.what;
        if (c.target == 0)
        {
            EXPECT_EQ(rocket->GetLineOrigin(), (kxVector3{1.0f, 2.0f, 3.0f})) << c.what;
            EXPECT_EQ(rocket->GetLineDirection(), c.expectedLine) << c.what;
        }
        EXPECT_EQ(rocket->GetShooter().entityId, car->GetId()) << c.what;
        // Puts the rocket back, so that the search in the next case finds only the rocket that
        // case fired.
        weapons->rockets.Release(rocket);
    }
}

TEST_F(CarWeaponTest, WithoutTubesTheLauncherIsDroppedAtOnceAndWithoutADriverNothingFires)
{
    kxVehicleDesc bare = data.Desc("Hatch");
    // Only the copy loses its tubes; the shared sample description stays as other cars use it.
    bare.rocketTubes.clear();
    AimedCar* tubeless = Spawn(&bare);
    kxCarRocket* empty = MountRocket(tubeless);
    // With no tubes there is no capacity to compare with, and the fraction has to be a plain 0.
    EXPECT_EQ(empty->GetAmmoFraction(), 0.0f);
    Fire(empty);
    EXPECT_EQ(RocketsFlying(), 0);
    // The launcher counts as used up from the start, so the car drops it at its first update, just
    // as it drops one that has been emptied.
    data.Tick();
    EXPECT_EQ(tubeless->GetWeapon(), nullptr);

    AimedCar* driverless = Spawn();
    driverless->driven = false;
    kxCarRocket* rockets = MountRocket(driverless);
    // Goes through the buttons and not through Fire, because the buttons are where the driver is
    // asked for. The ammunition of 6 and the unused missile below show that no shot was spent.
    rockets->OnFireButtons(true, true, false);
    auto* missile = static_cast<kxCarMissile*>(weapons->weapons.Mount(*Spawn(), kxCarMissile::TypeId, 0, 0));
    static_cast<AimedCar*>(missile->GetCar())->driven = false;
    missile->OnFireButtons(true, true, false);
    EXPECT_EQ(RocketsFlying(), 0);
    EXPECT_EQ(rockets->GetAmmunition(), 6);
    EXPECT_FALSE(missile->IsUsed());
}

// Both targets are set, so the check on the target id tells which one is preferred. One shot uses
// the launcher up: the fraction goes straight from 1 to 0, and the next world tick takes the
// weapon off the car.
TEST_F(CarWeaponTest, TheMissileHomesOnTheSecondTargetFirstAndIsSpentByItsShot)
{
    AimedCar* car = Spawn();
    AimedCar* first = Spawn();
    AimedCar* second = Spawn();
    car->aim.targetId = first->GetId();
    car->aim.secondTargetId = second->GetId();
    auto* launcher = static_cast<kxCarMissile*>(weapons->weapons.Mount(*car, kxCarMissile::TypeId, 1, 0));
    // The quiet argument of the mount is kept on the weapon.
    EXPECT_EQ(launcher->quietRearm, 1);
    EXPECT_EQ(launcher->GetAmmoFraction(), 1.0f);
    launcher->OnFireButtons(true, true, false);
    ASSERT_EQ(weapons->missiles.Count(), 1);
    EXPECT_EQ(launcher->GetAmmoFraction(), 0.0f);
    std::vector<kxEntity*> flying;
    data.gameScene.CollectEntities(flying, kxContact_TypeId);
    // Counts only missiles aimed at the second car, so a missile sent after the first one would
    // leave this at 0.
    int homing = 0;
    for (kxEntity* entity : flying)
        if (entity->GetTypeId() == kxMissile::TypeId)
            homing += static_cast<kxProjectile*>(entity)->GetTargetId() == second->GetId() ? 1 : 0;
    EXPECT_EQ(homing, 1);
    data.Tick();
    EXPECT_EQ(car->GetWeapon(), nullptr);
}

// A wreck fires without buttons or a fire record, from the weapon's own update. The rocket
// launcher fires one of its six and loses the rest, which is why the ammunition is 0 after a
// single launch.
TEST_F(CarWeaponTest, AWreckFiresItsLastRocketAndItsMissileOnce)
{
    AimedCar* car = Spawn();
    kxCarRocket* launcher = MountRocket(car);
    car->SetHealth(0.0f);
    // Half a second is many updates, so a weapon that fired again on a later update would show up
    // in the count.
    Update(launcher, 0.5f);
    EXPECT_EQ(RocketsFlying(), 1);
    EXPECT_EQ(launcher->GetAmmunition(), 0);

    AimedCar* other = Spawn();
    auto* missile = static_cast<kxCarMissile*>(weapons->weapons.Mount(*other, kxCarMissile::TypeId, 0, 0));
    other->SetHealth(0.0f);
    Update(missile, 0.5f);
    EXPECT_EQ(weapons->missiles.Count(), 1);
}

TEST_F(CarWeaponTest, TheHostSendsEachShotOnceAndIgnoresShotsFromClients)
{
    RegisterWeaponNetMessages();
    RegisterVehicleNetMessages();
    nettest::Loopback host;
    nettest::Client& peer = host.Join();
    kxCarServices hosting = data.Services();
    hosting.networkServer = &host.scene;
    AimedCar* car = Spawn(nullptr, &hosting);
    kxCarRocket* launcher = MountRocket(car);
    nettest::Recorder replica;
    // Stands in for the peer's copy of the launcher by using the same id, so it receives what the
    // host sends to that launcher.
    peer.scene.AddEntityWithId(&replica, launcher->GetId());

    Fire(launcher);
    EXPECT_TRUE(host.PumpUntil([&] { return replica.Count(kxRocketFire_TypeId) > 0; }));
    // Further rounds after the first arrival, so that a second copy of the shot would be seen.
    for (int i = 0; i < 20; ++i)
        host.PumpOnce();
    EXPECT_EQ(replica.Count(kxRocketFire_TypeId), 1);
    EXPECT_EQ(RocketsFlying(), 1) << "handled once on the host";
    // Checked before the copy below, which reads a whole record out of these bytes.
    ASSERT_EQ(replica.got.back().bytes.size(), sizeof(kxRocketFire));

    // The same bytes arriving from a client change nothing on the host.
    kxRocketFire forged;
    std::memcpy(&forged, replica.got.back().bytes.data(), sizeof forged);
    // Gives the tubes a full reload first, so that a tube still reloading cannot be the reason why
    // the client's shot does nothing.
    Update(launcher, 1.0f + kTick);
    // The peer's key as sender is the only thing that marks this record as a client's. The
    // ammunition stays at 5, the 6 loaded less the one shot the host fired itself.
    launcher->HandleMessage(kxRocketFire_TypeId, &forged, sizeof forged, peer.key);
    EXPECT_EQ(RocketsFlying(), 1);
    EXPECT_EQ(launcher->GetAmmunition(), 5);

    peer.scene.RemoveEntity(&replica);
    data.gameScene.DeleteEntity(car); // while the host's transport is there
    // Registered message types outlast this test, so each one is taken out again and later tests
    // can register them afresh.
    for (int32_t type : {kxRocketFire_TypeId, kxMissileFire_TypeId, kxMineFire_TypeId, kxMiniGunFire_TypeId,
                         kxMiniGunData_TypeId, kxFlamerFire_TypeId, kxAirStrikeFire_TypeId})
        UnregisterNetMessage(type);
    UnregisterNetMessage(kxCarInit_TypeId);
    UnregisterNetMessage(kxCarSetWeapon_TypeId);
}

// A shot record as a client receives it from its host: what would put NaN or a wild value into
// the physics refuses the frame and launches nothing; a sound one launches its rocket.
TEST_F(CarWeaponTest, ShotRecordsThePhysicsCannotTakeAreRefused)
{
    AimedCar* car = Spawn();
    kxCarRocket* launcher = MountRocket(car);
    Update(launcher, 1.0f + kTick);
    // A record the launcher accepts. The cases each copy it and change one field, so that a
    // refusal can only come from that field.
    kxRocketFire sound;
    sound.carPosition = car->GetPosition();
    sound.aimDirection = {0.0f, 0.0f, -1.0f};
    // Takes a plain function, so the lambdas in the table cannot capture anything; each works on
    // its own copy of the record.
    const auto with = [&](void (*change)(kxRocketFire&)) {
        kxRocketFire shot = sound;
        change(shot);
        return shot;
    };
    // Being finite is not enough to pass. 1e30 is an ordinary float but far outside the world, a
    // lone w of 2 is a quaternion of length 2, and 3e38 fits a float while its square does not, so
    // the length of that aim would be infinite.
    const struct
    {
        const char* what;
        kxRocketFire shot;
    } cases[] = {
        {"position not a number", with([](kxRocketFire& s) { s.carPosition.x = std::nanf(""); })},
        {"position far outside", with([](kxRocketFire& s) { s.carPosition.y = 1e30f; })},
        {"orientation no rotation", with([](kxRocketFire& s) {
             s.carOrientation = {0.0f, 0.0f, 0.0f, 2.0f};
         })},
        {"infinite speed", with([](kxRocketFire& s) { s.carSpeed = INFINITY; })},
        {"huge aim", with([](kxRocketFire& s) {
             s.aimDirection = {3e38f, 3e38f, 3e38f};
         })},
        {"aim from far outside", with([](kxRocketFire& s) {
             s.aimOrigin = {0.0f, 0.0f, -1e30f};
         })},
    };
    for (const auto& c : cases)
    {
        kxRocketFire shot = c.shot;
        // The verdict is gathered between this call and its matching end, so each record needs a
        // pair of its own.
        BeginPeerDelivery();
        launcher->HandleMessage(kxRocketFire_TypeId, &shot, sizeof shot, 0);
        EXPECT_EQ(EndPeerDelivery(), kxNetVerdict::Unsound) << c.what;
        EXPECT_EQ(RocketsFlying(), 0) << c.what;
    }
    // The unchanged record goes last on the same launcher. That it flies shows the earlier ones
    // were refused for their values and not for the launcher's state.
    BeginPeerDelivery();
    launcher->HandleMessage(kxRocketFire_TypeId, &sound, sizeof sound, 0);
    EXPECT_EQ(EndPeerDelivery(), kxNetVerdict::Accept);
    EXPECT_EQ(RocketsFlying(), 1);
}

TEST(CarWeaponDrawing, RocketsTheMissileAndTheMinigunAreDrawnOnlyWhileTheirCarIs)
{
    // The projectiles' models are found in "Models", as the program's start-up sets it.
    struct ModelFolderScope
    {
        // The old list is already stored when this body runs, because the member below is
        // initialised first. The destructor puts it back, so other tests see the factory
        // unchanged.
        ModelFolderScope() { GetModelFactory().searchFolders = {kxString("Models")}; }
        ~ModelFolderScope() { GetModelFactory().searchFolders = saved; }
        std::vector<kxString> saved = GetModelFactory().searchFolders;
    } models;
    VehicleWorld data;
    DrawingVideo video;
    kxProjectileServices services;
    services.scene = &data.gameScene;
    services.physics = &data.Physics();
    services.video = &video;
    auto weapons = std::make_unique<kxGameWeapons>(services);
    kxCar* car = data.SpawnCar("Hatch", {0.0f, 100.0f, 0.0f});
    const kxRenderPass pass = RenderPass(1);
    for (int32_t kind : {kxCarRocket::TypeId, kxCarMissile::TypeId, kxCarMiniGun::TypeId})
    {
        kxCarWeapon* weapon = weapons->weapons.Mount(*car, kind, 0, 0);
        ASSERT_NE(weapon, nullptr);
        for (bool drawn : {false, true})
        {
            // Only the car's visibility changes between the two rounds; the weapon gets the same
            // render message in both.
            car->SetVisible(drawn);
            // Taking the count also clears it, so what is read after the message is what this
            // weapon alone has drawn.
            video.TakeDrawCount();
            weapon->HandleMessage(kxRender_TypeId, const_cast<kxRenderPass*>(&pass), sizeof pass, 0);
            EXPECT_EQ(video.TakeDrawCount() > 0, drawn) << weapon->GetTypeName().ToNarrow() << " drawn " << drawn;
        }
        // Takes the weapon off, so that the next kind is mounted on a bare car.
        car->SetWeapon(nullptr);
    }
    weapons.reset();
}

// Looks at raw bytes and not at fields, so bytes between fields count too. This matters because a
// record travels as its bytes.
TEST(CarWeaponRecords, AShotRecordStartsZeroedWithAnIdentityRotation)
{
    kxRocketFire shot;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&shot);
    for (size_t i = 0; i < sizeof shot; ++i)
    {
        // Six four-byte values come before w, which puts it at bytes 24 to 27. An identity
        // rotation has 1 there, so these bytes are left out of the loop and checked as a float
        // afterwards.
        const bool quaternionW = i >= 24 && i < 28;
        if (!quaternionW)
        {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    }
    EXPECT_EQ(shot.carOrientation.w, 1.0f);
    kxMineFire mine;
    const auto* mineBytes = reinterpret_cast<const uint8_t*>(&mine);
    for (size_t i = 0; i < sizeof mine; ++i)
        EXPECT_EQ(mineBytes[i], 0) << "mine byte " << i;
}

} // namespace

namespace
{

// The fire path end to end on the demo city: a car on the street with its launcher toward a
// block fires, the rocket flies, hits the block and ends in a blast there.
TEST(CarWeaponOnTheCity, ARocketFiredAtABlockExplodesAgainstIt)
{
    kxSeedRand(1);
    // The argument asks for the world with the demo city in it, so there is a street to stand on
    // and a block to hit.
    VehicleWorld data(true);
    kxProjectileServices services;
    services.scene = &data.gameScene;
    services.physics = &data.Physics();
    auto weapons = std::make_unique<kxGameWeapons>(services);

    // On the street in front of the first block, nose toward it (+Z).
    auto* car = new AimedCar(&data.Desc("Hatch"), 0, data.Services());
    // Half a turn about the upright axis swings the nose from -Z to +Z.
    const kxQuaternion towardBlock = QuaternionFromAxisAngle(kxVector3::AxisY, kxPi);
    ASSERT_TRUE(car->Spawn(&data.gameScene, {260.0f, 5.0f, 0.0f}, towardBlock, kxVector3::Zero, 0));
    // Lets the car drop onto the street and settle before its position is used for the aim.
    data.Run(0.5f);
    // The aim starts 10 above the car and runs level toward the block.
    car->aim.origin = car->GetPosition() + kxVector3{0.0f, 10.0f, 0.0f};
    car->aim.direction = {0.0f, 0.0f, 1.0f};
    auto* launcher = static_cast<kxCarRocket*>(weapons->weapons.Mount(*car, kxCarRocket::TypeId, 1, 0));
    ASSERT_NE(launcher, nullptr);

    kxCarWeaponFire fire{1};
    launcher->HandleMessage(kxCarWeaponFire_TypeId, &fire, sizeof fire, 0);
    ASSERT_EQ(weapons->rockets.Count(), 1);
    // The newest entity has the id just below the next one to be given out. This finds the rocket
    // only because nothing else joins the scene after the shot.
    kxProjectile* rocket = static_cast<kxProjectile*>(data.gameScene.Find(data.gameScene.GetNextIdCounter() - 1));
    ASSERT_NE(rocket, nullptr);
    float flown = 0.0f;
    // A rocket that has ended leaves the scene but stays in its pool, so the pointer can still be
    // asked for its scene. The 3 seconds bound the loop if it never hits.
    while (rocket->GetScene() && flown < 3.0f)
    {
        data.Tick();
        flown += kTick;
    }
    EXPECT_LT(flown, 1.5f) << "ended by a hit, long before its life";
    // Stops the test here if there is no blast, because the next line takes the last element of
    // the list.
    ASSERT_FALSE(weapons->explosions.GetLive().empty());
    const kxVector3 blast = weapons->explosions.GetLive().back()->GetOrigin();
    // The car started at z 0, so a blast between 50 and 200 lies ahead of it at the block, not at
    // the muzzle or far beyond.
    EXPECT_GT(blast.z, 50.0f);
    EXPECT_LT(blast.z, 200.0f);
    EXPECT_EQ(launcher->GetAmmunition(), 5);
    weapons.reset();
}

} // namespace
