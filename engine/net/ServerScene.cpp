/*
 * Joins the host's entity scene to its network transport in both directions. Outgoing frames pass
 * straight to the linked transport's queues. Incoming client frames go through the trust check
 * first, then to the default handler for target 0, or to an entity looked up here and then in the
 * linked entity scene. SetTransport keeps the two raw pointers between scene and transport
 * matched, and the destructor unlinks through it, so the transport is not left pointing at a scene
 * that is gone.
 */
#include "engine/net/ServerScene.h"

#include "engine/core/Log.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetServer.h"
#include "engine/scene/Entity.h"

namespace
{
constexpr int32_t kFirstServerNetworkId = 3;
}

kxServerScene::kxServerScene()
{
    m_nextId = kFirstServerNetworkId;
}

kxServerScene::~kxServerScene()
{
    SetTransport(nullptr);
}

int32_t kxServerScene::NextId()
{
    return TakeIdWithinHalf();
}

void kxServerScene::SetTransport(kxNetServer* server)
{
    // The old link is undone before the new one is made, so passing the transport already linked
    // simply links it again.
    if (m_transport != nullptr && m_transport->m_owner == this)
        m_transport->m_owner = nullptr;
    m_transport = server;
    if (server != nullptr)
    {
        // A transport has one owner: the scene that loses it gets a null transport, so its later
        // sends do nothing.
        if (server->m_owner != nullptr && server->m_owner != this)
            server->m_owner->m_transport = nullptr;
        server->m_owner = this;
    }
}

void kxServerScene::SendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key)
{
    if (m_transport != nullptr)
        m_transport->QueueFrame(target, typeId, payload, length, key);
}

void kxServerScene::SendFrameUnchecked(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key)
{
    if (m_transport != nullptr)
        m_transport->QueueFrameUnchecked(target, typeId, payload, length, key);
}

kxEntity* kxServerScene::FindTarget(int32_t id) const
{
    // This scene's own entity wins when both scenes hold the id.
    kxEntity* entity = Find(id);
    if (entity == nullptr && m_entityScene != nullptr)
        entity = m_entityScene->Find(id);
    return entity;
}

void kxServerScene::DispatchFrame(int32_t target, int32_t typeId, void* payload, int32_t length, int32_t key)
{
    kxEntity* receiver = target == 0 ? GetDefaultHandler() : FindTarget(target);
    if (receiver != nullptr)
        receiver->HandleMessage(typeId, payload, length, key);
}

kxNetVerdict kxServerScene::DeliverPeerFrame(const NetFrameHeader& header, uint8_t* payload, int32_t key)
{
    const kxNetVerdict verdict = CheckPeerFrame(header.typeId, payload, header.PayloadLength(), true, key,
                                                [this](int32_t id) { return FindTarget(id) != nullptr; });
    // A refused frame leaves before BeginPeerDelivery, so that call is matched by EndPeerDelivery
    // on both paths below, and the verdict of a dropped frame also comes from there.
    if (verdict != kxNetVerdict::Accept)
        return verdict;
    BeginPeerDelivery();
    // A client may only address what the host gave out: a frame for an id no entity holds is
    // dropped with a line under the transport's rate limit (an entity that went a moment ago is
    // no fault of the client's, so it does not count against it).
    if (header.target != 0 && FindTarget(header.target) == nullptr)
    {
        if (m_transport != nullptr && m_transport->MayLogPeerLine(KX_LOG_WARNING))
            kxLog::Warning("kxServerScene: frame of type %d for %d from client %d dropped: no entity has that id",
                           header.typeId, header.target, key);
    }
    else
        DispatchFrame(header.target, header.typeId, payload, header.PayloadLength(), key);
    return EndPeerDelivery();
}
