// kxMPCreateCar: the multiplayer node that gives every player of a network match a car at the
// start points and a driver, puts wrecked cars back, and keeps a score; and kxMPLobby, the
// entity that holds the match's players.
//
// Triggered by the lobby entity (offline or on the host), it makes one car per lobby player:
// the player's vehicle (a random one for an unknown name) at the next start point (in order, or
// at random; the points are reused in turn when there are more players), with the node's
// health, lights and siren; a player record for it, driven by the human driver when the
// player is this machine's and by a bare driver otherwise (the owner's network input moves
// it). The host then sends the start points and car ids to the peers, which build the same
// cars under the same ids, and fires the node's links. On every machine a car wrecked for more
// than 4 seconds is repaired and put at a start point. kxMPActionMessage adds to or subtracts
// from the node's score.
//
// The one thing to know: at most 32 players fit the peers' record; players after the 32nd get
// no car. Ids and the lobby entity from a peer's record are checked before use: a lobby that is
// not one, a start node that is not in the scene or a car id that is taken refuses the record.
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "engine/scene/Entity.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

KX_TYPE_RECORD(kxMPCreateCarMessage)

inline constexpr int32_t kxMPMaxPlayers = 32;

// Host to peers: the lobby entity, and per player the start node and the car id.
struct kxMPCreateCarRecord
{
    int32_t lobbyId = 0;
    int32_t startNodes[kxMPMaxPlayers] = {};
    int32_t carIds[kxMPMaxPlayers] = {};
};
static_assert(sizeof(kxMPCreateCarRecord) == 260, "kxMPCreateCarMessage is 260 bytes on the wire");

// The match's players, as the multiplayer lobby lists them. The network game start puts one
// into the game scene on every peer under the same id. Once the mission has started (its roots
// triggered, then kxTriggerPreCache broadcast: on the host or offline only), the lobby starts
// every kxMPCreateCar node of its scene with itself as the sender; the peers build their cars
// from the host's kxMPCreateCarMessage.
class kxMPLobby : public kxEntity
{
    KX_ENTITY_CLASS(kxMPLobby, kxEntity)
public:
    struct Player
    {
        int32_t id = 0; // the player's network client key
        kxString name;
        kxString carName;
    };
    // Triggers the scene's match nodes, in id order.
    void StartMatches();

    kxString lobbyName;
    std::vector<Player> players;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// This machine's network client key in the match (0 offline; the host's own client has one).
int32_t GetLocalClientKey();
void SetLocalClientKey(int32_t key);

class kxMPCreateCar : public kxTrigger
{
    KX_ENTITY_CLASS(kxMPCreateCar, kxTrigger)
public:
    static constexpr float kRespawnSeconds = 4.0f;

    // Registers kxMPCreateCarMessage with the transport: host to peers, 260 bytes.
    static void RegisterNetMessages();

    virtual void OnUpdate(const float& tick);
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnCreateCarMessage(const kxMPCreateCarRecord& record);
    virtual void OnAction(const int32_t* record);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    const std::vector<int32_t>& GetCreatedCars() const { return m_createdCars; }
    const kxString& GetLobbyName() const { return m_lobbyName; }
    int32_t GetScore() const { return m_score; }

    std::vector<int32_t> startNodes;
    uint8_t randomStart = 0;
    kxVector3 startVelocity;
    float health = 1000.0f;
    float maxHealth = 1000.0f;
    uint8_t specialOn = 0;
    uint8_t headlightsOn = 0;
    kxString bodyModel;
    float targetPriority = 0.5f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Builds one player's car at the pose under the id (a new one for 0) with its record and
    // driver; the car id, 0 when none was made.
    int32_t BuildPlayerCar(const kxMPLobby::Player& player, int32_t startNode, int32_t carId);

    std::vector<int32_t> m_createdCars;
    std::vector<float> m_wreckedFor; // seconds each created car has been wrecked
    kxString m_lobbyName;
    int32_t m_score = 0;
};
