/*
 * Decides on each call whether a computer's car uses its weapon on the target, from the bearing,
 * the distance and the car's own speed. The caller owns the cooldown and passes the same variable
 * each time; a shot refills it, and until it runs below 0 the weapon is not touched. StopWeapon is
 * the counterpart for when the target is gone, since a started minigun is otherwise stopped here
 * only by a later call that finds the target out of its cone.
 */
#include "vehicles/drivers/DriverWeapons.h"

#include "vehicles/Car.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRocket.h"
#include "world/EntityQueries.h"

#include <algorithm>

namespace
{
constexpr float kRocketCooldown = 5.0f;
constexpr float kMissileCooldown = 10.0f;
constexpr float kAirStrikeCooldown = 10.0f;
constexpr float kMineCooldown = 5.0f;
// A computer's minigun sprays wider than a player's and marks its bullets.
constexpr float kComputerSpread = 4.0f;
constexpr float kComputerBulletOption = 0.15f;
constexpr float kMinMineLife = 1.0f;
constexpr float kMaxMineLife = 10.0f;
} // namespace

float ComputerMineLife(float distance, float targetSpeed)
{
    // A standing target divides by zero: +inf, which the upper bound takes.
    if (!(targetSpeed > 0.0f))
        return kMaxMineLife;
    // A target 600 units away at speed 200 gives 3 s; at 100 units the quotient of 0.5 is raised
    // to 1 s.
    return std::clamp(distance / targetSpeed, kMinMineLife, kMaxMineLife);
}

void UseWeaponOn(kxCar& car, kxCarWeapon& weapon, const kxTargetMessage& target, float& cooldown, float dt)
{
    // Without a shot the value keeps falling below 0, so the rule is tried again on every call.
    cooldown -= dt;
    if (!(cooldown < 0.0f))
        return;
    const kxVector3 position = car.GetPosition();
    kxVector3 toTarget = target.position - position;
    const float distance = VectorLength(toTarget);
    toTarget.Normalize();
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    // Forward is minus the third row, so 1 means dead ahead and -1 straight behind; 0.7 allows
    // about 45 degrees to either side, 0.8 about 37.
    const float cosine = Dot(Vec3Negate(rotation.Row(2)), toTarget);
    const float speed = VectorLength(car.GetVelocity());
    // This is speed in whatever direction, so a car sliding or reversing counts as moving too.
    const bool moving = speed > 100.0f;

    if (auto* rockets = dynamic_cast<kxCarRocket*>(&weapon))
    {
        if (cosine > 0.8f && moving && distance > 150.0f)
        {
            rockets->Fire();
            cooldown = kRocketCooldown;
        }
    }
    else if (auto* strike = dynamic_cast<kxCarAirStrike*>(&weapon))
    {
        // The strike asks for neither bearing, distance nor movement.
        strike->Fire();
        cooldown = kAirStrikeCooldown;
    }
    else if (auto* missiles = dynamic_cast<kxCarMissile*>(&weapon))
    {
        if (cosine > 0.7f && moving && distance > 150.0f)
        {
            missiles->Fire();
            cooldown = kMissileCooldown;
        }
    }
    else if (auto* gun = dynamic_cast<kxCarMiniGun*>(&weapon))
    {
        // The gun keeps running while the target stays ahead, so it takes no cooldown.
        if (cosine > 0.7f)
        {
            gun->SetSpread(kComputerSpread, kComputerBulletOption);
            gun->StartFiring();
        }
        else
            gun->StopFiring();
    }
    else if (auto* mines = dynamic_cast<kxCarMine*>(&weapon))
    {
        // Mines go down when the target follows behind.
        if (cosine < -0.7f && moving && distance > 50.0f)
        {
            mines->Drop(ComputerMineLife(distance, VectorLength(target.velocity)));
            cooldown = kMineCooldown;
        }
    }
    // The flamer is never lit by a computer.
}

void StopWeapon(kxCarWeapon& weapon)
{
    if (auto* gun = dynamic_cast<kxCarMiniGun*>(&weapon))
        gun->StopFiring();
    else if (auto* flamer = dynamic_cast<kxCarFlamer*>(&weapon))
        flamer->FlameOff();
}
