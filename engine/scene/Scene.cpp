/*
 * Keeps entities in a map by id and carries their arrivals, departures and messages. Adding maps
 * the entity and offers it to the listeners before kxSceneAdd is sent; removing sends kxSceneDel
 * first, while the entity is still mapped. Broadcast walks a collected list instead of the map, so
 * handlers can change the map meanwhile. m_broadcastDepth ties deletion to this: above zero
 * DeleteEntity only queues, and the EndBroadcast that returns it to zero empties the queue.
 */
#include "engine/scene/Scene.h"

#include "engine/core/Log.h"
#include "engine/scene/Entity.h"
#include "engine/scene/SceneListener.h"

#include <algorithm>

namespace
{
// Bit 31 is the sign bit of an int32_t, so the ids that carry it are exactly the negative ones.
constexpr uint32_t kTopBit = 0x80000000u;
}

kxScene::~kxScene()
{
    // The scene deletes nobody; it only makes sure nobody points at it afterwards.
    for (auto& [id, entity] : m_entities)
    {
        // Inserting an entity into another scene changes this pointer without touching this map,
        // and that newer link must survive.
        if (entity->m_scene == this)
            entity->m_scene = nullptr;
    }
    for (kxEntity* entity : m_deferredDeletes)
    {
        if (entity->m_scene == this)
            entity->m_scene = nullptr;
    }
    for (kxSceneListener* listener : m_listeners)
    {
        if (listener->m_scene == this)
            listener->m_scene = nullptr;
    }
}

bool kxScene::AddEntity(kxEntity* entity)
{
    // NextId runs before InsertEntity checks anything, so a refused entity still uses up an id.
    if (!InsertEntity(entity, NextId()))
        return false;
    NotifyAdded(entity);
    return true;
}

bool kxScene::AddEntityWithId(kxEntity* entity, int32_t id)
{
    if (!InsertEntity(entity, id))
        return false;
    NotifyAdded(entity);
    return true;
}

bool kxScene::InsertEntity(kxEntity* entity, int32_t id)
{
    if (!entity)
        return false;
    // try_emplace leaves an existing entry alone and returns it, which gives the log line the
    // current holder.
    const auto [place, inserted] = m_entities.try_emplace(id, entity);
    if (!inserted)
    {
        // A second entity under one id would let either one's removal drop the other's entry.
        kxLog::Print("kxScene: id %d is already in use by %s; %s not added", id, place->second->GetTypeName(),
                     entity->GetTypeName());
        return false;
    }
    entity->m_id = id;
    entity->m_scene = this;
    // The index and the re-read size keep the loop valid if an Offer attaches another listener and
    // the vector reallocates.
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->Offer(entity);
    return true;
}

void kxScene::NotifyAdded(kxEntity* entity)
{
    // A local static is initialised once, so the name is registered on the first call only.
    static const bool registered = (RegisterTypeName(kxSceneAdd_Type()), true);
    (void)registered;
    SendLifecycle(entity, kxSceneAdd_Type());
}

bool kxScene::RemoveEntity(kxEntity* entity)
{
    static const bool registered = (RegisterTypeName(kxSceneDel_Type()), true);
    (void)registered;
    // Sent before anything is undone, so the handler still sees the entity with its id, scene and
    // map entry.
    SendLifecycle(entity, kxSceneDel_Type());

    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->WithdrawIfAccepted(entity);
    const bool erased = EraseOwnEntry(entity);
    // An entity of another scene stays that scene's.
    if (entity->m_scene == this)
        entity->m_scene = nullptr;
    // Must come after EraseOwnEntry, which looks the entity up by this id. 0x80000005 becomes 0,
    // while 5 is kept.
    if (uint32_t(entity->m_id) & kTopBit)
        entity->m_id = 0;
    return erased;
}

void kxScene::DeleteEntity(kxEntity* entity)
{
    if (!entity)
        return;
    if (m_broadcastDepth == 0)
    {
        RemoveEntity(entity);
        delete entity;
        return;
    }
    // A flag, not a search of the queue: ending a mission queues every node in one broadcast.
    if (entity->m_deletePending)
        return;
    RemoveEntity(entity);
    // RemoveEntity has just cleared the scene, so the link is restored after it, not before.
    entity->m_scene = this;
    entity->m_deletePending = true;
    m_deferredDeletes.push_back(entity);
}

