/*
 * Passes weapon requests for a car to the services set by hand, or else to those of the running
 * game screen. GiveCarWeapon only picks a new id and then follows the same path as
 * AttachCarWeapon.
 */
#include "vehicles/weapons/WeaponGiving.h"

#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"

namespace
{
kxGameServices* g_services = nullptr;
} // namespace

kxGameServices* GetCarWeaponServices()
{
    if (g_services)
        return g_services;
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? &screen->GetServices() : nullptr;
}

void SetCarWeaponServices(kxGameServices* services)
{
    g_services = services;
}

kxMountedWeapon* AttachCarWeapon(kxCar& car, kxWeaponKind kind, uint8_t flag, int32_t id)
{
    kxGameServices* services = GetCarWeaponServices();
    if (!services || !car.GetScene())
        return nullptr;
    kxMountedWeapon* weapon = services->AttachCarWeapon(car, kind, flag != 0, id);
    // The services receive the flag as a bool, so the exact byte is stored here: 2 goes in as true
    // and is then kept as 2. The rock special does not get it.
    if (weapon && kind != kxWeaponKind::Rock)
        weapon->SetState(flag);
    return weapon;
}

kxMountedWeapon* GiveCarWeapon(kxCar& car, kxWeaponKind kind, uint8_t flag)
{
    kxScene* scene = car.GetScene();
    if (!scene)
        return nullptr;
    return AttachCarWeapon(car, kind, flag, scene->NextId());
}
