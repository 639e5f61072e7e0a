#include "script/multiplayer/EntityCache.h"

void kxEntityCache::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxGetTriggerTarget_Type(),
           [](ThisClass& self, void* query) { *static_cast<std::vector<int32_t>*>(query) = self.m_cached; });
    map.On(kxTriggerReset_Type(), [](ThisClass& self) { self.m_cached.clear(); });
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxEntityCache::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    // Creator nodes replace the list they are asked with: a list of its own for the sender.
    std::vector<int32_t> subjects;
    GetTriggerTargets(GetScene(), senderId, subjects, 0);
    m_cached.insert(m_cached.end(), subjects.begin(), subjects.end());
    FireOwnLinks(0);
}
