// Bonus pickups: what each kind gives on the host and on a client, the local-car and wreck
// rules, the 20-second respawn, the random bonus's outcomes, the trap aimed at the car, and a
// touch by something that is not a car.
#include "vehicles/Bonus.h"

#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/WeaponGiving.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

namespace
{

// Records what a bonus hands out in place of the real game effects. Arguments that must be the
// same on every call are checked inside the overrides; those that differ by case are stored for
// the test to compare.
class BonusServices : public kxHeadlessGameServices
{
public:
    kxMountedWeapon* AttachCarWeapon(kxGameCar&, kxWeaponKind kind, bool local, int32_t id) override
    {
        given.push_back(kind);
        // A weapon from a bonus has to arrive as not local and with an id other than 0. Returning
        // null means nothing is really mounted, so tests count the requests in given.
        EXPECT_FALSE(local);
        EXPECT_NE(id, 0);
        return nullptr;
    }
    void AddProfileCash(int32_t amount) override { cash += amount; }
    void AddProfileRespect(int32_t amount) override { respect += amount; }
    void CreateExplosion(int32_t attackerId, const kxVector3& point, const kxVector3& normal, int32_t kind,
                         int32_t targetId) override
    {
        EXPECT_EQ(attackerId, 0);
        EXPECT_EQ(normal.y, 1.0f);
        EXPECT_EQ(kind, 0);
        explosions.push_back({point, targetId});
    }
    struct Blast
    {
        kxVector3 point;
        int32_t targetId;
    };
    std::vector<kxWeaponKind> given;
    int32_t cash = 0;
    int32_t respect = 0;
    std::vector<Blast> explosions;
};

// One car at 100 of 500 health and half boost, so that both a repair and a refuel show as a
// change. Tests set role to choose between host and client and to name the local car.
class BonusTest : public ::testing::Test
{
protected:
    BonusTest()
    {
        SetCarWeaponServices(&services);
        SetBonusRole(&role);
        car = data.SpawnCar("Hatch", {0, 100, 0});
        car->SetHealth(100.0f);
        car->SetMaxHealth(500.0f);
        car->SetBoostLevel(0.5f);
    }
    ~BonusTest() override
    {
        // Runs before the members are destroyed, so neither registered pointer outlives the object
        // it points to.
        SetBonusRole(nullptr);
        SetCarWeaponServices(nullptr);
    }

    // The bonus touched by the car: the collision the physics pass sends.
    static void Touch(kxBonus& bonus, kxPhysicsObject& by)
    {
        // The message goes straight to the bonus without a physics pass, so its effects can be
        // checked as soon as Touch returns.
        kxCollision collision{&bonus, &by, 1};
        bonus.HandleMessage(kxCollision_TypeId, &collision, sizeof collision, 0);
    }
    static void Update(kxBonus& bonus, float dt) { bonus.HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0); }

    VehicleWorld data;
    BonusServices services;
    kxBonusRole role;
    kxCar* car = nullptr;
};

} // namespace

