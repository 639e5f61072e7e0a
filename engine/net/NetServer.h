// kxNetServer: the host end of the game's network transport, and the LAN beacon.
//
// Listens for TCP connections on the game port, keeps one NetClientSlot per client (receive
// buffer, two send queues), hands received frames to the host's kxServerScene with the
// sending client's key, and sends the queued frames once per frame. While the beacon is on it
// broadcasts a 140-byte UDP beacon once a second, filled by the scene's default handler.
// Clients joining and leaving are reported to the default handler with kxConnectMessage
// (whose handler may refuse the client) and kxDisconnectMessage.
//
// The one thing to know: a client is dropped, with kxDisconnectMessage, when its connection
// closes or fails, when it sends a frame length outside 12..65536, when it keeps sending
// frames the trust rules refuse, when it leaves a frame half-sent for longer than the half-sent
// timeout, when nothing was read from it for longer than the silence limit (when one is set; every
// end sends a keep-alive frame after kxNetKeepAliveSeconds without other frames, from a thread of
// its own while its main thread is busy, which first sends what the last frame left queued, so
// only an end that has stopped falls silent; the host's
// own client, in this program, is never dropped for silence), when more than the backlog limit of its reliable frames cannot
// be sent, or when more than the queue limit waits for it between two flushes. The number of slots is bounded; a refused client is
// held unread for a short time (so a lobby check can still admit it with AdmitClient) and then
// closed, at once when it goes away. One Update reads at most kxNetReadBudgetPerUpdate bytes
// from each client and announces at most one new client, however fast peers send or connect.
// Frames are never cut or interleaved on the wire. Main thread only; handlers may call any
// operation, including DropClient, from inside Update.
#pragma once

#include "engine/core/String.h"
#include "engine/net/NetBusyKeepAlive.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetLogLimiter.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxServerScene;

struct NetClientSlot
{
    int socket = -1;
    int32_t key = 0;
    kxString address; // "%d.%d.%d.%d"
    kxNetFrameReader reader;
    kxNetSendQueue checked;         // reliable frames, the unsent tail kept in order
    std::vector<uint8_t> unchecked; // whole frames tried once at the next flush
    bool connected = false;         // only connected slots are read and get frames
    bool dropped = false;           // closed inside Update; removed when it ends
    float holdTime = 0.0f;          // a refused slot's remaining seconds
    int refusals = 0;               // frames refused by the trust rules
    bool overQueueLimit = false;    // queued more than the queue limit; dropped at the next flush
    int32_t bytesReadLastUpdate = 0;
    float sinceHeard = 0.0f; // seconds of updates since something was read from it
    float sinceSent = 0.0f;  // seconds of updates since a frame was queued for it
};

class kxNetServer
{
public:
    static constexpr int kDefaultMaxClients = 16;
    static constexpr float kDefaultRefusedHoldSeconds = 30.0f;
    static constexpr size_t kDefaultSendBacklogLimit = 1024;
    // Bytes that may wait for one client between two flushes, both queues together.
    static constexpr size_t kDefaultQueueLimit = 4u << 20;
    // Seconds a client may leave a frame half-sent.
    static constexpr double kDefaultHalfSentTimeout = 15.0;
    // Connections taken from the listen backlog in one Update. Those whose peer has already gone,
    // and those beyond the client limit, are closed on the spot; the first live one becomes the
    // Update's one new client.
    static constexpr int kAcceptsPerUpdate = 64;
    // Frames refused by the trust rules before the client is dropped.
    static constexpr int kRefusalLimit = 8;
    // Bytes read and discarded, all closes together, while sockets are closed in one Update:
    // peers that keep sending as they are cut off cannot hold the main thread. Past it a socket
    // is closed without reading.
    static constexpr int kCloseDrainBudgetPerUpdate = 4 * kxNetMaxFrameSize;

    kxNetServer();
    // Shutdown.
    ~kxNetServer();
    kxNetServer(const kxNetServer&) = delete;
    kxNetServer& operator=(const kxNetServer&) = delete;

    // Opens the UDP beacon socket and the TCP listen socket on address:port (an empty address
    // is every local address; port 0 picks a free one, see Port) and draws the session id.
    // False when either socket cannot be made.
    bool Start(const kxString& address, int port, bool beacon);

    // A non-blocking socket for the address text (empty = any, -1 when it does not parse):
    // stream sockets are bound and listening, datagram sockets have SO_BROADCAST and are unbound.
    static int OpenSocket(const kxString& address, int port, bool stream);

    void SetBeaconEnabled(bool enabled) { m_beaconEnabled = enabled; }
    bool IsBeaconEnabled() const { return m_beaconEnabled; }
    // Where beacons go: 255.255.255.255 on the game port unless set. Port 0 means the port
    // given to Start. Tests point this at 127.0.0.1. False when the address does not parse.
    bool SetBroadcastAddress(const kxString& address, int port = 0);

    // Appends the frame to the reliable (or the droppable) queue of the connected client with
    // that key, or of every connected client when the key is 0. Refused (logged) when the
    // payload does not fit in a frame. A client for which more than the queue limit would wait
    // gets nothing more: a reliable frame marks it to be dropped at the next flush (its queues
    // are freed at once), a droppable frame is dropped.
    void QueueFrame(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key);
    void QueueFrameUnchecked(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key);

    // Once per frame: beacon, at most one new client, receive and deliver, Flush.
    void Update(float dt);
    // Sends every slot's queues once: reliable frames first (the tail stays queued), then,
    // only when nothing reliable waits, the droppable frames (a frame the socket starts is
    // finished later; frames it does not start are dropped).
    void Flush();

