/*
 * Checks kxCar through its public calls: skins and models, joining and leaving a scene, horn,
 * sounds and weapons, answers to entity messages, damage, and the arithmetic behind steering,
 * gears and engine speed. VehicleWorld supplies the vehicle descriptions, the services and the
 * scene. Tests about the scene spawn a car there and may tick the whole world, while the driving
 * tests build a car outside any scene and call OnUpdate on it directly, so no physics step runs
 * between setting a value and reading it. Cars are built on a pointer to their description, so a
 * description has to outlive its car, and edits to it reach a car already made.
 */
#include "engine/net/NetMessages.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/FrameMessages.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/VolumeGroup.h"
#include "render/MeshInstance.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(Car, SkinIndexIsClampedToTheSkins)
{
    VehicleWorld data;
    const struct
    {
        // The table implies that Hatch has two skins: 2 and 99 both fall back to the last index,
        // 1, and -5 rises to 0.
        int32_t asked, chosen;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 1}, {99, 1}};
    for (const auto& c : cases)
    {
        // Clamping is done by the constructor, so the car is never spawned here.
        kxCar car(&data.Desc("Hatch"), c.asked, data.Services());
        EXPECT_EQ(car.GetSkinIndex(), c.chosen) << c.asked;
    }
}

TEST(Car, ModelFollowsHealth)
{
    VehicleWorld data;
    kxCar car(&data.Desc("Muscle"), 0, data.Services());
    kxStaticMeshInstance* intact = car.ChooseModel();
    // The threshold belongs to the damaged side: at exactly three quarters of full health the
    // model has already changed.
    car.SetHealth(0.75f * car.GetMaxHealth());
    kxStaticMeshInstance* damaged = car.ChooseModel();
    car.SetHealth(0.0f);
    kxStaticMeshInstance* wreck = car.ChooseModel();
    ASSERT_NE(intact, nullptr);
    EXPECT_NE(damaged, intact);
    EXPECT_NE(wreck, damaged);
    EXPECT_NE(wreck, intact);
    // nextafter gives the smallest float above the threshold, which must choose the intact model
    // again. This pins the comparison to the exact boundary and shows that the choice follows the
    // present health, even after the car has been a wreck.
    car.SetHealth(std::nextafter(0.75f * car.GetMaxHealth(), 1000.0f));
    EXPECT_EQ(car.ChooseModel(), intact);
    // Any health above zero still counts as damaged; the wreck model needs zero.
    car.SetHealth(1.0f);
    EXPECT_EQ(car.ChooseModel(), damaged);

    // A description with one chassis never switches to a damaged one.
    kxVehicleDesc single = data.Desc("Muscle");
    // The cut is made on a local copy, so the Muscle entry held by the test world keeps its
    // chassis meshes.
    single.chassisMeshes.resize(1);
    kxCar one(&single, 0, data.Services());
    kxStaticMeshInstance* only = one.ChooseModel();
    ASSERT_NE(only, nullptr);
    one.SetHealth(1.0f);
    EXPECT_EQ(one.ChooseModel(), only);
}

TEST(Car, DescriptionThatCannotDriveIsRefused)
{
    VehicleWorld data;
    kxVehicleDesc empty;
    empty.name = kxString("Empty");
    // One skin is present, so the lack of gears is what the refusal reports.
    empty.skins.push_back({});
    // The capture has to exist before the car is built and spawned, or the message would be
    // missed.
    kxLogCapture log;
    kxCar car(&empty, 0, data.Services());
    EXPECT_FALSE(car.Spawn(&data.gameScene, {0, 0, 0}, kxQuaternion(), kxVector3::Zero, 0));
    EXPECT_EQ(car.GetScene(), nullptr);
    EXPECT_EQ(log.CountContaining(kxString("Empty has no gears")), 1);
    // Its helpers still answer without touching the missing tables.
    EXPECT_EQ(car.EngineTorque(3000.0f), 0.0f);
    // Gear 3 has no ratio here, and the answer must be zero instead of a read past the end of an
    // empty table.
    EXPECT_EQ(car.GearRpm(3), 0.0f);
    car.SetGear(7);
    // The car is in no scene, so the update is called by hand. A division by a missing ratio or
    // radius would show up below as an infinity or NaN.
    car.OnUpdate(kTick);
    EXPECT_TRUE(std::isfinite(car.GetSmoothedRpm()));
}

