#include "vehicles/drivers/DriverWeapons.h"

#include "vehicles/Car.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRocket.h"
#include "world/EntityQueries.h"

void UseWeaponOn(kxCar& car, kxCarWeapon& weapon, const kxTargetMessage& target, float& cooldown)
{
    const kxVector3 position = car.GetPosition();
    kxVector3 toTarget = target.position - position;
    const float distance = VectorLength(toTarget);
    toTarget.Normalize();
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    const float cosine = Dot(Vec3Negate(rotation.Row(2)), toTarget);
    const float speed = VectorLength(car.GetVelocity());

    if (auto* rockets = dynamic_cast<kxCarRocket*>(&weapon))
    {
        if (cosine > 0.8f && speed > 100.0f && distance > 150.0f)
        {
            rockets->Fire();
            cooldown = 5.0f;
        }
        return;
    }
    if (auto* missiles = dynamic_cast<kxCarMissile*>(&weapon))
    {
        if (cosine > 0.7f && speed > 100.0f && distance > 150.0f)
        {
            missiles->Fire();
            cooldown = 10.0f;
        }
        return;
    }
    // The airstrike, minigun and mine rules join with those weapons.
}

void StopWeapon(kxCarWeapon& weapon)
{
    // The minigun stops and the flamer goes out; the launchers have nothing running.
    (void)weapon;
}
