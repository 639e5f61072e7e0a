/*
 * Runs the gathering of players before a game, on the host and on a participant alike. One object
 * handles the messages of both the client scene and, on a host, the server scene; a nonzero sender
 * key marks those the host must act on. A player's actions travel through the client to the host,
 * the host's own player included, and the host changes its roster and tells the peers. The owner
 * calls Attach or Resume, then Update every frame. Leaving and starting are only flagged by the
 * handlers and carried out at the end of Update.
 */
#include "frontend/lobby/LobbySession.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/Language.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/Options.h"
#include "frontend/lobby/LobbyClient.h"

#include <algorithm>

namespace
{
// Seconds the host waits, as it closes, for the lobby service to take its unregistration.
constexpr double kUnregisterWaitSeconds = 1.0;

// Without a language object the text is empty, so callers must cope with an empty string.
kxString LanguageText(int32_t key)
{
    kxLanguage* language = GetFrontEndDevices().language;
    return language != nullptr ? language->GetString(key) : kxString();
}
} // namespace

// The lobby web client of a registered host: its replies go to the session.
class kxLobbySession::SessionLobbyClient : public kxLobbyClient
{
public:
    // Runs while the session itself is still being constructed, so it may store the reference but
    // not use the session.
    explicit SessionLobbyClient(kxLobbySession& session) : m_session(session) {}
    void OnReply(const kxString& word, const std::vector<uint8_t>& data) override
    {
        m_session.OnLobbyReply(word, data);
    }

private:
    kxLobbySession& m_session;
};

kxLobbySession::kxLobbySession() : m_lobby(std::make_unique<SessionLobbyClient>(*this))
{
    // GetHosts and CreateHost put this id into their request bodies, so it is set before any
    // request can be queued.
    m_lobby->SetGameId(kxNetGameId);
}

kxLobbySession::~kxLobbySession()
{
    Close();
}

void kxLobbySession::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    // The same handler serves a type on both ends, so each one sorts out by sender key and IsHost
    // whether the message concerns it.
    map.On<&ThisClass::OnConnect>(kxConnectMessage_Type());
    map.On<&ThisClass::OnDisconnect>(kxDisconnectMessage_Type());
    map.On<&ThisClass::OnLogin>(kxLogin_Type());
    map.On<&ThisClass::OnPlayer>(kxPlayerMessage_Type());
    map.On<&ThisClass::OnHost>(kxHostMessage_Type());
    map.On<&ThisClass::OnPing>(kxLobbyPingMessage_Type());
    map.On<&ThisClass::OnChat>(kxChatMessage_Type());
    map.On<&ThisClass::OnKicked>(kxKickedMessage_Type());
    map.On<&ThisClass::OnStartLoadMessage>(kxStartLoadMessage_Type());
    map.On<&ThisClass::OnBeacon>(kxServerMessage_Type());
}

kxLobbyClient& kxLobbySession::LobbyClient()
{
    return *m_lobby;
}

// --- Life ---

void kxLobbySession::Attach(kxLobbyTransport transport, bool lobbyFlag)
{
    // An earlier session is ended properly first, with its goodbyes sent over its own transport,
    // before the new one replaces it.
    Close();
    m_transport = std::move(transport);
    if (m_transport.IsEmpty())
        return;
    // A participant has nothing to register, so the flag counts only together with a server.
    m_lobbyFlag = lobbyFlag && m_transport.IsHost();
    m_listed = m_lobbyFlag;
    m_roster.clear();
    m_ownKey = 0;
    // Key 0 means "not known yet". Admit takes the first client it admits after this as the host's
    // own, and OnLogin fills m_ownKey.
    m_hostKey = 0;
    m_pingTimer = 0.0f;
    m_pingOutstanding = false;
    // A negative value means that no announcement is waiting.
    m_announceTimer = -1.0f;
    m_leaving = false;
    // Update does nothing while m_left is set, so a session that was left comes alive again only
    // through here.
    m_left = false;
    m_startPending = false;
    m_transport.clientScene->SetDefaultHandler(this);
    if (m_transport.IsHost())
        m_transport.serverScene->SetDefaultHandler(this);
    // A failed look-up does not stop the session: the flag stays set, so clients other than the
    // host's own still wait for a validation.
    if (m_lobbyFlag && !m_lobby->ConnectToSetting())
        kxLog::Warning("kxLobbySession: the lobby web host cannot be reached; clients are admitted only once it is");
}