TEST(Car, PoliceCarsGetASirenOthersAHorn)
{
    VehicleWorld data;
    kxCar* police = data.SpawnCar("Police", {0, 100, 0});
    kxCar* hatch = data.SpawnCar("Hatch", {100, 100, 0});
    ASSERT_NE(police->GetHorn(), nullptr);
    ASSERT_NE(hatch->GetHorn(), nullptr);
    EXPECT_TRUE(police->GetHorn()->IsSiren());
    EXPECT_FALSE(hatch->GetHorn()->IsSiren());
    EXPECT_EQ(police->GetHorn()->GetScene(), &data.gameScene);
    // The siren keeps sounding on its switch, the horn only while its button is down.
    police->SetHornButtons(false, true);
    // Both cars get the same input, button up and switch on, so the different results come from
    // the kind of horn alone.
    hatch->SetHornButtons(false, true);
    EXPECT_TRUE(police->GetHorn()->IsSounding());
    EXPECT_FALSE(hatch->GetHorn()->IsSounding());
}

TEST(Car, LeavingAndReenteringTheSceneReusesWhatItMade)
{
    VehicleWorld data;
    // The device and the group are declared before the car that uses them, so they are destroyed
    // after it.
    kxSoundDevice audio;
    kxVolumeGroup effects;
    kxCarServices services = data.Services();
    services.audio = &audio;
    services.effectsGroup = &effects;
    {
        kxCar car(&data.Desc("Police"), 1, services);
        ASSERT_NE(car.GetEngineSound(0), nullptr);
        EXPECT_EQ(car.GetCrashSoundCount(5), 2); // both takes of the loudest crash
        ASSERT_TRUE(car.Spawn(&data.gameScene, {0, 50, 0}, kxQuaternion(), kxVector3::Zero, 0));
        kxCarHorn* horn = car.GetHorn();
        kxBoostMeter* meter = car.GetBoostMeter();
        // The baseline is taken after the first spawn, so it already includes whatever the car
        // added to the scene for itself.
        const int32_t entities = data.gameScene.EntityCount();
        for (int round = 0; round < 3; ++round)
        {
            // A volume other than zero is set so that the zero read after the next spawn proves
            // that spawning resets it, and is not just a value left from before.
            car.GetEngineSound(0)->SetVolume(0.7f);
            car.RemoveFromScene();
            EXPECT_EQ(horn->GetScene(), nullptr);
            EXPECT_FALSE(car.GetEngineSound(0)->IsPlaying());
            EXPECT_FALSE(car.GetBody().IsEnabled());
            ASSERT_TRUE(car.Spawn(&data.gameScene, {0, 50, 0}, kxQuaternion(), kxVector3::Zero, 0));
            // Comparing pointers shows that the horn and the meter are kept while the car is out
            // of the scene. The entity count below rules out a second set being added beside them.
            EXPECT_EQ(car.GetHorn(), horn);
            EXPECT_EQ(car.GetBoostMeter(), meter);
            EXPECT_EQ(horn->GetScene(), &data.gameScene);
            EXPECT_EQ(data.gameScene.EntityCount(), entities);
            EXPECT_TRUE(car.GetEngineSound(0)->IsPlaying());
            EXPECT_EQ(car.GetEngineSound(0)->GetVolume(), 0.0f);
        }
        car.RemoveFromScene();
    }
    EXPECT_EQ(data.gameScene.EntityCount(), 0);
}

