// kxCar's side of a network game: the snapshots the host sends, the easing of a client's copy
// towards them, the control records from drivers and from the owning client, and the horn and
// weapon ids the host hands out.

#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundChannel.h"
#include "vehicles/Car.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
bool InRange(float value, float low, float high)
{
    return value >= low && value <= high; // false for NaN
}

// Speeds beyond anything the game makes: a snapshot that carries more is not the host's game.
constexpr float kMaxSnapshotSpeed = 100000.0f; // units per second
constexpr float kMaxSnapshotSpin = 1000.0f;    // radians per second

bool WithinLength(const kxVector3& v, float limit)
{
    return IsWithin(v, limit) && double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z <= double(limit) * limit;
}

bool InWorld(const kxPhysicsWorld* physics, const kxVector3& position)
{
    return physics != nullptr && physics->HoldsPosition(position);
}

// What a control record from a client may put into the physics and the weapons: pedals and
// steering in their ranges, an aim from inside the world along a direction that is normalised
// here (a zero direction is no aim). Null when sound; otherwise why not.
const char* CheckPeerInput(const kxPhysicsWorld* physics, kxCarInput& input)
{
    if (!InRange(input.throttle, 0.0f, 1.0f) || !InRange(input.brake, 0.0f, 1.0f) ||
        !InRange(input.handbrake, 0.0f, 1.0f) || !InRange(input.steering, -1.0f, 1.0f))
        return "control record with pedals or steering out of range";
    if (!IsFinite(input.aimDirection) || !IsFinite(input.aimOrigin))
        return "control record with an aim that is not a number";
    if (input.aimDirection == kxVector3::Zero)
        return nullptr; // no aim; its origin is not used
    if (!InWorld(physics, input.aimOrigin))
        return "control record aiming from outside the world";
    NormalizeDirection(input.aimDirection);
    return nullptr;
}

// What a snapshot may put into the physics: a position in the world, a unit orientation and
// speeds the game can make. Null when sound; otherwise why not.
const char* CheckSnapshot(const kxPhysicsWorld* physics, const kxCarData& snapshot)
{
    if (!InWorld(physics, snapshot.position))
        return "snapshot placing the car outside the world";
    if (!IsUnitQuaternion(snapshot.orientation))
        return "snapshot whose orientation is not a unit quaternion";
    if (!WithinLength(snapshot.linearVelocity, kMaxSnapshotSpeed) ||
        !WithinLength(snapshot.angularVelocity, kMaxSnapshotSpin))
        return "snapshot with speeds out of range";
    return nullptr;
}

// The weapon classes a host may mount, by the type id it sends.
struct WeaponKindByType
{
    int32_t typeId;
    kxWeaponKind kind;
};
constexpr WeaponKindByType kWeaponKinds[] = {
    {HashTypeName("kxCarFlamer"), kxWeaponKind::Flamer},   {HashTypeName("kxCarMine"), kxWeaponKind::Mine},
    {HashTypeName("kxCarMiniGun"), kxWeaponKind::MiniGun}, {HashTypeName("kxCarMissile"), kxWeaponKind::Missile},
    {HashTypeName("kxCarRocket"), kxWeaponKind::Rocket},   {HashTypeName("kxCarAirStrike"), kxWeaponKind::AirStrike},
};
} // namespace

void kxCar::FillReplicationMessages(kxMessageMapBuilder<ThisClass>& map)
{
    // The flag is the sending client's key on the host, 0 for the host's frames on a client and
    // for every local send.
    map.On(kxCarInput_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        if (size != int32_t(sizeof(kxCarInput)))
            return;
        kxCarInput input;
        std::memcpy(&input, payload, sizeof input);
        if (sender != 0)
        {
            // Only the client that owns the car drives it, and only with sound values. A refusal
            // counts against the sender at the transport, which logs it under its rate limit.
            const char* refusal = sender != self.m_ownerClientKey ? "control record for a car the sender does not own"
                                                                  : CheckPeerInput(self.m_services.physics, input);
            if (refusal)
                return RefusePeerFrame(refusal);
        }
        self.OnCarInput(input);
    });
    // Snapshots, horn ids and weapons flow from the host to the clients only.
    map.On(kxCarData_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        if (sender != 0 || self.m_services.networkServer || size != int32_t(sizeof(kxCarData)))
            return;
        kxCarData snapshot;
        std::memcpy(&snapshot, payload, sizeof snapshot);
        // Refused here, as a peer's frame; OnCarData checks again for its other callers.
        if (const char* refusal = CheckSnapshot(self.m_services.physics, snapshot))
            return RefusePeerFrame(refusal);
        self.OnCarData(snapshot);
    });
    map.On(kxCarInit_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        if (sender != 0 || self.m_services.networkServer || size != int32_t(sizeof(kxCarInit)))
            return;
        kxCarInit init;
        std::memcpy(&init, payload, sizeof init);
        self.OnCarInit(init);
    });
    map.On(kxCarSetWeapon_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        if (sender != 0 || self.m_services.networkServer || size != int32_t(sizeof(kxCarSetWeapon)))
            return;
        kxCarSetWeapon record;
        std::memcpy(&record, payload, sizeof record);
        self.OnCarSetWeapon(record);
    });
}

