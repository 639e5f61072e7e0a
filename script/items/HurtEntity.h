// kxHurtEntity: the mission node that sends one configured kxDamageMessage (forced, so the
// receivers skip their own protections) to every subject its sources report.
//
// Its sources are the nodes of its target list, or, with an empty list, the node that triggered
// it; the attacker named in the message is the last subject of the attacker node, or nobody. It
// then fires its own links, so downstream nodes see it as the sender.
//
// The one thing to know: it does not replicate its triggering; the hurt entities report their
// own state to the peers.
#pragma once

#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <cstdint>
#include <vector>

class kxHurtEntity : public kxTrigger
{
    KX_ENTITY_CLASS(kxHurtEntity, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    std::vector<int32_t> targets;
    int32_t attackerNode = 0;
    int32_t damageKind = kxDamage_Melee;
    float damageAmount = 0.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
