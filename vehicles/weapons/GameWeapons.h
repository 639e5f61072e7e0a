// kxGameWeapons: everything a game needs to fire car weapons, made together in dependency
// order: the explosions, the rocket and missile pools that end in them, the car weapon pools
// that launch them, and the rock special's pool.
//
// The front end's services make one for the game screen with its first weapon; tests make
// their own over a scene and a physics world.
//
// The one thing to know: members are destroyed in reverse order, so the weapons leave their
// cars before the projectiles and explosions go. Destroy it while the game scene, the physics
// world and the video device still exist.
#pragma once

#include "effects/projectiles/Explosion.h"
#include "effects/projectiles/Projectile.h"
#include "vehicles/weapons/CarRock.h"
#include "vehicles/weapons/CarWeaponPools.h"

struct kxGameWeapons
{
    // audio, effectsGroup and video come from the projectile services.
    explicit kxGameWeapons(const kxProjectileServices& services)
        : explosions(services), rockets(kxProjectileKind::Rocket, services, &explosions),
          missiles(kxProjectileKind::Missile, services, &explosions),
          weapons(kxCarWeaponServices{services.video, services.audio, services.effectsGroup, &rockets, &missiles}),
          rocks(services.audio, services.effectsGroup)
    {
    }

    kxExplosionPool explosions;
    kxProjectilePool rockets;
    kxProjectilePool missiles;
    kxCarWeaponPools weapons;
    // The rock special's pool.
    kxCarRockPool rocks;
};
