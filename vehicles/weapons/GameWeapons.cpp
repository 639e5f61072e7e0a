/*
 * Builds the pools as one set and links them: explosions get the debris, the projectiles that
 * explode get the explosions, and the weapon pools get pointers to what was made before them.
 * Members are built in the order the class declares them, whatever the order of the list below.
 */
#include "vehicles/weapons/GameWeapons.h"

#include "render/MeshInstance.h"

kxGameWeapons::kxGameWeapons(const kxProjectileServices& services)
    : debris(services), explosions(services, &debris), rockets(kxProjectileKind::Rocket, services, &explosions),
      missiles(kxProjectileKind::Missile, services, &explosions), bullets(services), shellSensors(services),
      shells(services), grenades(kxChargeKind::Grenade, services, &explosions),
      mines(kxChargeKind::Mine, services, &explosions), airstrikes(services, &explosions),
      weapons(WeaponServices(services)), rocks(services.audio, services.effectsGroup)
{
}

// Defined here because the header only declares kxStaticMeshInstance, and unique_ptr needs the
// full type to delete it.
kxGameWeapons::~kxGameWeapons() = default;

// Runs in the middle of construction, as the argument for weapons, so it may only touch members
// declared above weapons. Moving flameModel below it would assign to a member not yet built.
kxCarWeaponServices kxGameWeapons::WeaponServices(const kxProjectileServices& services)
{
    // The flame model is made here, before the weapon pools that hand it to every flamer.
    if (services.video)
    {
        flameModel =
            std::make_unique<kxStaticMeshInstance>(services.video, kxString("Models\\FireBlade.KXM"), kxString());
        flameModel->SetParent(services.worldParams);
    }
    kxCarWeaponServices weapon;
    weapon.video = services.video;
    weapon.audio = services.audio;
    weapon.effectsGroup = services.effectsGroup;
    weapon.rockets = &rockets;
    weapon.missiles = &missiles;
    weapon.worldParams = services.worldParams;
    weapon.physics = services.physics;
    weapon.bullets = &bullets;
    weapon.shells = &shells;
    weapon.shellSensors = &shellSensors;
    weapon.mines = &mines;
    weapon.airstrikes = &airstrikes;
    weapon.flameModel = flameModel.get();
    return weapon;
}
