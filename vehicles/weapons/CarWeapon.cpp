/*
 * Carries what the car weapons share: mounting and return to the pool, building and sending fire
 * records, and checking the records before they are acted on. A shot starts in MakeShot, which
 * copies the car's state and the driver's aim; SendFire passes it to the peers and then to the
 * weapon's own handler. The handlers call the Check functions first, so a bad position, rotation
 * or speed is refused before it reaches an effect.
 */
#include "vehicles/weapons/CarWeapon.h"

#include "effects/projectiles/Projectile.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/CarWeaponPools.h"
#include "world/game/GameScreen.h"

#include <cmath>

// The records are sent as raw structs, so changing the layout of one changes what goes over the
// network too.
void RegisterWeaponNetMessages()
{
    RegisterNetMessage(kxRocketFire_TypeId, int32_t(sizeof(kxRocketFire)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxMissileFire_TypeId, int32_t(sizeof(kxMissileFire)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxMineFire_TypeId, int32_t(sizeof(kxMineFire)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxMiniGunFire_TypeId, int32_t(sizeof(kxMiniGunFire)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxMiniGunData_TypeId, int32_t(sizeof(kxMiniGunData)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxFlamerFire_TypeId, int32_t(sizeof(kxFlamerFire)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxAirStrikeFire_TypeId, int32_t(sizeof(kxAirStrikeFire)), KX_NET_FROM_HOST);
}

kxCarWeapon::kxCarWeapon(const kxCarWeaponServices& services) : m_services(services) {}

kxCarWeapon::~kxCarWeapon() = default;

void kxCarWeapon::Attach(kxCar* car, bool sameType)
{
    (void)sameType;
    // Cleared before the return to the pool, so a waiting weapon points at no car. An override
    // that calls this with no car must stop afterwards, as the weapon may already be free for
    // reuse.
    m_car = car;
    if (!car)
        ReturnToPool();
}

void kxCarWeapon::OnFireButtons(bool held, bool pressed, bool released, int32_t unused)
{
    (void)held;
    (void)pressed;
    (void)released;
    (void)unused;
}

void kxCarWeapon::ReturnToPool()
{
    // Scene first, then pool: a released weapon must not still be an entity of the old scene when
    // it is taken again.
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
    if (m_pools)
        m_pools->Release(this);
}

void kxCarWeapon::SetHudIcon(const kxString& fileName)
{
    // The first icon loaded stays for the weapon's life; later calls change nothing.
    if (m_services.video && !m_hudIcon)
        m_hudIcon.reset(m_services.video->LoadTexture(fileName));
}

void kxCarWeapon::SendFire(int32_t typeId, void* record, int32_t size)
{
    // The peers are served first, so whatever the local handler sends in turn follows the shot.
    // The handler gets flag 0, the mark of a record that did not come from a client.
    SendFireToPeers(typeId, record, size);
    HandleMessage(typeId, record, size, 0);
}

void kxCarWeapon::SendFireToPeers(int32_t typeId, void* record, int32_t size)
{
    if (m_car)
        if (kxServerScene* host = m_car->GetNetworkServer())
            host->SendFrame(GetId(), typeId, record, size, 0);
}

bool kxCarWeapon::GetAim(kxWeaponAim& aim) const
{
    return m_car && m_car->GetDriverAim(aim);
}

bool kxCarWeapon::MakeShot(kxRocketFire& shot) const
{
    kxWeaponAim aim;
    if (!GetAim(aim))
        return false;
    shot.carPosition = m_car->GetPosition();
    shot.carOrientation = m_car->GetOrientation();
    shot.carSpeed = VectorLength(m_car->GetVelocity());
    shot.aimOrigin = aim.origin;
    // The limit below raises only y and does not normalise again: (0.6, -0.5, 0.6) becomes (0.6,
    // -0.01, 0.6), a flatter line with the same x and z.
    shot.aimDirection = aim.direction;
    // Shots never dive more steeply than this.
    if (shot.aimDirection.y < -0.01f)
        shot.aimDirection.y = -0.01f;
    shot.targetId = aim.targetId;
    return true;
}

void kxCarWeapon::PlayAtCar(const char* fileName, float innerRange, float outerRange) const
{
    if (!m_services.audio || !m_car)
        return;
    const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
    m_services.audio->PlaySound3D(kxString(fileName), m_car->GetPosition(), innerRange, outerRange, volume, nullptr);
}

bool kxCarWeapon::HasAuthority() const
{
    // False only when the screen has a client scene; with no screen at all the weapon decides for
    // itself.
    kxGameScreen* screen = kxGameScreen::Get();
    return !screen || !screen->GetClientScene();
}

kxShooter kxCarWeapon::Shooter() const
{
    if (!m_car)
        return {};
    return {m_car->GetId(), &m_car->GetChassisBox()};
}

namespace
{
// Speeds beyond anything the game fires.
constexpr float kMaxShotSpeed = 100000.0f;

bool IsSpeed(float speed)
{
    return speed >= 0.0f && speed <= kMaxShotSpeed; // false for NaN
}
} // namespace

bool kxCarWeapon::InWorld(const kxVector3& position) const
{
    // Without a physics world there are no bounds to ask, so a fixed margin takes their place.
    return m_services.physics ? m_services.physics->HoldsPosition(position)
                              : IsWithin(position, kxPhysicsWorld::kPositionMargin);
}

bool kxCarWeapon::IsAimDirection(const kxVector3& direction)
{
    return IsWithin(direction, kxProjectilePool::kMaxLineLength);
}

bool kxCarWeapon::Refuse(const char* reason)
{
    // The false result lets a check report and reject in one return statement.
    RefusePeerFrame(reason);
    return false;
}

bool kxCarWeapon::CheckShot(const kxRocketFire& shot)
{
    // A zero direction means there is no aim line, so its origin need only be finite. With a
    // direction, the origin must also lie in the world.
    const bool aimed = shot.aimDirection != kxVector3::Zero;
    if (!InWorld(shot.carPosition) || !IsFinite(shot.aimOrigin) || (aimed && !InWorld(shot.aimOrigin)))
        return Refuse("shot fired from outside the world");
    // The handlers turn this into a rotation matrix, and a quaternion of another length would
    // distort the launch point and heading.
    if (!IsUnitQuaternion(shot.carOrientation))
        return Refuse("shot whose car orientation is not a unit quaternion");
    if (!IsSpeed(shot.carSpeed) || !IsAimDirection(shot.aimDirection))
        return Refuse("shot with a speed or an aim out of range");
    return true;
}

bool kxCarWeapon::CheckDrop(const kxMineFire& drop)
{
    if (!InWorld(drop.position))
        return Refuse("mine dropped outside the world");
    // Finite components can still give a length that overflows to infinity, which IsSpeed refuses.
    if (!IsFinite(drop.velocity) || !IsSpeed(VectorLength(drop.velocity)) || !std::isfinite(drop.value))
        return Refuse("mine with a speed or a value out of range");
    return true;
}

bool kxCarWeapon::CheckAim(const kxMiniGunData& aim)
{
    const bool aimed = aim.aimDirection != kxVector3::Zero;
    if (!IsFinite(aim.aimOrigin) || (aimed && !InWorld(aim.aimOrigin)) || !IsAimDirection(aim.aimDirection))
        return Refuse("aim from outside the world or along no direction");
    return true;
}

bool kxCarWeapon::GetDrawnCarFrame(kxMatrix4& frame) const
{
    // On false the frame is left untouched, so callers must not draw with it.
    if (!m_car || !m_car->IsVisible())
        return false;
    frame = m_car->GetSeatTransform(true, true, false);
    return true;
}
