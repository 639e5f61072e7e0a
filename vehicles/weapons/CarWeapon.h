// kxCarWeapon: the weapon mounted on a car, the base of the six kinds (rockets, missiles,
// minigun, flamer, mines, airstrike), and the fire records the kinds send.
//
// Weapons come from their per-kind pools (vehicles/CarWeaponPools.h), are mounted with
// kxCar::SetWeapon and fired by the car's fire buttons (OnFireButtons), by kxCarWeaponFire from
// the mission graph, or by computer drivers calling a kind's Fire directly.
//
// The one thing to know: a weapon never makes a projectile where it is triggered. Its fire
// operation builds a fire record, sends it to the network peers when the game hosts, and
// then hands the same record to itself (SendFire); the record's handler makes the shot. So the
// host and every peer make the same shot from the same bytes. On the host, fire records that
// arrive from a client (a non-zero flag) are ignored.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "world/game/GameServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class kxAirstrikePool;
class kxAudio;
class kxBulletPool;
class kxCar;
class kxCarWeaponPools;
class kxChargePool;
class kxPhysicsWorld;
class kxProjectilePool;
class kxShaderParams;
class kxShellPool;
class kxShellSensorPool;
class kxStaticMeshInstance;
class kxTexture;
class kxVideo;
class kxVolumeGroup;
struct kxShooter;

KX_TYPE_RECORD(kxCarWeaponFire)
KX_TYPE_RECORD(kxRocketFire)
KX_TYPE_RECORD(kxMissileFire)
KX_TYPE_RECORD(kxMineFire)
KX_TYPE_RECORD(kxMiniGunFire)
KX_TYPE_RECORD(kxMiniGunData)
KX_TYPE_RECORD(kxFlamerFire)
KX_TYPE_RECORD(kxAirStrikeFire)

// Sent by the mission graph straight to a car's weapon, never over the network. Rockets and
// missiles fire whatever the value; the others read 1 as "on".
struct kxCarWeaponFire
{
    int32_t value = 0;
};
static_assert(sizeof(kxCarWeaponFire) == 4, "kxCarWeaponFire is 4 bytes");

// kxRocketFire and kxMissileFire: one shot. Every byte is set (no stale memory goes out).
struct kxRocketFire
{
    kxVector3 carPosition;
    kxQuaternion carOrientation; // x, y, z, w
    float carSpeed = 0.0f;       // length of the car's velocity
    kxVector3 aimOrigin;
    kxVector3 aimDirection; // its y is at least -0.01
    int32_t targetId = 0;   // 0: unguided
};
static_assert(sizeof(kxRocketFire) == 60 && offsetof(kxRocketFire, carOrientation) == 12 &&
                  offsetof(kxRocketFire, carSpeed) == 28 && offsetof(kxRocketFire, aimOrigin) == 32 &&
                  offsetof(kxRocketFire, aimDirection) == 44 && offsetof(kxRocketFire, targetId) == 56,
              "kxRocketFire is the 60-byte shot record");
struct kxMissileFire : kxRocketFire
{
};
static_assert(sizeof(kxMissileFire) == 60, "kxMissileFire has the rocket's layout");

struct kxMineFire
{
    kxVector3 position;
    kxVector3 velocity;
    float value = 0.0f;
    uint8_t reserved[32] = {};
};
static_assert(sizeof(kxMineFire) == 60 && offsetof(kxMineFire, value) == 24, "kxMineFire is 60 bytes");

struct kxMiniGunFire
{
    uint8_t firing = 0;
};
struct kxMiniGunData
{
    kxVector3 aimOrigin;
    kxVector3 aimDirection;
};
struct kxFlamerFire
{
    uint8_t on = 0;
};
struct kxAirStrikeFire
{
    int32_t targetId = 0;
};
static_assert(sizeof(kxMiniGunFire) == 1 && sizeof(kxMiniGunData) == 24 && sizeof(kxFlamerFire) == 1 &&
                  sizeof(kxAirStrikeFire) == 4,
              "the small fire records keep their sizes");

// Registers the fire records with the transport at their exact sizes, from the host only.
void RegisterWeaponNetMessages();

// What the driver of a car aims with: the weapons read it when they fire.
struct kxWeaponAim
{
    kxVector3 origin;
    kxVector3 direction;
    int32_t targetId = 0;
    int32_t secondTargetId = 0;
};

