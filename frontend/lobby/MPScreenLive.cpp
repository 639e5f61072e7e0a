/*
 * Lists, joins and opens sessions by way of a lobby service that answers later. Refresh, Join and
 * Create only send a request; the answer comes out of Poll during a later Update, as a word with
 * its data, and passes through the nested client to OnReply. There it becomes a table row or a
 * session handed to the owner.
 */
#include "frontend/lobby/MPScreenLive.h"

#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/core/Log.h"
#include "engine/net/NetMessages.h"
#include "frontend/lobby/LobbyClient.h"
#include "frontend/lobby/LobbyTransport.h"
#include "frontend/lobby/NetSettings.h"

// Passes replies on to the finder. The reference stays valid because the finder owns this object.
class kxMPScreen_Live::Client : public kxLobbyClient
{
public:
    explicit Client(kxMPScreen_Live& finder) : m_finder(finder) {}
    void OnReply(const kxString& word, const std::vector<uint8_t>& data) override { m_finder.OnReply(word, data); }

private:
    kxMPScreen_Live& m_finder;
};

kxMPScreen_Live::kxMPScreen_Live(kxMPFinderOwner& owner) : kxMPHostFinder(owner), m_client(std::make_unique<Client>(*this))
{
    m_client->SetGameId(kxNetGameId);
    // A failure is only logged and the client object is kept, so the other methods can use
    // m_client without a null test.
    if (!m_client->ConnectToSetting())
        kxLog::Warning("Multiplayer: the lobby web host %s cannot be reached", GetNetSettings().lobbyHost);
}

kxMPScreen_Live::~kxMPScreen_Live() = default;

kxLobbyClient& kxMPScreen_Live::GetLobbyClient()
{
    return *m_client;
}

void kxMPScreen_Live::Update(float dt)
{
    m_client->Poll(dt);
}

void kxMPScreen_Live::Refresh()
{
    m_entries.clear();
    m_overflowLogged = false;
    m_client->GetHosts();
}

void kxMPScreen_Live::ConnectTo(const kxString&, int) {}

void kxMPScreen_Live::Join(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= m_entries.size())
        return;
    m_client->ClientConnect(m_entries[static_cast<size_t>(row)].record.sessionId);
}

void kxMPScreen_Live::Create()
{
    m_client->CreateHost();
}

void kxMPScreen_Live::OnReply(const kxString& word, const std::vector<uint8_t>& data)
{
    if (word == kxString(u"CH_OK"))
    {
        // The server is started only after the service has accepted the request, so a refused one
        // opens no port here.
        kxLobbyTransport transport = StartLobbyHost();
        if (!transport.IsEmpty())
            m_owner.EnterLobby(std::move(transport), true);
        else
            m_owner.ShowNotice(CannotHostNotice(GetNetSettings().gamePort));
    }
    else if (word == kxString(u"GH_OK"))
    {
        if (static_cast<int>(m_entries.size()) >= kMaxEntries)
        {
            if (!m_overflowLogged && m_client->MayLogServiceLine(KX_LOG_PRINT))
                kxLog::Print("Multiplayer: the lobby lists more than %d hosts; the rest are not shown", kMaxEntries);
            // Set even when the line above was held back, so the log is tried once per Refresh.
            m_overflowLogged = true;
            return;
        }
        kxMPHostEntry entry;
        // A record that does not parse gets neither entry nor row, which keeps their indices
        // equal.
        if (!ParseLobbyHostRecord(data, &entry.record, m_client.get()))
            return;
        entry.timeToLive = kxMPHostEntry::kTimeToLive;
        m_entries.push_back(entry);
        m_owner.AddHostRow(static_cast<int>(m_entries.size()) - 1);
    }
    else if (word == kxString(u"CC_OK"))
    {
        kxString address;
        if (!ParseLobbyAddress(data, &address, m_client.get()))
            return;
        // The reply is read for an address only; the port is this machine's own setting, so the
        // host has to use the same one.
        kxLobbyTransport transport = JoinLobbyHost(address, GetNetSettings().gamePort);
        if (!transport.IsEmpty())
            m_owner.EnterLobby(std::move(transport), false);
    }
}
