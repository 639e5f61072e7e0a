// The members of kxCar that computer, race and traffic drivers use: the driver's aim for the
// weapons and the knock steering.
#include "vehicles/Car.h"

#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/CarWeapon.h"

bool kxCar::GetDriverAim(kxWeaponAim& aim) const
{
    const auto* driver = dynamic_cast<const kxDriver*>(const_cast<kxCar*>(this)->GetDriver());
    if (!driver)
        return false;
    aim.origin = driver->aimOrigin;
    aim.direction = driver->aimDirection;
    aim.targetId = driver->targetId;
    aim.secondTargetId = driver->secondTargetId;
    return true;
}

void kxCar::LockSteering()
{
    m_steering = m_steering == 0.0f ? -1.0f : float(Sign(m_steering));
    m_wheelSteerAngle = m_steering * m_desc->numbers.steeringAngle;
}
