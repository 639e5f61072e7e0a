// The computer driver: target choice, the stop at a target without maximum health, stuck and
// reverse, and weapon use by kind; and in the demo city, a chase that closes in and fires
// rockets, with a building hiding a target.
#include "vehicles/drivers/AIDriver.h"

#include "effects/ViewRay.h"
#include "engine/scene/FrameMessages.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Player.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// An entity that answers for its target worth.
class Target : public kxEntity
{
    KX_ENTITY_CLASS(Target, kxEntity)
public:
    kxVector3 position;
    kxVector3 velocity;
    // Above 0 by default, so a target can be chosen unless a test lowers it.
    float priority = 1.0f;
    float maxHealth = 100.0f;
    // Stays null in the bare world. The city test sets a sphere here.
    kxPhysicsObject* body = nullptr;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxTargetMessage_Type(), [](ThisClass& self, kxTargetMessage& answer) {
            answer.object = self.body;
            answer.position = self.position;
            answer.velocity = self.velocity;
            // Stays at 100 even when maxHealth is 0, so the stopping test depends on the maximum
            // alone.
            answer.health = 100.0f;
            answer.maxHealth = self.maxHealth;
            answer.priority = self.priority;
        });
    }
};

// A mission node that names its subjects.
class SubjectNode : public kxEntity
{
    KX_ENTITY_CLASS(SubjectNode, kxEntity)
public:
    std::vector<int32_t> subjects;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // The message carries an untyped pointer, and the cast holds only if the sender passes a
        // vector of int32_t. The assignment replaces what the list held before.
        map.On(kxGetTriggerTarget_Type(),
               [](ThisClass& self, void* list) { *static_cast<std::vector<int32_t>*>(list) = self.subjects; });
    }
};

// A computer-driven car in a bare world (nothing moves unless the test ticks), with targets.
class AIDriverTest : public ::testing::Test
{
protected:
    AIDriverTest()
    {
        // The scene and physics must be filled in before the weapon pools are built from these
        // services.
        services.scene = &world.gameScene;
        services.physics = &world.Physics();
        weapons = std::make_unique<kxGameWeapons>(services);
        Restart();
    }
    ~AIDriverTest() override
    {
        // The weapon belongs to the pools and not to the car, so it comes off first. Then the
        // driver goes with its player and car, and the pools go last.
        Clear();
        world.gameScene.DeleteEntity(driver); // with its player and car
        weapons.reset();
    }
    // A fresh car and driver at rest (the old ones go).
    void Restart()
    {
        // Deleting the driver takes its car along, so a mounted weapon must already be off. The
        // tests that restart for each row therefore call Clear at the end of the row before.
        world.gameScene.DeleteEntity(driver);
        car = world.SpawnCar("Hatch", {0.0f, 100.0f, 0.0f});
        driver = new kxAIDriver(world.gameScene);
        driver->AssignCar(car);
        EXPECT_TRUE(driver->Spawn(0));
    }
    void Clear()
    {
        // The pointer is null after the test that deletes the car itself.
        if (car)
            car->SetWeapon(nullptr);
        // The scene holds plain pointers to targets owned by the list, so they leave the scene
        // before the list frees them.
        for (auto& target : targets)
            world.gameScene.RemoveEntity(target.get());
        targets.clear();
        world.gameScene.RemoveEntity(&node);
    }