void kxLobbySession::Resume(kxLobbyTransport transport, bool lobbyFlag)
{
    // Attach resets the roster and both keys, so the kept clients below go through the same
    // admission as new ones.
    Attach(std::move(transport), lobbyFlag);
    if (!IsAttached() || !IsHost())
        return;
    m_transport.server->SetBeaconEnabled(true);
    // Registration goes to the front of the queue because host updates and client validations make
    // sense only for a registered host.
    if (m_lobbyFlag)
        m_lobbyRequests.push_front([this] { m_lobby->CreateHost(); });
    // The clients the game kept, in the order they came: the host's own client is the first.
    std::vector<int32_t> keys;
    // The keys are gathered before the first Admit, so the walk over the server's slots is over
    // when Admit starts calling the server.
    for (int i = 0; i < m_transport.server->ClientCount(); ++i)
    {
        const NetClientSlot* slot = m_transport.server->GetClient(i);
        if (slot != nullptr && slot->connected)
            keys.push_back(slot->key);
    }
    // The order decides the roles: the first key admitted becomes m_hostKey and takes row 0, which
    // Kick and the silence check treat as the host's own player.
    for (int32_t key : keys)
    {
        if (static_cast<int>(m_roster.size()) >= kxLobbyPlayerLimit)
            break;
        Admit(key);
    }
    kxLog::Info("kxLobbySession: the session goes on after its game with %d players",
                static_cast<int32_t>(m_roster.size()));
}

// A handler is removed only if it is still this session, so one that an owner has installed since
// stays in place.
void kxLobbySession::StopHandling()
{
    if (m_transport.clientScene != nullptr && m_transport.clientScene->GetDefaultHandler() == this)
        m_transport.clientScene->SetDefaultHandler(nullptr);
    if (m_transport.serverScene != nullptr && m_transport.serverScene->GetDefaultHandler() == this)
        m_transport.serverScene->SetDefaultHandler(nullptr);
}

// Hands the live transport to the caller, for instance to carry a game, without telling the peers
// or the lobby service. The session is empty afterwards; clearing m_listed means a later Close
// will not unregister the host.
kxLobbyTransport kxLobbySession::Detach()
{
    StopHandling();
    kxLobbyTransport transport = std::move(m_transport);
    m_transport = kxLobbyTransport();
    m_roster.clear();
    m_lobbyRequests.clear();
    m_lobbyFlag = false;
    m_listed = false;
    return transport;
}

void kxLobbySession::Close()
{
    if (m_transport.IsEmpty())
        return;
    // A closing session hears nothing more: what the transport reports while it closes (a
    // player whose connection fails under the last flush) reaches no handler, so none of the
    // owner's hooks run, which the destructor could not call.
    StopHandling();
    if (IsHost())
    {
        const uint8_t zero = 0;
        // Key 0 addresses all admitted peers, here to end their place in the session.
        SendToPeers(kxKickedMessage_TypeId, &zero, 1, 0);
        // The kicks must leave before Release gives up the transport, and before Unlist, which can
        // block for up to a second.
        m_transport.server->Flush();
        Unlist();
    }
    else if (m_ownKey != 0 && m_transport.client->IsConnected())
    {
        uint8_t bytes[kxLobbyKeyRecord::kSize];
        kxLobbyKeyRecord{m_ownKey}.Write(bytes);
        SendToHost(kxDisconnectMessage_TypeId, bytes, sizeof bytes);
    }
    Detach().Release();
}

// --- Every frame ---

void kxLobbySession::Update(float dt)
{
    // After OnLeave has run, further calls do nothing until the next Attach.
    if (m_transport.IsEmpty() || m_left)
        return;
    if (IsHost())
    {
        // The server reads first, so what peers sent meanwhile is counted before StepTimers judges
        // their silence.
        m_transport.server->Update(dt);
        // Clients refused in OnConnect are dropped here, once the server's own update has
        // returned, and not from inside its notice.
        RefuseFullSessionClients();
    }
    if (m_transport.client->IsConnected())
        m_transport.client->Update(dt, true);
    // The host is exempt, since its own client does not decide whether the session lives. The
    // m_leaving test keeps a reason already recorded, such as a kick, from being followed by a
    // misleading log line.
    if (!IsHost() && !m_transport.client->IsConnected() && !m_leaving)
    {
        kxLog::Warning("kxLobbySession: the connection to the host is gone; leaving the session");
        Leave(kxLobbyLeaveReason::HostLost);
    }
    if (m_lobbyFlag)
    {
        m_lobby->Poll(dt);
        // One request at a time: a new Post abandons the running one with its answer, so a queued
        // validation must wait until the client is idle.
        if (!m_lobby->IsBusy() && !m_lobbyRequests.empty())
        {
            // Taken out of the queue before it runs, so the queue is already consistent if the
            // request adds to it or clears it.
            const std::function<void()> request = std::move(m_lobbyRequests.front());
            m_lobbyRequests.pop_front();
            request();
        }
    }
    StepTimers(dt);

    // Last: the owner may delete the session or take its transport from inside these.
    if (m_leaving)
    {
        // Leaving wins over a start that arrived in the same frame. All flags are settled before
        // OnLeave, because nothing of this object may be touched after it.
        m_leaving = false;
        m_startPending = false;
        m_left = true;
        OnLeave(m_leaveReason);
        return;
    }
    if (m_startPending)
    {
        // The flag is cleared and the host taken off the list before OnStartLoad, after which the
        // session may no longer exist or hold its transport.
        m_startPending = false;
        if (IsHost())
            Unlist();
        OnStartLoad(m_start);
    }
}