bool kxCar::IsLocalPlayerCar() const
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
    kxPlayerRecord* player = game ? game->GetPlayer() : nullptr;
    return player && player->GetCar() == static_cast<const kxGameCar*>(this);
}

// --- Controls ---

void kxCar::OnCarInput(const kxCarInput& input)
{
    if (!m_acceptsInput)
        return;
    if (!std::isfinite(input.throttle) || !std::isfinite(input.brake) || !std::isfinite(input.steering) ||
        !std::isfinite(input.handbrake))
    {
        kxLog::Warning("kxCar: control record for car %d with a value that is not a number", GetId());
        return;
    }
    SetControls(std::clamp(input.throttle, 0.0f, 1.0f), std::clamp(input.brake, 0.0f, 1.0f),
                std::clamp(input.steering, -1.0f, 1.0f), std::clamp(input.handbrake, 0.0f, 1.0f));
    // The gear indexes the ratio table: reverse, neutral or one of the forward gears.
    const int32_t gear = std::clamp(input.gear, -1, std::max(0, m_desc->numbers.forwardGearCount));
    if (gear != m_gear)
    {
        m_gear = gear;
        if (m_gearSound)
        {
            m_gearSound->StopAndRewind();
            m_gearSound->Play(false);
        }
    }
    SetBoost((input.buttons & kxCarInput::kBoostHeld) != 0);
    SetHornButtons((input.buttons & kxCarInput::kHornHeld) != 0, (input.buttons & kxCarInput::kHornPressed) != 0);
    if (input.buttons & kxCarInput::kLightsPressed)
        m_lightsOn = !m_lightsOn;
    m_directSteering = (input.buttons & kxCarInput::kDirectSteering) != 0;
    if (!m_weapon)
        return;
    if (kxDriver* driver = dynamic_cast<kxDriver*>(GetDriver()))
    {
        driver->aimOrigin = input.aimOrigin;
        driver->aimDirection = input.aimDirection;
        driver->targetId = input.targetId;
    }
    m_weapon->OnFireButtons((input.buttons & 1u) != 0, (input.buttons & 4u) != 0, (input.buttons & 2u) != 0, 0);
}

// --- Snapshots ---

void kxCar::SendCarData(int32_t clientKey)
{
    kxServerScene* server = m_services.networkServer;
    kxCarData data;
    data.position = m_body.GetPosition();
    data.orientation = m_body.GetOrientation();
    data.linearVelocity = m_body.GetLinearVelocity();
    data.angularVelocity = m_body.GetAngularVelocity();
    data.throttle = PackUnitByte(m_throttle);
    data.brake = PackUnitByte(m_brake);
    data.handbrake = PackUnitByte(m_handbrake);
    data.steering = PackSteeringByte(m_steering);
    data.gear = int8_t(m_gear & 0xFF);
    data.engineWord = PackEngineWord(m_rpmTarget, m_directSteering);
    data.healthByte = PackHealthByte(m_health, m_maxHealth, m_lightsOn);
    data.boostByte =
        PackBoostByte(m_boostMeter && m_boostMeter->IsActive(), m_boostMeter ? m_boostMeter->GetLevel() : 0.0f);
    data.flags = uint8_t((m_uprightControl ? kxCarData::kUprightControl : 0) |
                         (m_snapshotPending ? kxCarData::kSnapshotPending : 0));

    // A car with a remote owner keeps the byte until a snapshot has gone to the owner.
    if (clientKey != 0 || m_ownerClientKey == 0)
        m_snapshotPending = false;
    if (server)
        server->SendFrameUnchecked(GetId(), kxCarData_TypeId, &data, int32_t(sizeof data), clientKey);
}

void kxCar::SendSnapshots(float dt)
{
    if (!m_body.IsEnabled())
        return;
    if (!m_services.networkServer)
    {
        EaseTowardsSnapshot(dt);
        return;
    }
    // Faster cars are sent more often; background cars half as often.
    const float base = Lerp(0.1f, 0.05f, VectorLength(m_body.GetLinearVelocity()) * 0.002f);
    m_snapshotTimerAll -= dt;
    m_snapshotTimerOwner -= dt;
    if (m_snapshotTimerAll <= 0.0f)
    {
        SendCarData(0);
        m_snapshotTimerAll = base * (m_backgroundCar ? 4.0f : 2.0f);
    }
    if (m_ownerClientKey != 0 && m_snapshotTimerOwner <= 0.0f)
    {
        SendCarData(m_ownerClientKey);
        m_snapshotTimerOwner = base;
    }
}

