/*
 * Drops mines behind the car, from the buttons or from a mission message. Both ways lead to Drop,
 * which works out the launch, sends it as a kxMineFire and takes one mine off the load. OnMineFire
 * receives that record, checks it, plays the sound and creates the mine.
 */
#include "vehicles/weapons/CarMine.h"

#include "effects/projectiles/Charge.h"
#include "engine/core/Random.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"

#include <algorithm>
#include <cstring>

kxCarMine::kxCarMine(const kxCarWeaponServices& services) : kxCarWeapon(services)
{
    SetHudIcon(kxString("Hud_Mine.KXT"));
}

void kxCarMine::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnCarWeaponFire>(kxCarWeaponFire_Type());
    map.On(kxMineFire_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        if (size < int32_t(sizeof(kxMineFire)))
            return;
        kxMineFire drop;
        std::memcpy(&drop, payload, sizeof drop);
        self.OnMineFire(drop, flag);
    });
}

void kxCarMine::Attach(kxCar* car, bool sameType)
{
    kxCarWeapon::Attach(car, sameType);
    // Losing the car leaves the count as it was; only a new car refills it.
    if (!car)
        return;
    m_mines = kMines;
    m_charge = 0.0f;
    m_armed = false;
    m_mineOption = 1.0f;
    PlayAtCar("Mine_Active.WAV", 100.0f, 250.0f);
}

void kxCarMine::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)released;
    (void)unused;
    if (m_mines == 0)
        return;
    // Arming comes before the drop test, so one call with both held and pressed arms and drops at
    // once.
    if (held)
    {
        m_armed = true;
        m_charge = 0.0f;
    }
    // Draws below zero are cut off: -0.1 gives 1.0, while 0.2 gives 1.2.
    if (m_armed && pressed)
        Drop(std::max(1.0f + RandomRange(-0.25f, 0.25f), 1.0f));
}

void kxCarMine::OnCarWeaponFire(const kxCarWeaponFire& fire)
{
    if (fire.value == 1)
        Drop(1.0f);
}

void kxCarMine::Drop(float value)
{
    kxCar* car = GetCar();
    if (!car || m_mines < 1)
        return;
    // Out of the back of the car, backwards at 150 units a second and up at 26 to 50.
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car->GetOrientation());
    kxMineFire drop;
    drop.position = car->GetPosition() + car->GetDesc()->minePoint.Rotated(rotation);
    const float up = RandomRange(25.0f, 1.0f) + 25.0f;
    // The throw is added to the car's own motion. For a level car facing -Z at 400 units a second
    // and a draw of 10, the mine gets (0, 35, -250).
    drop.velocity = car->GetVelocity() + kxVector3{0.0f, up, 150.0f}.Rotated(rotation);
    drop.value = value;
    SendFire(kxMineFire_TypeId, &drop, int32_t(sizeof drop));
    --m_mines;
    m_armed = false;
}

void kxCarMine::OnMineFire(const kxMineFire& drop, int32_t flag)
{
    // A client may not drop the host's mines.
    if (flag != 0 || !CheckDrop(drop))
        return;
    PlayAtCar("MineFire.WAV", 100.0f, 250.0f);
    if (m_services.mines)
        m_services.mines->Create(Shooter(), drop.position, drop.velocity, drop.value, m_mineOption);
}
