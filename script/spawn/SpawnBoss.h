// kxSpawnBoss: the mission node that puts a boss into the game at its placed pose: the
// helicopter ("Chopper"), the rolling boulder ("Rock") or the inert tank ("Tank"); any other
// name, including another letter case, makes nothing.
//
// Triggered (offline or on the host) it takes a new id from the game scene, tells the network
// peers with kxSpawnBossMessage, makes the boss under that id and fires its own links. A peer
// makes the same boss under the id of the message, so every machine has it under one id. Its
// subjects are the boss made last (0 before the first), which is how later nodes (computer
// drivers, volume triggers, event nodes) reach the boss. The helicopter hunts the subjects of
// the node's target nodes.
//
// However a mission links its nodes, it cannot fill the town with bosses: the host makes none past
// what one firing may make (FiringMayCreate, counted with the cars, characters and pedestrians)
// nor while the game holds kMaxMissionBosses of the kind; the refusal is a log line (once per
// node until it makes one again), no id is taken, and the node fires its links all the same.
//
// The one thing to know: the node keeps only the id of its last boss; a second trigger makes a
// second boss, and destroying the node leaves its bosses in the game (the helicopter and the
// boulder leave on kxGameReset). Bosses are built with the game screen's services
// (GetGameBossServices); tests set their own with SetGameBossServices. Main thread only.
#pragma once

#include "script/Trigger.h"
#include "vehicles/bosses/BossServices.h"

#include <cstdint>
#include <vector>

struct kxTriggerRenderPass;

KX_TYPE_RECORD(kxSpawnBossMessage)

// Host to peers: make the node's boss under this id.
struct kxSpawnBossMessage
{
    int32_t senderId = 0;
    int32_t bossId = 0;
};
static_assert(sizeof(kxSpawnBossMessage) == 8, "kxSpawnBossMessage is 8 bytes on the wire");

// What new bosses are built with: the override when one is set, else the running game
// screen's physics world, video, sound, rockets, smoke and network role.
kxBossServices GetGameBossServices();
void SetGameBossServices(const kxBossServices* services);

class kxSpawnBoss : public kxTrigger
{
    KX_ENTITY_CLASS(kxSpawnBoss, kxTrigger)
public:
    // The data version from which the target nodes are a list.
    static constexpr int32_t kTargetListVersion = 29;
    // The most bosses of one kind the game holds at once. Kinds are counted apart: a tank never
    // leaves the game, so tanks must not keep later missions from their helicopters.
    static constexpr int32_t kMaxMissionBosses = 8;

    kxSpawnBoss();

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnSpawnBossMessage(const kxSpawnBossMessage& message, int32_t flag);
    // The editor's and the debug view's marker: a white line 10 units up from the position.
    virtual void OnNodeView(const kxTriggerRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Registers kxSpawnBossMessage (host to peers, 8 bytes, the boss id new) and the bosses'
    // own records with the transport.
    static void RegisterNetMessages();

    int32_t GetBossId() const { return m_bossId; }

    kxString bossName{"Chopper"};
    kxVector3 position;
    kxQuaternion rotation;
    int32_t spareNode = 0; // kept in the file, used by nothing
    std::vector<int32_t> targetNodes;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void MakeBoss(int32_t id);
    // The class the boss name makes, 0 for a name that makes nothing.
    int32_t BossTypeId() const;
    // Whether this node may make its boss now: a known name, usable numbers, room in the game
    // and in the firing; refusals are logged.
    bool MayMakeBoss();

    int32_t m_bossId = 0;
    // The pose read from the file is not usable (not finite, not a unit rotation).
    bool m_unusable = false;
    // A refusal was logged; the node says nothing more until it makes a boss again.
    bool m_refusalReported = false;
};
