// kxEntity: everything that lives in the game, a message receiver with an id inside a scene.
//
// An entity is created outside any scene (no scene, id 0), added to a scene (engine/scene/Scene.h),
// which gives it its id and sends it kxSceneAdd, and leaves through the scene (RemoveEntity,
// DeleteEntity) or Destroy. Entities refer to each other by id and find each other through
// their scene; never keep another entity's pointer across frames.
//
// Every entity class opens with KX_ENTITY_CLASS(Class, Base), which gives it its type record
// (name and HashTypeName id), GetTypeName/GetTypeId, and Accepts/HandleMessage over the
// class's message map, falling back to Base's; handlers are bound in an optional static
// FillMessageMap (see engine/scene/MessageMap.h for the handler forms).
//
// Ownership: whoever created an entity deletes it, normally through Destroy (which waits for
// the end of a running broadcast). Deleting an entity that is still in a scene detaches it
// silently (no kxSceneDel). Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "engine/scene/MessageMap.h"

#include <cstdint>

class kxScene;

class kxEntity
{
public:
    kxEntity() = default;
    // A copy starts outside any scene, and assignment keeps each entity's own place.
    kxEntity(const kxEntity&) {}
    kxEntity& operator=(const kxEntity&) { return *this; }
    virtual ~kxEntity();

    // The class's type-record name and id.
    virtual kxString GetTypeName() const = 0;
    virtual int32_t GetTypeId() const = 0;
    // Whether the class (or a base) has a handler for the type. False here.
    virtual bool Accepts(int32_t typeId) const;
    // Runs the class's handler for the type and returns 1, or returns 0 when there is none.
    // flag is 0 for local sends; a server scene puts the sending client's key there.
    virtual int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag);

    // Deletes the entity: through its scene's DeleteEntity when in a scene (deferred during a
    // broadcast), else at once. The object must have been created with new.
    void Destroy();
    // A handler that destroys the receiver (kxTriggerDestroy, kxGameReset, ...).
    void OnDestroy() { Destroy(); }

    kxScene* GetScene() const { return m_scene; }
    int32_t GetId() const { return m_id; }

    // For the root of every message map chain.
    static void BuildMessageMap(kxMessageMapBuilder<kxEntity>&) {}

private:
    friend class kxScene;

    kxScene* m_scene = nullptr;
    int32_t m_id = 0;
    // Queued in its scene's deferred deletes (so a second delete is ignored without a search).
    bool m_deletePending = false;
};

// A handler that ignores its message.
inline void EmptyHandler(void*) {}
// A body for virtual operations that do nothing.
inline void EmptyMethod() {}

#define KX_ENTITY_CLASS(Class, Base)                                                                                   \
public:                                                                                                                \
    using ThisClass = Class;                                                                                           \
    using BaseClass = Base;                                                                                            \
    static constexpr int32_t TypeId = HashTypeName(#Class);                                                            \
    static const TypeRecord& Type()                                                                                    \
    {                                                                                                                  \
        static const TypeRecord record{kxString(#Class), TypeId};                                                      \
        return record;                                                                                                 \
    }                                                                                                                  \
    kxString GetTypeName() const override                                                                              \
    {                                                                                                                  \
        return Type().name;                                                                                            \
    }                                                                                                                  \
    int32_t GetTypeId() const override                                                                                 \
    {                                                                                                                  \
        return TypeId;                                                                                                 \
    }                                                                                                                  \
    bool Accepts(int32_t typeId) const override                                                                        \
    {                                                                                                                  \
        return kxMessageMapOf<Class>().Find(typeId) != nullptr || Base::Accepts(typeId);                               \
    }                                                                                                                  \
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag) override                          \
    {                                                                                                                  \
        if (const kxMessageMapEntry* entry = kxMessageMapOf<Class>().Find(typeId))                                     \
        {                                                                                                              \
            entry->adapter(this, payload, size, flag);                                                                 \
            return 1;                                                                                                  \
        }                                                                                                              \
        return Base::HandleMessage(typeId, payload, size, flag);                                                       \
    }                                                                                                                  \
    /* A template so that a class without a FillMessageMap of its own gets an empty table. */                          \
    template <typename Builder>                                                                                        \
    static void BuildMessageMap(Builder& builder)                                                                      \
    {                                                                                                                  \
        if constexpr (requires { Builder::Owner::FillMessageMap(builder); })                                           \
            Builder::Owner::FillMessageMap(builder);                                                                   \
    }                                                                                                                  \
                                                                                                                       \
private:
