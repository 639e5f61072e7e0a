// kxEntityCache: a node that collects the subjects of the nodes that trigger it and offers them
// as its own subjects.
//
// Each triggering appends every subject of the sender (duplicates included) and fires the
// node's links; a reset empties the cache. Its fields are not saved: a loaded cache is empty.
//
// The one thing to know: the cache is not pruned: an entity gone since it was cached is still
// answered. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxEntityCache : public kxTrigger
{
    KX_ENTITY_CLASS(kxEntityCache, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

    const std::vector<int32_t>& GetCachedIds() const { return m_cached; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::vector<int32_t> m_cached;
};
