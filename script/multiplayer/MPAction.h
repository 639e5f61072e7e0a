// kxMPAction: the multiplayer node that sends an action record (add to or subtract from a
// score, end the match) to nodes or to their subjects on every machine.
//
// Triggered, it builds {action, value, subject} (the subject the last subject of its subject
// node) and hands it to each target node (the sender when it has none): a node that takes the
// record gets it here and then on the peers; otherwise the node's subjects each get it, on the
// peers first. Then it fires its links.
//
// The one thing to know: on the peers the record arrives from the host alone; a client that
// sends one is refused by the transport. Main thread only.
#pragma once

#include "engine/core/TypeRecord.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

KX_TYPE_RECORD(kxMPActionMessage)

struct kxMPActionRecord
{
    int32_t action = 0; // 0 add the value to the score, 1 subtract it; any action ends a match
    int32_t value = 0;
    int32_t subjectId = 0; // 0 for none
};
static_assert(sizeof(kxMPActionRecord) == 12, "kxMPActionMessage is 12 bytes on the wire");

class kxMPAction : public kxTrigger
{
    KX_ENTITY_CLASS(kxMPAction, kxTrigger)
public:
    // The data version from which the targets are a list (one reference before).
    static constexpr int32_t kTargetListGate = 19;

    // Registers kxMPActionMessage with the transport: host to peers, 12 bytes.
    static void RegisterNetMessages();

    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    std::vector<int32_t> targets;
    int32_t subjectNode = 0;
    int32_t action = 0;
    int32_t value = 1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