void kxScene::DeleteEntityById(int32_t id)
{
    // Id 0 means "no entity", even when an entity was added under it.
    if (id == 0)
        return;
    if (kxEntity* entity = Find(id))
        DeleteEntity(entity);
}

void kxScene::FlushDeletes()
{
    // The broadcast still holds these entities; its end flushes them.
    if (m_broadcastDepth > 0)
        return;
    while (!m_deferredDeletes.empty())
    {
        // Taken off the queue before the delete, so a destructor that causes further deletions
        // finds the queue in order; the loop picks up whatever was added.
        kxEntity* entity = m_deferredDeletes.back();
        m_deferredDeletes.pop_back();
        // Added again after its delete: it must leave the map and the listeners on the way.
        const bool mappedAgain = Find(entity->m_id) == entity;
        if (!mappedAgain)
            entity->m_scene = nullptr;
        delete entity;
    }
}

int32_t kxScene::Broadcast(int32_t typeId, void* payload, int32_t size, int32_t flag)
{
    BeginBroadcast();

    std::vector<kxEntity*> targets;
    // A nested broadcast takes another list, and a reused one keeps its capacity, which saves an
    // allocation.
    if (!m_spareTargetLists.empty())
    {
        targets = std::move(m_spareTargetLists.back());
        m_spareTargetLists.pop_back();
    }
    CollectEntities(targets, typeId);
    // Publishes the address of the local list so that DetachDestroyed can null entries in it; it
    // must be taken back before the list is moved away.
    m_runningTargetLists.push_back(&targets);

    int32_t sum = 0;
    // An entity that an earlier handler removed or queued for deletion is still in the list and
    // still gets the message.
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // Null: deleted outright (not through the scene) by an earlier handler.
        if (kxEntity* entity = targets[i])
            sum += entity->HandleMessage(typeId, payload, size, flag);
    }

    m_runningTargetLists.pop_back();
    targets.clear();
    m_spareTargetLists.push_back(std::move(targets));
    EndBroadcast();
    return sum;
}

void kxScene::CollectEntities(std::vector<kxEntity*>& list, int32_t typeId) const
{
    for (const auto& [id, entity] : m_entities)
    {
        if (entity->Accepts(typeId))
            list.push_back(entity);
    }
}

void kxScene::BeginBroadcast()
{
    ++m_broadcastDepth;
}

void kxScene::EndBroadcast()
{
    // An unmatched call leaves the depth at 0 instead of driving it negative.
    if (m_broadcastDepth <= 0)
        return;
    // With two nested broadcasts the inner end goes from 2 to 1 and deletes nothing; the outer one
    // goes from 1 to 0 and flushes.
    if (--m_broadcastDepth == 0)
        FlushDeletes();
}

void kxScene::AddListener(kxSceneListener* listener)
{
    if (!listener)
        return;
    if (listener->m_scene && listener->m_scene != this)
        listener->m_scene->RemoveListener(listener);
    listener->m_scene = this;
    // Attaching twice adds no second entry, but the listener is still cleared and offered
    // everything again.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
    OfferAll(listener);
}

bool kxScene::RemoveListener(kxSceneListener* listener)
{
    auto place = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (place == m_listeners.end())
        return false;
    m_listeners.erase(place);
    if (listener->m_scene == this)
        listener->m_scene = nullptr;
    return true;
}

void kxScene::OfferAll(kxSceneListener* listener)
{
    listener->Clear();
    // Offer must not remove entities here, since erasing the current entry would invalidate the
    // walk.
    for (const auto& [id, entity] : m_entities)
        listener->Offer(entity);
}

void kxScene::MoveEntitiesTo(kxScene& other)
{
    // Moving onto itself would have every insert refused and then the map cleared.
    if (&other == this)
        return;
    for (const auto& [id, entity] : m_entities)
    {
        if (!other.InsertEntity(entity, id))
            entity->m_scene = nullptr; // refused (logged): it belongs to no scene now
    }
    m_entities.clear();
    other.m_nextId = m_nextId;

    // The other scene's listeners are replaced by this scene's, which already hold the moved
    // entities. Each listener's scene follows it, so detaching one later reaches the scene
    // that actually holds it.
    for (kxSceneListener* listener : other.m_listeners)
    {
        if (listener->m_scene == &other)
            listener->m_scene = nullptr;
    }
    other.m_listeners = std::move(m_listeners);
    m_listeners.clear();
    for (kxSceneListener* listener : other.m_listeners)
        listener->m_scene = &other;
}

