#include "vehicles/weapons/CarRocket.h"

#include "effects/projectiles/Projectile.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/WorldMessages.h"

#include <algorithm>

namespace
{
// The model's nose (+Z) turned to the direction, at the point.
kxMatrix4 PointedAt(const kxVector3& direction, const kxVector3& position)
{
    kxMatrix4 matrix;
    BasisFromDirectionWorldUp(direction.Normalized(), matrix);
    matrix.m[3][0] = position.x;
    matrix.m[3][1] = position.y;
    matrix.m[3][2] = position.z;
    matrix.m[3][3] = 1.0f;
    return matrix;
}
} // namespace

kxCarRocket::kxCarRocket(const kxCarWeaponServices& services) : kxCarWeapon(services)
{
    SetHudIcon(kxString("Hud_Rocket.KXT"));
}

void kxCarRocket::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxCarWeaponFire_Type(), [](ThisClass& self, const kxCarWeaponFire&) { self.Fire(); });
    map.On(kxRocketFire_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        if (size >= int32_t(sizeof(kxRocketFire)))
            self.OnRocketFire(*static_cast<const kxRocketFire*>(payload), flag);
    });
}

void kxCarRocket::Attach(kxCar* car, bool sameType)
{
    kxCarWeapon::Attach(car, sameType);
    if (!car)
        return;
    m_tubes.clear();
    for (const kxLaunchPoint& tube : car->GetDesc()->rocketTubes)
        m_tubes.push_back({tube.position, tube.direction, 0.0f});
    m_ammunition = kRocketsPerTube * static_cast<int32_t>(m_tubes.size());
    m_nextTube = 0;
    PlayAtCar("Rocket_Active.WAV", 100.0f, 250.0f);
}

void kxCarRocket::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)held;
    (void)released;
    (void)unused;
    if (pressed && m_ammunition > 0)
        Fire();
}

float kxCarRocket::GetAmmoFraction() const
{
    // A car without tubes has nothing to fire: 0, so that it drops the launcher at once.
    if (m_tubes.empty())
        return 0.0f;
    return static_cast<float>(m_ammunition) / static_cast<float>(kRocketsPerTube * m_tubes.size());
}

void kxCarRocket::OnUpdate(const float& dt)
{
    for (RocketTube& tube : m_tubes)
        tube.reload = std::max(0.0f, tube.reload - dt);
    kxCar* car = GetCar();
    if (!car || car->GetHealth() != 0.0f || m_ammunition == 0)
        return;
    // The wreck's last rocket; on a client the host's shot arrives over the network.
    if (HasAuthority())
        Fire();
    m_ammunition = 0;
}

void kxCarRocket::Fire()
{
    kxRocketFire shot;
    if (!MakeShot(shot))
        return;
    SendFire(kxRocketFire_TypeId, &shot, int32_t(sizeof shot));
}

void kxCarRocket::OnRocketFire(const kxRocketFire& shot, int32_t flag)
{
    // A client may not fire the host's weapons.
    if (flag != 0 || !CheckShot(shot))
        return;
    // 1. The tube in turn; a reloading tube drops the shot.
    if (m_tubes.empty())
        return;
    RocketTube& tube = m_tubes[static_cast<size_t>(m_nextTube) % m_tubes.size()];
    if (tube.reload != 0.0f)
        return;
    // 2. The tube in the world, as the shot saw the car.
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, shot.carOrientation);
    const kxVector3 start = shot.carPosition + tube.position.Rotated(rotation);
    const kxVector3 heading = tube.direction.Rotated(rotation);
    // 3. The launch sound.
    PlayAtCar("Rocket_Start.WAV", 500.0f, 2000.0f);
    // 4. The rocket.
    kxCar* car = GetCar();
    if (m_services.rockets && car)
    {
        const kxShooter shooter{car->GetId(), &car->GetChassisBox()};
        if (shot.targetId != 0)
            m_services.rockets->LaunchAtTarget(shooter, start, heading, shot.carSpeed, shot.targetId);
        else
            m_services.rockets->Launch(shooter, shot.aimOrigin, shot.aimDirection, start, heading, shot.carSpeed);
    }
    // 5. The tube reloads.
    tube.reload = kReloadSeconds;
    ++m_nextTube;
    --m_ammunition;
}

void kxCarRocket::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* model = m_services.rockets ? m_services.rockets->GetModel() : nullptr;
    kxMatrix4 carPlacement;
    if (!model || m_tubes.empty() || !GetDrawnCarFrame(carPlacement))
        return;
    model->SetFloat(m_services.rockets->GetAlphaVariable(), 0.0f);
    // The loaded tubes from the next one on, as many as there are rockets.
    int32_t drawn = 0;
    const size_t count = m_tubes.size();
    for (size_t i = 0; i < count && drawn < m_ammunition; ++i)
    {
        const RocketTube& tube = m_tubes[(static_cast<size_t>(m_nextTube) + i) % count];
        if (tube.reload != 0.0f)
            continue;
        model->DrawAt(PointedAt(tube.direction, tube.position).Multiplied(carPlacement), pass.pass, pass.style);
        ++drawn;
    }
}
