// kxCarMine: the mine layer, a car weapon (vehicles/weapons/CarWeapon.h) that throws mines
// (effects/projectiles/Charge.h) backwards and up from the car's "MINE" point, nine a load.
//
// The one thing to know: the mine's value, its life in seconds once it lies, is 1.0 to 1.25
// when dropped with the buttons (armed by holding fire, dropped by pressing it) and exactly 1.0
// when the mission graph drops one (kxCarWeaponFire).
#pragma once

#include "vehicles/weapons/CarWeapon.h"

class kxCarMine : public kxCarWeapon
{
    KX_ENTITY_CLASS(kxCarMine, kxCarWeapon)
public:
    static constexpr int32_t kMines = 9;

    explicit kxCarMine(const kxCarWeaponServices& services = {});

    void Attach(kxCar* car, bool sameType) override;
    void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0) override;
    float GetAmmoFraction() const override { return static_cast<float>(m_mines) / static_cast<float>(kMines); }

    virtual void OnMineFire(const kxMineFire& drop, int32_t flag);
    virtual void OnCarWeaponFire(const kxCarWeaponFire& fire);

    // Throws one mine with the value (when one is left).
    void Drop(float value);

    int32_t GetMines() const { return m_mines; }
    bool IsArmed() const { return m_armed; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    bool m_armed = false;
    float m_charge = 0.0f; // stays 0
    int32_t m_mines = 0;
    float m_mineOption = 1.0f;
};
