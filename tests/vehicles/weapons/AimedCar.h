// A car of the weapon tests whose driver aims as the test says; no driver while `driven` is
// clear.
#pragma once

#include "vehicles/Car.h"
#include "vehicles/weapons/CarWeapon.h"

class AimedCar : public kxCar
{
public:
    using kxCar::kxCar;
    bool GetDriverAim(kxWeaponAim& out) const override
    {
        out = aim;
        return driven;
    }
    kxWeaponAim aim{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0, 0};
    bool driven = true;
};
