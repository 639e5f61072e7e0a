// Cars in a network game: the snapshot record, how often the host sends it, what the host
// accepts from its clients, how a client's copy follows the host, and a host and a client on
// 127.0.0.1 in one process.
#include "engine/net/ClientScene.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/FrameMessages.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using nettest::Client;
using nettest::Loopback;
using nettest::Recorder;

constexpr int32_t kCarId = 5000;

// The vehicle records are network messages while a test runs.
struct VehicleMessagesScope
{
    VehicleMessagesScope() { RegisterVehicleNetMessages(); }
    ~VehicleMessagesScope()
    {
        for (int32_t type : {kxCarData_TypeId, kxCarInit_TypeId, kxCarSetWeapon_TypeId, kxCarInput_TypeId})
            UnregisterNetMessage(type);
    }
};

// One side of a network game: its own physics world (bare, or the demo city's) over the scene.
struct Side
{
    Side(kxScene& scene, VehicleWorld& data, bool withCity) : scene(scene)
    {
        if (withCity)
        {
            world = std::make_unique<kxWorldScene>(&scene, &data.video, nullptr);
            world->SetPath(kxString("Maps\\World.KXW"));
            world->LoadAll();
            EXPECT_FALSE(world->Failed());
        }
        else
        {
            bare = std::make_unique<kxPhysicsWorld>();
            bare->CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        }
        Physics().SetGravity({0.0f, -98.1f, 0.0f});
    }
    ~Side()
    {
        if (car)
            scene.DeleteEntity(car);
        world.reset();
    }

    kxPhysicsWorld& Physics() { return world ? world->GetPhysicsWorld() : *bare; }

    kxCar* Spawn(VehicleWorld& data, kxServerScene* server, const kxVector3& at)
    {
        kxCarServices services;
        services.physics = &Physics();
        services.video = &data.video;
        services.networkServer = server;
        car = new kxCar(&data.Desc("Hatch"), 0, services);
        EXPECT_TRUE(car->Spawn(&scene, at, kxQuaternion(), kxVector3::Zero, kCarId));
        return car;
    }

    void Tick()
    {
        kxPhysicsWorld& physics = Physics();
        physics.Collide();
        physics.Step(kTick);
        float dt = kTick;
        scene.Broadcast(kxUpdate_TypeId, &dt, sizeof dt, 0);
        scene.Broadcast(kxFinalUpdate_TypeId, &dt, sizeof dt, 0);
    }

    kxScene& scene;
    std::unique_ptr<kxPhysicsWorld> bare;
    std::unique_ptr<kxWorldScene> world;
    kxCar* car = nullptr;
};

// A host and one client on 127.0.0.1, each with its copy of the same car, which the client owns.
struct OwnedCarGame
{
    OwnedCarGame(VehicleWorld& data, bool withCity)
        : client(net.Join()), host(net.scene, data, withCity), remote(client.scene, data, withCity)
    {
        hostCar = host.Spawn(data, &net.scene, {0, 0, 400});
        clientCar = remote.Spawn(data, nullptr, {0, 0, 400});
        hostCar->SetOwnerClientKey(client.key);
    }

    Loopback net;
    Client& client;
    Side host;
    Side remote;
    kxCar* hostCar = nullptr;
    kxCar* clientCar = nullptr;
};

// A car floating where nothing pulls it: it moves only as the test sets it moving, and it is
// kept awake (a body at rest goes to sleep, and a sleeping car neither sends nor eases).
void Float(kxCar& car, const kxVector3& velocity)
{
    car.GetBody().Enable();
    car.GetBody().DisableGravity();
    car.GetBody().SetLinearVelocity(velocity);
    car.GetBody().SetAngularVelocity(kxVector3::Zero);
}

kxCarInput Throttle(float throttle, int32_t gear = 1)
{
    kxCarInput input;
    input.throttle = throttle;
    input.gear = gear;
    return input;
}

int32_t SendInput(kxCar& car, const kxCarInput& input, int32_t sender)
{
    kxCarInput copy = input;
    return car.HandleMessage(kxCarInput_TypeId, &copy, int32_t(sizeof copy), sender);
}

