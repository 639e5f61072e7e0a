// kxCarWeaponPools: the free lists of the car weapons, one per kind, and the one place that
// makes a weapon and mounts it on a car.
//
// The game's weapon factory (the front end's services, and later the mission's give-item node
// and the bonuses) mounts weapons through Mount; a weapon dropped by its car comes back here
// through kxCarWeapon::ReturnToPool and is handed out again, last in first out.
//
// The one thing to know: the pools own every weapon they ever made; a weapon is never deleted
// during a game. Destroying the pools takes the weapons out of their scenes, so the cars that
// carry them are made to drop them first. Main thread only.
#pragma once

#include "effects/particles/EffectPool.h"
#include "vehicles/weapons/CarWeapon.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class kxCar;

class kxCarWeaponPools
{
public:
    explicit kxCarWeaponPools(const kxCarWeaponServices& services);
    ~kxCarWeaponPools();
    kxCarWeaponPools(const kxCarWeaponPools&) = delete;
    kxCarWeaponPools& operator=(const kxCarWeaponPools&) = delete;

    // A weapon of the kind (its type id): a free one, or a new one. None for a kind with no
    // maker here.
    kxCarWeapon* Take(int32_t weaponTypeId);
    // Takes a weapon of the kind, adds it to the car's scene under the id (a new id for 0) and
    // mounts it on the car. None when the kind is unknown or the car is in no scene.
    kxCarWeapon* Mount(kxCar& car, int32_t weaponTypeId, uint8_t quietRearm, int32_t id);
    // Puts the weapon on its kind's free list (once).
    void Release(kxCarWeapon* weapon);

    int32_t FreeCount(int32_t weaponTypeId) const;
    int32_t Count(int32_t weaponTypeId) const;

private:
    struct Kind
    {
        std::function<std::unique_ptr<kxCarWeapon>()> make;
        std::unique_ptr<kxEffectPool<kxCarWeapon>> pool;
    };

    kxCarWeaponServices m_services;
    std::map<int32_t, Kind> m_kinds;
    std::vector<kxCarWeapon*> m_made;
};