// Each row touches a new bonus once. Fuel, repair, weapon and rock go by authority: on a client
// the car gets nothing, yet the bonus counts as taken. Cash and respect go by the local car
// instead, so "cash local" pays 10 without authority and "cash other" pays nothing with it.
TEST_F(BonusTest, EachKindOnTheHostAndOnAClient)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<kxBonus>()> make;
        bool authority;
        bool localCar;
        float boost;
        float health;
        int32_t cash, respect;
        size_t weapons;
        bool taken; // the respawn timer was set
    };
    const kxBonusServices none;
    const Case cases[] = {
        {"fuel host", [&] { return std::make_unique<kxFuelBonus>(none); }, true, false, 0.75f, 100, 0, 0, 0, true},
        {"fuel client", [&] { return std::make_unique<kxFuelBonus>(none); }, false, false, 0.5f, 100, 0, 0, 0, true},
        {"repair host", [&] { return std::make_unique<kxRepairBonus>(none); }, true, false, 0.5f, 500, 0, 0, 0, true},
        {"repair client", [&] { return std::make_unique<kxRepairBonus>(none); }, false, false, 0.5f, 100, 0, 0, 0,
         true},
        {"cash local", [&] { return std::make_unique<kxCashBonus>(none); }, false, true, 0.5f, 100, 10, 0, 0, true},
        {"cash other", [&] { return std::make_unique<kxCashBonus>(none); }, true, false, 0.5f, 100, 0, 0, 0, false},
        {"respect local", [&] { return std::make_unique<kxRespectBonus>(none); }, true, true, 0.5f, 100, 0, 10, 0,
         true},
        {"respect other", [&] { return std::make_unique<kxRespectBonus>(none); }, true, false, 0.5f, 100, 0, 0, 0,
         false},
        {"weapon host", [&] { return std::make_unique<kxWeaponBonus>(none, 3); }, true, false, 0.5f, 100, 0, 0, 1,
         true},
        {"weapon client", [&] { return std::make_unique<kxWeaponBonus>(none, 3); }, false, false, 0.5f, 100, 0, 0, 0,
         true},
        {"unknown weapon", [&] { return std::make_unique<kxWeaponBonus>(none, 6); }, true, false, 0.5f, 100, 0, 0, 0,
         true},
        {"rock host", [&] { return std::make_unique<kxRockBonus>(none); }, true, false, 0.5f, 100, 0, 0, 1, true},
        {"rock client", [&] { return std::make_unique<kxRockBonus>(none); }, false, false, 0.5f, 100, 0, 0, 0, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        role.authority = test.authority;
        // 0 means no local car, which makes the touching car somebody else's.
        role.localCarId = test.localCar ? car->GetId() : 0;
        car->SetHealth(100.0f);
        car->SetBoostLevel(0.5f);
        // Assigned over the old object because its address is registered in the fixture; this
        // clears the totals of the row before.
        services = BonusServices();
        std::unique_ptr<kxBonus> bonus = test.make();
        Touch(*bonus, car->GetChassisBox());
        EXPECT_FLOAT_EQ(car->GetBoostMeter()->GetLevel(), test.boost);
        EXPECT_EQ(car->GetHealth(), test.health);
        EXPECT_EQ(services.cash, test.cash);
        EXPECT_EQ(services.respect, test.respect);
        EXPECT_EQ(services.given.size(), test.weapons);
        // The timer starts at minus the respawn time and runs up to 0. A bonus that was not taken
        // keeps 0.
        EXPECT_EQ(bonus->GetRespawnTimer(), test.taken ? -kxBonus::kRespawnTime : 0.0f);
        // Holds for refused touches too: with the timer at 0, such a bonus is only away until its
        // next update.
        EXPECT_FALSE(bonus->IsEnabled()) << "hidden and disabled once touched";
    }
}

TEST_F(BonusTest, ATakenBonusIsBackAfterTwentySecondsAndAWreckTakesNoRepair)
{
    kxRepairBonus bonus{kxBonusServices{}};
    Touch(bonus, car->GetChassisBox());
    EXPECT_FALSE(bonus.IsEnabled());
    // 1498 updates, two short of the 1500 that make twenty seconds at 75 a second. The three after
    // the check reach 1501, one spare for rounding in the summed floats.
    for (int tick = 0; tick < 75 * 20 - 2; ++tick)
        Update(bonus, kTick);
    EXPECT_FALSE(bonus.IsEnabled());
    Update(bonus, kTick);
    Update(bonus, kTick);
    Update(bonus, kTick);
    EXPECT_TRUE(bonus.IsEnabled());

    car->SetHealth(0.0f);
    Touch(bonus, car->GetChassisBox());
    EXPECT_EQ(car->GetHealth(), 0.0f);
    // One update is enough only because the refused touch set no respawn time; a taken bonus would
    // still be away.
    Update(bonus, kTick);
    EXPECT_TRUE(bonus.IsEnabled()) << "the wreck took nothing: back at the next update";
}

TEST_F(BonusTest, OnlyCarsTakeBonuses)
{
    kxFuelBonus bonus{kxBonusServices{}};
    kxPhysicsSphere stray(1.0f);
    Touch(bonus, stray);
    // Unlike a car that is refused, something that is not a car does not even disable the bonus
    // for one update.
    EXPECT_TRUE(bonus.IsEnabled());
    EXPECT_FLOAT_EQ(car->GetBoostMeter()->GetLevel(), 0.5f);
}

