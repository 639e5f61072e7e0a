// The give-item, hurt-entity and control-item nodes: where their subjects come from and whom the trigger
// names next, last subject only, each item kind on a car, the pools handing weapons out last in
// first out under new ids, the forced damage records, the fields in the mission file, and the
// control item working boost, fire button, horn and siren.
#include "script/items/ControlItem.h"
#include "script/items/GiveItem.h"
#include "script/items/HurtEntity.h"

#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsWorld.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRock.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/CarWeaponPools.h"
#include "vehicles/weapons/WeaponGiving.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{

// Mounts rockets, missiles and rocks from real pools and writes down every request.
class ItemServices : public kxHeadlessGameServices
{
public:
    // What the caller asked for, kept apart from what was mounted, so tests can check the id and
    // the local flag or count the requests.
    struct Request
    {
        kxWeaponKind kind;
        bool local;
        int32_t id;
    };
    kxMountedWeapon* AttachCarWeapon(kxGameCar& car, kxWeaponKind kind, bool local, int32_t id) override
    {
        // Recorded before the kind is looked at, so a request that ends in null below is counted
        // too.
        requests.push_back({kind, local, id});
        // A cast to a reference throws std::bad_cast if the car is not a kxCar, so a wrong car
        // type fails the test at once instead of passing a null on.
        auto& vehicle = dynamic_cast<kxCar&>(car);
        // Rocks have a pool of their own and are the only kind for which the local flag is handed
        // on; the other mounts pass 0 in that place.
        if (kind == kxWeaponKind::Rock)
            return rocks.Mount(vehicle, local ? 1 : 0, id);
        if (kind == kxWeaponKind::Rocket)
            return weapons.Mount(vehicle, kxCarRocket::TypeId, 0, id);
        if (kind == kxWeaponKind::Missile)
            return weapons.Mount(vehicle, kxCarMissile::TypeId, 0, id);
        if (kind == kxWeaponKind::MiniGun)
            return weapons.Mount(vehicle, kxCarMiniGun::TypeId, 0, id);
        return nullptr;
    }
    std::vector<Request> requests;
    // Both pools are members, so they end with this object. Cars that still carry a weapon from
    // them must let go of it first, which sets the order in the fixture's destructor.
    kxCarWeaponPools weapons{kxCarWeaponServices{}};
    kxCarRockPool rocks;
};

// Keeps every damage record it receives.
class Victim : public kxEntity
{
    KX_ENTITY_CLASS(Victim, kxEntity)
public:
    std::vector<kxDamageMessage> hits;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // Stores a copy of each record in order of arrival, so a test can count the hits and look
        // at each one afterwards.
        map.On(kxDamageMessage_Type(), [](ThisClass& self, const kxDamageMessage& hit) { self.hits.push_back(hit); });
    }
};

// Sets up vehicles, physics and weapon services for real cars in the scene of a mission graph.
// Nodes made through the graph share that scene with the cars, so they can find each other by id.
class ItemNodeTest : public ::testing::Test
{
protected:
    // The catalogue, the physics space and the pointer in carServices must be ready before AddCar
    // runs, since each car is built from a description and given these services.
    ItemNodeTest()
    {
        LoadSampleVehicles(folder);
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        carServices.physics = &physics;
        services = std::make_unique<ItemServices>();
        SetCarWeaponServices(services.get());
    }
    ~ItemNodeTest() override
    {
        // The registered pointer is cleared before the object behind it is destroyed, so nothing
        // can reach the services through it afterwards.
        SetCarWeaponServices(nullptr);
        services.reset(); // the cars drop their weapons while they still exist
        // Cars point to descriptions held by the catalogue, so they must be gone before it is
        // cleared.
        cars.clear();
        ClearVehicleCatalogue();
    }

