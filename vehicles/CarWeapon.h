// kxCarWeapon: what a car knows of the weapon mounted on it. The weapon kinds (rockets,
// missiles, minigun, flamer, mines, airstrike) derive from it and live in their per-kind pools;
// the car holds the mounted one by pointer without owning it.
//
// The one thing to know: Attach(car, sameType) is the weapon's whole link to the car: the car
// calls it with itself when mounting and with none when dropping, always before it forgets
// the weapon. sameType tells a weapon that replaces one of its own kind (it keeps its state).
#pragma once

#include "engine/scene/Entity.h"

class kxCar;

class kxCarWeapon : public kxEntity
{
    KX_ENTITY_CLASS(kxCarWeapon, kxEntity)
public:
    virtual void Attach(kxCar* car, bool sameType)
    {
        (void)sameType;
        m_car = car;
    }
    kxCar* GetCar() const { return m_car; }
    // 0..1 of the full load; a mounted weapon at exactly 0 is dropped by the car's next tick.
    virtual float GetAmmoFraction() const { return 1.0f; }
    // The three fire buttons of the car's controls.
    virtual void OnFireButtons(bool first, bool second, bool third)
    {
        (void)first;
        (void)second;
        (void)third;
    }

private:
    kxCar* m_car = nullptr;
};