TEST(Car, AnswersTheEntityQueries)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {10, 20, 30});
    car->SetTargetPriority(0.5f);
    kxTargetMessage target;
    // The return value is the number of answers, so 1 means that the car replied, and the fields
    // checked below were filled in by it.
    ASSERT_EQ(SendTargetMessage(&data.gameScene, car->GetId(), target), 1);
    EXPECT_EQ(target.object, &car->GetChassisBox());
    EXPECT_EQ(target.health, 500.0f);
    EXPECT_EQ(target.maxHealth, 500.0f);
    EXPECT_EQ(target.priority, 0.5f);
    // The radius is the half diagonal of the chassis box, which makes a sphere that reaches its
    // corners.
    EXPECT_NEAR(target.radius, VectorLength(data.Desc("Hatch").boxHalfExtents), 1e-4f);
    EXPECT_NEAR(target.position.x, 10.0f, 1e-4f);
    EXPECT_GT(target.position.y, 20.0f); // raised by the model's height
    kxGetGeometry geometry;
    ASSERT_EQ(SendGetGeometry(&data.gameScene, car->GetId(), geometry), 1);
    EXPECT_EQ(geometry.object, &car->GetChassisBox());
    kxOrientation orientation;
    ASSERT_EQ(SendOrientation(&data.gameScene, car->GetId(), orientation), 1);
    // Both queries must report the same raised point, not the spawn position in one and the
    // model's centre in the other.
    EXPECT_EQ(orientation.position, target.position);
}

// Records every Attach; its ammunition is the test's to set.
class RecordingWeapon : public kxCarWeapon
{
    KX_ENTITY_CLASS(RecordingWeapon, kxCarWeapon)
public:
    void Attach(kxCar* car, bool sameType) override
    {
        // The base class runs first so that GetCar is already up to date when the call is
        // recorded. Detaching also arrives here, with a null car.
        kxCarWeapon::Attach(car, sameType);
        attaches.push_back({car, sameType});
    }
    float GetAmmoFraction() const override { return ammo; }

    std::vector<std::pair<kxCar*, bool>> attaches;
    // Starts full, because a car drops a weapon whose fraction has reached zero at its next tick.
    float ammo = 1.0f;
};

// Adds nothing but an entity class of its own. Since it derives from RecordingWeapon, it shows
// that "same kind" means the same class and that a derived one does not count.
class OtherWeapon : public RecordingWeapon
{
    KX_ENTITY_CLASS(OtherWeapon, RecordingWeapon)
};

TEST(Car, SetWeaponTellsTheNewWeaponWhetherItIsOfTheSameKind)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 100, 0});
    RecordingWeapon first, second;
    OtherWeapon other;
    const struct
    {
        const char* what;
        RecordingWeapon* weapon;
        bool sameType;
    } cases[] = {{"onto an empty car", &first, false}, {"same kind", &second, true}, {"other kind", &other, false}};
    RecordingWeapon* previous = nullptr;
    for (const auto& c : cases)
    {
        car->SetWeapon(c.weapon);
        // Must stop the test when nothing was recorded, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(c.weapon->attaches.empty()) << c.what;
        EXPECT_EQ(c.weapon->attaches.back(), std::make_pair(car, c.sameType)) << c.what;
        if (previous)
        {
            // The weapon being replaced is told as well, with a null car and false, whatever the
            // kind of its successor.
            EXPECT_EQ(previous->attaches.back(), std::make_pair(static_cast<kxCar*>(nullptr), false)) << c.what;
        }
        previous = c.weapon;
    }
    EXPECT_EQ(car->GetWeapon(), &other);

    // A weapon out of ammunition is dropped during the next tick.
    other.ammo = 0.0f;
    data.Tick();
    EXPECT_EQ(car->GetWeapon(), nullptr);
    EXPECT_EQ(other.GetCar(), nullptr);

    // Leaving the scene drops the weapon too.
    car->SetWeapon(&first);
    car->RemoveFromScene();
    EXPECT_EQ(first.GetCar(), nullptr);
    // Puts the car back into the scene it was taken from, so the world is torn down with the car
    // in place.
    data.gameScene.AddEntity(car);
}