    // Spawns a car from the given description, or from the catalogue's "Hatch" if there is none. A
    // description passed in is not copied here and must outlive the car.
    kxCar* AddCar(const kxVehicleDesc* desc = nullptr)
    {
        if (!desc)
            desc = GetVehicleCatalogue().at(size_t(FindVehicleByName(kxString("Hatch"), false))).get();
        auto car = std::make_unique<kxCar>(desc, 0, carServices);
        // Spaces the cars 300 units apart along x so that they do not touch: the first stands at
        // 0, the second at 300, the third at 600.
        const kxVector3 at{300.0f * float(cars.size()), 100.0f, 0.0f};
        EXPECT_TRUE(car->Spawn(&scene, at, kxQuaternion(), kxVector3::Zero, 0));
        cars.push_back(std::move(car));
        // The vector holds owning pointers, so the returned address stays good when later cars
        // make the vector grow.
        return cars.back().get();
    }
    // Makes a node that answers the question for its subjects with the given list, standing in for
    // whatever would name the cars in a mission.
    RecordingNode& Source(std::vector<int32_t> subjects)
    {
        RecordingNode& node = graph.Add<RecordingNode>();
        node.subjects = std::move(subjects);
        return node;
    }
    // Hands the message straight to the node, without a lookup in the scene. The payload is just
    // the sender's id, so ids that belong to no entity can be used as well.
    static void Trigger(kxEntity& node, int32_t sender)
    {
        node.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    }
    // The payload is the address of the vector itself, and the node writes its answer into it. The
    // size passed is that of the vector object, not of its contents.
    static std::vector<int32_t> Subjects(kxEntity& node)
    {
        std::vector<int32_t> list;
        node.HandleMessage(kxGetTriggerTarget_TypeId, &list, int32_t(sizeof list), 0);
        return list;
    }
    static bool HasRocket(const kxCar* car)
    {
        return car->GetWeapon() && car->GetWeapon()->GetTypeId() == kxCarRocket::TypeId;
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxPhysicsWorld physics;
    kxCarServices carServices;
    // Must stay above the scene reference, which is bound to the graph's own scene when the
    // fixture is built.
    missionmaker::MissionGraph graph;
    kxScene& scene = graph.GetScene();
    std::vector<std::unique_ptr<kxCar>> cars;
    std::unique_ptr<ItemServices> services;
};

} // namespace

TEST_F(ItemNodeTest, WithoutTargetsTheSendersSubjectsGetTheItemAndTheSenderIsPassedOn)
{
    kxCar* a = AddCar();
    kxCar* b = AddCar();
    RecordingNode& sender = Source({a->GetId(), b->GetId()});
    kxGiveItem& give = graph.Add<kxGiveItem>();
    give.itemKind = kxGiveItem::Rocket;
    RecordingNode& next = graph.Add<RecordingNode>();
    missionmaker::MissionGraph::Link(give, next);

    Trigger(give, sender.GetId());
    EXPECT_TRUE(HasRocket(a));
    EXPECT_TRUE(HasRocket(b));
    // With no targets the node stays out of the chain: the next node hears the original sender's
    // id and can ask that node for the same cars.
    EXPECT_EQ(next.senders, (std::vector<int32_t>{sender.GetId()}));
    EXPECT_TRUE(Subjects(give).empty());
    ASSERT_EQ(services->requests.size(), 2u);
    EXPECT_TRUE(services->requests[0].local) << "the node asks for the quiet re-arm";

    // Disabled, it neither gives nor passes on.
    give.Disable();
    // Empties the slot first, so that a rocket wrongly given by the disabled node would show up.
    a->SetWeapon(nullptr);
    Trigger(give, sender.GetId());
    EXPECT_EQ(a->GetWeapon(), nullptr);
    EXPECT_EQ(next.senders.size(), 1u);
}

