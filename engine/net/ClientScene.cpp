/*
 * Routes message frames between local entities and the host. Outgoing frames go to the linked
 * transport, while incoming ones are checked and then handed to the receiver their target id
 * selects. Scene and transport point at each other, and SetTransport updates both ends together.
 */
#include "engine/net/ClientScene.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetFrame.h"
#include "engine/scene/Entity.h"

namespace
{
constexpr int32_t kFirstNetworkId = 3;
}

kxClientScene::kxClientScene()
{
    m_nextId = kFirstNetworkId;
}

kxClientScene::~kxClientScene()
{
    // Clears the client's pointer back to this scene, which would otherwise dangle.
    SetTransport(nullptr);
}

int32_t kxClientScene::NextId()
{
    return TakeIdWithinHalf();
}

void kxClientScene::SetTransport(kxNetClient* client)
{
    if (m_transport != nullptr && m_transport->m_owner == this)
        m_transport->m_owner = nullptr;
    m_transport = client;
    if (client != nullptr)
    {
        // A client linked to another scene is taken over, and that scene is left without a
        // transport.
        if (client->m_owner != nullptr && client->m_owner != this)
            client->m_owner->m_transport = nullptr;
        client->m_owner = this;
    }
}

int kxClientScene::SendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length)
{
    if (m_transport == nullptr)
        return -1;
    return m_transport->SendFrame(target, typeId, payload, length);
}

kxEntity* kxClientScene::FindTarget(int32_t id) const
{
    kxEntity* entity = Find(id);
    // This scene wins when both hold the id.
    if (entity == nullptr && m_entityScene != nullptr)
        entity = m_entityScene->Find(id);
    return entity;
}

void kxClientScene::DispatchFrame(int32_t target, int32_t typeId, void* payload, int32_t length)
{
    kxEntity* receiver = nullptr;
    if (target == 1)
        receiver = GetDefaultHandler();
    else if (target != 0)
        receiver = FindTarget(target);
    if (receiver != nullptr)
        receiver->HandleMessage(typeId, payload, length, 0);
}

kxNetVerdict kxClientScene::DeliverPeerFrame(const NetFrameHeader& header, uint8_t* payload)
{
    // The check looks ids up through FindTarget, as the dispatch does, so both agree on which
    // targets exist.
    const kxNetVerdict verdict = CheckPeerFrame(header.typeId, payload, header.PayloadLength(), false, 0,
                                                [this](int32_t id) { return FindTarget(id) != nullptr; });
    if (verdict != kxNetVerdict::Accept)
        return verdict;
    BeginPeerDelivery();
    DispatchFrame(header.target, header.typeId, payload, header.PayloadLength());
    // The result after dispatch is the one that closes the delivery, not the earlier check's.
    return EndPeerDelivery();
}
