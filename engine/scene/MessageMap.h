// Message maps: which message types a class handles, and with what.
//
// Every entity class has one static table of {message type id, handler adapter}, filled once
// (under the engine lock) the first time the class routes a message, in the order the class
// binds its handlers. A lookup first compares the entry that matched last time (so a type
// arriving over and over costs one comparison), then searches the table in order; a miss
// falls back to the direct base class's map. HandleMessage answers 1 when a handler ran.
//
// A class declares itself with KX_ENTITY_CLASS (engine/scene/Entity.h) and binds its handlers in a
// static FillMessageMap:
//
//     class kxRocket : public kxEntity
//     {
//         KX_ENTITY_CLASS(kxRocket, kxEntity)
//     public:
//         virtual void OnUpdate(const float& step);      // typed payload, size-checked
//     private:
//         static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
//         {
//             map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
//             map.On<&kxEntity::OnDestroy>(kxGameReset_Type());     // payload ignored
//             map.On(kxContact_Type(), [](ThisClass& self, kxContactData& contact) { ... });
//         }
//     };
//
// A handler may take: nothing; the raw payload (void*); the raw payload, size and flag; or one
// typed payload (P&, const P&, P*, const P* or P by value). A typed handler runs only when the
// payload holds at least sizeof(P) bytes (else a warning is logged and the message counts as
// handled, as the handler was found). Handlers may write into the payload (physics "keep"
// bytes), so payloads travel as void*. Member handlers are usually virtual, so a subclass can
// override one without touching the map. Lambdas must not capture.
#pragma once

#include "engine/core/TypeRecord.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

class kxLock;

// The engine lock: guards the one-time filling of every class's message map.
kxLock& kxEngineLock();

struct kxMessageMapEntry
{
    // Called with the object the map belongs to (as the class's own pointer, never a base
    // part), the payload, its size in bytes and the flag (0 locally; the sender's key on a
    // server scene).
    using Adapter = void (*)(void* object, void* payload, int32_t size, int32_t flag);

    int32_t typeId = 0;
    Adapter adapter = nullptr;
};

class kxMessageMap
{
public:
    explicit kxMessageMap(std::vector<kxMessageMapEntry> entries);
    kxMessageMap(const kxMessageMap&) = delete;
    kxMessageMap& operator=(const kxMessageMap&) = delete;

    // The entry for a type id, or null: the last hit first, then the table in order.
    const kxMessageMapEntry* Find(int32_t typeId) const
    {
        const kxMessageMapEntry* hit = m_lastHit.load(std::memory_order_relaxed);
        if (hit->typeId == typeId)
            return hit->adapter ? hit : nullptr; // type id 0 meets the empty start entry
        return Search(typeId);
    }

    int Size() const { return int(m_entries.size()); }
    const kxMessageMapEntry& operator[](int index) const { return m_entries[size_t(index)]; }

private:
    const kxMessageMapEntry* Search(int32_t typeId) const;

    std::vector<kxMessageMapEntry> m_entries;
    // Starts at a shared all-zero entry, which no real type id (always 1 or more) matches.
    mutable std::atomic<const kxMessageMapEntry*> m_lastHit;
};