TEST_F(ItemNodeTest, WithTargetsTheNodeNamesItselfAndAnswersWithTheTargetsSubjects)
{
    kxCar* a = AddCar();
    kxCar* b = AddCar();
    kxCar* c = AddCar();
    RecordingNode& first = Source({a->GetId()});
    RecordingNode& second = Source({b->GetId(), c->GetId()});
    kxGiveItem& give = graph.Add<kxGiveItem>();
    give.itemKind = kxGiveItem::Missile;
    // Neither 0 nor 424242 leads to a node. Both are skipped without ending the walk, so the cars
    // of the second source still get their missiles.
    give.targets = {first.GetId(), 0, 424242, second.GetId()};
    RecordingNode& next = graph.Add<RecordingNode>();
    missionmaker::MissionGraph::Link(give, next);

    // The sender 99 names no node here, and that does not matter: once targets are set, the
    // subjects come from them alone.
    Trigger(give, 99);
    for (kxCar* car : {a, b, c})
        ASSERT_TRUE(car->GetWeapon() && car->GetWeapon()->GetTypeId() == kxCarMissile::TypeId);
    EXPECT_EQ(next.senders, (std::vector<int32_t>{give.GetId()}));
    // The answer joins the lists in target order, first a from the first source, then b and c from
    // the second.
    EXPECT_EQ(Subjects(give), (std::vector<int32_t>{a->GetId(), b->GetId(), c->GetId()}));
}

TEST_F(ItemNodeTest, LastSubjectOnlyGivesTheThirdOfThreeAndSkipsWhatIsNotACar)
{
    kxCar* a = AddCar();
    kxCar* b = AddCar();
    kxCar* c = AddCar();
    RecordingNode& notACar = Source({});
    RecordingNode& sender = Source({a->GetId(), b->GetId(), c->GetId()});
    kxGiveItem& give = graph.Add<kxGiveItem>();
    give.itemKind = kxGiveItem::Rocket;
    // Only the final entry of the collected list counts: of a, b and c, c alone is armed.
    give.lastSubjectOnly = 1;
    Trigger(give, sender.GetId());
    EXPECT_FALSE(HasRocket(a));
    EXPECT_FALSE(HasRocket(b));
    EXPECT_TRUE(HasRocket(c));

    RecordingNode& odd = Source({notACar.GetId()});
    Trigger(give, odd.GetId());
    // The one request is the rocket for c. A subject that is found but is no car causes no request
    // at all.
    EXPECT_EQ(services->requests.size(), 1u);
}

TEST_F(ItemNodeTest, EachItemKindOnACarThatCarriesAWeaponAndARock)
{
    // One row per item kind, with the state expected afterwards on a car that starts with a
    // rocket, a rock and a boost level of 0.2.
    struct Case
    {
        int32_t kind;
        bool weaponAfter, rockAfter;
        int32_t weaponType; // of the weapon after, 0 for the first one
        float boostAfter;
    };
    // Kind 0 empties both slots, 1 takes only the rock and 2 only the weapon. Kind 3 fills the
    // boost to 1.0, 9 and 10 swap the weapon, and 11 and -1 leave the weapon and the boost as they
    // were.
    const Case cases[] = {
        {0, false, false, 0, 0.2f},
        {1, true, false, 0, 0.2f},
        {2, false, true, 0, 0.2f},
        {3, true, true, 0, 1.0f},
        {4, true, true, 0, 0.2f},
        {9, true, true, kxCarMissile::TypeId, 0.2f},
        {10, true, true, kxCarRocket::TypeId, 0.2f},
        {11, true, true, 0, 0.2f},
        {-1, true, true, 0, 0.2f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.kind);
        kxCar* car = AddCar();
        services->AttachCarWeapon(*car, kxWeaponKind::Rocket, false, 0);
        services->AttachCarWeapon(*car, kxWeaponKind::Rock, false, 0);
        kxCarWeapon* weapon = car->GetWeapon();
        kxCarSpecial* rock = car->GetSpecial();
        // A level between empty and full, so that a row which should leave the boost alone differs
        // from the one that fills it.
        car->SetBoostLevel(0.2f);

        kxGiveItem& give = graph.Add<kxGiveItem>();
        give.itemKind = test.kind;
        // Called directly, without a trigger or subjects, so each row tests only what the kind
        // does to a single car.
        give.GiveToCar(*car);
        EXPECT_EQ(car->GetWeapon() != nullptr, test.weaponAfter);
        EXPECT_EQ(car->GetSpecial() != nullptr, test.rockAfter);
        if (test.weaponAfter)
        {
            EXPECT_EQ(car->GetWeapon()->GetTypeId(), test.weaponType ? test.weaponType : weapon->GetTypeId());
        }
        if (test.weaponAfter && test.weaponType == 0)
        {
            // The same type would not be enough, since a fresh rocket has it too. The pointer must
            // match, which shows that the weapon was left in place.
            EXPECT_EQ(car->GetWeapon(), weapon);
        }
        EXPECT_FLOAT_EQ(car->GetBoostMeter()->GetLevel(), test.boostAfter);
        if (test.kind == kxGiveItem::Rock)
        {
            auto* given = dynamic_cast<kxCarRock*>(car->GetSpecial());
            ASSERT_NE(given, nullptr);
            EXPECT_NE(static_cast<kxCarSpecial*>(given), rock) << "a fresh rock replaces the old one";
            EXPECT_EQ(given->GetValue(), 0.0f) << "switched on at once";
        }
    }
}

