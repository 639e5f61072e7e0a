// kxDummyTrigger and kxDelayTrigger: nodes that pass a triggering on to their links with the
// sender they were triggered with.
//
// The dummy node gathers and forwards: it also passes kxTriggerReset on to its links (enabled
// or not). The delay node answers the kxTriggerDelay probe, so a firing reaches it in the
// second pass, after every sibling and everything those set off; it does not pass resets on.
//
// The one thing to know: neither replicates its triggering; the nodes it reaches replicate
// theirs where that matters. Main thread only.
#pragma once

#include "script/Trigger.h"

class kxDummyTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxDummyTrigger, kxTrigger)
public:
    virtual void OnTriggerReset(const uint8_t& payload);
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    bool m_passingReset = false;
};

class kxDelayTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxDelayTrigger, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    // Answering the probe is all it does.
    virtual void OnDelayProbe() {}

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
