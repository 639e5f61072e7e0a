// kxGameWeapons: everything a game needs to fire car weapons, made together in dependency
// order: rock debris and the explosions that throw it, the projectiles that end in explosions
// (rockets, missiles, bullets, grenades, mines, airstrikes), shells and their sensors, the
// flamers' shared flame model, the car weapon pools that use them all,
// and the rock special's pool.
//
// The front end's services make one for the game screen with its first weapon; tests make
// their own over a scene and a physics world.
//
// The one thing to know: members are destroyed in reverse order, so the weapons leave their
// cars before the projectiles and explosions go. Destroy it while the game scene, the physics
// world and the video device still exist.
#pragma once

#include "effects/debris/RockDebris.h"
#include "effects/debris/Shell.h"
#include "effects/debris/ShellSensor.h"
#include "effects/projectiles/Airstrike.h"
#include "effects/projectiles/Bullet.h"
#include "effects/projectiles/Charge.h"
#include "effects/projectiles/Explosion.h"
#include "effects/projectiles/Projectile.h"
#include "vehicles/weapons/CarRock.h"
#include "vehicles/weapons/CarWeaponPools.h"

#include <memory>

class kxStaticMeshInstance;

struct kxGameWeapons
{
    // audio, effectsGroup, video and the physics world come from the projectile services.
    explicit kxGameWeapons(const kxProjectileServices& services);
    ~kxGameWeapons();

    kxRockDebrisPool debris;
    kxExplosionPool explosions;
    kxProjectilePool rockets;
    kxProjectilePool missiles;
    kxBulletPool bullets;
    kxShellSensorPool shellSensors;
    kxShellPool shells;
    kxChargePool grenades;
    kxChargePool mines;
    kxAirstrikePool airstrikes;
    std::unique_ptr<kxStaticMeshInstance> flameModel; // none without a video device
    kxCarWeaponPools weapons;
    // The rock special's pool.
    kxCarRockPool rocks;

private:
    kxCarWeaponServices WeaponServices(const kxProjectileServices& services);
};