    Target& AddTarget(const kxVector3& at, float priority = 1.0f)
    {
        // Each target has its own allocation, so references handed out earlier stay valid when the
        // list grows.
        targets.push_back(std::make_unique<Target>());
        Target& target = *targets.back();
        target.position = at;
        target.priority = priority;
        // The target joins the scene before it is returned, so callers can use its id at once.
        world.gameScene.AddEntity(&target);
        return target;
    }
    // A weapon of the kind from the game's pools, on the car.
    template <class T>
    T* Mount()
    {
        // The cast is right because the pool is asked for exactly the type id of T.
        return static_cast<T*>(weapons->weapons.Mount(*car, T::TypeId, 0, 0));
    }
    void Update(float seconds = kTick)
    {
        // Half a tick is taken off the limit so that rounding can't add an update. For one tick, t
        // = 0 runs and t = kTick is past the limit, which gives exactly one. Only the driver is
        // updated, so the car stays where it is.
        for (float t = 0.0f; t < seconds - kTick * 0.5f; t += kTick)
            driver->OnUpdate(kTick);
    }
    // Moving forward (local -Z) at the speed.
    void Roll(float speed) { car->PlaceAt({0.0f, 100.0f, 0.0f}, kxQuaternion(), {0.0f, 0.0f, -speed}); }

    // Declared first, so it is built before the members that use its scene and physics and is
    // destroyed after them.
    VehicleWorld world;
    kxProjectileServices services;
    std::unique_ptr<kxGameWeapons> weapons;
    SubjectNode node;
    kxCar* car = nullptr;
    kxAIDriver* driver = nullptr;
    std::vector<std::unique_ptr<Target>> targets;
};

// Whether the weapon went off: a shot, strike or mine used up, the minigun running, the flamer lit.
bool WentOff(const kxCarWeapon& weapon)
{
    // A running minigun or a lit flamer is a state that shows at once, so these two are asked
    // directly and not judged by their ammunition.
    if (auto* gun = dynamic_cast<const kxCarMiniGun*>(&weapon))
        return gun->IsFiring();
    if (auto* flamer = dynamic_cast<const kxCarFlamer*>(&weapon))
        return flamer->IsOn();
    // Holds for a freshly mounted weapon, which starts with a full load.
    return weapon.GetAmmoFraction() < 1.0f;
}

