// kxCreatePed: the mission node that puts a script pedestrian (actors/ScriptPed.h) of a named
// kind into the game at its placed pose and gives it its first command: its behaviour mode, an
// action animation from the kind's folder, its health and the target it works against (the last
// subject of the target node). In a network game the host tells the peers to build the same
// pedestrian under the same id.
//
// It answers kxGetTriggerTarget with the pedestrians it made that are still in the game, so
// that the modify-pedestrian and event nodes can act on them; destroying the node removes them.
//
// Also here: where the pedestrians of the mission nodes get their services (the running game's,
// given by the front end with SetScriptPedServices), and the action animations they play, which
// are loaded once per file and kept for the program's life: a pedestrian may still play one
// after the node that loaded it has gone.
//
// However a mission links its nodes, it cannot crowd the town: the host makes no pedestrian past
// what one firing may make (FiringMayCreate) nor while the game holds kMaxMissionPedestrians
// that missions made; the refusal is a log line (once per node until it makes one again), and
// the node fires its links all the same.
//
// The one thing to know: the pedestrian is built from the kxCreatePedMessage alone, on the host
// (handed to itself) and on each peer, so both build the same thing. A pose or numbers that are
// not usable make the node create nothing. Main thread only.
#pragma once

#include "actors/SmartPed.h"
#include "engine/core/TypeRecord.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxAnimation;
struct kxTriggerRenderPass;

KX_TYPE_RECORD(kxCreatePedMessage)

// Host to peers: build the node's pedestrian under this id.
struct kxCreatePedMessage
{
    int32_t senderId = 0;
    int32_t pedestrianId = 0;
};
static_assert(sizeof(kxCreatePedMessage) == 8, "kxCreatePedMessage is 8 bytes on the wire");

// What the mission nodes' pedestrians are built with; without a source (or outside a game) they
// get only the node's scene.
using kxPedServicesSource = kxPedServices (*)();
void SetScriptPedServices(kxPedServicesSource source);
kxPedServices GetScriptPedServices(kxScene* scene);

// The target a pedestrian node gives its pedestrians: the last subject of the node, or 0 when
// there is no such node, it answers no subjects or none at all.
int32_t PedTargetId(kxScene* scene, int32_t nodeId);

// The animation "Pedestrians\<kind>\<name>", loaded on first use (a missing file is reported by
// the loader and gives an animation with no keys); none for an empty name.
kxAnimation* PedActionAnimation(const kxString& kindName, const kxString& name);

class kxCreatePed : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreatePed, kxTrigger)
public:
    // The most script pedestrians the game holds at once (the spawners' walkers not counted).
    static constexpr int32_t kMaxMissionPedestrians = 64;

    kxCreatePed();

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnCreatePedMessage(const kxCreatePedMessage& message, int32_t flag);
    // The kind standing at the node's pose (the editor's and the debug view).
    virtual void OnPreview(const kxTriggerRenderPass& pass);
    // Removes every created pedestrian still in the game, then the node.
    virtual void DestroyNode();
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Registers kxCreatePedMessage with the transport: host to peers, 8 bytes, the id new.
    static void RegisterNetMessages();

    const std::vector<int32_t>& GetCreatedPedestrians() const { return m_created; }
    const kxAnimation* GetActionAnimation() const { return m_actionAnimation; }

    kxString kindName;
    kxVector3 position;
    kxQuaternion rotation;
    int32_t targetNode = 0;
    int32_t scriptMode = 0;
    kxString animationName;
    float health = 25.0f;
    float maxHealth = 25.0f;
    float targetPriority = 0.35f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::vector<int32_t> m_created;
    kxAnimation* m_actionAnimation = nullptr;
    bool m_unusable = false;
    // A refusal was logged; the node says nothing more until it makes a pedestrian again.
    bool m_refusalReported = false;
};