void kxCar::OnCarData(const kxCarData& snapshot)
{
    if (const char* refusal = CheckSnapshot(m_services.physics, snapshot))
    {
        kxLog::Warning("kxCar: car %d refused a %hs", GetId(), refusal);
        return;
    }
    // 1.-2. Pose and motion.
    if (m_uprightControl)
    {
        m_positionError = snapshot.position - m_body.GetPosition();
        const kxQuaternion body = m_body.GetOrientation();
        const float bodyUp = body.ToMatrix4().Row(1).y;
        const float snapshotUp = snapshot.orientation.ToMatrix4().Row(1).y;
        if (Sign(bodyUp) != Sign(snapshotUp))
        {
            // Rolled over on the host: easing through the flip would look worse than a jump.
            m_body.SetOrientation(snapshot.orientation);
            m_orientationCorrection = kxQuaternion::Identity;
        }
        else
        {
            // The rotation that, following the body's, gives the snapshot's.
            m_orientationCorrection = MultiplyQuaternions(body.Conjugate(), snapshot.orientation);
        }
        m_body.SetLinearVelocity(snapshot.linearVelocity);
        m_body.SetAngularVelocity(snapshot.angularVelocity);
    }
    else
    {
        m_positionError = kxVector3::Zero;
        m_orientationCorrection = kxQuaternion::Identity;
        m_body.SetPosition(snapshot.position);
        m_body.SetOrientation(snapshot.orientation);
        m_body.SetLinearVelocity(snapshot.linearVelocity);
        m_body.SetAngularVelocity(snapshot.angularVelocity);
        m_previousHitVelocity = snapshot.linearVelocity;
    }
    // 3. Upright control follows the host.
    m_uprightControl = (snapshot.flags & kxCarData::kUprightControl) != 0;

    // 4.-8. The local player's car keeps its own controls, lights and boost switch.
    const bool local = IsLocalPlayerCar();
    if (!local)
    {
        m_throttle = UnpackUnitByte(snapshot.throttle);
        m_brake = UnpackUnitByte(snapshot.brake);
        m_handbrake = UnpackUnitByte(snapshot.handbrake);
        m_steering = UnpackSteeringByte(snapshot.steering);
        m_gear = std::clamp(int32_t(snapshot.gear), -1, std::max(0, m_desc->numbers.forwardGearCount));
    }
    m_rpmTarget = float(snapshot.engineWord & kxCarData::kEngineRpmMask);
    m_directSteering = (snapshot.engineWord & kxCarData::kDirectSteering) != 0;
    m_health = UnpackHealthByte(snapshot.healthByte, m_maxHealth);
    SetBoostLevel(UnpackBoostLevel(snapshot.boostByte));
    if (!local)
    {
        m_lightsOn = (snapshot.healthByte & kxCarData::kLightsOn) != 0;
        SetBoost((snapshot.boostByte & kxCarData::kBoostActive) != 0);
    }
}

void kxCar::EaseTowardsSnapshot(float dt)
{
    const kxVector3 step = LerpVector3(kxVector3::Zero, m_positionError, dt);
    m_positionError -= step;
    // Normalised, so that the correction stays a rotation through hundreds of steps.
    const kxQuaternion q = InterpolateQuaternion(kxQuaternion::Identity, m_orientationCorrection, 4.0f * dt);
    m_orientationCorrection = MultiplyQuaternions(m_orientationCorrection, q.Conjugate());
    if (step == kxVector3::Zero && q == kxQuaternion::Identity)
        return; // offline, or nothing left to correct: leave the body asleep as it is
    m_body.SetPosition(m_body.GetPosition() + step);
    m_body.SetOrientation(MultiplyQuaternions(m_body.GetOrientation(), q));
}

// --- Ids from the host ---

void kxCar::OnCarInit(const kxCarInit& init)
{
    kxScene* scene = GetScene();
    if (!m_horn || !scene || m_horn->GetScene() != scene || m_horn->GetId() == init.hornId)
        return;
    kxEntity* holder = scene->Find(init.hornId);
    if (init.hornId <= 0 || holder)
    {
        kxLog::Warning("kxCar: car %d cannot move its horn to id %d, which is taken or invalid", GetId(), init.hornId);
        return;
    }
    scene->ChangeEntityId(m_horn.get(), init.hornId);
}

void kxCar::OnCarSetWeapon(const kxCarSetWeapon& record)
{
    if (record.weaponTypeId == -1)
    {
        SetWeapon(nullptr);
        return;
    }
    const WeaponKindByType* match = nullptr;
    for (const WeaponKindByType& entry : kWeaponKinds)
    {
        if (entry.typeId == record.weaponTypeId)
        {
            match = &entry;
            break;
        }
    }
    kxScene* scene = GetScene();
    kxGameScreen* screen = kxGameScreen::Get();
    if (!match || !scene || !screen)
        return;
    // The id may already hold this very weapon (mounted again); anything else there stays.
    if (kxEntity* holder = scene->Find(record.weaponId); holder && holder->GetTypeId() != record.weaponTypeId)
    {
        kxLog::Warning("kxCar: car %d cannot mount a weapon under id %d, which is taken", GetId(), record.weaponId);
        return;
    }
    if (record.weaponId <= 0)
    {
        kxLog::Warning("kxCar: car %d was sent weapon id %d", GetId(), record.weaponId);
        return;
    }
    screen->GetServices().AttachCarWeapon(*this, match->kind, false, record.weaponId);
}
