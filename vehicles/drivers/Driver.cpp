#include "vehicles/drivers/Driver.h"

#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "world/WorldMessages.h"

void kxCarInput::Reset()
{
    throttle = brake = steering = handbrake = 0.0f;
    gear = 0;
    buttons &= ~(kWeaponButtons | kHornHeld | kHornPressed | kBoostHeld);
    buttons |= kDirectSteering;
    aimOrigin = kxVector3();
    aimDirection = kxVector3();
    targetId = 0;
    reserved = 0;
}

kxDriver::kxDriver()
{
    RegisterTypeName(kxCarInput_Type());
    RegisterTypeName(kxRespawnMessage_Type());
}

void kxDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
}

kxPlayer* kxDriver::GetPlayer() const
{
    kxEntity* entity = FindEntityInScene(GetScene() ? GetScene() : m_playerScene, m_playerId);
    return entity && entity->GetTypeId() == kxPlayer::TypeId ? static_cast<kxPlayer*>(entity) : nullptr;
}

kxEntityCamera* kxDriver::GetCamera() const
{
    kxEntity* entity = FindEntityInScene(GetScene(), m_cameraId);
    return entity && entity->GetTypeId() == kxEntityCamera::TypeId ? static_cast<kxEntityCamera*>(entity) : nullptr;
}

kxCar* kxDriver::GetCar() const
{
    kxPlayer* player = GetPlayer();
    return player ? player->FindCar() : nullptr;
}

void kxDriver::AttachPlayer(kxPlayer* player)
{
    m_playerId = player ? player->GetId() : 0;
    if (!player)
        return;
    player->SetDriverId(GetId());
    kxCar* car = player->FindCar();
    player->SetInCar(car != nullptr);
    if (car)
        car->SetOwnerPlayerId(player->GetId());
    if (kxGameCharacter* character = player->GetCharacter())
        character->SetLinks(player->GetId(), GetId(), m_cameraId);
}

void kxDriver::AttachPlayerAndCamera(kxPlayer* player, kxEntityCamera* camera)
{
    AttachPlayer(player);
    m_cameraId = camera ? camera->GetId() : 0;
    if (camera && player)
        camera->BindTarget(player->GetId());
    if (kxGameCharacter* character = player ? player->GetCharacter() : nullptr)
        character->SetLinks(player->GetId(), GetId(), m_cameraId);
}

void kxDriver::AssignCar(kxCar* car)
{
    kxPlayer* player = GetPlayer();
    if (!player)
        return;
    if (kxCar* current = player->FindCar())
        current->ResetControls();
    player->SetCar(car ? car->GetId() : 0);
    if (car)
        car->SetOwnerPlayerId(player->GetId());
}

void kxDriver::AssignCharacter(kxEntity* character)
{
    kxPlayer* player = GetPlayer();
    if (!player)
        return;
    player->SetCharacter(character ? character->GetId() : 0);
    if (kxGameCharacter* walker = player->GetCharacter())
        walker->SetLinks(player->GetId(), GetId(), m_cameraId);
}

void kxDriver::PlaceCar(const kxVector3& position, const kxQuaternion& orientation)
{
    if (kxCar* car = GetCar())
        car->PlaceAt(position, orientation, kxVector3());
}

void kxDriver::MakeOwnPlayer(kxScene& scene)
{
    auto* player = new kxPlayer();
    if (!scene.AddEntity(player))
    {
        delete player;
        return;
    }
    m_playerId = player->GetId();
    m_playerScene = &scene;
}

bool kxDriver::SpawnWithOwnPlayer(int32_t id)
{
    kxPlayer* player = GetPlayer();
    if (!player || !m_playerScene)
        return false;
    if (!(id ? m_playerScene->AddEntityWithId(this, id) : m_playerScene->AddEntity(this)))
        return false;
    player->SetDriverId(GetId());
    if (kxCar* car = player->FindCar())
        car->SetOwnerPlayerId(player->GetId());
    return true;
}

bool kxDriver::RespawnWithoutRider(kxCar& car, float dt)
{
    if (car.GetAttachedEntityId() != 0)
        return false;
    if (car.HasUprightControl())
    {
        m_fallenWait = kFallenRestSeconds;
        if (car.IsOnGround())
        {
            const kxMatrix4 seat = car.GetSeatTransform(true, true, false);
            car.SetRespawnReference(seat.GetTranslation(), seat.Row(2));
        }
        return false;
    }
    if (car.GetHealth() == 0.0f)
        return false;
    if (VectorLength(car.GetVelocity()) >= kFallenRestSpeed)
    {
        m_fallenWait = kFallenRestSeconds;
        return false;
    }
    m_fallenWait -= dt;
    if (m_fallenWait >= 0.0f)
        return false;
    m_fallenWait = kFallenRestSeconds;
    car.HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    return true;
}