bool kxScene::ChangeEntityId(kxEntity* entity, int32_t newId)
{
    // The pointer is compared as well as the id, because another scene's entity can carry the same
    // number.
    if (!entity || Find(entity->m_id) != entity)
    {
        kxLog::Print("kxScene: cannot change the id of an entity that is not in this scene");
        return false;
    }
    // Tested before the in-use check, which would otherwise find the entity's own entry and
    // refuse.
    if (newId == entity->m_id)
        return true;
    if (m_entities.count(newId) != 0)
    {
        kxLog::Print("kxScene: id %d is already in use; %s keeps id %d", newId, entity->GetTypeName(), entity->m_id);
        return false;
    }
    m_entities.erase(entity->m_id);
    m_entities.emplace(newId, entity);
    entity->m_id = newId;
    return true;
}

void kxScene::EntityDump() const
{
    struct TypeTally
    {
        int32_t typeId;
        kxString name;
        int count;
    };
    std::vector<TypeTally> types;
    for (const auto& [id, entity] : m_entities)
    {
        const int32_t typeId = entity->GetTypeId();
        // Types are tallied in order of first appearance: entities of types A, B, A give A 2, then
        // B 1.
        auto tally =
            std::find_if(types.begin(), types.end(), [typeId](const TypeTally& t) { return t.typeId == typeId; });
        if (tally == types.end())
            types.push_back({typeId, entity->GetTypeName(), 1});
        else
            ++tally->count;
    }

    const int entityCount = EntityCount();
    const int typeCount = int(types.size());
    kxLog::Print("^1EntityDump list (%d entities active)", entityCount);
    kxLog::Print("^1EntityDump stats (%d types active)", typeCount);
    for (const TypeTally& tally : types)
    {
        kxLog::Print("EntityType: Name = %s", tally.name);
        kxLog::Print("EntityType: Count = %d", tally.count);
        kxLog::Print("");
    }
    kxLog::Print("^1EntityDump complete (%d entities active) (%d types active)", entityCount, typeCount);
}

int32_t kxScene::TakeIdWithinHalf()
{
    const int32_t id = m_nextId;
    const uint32_t half = static_cast<uint32_t>(id) & 0x80000000u;
    // The low 31 bits count and wrap while bit 31 is put back: 0x7FFFFFFF is followed by 0, and
    // 0xFFFFFFFF by 0x80000000. Unsigned arithmetic keeps the overflow defined.
    m_nextId = static_cast<int32_t>(((static_cast<uint32_t>(id) + 1u) & 0x7FFFFFFFu) | half);
    return id;
}

kxEntity* kxScene::Find(int32_t id) const
{
    const auto place = m_entities.find(id);
    return place == m_entities.end() ? nullptr : place->second;
}

void kxScene::DetachDestroyed(kxEntity* entity)
{
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->Withdraw(entity);
    EraseOwnEntry(entity);
    // Deleted outright during a broadcast: running broadcasts must not call it, and a pending
    // deferred delete must not delete it twice.
    for (std::vector<kxEntity*>* targets : m_runningTargetLists)
        std::replace(targets->begin(), targets->end(), entity, static_cast<kxEntity*>(nullptr));
    if (entity->m_deletePending)
        m_deferredDeletes.erase(std::remove(m_deferredDeletes.begin(), m_deferredDeletes.end(), entity),
                                m_deferredDeletes.end());
    // RemoveEntity leaves the default handler set, so its destruction is what drops the pointer
    // here.
    if (m_defaultHandler == entity)
        m_defaultHandler = nullptr;
}

bool kxScene::EraseOwnEntry(kxEntity* entity)
{
    const auto place = m_entities.find(entity->m_id);
    // The id alone is not proof: an entity whose id was reset to 0 may find a different one mapped
    // under 0.
    if (place == m_entities.end() || place->second != entity)
        return false;
    m_entities.erase(place);
    return true;
}

void kxScene::SendLifecycle(kxEntity* entity, const TypeRecord& type)
{
    // The payload means nothing; its one byte keeps the size from being 0.
    char payload = 0;
    // Called without asking Accepts, unlike Broadcast, and the result is dropped.
    entity->HandleMessage(type.id, &payload, 1, 0);
}

kxEntity* FindEntityInScene(const kxScene* scene, int32_t id)
{
    // Find itself would look up id 0, so it is turned away here.
    if (!scene || id == 0)
        return nullptr;
    return scene->Find(id);
}
