/*
 * Runs the pickups from entering the scene to being taken and coming back. OnSceneAdd fits the
 * sphere round the model's box; a collision with a car calls the kind's Apply and then hides model
 * and sphere together; OnUpdate counts the respawn timer up and shows both again once it is no
 * longer negative. Apply drives that timer by calling StartRespawn, and a kind that returns before
 * the call leaves it alone. The role functions at the top decide which effects this machine
 * carries out.
 */
#include "vehicles/Bonus.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarSpecial.h"
#include "vehicles/weapons/WeaponGiving.h"
#include "world/WorldMessages.h"
#include "world/WorldObject.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

namespace
{
// Borrowed, so the record must outlive its use here; null lets the game screen decide.
const kxBonusRole* g_role = nullptr;

kxBonusRole GameScreenRole()
{
    kxBonusRole role;
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen)
        return role;
    // Offline there is no client, and a host has a server, so both have authority; a client
    // without a server has not.
    role.authority = !screen->GetNetworkClient() || screen->GetNetworkServer();
    kxPlayerRecord* player = screen->GetCurrentGame() ? screen->GetCurrentGame()->GetPlayer() : nullptr;
    if (player)
        if (auto* car = dynamic_cast<kxEntity*>(player->GetCar()))
            role.localCarId = car->GetId();
    return role;
}

const kxBonusRole& CurrentRole()
{
    // Refilled by later calls while no role is set, so the returned reference changes under a
    // caller that keeps it.
    static kxBonusRole fromScreen;
    if (g_role)
        return *g_role;
    fromScreen = GameScreenRole();
    return fromScreen;
}

bool IsLocalCar(const kxCar& car)
{
    // The test for 0 matters: without it a car with id 0 would match the default localCarId when
    // there is no local car.
    return car.GetId() != 0 && car.GetId() == CurrentRole().localCarId;
}
} // namespace

void SetBonusRole(const kxBonusRole* role)
{
    g_role = role;
}

// --- The bonus ---

kxBonus::kxBonus(const kxBonusServices& services) : kxPhysicsSphere(1.0f), m_services(services)
{
    SetCategoryBits(kCategory);
    SetCollideBits(kCollide);
    SetFlags(FlagNonSolid | FlagTestsNonSolid);
    SetOwner(this);
}

kxBonus::~kxBonus()
{
    SetOwner(nullptr);
}

const kxBonusRole& kxBonus::Role()
{
    return CurrentRole();
}

void kxBonus::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxGameReset_Type(), [](ThisClass& self) { self.OnGameReset(); });
    map.On(kxSceneAdd_Type(), [](ThisClass& self) { self.OnSceneAdd(); });
    map.On(kxSceneDel_Type(), [](ThisClass& self) { self.OnSceneDel(); });
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnCollision>(kxCollision_Type());
}

// Model and sphere change together, so a bonus that is not seen cannot be taken.
void kxBonus::Show(bool shown)
{
    if (m_object)
        m_object->hidden = shown ? 0 : 1;
    if (shown)
        Enable();
    else
        Disable();
}

void kxBonus::OnGameReset()
{
    Show(true);
}

void kxBonus::OnSceneAdd()
{
    m_respawnTimer = 0.0f;
    if (!m_object)
        return;
    // Pickups are seen only from a car.
    m_object->hiddenOnFoot = 1;
    m_position = m_object->GetPosition();
    // Half the box's diagonal, so the sphere reaches its corners: half extents (3, 4, 12) give 13.
    SetRayLength(VectorLength(m_object->worldBox.halfExtents));
    SetPosition(m_object->worldBox.centre);
    if (m_services.physics)
        AddToWorld(m_services.physics);
}

void kxBonus::OnSceneDel()
{
    if (m_services.physics && HasFlags(FlagInWorld))
        RemoveFromWorld(m_services.physics);
}

void kxBonus::OnUpdate(const float& dt)
{
    // Runs from -20 up to 0 after a pickup. While it is not negative, Show(true) is repeated at
    // every update, which also brings back a bonus whose Apply returned early.
    m_respawnTimer += dt;
    if (m_respawnTimer >= 0.0f)
        Show(true);
}