void kxLobbySession::StepTimers(float dt)
{
    if (m_transport.IsEmpty())
        return;
    // Every peer pings the host, the host's own player included.
    m_pingTimer -= dt;
    // After Attach the timer is 0, so the first connected frame with a positive dt sends a ping.
    // The answer, in OnPing, sets the timer back to kPingInterval and allows the next one; until
    // then no second ping goes out.
    if (m_pingTimer < 0.0f && !m_pingOutstanding && m_transport.client->IsConnected())
    {
        const uint8_t zero = 0;
        SendToHost(kxLobbyPingMessage_TypeId, &zero, 1);
        m_pingOutstanding = true;
        // The wait for the answer starts now: a long frame of this program's own before the
        // ping went out is no silence of the host's.
        m_pingTimer = 0.0f;
    }
    // With a ping outstanding the timer keeps falling from 0, and passing kSilenceLimit means the
    // host is lost. The host's own player skips this test.
    if (!IsHost() && m_pingTimer < kSilenceLimit && m_pingOutstanding && !m_leaving)
    {
        kxLog::Print("kxLobbySession: the host has not answered for %d s; leaving the session",
                     static_cast<int>(kPingInterval));
        Leave(kxLobbyLeaveReason::HostLost);
    }
    if (!IsHost())
        return;

    // A player whose program is busy (a long load on its way here from a race) sends no ping,
    // but its transport's keep-alives still come: anything heard counts as a ping. What came
    // while the host itself stood still is read before this.
    std::vector<int32_t> silent;
    // Row 0 is the host's own player and cannot fall silent, so counting starts at 1.
    for (size_t row = 1; row < m_roster.size(); ++row)
    {
        const NetClientSlot* slot = m_transport.server->FindClient(m_roster[row].key);
        // The allowance is raised to at least kPingInterval before dt is taken off, so a long
        // frame is charged after the traffic that arrived in it.
        if (slot != nullptr && slot->bytesReadLastUpdate > 0)
            m_roster[row].silence = std::max(m_roster[row].silence, kPingInterval);
        m_roster[row].silence -= dt;
        if (m_roster[row].silence < kSilenceLimit)
            silent.push_back(m_roster[row].key);
    }
    // Keys were collected first because OnDisconnect erases roster rows, which would upset the
    // loop above.
    for (int32_t key : silent)
    {
        kxLog::Print("kxLobbySession: player %d has not been heard from for %d s; dropped", key,
                     static_cast<int>(kPingInterval - kSilenceLimit));
        kxLobbyKeyRecord record{key};
        // Passing m_hostKey as the sender makes this a removal by the host, which OnDisconnect
        // permits for any player's key.
        OnDisconnect(&record, kxLobbyKeyRecord::kSize, m_hostKey);
    }

    RelayWaitingRecords(dt);

    // Every change restarts this countdown, so several changes within kAnnounceDelay lead to a
    // single record. Once sent, the timer stays negative and the block is skipped.
    if (m_announceTimer >= 0.0f)
    {
        m_announceTimer -= dt;
        if (m_announceTimer < 0.0f)
        {
            SendHostRecord(0);
            if (m_lobbyFlag)
            {
                // The record is copied into the queued request, so it shows the state at this
                // moment even if the request has to wait.
                const kxLobbyHostRecord record = MakeHostRecord();
                m_lobbyRequests.push_back([this, record] { m_lobby->UpdateHost(record); });
            }
        }
    }
}

bool kxLobbySession::TakeRelay(kxLobbyPlayer& player)
{
    if (player.key == m_hostKey)
        return true; // the host's own player
    // A relay costs 1 from an allowance that RelayWaitingRecords refills. From 2.5, two messages
    // pass and leave 0.5; the third is refused and leaves -0.5.
    if (player.relays >= 1.0f)
    {
        player.relays -= 1.0f;
        return true;
    }
    // Refused messages still run up a debt, and passing -kRelayFloodLimit reports the player as
    // flooding. The floor, one below that limit, keeps the debt bounded.
    player.relays = std::max(player.relays - 1.0f, -kRelayFloodLimit - 1.0f);
    if (player.relays < -kRelayFloodLimit)
        RefusePeerFrame("a player that floods the session");
    return false;
}