TEST_F(AIDriverTest, ChoosesByPriorityThenDistance)
{
    struct Case
    {
        const char* name;
        float nearPriority, farPriority;
        int expected; // 0 none, 1 near, 2 far
    } cases[] = {
        {"higher priority wins though farther", 1.0f, 2.0f, 2},
        {"equal priority: the nearer", 1.0f, 1.0f, 1},
        {"priority 0 is never a target", 0.0f, 0.0f, 0},
        {"negative priority neither", -1.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // Both targets lie straight ahead, at 300 and 900 units, so angle plays no part in the
        // choice.
        Target& nearTarget = AddTarget(car->GetPosition() + kxVector3(0, 0, -300), c.nearPriority);
        Target& farTarget = AddTarget(car->GetPosition() + kxVector3(0, 0, -900), c.farPriority);
        // The far one is offered through a node's subjects, the near one by its own id.
        world.gameScene.AddEntity(&node);
        node.subjects = {farTarget.GetId()};
        // Mixes both kinds of source: an entity that answers as a target itself, and a node that
        // has to be asked for its subjects.
        driver->targetSources = {nearTarget.GetId(), node.GetId()};
        Update();
        const int32_t expected = c.expected == 1 ? nearTarget.GetId() : c.expected == 2 ? farTarget.GetId() : 0;
        EXPECT_EQ(driver->GetCurrentTarget(), expected) << c.name;
        EXPECT_EQ(driver->targetId, expected) << c.name;
        Clear();
    }
}

TEST_F(AIDriverTest, StopsWithFullBrakeNearATargetWithoutMaximumHealth)
{
    Target& point = AddTarget(car->GetPosition() + kxVector3(0, 0, -300));
    // This alone turns the target into a place to stop at.
    point.maxHealth = 0.0f;
    driver->targetSources = {point.GetId()};
    Update();
    EXPECT_GT(car->GetThrottle(), 0.0f) << "still 300 away";
    // 100 to the side and 200 ahead is about 224 units away, near enough to stop, while 300 was
    // not. The sideways offset matters too: a car still driving would steer towards it, so the
    // steering of 0 below shows that it has stopped.
    point.position = car->GetPosition() + kxVector3(100, 0, -200);
    Update();
    EXPECT_EQ(car->GetThrottle(), 0.0f);
    EXPECT_EQ(car->GetBrake(), 1.0f);
    EXPECT_EQ(car->GetSteering(), 0.0f);
}

TEST_F(AIDriverTest, StuckForThreeSecondsThenReversesForThree)
{
    // A value other than full throttle, so the check during the reverse shows that the driver's
    // own level is used.
    driver->throttleLevel = 0.5f;
    // The target is far ahead and the car never moves, since nothing steps the physics. The driver
    // therefore gives throttle without getting anywhere, which is what counts as stuck.
    driver->targetSources = {AddTarget(car->GetPosition() + kxVector3(0, 0, -1000)).GetId()};
    int32_t stuckTicks = 0;
    // The limit of 1000 ends the loop if the reverse never starts.
    while (driver->GetReverseTimer() <= 0.0f && stuckTicks < 1000)
    {
        Update();
        ++stuckTicks;
    }
    // The time must exceed 3 seconds, so the reverse starts one update after the count reaches
    // them. The tolerance of one tick covers rounding in the sum.
    EXPECT_NEAR(stuckTicks, 3.0f / kTick + 1.0f, 1.0f) << "stuck for more than 3 s";
    int32_t reverseTicks = 0;
    while (driver->GetReverseTimer() > 0.0f && reverseTicks < 1000)
    {
        Update();
        ++reverseTicks;
        // Checked after each update, including the one that runs the timer out, so the last
        // reversing update still has to set reverse gear.
        EXPECT_EQ(car->GetGear(), -1);
        EXPECT_EQ(car->GetThrottle(), 0.5f);
        EXPECT_EQ(car->GetBrake(), 0.0f);
    }
    EXPECT_NEAR(reverseTicks, 3.0f / kTick, 1.0f);
    // The timer has only just run out, so it takes one more update to choose a forward gear.
    Update();
    EXPECT_NE(car->GetGear(), -1) << "drives on after the reverse";
}

TEST_F(AIDriverTest, WithWeaponsDisabledAimsButNeverFires)
{
    auto* rockets = Mount<kxCarRocket>();
    ASSERT_GT(rockets->GetAmmunition(), 0);
    const Target& target = AddTarget(car->GetPosition() + kxVector3(0, 0, -500));
    driver->targetSources = {target.GetId()};
    // With the target 500 ahead and the car at 200, a rocket may go off, so only the switch can
    // hold it back.
    Roll(200.0f);
    driver->weaponsEnabled = 0;
    Update(2.0f);
    EXPECT_FALSE(WentOff(*rockets));
    EXPECT_EQ(driver->targetId, target.GetId());
    // The target is level with the car and straight along -Z, so the aim should match that
    // direction almost exactly.
    EXPECT_NEAR(driver->aimDirection.Dot({0, 0, -1}), 1.0f, 0.01f);
    driver->weaponsEnabled = 1;
    Update();
    // A single update is enough: the time spent disabled must not leave a cooldown behind.
    EXPECT_TRUE(WentOff(*rockets));
}

TEST_F(AIDriverTest, EachWeaponGoesOffByItsRuleAndWaitsItsCooldown)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        // 0 is straight ahead and 180 straight behind. The rows at 40 and 50 degrees lie on either
        // side of the limit for the missile and the minigun, while a rocket is already refused at
        // 40.
        float degrees; // of the target off the car's nose
        float speed, distance;
        bool wentOff;
        // The cooldown starts at 0 and loses a tick on each update, so -kTick means that nothing
        // set it. A shot sets 5 seconds for rockets and mines and 10 for missiles and air strikes.
        // The minigun goes off without setting one.
        float cooldown; // after the update
    } cases[] = {
        {"rocket ahead", kxCarRocket::TypeId, 0.0f, 200.0f, 500.0f, true, 5.0f},
        {"rocket 40 degrees off", kxCarRocket::TypeId, 40.0f, 200.0f, 500.0f, false, -kTick},
        {"rocket too slow", kxCarRocket::TypeId, 0.0f, 90.0f, 500.0f, false, -kTick},
        {"rocket too close", kxCarRocket::TypeId, 0.0f, 200.0f, 140.0f, false, -kTick},
        {"missile 40 degrees off", kxCarMissile::TypeId, 40.0f, 200.0f, 500.0f, true, 10.0f},
        {"missile 50 degrees off", kxCarMissile::TypeId, 50.0f, 200.0f, 500.0f, false, -kTick},
        {"minigun 40 degrees off", kxCarMiniGun::TypeId, 40.0f, 0.0f, 100.0f, true, -kTick},
        {"minigun 50 degrees off", kxCarMiniGun::TypeId, 50.0f, 0.0f, 100.0f, false, -kTick},
        {"mine behind", kxCarMine::TypeId, 180.0f, 200.0f, 100.0f, true, 5.0f},
        {"mine behind too slow", kxCarMine::TypeId, 180.0f, 90.0f, 100.0f, false, -kTick},
        {"mine behind too close", kxCarMine::TypeId, 180.0f, 200.0f, 40.0f, false, -kTick},
        {"mine ahead", kxCarMine::TypeId, 0.0f, 200.0f, 100.0f, false, -kTick},
        {"airstrike anywhere", kxCarAirStrike::TypeId, 90.0f, 0.0f, 50.0f, true, 10.0f},
        {"flamer never", kxCarFlamer::TypeId, 0.0f, 200.0f, 100.0f, false, -kTick},
    };
    for (const Case& c : cases)
    {
        // A new driver starts without a cooldown, so the shot of one row can't block the next.
        Restart();
        kxCarWeapon* weapon = weapons->weapons.Mount(*car, c.kind, 0, 0);
        ASSERT_NE(weapon, nullptr) << c.name;
        driver->weaponsEnabled = 1;
        const float radians = c.degrees * 3.14159265f / 180.0f;
        Roll(c.speed);
        // The nose points along -Z: 0 degrees gives (0, 0, -1), 90 gives (1, 0, 0) and 180 gives
        // (0, 0, 1), directly behind.
        const kxVector3 offTheNose(std::sin(radians), 0.0f, -std::cos(radians));
        driver->targetSources = {AddTarget(car->GetPosition() + offTheNose * c.distance).GetId()};
        // Exactly one update, because the expected cooldown is the value right after it.
        driver->OnUpdate(kTick);
        EXPECT_EQ(WentOff(*weapon), c.wentOff) << c.name;
        EXPECT_NEAR(driver->GetFireCooldown(), c.cooldown, 1e-4f) << c.name;
        Clear();
    }
}