TEST(Car, OnlyThePointerFreeRecordsAreNetworkMessages)
{
    RegisterVehicleNetMessages();
    EXPECT_TRUE(IsNetMessageRegistered(kxCarInit_TypeId));
    EXPECT_TRUE(IsNetMessageRegistered(kxCarSetWeapon_TypeId));
    // These records carry pointers or are meant for use within the process, so registering the
    // vehicle messages must leave them out.
    for (int32_t type : {kxTargetMessage_TypeId, kxGetGeometry_TypeId, kxOrientation_TypeId, kxDamageMessage_TypeId})
        EXPECT_FALSE(IsNetMessageRegistered(type)) << RegisteredTypeName(type).ToNarrow();
    // The registry is shared by the whole process, so the two types are taken out again for the
    // tests that follow.
    UnregisterNetMessage(kxCarInit_TypeId);
    UnregisterNetMessage(kxCarSetWeapon_TypeId);
}

TEST(Car, TouchingACarThatIsNotGentleLocksTheSteering)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 100, 0});
    kxCar* other = data.SpawnCar("Muscle", {100, 100, 0});
    for (bool gentle : {true, false})
    {
        other->SetGentleContact(gentle);
        // Zeroes the timer, so the 0.5 read after the contact was set by that contact and is not
        // left from the previous round.
        car->SetBump(0.0f, !gentle);
        kxContact contact{};
        contact.thisObject = &car->GetChassisBox();
        contact.otherObject = &other->GetChassisBox();
        contact.thisOwner = car;
        contact.otherOwner = other;
        contact.keep = contact.goOn = 1;
        // Starts far from zero so that the zero checked at the end must have been written by the
        // handler, which changes the contact in place.
        contact.friction = 100.0f;
        ASSERT_EQ(car->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0), 1);
        EXPECT_EQ(car->GetBumpTimer(), 0.5f) << gentle;
        // A locked car does not steer towards anything while the bump lasts.
        car->SetGear(1);
        car->SteerTowards({1, 0, 1});
        EXPECT_EQ(car->GetSteering() == 0.0f, !gentle) << gentle;
        EXPECT_EQ(contact.friction, 0.0f) << gentle; // background cars slide off each other
    }
}

TEST(Car, DamageIsScaledCappedAndThirdedInTheAir)
{
    VehicleWorld data;
    // Hatch has 500 health, so the cap of a fifth is 100: a blast of 400 costs 100, or the full
    // 400 when forced. Fire of 80 costs 80 / 8 = 10, and a blast of 60 in the air costs 60 / 3 =
    // 20. Forcing also overrides invulnerability.
    const struct
    {
        const char* what;
        int32_t kind;
        float amount;
        bool forced, invulnerable, onGround;
        int32_t hitObject;
        float lost;
    } cases[] = {
        {"blast", kxDamage_Blast, 50.0f, false, false, true, kxHitObject_None, 50.0f},
        {"capped at a fifth", kxDamage_Blast, 400.0f, false, false, true, kxHitObject_Main, 100.0f},
        {"forced is not capped", kxDamage_Blast, 400.0f, true, false, true, kxHitObject_None, 400.0f},
        {"fire counts an eighth", kxDamage_Fire, 80.0f, false, false, true, kxHitObject_None, 10.0f},
        {"in the air a third", kxDamage_Blast, 60.0f, false, false, false, kxHitObject_None, 20.0f},
        {"invulnerable", kxDamage_Blast, 60.0f, false, true, true, kxHitObject_None, 0.0f},
        {"invulnerable but forced", kxDamage_Blast, 60.0f, true, true, true, kxHitObject_None, 60.0f},
        {"another part of the car", kxDamage_Bullet, 60.0f, false, false, true, kxHitObject_OtherPart, 0.0f},
        {"melee on a slow car", kxDamage_Melee, 100.0f, false, false, true, kxHitObject_None, 0.0f},
    };
    for (const auto& c : cases)
    {
        // A new car for each case starts at full health, so the loss can be measured from the
        // maximum.
        kxCar car(&data.Desc("Hatch"), 0, data.Services());
        car.SetInvulnerable(c.invulnerable);
        // Whether the car is on the ground is judged by the time since its wheels last touched:
        // zero stands for contact now, a full second for being in the air.
        for (int i = 0; i < 4; ++i)
            car.GetWheel(i).timeSinceContact = c.onGround ? 0.0f : 1.0f;
        kxDamageMessage damage = MakeDamageMessage();
        damage.kind = c.kind;
        damage.amount = c.amount;
        damage.flag = c.forced;
        damage.hitObject = c.hitObject;
        // The message counts as handled even when it costs no health.
        EXPECT_EQ(car.HandleMessage(kxDamageMessage_TypeId, &damage, sizeof damage, 0), 1) << c.what;
        EXPECT_NEAR(car.GetMaxHealth() - car.GetHealth(), c.lost, 1e-3f) << c.what;
    }
}