void kxLobbySession::RelayWaitingRecords(float dt)
{
    for (kxLobbyPlayer& player : m_roster)
    {
        // The refill depends on time, not on frames, and stops at kRelayBurst, so a quiet player
        // cannot save up more than one burst.
        player.relays = std::min(player.relays + dt * kRelaysPerSecond, kRelayBurst);
        if (!player.relayWaiting || player.relays < 1.0f)
            continue;
        // Pays directly instead of through TakeRelay, since a delayed relay is no new message and
        // must not add to a debt. The row already holds the newest values, so several waiting
        // changes go out as one record.
        player.relays -= 1.0f;
        player.relayWaiting = false;
        uint8_t bytes[kxLobbyPlayerRecord::kSize];
        RecordOf(player).Write(bytes);
        SendToPeers(kxPlayerMessage_TypeId, bytes, sizeof bytes, 0);
    }
}

// Copies what the peers may see; the row's timers and relay allowance stay with the host.
kxLobbyPlayerRecord kxLobbySession::RecordOf(const kxLobbyPlayer& player)
{
    kxLobbyPlayerRecord record;
    record.key = player.key;
    record.name = player.name;
    record.car = player.car;
    record.colour = player.colour;
    record.ready = player.ready;
    return record;
}

// --- Participant actions ---

void kxLobbySession::SetOwnPlayer(const kxString& name, uint32_t car, int32_t colour, bool ready)
{
    // Cut to the 63 characters the wire record can hold, so the stored name equals the one that is
    // sent.
    m_ownPlayer.name = name.Mid(0, kxLobbyPlayerRecord::kNameUnits - 1);
    m_ownPlayer.car = car;
    m_ownPlayer.colour = colour;
    m_ownPlayer.ready = ready ? 1 : 0;
    // Before the login this sends nothing; the stored values go out when OnLogin learns the key.
    SendOwnPlayer();
}

void kxLobbySession::SendOwnPlayer()
{
    // Without a key the host could not match the record to a sender and would refuse it.
    if (m_ownKey == 0 || m_transport.IsEmpty())
        return;
    m_ownPlayer.key = m_ownKey;
    if (IsHost())
        m_ownPlayer.ready = 1; // the host is always ready
    uint8_t bytes[kxLobbyPlayerRecord::kSize];
    m_ownPlayer.Write(bytes);
    // The host's own record takes this path too, so its roster row changes in OnPlayer like
    // everyone else's.
    SendToHost(kxPlayerMessage_TypeId, bytes, sizeof bytes);
}

// True means the line was handed to the transport, not that it will appear. The sender sees its
// own line when the host relays it, and the host may drop it for exceeding the relay allowance.
bool kxLobbySession::SendChat(const kxString& text)
{
    if (text.IsEmpty() || m_transport.IsEmpty() || !m_transport.client->IsConnected())
        return false;
    const std::vector<uint8_t> payload = WriteChatPayload(text);
    SendToHost(kxChatMessage_TypeId, payload.data(), static_cast<int32_t>(payload.size()));
    return true;
}

// --- Host actions ---

bool kxLobbySession::Kick(int row)
{
    if (!IsHost() || row < 0 || row >= static_cast<int>(m_roster.size()))
        return false;
    if (row == 0)
    {
        kxLog::Warning("kxLobbySession: the host cannot kick its own player");
        return false;
    }
    // The key is copied because the row disappears in the removal below.
    const int32_t key = m_roster[size_t(row)].key;
    const uint8_t zero = 0;
    // The kick is queued before the removal, and RemovePlayer flushes it before closing the
    // connection, so the player learns why it goes.
    SendToPeers(kxKickedMessage_TypeId, &zero, 1, key);
    kxLobbyKeyRecord record{key};
    OnDisconnect(&record, kxLobbyKeyRecord::kSize, m_hostKey);
    return true;
}

void kxLobbySession::AnnounceHostInfo()
{
    // Starts or restarts the countdown; StepTimers sends the record when it runs out.
    if (IsHost())
        m_announceTimer = kAnnounceDelay;
}

bool kxLobbySession::StartGame(int32_t sessionValue, int32_t seed)
{
    if (!IsHost())
        return false;
    uint8_t bytes[kxLobbyStartRecord::kSize];
    kxLobbyStartRecord{sessionValue, seed}.Write(bytes);
    // The message also goes to the host's own client, and its arrival there sets m_startPending.
    // The host thus starts loading through the same handler as the participants, not inside this
    // call.
    SendToPeers(kxStartLoadMessage_TypeId, bytes, sizeof bytes, 0);
    return true;
}

std::vector<kxString> kxLobbySession::PlayersNotReady() const
{
    std::vector<kxString> waiting;
    for (const kxLobbyPlayer& player : m_roster)
    {
        // A player whose name has not arrived yet is shown by its key, for example "#7".
        if (player.ready == 0)
            waiting.push_back(player.name.IsEmpty() ? FormatWide("#%d", player.key) : player.name);
    }
    return waiting;
}

int kxLobbySession::FindRow(int32_t key) const
{
    for (size_t row = 0; row < m_roster.size(); ++row)
    {
        if (m_roster[row].key == key)
            return static_cast<int>(row);
    }
    return -1;
}

