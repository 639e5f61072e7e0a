/*
 * Holds the table search behind a missed last hit, and the engine lock that FillLock takes for its
 * lifetime while a map is filled.
 */
#include "engine/scene/MessageMap.h"

#include "engine/core/Lock.h"
#include "engine/core/Log.h"

namespace
{
// Where every map's last hit starts: type id 0 matches no real type.
const kxMessageMapEntry kNoEntry{};
}

kxLock& kxEngineLock()
{
    static kxLock lock;
    return lock;
}

kxMessageMap::kxMessageMap(std::vector<kxMessageMapEntry> entries) : m_entries(std::move(entries)), m_lastHit(&kNoEntry)
{
}

const kxMessageMapEntry* kxMessageMap::Search(int32_t typeId) const
{
    // When a type is bound twice, the entry bound first wins.
    for (const kxMessageMapEntry& entry : m_entries)
    {
        if (entry.typeId == typeId)
        {
            // Relaxed order is enough, as the entries do not change after construction; a racing
            // store costs at most another search.
            m_lastHit.store(&entry, std::memory_order_relaxed);
            return &entry;
        }
    }
    return nullptr;
}

namespace kxMessageMapDetail
{
void ReportShortPayload(int32_t size, size_t expected)
{
    kxLog::Warning("Message payload of %d bytes is too short for its handler (%d expected)", size, int(expected));
}

FillLock::FillLock()
{
    kxEngineLock().Lock();
}

FillLock::~FillLock()
{
    kxEngineLock().Unlock();
}
} // namespace kxMessageMapDetail