    // Closes and removes the slot with that key, connected or not, without a message.
    bool DropClient(int32_t key);
    // Marks a refused (unconnected) client connected. False when no such slot waits.
    bool AdmitClient(int32_t key);
    // AdmitClient for the first unconnected slot with that address; its key, or 0 when none.
    int32_t AdmitPendingClient(const kxString& address);

    // Flush, then every socket closed gracefully and every slot removed.
    void Shutdown();

    // Limits. Max clients counts every slot, refused ones waiting included; hold time 0 closes
    // refused clients at once; a client with more reliable bytes left unsent than the backlog
    // limit after a send is dropped.
    void SetMaxClients(int count) { m_maxClients = count; }
    void SetRefusedHoldTime(float seconds) { m_refusedHoldTime = seconds; }
    void SetSendBacklogLimit(size_t bytes) { m_sendBacklogLimit = bytes; }
    void SetQueueLimit(size_t bytes) { m_queueLimit = bytes; }
    void SetHalfSentTimeout(double seconds) { m_halfSentTimeout = seconds; }
    // Seconds a connected client may stay silent (nothing read from it in the updates of that
    // time) before it is dropped; 0, the default, keeps it for ever. Time in which the server
    // is not updated does not count: after a stall of the host's own, what a client sent
    // meanwhile is read first. That holds for every client but the host's own (see below).
    void SetSilenceLimit(float seconds) { m_silenceLimit = seconds; }
    float SilenceLimit() const { return m_silenceLimit; }
    // The key of the host's own client, the one this program connected to itself: it stands
    // still whenever the host does, and is never dropped for silence. 0: none.
    void SetOwnClientKey(int32_t key) { m_ownClientKey = key; }
    int32_t OwnClientKey() const { return m_ownClientKey; }
    // Keep-alives sent while an Update was overdue, since Start.
    int BusyKeepAlivesSent() const { return m_busyKeepAlive.SentCount(); }
    // The clock of the half-sent timeout and of the log limits; null restores the system clock.
    void SetClock(kxNetClock clock);

    int Port() const { return m_port; }
    int32_t SessionId() const { return m_sessionId; }
    int32_t ClientsAccepted() const { return m_clientsAccepted; }
    // Bytes of frames received in the current one-second window.
    int64_t ReceivedBytes() const { return m_receivedBytes; }
    // Bytes read and discarded by the closes since the last Update began.
    int32_t BytesDrainedInUpdate() const { return m_bytesDrained; }
    // The live slots in acceptance order (dropped ones excluded).
    int ClientCount() const;
    const NetClientSlot* GetClient(int index) const;
    const NetClientSlot* FindClient(int32_t key) const;
    kxServerScene* GetOwner() const { return m_owner; }

private:
    friend class kxServerScene;

    void SendBeacon(float dt);
    void AcceptNew();
    void ExpireRefused(float dt);
    void ReceiveFrom(NetClientSlot& slot);
    void CheckSilence(NetClientSlot& slot, float dt);
    void KeepAlive(float dt);
    // On the busy keep-alive thread, its lock held.
    void SendKeepAlivesWhileBusy();
    bool DeliverFrames(NetClientSlot& slot);
    // A log line a peer can provoke: true when the rate limit lets it through.
    bool MayLogPeerLine(int level) { return m_peerLines.Allow(m_clock(), level); }
    void QueueFor(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key, bool checked);
    // Closes the slot and, when it was connected, tells the default handler.
    void Disconnect(NetClientSlot& slot, const char* reason);
    void CloseSlot(NetClientSlot& slot);
    // CloseSocketGracefully within what is left of the Update's drain budget.
    void CloseSocket(int socket);
    NetClientSlot* FindLiveSlot(int32_t key);
    int32_t NewKey();
    void RemoveDroppedSlots();

    int32_t m_sessionId = 0;
    int m_listenSocket = -1;
    int m_beaconSocket = -1;
    uint32_t m_beaconAddress = 0xFFFFFFFFu; // network order
    int m_beaconPort = 0;                   // 0: the game port
    float m_beaconCountdown = 0.0f;
    int m_port = 0;
    std::vector<std::unique_ptr<NetClientSlot>> m_clients;
    bool m_beaconEnabled = false;
    kxServerScene* m_owner = nullptr;
    int64_t m_receivedBytes = 0;
    float m_windowTime = 0.0f;
    int32_t m_clientsAccepted = 0;
    int32_t m_bytesDrained = 0;

    int m_maxClients = kDefaultMaxClients;
    float m_refusedHoldTime = kDefaultRefusedHoldSeconds;
    size_t m_sendBacklogLimit = kDefaultSendBacklogLimit;
    size_t m_queueLimit = kDefaultQueueLimit;
    double m_halfSentTimeout = kDefaultHalfSentTimeout;
    float m_silenceLimit = 0.0f;
    kxNetClock m_clock = kxNetSystemSeconds;
    kxNetLogLimiter m_peerLines{"kxNetServer"};
    int32_t m_ownKeys = 0; // keys when there is no owner scene
    int m_busy = 0;        // nesting of Update/Flush; slots are removed only at 0
    int32_t m_ownClientKey = 0;
    // Guards the slot list, the sockets and the send queues against its thread; last, so it
    // stops first.
    kxNetBusyKeepAlive m_busyKeepAlive{[this] { SendKeepAlivesWhileBusy(); }};
};
