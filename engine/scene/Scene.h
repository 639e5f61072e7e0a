// kxScene: a set of entities by id, the listeners that follow it, and broadcasts to it.
//
// A scene maps ids to entities (walked in ascending id order), offers every added entity to
// its listeners (engine/scene/SceneListener.h), sends kxSceneAdd and kxSceneDel to entities that
// enter and leave, and broadcasts a message to every entity that accepts its type. New ids
// come from NextId, which the concrete scenes (the network server and client scenes) provide.
//
// The one thing to know: a scene does not own its entities. Destroying a scene deletes and
// tells no entity (it only detaches them), and an entity deleted through the scene while a
// broadcast runs (a scene broadcast or a channel broadcast) is freed when the outermost
// broadcast ends, so handlers may add, remove and delete entities freely.
//
// Deleting an entity outright (delete, not DeleteEntity) during a broadcast is safe only while
// it is still in the scene: it detaches itself and the running broadcasts skip it.
//
// Ids are unique: inserting under an id in use is refused with a log line, and an entity
// never erases a map entry that is not its own. Main thread only.
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstdint>
#include <map>
#include <vector>

class kxEntity;
class kxSceneListener;

// Sent to an entity alone when it enters and leaves a scene (1-byte payload, no meaning).
KX_TYPE_RECORD(kxSceneAdd)
KX_TYPE_RECORD(kxSceneDel)

class kxScene
{
public:
    kxScene() = default;
    kxScene(const kxScene&) = delete;
    kxScene& operator=(const kxScene&) = delete;
    // Detaches the remaining entities and listeners; deletes none of them.
    virtual ~kxScene();

    // The id for the next added entity; advances the counter.
    virtual int32_t NextId() = 0;

    // --- Adding ---

    // InsertEntity under NextId(), then kxSceneAdd. False (and no message) when refused.
    bool AddEntity(kxEntity* entity);
    // InsertEntity under the given id, then kxSceneAdd. False (and no message) when refused.
    bool AddEntityWithId(kxEntity* entity, int32_t id);
    // Sets the entity's id and scene, maps it and offers it to every listener; no message.
    // An id already in use refuses the newcomer: logged, not attached, not offered.
    bool InsertEntity(kxEntity* entity, int32_t id);
    // Sends kxSceneAdd only.
    void NotifyAdded(kxEntity* entity);

    // --- Removing ---

    // Sends kxSceneDel, withdraws the entity from the listeners, erases its map entry and
    // clears its scene; an id with bit 31 set becomes 0. True when a map entry was erased.
    bool RemoveEntity(kxEntity* entity);
    // RemoveEntity, then delete; during a broadcast the deletion waits for its end (the entity
    // keeps this scene as its scene until then) and a second delete is ignored.
    void DeleteEntity(kxEntity* entity);
    // DeleteEntity of the entity with that id; id 0 and unknown ids are ignored.
    void DeleteEntityById(int32_t id);
    // Deletes the deferred entities, last queued first. Waits while a broadcast runs.
    void FlushDeletes();

    // --- Walking ---

    // Calls HandleMessage on every entity that accepts the type (collected in ascending id
    // order before the first call) and returns the sum of the results. Entities added during
    // the broadcast do not receive it.
    int32_t Broadcast(int32_t typeId, void* payload, int32_t size, int32_t flag);
    // Appends every entity that accepts the type, in ascending id order.
    void CollectEntities(std::vector<kxEntity*>& list, int32_t typeId) const;
    // Brackets a broadcast run by someone else (a listener): deletions wait for the outermost
    // EndBroadcast, which flushes them.
    void BeginBroadcast();
    void EndBroadcast();
    bool IsBroadcasting() const { return m_broadcastDepth > 0; }

    // --- Listeners ---

    // Attaches the listener and offers it every entity (OfferAll).
    void AddListener(kxSceneListener* listener);
    // Detaches the listener; it is not told. True when it was attached here.
    bool RemoveListener(kxSceneListener* listener);
    // The listener's Clear, then Offer for every entity in ascending id order.
    void OfferAll(kxSceneListener* listener);
    const std::vector<kxSceneListener*>& GetListeners() const { return m_listeners; }

    // --- Other ---

    // Moves every entity (under its own id, offered to the other scene's listeners, no
    // message), the id counter and the listeners to the other scene.
    void MoveEntitiesTo(kxScene& other);
    // Re-maps the entity under a new id; listeners are not involved. Refused (logged) when the
    // new id is in use by another entity or the entity is not mapped here.
    bool ChangeEntityId(kxEntity* entity, int32_t newId);
    // Logs the entity count and the count per type.
    void EntityDump() const;

    kxEntity* Find(int32_t id) const;
    int EntityCount() const { return int(m_entities.size()); }
    const std::map<int32_t, kxEntity*>& GetEntities() const { return m_entities; }

    kxEntity* GetDefaultHandler() const { return m_defaultHandler; }
    void SetDefaultHandler(kxEntity* entity) { m_defaultHandler = entity; }
    int32_t GetNextIdCounter() const { return m_nextId; }
    void SetNextIdCounter(int32_t value) { m_nextId = value; }

protected:
    // The counter's id, the counter moved on by one. Counting never crosses into the top half,
    // but a counter set there (a participant's own ids) stays there: its ids must not run into
    // the host's.
    int32_t TakeIdWithinHalf();

    // Read and advanced by NextId.
    int32_t m_nextId = 0;

private:
    friend class kxEntity;

    // The entity destructor's silent detach: listeners' Withdraw and its own map entry.
    void DetachDestroyed(kxEntity* entity);
    // Erases the map entry under the entity's id when it is this entity's.
    bool EraseOwnEntry(kxEntity* entity);
    void SendLifecycle(kxEntity* entity, const TypeRecord& type);

    std::map<int32_t, kxEntity*> m_entities;
    std::vector<kxSceneListener*> m_listeners;
    std::vector<kxEntity*> m_deferredDeletes;
    // Reused by Broadcast for the entities it collects (one list per nesting level).
    std::vector<std::vector<kxEntity*>> m_spareTargetLists;
    // The lists of the broadcasts running now, innermost last.
    std::vector<std::vector<kxEntity*>*> m_runningTargetLists;
    int32_t m_broadcastDepth = 0;
    kxEntity* m_defaultHandler = nullptr;
};

// The entity with that id, or null for id 0, no scene or an id not in the map.
kxEntity* FindEntityInScene(const kxScene* scene, int32_t id);
