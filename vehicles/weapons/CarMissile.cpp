/*
 * Turns a fire press, a fire message or the death of the car into one kxMissileFire record, and
 * that record into a launched missile. Fire only builds and sends; the launch, its sound and the
 * spent flag belong to OnMissileFire, which SendFire also reaches on this machine. Until m_used is
 * set, OnRender draws the missile pool's own model at the car's launch point.
 */
#include "vehicles/weapons/CarMissile.h"

#include "effects/projectiles/Projectile.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/WorldMessages.h"

kxCarMissile::kxCarMissile(const kxCarWeaponServices& services) : kxCarWeapon(services)
{
    SetHudIcon(kxString("Hud_Missile.KXT"));
}

void kxCarMissile::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxCarWeaponFire_Type(), [](ThisClass& self, const kxCarWeaponFire&) { self.Fire(); });
    map.On(kxMissileFire_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        // The payload arrives as raw bytes, so a record shorter than the struct is dropped before
        // the cast can read past its end.
        if (size >= int32_t(sizeof(kxMissileFire)))
            self.OnMissileFire(*static_cast<const kxMissileFire*>(payload), flag);
    });
}

void kxCarMissile::Attach(kxCar* car, bool sameType)
{
    kxCarWeapon::Attach(car, sameType);
    if (!car)
        return;
    // A launcher can come back from the pool already spent, so each mounting loads it again.
    m_used = false;
    PlayAtCar("Missile_Active.WAV", 100.0f, 250.0f);
}

void kxCarMissile::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)held;
    (void)released;
    (void)unused;
    if (pressed)
        Fire();
}

void kxCarMissile::OnUpdate(const float&)
{
    // An accepted shot sets m_used before Fire returns, because SendFire also handles the record
    // here. Without a driver's aim nothing is sent, and the next update tries again.
    kxCar* car = GetCar();
    // The wreck fires its missile, once, where this machine decides.
    if (car && car->GetHealth() == 0.0f && !m_used && HasAuthority())
        Fire();
}

void kxCarMissile::Fire()
{
    kxMissileFire shot;
    if (!MakeShot(shot))
        return;
    kxWeaponAim aim;
    GetAim(aim);
    // MakeShot has already stored the first target. Targets 7 and 12 give 12 here, while 7 and 0
    // give 7.
    shot.targetId = aim.secondTargetId != 0 ? aim.secondTargetId : aim.targetId;
    SendFire(kxMissileFire_TypeId, &shot, int32_t(sizeof shot));
}

void kxCarMissile::OnMissileFire(const kxMissileFire& shot, int32_t flag)
{
    // A client may not fire the host's weapons.
    if (flag != 0 || !CheckShot(shot))
        return;
    kxCar* car = GetCar();
    if (!car)
        return;
    PlayAtCar("Missile_Start.WAV", 500.0f, 2000.0f);
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, shot.carOrientation);
    const kxVehicleDesc* desc = car->GetDesc();
    // Position and orientation come from the record, not from the car as this machine has it now,
    // so every receiver computes the same start and heading.
    const kxVector3 start = shot.carPosition + desc->missilePoint.Rotated(rotation);
    const kxVector3 heading = desc->missileDirection.Rotated(rotation);
    if (m_services.missiles)
    {
        const kxShooter shooter{car->GetId(), &car->GetChassisBox()};
        if (shot.targetId != 0)
            m_services.missiles->LaunchAtTarget(shooter, start, heading, shot.carSpeed, shot.targetId);
        else
            m_services.missiles->Launch(shooter, shot.aimOrigin, shot.aimDirection, start, heading, shot.carSpeed);
    }
    // Set even when there is no missile pool: the ammunition fraction falls to 0 either way.
    m_used = true;
}

void kxCarMissile::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* model = m_services.missiles ? m_services.missiles->GetModel() : nullptr;
    kxMatrix4 carPlacement;
    if (!model || m_used || !GetDrawnCarFrame(carPlacement))
        return;
    const kxVehicleDesc* desc = GetCar()->GetDesc();
    kxMatrix4 placement;
    BasisFromDirectionWorldUp(desc->missileDirection.Normalized(), placement);
    placement.m[3][0] = desc->missilePoint.x;
    placement.m[3][1] = desc->missilePoint.y;
    placement.m[3][2] = desc->missilePoint.z;
    placement.m[3][3] = 1.0f;
    model->SetFloat(m_services.missiles->GetAlphaVariable(), 0.0f);
    // Row 3 holds the translation, so the placement within the car comes first in the product and
    // the car's own frame second.
    model->DrawAt(placement.Multiplied(carPlacement), pass.pass, pass.style);
}
