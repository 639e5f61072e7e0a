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
    if (AcceptsAnyType(entity))
        m_members.push_back(entity);
}

void kxChannel::WithdrawIfAccepted(kxEntity* entity)
{
    if (AcceptsAnyType(entity))
        RemoveFirst(entity);
}

bool kxChannel::Withdraw(kxEntity* entity)
{
    return RemoveFirst(entity);
}

void kxChannel::Clear()
{
    if (m_broadcastDepth == 0)
    {
        m_members.clear();
        return;
    }
    std::fill(m_members.begin(), m_members.end(), nullptr);
    m_hasEmptyPlaces = true;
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

    if (--m_broadcastDepth == 0 && m_hasEmptyPlaces)
        Compact();
    if (scene)
        scene->EndBroadcast();
    return sum;
}

int kxChannel::MemberCount() const
{
    return int(std::count_if(m_members.begin(), m_members.end(), [](kxEntity* e) { return e != nullptr; }));
}

kxEntity* kxChannel::Member(int index) const
{
    for (kxEntity* member : m_members)
    {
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

bool kxChannel::RemoveFirst(const kxEntity* entity)
{
    if (!entity)
        return false;
    auto it = std::find(m_members.begin(), m_members.end(), entity);
    if (it == m_members.end())
        return false;
    // During a broadcast the place stays (empty), so the members behind it keep their index.
    if (m_broadcastDepth > 0)
    {
        *it = nullptr;
        m_hasEmptyPlaces = true;
    }
    else
    {
        m_members.erase(it);
    }
    return true;
}

void kxChannel::Compact()
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), nullptr), m_members.end());
    m_hasEmptyPlaces = false;
}
