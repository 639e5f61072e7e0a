// kxEnableTrigger and kxDisableTrigger: nodes that switch the nodes they link to on or off.
//
// Triggered while enabled, the node replicates its triggering and sends kxTriggerEnable
// (kxTriggerDisable) straight to each linked node in order. Nothing is fired: linked nodes are
// switched, never triggered, and the switch is not subject to the network gate of firing.
//
// The one thing to know: switching a node off does not stop what it already runs (a time
// node counts down to its end). Main thread only.
#pragma once

#include "script/Trigger.h"

class kxEnableTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxEnableTrigger, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

class kxDisableTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxDisableTrigger, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// Sends the one-byte message to every linked node that exists; the list is read afresh for
// every entry, since a handler may change it.
void SendToLinks(kxScene* scene, const std::vector<int32_t>& links, int32_t messageType);