TEST(CarReplication, SnapshotBytesPackAndUnpackTruncatingTowardZero)
{
    const struct
    {
        float steering;
        int8_t packed;
        float unpacked;
    } steering[] = {
        {-1.0f, -127, -1.0f}, {-0.999f, -126, -126.0f / 127.0f}, {0.5f, 63, 63.0f / 127.0f},
        {1.5f, 127, 1.0f},    {std::nanf(""), 0, 0.0f},
    };
    for (const auto& c : steering)
    {
        EXPECT_EQ(PackSteeringByte(c.steering), c.packed) << c.steering;
        EXPECT_FLOAT_EQ(UnpackSteeringByte(PackSteeringByte(c.steering)), c.unpacked) << c.steering;
    }

    const struct
    {
        float value;
        uint8_t packed;
    } pedals[] = {{1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {-0.5f, 0}, {7.0f, 255}, {std::nanf(""), 0}};
    for (const auto& c : pedals)
        EXPECT_EQ(PackUnitByte(c.value), c.packed) << c.value;

    // Health keeps seven bits: 250 of 500 packs as 63 (not 64) and comes back as 248.03.
    EXPECT_EQ(PackHealthByte(250.0f, 500.0f, false), 63);
    EXPECT_NEAR(UnpackHealthByte(63, 500.0f), 248.031f, 1e-3f);
    EXPECT_EQ(PackHealthByte(500.0f, 500.0f, true), 0x80 | 127);
    EXPECT_EQ(UnpackHealthByte(0x80 | 127, 500.0f), 500.0f); // the lights bit is not health
    EXPECT_EQ(PackHealthByte(10.0f, 0.0f, false), 0);

    // The engine word keeps the low 15 bits of the revolutions, direct steering above them.
    EXPECT_EQ(PackEngineWord(40000.0f, false), 7232);
    EXPECT_EQ(PackEngineWord(3000.9f, true), 0x8000 | 3000);
    EXPECT_EQ(PackEngineWord(-5.0f, false), 0);

    EXPECT_EQ(PackBoostByte(true, 1.0f), 0xFF);
    EXPECT_EQ(PackBoostByte(false, 0.5f), 63 << 1);
    EXPECT_NEAR(UnpackBoostLevel(63 << 1), 63.0f / 127.0f, 1e-6f);
}

TEST(CarReplication, SnapshotsGoToEveryClientByTheCarsSpeedAndMoreOftenToItsOwner)
{
    VehicleMessagesScope messages;
    VehicleWorld data;
    Loopback net;
    Client& owner = net.Join();
    Client& other = net.Join();
    Recorder atOwner, atOther;
    owner.scene.AddEntityWithId(&atOwner, kCarId);
    other.scene.AddEntityWithId(&atOther, kCarId);
    Side host(net.scene, data, false);
    kxCar* car = host.Spawn(data, &net.scene, {0, 500, 0});

    // Timers run in whole ticks: a send every ceil(interval x 75) ticks.
    auto sendsIn150Ticks = [](float interval) { return 150.0f / std::ceil(interval / kTick - 1e-3f); };
    const struct
    {
        const char* what;
        float speed;
        bool background;
        bool owned;
        float toEveryClient; // seconds between snapshots to every client
        float toOwner;       // and between the owner's extra ones
    } cases[] = {
        {"at rest", 0.0f, false, false, 0.2f, 0.0f},
        {"background car at rest", 0.0f, true, false, 0.4f, 0.0f},
        {"at 500 units/s", 500.0f, false, false, 0.1f, 0.0f},
        {"background car at 900 units/s", 900.0f, true, false, 0.2f, 0.0f},
        {"at 250 units/s", 250.0f, false, false, 0.15f, 0.0f},
        {"owned, at rest", 0.0f, false, true, 0.2f, 0.1f},
        {"owned, at 500 units/s", 500.0f, false, true, 0.1f, 0.05f},
    };
    for (const auto& c : cases)
    {
        car->SetBackgroundCar(c.background);
        car->SetOwnerClientKey(c.owned ? owner.key : 0);
        atOwner.got.clear();
        atOther.got.clear();
        for (int tick = 0; tick < 150; ++tick)
        {
            Float(*car, {0.0f, 0.0f, -c.speed});
            host.Tick();
            net.PumpOnce();
        }
        net.PumpUntil([&] { return false; }, 50);
        // The first send of a case may still wait on a timer of the previous case.
        const float toAll = sendsIn150Ticks(c.toEveryClient);
        EXPECT_NEAR(atOther.Count(kxCarData_TypeId), toAll, 1.0f) << c.what;
        const float toOwner = toAll + (c.owned ? sendsIn150Ticks(c.toOwner) : 0.0f);
        EXPECT_NEAR(atOwner.Count(kxCarData_TypeId), toOwner, 2.0f) << c.what; // two timers
    }

    // A sleeping body sends nothing however long it sleeps.
    car->SetOwnerClientKey(0);
    // The speed changes between the cases count as hard hits, and a car out of control wakes.
    car->SetUprightControl(true);
    car->GetBody().Disable();
    atOther.got.clear();
    for (int tick = 0; tick < 75; ++tick)
        host.Tick();
    net.PumpUntil([&] { return false; }, 50);
    EXPECT_EQ(atOther.Count(kxCarData_TypeId), 0);
    // Awake again, the timer goes on where it stood.
    for (int tick = 0; tick < 15; ++tick)
    {
        Float(*car, kxVector3::Zero);
        host.Tick();
    }
    EXPECT_TRUE(net.PumpUntil([&] { return atOther.Count(kxCarData_TypeId) == 1; }));
    owner.scene.RemoveEntity(&atOwner);
    other.scene.RemoveEntity(&atOther);
}

TEST(CarReplication, TheSnapshotCarriesTheCarsStateAndThePendingByteWaitsForTheOwner)
{
    VehicleMessagesScope messages;
    VehicleWorld data;
    Loopback net;
    Client& owner = net.Join();
    Recorder atOwner;
    owner.scene.AddEntityWithId(&atOwner, kCarId);
    Side host(net.scene, data, false);
    kxCar* car = host.Spawn(data, &net.scene, {10, 500, 20});
    Float(*car, {1, 2, 3});
    car->SetControls(0.5f, 0.25f, -0.999f, 1.0f);
    car->SetGear(-1);
    car->SetHealth(250.0f);
    car->SetRpm(40000.0f);
    car->SetLightsOn(true);
    car->SetDirectSteering(false);
    car->SetBoost(true);
    car->SetBoostLevel(0.5f);

    auto lastSnapshot = [&] {
        kxCarData data;
        for (const nettest::Received& r : atOwner.got)
            if (r.typeId == kxCarData_TypeId && r.bytes.size() == sizeof data)
                std::memcpy(&data, r.bytes.data(), sizeof data);
        return data;
    };
    auto send = [&](int32_t key) {
        const size_t before = atOwner.got.size();
        car->SendCarData(key);
        EXPECT_TRUE(net.PumpUntil([&] { return atOwner.got.size() > before; }));
        return lastSnapshot();
    };

    const kxCarData snapshot = send(0);
    EXPECT_EQ(snapshot.position, car->GetBody().GetPosition());
    EXPECT_EQ(snapshot.linearVelocity, kxVector3(1, 2, 3));
    EXPECT_EQ(snapshot.throttle, 127);
    EXPECT_EQ(snapshot.brake, 63);
    EXPECT_EQ(snapshot.handbrake, 255);
    EXPECT_EQ(snapshot.steering, -126);
    EXPECT_EQ(snapshot.gear, -1);
    EXPECT_EQ(snapshot.engineWord, 7232);
    EXPECT_EQ(snapshot.healthByte, 0x80 | 63);
    EXPECT_EQ(snapshot.boostByte, kxCarData::kBoostActive | (63 << 1));
    EXPECT_EQ(snapshot.flags, kxCarData::kUprightControl);

    // Pending stays through sends to all clients while the car has an owner, until the owner's.
    car->SetOwnerClientKey(owner.key);
    car->SetSnapshotPending(true);
    EXPECT_EQ(send(0).flags & kxCarData::kSnapshotPending, kxCarData::kSnapshotPending);
    EXPECT_TRUE(car->IsSnapshotPending());
    EXPECT_EQ(send(owner.key).flags & kxCarData::kSnapshotPending, kxCarData::kSnapshotPending);
    EXPECT_FALSE(car->IsSnapshotPending());
    // Without an owner the next send to all clears it.
    car->SetOwnerClientKey(0);
    car->SetSnapshotPending(true);
    send(0);
    EXPECT_FALSE(car->IsSnapshotPending());
    owner.scene.RemoveEntity(&atOwner);
}

TEST(CarReplication, TheHostTakesControlsOnlyFromTheOwnerAndNothingElseFromClients)
{
    VehicleMessagesScope messages;
    VehicleWorld data;
    Loopback net;
    Client& owner = net.Join();
    Client& stranger = net.Join();
    Side host(net.scene, data, false);
    kxCar* car = host.Spawn(data, &net.scene, {0, 500, 0});
    car->SetOwnerClientKey(owner.key);
    const kxVector3 start = car->GetBody().GetPosition();
    const int32_t hornId = car->GetHorn()->GetId();

    // What a client's frames do to the host's car, delivered through the transport.
    auto fromClient = [&](Client& client, int32_t type, const auto& record) {
        client.scene.SendFrame(kCarId, type, &record, int32_t(sizeof record));
        net.PumpUntil([&] { return false; }, 30);
    };
    fromClient(stranger, kxCarInput_TypeId, Throttle(1.0f));
    EXPECT_EQ(car->GetThrottle(), 0.0f) << "another client's controls";
    kxCarInput wild = Throttle(1.0f);
    wild.steering = std::numeric_limits<float>::quiet_NaN();
    fromClient(owner, kxCarInput_TypeId, wild);
    EXPECT_EQ(car->GetThrottle(), 0.0f) << "a control that is not a number";
    wild = Throttle(3.0f);
    fromClient(owner, kxCarInput_TypeId, wild);
    EXPECT_EQ(car->GetThrottle(), 0.0f) << "a throttle out of range";

    kxCarData moved;
    moved.position = start + kxVector3(500, 0, 0);
    fromClient(owner, kxCarData_TypeId, moved);
    const kxCarInit init{hornId + 77};
    fromClient(owner, kxCarInit_TypeId, init);
    EXPECT_EQ(car->GetBody().GetPosition(), start);
    EXPECT_EQ(car->GetHorn()->GetId(), hornId);

    // The same records handed over with a client's key, past the transport's own checks.
    EXPECT_EQ(car->HandleMessage(kxCarData_TypeId, &moved, int32_t(sizeof moved), owner.key), 1);
    kxCarInit initCopy = init;
    EXPECT_EQ(car->HandleMessage(kxCarInit_TypeId, &initCopy, int32_t(sizeof initCopy), owner.key), 1);
    kxCarSetWeapon weapon{HashTypeName("kxCarRocket"), 9000};
    EXPECT_EQ(car->HandleMessage(kxCarSetWeapon_TypeId, &weapon, int32_t(sizeof weapon), owner.key), 1);
    EXPECT_EQ(car->GetBody().GetPosition(), start);
    EXPECT_EQ(car->GetHorn()->GetId(), hornId);
    EXPECT_EQ(car->GetWeapon(), nullptr);
    EXPECT_EQ(net.scene.Find(9000), nullptr);

    // The owner's controls, and this machine's own (key 0), are taken.
    fromClient(owner, kxCarInput_TypeId, Throttle(0.75f, 2));
    EXPECT_EQ(car->GetThrottle(), 0.75f);
    EXPECT_EQ(car->GetGear(), 2);
    SendInput(*car, Throttle(0.25f), 0);
    EXPECT_EQ(car->GetThrottle(), 0.25f);
}

TEST(CarReplication, ControlsAreKeptInRangeAndTheGearWithinTheGearbox)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 500, 0});
    const int32_t top = car->GetDesc()->numbers.forwardGearCount;
    ASSERT_GT(top, 1);
    const struct
    {
        const char* what;
        int32_t gear;
        int32_t expected;
    } gears[] = {{"reverse", -1, -1}, {"top gear", top, top}, {"past the top", top + 40, top}, {"far below", -9, -1}};
    for (const auto& c : gears)
    {
        SendInput(*car, Throttle(0.5f, c.gear), 0);
        EXPECT_EQ(car->GetGear(), c.expected) << c.what;
    }
    // A local value out of range is clamped; one that is not a number changes nothing.
    kxCarInput input = Throttle(2.0f);
    input.steering = -4.0f;
    SendInput(*car, input, 0);
    EXPECT_EQ(car->GetThrottle(), 1.0f);
    EXPECT_EQ(car->GetSteering(), -1.0f);
    input = Throttle(std::numeric_limits<float>::infinity());
    SendInput(*car, input, 0);
    EXPECT_EQ(car->GetThrottle(), 1.0f);

    // The lights bit toggles, direct steering follows bit 7, and a car refusing input ignores it.
    const bool lights = car->AreLightsOn();
    input = Throttle(0.0f);
    input.buttons = kxCarInput::kLightsPressed;
    SendInput(*car, input, 0);
    EXPECT_EQ(car->AreLightsOn(), !lights);
    car->SetAcceptsInput(false);
    SendInput(*car, input, 0);
    EXPECT_EQ(car->AreLightsOn(), !lights);
}

