// kxLobbySession: the session protocol of a multiplayer lobby, both ends of it.
//
// While players gather, every peer's session is the default handler of its kxClientScene, and
// the host's also of its kxServerScene, so the host plays through its own client like everyone
// else. Which end a message reached tells the duty: a message with a sender key (through the
// server scene) is a host duty, one with key 0 (through a client scene) a participant's.
//   host duties:   admit clients (at once, or after the lobby service's "VC_OK" when the session
//                  is registered there), relay player records and chat, echo pings, drop silent
//                  players, kick, announce the session (kxHostMessage, beacons, lobby updates),
//                  send the start;
//   participants:  log in, keep the roster, send the own player record, chat, ping the host,
//                  follow the host's choices, leave when kicked or when the host falls silent.
// The lobby section of the select screen (kxNewCarMPSection) owns one through a subclass that
// implements the hooks at the end: it shows the roster and the chat, fills in the host's
// choices and reacts to leaving and to the start.
//
// Trust: the transport refuses host-only records from participants and player or leave records
// that name another player (RegisterLobbyNetMessages); here records for keys without a roster
// row are ignored, a participant cannot admit itself, and a client beyond the player limit is
// told it was refused (kxKickedMessage) and dropped. Each refusal is one log line, and the
// session goes on.
//
// The one thing to know: everything happens inside Update (once per frame), which polls the
// transport and the lobby web client. OnLeave and OnStartLoad come last in an Update, after
// everything else, so the owner may delete the session or Detach its transport from inside
// them. Main thread only.
#pragma once

#include "engine/net/NetLogLimiter.h"
#include "engine/scene/Entity.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbyTransport.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class kxLobbyClient;

// One row of the roster: a player in the session, in the order they were admitted (row 0 is
// the host's own player).
struct kxLobbyPlayer
{
    int32_t key = 0;
    kxString name;
    uint32_t car = 0;   // HashVehicleName of the chosen car
    int32_t colour = 0; // as sent: an index the receiver must check against the car's colours
    uint8_t ready = 0;
    float silence = 0.0f;   // host: seconds left before the player counts as gone (below -5)
    bool announced = false; // host: its join has been announced
    float relays = 0.0f;    // host: relays the player may still have (below 0: over its limit)
    bool relayWaiting = false; // host: a record of the player waits to be relayed
};

enum class kxLobbyLeaveReason
{
    Kicked,   // the host kicked this player, closed the session, or refused it (session full)
    HostLost, // no answer to a ping for more than 5 s, or the connection to the host failed
};

class kxLobbySession : public kxEntity
{
    KX_ENTITY_CLASS(kxLobbySession, kxEntity)
public:
    // Seconds between a participant's pings, and how far below 0 a timer may fall.
    static constexpr float kPingInterval = 5.0f;
    static constexpr float kSilenceLimit = -5.0f;
    // Seconds a host waits to gather changes into one kxHostMessage.
    static constexpr float kAnnounceDelay = 0.1f;
    // The host relays a player's chat lines and player records (with their announcements) at
    // most this many a second, after a first burst of kRelayBurst. Chat lines over the limit are
    // dropped; a record over it waits, and the player's latest record goes out once the limit
    // allows. A player who goes on sending kRelayFloodLimit more than its limit has every further
    // frame refused, and the transport drops a peer that keeps sending refused frames.
    static constexpr float kRelaysPerSecond = 4.0f;
    static constexpr float kRelayBurst = 6.0f;
    static constexpr float kRelayFloodLimit = 24.0f;
    // Language keys of the announcements: "%s" joined; "%s" is now "%s".
    static constexpr int32_t kJoinTextKey = 1100400;
    static constexpr int32_t kRenameTextKey = 1100401;

    kxLobbySession();
    // Close.
    ~kxLobbySession() override;

    // Takes the network objects and becomes the default handler of the client scene and, for a
    // host, of the server scene. lobbyFlag: the host is registered with the lobby web service,
    // which then validates every client (but the host's own) before it is admitted, and gets
    // every host update.
    void Attach(kxLobbyTransport transport, bool lobbyFlag);
    // Takes the network objects of a session that goes on after its game ended: a host switches
    // its beacon back on, registers again with the lobby web service when lobbyFlag is set, and
    // admits every client still connected (its own first, in the order they came), so every
    // peer's roster is built anew; a participant waits for the host's kxLogin as on joining.
    void Resume(kxLobbyTransport transport, bool lobbyFlag);
    // Hands the network objects back (the game start gives them to the game screen) and stops
    // being a default handler. The session is empty afterwards.
    kxLobbyTransport Detach();
    // Leaves: a host kicks everyone, shuts its server down and unregisters from the lobby web
    // service; a participant tells the host it leaves. Then the objects are released. Nothing
    // the transport reports meanwhile reaches the session, nor its hooks.
    void Close();

    // Once per frame: the transport (server, then client), the lobby web client, the timers.
    void Update(float dt);

    // --- Participant ---
    // The own player's record; sent to the host now when logged in, else after kxLogin.
    void SetOwnPlayer(const kxString& name, uint32_t car, int32_t colour, bool ready);
    // Sends a chat line to the host, which relays it with the sender's name in front. False for
    // an empty line or without a connection; a line over the limit is cut.
    bool SendChat(const kxString& text);

