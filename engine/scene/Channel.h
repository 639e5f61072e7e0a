// kxChannel: a scene listener that broadcasts to exactly the entities accepting its types.
//
// The game screen keeps one channel per per-frame message (kxUserInput, kxUpdate,
// kxFinalUpdate) so that a tick does not ask every entity of the scene. An entity becomes a
// member when its Accepts answers true for any of the channel's type ids (checked once, when
// it is offered); members are called in the order they joined, without asking Accepts again.
//
// Broadcasting is safe against the members it calls: while it runs, the scene's broadcast
// depth is raised, so an entity deleted by a handler is freed only after the broadcast ends,
// and a member leaving the channel leaves an empty place (compacted afterwards) so no other
// member misses its call. Members joining during a broadcast are called in it.
//
// Joining and leaving cost the same however many members there are: a member's place is kept
// by entity, and empty places are closed up together once they are many (or after a
// broadcast). Ending a mission takes thousands of nodes out of the channels in one go.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/scene/SceneListener.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class kxChannel : public kxSceneListener
{
public:
    kxChannel() = default;
    ~kxChannel() override = default;

    // Adds a type id; when attached, the scene offers everything again (Clear, then Offer).
    void AddTypeId(int32_t typeId);
    void AddTypeId(const TypeRecord& type) { AddTypeId(type.id); }

    void Offer(kxEntity* entity) override;
    void WithdrawIfAccepted(kxEntity* entity) override;
    bool Withdraw(kxEntity* entity) override;
    void Clear() override;
    // Calls every member's HandleMessage and returns the sum of the results.
    int32_t Broadcast(int32_t typeId, void* payload, int32_t size, int32_t flag) override;

    // The members, in the order they joined.
    int MemberCount() const;
    kxEntity* Member(int index) const;

private:
    bool AcceptsAnyType(const kxEntity* entity) const;
    bool RemoveMember(const kxEntity* entity);
    void Compact();

    // Null places are members that left and have not been closed up yet.
    std::vector<kxEntity*> m_members;
    // Each member's place in m_members; an entity is a member once.
    std::unordered_map<const kxEntity*, size_t> m_places;
    size_t m_emptyPlaces = 0;
    int m_broadcastDepth = 0;
};
