// The vehicle records that travel between the host and its peers, and their rules for the
// transport.
//
// kxCarData is the host's snapshot of one car, sent several times a second; a client eases its
// copy of the car towards it. kxCarInput (vehicles/drivers/Driver.h) goes from a client to the
// host's copy of the car the client owns. kxCar::Spawn sends kxCarInit (the id of the car's
// horn or siren, so the peer files its own under the same id) and kxCar::SetWeapon sends
// kxCarSetWeapon, both to the car's id on every client. The handlers are kxCar's
// (vehicles/CarReplication.cpp).
//
// The one thing to know: these are pointer-free fixed records, the same bytes in memory and on
// the wire (little-endian); only they (never the pointer-carrying query records) are registered
// as network messages, each with its exact size and the one side that may send it.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"

#include <cstddef>
#include <cstdint>

KX_TYPE_RECORD(kxCarData)
KX_TYPE_RECORD(kxCarInit)
KX_TYPE_RECORD(kxCarSetWeapon)

// The 64-byte snapshot. Controls, health and boost are packed into bytes; the helpers below
// pack and unpack them, truncating toward zero.
struct kxCarData
{
    // Bits of flags.
    static constexpr uint8_t kUprightControl = 1u << 0;
    static constexpr uint8_t kSnapshotPending = 1u << 1; // receivers ignore it
    // Bits of the engine word, the health byte and the boost byte.
    static constexpr uint16_t kEngineRpmMask = 0x7FFF;
    static constexpr uint16_t kDirectSteering = 0x8000;
    static constexpr uint8_t kHealthMask = 0x7F;
    static constexpr uint8_t kLightsOn = 0x80;
    static constexpr uint8_t kBoostActive = 0x01;

    kxVector3 position;
    kxQuaternion orientation; // x, y, z, w; identity in a fresh record
    kxVector3 linearVelocity;
    kxVector3 angularVelocity;
    uint8_t throttle = 0;  // x 255
    uint8_t brake = 0;     // x 255
    uint8_t handbrake = 0; // x 255
    int8_t steering = 0;   // x 127
    int8_t gear = 0;       // -1 reverse, 0 neutral, 1..n
    uint8_t reserved57 = 0;
    uint16_t engineWord = 0; // rpm target in bits 0-14, direct steering in bit 15
    uint8_t healthByte = 0;  // health / maximum x 127 in bits 0-6, lights on in bit 7
    uint8_t boostByte = 0;   // active in bit 0, level x 127 in bits 1-7
    uint8_t flags = 0;
    uint8_t reserved63 = 0;
};
static_assert(sizeof(kxCarData) == 64 && offsetof(kxCarData, orientation) == 12 &&
                  offsetof(kxCarData, linearVelocity) == 28 && offsetof(kxCarData, angularVelocity) == 40 &&
                  offsetof(kxCarData, throttle) == 52 && offsetof(kxCarData, engineWord) == 58 &&
                  offsetof(kxCarData, flags) == 62,
              "kxCarData is the packed 64-byte snapshot");

// Packing. Values outside their range are clamped first (a float outside an integer's range
// has no defined conversion); NaN packs as 0.
uint8_t PackUnitByte(float value);    // 0..1 -> 0..255
int8_t PackSteeringByte(float value); // -1..1 -> -127..127
uint16_t PackEngineWord(float rpmTarget, bool directSteering);
uint8_t PackHealthByte(float health, float maxHealth, bool lightsOn);
uint8_t PackBoostByte(bool active, float level);

float UnpackUnitByte(uint8_t value);
float UnpackSteeringByte(int8_t value);
float UnpackHealthByte(uint8_t value, float maxHealth);
float UnpackBoostLevel(uint8_t value);

struct kxCarInit
{
    int32_t hornId = 0;
};
static_assert(sizeof(kxCarInit) == 4, "kxCarInit is 4 bytes on the wire");

struct kxCarSetWeapon
{
    int32_t weaponTypeId = -1; // -1: no weapon
    int32_t weaponId = 0;      // meaningless for -1
};
static_assert(sizeof(kxCarSetWeapon) == 8, "kxCarSetWeapon is 8 bytes on the wire");

// Registers the four records with the transport at their exact sizes: kxCarData, kxCarInit and
// kxCarSetWeapon from the host only, kxCarInput from clients only.
void RegisterVehicleNetMessages();
