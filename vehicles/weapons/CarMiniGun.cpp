/*
 * Fires a spinning gun whose bullets, shells, sounds and muzzle flash all depend on one value,
 * m_spin. Buttons and messages only set m_firing; OnUpdate turns that into spin, and above
 * kFiringSpin it calls Shoot. The order inside OnUpdate matters: ReplicateAim refreshes m_aim and
 * SpinSounds clears the accumulators before Shoot uses them. OnRender only draws, from the deploy,
 * spin and barrel angle that OnUpdate left behind.
 */
#include "vehicles/weapons/CarMiniGun.h"

#include "effects/debris/Shell.h"
#include "effects/debris/ShellSensor.h"
#include "effects/projectiles/Bullet.h"
#include "engine/core/Random.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "render/StaticMesh.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/WorldMessages.h"

#include <algorithm>
#include <cstring>

namespace
{
// An ejection: a unit vector out of the gun's right-hand side and up, scattered by the spread,
// at 100 units a second, in the car's rotation.
kxVector3 Ejection(const kxMatrix4& rotation, float scatter)
{
    // Without scatter the direction is (0.5, 1, 0), mostly up and a little to the right. It is
    // normalized after the scatter, so the speed stays at 100.
    const float x = 0.5f + RandomRange(-scatter, scatter);
    const float y = 1.0f + RandomRange(-scatter, scatter);
    const float z = RandomRange(-scatter, scatter);
    return kxVector3{x, y, z}.Normalized().Rotated(rotation) * 100.0f;
}
} // namespace

kxCarMiniGun::kxCarMiniGun(const kxCarWeaponServices& services) : kxCarWeapon(services)
{
    SetHudIcon(kxString("Hud_ChainGun.KXT"));
    m_startSound =
        CreateOwnedSound(services.audio, kxString("Chain_Start.WAV"), 500.0f, 2000.0f, services.effectsGroup);
    m_fireLoop = CreateOwnedSound(services.audio, kxString("Chain_Fire.WAV"), 500.0f, 2000.0f, services.effectsGroup);
    m_endSound = CreateOwnedSound(services.audio, kxString("Chain_End.WAV"), 500.0f, 2000.0f, services.effectsGroup);
    // Without video there is no model, and OnRender returns early.
    if (services.video)
    {
        m_model = std::make_unique<kxStaticMeshInstance>(services.video, kxString("Models\\Chaingun.KXM"), kxString());
        m_model->SetParent(services.worldParams);
        m_alphaVariable = m_model->GetShaderVariable(kxString("AlphaFader"), 0, false);
    }
}

kxCarMiniGun::~kxCarMiniGun()
{
    ReleaseShellSensor();
}

void kxCarMiniGun::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnCarWeaponFire>(kxCarWeaponFire_Type());
    map.On(kxMiniGunFire_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        if (size >= int32_t(sizeof(kxMiniGunFire)))
            self.OnMiniGunFire(*static_cast<const kxMiniGunFire*>(payload), flag);
    });
    // The record is copied out of the payload before use, and only when the payload is large
    // enough to hold it.
    map.On(kxMiniGunData_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        if (size >= int32_t(sizeof(kxMiniGunData)))
        {
            kxMiniGunData aim;
            std::memcpy(&aim, payload, sizeof aim);
            self.OnMiniGunData(aim, flag);
        }
    });
}

void kxCarMiniGun::Attach(kxCar* car, bool sameType)
{
    // The loop and the shell sensor are given up here, because OnUpdate returns early without a
    // car and would not end them.
    if (!car)
    {
        if (m_fireLoop)
            m_fireLoop->Stop();
        ReleaseShellSensor();
        kxCarWeapon::Attach(nullptr, sameType);
        return;
    }
    kxCarWeapon::Attach(car, sameType);
    m_bulletsLeft = kBullets;
    m_firing = false;
    m_deploy = m_spin = 0.0f;
    m_bulletAccumulator = m_shellAccumulator = 0.0f;
    // Each attach puts these two back to their defaults, so a SetSpread call has to come after
    // Attach to last.
    m_spread = 1.0f;
    m_bulletOption = 0.005f;
    // A fresh gun of the kind the car had, handed over quietly, makes no pick-up sound.
    if (!(sameType && quietRearm))
        PlayAtCar("Chain_Active.WAV", 100.0f, 250.0f);
}

