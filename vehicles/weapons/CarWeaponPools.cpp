/*
 * Keeps one maker and one free list for each of six weapon kinds and finds them by type id. Mount
 * runs the whole path: Take reuses a free weapon or makes one, the weapon joins the car's scene,
 * and only then does the car get it. New weapons are also noted in m_made, which lets the
 * destructor reach those still on a car without going through the kinds.
 */
#include "vehicles/weapons/CarWeaponPools.h"

#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRocket.h"

kxCarWeaponPools::kxCarWeaponPools(const kxCarWeaponServices& services) : m_services(services)
{
    // The makers run later, from Take, and read m_services through this, so they need the pools
    // object to stay where it was built.
    auto add = [this](int32_t typeId, std::function<std::unique_ptr<kxCarWeapon>()> make) {
        m_kinds[typeId] =
            Kind{std::move(make), std::make_unique<kxEffectPool<kxCarWeapon>>(kxPoolOrder::LastReleasedFirst)};
    };
    add(kxCarRocket::TypeId, [this] { return std::make_unique<kxCarRocket>(m_services); });
    add(kxCarMissile::TypeId, [this] { return std::make_unique<kxCarMissile>(m_services); });
    add(kxCarMiniGun::TypeId, [this] { return std::make_unique<kxCarMiniGun>(m_services); });
    add(kxCarFlamer::TypeId, [this] { return std::make_unique<kxCarFlamer>(m_services); });
    add(kxCarMine::TypeId, [this] { return std::make_unique<kxCarMine>(m_services); });
    add(kxCarAirStrike::TypeId, [this] { return std::make_unique<kxCarAirStrike>(m_services); });
}

// Dropping a weapon may bring it back through Release, which changes a free list but not m_made,
// so the loop can go on walking the list. The kinds still exist here, as members are destroyed
// after this body.
kxCarWeaponPools::~kxCarWeaponPools()
{
    // No car may keep pointing at a weapon about to go.
    for (kxCarWeapon* weapon : m_made)
        if (kxCar* car = weapon->GetCar())
            car->SetWeapon(nullptr);
}

kxCarWeapon* kxCarWeaponPools::Take(int32_t weaponTypeId)
{
    auto found = m_kinds.find(weaponTypeId);
    if (found == m_kinds.end())
        return nullptr;
    Kind& kind = found->second;
    // A reused weapon got its pools pointer and its entry in m_made when it was made, so only a
    // new one gets them below.
    if (kxCarWeapon* weapon = kind.pool->TakeFree())
        return weapon;
    kxCarWeapon* weapon = kind.pool->Adopt(kind.make());
    weapon->SetPools(this);
    m_made.push_back(weapon);
    return weapon;
}

kxCarWeapon* kxCarWeaponPools::Mount(kxCar& car, int32_t weaponTypeId, uint8_t quietRearm, int32_t id)
{
    // Checked before Take, so a car outside any scene does not cost the free list a weapon.
    kxScene* scene = car.GetScene();
    if (!scene)
        return nullptr;
    kxCarWeapon* weapon = Take(weaponTypeId);
    if (!weapon)
        return nullptr;
    // Set before the car gets the weapon, as a reused one could still carry the flag of its last
    // mount.
    weapon->quietRearm = quietRearm;
    const bool added = id != 0 ? scene->AddEntityWithId(weapon, id) : scene->AddEntity(weapon);
    // On failure the weapon goes back to its free list and SetWeapon is not reached, so this call
    // leaves the car's present weapon alone.
    if (!added)
    {
        Release(weapon);
        return nullptr;
    }
    car.SetWeapon(weapon);
    return weapon;
}

void kxCarWeaponPools::Release(kxCarWeapon* weapon)
{
    if (!weapon)
        return;
    // The weapon's own type id picks the list, so it lands in the pool Take drew it from.
    auto found = m_kinds.find(weapon->GetTypeId());
    if (found != m_kinds.end())
        found->second.pool->Release(weapon);
}

int32_t kxCarWeaponPools::FreeCount(int32_t weaponTypeId) const
{
    auto found = m_kinds.find(weaponTypeId);
    return found == m_kinds.end() ? 0 : found->second.pool->FreeCount();
}

int32_t kxCarWeaponPools::Count(int32_t weaponTypeId) const
{
    auto found = m_kinds.find(weaponTypeId);
    return found == m_kinds.end() ? 0 : found->second.pool->Count();
}
