// kxScriptClean and kxScriptLink: the nodes that hand one mission over to the next without
// leaving the game.
//
// A script clean resets the game (kxGameReset: cars, drivers and effects go), removes every node
// and entity that answers kxTriggerDestroy except itself and the nodes it links to, fires those
// linked nodes (typically a script link) and then removes them and itself. A script link reads
// "Scripts\<name>.kxScript" into the running game and starts its roots (LoadLinkedScript); when
// this machine hosts a network game it first tells the peers the id from which the new nodes
// are numbered (kxScriptLinkMessage), so every machine builds the new graph under the same ids.
//
// The one thing to know: the clean works in two phases, A (reset and remove the others) and B
// (remove the linked nodes and itself), which the peers run as two replicated triggers with
// senders 0 and 1. Between them the game scene's broadcast depth stays raised, so every removal
// waits and the collected entities stay valid. Triggered locally with any other sender (also 0
// when it is not a replicated trigger, see OnTrigger) it runs both. Main thread only.
#pragma once

#include "engine/core/TypeRecord.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

KX_TYPE_RECORD(kxScriptLinkMessage)

// kxScriptLinkMessage, host to peers: the host's next entity id and the trigger's sender.
struct kxScriptLinkRecord
{
    int32_t nextId = 0;
    int32_t senderId = 0;
};
static_assert(sizeof(kxScriptLinkRecord) == 8, "kxScriptLinkMessage is 8 bytes on the wire");

class kxScriptClean : public kxTrigger
{
    KX_ENTITY_CLASS(kxScriptClean, kxTrigger)
public:
    // Replicated phase markers: no node has id 0 or 1.
    static constexpr int32_t kPhaseA = 0;
    static constexpr int32_t kPhaseB = 1;

    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    uint8_t cleanWorld = 1;
    uint8_t removeNodes = 1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void RunPhaseA();
    void RunPhaseB();

    std::vector<int32_t> m_collected; // ids of what phase A found, in scene order
    bool m_depthRaised = false;
    bool m_cleaning = false; // its linked nodes run
};

class kxScriptLink : public kxTrigger
{
    KX_ENTITY_CLASS(kxScriptLink, kxTrigger)
public:
    // Registers kxScriptLinkMessage with the transport (host to clients).
    static void RegisterNetMessages();

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnLinkMessage(const kxScriptLinkRecord& record);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The base name of the script under "Scripts"; empty in a new node.
    kxString scriptName;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