void kxCarMiniGun::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)pressed;
    (void)released;
    (void)unused;
    kxCar* car = GetCar();
    // Buttons do nothing on a wreck or an empty gun.
    if (!car || car->GetHealth() == 0.0f || m_bulletsLeft == 0)
        return;
    if (held)
        StartFiring();
    else
        StopFiring();
}

float kxCarMiniGun::GetAmmoFraction() const
{
    return static_cast<float>(m_bulletsLeft) / static_cast<float>(kBullets);
}

void kxCarMiniGun::SetSpread(float spread, float bulletOption)
{
    m_spread = spread;
    // Shoot only tests this for being non-zero; its size makes no difference there.
    m_bulletOption = bulletOption;
}

void kxCarMiniGun::SendTrigger(bool firing)
{
    kxMiniGunFire fire;
    fire.firing = firing ? 1 : 0;
    SendFire(kxMiniGunFire_TypeId, &fire, int32_t(sizeof fire));
}

void kxCarMiniGun::StartFiring()
{
    if (m_firing)
        return;
    // Sent before m_firing is set, because OnMiniGunFire plays the start sound only on a gun that
    // is not firing yet.
    SendTrigger(true);
    m_firing = true;
}

void kxCarMiniGun::StopFiring()
{
    if (!m_firing)
        return;
    SendTrigger(false);
    m_firing = false;
}

void kxCarMiniGun::OnCarWeaponFire(const kxCarWeaponFire& fire)
{
    const bool on = fire.value == 1;
    // Sends on every message, without the check for a change that StartFiring and StopFiring make.
    SendTrigger(on);
    m_firing = on;
}

void kxCarMiniGun::OnMiniGunFire(const kxMiniGunFire& fire, int32_t flag)
{
    // A client may not pull the host's triggers.
    if (flag != 0)
        return;
    // The start sound belongs to the change from idle to firing, so a repeated 1 is ignored.
    // Values other than 0 and 1 change nothing.
    if (fire.firing == 1 && !m_firing)
    {
        PlaceAtCar(m_startSound.get());
        if (m_startSound)
            m_startSound->Play(false);
        m_firing = true;
    }
    else if (fire.firing == 0)
        m_firing = false;
}

void kxCarMiniGun::OnMiniGunData(const kxMiniGunData& aim, int32_t flag)
{
    // A refused aim leaves the last accepted one in m_aim.
    if (flag != 0 || !CheckAim(aim))
        return;
    m_aim = aim;
}

void kxCarMiniGun::PlaceAtCar(kxSoundChannel* sound) const
{
    if (sound && GetCar())
        sound->SetPosition(GetCar()->GetPosition());
}

void kxCarMiniGun::ReleaseShellSensor()
{
    if (!m_shellSensor)
        return;
    m_shellSensor->Release();
    // Cleared so that a second call does nothing, since several paths release the sensor.
    m_shellSensor = nullptr;
}