// What the weapons are made with; any of them may be none (no sound, no icon or model, no
// projectiles, no flame sensors).
struct kxCarWeaponServices
{
    kxVideo* video = nullptr;
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
    kxProjectilePool* rockets = nullptr;
    kxProjectilePool* missiles = nullptr;
    kxShaderParams* worldParams = nullptr; // the parent of the weapons' models
    kxPhysicsWorld* physics = nullptr;
    kxBulletPool* bullets = nullptr;
    kxShellPool* shells = nullptr;
    kxShellSensorPool* shellSensors = nullptr;
    kxChargePool* mines = nullptr;
    kxAirstrikePool* airstrikes = nullptr;
    kxStaticMeshInstance* flameModel = nullptr; // shared by every flamer
};

class kxCarWeapon : public kxEntity, public kxMountedWeapon
{
    KX_ENTITY_CLASS(kxCarWeapon, kxEntity)
public:
    explicit kxCarWeapon(const kxCarWeaponServices& services = {});
    ~kxCarWeapon() override;

    // Mounted on the car, or (none) dropped: the weapon then leaves its scene and goes back to
    // its pool. sameType: the car's previous weapon was of this kind.
    virtual void Attach(kxCar* car, bool sameType);
    // The car's fire buttons: held, pressed this tick, released this tick.
    virtual void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0);
    // 0..1 of the full load; a mounted weapon at exactly 0 is dropped by the car's next update.
    virtual float GetAmmoFraction() const { return 1.0f; }

    kxCar* GetCar() const { return m_car; }
    // Out of the scene and onto its kind's free list (only out of the scene without a pool).
    void ReturnToPool();
    void SetPools(kxCarWeaponPools* pools) { m_pools = pools; }
    // The HUD's picture of the weapon (none without a video device).
    void SetHudIcon(const kxString& fileName);
    kxTexture* GetHudIcon() const { return m_hudIcon.get(); }

    // The quiet re-arm flag, for the game's weapon factory.
    void SetState(uint8_t state) override { quietRearm = state; }

    // 1 when the giver wants no pick-up sound for a weapon of the kind the car had.
    uint8_t quietRearm = 0;

protected:
    // The common fire path: to the peers when hosting, then to this weapon's own handler.
    void SendFire(int32_t typeId, void* record, int32_t size);
    // The record to the peers only, when hosting (nothing offline or on a client).
    void SendFireToPeers(int32_t typeId, void* record, int32_t size);
    // The car's driver's aim; false when the car has none.
    bool GetAim(kxWeaponAim& aim) const;
    // Fills the car's part of a shot record and the aim; false without a driver.
    bool MakeShot(kxRocketFire& shot) const;
    // A one-shot 3-D sound at the car.
    void PlayAtCar(const char* fileName, float innerRange, float outerRange) const;
    // Offline or on the host: the wreck's last shots are this machine's to fire.
    bool HasAuthority() const;
    // The car's collision box as the shooter of its projectiles (none without a car).
    kxShooter Shooter() const;
    // The checks of a fire record before it launches anything (on a client the record is the
    // host's): positions inside the world, a unit orientation, finite bounded speeds and aims.
    // False when the record is refused: the frame
    // counts as refused at the transport (RefusePeerFrame), which logs why.
    bool CheckShot(const kxRocketFire& shot);
    bool CheckDrop(const kxMineFire& drop);
    bool CheckAim(const kxMiniGunData& aim);
    // Where a mounted model is drawn from: the frame the car's own model is drawn in this frame
    // (its seat transform, with the lean and wheelie), so what sits on the car stays on it.
    // False while the car is not drawn for the game camera (out of view, or a view from its
    // seat): nothing mounted on it is drawn then either.
    bool GetDrawnCarFrame(kxMatrix4& frame) const;

    kxCarWeaponServices m_services;

private:
    bool InWorld(const kxVector3& position) const;
    // An aim direction the projectiles can fly along (zero is no aim): finite and not longer
    // than their launch line may be.
    static bool IsAimDirection(const kxVector3& direction);
    // Always false, after refusing the frame being delivered.
    bool Refuse(const char* reason);

    kxCar* m_car = nullptr;
    kxCarWeaponPools* m_pools = nullptr;
    std::unique_ptr<kxTexture> m_hudIcon;
};