TEST_F(ItemNodeTest, AReleasedWeaponComesBackLastInFirstOutUnderTheNewId)
{
    kxCar* car = AddCar();
    kxCar* other = AddCar();
    kxGiveItem& give = graph.Add<kxGiveItem>();
    give.itemKind = kxGiveItem::Rocket;
    give.GiveToCar(*car);
    kxCarWeapon* first = car->GetWeapon();
    // Saved now because the instance is used again later under another id.
    const int32_t firstId = first->GetId();
    give.GiveToCar(*car);
    kxCarWeapon* second = car->GetWeapon();
    // The new rocket is taken while the old one is still mounted. Had the old one gone back first,
    // the pool would have handed out the same instance again.
    EXPECT_NE(second, first);
    EXPECT_EQ(first->GetScene(), nullptr);
    // Only the replaced rocket is free. The next give takes it, which brings the count to 0, and
    // the take-all at the end returns it and makes it 1 again.
    EXPECT_EQ(services->weapons.FreeCount(kxCarRocket::TypeId), 1);

    give.GiveToCar(*other);
    EXPECT_EQ(other->GetWeapon(), first) << "the instance the first car gave back";
    EXPECT_NE(first->GetId(), firstId);
    // The id is the one passed in with the request: the pool supplies the instance and the caller
    // names it.
    EXPECT_EQ(first->GetId(), services->requests.back().id);

    // Kind 0 on a car with only a weapon: the weapon goes back, the special slot stays empty.
    give.itemKind = kxGiveItem::TakeAll;
    give.GiveToCar(*other);
    EXPECT_EQ(other->GetWeapon(), nullptr);
    EXPECT_EQ(other->GetSpecial(), nullptr);
    EXPECT_EQ(services->weapons.FreeCount(kxCarRocket::TypeId), 1);
}

