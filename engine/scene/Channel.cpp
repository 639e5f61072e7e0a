/*
 * Keeps an ordered member array that may have holes, beside a map from entity to array index; the
 * two change together, so a non-null slot is always the one its map entry names. Offer appends,
 * RemoveMember nulls a slot, and Compact closes the holes and rewrites the indices. Broadcast
 * walks the array by index, so no slot may move while m_broadcastDepth is above zero.
 */
#include "engine/scene/Channel.h"

#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <algorithm>

void kxChannel::AddTypeId(int32_t typeId)
{
    m_typeIds.push_back(typeId);
    if (kxScene* scene = GetScene())
        scene->OfferAll(this);
}

void kxChannel::Offer(kxEntity* entity)
{
    // The insertion is also the duplicate test: a new entity records the index that push_back is
    // about to fill.
    if (!AcceptsAnyType(entity) || !m_places.try_emplace(entity, m_members.size()).second)
        return;
    m_members.push_back(entity);
}

void kxChannel::WithdrawIfAccepted(kxEntity* entity)
{
    if (AcceptsAnyType(entity))
        RemoveMember(entity);
}

bool kxChannel::Withdraw(kxEntity* entity)
{
    return RemoveMember(entity);
}

void kxChannel::Clear()
{
    m_places.clear();
    if (m_broadcastDepth == 0)
    {
        m_members.clear();
        m_emptyPlaces = 0;
        return;
    }
    // A running Broadcast still indexes these slots, so they are emptied here and closed up when
    // it ends.
    std::fill(m_members.begin(), m_members.end(), nullptr);
    m_emptyPlaces = m_members.size();
}

int32_t kxChannel::Broadcast(int32_t typeId, void* payload, int32_t size, int32_t flag)
{
    // Raising the scene's broadcast depth makes deletions by the handlers wait for the end.
    kxScene* scene = GetScene();
    if (scene)
        scene->BeginBroadcast();
    ++m_broadcastDepth;

    int32_t sum = 0;
    // By index, re-reading the size: members that join during the broadcast are called too.
    for (size_t i = 0; i < m_members.size(); ++i)
    {
        if (kxEntity* member = m_members[i])
            sum += member->HandleMessage(typeId, payload, size, flag);
    }

    // Only the outermost broadcast compacts; a nested one would shift members under the outer
    // loop.
    if (--m_broadcastDepth == 0 && m_emptyPlaces > 0)
        Compact();
    if (scene)
        scene->EndBroadcast();
    return sum;
}

int kxChannel::MemberCount() const
{
    return int(m_places.size());
}

kxEntity* kxChannel::Member(int index) const
{
    for (kxEntity* member : m_members)
    {
        // The index counts only filled slots: in {A, null, B}, Member(1) is B.
        if (member && index-- == 0)
            return member;
    }
    return nullptr;
}

bool kxChannel::AcceptsAnyType(const kxEntity* entity) const
{
    for (int32_t typeId : m_typeIds)
    {
        if (entity->Accepts(typeId))
            return true;
    }
    return false;
}

bool kxChannel::RemoveMember(const kxEntity* entity)
{
    const auto place = m_places.find(entity);
    if (place == m_places.end())
        return false;
    // The place stays (empty) for now: during a broadcast the members behind it keep their index.
    m_members[place->second] = nullptr;
    m_places.erase(place);
    ++m_emptyPlaces;
    // Waiting until over half the slots are empty spreads the cost of compacting: with 10 slots,
    // the sixth hole triggers it.
    if (m_broadcastDepth == 0 && m_emptyPlaces * 2 > m_members.size())
        Compact();
    return true;
}

void kxChannel::Compact()
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), nullptr), m_members.end());
    for (size_t i = 0; i < m_members.size(); ++i)
        m_places[m_members[i]] = i;
    m_emptyPlaces = 0;
}
