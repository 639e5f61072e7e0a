/*
 * Calls an air strike on the aimed target when the fire button is pressed or a fire message
 * arrives. Fire only picks the target and sends a kxAirStrikeFire; the strike itself is created in
 * the handler of that message.
 */
#include "vehicles/weapons/CarAirStrike.h"

#include "effects/projectiles/Airstrike.h"
#include "vehicles/Car.h"

#include <cstring>

kxCarAirStrike::kxCarAirStrike(const kxCarWeaponServices& services) : kxCarWeapon(services)
{
    SetHudIcon(kxString("Hud_Airstrike.KXT"));
}

void kxCarAirStrike::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnCarWeaponFire>(kxCarWeaponFire_Type());
    map.On(kxAirStrikeFire_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        // A payload too short for the struct is dropped; copying it out avoids relying on the
        // buffer's alignment.
        if (size >= int32_t(sizeof(kxAirStrikeFire)))
        {
            kxAirStrikeFire fire;
            std::memcpy(&fire, payload, sizeof fire);
            self.OnAirStrikeFire(fire, flag);
        }
    });
}

void kxCarAirStrike::Attach(kxCar* car, bool sameType)
{
    kxCarWeapon::Attach(car, sameType);
    if (!car)
        return;
    // Each attachment to a car makes the weapon unused again; a null car leaves the mark as it
    // was.
    m_used = false;
    PlayAtCar("Airstrike_Active.WAV", 100.0f, 250.0f);
}

void kxCarAirStrike::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)held;
    (void)released;
    (void)unused;
    if (pressed)
        Fire();
}

void kxCarAirStrike::OnCarWeaponFire(const kxCarWeaponFire& fire)
{
    if (fire.value == 1)
        Fire();
}

void kxCarAirStrike::Fire()
{
    kxCar* car = GetCar();
    if (!car)
        return;
    kxWeaponAim aim;
    GetAim(aim);
    kxAirStrikeFire fire;
    // The second target wins, then the first, then the shooter's own car: ids 0 and 7 give 7,
    // while 0 and 0 give the car itself.
    fire.targetId = aim.secondTargetId != 0 ? aim.secondTargetId : aim.targetId != 0 ? aim.targetId : car->GetId();
    SendFire(kxAirStrikeFire_TypeId, &fire, int32_t(sizeof fire));
    m_used = true;
}

void kxCarAirStrike::OnAirStrikeFire(const kxAirStrikeFire& fire, int32_t flag)
{
    // A client may not call the host's strikes.
    if (flag != 0)
        return;
    PlayAtCar("Airstrike_Start.WAV", 500.0f, 2000.0f);
    m_used = true;
    // Without the air strike service the sound and the used mark still happen, but no strike is
    // created.
    if (m_services.airstrikes)
        m_services.airstrikes->Create(Shooter(), fire.targetId);
}