TEST(CarReplication, AClientEasesTowardsTheSnapshotAndSnapsWhenTheCarRolledOver)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 500, 0});
    Float(*car, kxVector3::Zero);
    const kxQuaternion yawed = QuaternionFromAxisAngle(kxVector3::AxisY, 1.5707963f);
    car->GetBody().SetOrientation(yawed);
    const kxVector3 start = car->GetBody().GetPosition();

    // The correction is what, following the body's rotation, gives the snapshot's, whichever
    // way the two differ.
    kxCarData snapshot;
    snapshot.position = start;
    snapshot.orientation = MultiplyQuaternions(yawed, QuaternionFromAxisAngle(kxVector3::AxisX, 0.3f));
    snapshot.flags = kxCarData::kUprightControl;
    ASSERT_EQ(car->HandleMessage(kxCarData_TypeId, &snapshot, int32_t(sizeof snapshot), 0), 1);
    EXPECT_EQ(car->GetBody().GetOrientation(), yawed);
    const kxQuaternion reached = MultiplyQuaternions(yawed, car->GetOrientationCorrection());
    EXPECT_GT(std::abs(reached.Dot(snapshot.orientation)), 0.99999f);

    // A snapshot 30 units ahead and turned further: the car is pulled there, not put there.
    snapshot.position = start + kxVector3(0, 0, -30);
    snapshot.orientation = QuaternionFromAxisAngle(kxVector3::AxisY, 2.0f);
    snapshot.engineWord = 2500;
    snapshot.healthByte = 63;
    ASSERT_EQ(car->HandleMessage(kxCarData_TypeId, &snapshot, int32_t(sizeof snapshot), 0), 1);
    EXPECT_EQ(car->GetBody().GetPosition(), start);
    EXPECT_EQ(car->GetRpmTarget(), 2500.0f);
    EXPECT_NEAR(car->GetHealth(), 248.03f, 0.01f);
    for (int tick = 0; tick < 5 * 75; ++tick)
    {
        Float(*car, kxVector3::Zero);
        data.Tick();
    }
    EXPECT_LT(VectorLength(car->GetBody().GetPosition() - snapshot.position), 1.0f);
    EXPECT_GT(std::abs(car->GetBody().GetOrientation().Dot(snapshot.orientation)), 0.9999f);

    // Upside down on the host: the orientation is taken at once.
    const kxQuaternion rolled = QuaternionFromAxisAngle(kxVector3::AxisZ, 3.1415926f);
    snapshot.orientation = rolled;
    snapshot.position = car->GetBody().GetPosition();
    ASSERT_EQ(car->HandleMessage(kxCarData_TypeId, &snapshot, int32_t(sizeof snapshot), 0), 1);
    EXPECT_GT(std::abs(car->GetBody().GetOrientation().Dot(rolled)), 0.9999f);
    EXPECT_EQ(car->GetOrientationCorrection(), kxQuaternion::Identity);

    // Without upright control the whole pose is taken at once.
    car->SetUprightControl(false);
    snapshot.position = start + kxVector3(100, 0, 0);
    snapshot.flags = 0;
    ASSERT_EQ(car->HandleMessage(kxCarData_TypeId, &snapshot, int32_t(sizeof snapshot), 0), 1);
    EXPECT_LT(VectorLength(car->GetBody().GetPosition() - snapshot.position), 1e-3f);
    EXPECT_EQ(car->GetPositionError(), kxVector3::Zero);
    EXPECT_FALSE(car->HasUprightControl());

    // A snapshot that is not a number anywhere is dropped whole.
    snapshot.position.x = std::numeric_limits<float>::quiet_NaN();
    snapshot.engineWord = 100;
    ASSERT_EQ(car->HandleMessage(kxCarData_TypeId, &snapshot, int32_t(sizeof snapshot), 0), 1);
    EXPECT_EQ(car->GetRpmTarget(), 2500.0f);
}