TEST_F(ItemNodeTest, HurtEntitySendsOneForcedRecordPerSubjectNamingTheAttacker)
{
    Victim victims[4];
    Victim attacker;
    // These entities live on the stack while the scene belongs to the fixture and outlasts the
    // test body, so each must be removed by hand before the end.
    for (Victim& victim : victims)
        scene.AddEntity(&victim);
    scene.AddEntity(&attacker);
    // The second victim is listed twice but must be hit once, so the node drops repeated ids
    // before it sends.
    RecordingNode& first = Source({victims[0].GetId(), victims[1].GetId(), victims[1].GetId()});
    RecordingNode& second = Source({victims[2].GetId(), victims[3].GetId(), 777777});
    // The first id, 12345, belongs to nothing in the scene, so the attacker named is the entry
    // after it that does exist.
    RecordingNode& attackers = Source({12345, attacker.GetId()});
    kxHurtEntity& hurt = graph.Add<kxHurtEntity>();
    hurt.targets = {first.GetId(), second.GetId()};
    hurt.attackerNode = attackers.GetId();
    hurt.damageKind = kxDamage_Bullet;
    hurt.damageAmount = 12.5f;
    RecordingNode& next = graph.Add<RecordingNode>();
    missionmaker::MissionGraph::Link(hurt, next);

    Trigger(hurt, 5);
    for (Victim& victim : victims)
    {
        ASSERT_EQ(victim.hits.size(), 1u);
        const kxDamageMessage& hit = victim.hits[0];
        EXPECT_EQ(hit.attackerId, attacker.GetId());
        EXPECT_EQ(hit.kind, kxDamage_Bullet);
        EXPECT_EQ(hit.amount, 12.5f);
        // The flag marks the damage as forced, and the node sets it itself, as no field of the
        // node was filled in for it.
        EXPECT_EQ(hit.flag, 1);
        EXPECT_EQ(hit.hitObject, kxHitObject_None);
    }
    EXPECT_EQ(next.senders, (std::vector<int32_t>{hurt.GetId()}));

    // No attacker subjects: nobody is named; no targets: the sender's subjects are hurt.
    attackers.subjects.clear();
    hurt.targets.clear();
    Trigger(hurt, first.GetId());
    ASSERT_EQ(victims[0].hits.size(), 2u);
    EXPECT_EQ(victims[0].hits[1].attackerId, 0);
    // Only the first source was the sender this time, so the victims of the second keep their
    // single hit from the first round.
    EXPECT_EQ(victims[2].hits.size(), 1u);
    for (Victim& victim : victims)
        scene.RemoveEntity(&victim);
    scene.RemoveEntity(&attacker);
}

TEST_F(ItemNodeTest, TheFieldsRoundTripAndAVersionSixteenFileHasNoLastSubjectByte)
{
    RecordingNode& target = Source({});
    kxGiveItem& give = graph.Add<kxGiveItem>();
    give.targets = {target.GetId()};
    give.itemKind = 7;
    give.lastSubjectOnly = 1;
    kxHurtEntity& hurt = graph.Add<kxHurtEntity>();
    // The same target is entered twice on purpose: the list must come back with two entries that
    // both lead to a single node.
    hurt.targets = {target.GetId(), target.GetId()};
    hurt.attackerNode = target.GetId();
    hurt.damageKind = 4;
    hurt.damageAmount = 3.25f;
    missionmaker::MissionGraph::Link(give, hurt);

    // Saves the same graph in the current format and on both sides of the change at version 17,
    // where the last-subject byte comes in.
    for (int32_t version : {kxScriptDataVersion, 17, 16})
    {
        SCOPED_TRACE(version);
        // A new scene for each version, so nothing read in an earlier round can be found by id in
        // this one.
        OwningScene read;
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(read, graph.Save({give.GetId()}, version), roots));
        auto* loaded = dynamic_cast<kxGiveItem*>(read.Find(roots.at(0)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->targets.size(), 1u);
        EXPECT_EQ(loaded->itemKind, 7);
        // The byte was set to 1 before saving. Version 16 does not carry it, so the loaded node
        // has 0 there, and the fields after it must still be read correctly.
        EXPECT_EQ(loaded->lastSubjectOnly, version >= 17 ? 1 : 0);
        ASSERT_EQ(loaded->GetLinks().size(), 1u);
        auto* loadedHurt = dynamic_cast<kxHurtEntity*>(read.Find(loaded->GetLinks()[0]));
        ASSERT_NE(loadedHurt, nullptr);
        EXPECT_EQ(loadedHurt->targets.size(), 2u);
        // Ids are compared only among the loaded nodes, because the reading scene need not give
        // them the ids they had in the graph.
        EXPECT_EQ(loadedHurt->targets[0], loaded->targets[0]) << "one target node, written once";
        EXPECT_EQ(loadedHurt->attackerNode, loaded->targets[0]);
        EXPECT_EQ(loadedHurt->damageKind, 4);
        EXPECT_EQ(loadedHurt->damageAmount, 3.25f);
    }
}

