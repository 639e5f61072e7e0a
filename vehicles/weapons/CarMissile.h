// kxCarMissile: the missile launcher, a car weapon (vehicles/CarWeapon.h) with one homing
// missile at the car description's "MISSILE" point.
//
// The one thing to know: it is spent by its one shot; the car drops it at its next update.
// The missile homes on the driver's second target when there is one, else on the first.
#pragma once

#include "vehicles/weapons/CarWeapon.h"

struct kxRenderPass;

class kxCarMissile : public kxCarWeapon
{
    KX_ENTITY_CLASS(kxCarMissile, kxCarWeapon)
public:
    explicit kxCarMissile(const kxCarWeaponServices& services = {});

    void Attach(kxCar* car, bool sameType) override;
    void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0) override;
    float GetAmmoFraction() const override { return m_used ? 0.0f : 1.0f; }

    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnMissileFire(const kxMissileFire& shot, int32_t flag);
    // Builds a shot from the car and its driver's aim and sends it (nothing without a driver).
    void Fire();

    bool IsUsed() const { return m_used; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    bool m_used = false;
};