TEST(CarReplication, TheHornTakesTheHostsIdOnlyWhenItIsFree)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 500, 0});
    kxCar* other = data.SpawnCar("Hatch", {100, 500, 0});
    const int32_t hornId = car->GetHorn()->GetId();
    const struct
    {
        const char* what;
        int32_t id;
        int32_t expected;
    } cases[] = {
        {"taken by another car", other->GetId(), hornId},
        {"not an id", -4, hornId},
        {"free", 7777, 7777},
    };
    for (const auto& c : cases)
    {
        kxCarInit init{c.id};
        ASSERT_EQ(car->HandleMessage(kxCarInit_TypeId, &init, int32_t(sizeof init), 0), 1) << c.what;
        EXPECT_EQ(car->GetHorn()->GetId(), c.expected) << c.what;
        EXPECT_EQ(data.gameScene.Find(c.expected), static_cast<kxEntity*>(car->GetHorn())) << c.what;
    }
    EXPECT_EQ(data.gameScene.Find(other->GetId()), static_cast<kxEntity*>(other));
}

TEST(CarReplication, TheLocalPlayersCarKeepsItsControlsLightsAndBoostSwitchButTakesTheBoostLevel)
{
    VehicleWorld data;
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    auto* player = new TestPlayer;
    rig.screen.GetScene().AddEntity(player);
    game.SetLocalPlayer(player->GetId());
    kxCar* mine = data.SpawnCar("Hatch", {0, 500, 0});
    kxCar* theirs = data.SpawnCar("Hatch", {200, 500, 0});
    player->car = mine;

    kxCarData snapshot;
    snapshot.throttle = 255;
    snapshot.gear = 2;
    snapshot.engineWord = 3000;
    snapshot.healthByte = 63; // lights off
    snapshot.boostByte = kxCarData::kBoostActive | (32 << 1);
    snapshot.flags = kxCarData::kUprightControl;
    for (kxCar* car : {mine, theirs})
    {
        const bool local = car == mine;
        car->SetControls(0.25f, 0.0f, 0.0f, 0.0f);
        car->SetGear(1);
        car->SetLightsOn(true);
        car->SetBoost(false);
        car->SetBoostLevel(1.0f);
        snapshot.position = car->GetBody().GetPosition();
        ASSERT_EQ(car->HandleMessage(kxCarData_TypeId, &snapshot, int32_t(sizeof snapshot), 0), 1);
        EXPECT_EQ(car->IsLocalPlayerCar(), local);
        EXPECT_EQ(car->GetThrottle(), local ? 0.25f : 1.0f) << local;
        EXPECT_EQ(car->GetGear(), local ? 1 : 2) << local;
        EXPECT_EQ(car->AreLightsOn(), local) << local;
        EXPECT_EQ(car->GetBoostMeter()->IsActive(), !local) << local;
        // The host's word on revolutions, health and the boost left holds for every car.
        EXPECT_NEAR(car->GetBoostMeter()->GetLevel(), 32.0f / 127.0f, 1e-6f) << local;
        EXPECT_EQ(car->GetRpmTarget(), 3000.0f) << local;
        EXPECT_NEAR(car->GetHealth(), 248.03f, 0.01f) << local;
    }
}