TEST_F(AIDriverTest, AMineLiesAsLongAsTheTargetNeedsToReachItFromOneToTenSeconds)
{
    struct Case
    {
        // The life is distance divided by speed, held between 1 and 10 seconds. 500 at 100 gives 5
        // and 400 at 200 gives 2. 60 at 300 would give 0.2 and is raised to 1, and 2000 at 50
        // would give 40 and is cut to 10. A target at rest has no arrival time and gets the full
        // 10.
        float distance, targetSpeed, life;
    } cases[] = {
        {500.0f, 100.0f, 5.0f},  {400.0f, 200.0f, 2.0f}, {60.0f, 300.0f, 1.0f},
        {2000.0f, 50.0f, 10.0f}, {300.0f, 0.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        Restart();
        auto* layer = Mount<kxCarMine>();
        driver->weaponsEnabled = 1;
        Roll(200.0f);
        // Positive z is behind the car, where a mine is laid, and the negative velocity below
        // brings the follower towards it.
        Target& follower = AddTarget(car->GetPosition() + kxVector3(0, 0, c.distance));
        follower.velocity = {0.0f, 0.0f, -c.targetSpeed};
        driver->targetSources = {follower.GetId()};
        driver->OnUpdate(kTick);
        const std::vector<kxMine*> mines = CollectOfClass<kxMine>(world.gameScene);
        ASSERT_EQ(mines.size(), 1u) << c.distance << " at " << c.targetSpeed;
        EXPECT_NEAR(mines[0]->GetLife(), c.life, 1e-4f) << c.distance << " at " << c.targetSpeed;
        EXPECT_EQ(layer->GetMines(), kxCarMine::kMines - 1);
        Clear();
        // Clear takes off the weapon but not the mine it laid. The mine goes back to its pool
        // here, or the next row would find two.
        weapons->mines.Release(mines[0]);
    }
}

TEST_F(AIDriverTest, TheMinigunSpraysWiderThanAPlayersAndStopsWithoutATarget)
{
    auto* gun = Mount<kxCarMiniGun>();
    // The spread as mounted, so the 4 below must come from the driver.
    EXPECT_EQ(gun->GetSpread(), 1.0f);
    driver->weaponsEnabled = 1;
    const Target& target = AddTarget(car->GetPosition() + kxVector3(0, 0, -300));
    driver->targetSources = {target.GetId()};
    Update();
    EXPECT_TRUE(gun->IsFiring());
    EXPECT_EQ(gun->GetSpread(), 4.0f);
    EXPECT_EQ(gun->GetBulletOption(), 0.15f);

    // The gun is running at this point, so losing the target has to stop it actively.
    driver->targetSources.clear();
    Update();
    EXPECT_FALSE(gun->IsFiring());
    EXPECT_EQ(driver->targetId, 0);
    EXPECT_NEAR(driver->aimDirection.Dot({0, 0, -1}), 1.0f, 0.01f);
}

TEST_F(AIDriverTest, WithoutATargetTheFlamerGoesOut)
{
    auto* flamer = Mount<kxCarFlamer>();
    // Lit by hand because the driver never lights a flamer itself, as the table of weapon rules
    // shows.
    flamer->FlameOn();
    ASSERT_TRUE(flamer->IsOn());
    // Switched on, so the flame goes out for want of a target and not because weapons are
    // disabled.
    driver->weaponsEnabled = 1;
    Update();
    EXPECT_FALSE(flamer->IsOn());
}

TEST_F(AIDriverTest, DoesNothingOnceItsCarIsGone)
{
    driver->targetSources = {AddTarget({0, 0, -500}).GetId()};
    car->SetWeapon(nullptr);
    world.gameScene.DeleteEntity(car);
    // Clear checks this pointer when the fixture goes, so it must not keep pointing at the deleted
    // car.
    car = nullptr;
    // The driver is still alive and updated for a full second, so each update has to notice that
    // the car is gone.
    Update(1.0f);
    EXPECT_EQ(driver->GetCurrentTarget(), 0);
}

TEST_F(AIDriverTest, LeavingTheSceneTakesItsPlayerWithIt)
{
    kxPlayer* player = driver->GetPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetDriverId(), driver->GetId());
    EXPECT_EQ(car->GetOwnerPlayerId(), player->GetId());
    EXPECT_EQ(car->GetDriver(), driver);
    // Copied now, because the player is expected to be gone once the driver leaves.
    const int32_t playerId = player->GetId();
    // The car is let go first so that it doesn't leave with the driver: the fixture's Clear still
    // uses it afterwards.
    driver->AssignCar(nullptr);
    world.gameScene.RemoveEntity(driver);
    EXPECT_EQ(world.gameScene.Find(playerId), nullptr);
    // Taking the driver out of the scene doesn't delete it, so the test does. The null below keeps
    // the destructor from deleting it again.
    delete driver;
    driver = nullptr;
}

} // namespace