TEST_F(ItemNodeTest, ControlItemSwitchesBoostFireHornAndSirenOfTheSubjectCars)
{
    kxCar* hatch = AddCar();
    // A car with cop lights carries a siren in its horn slot.
    kxVehicleDesc copDesc = *GetVehicleCatalogue().at(size_t(FindVehicleByName(kxString("Police"), false)));
    // Changes a local copy, so the catalogue's own police car stays as it was for any other user.
    copDesc.copLights.emplace_back();
    kxCar* police = AddCar(&copDesc);
    services->AttachCarWeapon(*hatch, kxWeaponKind::MiniGun, false, 0);
    auto* gun = dynamic_cast<kxCarMiniGun*>(hatch->GetWeapon());
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(hatch->GetHorn() && police->GetHorn() && police->GetHorn()->IsSiren());
    // An id without an entity stands between the two cars, which shows that the walk goes on past
    // it to the police car.
    RecordingNode& sender = Source({hatch->GetId(), 424242, police->GetId()});
    kxControlItem& control = graph.Add<kxControlItem>();
    RecordingNode& next = graph.Add<RecordingNode>();
    missionmaker::MissionGraph::Link(control, next);

    // The steps run on the same two cars without a reset, so each row gives the whole state left
    // by all the rows up to it.
    struct Step
    {
        int32_t control, value;
        bool boosting, firing, horn, siren; // afterwards
    };
    // The horn sounds while the value holds it; the siren toggles on each value of 1.
    const Step steps[] = {
        {kxControlItem::Boost, 1, true, false, false, false},
        {kxControlItem::Fire, 1, true, true, false, false},
        {kxControlItem::HornOrSiren, 1, true, true, true, true},
        {kxControlItem::Boost, 0, false, true, true, true},
        {kxControlItem::Fire, 0, false, false, true, true},
        {kxControlItem::HornOrSiren, 0, false, false, false, true},
        {kxControlItem::HornOrSiren, 1, false, false, true, false},
        {7, 1, false, false, true, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.control << " " << step.value);
        control.control = step.control;
        control.value = step.value;
        Trigger(control, sender.GetId());
        EXPECT_EQ(hatch->GetBoostMeter()->IsActive(), step.boosting);
        EXPECT_EQ(police->GetBoostMeter()->IsActive(), step.boosting);
        EXPECT_EQ(gun->IsFiring(), step.firing);
        EXPECT_EQ(hatch->GetHorn()->IsSounding(), step.horn);
        EXPECT_EQ(police->GetHorn()->IsSounding(), step.siren);
    }
    // One entry per step, the unknown control included: the node passes the trigger on even when
    // it had nothing to switch.
    EXPECT_EQ(next.senders, std::vector<int32_t>(std::size(steps), sender.GetId()));

    // Last subject only, from the target nodes: the police car alone.
    control.targets = {sender.GetId()};
    control.lastSubjectOnly = 1;
    control.control = kxControlItem::Boost;
    control.value = 1;
    Trigger(control, 0);
    EXPECT_FALSE(hatch->GetBoostMeter()->IsActive());
    EXPECT_TRUE(police->GetBoostMeter()->IsActive());
    // The fixture's destructor would be too late, because copDesc is local and ends with this
    // body. The police car was added last, so it is the one at the back.
    cars.pop_back(); // the police car goes before its description
}