TEST(CarReplication, AWeaponTheHostMountsIsMountedUnderTheHostsId)
{
    VehicleWorld data;
    GameRig rig;
    kxCar* car = data.SpawnCar("Hatch", {0, 500, 0});
    kxCar* other = data.SpawnCar("Hatch", {200, 500, 0});
    const struct
    {
        const char* what;
        kxCarSetWeapon record;
        size_t mounted; // weapons asked of the game services so far
    } cases[] = {
        {"a rocket launcher", {HashTypeName("kxCarRocket"), 8000}, 1},
        {"a minigun", {HashTypeName("kxCarMiniGun"), 8001}, 2},
        {"not a weapon", {HashTypeName("kxCarHorn"), 8002}, 2},
        {"under the id of another car", {HashTypeName("kxCarMissile"), other->GetId()}, 2},
        {"under no id", {HashTypeName("kxCarMissile"), 0}, 2},
    };
    for (const auto& c : cases)
    {
        kxCarSetWeapon record = c.record;
        ASSERT_EQ(car->HandleMessage(kxCarSetWeapon_TypeId, &record, int32_t(sizeof record), 0), 1) << c.what;
        ASSERT_EQ(rig.services.weapons.size(), c.mounted) << c.what;
    }
    EXPECT_EQ(rig.services.weapons[0].kind, kxWeaponKind::Rocket);
    EXPECT_EQ(rig.services.weapons[0].id, 8000);
    EXPECT_FALSE(rig.services.weapons[0].local);
    EXPECT_EQ(rig.services.weapons[1].kind, kxWeaponKind::MiniGun);
    EXPECT_EQ(data.gameScene.Find(other->GetId()), static_cast<kxEntity*>(other));
}

