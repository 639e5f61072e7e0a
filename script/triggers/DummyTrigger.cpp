#include "script/triggers/DummyTrigger.h"

#include "engine/scene/Scene.h"

void kxDummyTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxDummyTrigger::OnTriggerReset(const uint8_t& payload)
{
    // Dummy nodes linked in a ring would hand the reset round for ever; a reset that comes
    // back while this node passes it on has already been passed on.
    if (m_passingReset)
        return;
    m_passingReset = true;
    const std::vector<int32_t>& links = GetLinks();
    for (size_t i = 0; i < links.size(); ++i)
    {
        kxEntity* node = FindEntityInScene(GetScene(), links[i]);
        if (!node)
            continue;
        uint8_t forwarded = payload;
        node->HandleMessage(kxTriggerReset_Type().id, &forwarded, 1, 0);
    }
    m_passingReset = false;
}

void kxDummyTrigger::OnTrigger(const int32_t& senderId)
{
    if (IsEnabledFlag())
        PassOnLinks(senderId, 0);
}

void kxDelayTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnDelayProbe>(kxTriggerDelay_Type());
}

void kxDelayTrigger::OnTrigger(const int32_t& senderId)
{
    if (IsEnabledFlag())
        PassOnLinks(senderId, 0);
}