// --- Handlers. A sender key means the message came through the server scene: a host duty. ---

void kxLobbySession::OnConnect(void* payload, int32_t size, int32_t senderKey)
{
    if (senderKey != 0)
    {
        // The transport's own notice of a new connection (participants cannot send this type).
        if (!IsHost() || size != static_cast<int32_t>(sizeof(kxConnectMessage)))
            return;
        auto& message = *static_cast<kxConnectMessage*>(payload);
        // The roster may be full although the transport still takes connections, so the limit is
        // enforced here.
        if (static_cast<int>(m_roster.size()) >= kxLobbyPlayerLimit)
        {
            if (MayLog(KX_LOG_WARNING))
                kxLog::Warning("kxLobbySession: client %d at %s refused: the session already has %d players",
                               message.key, message.address, kxLobbyPlayerLimit);
            // Written into the transport's own notice, which tells the server not to admit the
            // client. The key is remembered so that Update can send a kick and close the
            // connection.
            message.accept = 0;
            m_refusedKeys.push_back(message.key);
            return;
        }
        // Three cases need no question to the lobby service: a session that does not use it, the
        // host's own client, which comes first into an empty roster, and a client already
        // validated.
        if (!m_lobbyFlag || m_roster.empty() || message.validated != 0)
        {
            Admit(message.key);
            return;
        }
        message.accept = 0; // held unread until the lobby service answers
        // The address is copied because the request runs later, when the notice is gone. The
        // answer finds the waiting client again by this address.
        const kxString address = message.address;
        m_lobbyRequests.push_back([this, address] { m_lobby->ValidateClient(address); });
        return;
    }

    if (IsHost())
        return; // the host made the row when it admitted the player
    kxLobbyConnectRecord record;
    if (!kxLobbyConnectRecord::Read(static_cast<const uint8_t*>(payload), size, &record))
        return;
    // A player already in the list is not added again, so a repeated announcement changes nothing.
    if (FindRow(record.key) >= 0)
        return;
    if (static_cast<int>(m_roster.size()) >= kxLobbyPlayerLimit)
    {
        if (MayLog(KX_LOG_WARNING))
            kxLog::Warning("kxLobbySession: the host announced a player beyond %d; ignored", kxLobbyPlayerLimit);
        return;
    }
    // The row starts with the key alone; the name, car and colour follow in a player record, which
    // needs this row to exist.
    kxLobbyPlayer player;
    player.key = record.key;
    m_roster.push_back(player);
    OnRosterChanged();
}

// Tells the newcomer about the session and the session about the newcomer. The order matters: the
// login gives it its own key, and for each earlier player the connect record makes the row that
// the player record then fills, because ApplyPlayer ignores a key without a row.
void kxLobbySession::Admit(int32_t key)
{
    m_transport.server->AdmitClient(key); // frames reach only admitted clients

    uint8_t login[kxLobbyKeyRecord::kSize];
    kxLobbyKeyRecord{key}.Write(login);
    SendToPeers(kxLogin_TypeId, login, sizeof login, key);
    for (const kxLobbyPlayer& earlier : m_roster)
    {
        uint8_t connect[kxLobbyConnectRecord::kSize];
        kxLobbyConnectRecord{earlier.key}.Write(connect);
        SendToPeers(kxConnectMessage_TypeId, connect, sizeof connect, key);
        uint8_t bytes[kxLobbyPlayerRecord::kSize];
        RecordOf(earlier).Write(bytes);
        SendToPeers(kxPlayerMessage_TypeId, bytes, sizeof bytes, key);
    }
    // Sent before the newcomer is in the roster, so its player count is one short: joining a host
    // who is alone, it reads 1. The announcement scheduled at the end brings the count to 2.
    SendHostRecord(key);

    kxLobbyPlayer newcomer;
    newcomer.key = key;
    newcomer.relays = kRelayBurst;
    m_roster.push_back(newcomer);
    uint8_t connect[kxLobbyConnectRecord::kSize];
    kxLobbyConnectRecord{key}.Write(connect);
    // The newcomer is in the roster by now and gets its own connect record as well, which gives it
    // a row for itself.
    for (const kxLobbyPlayer& player : m_roster)
        SendToPeers(kxConnectMessage_TypeId, connect, sizeof connect, player.key);
    if (m_hostKey == 0)
    {
        // The first admitted is the host's own client: it stands still whenever the host does.
        m_hostKey = key;
        m_transport.server->SetOwnClientKey(key);
    }
    OnRosterChanged();
    // While the host's own login is still unread, m_ownKey is 0 and this sends nothing; OnLogin
    // then does it.
    SendOwnPlayer();
    m_announceTimer = kAnnounceDelay;
}