// The client drives its car; the host, fed its controls, agrees with the client on where it is.
TEST(CarReplication, AClientsCarDrivenOnTheDemoCityIsWhereTheHostHasIt)
{
    VehicleMessagesScope messages;
    VehicleWorld data;
    data.folder.Write("Maps/World.KXW", worldmaker::MakeWorldFile(worldmaker::MakeDemoCity({})));
    OwnedCarGame game(data, true);
    Loopback& net = game.net;
    Client& client = game.client;
    Side& host = game.host;
    Side& remote = game.remote;
    kxCar* hostCar = game.hostCar;
    kxCar* clientCar = game.clientCar;

    // The scripted driver: one second still, then away along the street, steering a little.
    for (int tick = 0; tick < 5 * 75; ++tick)
    {
        kxCarInput input;
        if (tick >= 75)
        {
            input = Throttle(0.8f);
            input.steering = tick < 200 ? 0.1f : -0.1f;
        }
        SendInput(*clientCar, input, 0);
        client.scene.SendFrame(kCarId, kxCarInput_TypeId, &input, int32_t(sizeof input));
        net.PumpOnce();
        host.Tick();
        remote.Tick();
        net.PumpOnce();
    }
    net.PumpUntil([&] { return false; }, 20);
    const kxVector3 onHost = hostCar->GetBody().GetPosition();
    const kxVector3 onClient = clientCar->GetBody().GetPosition();
    EXPECT_GT(VectorLength(onHost - kxVector3(0, 0, 400)), 200.0f) << "the host's car was driven";
    EXPECT_LT(VectorLength(onHost - onClient), 20.0f);

    // Another client sending controls for this car changes nothing on the host.
    Client& stranger = net.Join();
    const float throttle = hostCar->GetThrottle();
    const kxCarInput reverse = Throttle(0.0f, -1);
    stranger.scene.SendFrame(kCarId, kxCarInput_TypeId, &reverse, int32_t(sizeof reverse));
    net.PumpUntil([&] { return false; }, 30);
    EXPECT_EQ(hostCar->GetThrottle(), throttle);
    EXPECT_EQ(hostCar->GetGear(), 1);
}

