// kxCarSpecial: a car's special, the horn or siren every car carries (vehicles/CarHorn.h) and
// the pickup specials a car may mount (the rock, ...). The car attaches and detaches it and
// hands it its two buttons.
//
// The one thing to know: a pickup special belongs to whoever made it; the car only points at it.
// The horn or siren is the car's own.
#pragma once

#include "engine/scene/Entity.h"

class kxCar;

class kxCarSpecial : public kxEntity
{
    KX_ENTITY_CLASS(kxCarSpecial, kxEntity)
public:
    virtual void Attach(kxCar* car, bool sameType)
    {
        (void)sameType;
        m_car = car;
    }
    kxCar* GetCar() const { return m_car; }
    virtual void OnButtons(bool first, bool second)
    {
        (void)first;
        (void)second;
    }

private:
    kxCar* m_car = nullptr;
};