// --- Driving helpers ---

class DrivingHelpers : public ::testing::Test
{
protected:
    VehicleWorld data;
    // A copy made anew for each test, which the tests may edit freely. It is a member, so it
    // outlives the car that a test holds in a local variable.
    kxVehicleDesc desc = data.Desc("Hatch");
    std::unique_ptr<kxCar> MakeCar()
    {
        auto car = std::make_unique<kxCar>(&desc, 0, data.Services());
        // Only the body is placed; the car is not spawned. High up with no wheel contact, it
        // counts as airborne unless a test sets the contact times.
        car->GetBody().SetPosition({0, 100, 0});
        return car;
    }
};

TEST_F(DrivingHelpers, SteerSpeedFactorBreakpoints)
{
    auto car = MakeCar();
    const struct
    {
        // The factor is 1 up to 30 and 0.15 from 305 on. At 167.5, midway, it is 0.6 and not the
        // average of the ends, 0.575, so the ramp is not a straight line joining them.
        float speed, factor;
    } cases[] = {{0, 1}, {29.9f, 1}, {30, 1}, {167.5f, 0.6f}, {305, 0.15f}, {2000, 0.15f}};
    for (const auto& c : cases)
        EXPECT_NEAR(car->SteerSpeedFactor({0, 0, -c.speed}), c.factor, 1e-5f) << c.speed;
}

