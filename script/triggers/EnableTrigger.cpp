/*
 * Switches linked nodes on or off by sending each a message directly. Both node types replicate
 * their own triggering first and then share SendToLinks, differing only in the message type they
 * pass. A disabled node does neither.
 */
#include "script/triggers/EnableTrigger.h"

#include "engine/scene/Scene.h"

void SendToLinks(kxScene* scene, const std::vector<int32_t>& links, int32_t messageType)
{
    for (size_t i = 0; i < links.size(); ++i)
    {
        kxEntity* node = FindEntityInScene(scene, links[i]);
        if (!node)
            continue;
        // A fresh zero byte for each node keeps one handler's change to the payload from reaching
        // the next.
        uint8_t payload = 0;
        node->HandleMessage(messageType, &payload, 1, 0);
    }
}

void kxEnableTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxEnableTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    SendToLinks(GetScene(), GetLinks(), kxTriggerEnable_Type().id);
}

void kxDisableTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxDisableTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    SendToLinks(GetScene(), GetLinks(), kxTriggerDisable_Type().id);
}