void kxCarMiniGun::OnUpdate(const float& dt)
{
    kxCar* car = GetCar();
    if (!car)
        return;
    // 1. Out of the body.
    m_deploy = std::min(m_deploy + dt, 1.0f);
    // 2. A wreck stops firing.
    if (car->GetHealth() == 0.0f)
        m_firing = false;
    // 3. Spin up while firing, down toward rest otherwise.
    const float previousSpin = m_spin;
    // Spinning up takes one second. Spinning down removes a share of what is left: with updates of
    // 0.05 s it goes 1.0, 0.8, 0.64. The inner clamp keeps an update longer than 0.25 s from
    // overshooting zero.
    m_spin = m_firing ? m_spin + dt : m_spin + (0.0f - m_spin) * std::clamp(4.0f * dt, 0.0f, 1.0f);
    m_spin = std::clamp(m_spin, 0.0f, 1.0f);
    // 4. The aim to the peers and to itself.
    ReplicateAim(dt);
    // 5. Loop and end sounds at the firing threshold.
    SpinSounds(previousSpin);
    // 6.-7. Bullets, shells and the muzzle flicker.
    if (m_spin > kFiringSpin)
    {
        Shoot(dt);
        // While firing, the flash flips between shown and hidden every 25 to 75 milliseconds.
        m_flickerTimer -= dt;
        if (m_flickerTimer <= 0.0f)
        {
            m_muzzle = !m_muzzle;
            m_flickerTimer = RandomRange(0.025f, 0.075f);
        }
    }
    // 8. The barrels turn 25 times a second at full spin.
    m_barrelAngle += 2.0f * kxPi * dt * m_spin * 25.0f;
    PlaceAtCar(m_fireLoop.get());
}

void kxCarMiniGun::ReplicateAim(float dt)
{
    // Counts down even while the gun rests, so after a long enough pause the first new aim goes to
    // the peers at once.
    m_aimSendTimer -= dt;
    kxWeaponAim aim;
    if (m_spin == 0.0f || !GetAim(aim))
        return;
    kxMiniGunData record;
    record.aimOrigin = aim.origin;
    record.aimDirection = aim.direction;
    if (GetCar()->GetNetworkServer() && m_aimSendTimer < 0.0f)
    {
        SendFireToPeers(kxMiniGunData_TypeId, &record, int32_t(sizeof record));
        m_aimSendTimer = kAimSendInterval;
    }
    // The gun hears its own aim every update, not only when the peers are due one, and through the
    // same check in OnMiniGunData.
    HandleMessage(kxMiniGunData_TypeId, &record, int32_t(sizeof record), 0);
}

void kxCarMiniGun::SpinSounds(float previousSpin)
{
    // Comparing the spin before and after the step catches the crossing itself, so the loop starts
    // once and not on every update above the threshold.
    if (previousSpin < kFiringSpin && m_spin >= kFiringSpin)
    {
        if (m_fireLoop)
            m_fireLoop->Play(true);
        // Both start from zero, so the first bullet and the first shell sensor come in the update
        // that crosses the threshold.
        m_bulletAccumulator = m_shellAccumulator = 0.0f;
    }
    else if (previousSpin > kFiringSpin && m_spin <= kFiringSpin)
    {
        if (m_fireLoop)
            m_fireLoop->Stop();
        PlaceAtCar(m_endSound.get());
        if (m_endSound)
            m_endSound->Play(false);
        ReleaseShellSensor();
    }
}