TEST_F(DrivingHelpers, EngineTorqueInterpolatesAndClamps)
{
    // Entries lie 500 rpm apart, starting at 0. At 250 rpm the curve gives 150, halfway from 100
    // to 200, and the scale of 2 makes it 300. Below 0 and above 1000 the first and last entries
    // hold.
    desc.numbers.torqueCurve = {100, 200, 300};
    desc.numbers.torqueScale = 2.0f;
    auto car = MakeCar();
    const struct
    {
        float rpm, torque;
    } cases[] = {{-100, 200}, {0, 200}, {250, 300}, {500, 400}, {1250, 600}, {9000, 600}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(car->EngineTorque(c.rpm), c.torque) << c.rpm;
    // The car already exists, so this also shows that it reads the curve through its description
    // at each call.
    desc.numbers.torqueCurve.clear();
    EXPECT_EQ(car->EngineTorque(1000), 0.0f);
}

TEST_F(DrivingHelpers, GearRpmFromTheWheelsWithAFloorInFirstAndReverse)
{
    auto car = MakeCar();
    // At a standstill the wheels give 0 rpm, and the floor of 1000 lifts first gear and reverse.
    // Second gear has no floor and stays at 0.
    EXPECT_EQ(car->GearRpm(1), 1000.0f);
    EXPECT_EQ(car->GearRpm(-1), 1000.0f);
    EXPECT_EQ(car->GearRpm(2), 0.0f);
    EXPECT_EQ(car->GearRpm(40), 0.0f); // no such gear: no ratio
    car->GetBody().SetLinearVelocity({0, 0, -100});
    // Speed over wheel radius is the wheel's rate in radians per second; the gear and differential
    // ratios turn it into the engine's, and 60 / 2π into rpm. Gear 2 uses ratio 3 because the
    // table is indexed by gear plus one, with reverse at 0.
    const float expected = 100.0f / desc.wheelRadii[0] * desc.numbers.gearRatios[3] * desc.numbers.differentialRatio *
                           60.0f / (2.0f * 3.14159265f);
    EXPECT_NEAR(car->GearRpm(2), expected, expected * 1e-4f);
}

TEST_F(DrivingHelpers, AngleToPointBySideAndGear)
{
    auto car = MakeCar();
    const float quarter = 0.78539816f;
    const struct
    {
        const char* what;
        int32_t gear;
        // The vector runs from the target to the car, and the nose points along -Z. So {1, 0, 1}
        // is a target at -X and -Z, ahead on the left, with a positive angle of 45 degrees. Behind
        // the car the answer is limited to 1 either way, reverse flips the sign, and neutral gives
        // 0.
        kxVector3 fromTarget;
        float angle;
    } cases[] = {
        {"ahead", 1, {0, 0, 1}, 0.0f},
        {"ahead right", 1, {-1, 0, 1}, -quarter},
        {"ahead left", 1, {1, 0, 1}, quarter},
        {"behind left", 1, {1, 0, -1}, 1.0f},
        {"behind right", 1, {-1, 0, -1}, -1.0f},
        {"ahead right in reverse", -1, {-1, 0, 1}, quarter},
        {"ahead right in neutral", 0, {-1, 0, 1}, 0.0f},
    };
    for (const auto& c : cases)
    {
        car->SetGear(c.gear);
        EXPECT_NEAR(car->AngleToPoint(c.fromTarget), c.angle, 1e-5f) << c.what;
    }
}

TEST_F(DrivingHelpers, SteerTowardsHonoursTheBumpLock)
{
    auto car = MakeCar();
    car->SetGear(1);
    const kxVector3 fromTarget{1, 0, 1}; // target ahead left
    // The return value is the part of the angle that the steering could not take up. 0.785 is
    // below full lock, 1, so nothing remains.
    EXPECT_NEAR(car->SteerTowards(fromTarget), 0.0f, 1e-6f);
    EXPECT_NEAR(car->GetSteering(), 0.78539816f, 1e-5f);
    EXPECT_NEAR(car->GetWheelSteerAngle(), 0.78539816f * desc.numbers.steeringAngle, 1e-5f);
    car->SetBump(0.5f, true);
    car->SteerTowards(fromTarget);
    EXPECT_EQ(car->GetSteering(), 0.0f);
    // Behind: the steering saturates and the rest is answered.
    car->SetBump(0.0f, false);
    EXPECT_NEAR(car->SteerTowards({1, 0, -1}), 0.0f, 1e-6f);
    EXPECT_EQ(car->GetSteering(), 1.0f);
}

TEST_F(DrivingHelpers, NeutralRevsFallAndRiseAtTheirRates)
{
    auto car = MakeCar(); // in the air: never on ground
    car->SetGear(0);
    car->SetRpm(3000.0f);
    // Fifteen ticks are 0.2 seconds at 75 ticks a second, so revs falling by 4000 a second go from
    // 3000 to 2200.
    for (int i = 0; i < 15; ++i)
        car->OnUpdate(kTick);
    EXPECT_NEAR(car->GetSmoothedRpm(), 3000.0f - 4000.0f * 0.2f, 1.0f);
    // A further second would take them below zero, so the exact 1000 is the idle floor.
    for (int i = 0; i < 75; ++i)
        car->OnUpdate(kTick);
    EXPECT_EQ(car->GetSmoothedRpm(), 1000.0f);

    // With full throttle in neutral the revs climb by 6000 a second, reaching 2200 after 0.2
    // seconds. The two seconds after that are enough to hit the ceiling of 500 rpm for every entry
    // of the torque curve.
    car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 15; ++i)
        car->OnUpdate(kTick);
    EXPECT_NEAR(car->GetSmoothedRpm(), 1000.0f + 6000.0f * 0.2f, 1.0f);
    for (int i = 0; i < 150; ++i)
        car->OnUpdate(kTick);
    EXPECT_EQ(car->GetSmoothedRpm(), 500.0f * float(desc.numbers.torqueCurve.size()));
}

