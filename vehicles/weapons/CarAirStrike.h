// kxCarAirStrike: the airstrike, a single-use car weapon (vehicles/weapons/CarWeapon.h) that
// calls an area strike (effects/projectiles/Airstrike.h) on the driver's target.
//
// The one thing to know: the strike falls on the driver's second target, else on its target,
// else on the car itself; the car drops the spent weapon at its next update.
#pragma once

#include "vehicles/weapons/CarWeapon.h"

class kxCarAirStrike : public kxCarWeapon
{
    KX_ENTITY_CLASS(kxCarAirStrike, kxCarWeapon)
public:
    explicit kxCarAirStrike(const kxCarWeaponServices& services = {});

    void Attach(kxCar* car, bool sameType) override;
    void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0) override;
    float GetAmmoFraction() const override { return m_used ? 0.0f : 1.0f; }

    virtual void OnAirStrikeFire(const kxAirStrikeFire& fire, int32_t flag);
    virtual void OnCarWeaponFire(const kxCarWeaponFire& fire);

    // Calls the strike on the target the driver's aim names.
    void Fire();

    bool IsUsed() const { return m_used; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    bool m_used = false;
};
