/*
 * Starts multiplayer matches, builds the players' cars and brings wrecked ones back. The lobby
 * triggers each match node; OnTrigger picks the starts, builds a car per lobby player and sends
 * the peers the car ids with their starts. There OnCreateCarMessage builds the same cars under the
 * same ids, through the same BuildPlayerCar. OnUpdate then watches the cars by way of
 * m_createdCars and m_wreckedFor, which run side by side. The local client key has to be set
 * before cars are built, since it decides which car the local human drives.
 */
#include "script/multiplayer/MPCreateCar.h"

#include "engine/core/Random.h"
#include "engine/files/Stream.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/multiplayer/MPAction.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/LocalDriver.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "world/EntityQueries.h"

#include <memory>

namespace
{
int32_t g_localClientKey = 0;

// The start node's pose; the origin with no turn when it does not answer.
kxOrientation PoseOf(kxScene* scene, int32_t startNode)
{
    // Filled in first, because a start node that does not answer leaves the pose as it stands.
    kxOrientation pose;
    pose.position = {};
    pose.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    if (startNode)
        SendOrientation(scene, startNode, pose);
    return pose;
}
} // namespace

int32_t GetLocalClientKey()
{
    return g_localClientKey;
}

void SetLocalClientKey(int32_t key)
{
    g_localClientKey = key;
}

void kxMPLobby::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxTriggerPreCache_Type(), [](ThisClass& self) { self.StartMatches(); });
}

void kxMPLobby::StartMatches()
{
    kxScene* scene = GetScene();
    if (!scene)
        return;
    // Ids first: the matches add cars to the scene.
    std::vector<int32_t> matches;
    for (const auto& [id, entity] : scene->GetEntities())
        if (dynamic_cast<kxMPCreateCar*>(entity))
            matches.push_back(id);
    // The matches look this id up and go on only if it belongs to a lobby.
    int32_t sender = GetId();
    for (int32_t id : matches)
        if (kxEntity* match = scene->Find(id))
            match->HandleMessage(kxTriggerMessage_Type().id, &sender, sizeof sender, 0);
}

void kxMPCreateCar::RegisterNetMessages()
{
    RegisterNetMessage(kxMPCreateCarMessage_Type().id, sizeof(kxMPCreateCarRecord), KX_NET_FROM_HOST);
}

void kxMPCreateCar::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnCreateCarMessage>(kxMPCreateCarMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        AnswerCreatedSubjects(self.GetScene(), self.m_createdCars, *static_cast<std::vector<int32_t>*>(query));
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
    map.On(kxMPActionMessage_Type(), [](ThisClass& self, void* record) { self.OnAction(static_cast<int32_t*>(record)); });
}

// Reads the first two numbers of a kxMPActionRecord, the action and the value; the subject is not
// used. A score of 10 with action 1 and value 3 becomes 7, and an action other than 0 or 1 leaves
// it alone.
void kxMPCreateCar::OnAction(const int32_t* record)
{
    if (record[0] == 0)
        m_score += record[1];
    else if (record[0] == 1)
        m_score -= record[1];
}

// Returns the id of the new car, or 0 when there is no scene, the vehicle name is unknown or the
// spawn fails. Once the car is in the scene its id is returned even if the player or driver cannot
// be added, so the host still reports it to the peers. The host passes a carId of 0, the peers the
// id they were sent.
int32_t kxMPCreateCar::BuildPlayerCar(const kxMPLobby::Player& player, int32_t startNode, int32_t carId)
{
    kxScene* scene = GetScene();
    const int32_t index = FindVehicleByName(player.carName, true);
    if (!scene || index < 0)
        return 0;
    const kxOrientation pose = PoseOf(scene, startNode);
    auto car = std::make_unique<kxCar>(GetVehicleCatalogue()[static_cast<size_t>(index)].get(), 0,
                                       GetGameCarServices());
    car->SetBackgroundCar(false);
    kxMatrix4 turn;
    MatrixFromQuaternion(turn, pose.rotation);
    // The velocity is given relative to the start node, so it is turned with the start before
    // scaling. At a start with no turn, (0, 0, 100) becomes (0, 0, -36).
    const kxVector3 velocity = startVelocity.Rotated(turn) * -0.36f;
    // On failure the unique_ptr still owns the car and frees it on return.
    if (!car->Spawn(scene, pose.position, pose.rotation, velocity, carId))
        return 0;
    kxCar* spawned = car.release(); // the scene holds it
    spawned->SetNameLabel(player.name);
    spawned->SetMaxHealth(maxHealth);
    spawned->SetHealth(health);
    spawned->SetTargetPriority(targetPriority);
    spawned->SwitchHornSpecial(specialOn != 0);
    spawned->SetLightsOn(headlightsOn != 0);
    // Both lists grow together, as OnUpdate uses one index for the two. A player whose car failed
    // adds no entry, so that index is not the player's place in the lobby.
    m_createdCars.push_back(spawned->GetId());
    m_wreckedFor.push_back(0.0f);

    auto record = std::make_unique<kxPlayer>();
    kxPlayer* owner = record.get();
    // The scene owns the player once it is added; when it refuses, the object has already been
    // released and has to be deleted here. The driver below is handled the same way.
    if (!scene->AddEntity(record.release()))
    {
        delete owner;
        return spawned->GetId();
    }
    owner->SetCar(spawned->GetId());
    // On each machine only the player whose id matches the local key gets the human driver. The
    // others get a plain kxDriver, and their car is marked with the owner's client key.
    if (player.id == GetLocalClientKey())
        AttachLocalHumanDriver(*scene, *owner);
    else
    {
        auto bare = std::make_unique<kxDriver>();
        kxDriver* driver = bare.get();
        if (!scene->AddEntity(bare.release()))
        {
            delete driver;
            return spawned->GetId();
        }
        driver->AttachPlayer(owner);
        spawned->SetOwnerClientKey(player.id);
    }
    return spawned->GetId();
}