void kxLobbySession::OnDisconnect(void* payload, int32_t size, int32_t senderKey)
{
    // Three sources share this handler: a notice or leave record for the sender itself, the host's
    // own calls from Kick and the silence check, and the host's word to a participant.
    kxLobbyKeyRecord record;
    if (!kxLobbyKeyRecord::Read(static_cast<const uint8_t*>(payload), size, &record))
        return;
    if (senderKey != 0)
    {
        if (!IsHost())
            return;
        // A client may remove itself, and m_hostKey may remove others. Client 5 naming player 3 is
        // refused.
        if (record.key != senderKey && senderKey != m_hostKey)
        {
            RefusePeerFrame("a leave record for another player");
            if (MayLog(KX_LOG_WARNING))
                kxLog::Warning("kxLobbySession: client %d asked to remove player %d; refused", senderKey, record.key);
            return;
        }
        RemovePlayer(record.key);
        return;
    }

    if (IsHost())
        return; // the host removed the row when it acted
    // Tested before the roster search, since being removed oneself ends the session and is not
    // just a lost row.
    if (record.key == m_ownKey)
    {
        kxLog::Warning("kxLobbySession: the host took this player out of the session");
        Leave(kxLobbyLeaveReason::Kicked);
        return;
    }
    const int row = FindRow(record.key);
    if (row < 0)
        return;
    m_roster.erase(m_roster.begin() + row);
    OnRosterChanged();
}

void kxLobbySession::RemovePlayer(int32_t key)
{
    // An unknown key is ignored, so a second notice about a player already removed does nothing.
    const int row = FindRow(key);
    if (row < 0)
        return;
    if (key == m_hostKey)
    {
        kxLog::Warning("kxLobbySession: the host's own player cannot leave its session");
        return;
    }
    // The row goes first, so any further notice about this key while the connection closes finds
    // no player.
    m_roster.erase(m_roster.begin() + row);
    // What was queued for the player (a kick) goes out before its connection closes.
    m_transport.server->Flush();
    m_transport.server->DropClient(key);
    uint8_t bytes[kxLobbyKeyRecord::kSize];
    kxLobbyKeyRecord{key}.Write(bytes);
    // Sent after the drop, so it reaches the players that remain.
    SendToPeers(kxDisconnectMessage_TypeId, bytes, sizeof bytes, 0);
    OnRosterChanged();
    m_announceTimer = kAnnounceDelay;
}

void kxLobbySession::RefuseFullSessionClients()
{
    for (int32_t key : m_refusedKeys)
    {
        // Admitted only to hear why it goes: a kick, and the connection closes.
        if (!m_transport.server->AdmitClient(key))
            continue;
        const uint8_t zero = 0;
        SendToPeers(kxKickedMessage_TypeId, &zero, 1, key);
        m_transport.server->Flush();
        m_transport.server->DropClient(key);
    }
    m_refusedKeys.clear();
}

void kxLobbySession::OnLogin(void* payload, int32_t size, int32_t senderKey)
{
    kxLobbyKeyRecord record;
    if (senderKey != 0 || !kxLobbyKeyRecord::Read(static_cast<const uint8_t*>(payload), size, &record))
        return;
    // The key is fixed by the first login. The same key again just sends the player's record once
    // more; a different one would break the match between this player and its row.
    if (m_ownKey != 0 && m_ownKey != record.key)
    {
        if (MayLog(KX_LOG_WARNING))
            kxLog::Warning("kxLobbySession: a second login (%d after %d) ignored", record.key, m_ownKey);
        return;
    }
    m_ownKey = record.key;
    SendOwnPlayer();
}

void kxLobbySession::OnPlayer(void* payload, int32_t size, int32_t senderKey)
{
    kxLobbyPlayerRecord record;
    if (!kxLobbyPlayerRecord::Read(static_cast<const uint8_t*>(payload), size, &record))
        return;
    if (senderKey != 0)
    {
        if (!IsHost())
            return;
        // The record must speak for its sender, otherwise one client could rename another or mark
        // it ready.
        if (record.key != senderKey)
        {
            RefusePeerFrame("a player record for another player");
            if (MayLog(KX_LOG_WARNING))
                kxLog::Warning("kxLobbySession: client %d sent the record of player %d; refused", senderKey,
                               record.key);
            return;
        }
        const int row = FindRow(record.key);
        if (row < 0)
            return;
        kxLobbyPlayer& player = m_roster[size_t(row)];
        // One allowance covers both player records and chat lines. The host's own records pass
        // without using it.
        const bool relayNow = TakeRelay(player);
        if (relayNow)
            SendToPeers(kxPlayerMessage_TypeId, payload, size, 0);
        // Over the limit the record waits; its name change then goes unannounced.
        player.relayWaiting = !relayNow;
        // The roster takes the values either way. If the relay had to wait, RelayWaitingRecords
        // later sends what the row holds then, and a record relayed now replaces any that was
        // waiting.
        ApplyPlayer(record, relayNow);
        return;
    }
    // A participant applies the record silently, because the join or rename line comes from the
    // host as chat.
    if (!IsHost())
        ApplyPlayer(record, false);
}