TEST_F(DrivingHelpers, LowSpeedBrakeScalesTheVelocityAndFasterBrakesByForce)
{
    const struct
    {
        // At 10 the car is stopped within one update; just above, the velocity is unchanged,
        // because the brake then acts as a force and no physics step runs here to apply it.
        float speed, after;
    } cases[] = {{10.0f, 0.0f}, {10.5f, 10.5f}};
    for (const auto& c : cases)
    {
        auto car = MakeCar();
        for (int i = 0; i < 4; ++i)
            car->GetWheel(i).timeSinceContact = 0.0f;
        car->SetGear(1);
        car->SetControls(0.0f, 1.0f, 0.0f, 0.0f);
        car->GetBody().SetLinearVelocity({0, 0, -c.speed});
        car->OnUpdate(kTick);
        EXPECT_NEAR(-car->GetVelocity().z, c.after, 1e-3f) << c.speed;
    }
}

TEST_F(DrivingHelpers, SpinIsLimitedToEightRadiansPerSecond)
{
    auto car = MakeCar();
    car->GetBody().SetAngularVelocity({20, -30, 5});
    car->OnUpdate(kTick);
    const kxVector3 spin = car->GetBody().GetAngularVelocity();
    // An upper bound is enough for this axis, as damping may take it below the limit. The z spin
    // starts under the limit and must still shrink, while y must land exactly on -8.
    EXPECT_LE(std::abs(spin.x), 8.0f);
    EXPECT_EQ(spin.y, -8.0f);
    EXPECT_LT(spin.z, 5.0f);
}

TEST_F(DrivingHelpers, IndirectSteeringTurnsOutSlowlyAndBackQuickly)
{
    auto car = MakeCar();
    car->SetDirectSteering(false);
    car->SetControls(0.0f, 0.0f, 1.0f, 0.0f);
    car->OnUpdate(kTick);
    const float target = desc.numbers.steeringAngle;
    // The wheels cover a share of the remaining way at each tick: outwards 5 / 75, a fifteenth of
    // the target, and on the way back 15 / 75, a fifth, which leaves four fifths of the angle.
    EXPECT_NEAR(car->GetWheelSteerAngle(), target * 5.0f * kTick, 1e-5f);
    const float out = car->GetWheelSteerAngle();
    car->SetControls(0.0f, 0.0f, 0.0f, 0.0f);
    car->OnUpdate(kTick);
    EXPECT_NEAR(car->GetWheelSteerAngle(), out * (1.0f - 15.0f * kTick), 1e-5f);
}

TEST_F(DrivingHelpers, StandUprightKeepsTheHeading)
{
    auto car = MakeCar();
    // Turned by 0.7 and then rolled by 3 radians, close to half a turn, so the car lies almost on
    // its roof with a heading that is not along an axis.
    kxQuaternion rolled = QuaternionFromAxisAngle(kxVector3::AxisY, 0.7f);
    RotateQuaternionAboutAxis(rolled, kxVector3::AxisZ, 3.0f);
    car->GetBody().SetOrientation(rolled);
    kxMatrix4 before;
    MatrixFromQuaternion(before, rolled);
    car->StandUpright();
    kxMatrix4 after;
    MatrixFromQuaternion(after, car->GetOrientation());
    EXPECT_NEAR(after.Row(1).y, 1.0f, 1e-5f);
    // Row 2 is the car's lengthwise axis. Its vertical part is dropped and the rest brought back
    // to unit length, so that the dot product below compares directions on the ground alone and
    // comes to 1 when they agree.
    kxVector3 heading = before.Row(2);
    heading.y = 0.0f;
    heading.Normalize();
    EXPECT_NEAR(after.Row(2).Dot(heading), 1.0f, 1e-4f);
    // Standing the car up also restarts the count of time spent upside down.
    EXPECT_EQ(car->GetUpsideDownTime(), 0.0f);
}

} // namespace