    // --- Host ---
    // Kicks the player of that roster row: kxKickedMessage to it, then it is dropped. Refused
    // (false, log line) for row 0, the host's own player, and for rows that do not exist.
    bool Kick(int row);
    // The host's choices changed: a kxHostMessage (and, when registered, a lobby update) goes
    // out within kAnnounceDelay, once for all changes made meanwhile.
    void AnnounceHostInfo();
    // Tells every participant, the host's own client included, to start loading.
    bool StartGame(int32_t sessionValue, int32_t seed);
    // The players the start waits for: the names (or "#key" while a player has none yet) of the
    // rows that are not ready, in roster order. Empty when the host may start.
    std::vector<kxString> PlayersNotReady() const;

    bool IsAttached() const { return !m_transport.IsEmpty(); }
    bool IsHost() const { return m_transport.IsHost(); }
    bool IsRegistered() const { return m_lobbyFlag; }
    // The key the host gave this peer with kxLogin (0 before).
    int32_t OwnKey() const { return m_ownKey; }
    // Host: the key of its own client, the first one admitted (0 before).
    int32_t HostKey() const { return m_hostKey; }
    const std::vector<kxLobbyPlayer>& Roster() const { return m_roster; }
    // Row of the player with that key, -1 when none.
    int FindRow(int32_t key) const;
    kxLobbyTransport& Transport() { return m_transport; }
    // The lobby web client a registered host uses (connected to the lobby host setting).
    kxLobbyClient& LobbyClient();

protected:
    // --- What the owner provides ---
    // Host: the choices participants are shown (session name, info text, profile values,
    // contact, carousel state, mission). The player count and limit are the session's.
    virtual void FillHostRecord(kxLobbyHostRecord& record) = 0;
    // A roster row was added, removed or changed.
    virtual void OnRosterChanged() = 0;
    // A line for the chat list.
    virtual void OnChatLine(const kxString& line) = 0;
    // Participant (not the host): the host's choices.
    virtual void OnHostInfo(const kxLobbyHostRecord& record) = 0;
    // This peer is out of the session (a participant only; a host leaves by Close).
    virtual void OnLeave(kxLobbyLeaveReason reason) = 0;
    // Every peer, the host included: load the game. A registered host has left the lobby web
    // service's list before this is called (a game under way cannot be joined); IsRegistered
    // still tells that the session belongs there, for its return after the game.
    virtual void OnStartLoad(const kxLobbyStartRecord& record) = 0;

private:
    class SessionLobbyClient;
    friend class SessionLobbyClient;

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void OnConnect(void* payload, int32_t size, int32_t senderKey);
    void OnDisconnect(void* payload, int32_t size, int32_t senderKey);
    void OnLogin(void* payload, int32_t size, int32_t senderKey);
    void OnPlayer(void* payload, int32_t size, int32_t senderKey);
    void OnHost(void* payload, int32_t size, int32_t senderKey);
    void OnPing(void* payload, int32_t size, int32_t senderKey);
    void OnChat(void* payload, int32_t size, int32_t senderKey);
    void OnKicked(void* payload, int32_t size, int32_t senderKey);
    void OnStartLoadMessage(void* payload, int32_t size, int32_t senderKey);
    void OnBeacon(void* payload, int32_t size, int32_t senderKey);
    void OnLobbyReply(const kxString& word, const std::vector<uint8_t>& data);

    void Admit(int32_t key);
    void RemovePlayer(int32_t key);
    void ApplyPlayer(const kxLobbyPlayerRecord& record, bool announce);
    void SendOwnPlayer();
    void SendHostRecord(int32_t key);
    kxLobbyHostRecord MakeHostRecord();
    void SendToHost(int32_t typeId, const void* payload, int32_t size);
    void SendToPeers(int32_t typeId, const void* payload, int32_t size, int32_t key);
    void RefuseFullSessionClients();
    void StepTimers(float dt);
    // Host: whether the player of that row may have one more relay now (it uses it up).
    bool TakeRelay(kxLobbyPlayer& player);
    void RelayWaitingRecords(float dt);
    static kxLobbyPlayerRecord RecordOf(const kxLobbyPlayer& player);
    void Leave(kxLobbyLeaveReason reason);
    // No longer the default handler of the transport's scenes.
    void StopHandling();
    // A registered host's "DestroyHost", waited for; once per registration.
    void Unlist();
    bool MayLog(int level);

    kxLobbyTransport m_transport;
    std::unique_ptr<SessionLobbyClient> m_lobby;
    bool m_lobbyFlag = false;
    bool m_listed = false; // a registered host that has not yet told the service it is gone
    std::vector<kxLobbyPlayer> m_roster;
    int32_t m_ownKey = 0;
    int32_t m_hostKey = 0;
    kxLobbyPlayerRecord m_ownPlayer;
    float m_pingTimer = 0.0f;
    bool m_pingOutstanding = false;
    float m_announceTimer = -1.0f; // below 0: nothing to announce
    std::vector<int32_t> m_refusedKeys; // clients beyond the limit, told and dropped after the update
    // Requests to the lobby service wait their turn: a new request would abandon the answer of
    // the one before (a validation lost to a host update would leave its client waiting).
    std::deque<std::function<void()>> m_lobbyRequests;
    bool m_leaving = false;
    bool m_left = false; // OnLeave has been called: the session does nothing more
    kxLobbyLeaveReason m_leaveReason = kxLobbyLeaveReason::Kicked;
    bool m_startPending = false;
    kxLobbyStartRecord m_start;
    kxNetLogLimiter m_peerLines{"kxLobbySession"};
};