void kxBonus::OnCollision(kxCollision& collision)
{
    // A bonus already taken in this step is disabled, so a second car touching it gets nothing.
    if (!IsEnabled() || !collision.otherObject)
        return;
    // Only cars take bonuses.
    auto* car = dynamic_cast<kxCar*>(collision.otherObject->GetOwner());
    if (!car)
        return;
    Apply(*car);
    Show(false);
}

void kxBonus::PlayAt(const kxCar& car, const char* sound) const
{
    if (!m_services.audio)
        return;
    const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
    m_services.audio->PlaySound3D(kxString(sound), car.GetPosition(), 100.0f, 250.0f, volume, nullptr);
}

// --- The kinds ---

void kxFuelBonus::Apply(kxCar& car)
{
    PlayAt(car, "Fuel.WAV");
    if (Role().authority)
        car.AddBoost(0.25f);
    StartRespawn();
}

void kxCashBonus::Apply(kxCar& car)
{
    if (!IsLocalCar(car))
        return;
    PlayAt(car, "Cash.WAV");
    if (kxGameServices* services = GetCarWeaponServices())
        services->AddProfileCash(10);
    StartRespawn();
}

void kxTrapBonus::Apply(kxCar& car)
{
    if (kxGameServices* services = GetCarWeaponServices())
        services->CreateExplosion(0, GetBonusPosition(), kxVector3(0.0f, 1.0f, 0.0f), 0, car.GetId());
    StartRespawn();
}

std::unique_ptr<kxBonus> kxRandomBonus::MakeOutcome(int32_t outcome) const
{
    switch (outcome)
    {
    case 0:
        return std::make_unique<kxFuelBonus>(m_services);
    case 1:
        return std::make_unique<kxRepairBonus>(m_services);
    case 2:
        return std::make_unique<kxWeaponBonus>(m_services, 0);
    case 3:
        return std::make_unique<kxRockBonus>(m_services);
    case 4:
    case 5:
    case 6:
    case 7:
        // Outcomes 4 to 7 become weapon types 1 to 4: outcome 5 gives type 2, the rocket.
        return std::make_unique<kxWeaponBonus>(m_services, outcome - 3);
    case 8:
        return std::make_unique<kxTrapBonus>(m_services);
    case 9:
        return std::make_unique<kxWeaponBonus>(m_services, 5);
    default:
        return nullptr;
    }
}

void kxRandomBonus::Apply(kxCar& car)
{
    std::unique_ptr<kxBonus> outcome = MakeOutcome(kxRand() % 10);
    // The temporary bonus never enters a scene: it stands where this one does.
    outcome->SetBonusPosition(GetBonusPosition());
    outcome->Apply(car);
    // Starts this bonus's own timer; the temporary one's is lost with it. So a repair drawn for a
    // wrecked car still costs the full 20 seconds.
    StartRespawn();
}

void kxRepairBonus::Apply(kxCar& car)
{
    if (car.GetHealth() == 0.0f)
        return;
    PlayAt(car, "Repair.WAV");
    if (Role().authority)
        car.SetHealth(car.GetMaxHealth());
    StartRespawn();
}

void kxRespectBonus::Apply(kxCar& car)
{
    if (!IsLocalCar(car))
        return;
    PlayAt(car, "Respect.WAV");
    if (kxGameServices* services = GetCarWeaponServices())
        services->AddProfileRespect(10);
    StartRespawn();
}

void kxRockBonus::Apply(kxCar& car)
{
    if (Role().authority)
        if (auto* rock = dynamic_cast<kxCarSpecial*>(GiveCarWeapon(car, kxWeaponKind::Rock, 0)))
            rock->TurnOn();
    StartRespawn();
}

void kxWeaponBonus::Apply(kxCar& car)
{
    static constexpr kxWeaponKind kKinds[] = {kxWeaponKind::Mine,    kxWeaponKind::Missile, kxWeaponKind::Rocket,
                                              kxWeaponKind::MiniGun, kxWeaponKind::Flamer,  kxWeaponKind::AirStrike};
    // An unknown type such as 6 is logged and gives nothing, but the pickup still counts as taken.
    if (m_weaponType < 0 || m_weaponType >= int32_t(std::size(kKinds)))
        kxLog::Print("Unknown weapon!");
    else if (Role().authority)
        GiveCarWeapon(car, kKinds[m_weaponType], 0);
    StartRespawn();
}
