// GiveCarWeapon and AttachCarWeapon: how the mission's give-item node and the bonuses hand a
// car a weapon or the rock special from the per-kind pools.
//
// The pools and the weapon classes sit with the game's services (kxGameServices::
// AttachCarWeapon, which the front end answers from its kxGameWeapons); these functions reach
// them through the running game screen, or through the services a test sets. The flag is the
// quiet re-arm flag: 1 keeps a car that already carried the kind quiet.
//
// The one thing to know: the answer is none when the kind cannot be mounted (no services, no
// game screen, a kind nobody builds yet, a car outside any scene, an id in use); callers go on
// without it. Main thread only.
#pragma once

#include "world/game/GameServices.h"

#include <cstdint>

class kxCar;

// Mounts a weapon or special of the kind on the car under the id, with the flag.
kxMountedWeapon* AttachCarWeapon(kxCar& car, kxWeaponKind kind, uint8_t flag, int32_t id);
// AttachCarWeapon under a new id of the car's own scene.
kxMountedWeapon* GiveCarWeapon(kxCar& car, kxWeaponKind kind, uint8_t flag);

// The services used in place of the game screen's (tests); null goes back to the game screen.
void SetCarWeaponServices(kxGameServices* services);
// The services set above, else the running game screen's; none without either.
kxGameServices* GetCarWeaponServices();
