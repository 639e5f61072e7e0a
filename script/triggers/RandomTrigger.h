// kxRandomTrigger: a node that triggers a random choice of its enabled links.
//
// Triggered while enabled, it draws up to count of its links that answer kxTriggerEnabled with
// a non-zero byte, each at most once and in the order drawn, and sends each kxTriggerMessage
// with the sender it received. Its subject query forwards to up to count random links,
// enabled or not, with independent draws.
//
// The one thing to know: the draws come from the program's one generator (kxRand), so a test
// that seeds it with kxSeedRand sees one fixed order. The chosen links are triggered directly: no replication, no
// network gate and no delay pass. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxRandomTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxRandomTrigger, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnGetTargets(void* list);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    int32_t count = 1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
