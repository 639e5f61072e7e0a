/*
 * Keeps one process-wide map from type id to name and hashes wide names through their 8-bit form,
 * holding a single lock across each insertion or lookup.
 */
#include "engine/core/TypeRecord.h"

#include "engine/core/Lock.h"

#include <unordered_map>

namespace
{
struct TypeNameRegistry
{
    kxLock lock;
    std::unordered_map<int32_t, kxString> names;
};

TypeNameRegistry& Registry()
{
    static TypeNameRegistry registry;
    return registry;
}
} // namespace

int32_t HashTypeName(const kxString& name)
{
    return HashTypeName(std::string_view(name.ToNarrow()));
}

void RegisterTypeName(int32_t id, const kxString& name)
{
    TypeNameRegistry& registry = Registry();
    kxLockGuard guard(registry.lock);
    registry.names.try_emplace(id, name);
}

kxString RegisteredTypeName(int32_t id)
{
    TypeNameRegistry& registry = Registry();
    kxLockGuard guard(registry.lock);
    const auto found = registry.names.find(id);
    // The name is copied out while the guard still holds, so no caller keeps a reference into the
    // map.
    return found == registry.names.end() ? kxString() : found->second;
}
