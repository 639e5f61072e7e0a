// kxDriver: the entity that controls one player record and through it the player's car and
// on-foot character; and kxCarInput, the control record a driver hands to its car.
//
// The human driver (vehicles/HumanDriver.h) and the computer, race, remote and traffic drivers
// derive from kxDriver. Mission nodes, the spawners and the multiplayer start make drivers, add
// them to the game scene and bind them with AttachPlayer or AttachPlayerAndCamera; a kxGameReset
// destroys every driver.
//
// The one thing to know: kxCarInput is the same 56 bytes in memory and on the network, and
// drivers compare records byte for byte to send only changes, so the record has no padding and
// every record starts zeroed. The driver keeps its player and camera by id (a gone entity is
// none). Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "world/game/GameServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class kxCar;
class kxEntityCamera;
class kxPlayer;
class kxScene;

KX_TYPE_RECORD(kxCarInput)

struct kxCarInput
{
    // Bits of the buttons field.
    static constexpr uint32_t kWeaponButtons = 0x7; // bits 0 to 2
    static constexpr uint32_t kHornHeld = 1u << 3;
    static constexpr uint32_t kHornPressed = 1u << 4;
    static constexpr uint32_t kBoostHeld = 1u << 5;
    static constexpr uint32_t kLightsPressed = 1u << 6;
    static constexpr uint32_t kDirectSteering = 1u << 7;

    float throttle = 0.0f;  // 0..1
    float brake = 0.0f;     // 0..1
    float steering = 0.0f;  // -1 full left .. +1 full right
    float handbrake = 0.0f; // 0..1
    int32_t gear = 0;       // -1 reverse, 0 neutral, 1..n forward
    uint32_t buttons = 0;
    kxVector3 aimOrigin;
    kxVector3 aimDirection;
    int32_t targetId = 0;
    int32_t reserved = 0; // always 0; the car does not read it

    // Pedals, steering and gear to 0, bits 0 to 5 cleared, direct steering set, aim cleared;
    // the lights bit and bits 8 to 31 stay.
    void Reset();
    bool SameBytes(const kxCarInput& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(sizeof(kxCarInput) == 56 && offsetof(kxCarInput, aimOrigin) == 24 && offsetof(kxCarInput, targetId) == 48,
              "kxCarInput is the packed 56-byte control record");

class kxDriver : public kxEntity, public kxGameDriver
{
    KX_ENTITY_CLASS(kxDriver, kxEntity)
public:
    static constexpr float kFallenRestSeconds = 3.0f; // a fallen riderless car lies still this long
    static constexpr float kFallenRestSpeed = 70.0f;  // slower than this counts as still
    // A player's car that cannot drive on is put back on the nearest street after this long.
    static constexpr float kStuckSeconds = 3.0f;
    static constexpr float kStuckSpeed = 30.0f; // slower than this counts as not moving
    // Held at full throttle, a car that stays within this distance of where the throttle found it
    // goes nowhere, however it shakes against what holds it.
    static constexpr float kStuckDistance = 60.0f;
    // Farther than this from the middle line of every street (sidewalks lie within about 90 of
    // it in the demo town) is off the streets.
    static constexpr float kOffStreetDistance = 150.0f;
    // This far below the nearest street the car has left the town's ground: put back at once,
    // before the floor under the world destroys it.
    static constexpr float kBelowStreetDepth = 60.0f;

    kxDriver();
    ~kxDriver() override = default;

    // kxCar::PlaceAt of the player's car with the pose and no velocity.
    void PlaceCar(const kxVector3& position, const kxQuaternion& orientation) override;
    // Called by the car on a contact; nothing here.
    virtual void OnCarContact() {}
    // Raised by hits on the player's character on foot; only the human driver shows it.
    virtual void AddDamageFlash(float amount) { (void)amount; }
    virtual void Enable() { m_enabled = 1; }
    virtual void Disable() { m_enabled = 0; }

    // Binds the player: its driver becomes this one, its in-car flag whether it has a car, and
    // its car's owner becomes the player.
    void AttachPlayer(kxPlayer* player);
    // AttachPlayer, then the camera follows the player (mode 0 unless it is the free camera).
    void AttachPlayerAndCamera(kxPlayer* player, kxEntityCamera* camera);
    // The player's current car loses its controls, then the player takes the car (0 for none).
    void AssignCar(kxCar* car);
    void AssignCharacter(kxEntity* character);

    kxPlayer* GetPlayer() const;
    kxEntityCamera* GetCamera() const;
    kxCar* GetCar() const;
    bool IsEnabled() const { return m_enabled != 0; }

    kxVector3 aimOrigin;
    kxVector3 aimDirection;
    int32_t targetId = 0;
    int32_t secondTargetId = 0;

protected:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // For drivers with a player record of their own (computer, race, remote, traffic): makes it
    // and adds it to the scene, where the driver finds it also before it is spawned itself.
    void MakeOwnPlayer(kxScene& scene);
    // Into the scene under the id (a new id for 0) beside its own player, whose driver it
    // becomes and which it makes the owner of its car. False when there is no player or the
    // scene refused the driver.
    bool SpawnWithOwnPlayer(int32_t id);

    // A car without a rider has nobody to put it back on the road when it loses its upright
    // control: the human driver does the rider's part for the player's car, keeping the car's
    // respawn reference while it rides on the ground and asking for the respawn once the fallen
    // car has lain still for kFallenRestSeconds. True on the tick the car was put back. A wreck
    // stays where it lies; a car with a rider is left to the rider.
    bool RespawnWithoutRider(kxCar& car, float dt);
    // The player's car, with its upright control and alive, that cannot drive on: on its side
    // or wedged with its wheels off the ground, held at full throttle without getting away from
    // where it was (pushing a wall, say), or off
    // the streets (road graph) for kStuckSeconds, or fallen below them; then it is sent
    // kxRespawnMessage, which puts it on the free traffic node nearest its last place on the
    // ground (in a race, on the race's way there). Offline or on the host only. True on the tick
    // the car was put back.
    bool RespawnWhenStuck(kxCar& car, float dt);

    int32_t m_playerId = 0;
    kxScene* m_playerScene = nullptr; // where the own player record lives
    int32_t m_cameraId = 0;
    uint8_t m_flags[2] = {};
    uint8_t m_enabled = 1;
    float m_fallenWait = kFallenRestSeconds;
    float m_stuckTime = 0.0f;
    kxVector3 m_throttleAnchor; // where the held throttle last found the car
};