namespace kxMessageMapDetail
{
// Logs a payload too small for a typed handler.
void ReportShortPayload(int32_t size, size_t expected);

template <typename F>
struct CallableTraits : CallableTraits<decltype(&F::operator())>
{
};
template <typename R, typename... A>
struct CallableTraits<R (*)(A...)>
{
    using Arguments = std::tuple<A...>;
};
#define KX_MESSAGE_MAP_MEMBER_TRAITS(Qualifiers)                                                                       \
    template <typename C, typename R, typename... A>                                                                   \
    struct CallableTraits<R (C::*)(A...) Qualifiers>                                                                   \
    {                                                                                                                  \
        using Arguments = std::tuple<A...>;                                                                            \
    };
KX_MESSAGE_MAP_MEMBER_TRAITS()
KX_MESSAGE_MAP_MEMBER_TRAITS(const)
KX_MESSAGE_MAP_MEMBER_TRAITS(noexcept)
KX_MESSAGE_MAP_MEMBER_TRAITS(const noexcept)
#undef KX_MESSAGE_MAP_MEMBER_TRAITS

// The typed payload parameter: the last parameter of the handler.
template <typename F>
using PayloadParameter = std::tuple_element_t<std::tuple_size_v<typename CallableTraits<F>::Arguments> - 1,
                                              typename CallableTraits<F>::Arguments>;

// Calls a typed handler with the payload seen as its parameter type.
template <typename Parameter, typename Call>
void CallTyped(void* payload, int32_t size, Call&& call)
{
    constexpr bool byPointer = std::is_pointer_v<Parameter>;
    using Payload = std::remove_cv_t<
        std::conditional_t<byPointer, std::remove_pointer_t<Parameter>, std::remove_reference_t<Parameter>>>;
    static_assert(std::is_trivially_copyable_v<Payload>, "message payloads are plain records");

    if (!payload || size < 0 || size_t(size) < sizeof(Payload))
    {
        ReportShortPayload(size, sizeof(Payload));
        return;
    }
    // Frames from the network may place a record at any address.
    if (reinterpret_cast<uintptr_t>(payload) % alignof(Payload) != 0)
    {
        Payload aligned;
        std::memcpy(&aligned, payload, sizeof(Payload));
        if constexpr (byPointer)
            call(&aligned);
        else
            call(aligned);
        std::memcpy(payload, &aligned, sizeof(Payload));
        return;
    }
    Payload* record = static_cast<Payload*>(payload);
    if constexpr (byPointer)
        call(record);
    else
        call(*record);
}

// Calls a handler of class T with whichever arguments it takes.
template <typename T, typename F>
void Invoke(const F& handler, T& self, void* payload, int32_t size, int32_t flag)
{
    if constexpr (std::is_invocable_v<const F&, T&>)
        std::invoke(handler, self);
    else if constexpr (std::is_invocable_v<const F&, T&, void*, int32_t, int32_t>)
        std::invoke(handler, self, payload, size, flag);
    else if constexpr (std::is_invocable_v<const F&, T&, void*>)
        std::invoke(handler, self, payload);
    else if constexpr (std::is_invocable_v<const F&, void*>)
        std::invoke(handler, payload);
    else if constexpr (std::is_invocable_v<const F&>)
        std::invoke(handler);
    else
        CallTyped<PayloadParameter<F>>(payload, size, [&](auto&& record) {
            static_assert(std::is_invocable_v<const F&, T&, decltype(record)>,
                          "a handler takes nothing, void*, (void*, int32_t size, int32_t flag) or one payload record");
            std::invoke(handler, self, std::forward<decltype(record)>(record));
        });
}
} // namespace kxMessageMapDetail

// Handed to a class's FillMessageMap; binds handlers in the order of the calls.
template <typename T>
class kxMessageMapBuilder
{
public:
    using Owner = T;

    // A member function (of T or a base) or a free function, known at compile time.
    template <auto Handler>
    void On(int32_t typeId)
    {
        m_entries.push_back({typeId, [](void* object, void* payload, int32_t size, int32_t flag) {
                                 kxMessageMapDetail::Invoke(Handler, *static_cast<T*>(object), payload, size, flag);
                             }});
    }
    template <auto Handler>
    void On(const TypeRecord& type)
    {
        On<Handler>(type.id);
    }

    // A lambda without captures, taking (T&) and the arguments a handler may take.
    template <typename Lambda>
    void On(int32_t typeId, Lambda)
    {
        static_assert(std::is_empty_v<Lambda> && std::is_default_constructible_v<Lambda>,
                      "message-map lambdas must not capture");
        m_entries.push_back({typeId, [](void* object, void* payload, int32_t size, int32_t flag) {
                                 kxMessageMapDetail::Invoke(Lambda{}, *static_cast<T*>(object), payload, size, flag);
                             }});
    }
    template <typename Lambda>
    void On(const TypeRecord& type, Lambda lambda)
    {
        On(type.id, lambda);
    }

    std::vector<kxMessageMapEntry> Take() { return std::move(m_entries); }

private:
    std::vector<kxMessageMapEntry> m_entries;
};

namespace kxMessageMapDetail
{
// Holds the engine lock while a class binds its handlers.
class FillLock
{
public:
    FillLock();
    ~FillLock();
    FillLock(const FillLock&) = delete;
    FillLock& operator=(const FillLock&) = delete;
};
} // namespace kxMessageMapDetail

// The message map of class T, filled on first use by T::BuildMessageMap (KX_ENTITY_CLASS).
template <typename T>
const kxMessageMap& kxMessageMapOf()
{
    static const kxMessageMap map([] {
        kxMessageMapDetail::FillLock lock;
        kxMessageMapBuilder<T> builder;
        T::BuildMessageMap(builder);
        return builder.Take();
    }());
    return map;
}