void kxLobbySession::ApplyPlayer(const kxLobbyPlayerRecord& record, bool announce)
{
    const int row = FindRow(record.key);
    if (row < 0)
        return;
    kxLobbyPlayer& player = m_roster[size_t(row)];
    // Must run before the new name is stored, since the rename line needs both. A first record
    // named "Ann" gives the join line; a later "Bob" gives the rename line with "Ann" and "Bob".
    // An unchanged name gives none.
    if (announce && player.name != record.name)
    {
        kxString line;
        if (!player.announced)
            line = FormatWideW(LanguageText(kJoinTextKey), record.name);
        else
            line = FormatWideW(LanguageText(kRenameTextKey), player.name, record.name);
        player.announced = true;
        const std::vector<uint8_t> chat = WriteChatPayload(line);
        // An empty line, as when the language text is missing, is not sent, because receivers
        // refuse an empty chat payload.
        if (!chat.empty())
            SendToPeers(kxChatMessage_TypeId, chat.data(), static_cast<int32_t>(chat.size()), 0);
    }
    player.name = record.name;
    player.car = record.car;
    player.colour = record.colour;
    player.ready = record.ready;
    OnRosterChanged();
}

void kxLobbySession::OnHost(void* payload, int32_t size, int32_t senderKey)
{
    kxLobbyHostRecord record;
    // The host's own client receives this record too, but the host already holds the original
    // values.
    if (senderKey != 0 || IsHost() || !kxLobbyHostRecord::Read(static_cast<const uint8_t*>(payload), size, &record))
        return;
    OnHostInfo(record);
}

void kxLobbySession::OnPing(void*, int32_t, int32_t senderKey)
{
    // On the host a ping renews the sender's silence allowance and is answered to that sender
    // alone. Without a sender key it is the host's answer, which ends the wait begun in
    // StepTimers.
    if (senderKey != 0)
    {
        const int row = FindRow(senderKey);
        if (!IsHost() || row < 0)
            return;
        m_roster[size_t(row)].silence = kPingInterval;
        const uint8_t zero = 0;
        SendToPeers(kxLobbyPingMessage_TypeId, &zero, 1, senderKey);
        return;
    }
    m_pingTimer = kPingInterval;
    m_pingOutstanding = false;
}

void kxLobbySession::OnChat(void* payload, int32_t size, int32_t senderKey)
{
    kxString text;
    // Checked ahead of the sender, so both a participant's line and one relayed by the host pass
    // the same test.
    if (!ReadChatPayload(static_cast<const uint8_t*>(payload), size, &text))
    {
        RefusePeerFrame("a chat line that is not text");
        if (MayLog(KX_LOG_WARNING))
            kxLog::Warning("kxLobbySession: a chat line of %d bytes is not text; ignored", size);
        return;
    }
    if (senderKey != 0)
    {
        const int row = FindRow(senderKey);
        if (!IsHost() || row < 0)
            return;
        if (!TakeRelay(m_roster[size_t(row)]))
        {
            if (MayLog(KX_LOG_INFO))
                kxLog::Info("kxLobbySession: a chat line of player %d dropped: more than %d a second", senderKey,
                            static_cast<int>(kRelaysPerSecond));
            return;
        }
        // The name comes from the host's roster, not from the message, so a client cannot write
        // under another name. The whole line is cut to 256 characters: with a name of 10 and a
        // text of 256 it would be 268, and the last 12 are lost.
        const kxString line = m_roster[size_t(row)].name + u": " + text;
        const std::vector<uint8_t> relayed = WriteChatPayload(line);
        SendToPeers(kxChatMessage_TypeId, relayed.data(), static_cast<int32_t>(relayed.size()), 0);
        return;
    }
    OnChatLine(text);
}

void kxLobbySession::OnKicked(void*, int32_t, int32_t senderKey)
{
    // The host's own client is among the receivers when a kick goes to everyone, and must not
    // leave because of it.
    if (senderKey != 0 || IsHost())
        return;
    kxLog::Warning("kxLobbySession: the host ended this player's place in the session");
    Leave(kxLobbyLeaveReason::Kicked);
}

void kxLobbySession::OnStartLoadMessage(void* payload, int32_t size, int32_t senderKey)
{
    kxLobbyStartRecord record;
    if (senderKey != 0 || !kxLobbyStartRecord::Read(static_cast<const uint8_t*>(payload), size, &record))
        return;
    // Loading does not begin inside the transport's update; Update calls OnStartLoad when the
    // frame's work is done. A second message before then replaces the values of the first.
    m_start = record;
    m_startPending = true;
}

