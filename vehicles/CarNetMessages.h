// The vehicle records that the host sends to its peers when a car appears or changes weapon,
// and their rules for the transport.
//
// kxCar::Spawn sends kxCarInit (the id of the car's horn or siren, so the peer files its own
// under the same id) and kxCar::SetWeapon sends kxCarSetWeapon, both to the car's id on every
// client. The peers' handlers belong to the replication of cars.
//
// The one thing to know: these are pointer-free fixed records; only they (never the
// pointer-carrying query records) are registered as network messages, host to clients only.
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstdint>

KX_TYPE_RECORD(kxCarInit)
KX_TYPE_RECORD(kxCarSetWeapon)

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

// Registers both with the transport at their exact sizes, from the host only.
void RegisterVehicleNetMessages();
