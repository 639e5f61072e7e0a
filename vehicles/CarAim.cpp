#include "vehicles/Car.h"

#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/CarWeapon.h"

bool kxCar::GetDriverAim(kxWeaponAim& aim) const
{
    // The driver of the owner player, found through the scene like any other entity.
    const auto* driver = dynamic_cast<const kxDriver*>(const_cast<kxCar*>(this)->GetDriver());
    if (!driver)
        return false;
    aim.origin = driver->aimOrigin;
    aim.direction = driver->aimDirection;
    aim.targetId = driver->targetId;
    aim.secondTargetId = driver->secondTargetId;
    return true;
}