void kxLobbySession::OnBeacon(void* payload, int32_t size, int32_t)
{
    // The payload is the transport's structure in memory, not a wire record, hence the sizeof
    // test. It is filled in place with the same values that the host record carries, so the beacon
    // and the lobby agree.
    if (!IsHost() || size != static_cast<int32_t>(sizeof(kxServerMessage)))
        return;
    auto& beacon = *static_cast<kxServerMessage*>(payload);
    const kxLobbyHostRecord record = MakeHostRecord();
    beacon.gameId = kxNetGameId;
    beacon.name = WideFromNarrow(record.sessionName.c_str());
    kxLobbyInfoBlock info;
    info.text = record.infoText;
    info.contact = record.contact;
    info.mission = record.mission;
    info.players = record.players;
    info.limit = record.limit;
    info.Write(beacon.block);
}

void kxLobbySession::OnLobbyReply(const kxString& word, const std::vector<uint8_t>& data)
{
    // Answers to the registration, update and unregistration requests need no action and end here.
    if (!IsHost() || (word != kxString(u"VC_OK") && word != kxString(u"VC_NOTOK")))
        return;
    kxString address;
    if (!ParseLobbyAddress(data, &address, m_lobby.get()))
        return;
    // A refused client is not admitted, so it stays unread; nothing is sent to it here.
    if (word == kxString(u"VC_NOTOK"))
    {
        if (MayLog(KX_LOG_INFO))
            kxLog::Info("kxLobbySession: the lobby service refused the client at %s", address);
        return;
    }
    // Seats may have been taken while the service was being asked, so the limit is tested again.
    if (static_cast<int>(m_roster.size()) >= kxLobbyPlayerLimit)
    {
        if (MayLog(KX_LOG_WARNING))
            kxLog::Warning("kxLobbySession: the client at %s is refused: the session already has %d players", address,
                           kxLobbyPlayerLimit);
        for (int i = 0; i < m_transport.server->ClientCount(); ++i)
        {
            const NetClientSlot* slot = m_transport.server->GetClient(i);
            if (!slot->connected && slot->address == address)
                m_refusedKeys.push_back(slot->key);
        }
        RefuseFullSessionClients();
        return;
    }
    // The service answers with an address, not a key, so the waiting client is looked up by it. A
    // result of 0 means none waits there, for example because it gave up meanwhile.
    const int32_t key = m_transport.server->AdmitPendingClient(address);
    if (key == 0)
    {
        if (MayLog(KX_LOG_WARNING))
            kxLog::Warning("kxLobbySession: the lobby service admitted %s, but no client waits there", address);
        return;
    }
    Admit(key);
}

// --- Sending ---

kxLobbyHostRecord kxLobbySession::MakeHostRecord()
{
    kxLobbyHostRecord record;
    // The owner's hook fills in its choices first; the player count and limit are set afterwards,
    // so they always come from the session.
    FillHostRecord(record);
    record.players = static_cast<int32_t>(m_roster.size());
    record.limit = kxLobbyPlayerLimit;
    return record;
}

void kxLobbySession::SendHostRecord(int32_t key)
{
    uint8_t bytes[kxLobbyHostRecord::kSize];
    MakeHostRecord().Write(bytes);
    SendToPeers(kxHostMessage_TypeId, bytes, sizeof bytes, key);
}

void kxLobbySession::SendToHost(int32_t typeId, const void* payload, int32_t size)
{
    // Target 0 leads to the default handler of the host's server scene, which is the host's
    // session.
    m_transport.clientScene->SendFrame(0, typeId, payload, size);
}

void kxLobbySession::SendToPeers(int32_t typeId, const void* payload, int32_t size, int32_t key)
{
    // A participant has no server scene, so this does nothing there. Key 0 sends to all peers, any
    // other key to that one.
    if (m_transport.serverScene != nullptr)
        m_transport.serverScene->SendFrame(1, typeId, payload, size, key);
}

void kxLobbySession::Leave(kxLobbyLeaveReason reason)
{
    // The first reason stands: a kick followed by the loss of the connection is still reported as
    // a kick. The owner hears of it at the end of Update.
    if (m_leaving)
        return;
    m_leaving = true;
    m_leaveReason = reason;
}

void kxLobbySession::Unlist()
{
    if (!m_listed)
        return;
    // Cleared first, so the host is unregistered once even if Close follows the start of a game.
    m_listed = false;
    // Validations and updates still waiting mean nothing once the host has left the list.
    m_lobbyRequests.clear();
    // Posting abandons a request still running. The wait after it holds up the caller for at most
    // one second, because no later Poll can be counted on to finish the request.
    m_lobby->DestroyHost();
    m_lobby->FinishRequest(kUnregisterWaitSeconds);
}

bool kxLobbySession::MayLog(int level)
{
    // Lines that peers can provoke share one rate limit, so a misbehaving client cannot fill the
    // log.
    return m_peerLines.Allow(kxNetSystemSeconds(), level);
}