namespace
{

// The demo city with its view ray, rockets and explosions. Between block columns 0 and 1 runs a
// street along z at x = 520; the buildings of block (0, 0) stand between x 88 and 252 at least.
class CityChaseTest : public ::testing::Test
{
protected:
    CityChaseTest()
    {
        services.scene = &world.gameScene;
        services.physics = &world.Physics();
        weapons = std::make_unique<kxGameWeapons>(services);
        ray = std::make_unique<kxViewRay>(*world.world);
        // In the middle of the street at z = 1500, facing along it towards smaller z, where both
        // tests place something to chase.
        car = world.SpawnCar("Hatch", {520.0f, 5.0f, 1500.0f});
        driver = new kxAIDriver(world.gameScene);
        driver->AssignCar(car);
        EXPECT_TRUE(driver->Spawn(0));
    }
    ~CityChaseTest() override
    {
        // The same order as in the bare world: the weapon off the car, then the driver with its
        // car, then the pools.
        car->SetWeapon(nullptr);
        world.gameScene.DeleteEntity(driver);
        weapons.reset();
    }

    VehicleWorld world{true};
    kxProjectileServices services;
    std::unique_ptr<kxGameWeapons> weapons;
    // Declared after the world it looks through, so it is destroyed first.
    std::unique_ptr<kxViewRay> ray;
    kxCar* car = nullptr;
    kxAIDriver* driver = nullptr;
};

TEST_F(CityChaseTest, ATargetBehindABuildingIsNotChosen)
{
    kxPhysicsSphere body(5.0f);
    Target target;
    target.body = &body;
    world.gameScene.AddEntity(&target);
    driver->targetSources = {target.GetId()};
    struct Case
    {
        const char* name;
        // Both places are about 600 units from the car, so distance can't decide. The line to the
        // second one runs from x = 520 to -50 and crosses the buildings' span from 252 to 88 at
        // about z = 1406 to 1348.
        kxVector3 at;
        bool chosen;
    } cases[] = {
        {"up the open street", {520.0f, 20.0f, 900.0f}, true},
        {"behind the buildings of the block", {-50.0f, 20.0f, 1300.0f}, false},
    };
    for (const Case& c : cases)
    {
        // The body and the answered position move together, or the driver would be told of two
        // different places.
        body.SetPosition(c.at);
        target.position = c.at;
        driver->OnUpdate(kTick);
        EXPECT_EQ(driver->GetCurrentTarget(), c.chosen ? target.GetId() : 0) << c.name;
    }
    // The target is a local and must leave the scene before it goes out of scope.
    world.gameScene.RemoveEntity(&target);
}

TEST_F(CityChaseTest, ClosesInOnThePlayersCarAndFiresRockets)
{
    // 800 units ahead on the same street, so nothing stands between the two cars at the start.
    kxCar* playersCar = world.SpawnCar("Hatch", {520.0f, 5.0f, 700.0f});
    // Needed for the choice, as a target of priority 0 is never taken.
    playersCar->SetTargetPriority(1.0f);
    auto* launcher = static_cast<kxCarRocket*>(weapons->weapons.Mount(*car, kxCarRocket::TypeId, 0, 0));
    ASSERT_NE(launcher, nullptr);
    const int32_t fullLoad = launcher->GetAmmunition();
    driver->targetSources = {playersCar->GetId()};
    driver->weaponsEnabled = 1;

    const float startDistance = VectorLength(playersCar->GetPosition() - car->GetPosition());
    float closest = startDistance;
    for (int32_t tick = 0; tick < int32_t(8.0f / kTick); ++tick)
    {
        // Ticks the whole world and not only the driver, so here the car really drives and its
        // rockets fly.
        world.Tick();
        // Keeps the smallest distance of the chase, because the car may have passed its target or
        // turned away by the end.
        closest = std::min(closest, VectorLength(playersCar->GetPosition() - car->GetPosition()));
    }
    EXPECT_EQ(driver->GetCurrentTarget(), playersCar->GetId());
    // From 800 units apart, it has to come within 400 at some point.
    EXPECT_LT(closest, startDistance * 0.5f);
    EXPECT_LT(launcher->GetAmmunition(), fullLoad) << "fired at the target";
    std::printf("chase: %.0f units apart at the start, %.0f at the closest, %d rockets fired\n", startDistance, closest,
                fullLoad - launcher->GetAmmunition());
}

} // namespace