void kxCarMiniGun::Shoot(float dt)
{
    kxCar* car = GetCar();
    // a. Both kinds of output accumulate with the spin.
    m_bulletAccumulator += m_spin * dt;
    // Scaling by the spin makes the rate follow the barrels: about 100 bullets and 4 shell sensors
    // a second at full spin, half that at half spin.
    m_shellAccumulator += m_spin * dt;
    // b. The deployed muzzle and the barrel's direction.
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car->GetOrientation());
    const kxVector3 gun = car->GetPosition() + car->GetDesc()->chaingunTip.Rotated(rotation);
    const kxVector3 barrel = kxVector3{0.0f, 0.0f, -1.0f}.Rotated(rotation);
    // c. A new shell sensor every quarter second.
    while (m_shellAccumulator >= 0.0f)
    {
        // The gun holds one sensor at a time, so the old one is released before its replacement is
        // made.
        ReleaseShellSensor();
        if (m_services.shellSensors)
            m_shellSensor = m_services.shellSensors->Create(gun, Ejection(rotation, 0.125f));
        m_shellAccumulator -= 0.25f;
    }
    // d. The bullets, each with a shell.
    kxWeaponAim aim;
    // Without an aim there are no bullets or shells, though the sensors above are still renewed.
    if (!GetAim(aim))
        return;
    const kxShooter shooter = Shooter();
    // A driver that aims nowhere (a human player's car carries no aim) gives no shot line: the
    // bullets leave the muzzle along the barrels, not from the world's origin.
    const bool aimed = aim.direction.LengthSquared() > 0.0f;
    // m_aim was refreshed by ReplicateAim earlier in the same update.
    const kxVector3 shotOrigin = aimed ? m_aim.aimOrigin : gun;
    const kxVector3 shotDirection = aimed ? aim.direction : barrel;
    while (m_bulletAccumulator >= 0.0f)
    {
        const float jx = RandomRange(-0.025f, 0.025f);
        const float jy = RandomRange(-0.008333334f, 0.008333334f);
        const float jz = RandomRange(-0.025f, 0.025f);
        // The same jitter bends both the shot line and the line from the muzzle, so the two stay
        // in step. It is added in world axes, with a third as much scatter on Y as on X and Z.
        const kxVector3 jitter = kxVector3{jx, jy, jz} * m_spread;
        if (m_services.bullets)
            m_services.bullets->Create(shooter, shotOrigin, (shotDirection + jitter).Normalized(), gun,
                                       (barrel + jitter).Normalized(), m_bulletOption != 0.0f, 1.0f);
        const kxVector3 velocity = Ejection(rotation, 0.25f);
        const float sx = RandomRange(-10.0f, 10.0f);
        const float sy = RandomRange(-10.0f, 10.0f);
        const float sz = RandomRange(-10.0f, 10.0f);
        if (m_services.shells)
            m_services.shells->Create(gun, kxQuaternion(), velocity, {sx, sy, sz}, m_shellSensor);
        // Several bullets can leave in one update. From zero, 0.025 s at full spin fires at 0.025,
        // 0.015 and 0.005, then carries -0.005 over to the next update.
        m_bulletAccumulator -= 0.01f;
        m_bulletsLeft = std::max(m_bulletsLeft - 1, 0);
    }
}

void kxCarMiniGun::OnRender(const kxRenderPass& pass)
{
    kxMatrix4 carPlacement;
    if (!m_model || !GetDrawnCarFrame(carPlacement))
        return;
    // The barrel nodes, found once.
    std::vector<MeshNode>& nodes = m_model->GetNodes();
    if (!m_nodesFound)
    {
        m_nodesFound = true;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const bool rotate = nodes[i].name == kxString("vulcan_rotate");
            const bool flame = nodes[i].name == kxString("vulcan_flame");
            // Keeps the node's index and rest rotation, so later frames need no search by name.
            if (rotate || flame)
                m_turningNodes.push_back({i, nodes[i].rotation, flame});
        }
    }
    for (const TurningNode& node : m_turningNodes)
    {
        const float angle = node.flame ? RandomRange(0.0f, 2.0f * kxPi) : m_barrelAngle;
        // Built from the rest rotation each time, so turns do not pile up on the node. Flame nodes
        // take a new random angle at every draw.
        nodes[node.index].rotation = MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisZ, angle), node.rest);
    }
    // Between the stowed and the deployed point, in the car's frame.
    const kxVehicleDesc* desc = GetCar()->GetDesc();
    // A quarter second after attaching, m_deploy is 0.25 and the gun has moved a quarter of the
    // way out.
    const kxVector3 local = desc->chaingunPoint + (desc->chaingunTip - desc->chaingunPoint) * m_deploy;
    kxMatrix4 placement;
    placement.m[3][0] = local.x;
    placement.m[3][1] = local.y;
    placement.m[3][2] = local.z;
    // The flash shows only while the gun is above the firing threshold and the flicker is in its
    // on half.
    m_model->SetFloat(m_alphaVariable, m_spin > kFiringSpin && m_muzzle ? 1.0f : 0.0f);
    m_model->DrawAt(placement.Multiplied(carPlacement), pass.pass, pass.style);
}
