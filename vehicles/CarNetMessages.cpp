/*
 * Squeezes a car's controls, health and boost into the few bytes of a snapshot and turns them back
 * into floats. The packers clamp before converting and truncate, so a round trip can lose just
 * under one step. The registration at the end ties each record to its size and permitted sender.
 */
#include "vehicles/CarNetMessages.h"

#include "engine/net/NetMessages.h"
#include "vehicles/drivers/Driver.h"

#include <algorithm>
#include <cmath>

namespace
{
// Clamped into [low, high]; NaN gives low.
float ClampOrLow(float value, float low, float high)
{
    // NaN fails the comparison and so takes the low branch.
    return value >= low ? std::min(value, high) : low;
}
} // namespace

uint8_t PackUnitByte(float value)
{
    return uint8_t(ClampOrLow(value, 0.0f, 1.0f) * 255.0f);
}

int8_t PackSteeringByte(float value)
{
    // std::clamp would let NaN through, and converting that to an integer is undefined.
    if (std::isnan(value))
        return 0;
    return int8_t(std::clamp(value, -1.0f, 1.0f) * 127.0f);
}

uint16_t PackEngineWord(float rpmTarget, bool directSteering)
{
    // Only the low 15 bits of the truncated value travel.
    const uint32_t rpm = uint32_t(ClampOrLow(rpmTarget, 0.0f, 4.0e9f));
    // Larger values wrap instead of saturating: 40000 leaves as 7232.
    return uint16_t((rpm & kxCarData::kEngineRpmMask) | (directSteering ? kxCarData::kDirectSteering : 0u));
}

uint8_t PackHealthByte(float health, float maxHealth, bool lightsOn)
{
    // A zero or negative maximum gives 0 instead of a division. Health 50 of 100 with lights on
    // packs as 63 + 128 = 191.
    const float fraction = maxHealth > 0.0f ? ClampOrLow(health / maxHealth, 0.0f, 1.0f) : 0.0f;
    return uint8_t((uint32_t(fraction * 127.0f) & kxCarData::kHealthMask) | (lightsOn ? kxCarData::kLightsOn : 0u));
}

uint8_t PackBoostByte(bool active, float level)
{
    // Level 0.5 while active becomes 63, shifted to 126, plus 1 = 127.
    return uint8_t((uint32_t(ClampOrLow(level, 0.0f, 1.0f) * 127.0f) << 1) | (active ? kxCarData::kBoostActive : 0u));
}

float UnpackUnitByte(uint8_t value)
{
    return float(value) * (1.0f / 255.0f);
}

float UnpackSteeringByte(int8_t value)
{
    return float(value) * (1.0f / 127.0f);
}

float UnpackHealthByte(uint8_t value, float maxHealth)
{
    return float(value & kxCarData::kHealthMask) * (1.0f / 127.0f) * maxHealth;
}

float UnpackBoostLevel(uint8_t value)
{
    return float(value >> 1) * (1.0f / 127.0f);
}

void RegisterVehicleNetMessages()
{
    RegisterNetMessage(kxCarData_TypeId, int32_t(sizeof(kxCarData)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxCarInit_TypeId, int32_t(sizeof(kxCarInit)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxCarSetWeapon_TypeId, int32_t(sizeof(kxCarSetWeapon)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxCarInput_TypeId, int32_t(sizeof(kxCarInput)), KX_NET_FROM_CLIENT);
}