TEST_F(BonusTest, TheRandomBonusGivesTenOutcomesAndItsTrapExplodesAtTheBonusOnTheCar)
{
    kxRandomBonus random{kxBonusServices{}};
    const char* expected[] = {typeid(kxFuelBonus).name(),   typeid(kxRepairBonus).name(), typeid(kxWeaponBonus).name(),
                              typeid(kxRockBonus).name(),   typeid(kxWeaponBonus).name(), typeid(kxWeaponBonus).name(),
                              typeid(kxWeaponBonus).name(), typeid(kxWeaponBonus).name(), typeid(kxTrapBonus).name(),
                              typeid(kxWeaponBonus).name()};
    // Read by the same index as expected. Outcomes 2, 4, 5, 6, 7 and 9 are weapon bonuses of types
    // 0 to 5 in that order; -1 fills the places where another class is expected.
    const int32_t weaponTypes[] = {-1, -1, 0, -1, 1, 2, 3, 4, -1, 5};
    for (int32_t outcome = 0; outcome < 10; ++outcome)
    {
        std::unique_ptr<kxBonus> made = random.MakeOutcome(outcome);
        ASSERT_NE(made, nullptr);
        // typeid of the dereferenced pointer names the object's exact class, so a class derived
        // from the expected one would not pass.
        EXPECT_STREQ(typeid(*made).name(), expected[outcome]);
        if (auto* weapon = dynamic_cast<kxWeaponBonus*>(made.get()))
        {
            EXPECT_EQ(weapon->GetWeaponType(), weaponTypes[outcome]);
        }
    }

    // Over many touches every outcome comes up about equally often.
    kxSeedRand(3);
    std::map<int, int> seen;
    // Draws from the generator directly, not through the bonus: 10000 draws over 10 outcomes make
    // about 1000 each, and the fixed seed makes the counts the same on every run.
    for (int i = 0; i < 10000; ++i)
        ++seen[kxRand() % 10];
    for (const auto& [outcome, count] : seen)
        EXPECT_NEAR(count, 1000, 150) << outcome;

    // The trap outcome explodes at the random bonus itself, aimed at the car.
    uint32_t seed = 0;
    // Looks for a seed whose first draw gives 8, the trap's place in expected.
    for (;; ++seed)
    {
        kxSeedRand(seed);
        if (kxRand() % 10 == 8)
            break;
    }
    // The search used up that draw, so the same seed is set again for the touch to repeat it. This
    // relies on the bonus picking its outcome with the first kxRand() % 10 after the touch.
    kxSeedRand(seed);
    // Away from the car's spawn point at (0, 100, 0), so an explosion placed at the car would fail
    // the checks.
    random.SetBonusPosition({10.0f, 20.0f, 30.0f});
    Touch(random, car->GetChassisBox());
    ASSERT_EQ(services.explosions.size(), 1u);
    EXPECT_EQ(services.explosions[0].targetId, car->GetId());
    EXPECT_EQ(services.explosions[0].point.x, 10.0f);
    EXPECT_EQ(services.explosions[0].point.z, 30.0f);
    EXPECT_EQ(random.GetRespawnTimer(), -kxBonus::kRespawnTime);
}

TEST_F(BonusTest, ItsSphereWrapsTheModelAndTheModelHidesWhileTaken)
{
    kxWorldObject model;
    model.position = {50.0f, 5.0f, 60.0f};
    // Centre and half extents: the sphere's radius is the half diagonal, sqrt(9 + 16 + 0) = 5. The
    // box centre is 3 above the model's position, which tells the sphere's position from the bonus
    // position in the checks below.
    model.worldBox = {{50.0f, 8.0f, 60.0f}, {3.0f, 4.0f, 0.0f}};
    // Hides the fixture's member of the same name; what the bonus pays out still goes to that
    // member.
    kxBonusServices services;
    services.physics = &data.Physics();
    kxCashBonus bonus(services);
    bonus.SetWorldObject(&model);
    data.gameScene.AddEntity(&bonus);
    EXPECT_TRUE(bonus.HasFlags(kxPhysicsObject::FlagInWorld));
    EXPECT_FLOAT_EQ(bonus.GetRadius(), 5.0f);
    EXPECT_EQ(bonus.GetPosition(), kxVector3(50.0f, 8.0f, 60.0f));
    EXPECT_EQ(bonus.GetBonusPosition(), model.position);
    EXPECT_EQ(model.hiddenOnFoot, 1) << "pickups are seen only from a car";
    EXPECT_EQ(bonus.GetCategoryBits(), 16u);
    EXPECT_EQ(bonus.GetCollideBits(), 0x200u);

    // Cash is taken only by the local car, so without this the touch would not start the respawn
    // timer.
    role.localCarId = car->GetId();
    Touch(bonus, car->GetChassisBox());
    EXPECT_EQ(model.hidden, 1);
    // A single step of the whole respawn time brings the timer to exactly 0, which is already
    // enough to return.
    Update(bonus, kxBonus::kRespawnTime);
    EXPECT_EQ(model.hidden, 0);
    EXPECT_TRUE(bonus.IsEnabled());

    // The scene belongs to the fixture and outlives this local bonus, so the bonus has to leave it
    // before the test ends.
    data.gameScene.RemoveEntity(&bonus);
    EXPECT_FALSE(bonus.HasFlags(kxPhysicsObject::FlagInWorld));
}
