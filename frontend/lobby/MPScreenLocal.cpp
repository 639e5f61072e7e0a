/*
 * Keeps a list of LAN hosts for as long as their beacons keep coming. The client receives the
 * beacons during Update and its scene delivers them to this object as default handler;
 * OnServerMessage adds or renews an entry, and Update removes those that have fallen silent.
 * Joining gives the listening client and its scene away to the session, so afterwards the finder
 * has neither until Listen makes a new pair.
 */
#include "frontend/lobby/MPScreenLocal.h"

#include "engine/core/Log.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "frontend/lobby/NetSettings.h"

#include <cstring>

namespace
{
// Name and block are left out because they may change between beacons of one host; comparing them
// would list it twice.
bool SameHost(const kxServerMessage& a, const kxServerMessage& b)
{
    return a.gameId == b.gameId && a.sessionId == b.sessionId && a.address == b.address && a.port == b.port;
}
} // namespace

kxMPScreen_Local::kxMPScreen_Local(kxMPFinderOwner& owner, int port)
    : kxMPHostFinder(owner), m_port(port != 0 ? port : GetNetSettings().gamePort)
{
    Listen();
}

kxMPScreen_Local::~kxMPScreen_Local()
{
    if (m_client != nullptr)
        m_client->Close();
    m_clientScene.reset(); // unlinks itself from the client
    m_client.reset();
}

void kxMPScreen_Local::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    // The record holds strings: it is handed over in memory, never as bytes, so it comes raw.
    map.On(kxServerMessage_TypeId, [](ThisClass& self, void* payload, int32_t size, int32_t) {
        if (size == static_cast<int32_t>(sizeof(kxServerMessage)))
            self.OnServerMessage(*static_cast<const kxServerMessage*>(payload));
    });
}

void kxMPScreen_Local::Listen()
{
    // The pair is missing at first and after ConnectTo has given it away; otherwise the existing
    // one is used again.
    if (m_client == nullptr)
    {
        m_client = std::make_unique<kxNetClient>();
        m_clientScene = std::make_unique<kxClientScene>();
        m_clientScene->SetTransport(m_client.get());
    }
    m_clientScene->SetDefaultHandler(this);
    if (m_client->ListenForServers(m_port) != 0)
        kxLog::Warning("kxMPScreen_Local: cannot listen for hosts on port %d", m_port);
}

bool kxMPScreen_Local::IsListening() const
{
    return m_client != nullptr && m_client->IsListening();
}

void kxMPScreen_Local::Update(float dt)
{
    // Beacons are taken in before the ageing below, so a host heard in this frame is back at its
    // full time before dt is subtracted.
    if (IsListening())
        m_client->Update(dt, true);

    for (size_t i = 0; i < m_entries.size();)
    {
        m_entries[i].timeToLive -= dt;
        if (m_entries[i].timeToLive >= 0.0f)
        {
            ++i;
            continue;
        }
        // The index stays where it is after an erase, because the next entry slides into the gap.
        // With A, B, C and B expired, entry 1 is erased, row 1 is removed, and C is looked at next
        // as entry 1.
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        m_owner.RemoveHostRow(static_cast<int>(i));
    }
}

void kxMPScreen_Local::OnServerMessage(const kxServerMessage& record)
{
    if (record.gameId != kxNetGameId)
        return; // another game's beacon

    size_t index = 0;
    while (index < m_entries.size() && !SameHost(m_entries[index].record, record))
        ++index;
    // A failed search ends at the list's size, which is also the index the new entry gets.
    if (index == m_entries.size())
    {
        if (static_cast<int>(m_entries.size()) >= kMaxEntries)
        {
            if (!m_fullLogged)
                kxLog::Warning("kxMPScreen_Local: %d hosts listed; beacons of further hosts are ignored", kMaxEntries);
            m_fullLogged = true;
            return;
        }
        m_entries.push_back(kxMPHostEntry{record, kxMPHostEntry::kTimeToLive});
        m_owner.AddHostRow(static_cast<int>(index));
    }
    // A later beacon of a listed host may carry a new player count, mission or name: its row
    // follows.
    kxServerMessage& listed = m_entries[index].record;
    // Compared before the record is overwritten. For an entry added just above both sides are
    // equal, so it gets no second row call.
    const bool changed = listed.name != record.name || std::memcmp(listed.block, record.block, sizeof listed.block) != 0;
    listed = record;
    m_entries[index].timeToLive = kxMPHostEntry::kTimeToLive;
    if (changed)
        m_owner.UpdateHostRow(static_cast<int>(index));
}

void kxMPScreen_Local::Refresh()
{
    // The owner is not told of these removals; it has to empty its table before calling.
    m_entries.clear();
    m_fullLogged = false;
    if (m_client != nullptr)
        m_client->Close();
    Listen();
}

void kxMPScreen_Local::ConnectTo(const kxString& address, int port)
{
    // The scene goes on living in the lobby while this finder may be deleted, so it must not keep
    // a pointer to it.
    if (m_clientScene != nullptr)
        m_clientScene->SetDefaultHandler(nullptr);
    kxLobbyTransport transport = JoinLobbyHost(address, port, std::move(m_client), std::move(m_clientScene));
    if (transport.IsEmpty())
        return; // no beacons are heard until Refresh listens again
    m_owner.EnterLobby(std::move(transport), false); // may delete this finder
}

void kxMPScreen_Local::Join(int row)
{
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    // A copy, because entering the lobby may delete this finder and its entries while ConnectTo
    // still holds a reference to the address.
    const kxServerMessage record = m_entries[size_t(row)].record;
    ConnectTo(record.address, record.port);
}

void kxMPScreen_Local::Create()
{
    // Hosts on the finder's own port, so a port given to the constructor applies to listening and
    // hosting alike.
    kxLobbyTransport transport = StartLobbyHost(m_port, GetNetSettings().beaconAddress);
    if (transport.IsEmpty())
    {
        m_owner.ShowNotice(CannotHostNotice(m_port));
        return;
    }
    m_owner.EnterLobby(std::move(transport), false); // may delete this finder
}
