// kxTrigger: the base of the mission nodes, and the firing of their links.
//
// A mission is a graph of nodes in the game scene. A node holds its editor box (kept and
// written back, never read by the game), an enabled flag and the ids of the nodes it fires.
// Firing sends kxTriggerMessage along a link list in two passes: first every linked node that
// does not answer the kxTriggerDelay probe, then those that do, so delay nodes run after
// everything the others set off. In a network game only the host runs the graph: a client
// fires nothing unless forced, and nodes with an effect on every machine replicate their own
// triggering with ReplicateTrigger.
//
// A node class derives from kxTrigger, opens with KX_ENTITY_CLASS(Class, kxTrigger) and binds
// its own messages in FillMessageMap (kxSerializeLoad and kxSerializeSave last, when it reads
// and writes fields of its own); messages it does not bind fall back to kxTrigger's. Its Save
// writes its own fields and then calls kxTrigger::Save; Load reads them in the same order and
// then calls kxTrigger::Load.
//
// The one thing to know: a handler run by a firing may destroy the node that fires (a destroy
// node aimed at it, a script clean). The firing operations of the node notice it and stop; they
// answer false, and the caller must then touch nothing of the node. Nodes refer to each other
// by id only. Main thread only.
#pragma once

#include "engine/scene/Entity.h"
#include "script/TriggerMessages.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class kxScene;
class kxSerializeLoad;
class kxSerializeSave;

// Two-pass firing of kxTriggerMessage (kxTriggerAlternateMessage) with sender over the ids of
// links, looked up in scene; ids 0 and ids no entity holds are skipped. The list is read afresh
// for every entry, so handlers may change it; it must outlive the call.
void FireLinks(kxScene* scene, int32_t senderId, const std::vector<int32_t>& links, uint8_t force);
void FireAlternateLinks(kxScene* scene, int32_t senderId, const std::vector<int32_t>& links, uint8_t force);

// Sends kxTriggerMessage with sender straight to one node (no delay probe, no network gate), for
// nodes that choose which of their links to trigger (the chooser); it counts against the limits
// of the firing under way as a linked node does, so a ring through such nodes ends too.
void TriggerNodeCounted(kxScene* scene, int32_t chooserId, int32_t nodeId, int32_t senderId);

// How often one outermost firing may trigger any one node: a loop that a count node ends runs
// this many rounds; a ring that nothing ends stops here (or at the firing's nesting or total
// limits), with one log line naming its cause.
constexpr int kMaxTriggersPerNode = 1024;

// What the maker nodes (cars, characters, pedestrians) may put into the game in one outermost
// firing, all of them together, however many paths of the graph lead to them.
constexpr int kMaxCreationsPerFiring = 32;

// Asked by a maker node before it makes anything: true, counting one more, while the outermost
// firing under way has made fewer than kMaxCreationsPerFiring things (always true outside a
// firing); false after that, with one log line per firing naming the node (nodeName: its class).
bool FiringMayCreate(int32_t nodeId, const char* nodeName);

// The entities of the scene whose class is exactly one of the types.
int32_t CountEntitiesOfTypes(const kxScene& scene, std::initializer_list<int32_t> typeIds);

// Asked by a maker node before it makes one more of a kind the game holds only so many of that
// missions made (held of them now, limit at most): true while held is below limit; false after
// that, with the line "nodeName: node N makes no thing: the game holds H things that missions
// made" unless reported is set, which it then sets. The node clears reported once it makes one
// again, so a node refused again and again says so once.
bool GameMayHoldMore(int32_t nodeId, const char* nodeName, const char* thing, const char* things, int32_t held,
                     int32_t limit, bool& reported);

// Sends the node's triggering with that sender to every connected client when this machine
// hosts a network game; nothing otherwise.
void ReplicateTrigger(int32_t nodeId, int32_t senderId);

// Asks the node for its subjects (kxGetTriggerTarget with the list); 1 when it answered, 0 for
// id 0, no scene, no such entity or a node that does not answer.
int32_t GetTriggerTargets(kxScene* scene, int32_t nodeId, std::vector<int32_t>& targets, int32_t flag);

// Registers the node records that travel with the transport's list of what may arrive from a
// peer. The factory table does it when it is first built; calling it again changes nothing.
void RegisterTriggerNetMessages();

class kxTrigger : public kxEntity
{
    KX_ENTITY_CLASS(kxTrigger, kxEntity)
public:
    static constexpr int kNodeBoxSize = 16;

    kxTrigger() = default;
    ~kxTrigger() override = default;

    // --- The messages every node answers ---

    // kxTriggerDestroy: leaves the scene and is deleted (after a running broadcast).
    virtual void OnTriggerDestroy() { Destroy(); }
    virtual void Enable() { m_enabled = 1; }
    virtual void Disable() { m_enabled = 0; }
    virtual void IsEnabled(uint8_t& enabled) { enabled = m_enabled; }
    // The node box and the links; subclasses write their own fields first.
    virtual void Save(kxSerializeSave& writer);
    virtual void Load(kxSerializeLoad& reader);

    // --- Firing (each answers false when the node was destroyed meanwhile) ---

    // The node's links with its own id as sender.
    bool FireOwnLinks(uint8_t force);
    // The node's links with the sender it was triggered with.
    bool PassOnLinks(int32_t senderId, uint8_t force);
    // Another list the node owns, with its own id as sender.
    bool FireLinkList(const std::vector<int32_t>& links, uint8_t force);
    bool FireAlternateLinkList(const std::vector<int32_t>& links, uint8_t force);

    // --- Fields ---

    bool IsEnabledFlag() const { return m_enabled != 0; }
    const uint8_t* GetNodeBox() const { return m_nodeBox; }
    void SetNodeBox(const uint8_t (&box)[kNodeBoxSize]);
    const std::vector<int32_t>& GetLinks() const { return m_links; }
    std::vector<int32_t>& Links() { return m_links; }

private:
    bool FireAs(int32_t messageType, int32_t senderId, const std::vector<int32_t>& links, uint8_t force);

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    uint8_t m_nodeBox[kNodeBoxSize] = {};
    uint8_t m_enabled = 1;
    std::vector<int32_t> m_links;
};