// A host and its clients on 127.0.0.1, one of which lies, and a host that lies to them: every
// lie is refused where it arrives, counted against its sender, logged within the transport's
// rate limit, and the game goes on with every car where it was and the good client's ping
// answered as fast as before.
TEST(CarReplication, LiesFromAClientOrTheHostAreRefusedAndTheGameGoesOn)
{
    VehicleMessagesScope messages;
    RegisterWeaponNetMessages();
    VehicleWorld data;
    OwnedCarGame game(data, false);
    Loopback& net = game.net;
    Client& good = game.client;
    Side& host = game.host;
    Side& remote = game.remote;
    kxCar* hostCar = game.hostCar;
    kxCar* clientCar = game.clientCar;
    Float(*hostCar, kxVector3::Zero);
    Float(*clientCar, kxVector3::Zero);
    const kxVector3 start = hostCar->GetBody().GetPosition();
    kxProjectileServices projectiles;
    projectiles.scene = &good.scene;
    projectiles.physics = &remote.Physics();
    kxGameWeapons clientWeapons(projectiles);
    kxCarWeapon* clientRocket = clientWeapons.weapons.Mount(*clientCar, kxCarRocket::TypeId, 0, 0);
    ASSERT_NE(clientRocket, nullptr);

    // The host answers a ping; the round trip is counted in updates.
    net.handler.onMessage = [&](int32_t typeId, void* payload, int32_t size, int32_t sender) {
        if (typeId == nettest::kPing)
            net.scene.SendFrame(1, nettest::kPing, payload, size, sender);
    };
    const auto roundTrip = [&] {
        const int answered = good.handler.Count(nettest::kPing);
        good.scene.SendFrame(0, nettest::kPing, nettest::Ints({1, 2}).data(), 8);
        int updates = 0;
        while (good.handler.Count(nettest::kPing) == answered && updates < 100)
        {
            net.PumpOnce();
            ++updates;
        }
        return updates;
    };
    const auto everyCarIsWhereItWas = [&] {
        for (kxCar* car : {hostCar, clientCar})
        {
            Float(*car, kxVector3::Zero);
            EXPECT_LT(VectorLength(car->GetBody().GetPosition() - start), 1.0f);
            const kxQuaternion q = car->GetBody().GetOrientation();
            EXPECT_NEAR(q.Dot(q), 1.0f, 1e-4f);
        }
    };
    const int before = roundTrip();
    EXPECT_LE(before, 2);
    kxLogCapture log;

    // A client drives the good client's car, nonstop: refused, logged a few times, dropped.
    Client& liar = net.Join();
    const kxCarInput reverse = Throttle(1.0f, -1);
    for (int i = 0; i < 2000; ++i)
        liar.scene.SendFrame(kCarId, kxCarInput_TypeId, &reverse, int32_t(sizeof reverse));
    EXPECT_TRUE(net.PumpUntil(
        [&] { return std::count(net.handler.disconnects.begin(), net.handler.disconnects.end(), liar.key) == 1; },
        200));
    EXPECT_GE(log.CountContaining(kxString("a car the sender does not own")), 1);
    EXPECT_LE(log.CountContaining(kxString("a car the sender does not own")), kxNetLogLimiter::kDefaultLinesPerWindow);
    EXPECT_NE(hostCar->GetGear(), -1);

    // The owner aims along a finite but huge direction: taken as the unit direction it stands
    // for. Aiming from far outside the world is refused and counted.
    kxCarInput aimed = Throttle(0.0f, 1);
    aimed.aimDirection = {3e38f, 3e38f, 3e38f};
    good.scene.SendFrame(kCarId, kxCarInput_TypeId, &aimed, int32_t(sizeof aimed));
    aimed.aimOrigin = {0.0f, 1e30f, 0.0f};
    good.scene.SendFrame(kCarId, kxCarInput_TypeId, &aimed, int32_t(sizeof aimed));
    for (int i = 0; i < 5; ++i)
        net.PumpOnce();
    ASSERT_NE(net.server.FindClient(good.key), nullptr);
    EXPECT_EQ(net.server.FindClient(good.key)->refusals, 1);

    // The host teleports the client's car, turns it by a quaternion that is no rotation, spins it
    // without end, and fires its rocket from nowhere: each refused by the client.
    kxCarData snapshot;
    snapshot.position = start;
    snapshot.flags = kxCarData::kUprightControl;
    kxCarData teleport = snapshot, stretched = snapshot, spinning = snapshot;
    teleport.position = {1e30f, 0.0f, 1e30f};
    stretched.orientation = {0.0f, 3.0f, 0.0f, 4.0f};
    spinning.angularVelocity = {0.0f, 3e38f, 0.0f};
    for (const kxCarData& lie : {teleport, stretched, spinning})
        net.scene.SendFrameUnchecked(kCarId, kxCarData_TypeId, &lie, int32_t(sizeof lie), good.key);
    kxRocketFire shot;
    shot.carPosition = {std::nanf(""), 0.0f, 400.0f};
    net.scene.SendFrame(clientRocket->GetId(), kxRocketFire_TypeId, &shot, int32_t(sizeof shot), good.key);
    for (int i = 0; i < 5; ++i)
    {
        net.PumpOnce();
        host.Tick();
        remote.Tick();
    }
    EXPECT_EQ(log.CountContaining(kxString("kxNetClient: frame of type")), 4);
    EXPECT_EQ(clientWeapons.rockets.Count(), 0) << "no rocket was launched";
    EXPECT_TRUE(good.net.IsConnected());

    everyCarIsWhereItWas();
    EXPECT_EQ(roundTrip(), before);
    clientCar->SetWeapon(nullptr);
    for (int32_t type : {kxRocketFire_TypeId, kxMissileFire_TypeId, kxMineFire_TypeId, kxMiniGunFire_TypeId,
                         kxMiniGunData_TypeId, kxFlamerFire_TypeId, kxAirStrikeFire_TypeId})
        UnregisterNetMessage(type);
}

} // namespace
