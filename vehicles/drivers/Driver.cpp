/*
 * A driver is tied to its player record, camera, car and character by ids that are looked up again
 * on each use, so an entity that has gone gives null instead of a stale pointer. The car hangs on
 * the player, not on the driver: GetCar goes through GetPlayer. The attach and assign methods
 * write the links on both sides. A driver with its own player calls MakeOwnPlayer before
 * SpawnWithOwnPlayer. The two respawn methods keep timers between calls and end in the same
 * respawn message to the car.
 */
#include "vehicles/drivers/Driver.h"

#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "world/NodeGraphs.h"
#include "world/WorldMessages.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cmath>

namespace
{
// Where a point lies against the streets of a road graph: its level distance from the nearest
// street's middle line and the height of that street there. None without a linked node.
struct StreetDistance
{
    bool found = false;
    float distance = 0.0f;
    float height = 0.0f;
};

// Each link is treated as a straight segment seen from above, and the point is projected onto it;
// height plays no part in which street is nearest.
StreetDistance DistanceFromStreets(const std::vector<RoadNode>& graph, const kxVector3& point)
{
    StreetDistance best;
    for (const RoadNode& node : graph)
        for (int32_t link : node.links)
        {
            // A link that is negative or past the end of the graph names no node and is skipped.
            if (link < 0 || size_t(link) >= graph.size())
                continue;
            const kxVector3 a = node.position, b = graph[size_t(link)].position;
            const float dx = b.x - a.x, dz = b.z - a.z;
            const float lengthSquared = dx * dx + dz * dz;
            // For a street from (0, 0) to (100, 0) and a point at (30, 40), t is 0.3 and the
            // distance 40; with end heights 10 and 20 the street is 13 high there. Two nodes at
            // the same spot would divide by zero, so t is 0. The clamp measures a point beyond an
            // end to that end.
            float t = lengthSquared > 0.0f ? ((point.x - a.x) * dx + (point.z - a.z) * dz) / lengthSquared : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float px = a.x + dx * t - point.x, pz = a.z + dz * t - point.z;
            const float distance = std::sqrt(px * px + pz * pz);
            if (!best.found || distance < best.distance)
                best = {true, distance, a.y + (b.y - a.y) * t};
        }
    return best;
}

const std::vector<RoadNode>* StreetGraph()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen)
        return nullptr;
    const kxNodeGraphs& graphs = screen->GetWorld().GetGraphs();
    // The traffic graph stands in when there is no road graph. The pointer leads into the game
    // screen's world and holds only as long as that does.
    return graphs.road.empty() ? &graphs.traffic : &graphs.road;
}
} // namespace

void kxCarInput::Reset()
{
    throttle = brake = steering = handbrake = 0.0f;
    gear = 0;
    // Only the weapon, horn and boost bits are cleared; other bits in buttons survive the reset.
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
    // Before the driver joins a scene it has none to search, so the scene its own player was added
    // to is used. SpawnWithOwnPlayer relies on this.
    kxEntity* entity = FindEntityInScene(GetScene() ? GetScene() : m_playerScene, m_playerId);
    // The type is checked before the cast, so an id that belongs to another kind of entity gives
    // null.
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
    // The player and the car store ids, so driver and player should both have theirs by now. Null
    // only forgets the player; its own links are not touched.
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
    // AttachPlayer has already linked the character, but with the previous camera id; this second
    // call hands it the new one.
    if (kxGameCharacter* character = player ? player->GetCharacter() : nullptr)
        character->SetLinks(player->GetId(), GetId(), m_cameraId);
}

void kxDriver::AssignCar(kxCar* car)
{
    kxPlayer* player = GetPlayer();
    if (!player)
        return;
    // The old car's controls are reset before SetCar, because afterwards FindCar no longer leads
    // to it and it would keep its last throttle.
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
    // The new id is stored first, so this finds the new character; the links are skipped if it is
    // not a kxGameCharacter.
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
    // If the scene refuses the player, it is deleted here and the driver stays without one, which
    // makes SpawnWithOwnPlayer return false.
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
    // The driver's id is passed on only after it has joined the scene under it.
    player->SetDriverId(GetId());
    if (kxCar* car = player->FindCar())
        car->SetOwnerPlayerId(player->GetId());
    return true;
}

// True only on the update that sends the respawn message. A car with an attached entity is left
// alone, and the wait does not run down.
bool kxDriver::RespawnWithoutRider(kxCar& car, float dt)
{
    if (car.GetAttachedEntityId() != 0)
        return false;
    // While the car is upright the wait is kept full, and on the ground its pose is saved, so the
    // respawn reference is the last place where it stood properly.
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
    // A fallen car that is still sliding starts its wait afresh; only time spent nearly at rest
    // counts.
    if (VectorLength(car.GetVelocity()) >= kFallenRestSpeed)
    {
        m_fallenWait = kFallenRestSeconds;
        return false;
    }
    m_fallenWait -= dt;
    if (m_fallenWait >= 0.0f)
        return false;
    // The wait is refilled before the message, so the next fall gets its full time.
    m_fallenWait = kFallenRestSeconds;
    car.HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    return true;
}

bool kxDriver::RespawnWhenStuck(kxCar& car, float dt)
{
    // Only the host or an offline game decides this. A car that has fallen over is
    // RespawnWithoutRider's case, and a wrecked one is not brought back here.
    if (!car.IsHostOrOffline() || !car.HasUprightControl() || car.GetHealth() == 0.0f)
    {
        m_stuckTime = 0.0f;
        return false;
    }
    const kxVector3 position = car.GetPosition();
    const bool moving = VectorLength(car.GetVelocity()) >= kStuckSpeed;
    // Without a street graph both stay false, and only the wedged and held-back tests remain.
    bool offStreets = false, fallen = false;
    if (const std::vector<RoadNode>* graph = StreetGraph())
    {
        const StreetDistance street = DistanceFromStreets(*graph, position);
        offStreets = street.found && street.distance > kOffStreetDistance;
        fallen = street.found && position.y < street.height - kBelowStreetDepth;
    }
    const bool wedged = !car.IsOnGround() && !moving;
    // Held at full throttle in gear by an enabled driver (not in a countdown), and going nowhere:
    // still, or no further than a few metres from where the throttle found it. A car pushed
    // against a wall shakes there at any speed.
    const bool throttled = IsEnabled() && car.AcceptsInput() && car.GetGear() != 0 && car.GetThrottle() >= 0.5f;
    // Only level distance counts, and it is taken from the old anchor before that may move below.
    const kxVector3 fromAnchor = position - m_throttleAnchor;
    const bool gotAway = fromAnchor.x * fromAnchor.x + fromAnchor.z * fromAnchor.z > kStuckDistance * kStuckDistance;
    if (!throttled || gotAway)
        m_throttleAnchor = position;
    // Even a normal start counts as held back for its first metres. Each time the car gets further
    // than kStuckDistance from the anchor while moving, the timer returns to 0 and the anchor
    // moves up, so the car must cover that distance within kStuckSeconds, over and over.
    const bool heldBack = throttled && (!moving || !gotAway);
    if (!(offStreets || fallen || wedged || heldBack))
    {
        m_stuckTime = 0.0f;
        return false;
    }
    // All four causes share one timer, so changing from one to another does not restart the wait.
    m_stuckTime += dt;
    // A car that fell below the street does not wait at all.
    if (!fallen && m_stuckTime < kStuckSeconds)
        return false;
    m_stuckTime = 0.0f;
    car.HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    return true;
}