void kxMPCreateCar::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    const auto* lobby = dynamic_cast<kxMPLobby*>(FindEntityInScene(scene, senderId));
    if (!lobby)
        return; // only the lobby starts a match
    m_lobbyName = lobby->lobbyName;
    kxMPCreateCarRecord record;
    record.lobbyId = senderId;
    std::vector<int32_t> points = startNodes;
    // Copied, because building cars adds entities to the scene while the loop runs.
    const std::vector<kxMPLobby::Player> players = lobby->players;
    for (size_t i = 0; i < players.size() && i < static_cast<size_t>(kxMPMaxPlayers); ++i)
    {
        int32_t startNode = 0;
        if (!points.empty())
        {
            // Starts are used up before one is handed out again. With starts {A, B}, three players
            // and no random choice, the picks are A, B, A; with random choice the first two still
            // get different starts.
            const size_t pick = randomStart ? static_cast<size_t>(kxRand()) % points.size() : 0;
            startNode = points[pick];
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(pick));
            if (points.empty())
                points = startNodes;
        }
        // Slot i stands for player i on both sides, so the peers' lobby must list the players in
        // the same order. A car that could not be built goes out as id 0, which the peers do not
        // build.
        record.startNodes[i] = startNode;
        record.carIds[i] = BuildPlayerCar(players[i], startNode, 0);
    }
    // Sent after the loop, when the ids of all the cars are known.
    if (kxServerScene* server = GetMissionHost().GetNetServerScene())
        server->SendFrame(GetId(), kxMPCreateCarMessage_Type().id, &record, sizeof(record), 0);
    FireOwnLinks(0);
}

void kxMPCreateCar::OnCreateCarMessage(const kxMPCreateCarRecord& record)
{
    kxScene* scene = GetScene();
    const auto* lobby = dynamic_cast<kxMPLobby*>(FindEntityInScene(scene, record.lobbyId));
    if (!lobby)
    {
        RefusePeerFrame("multiplayer cars for an entity that is not the lobby");
        return;
    }
    m_lobbyName = lobby->lobbyName;
    const std::vector<kxMPLobby::Player> players = lobby->players;
    for (size_t i = 0; i < players.size() && i < static_cast<size_t>(kxMPMaxPlayers); ++i)
    {
        const int32_t carId = record.carIds[i];
        const int32_t startNode = record.startNodes[i];
        // Checked for each car, so one bad entry does not stop the others. An id already in the
        // scene is turned down, which also keeps a repeated message from building a car twice.
        // Start 0 is allowed and means the default pose.
        if (carId <= 0 || FindEntityInScene(scene, carId) || (startNode && !FindEntityInScene(scene, startNode)))
        {
            RefusePeerFrame("multiplayer car under a taken id or at an unknown start");
            continue;
        }
        BuildPlayerCar(players[i], startNode, carId);
    }
}

void kxMPCreateCar::OnUpdate(const float& tick)
{
    kxScene* scene = GetScene();
    for (size_t i = 0; i < m_createdCars.size(); ++i)
    {
        auto* car = dynamic_cast<kxCar*>(FindEntityInScene(scene, m_createdCars[i]));
        // A car that is gone or has health left starts again from zero, so only unbroken time as a
        // wreck counts towards the respawn.
        if (!car || car->GetHealth() != 0.0f)
        {
            m_wreckedFor[i] = 0.0f;
            continue;
        }
        m_wreckedFor[i] += tick;
        // Without start nodes the wreck stays where it is.
        if (m_wreckedFor[i] <= kRespawnSeconds || startNodes.empty())
            continue;
        // Without random choice a car keeps the same start: with four starts, the car at index 5
        // returns to start 1.
        const size_t pick = randomStart ? static_cast<size_t>(kxRand()) % startNodes.size() : i % startNodes.size();
        const kxOrientation pose = PoseOf(scene, startNodes[pick]);
        // Back to full health, whatever health the match gave it at the start. With health above
        // zero the next update no longer counts it as a wreck.
        car->SetHealth(car->GetMaxHealth());
        m_wreckedFor[i] = 0.0f;
        car->PlaceAt(pose.position, pose.rotation, {});
    }
}

void kxMPCreateCar::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteFloat(startVelocity.x);
    stream.WriteFloat(startVelocity.y);
    stream.WriteFloat(startVelocity.z);
    stream.WriteFloat(health);
    stream.WriteFloat(maxHealth);
    stream.WriteByte(specialOn);
    stream.WriteByte(headlightsOn);
    writer.WriteString(bodyModel);
    stream.WriteFloat(targetPriority);
    stream.WriteByte(randomStart);
    writer.WriteRefList(startNodes);
    kxTrigger::Save(writer);
}

// Mirrors Save field by field; there is no version gate here, so a change to the order or the
// types makes existing files read wrongly.
void kxMPCreateCar::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    startVelocity.x = stream.ReadFloat();
    startVelocity.y = stream.ReadFloat();
    startVelocity.z = stream.ReadFloat();
    health = stream.ReadFloat();
    maxHealth = stream.ReadFloat();
    specialOn = stream.ReadByte();
    headlightsOn = stream.ReadByte();
    reader.ReadString(bodyModel);
    targetPriority = stream.ReadFloat();
    randomStart = stream.ReadByte();
    startNodes.clear();
    reader.ReadRefList(startNodes);
    kxTrigger::Load(reader);
}
