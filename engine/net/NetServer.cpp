/*
 * Runs the host's end of the network: it accepts clients, reads and delivers their frames, queues
 * and sends the game's frames, and announces the game by LAN beacon. Update drives one round in a
 * fixed order, receiving before the closing Flush, so replies queued by handlers leave in the same
 * round. Handlers run in the middle of these loops and may drop clients; a closed slot is
 * therefore just marked, and it is erased when the outermost BusyScope ends. The send queues are
 * changed under m_busyKeepAlive's lock, which is taken again in nested calls and so must be
 * re-entrant.
 */
#include "engine/net/NetServer.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/platform/Socket.h"

#include <algorithm>
#include <string>

namespace
{
// Keeps a server's slots in place while its loops run; removal waits for the outermost end.
class BusyScope
{
public:
    BusyScope(int& depth, std::vector<std::unique_ptr<NetClientSlot>>& slots, kxLock& lock)
        : m_depth(depth), m_slots(slots), m_lock(lock)
    {
        ++m_depth;
    }
    ~BusyScope()
    {
        kxLockGuard guard(m_lock);
        // Scopes nest: Flush inside Update raises the depth to 2, and its end lowers it to 1 and
        // erases nothing. The erase waits for Update's own scope, so slot references held in its
        // loops stay valid.
        if (--m_depth == 0)
            m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(),
                                         [](const std::unique_ptr<NetClientSlot>& slot) { return slot->dropped; }),
                          m_slots.end());
    }

private:
    int& m_depth;
    std::vector<std::unique_ptr<NetClientSlot>>& m_slots;
    kxLock& m_lock;
};
} // namespace

kxNetServer::kxNetServer() = default;

kxNetServer::~kxNetServer()
{
    m_busyKeepAlive.Stop();
    Shutdown();
    if (m_owner != nullptr)
        m_owner->SetTransport(nullptr);
}

int kxNetServer::OpenSocket(const kxString& address, int port, bool stream)
{
    uint32_t local = 0; // INADDR_ANY
    if (!address.IsEmpty())
    {
        // For the beacon socket the address is merely checked for validity; the listener alone is
        // bound to it.
        local = ParseIPv4Address(address.ToNarrow());
        if (local == kxNoAddress)
            return -1;
    }
    return stream ? OpenTcpListener(local, port) : OpenUdpSocket(true);
}

bool kxNetServer::Start(const kxString& address, int port, bool beacon)
{
    // Closes whatever an earlier Start opened, so a running server can be started again.
    Shutdown();

    m_port = port;
    m_beaconEnabled = beacon;
    uint32_t product = 1;
    // Unsigned arithmetic, so the product wraps on overflow instead of being undefined.
    for (int i = 0; i < 4; ++i)
        product *= static_cast<uint32_t>(kxRand());
    m_sessionId = static_cast<int32_t>(product);

    m_beaconSocket = OpenSocket(address, port, false);
    // Zero makes the first Update with a positive dt send a beacon at once instead of waiting a
    // second.
    m_beaconCountdown = 0.0f;
    m_receivedBytes = 0;
    m_windowTime = 0.0f;
    m_listenSocket = OpenSocket(address, port, true);
    // Port 0 lets the system pick one. The port actually bound is read back because the beacon has
    // to tell clients where to connect.
    if (m_listenSocket >= 0 && port == 0)
        m_port = SocketLocalPort(m_listenSocket);

    if (m_beaconSocket < 0 || m_listenSocket < 0)
    {
        kxLog::Warning("kxNetServer: cannot open the game port %d on '%s'", port, address);
        return false;
    }
    m_busyKeepAlive.Start();
    return true;
}

bool kxNetServer::SetBroadcastAddress(const kxString& address, int port)
{
    const uint32_t parsed = ParseIPv4Address(address.ToNarrow());
    if (parsed == kxNoAddress && address.ToNarrow() != "255.255.255.255")
        return false;
    m_beaconAddress = parsed;
    m_beaconPort = port;
    return true;
}

void kxNetServer::SetClock(kxNetClock clock)
{
    // An empty clock restores the system one, so m_clock stays callable.
    m_clock = clock ? std::move(clock) : kxNetClock(kxNetSystemSeconds);
}

void kxNetServer::QueueFrame(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key)
{
    QueueFor(target, typeId, payload, length, key, true);
}

void kxNetServer::QueueFrameUnchecked(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key)
{
    QueueFor(target, typeId, payload, length, key, false);
}

// Appends one frame for the client with this key, or for each connected client when key is 0.
// Nothing is sent here; the bytes wait for Flush or SendKeepAlivesWhileBusy. Clients not yet
// admitted are skipped, so they never get frames queued before their admission.
void kxNetServer::QueueFor(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key,
                           bool checked)
{
    if (length < 0 || length > kxNetMaxPayloadSize)
    {
        kxLog::Warning("kxNetServer: frame of type %d with %d bytes does not fit in a frame", typeId, length);
        return;
    }
    const size_t frameSize = static_cast<size_t>(length) + kxNetFrameHeaderSize;
    kxLockGuard guard(m_busyKeepAlive.Lock());
    for (const auto& slot : m_clients)
    {
        if (!slot->connected || slot->dropped || slot->overQueueLimit || (key != 0 && slot->key != key))
            continue;
        // Checked here and not only at the flush: a client that reads nothing must not make the
        // host hold whatever the game queues for it before the next flush.
        if (slot->checked.Size() + slot->unchecked.size() + frameSize > m_queueLimit)
        {
            // An unchecked frame that does not fit is simply lost for this client, while a checked
            // one may not be lost, so the client itself is given up. The flag defers that to
            // Flush, which keeps the disconnect message from being raised inside a QueueFrame
            // call.
            if (!checked)
                continue;
            slot->overQueueLimit = true;
            slot->checked.Clear();
            // Assigning a new vector releases the memory, which clear() would keep.
            slot->unchecked = std::vector<uint8_t>();
            continue;
        }
        if (checked)
            slot->checked.AppendFrame(target, typeId, payload, length);
        else
            AppendFrame(slot->unchecked, target, typeId, payload, length);
        slot->sinceSent = 0.0f;
    }
}

void kxNetServer::Update(float dt)
{
    BusyScope busy(m_busy, m_clients, m_busyKeepAlive.Lock());
    m_busyKeepAlive.UpdateRan();
    m_bytesDrained = 0;

    SendBeacon(dt);
    AcceptNew();
    ExpireRefused(dt);

    // Handlers may drop clients (marked, not removed, while busy) but never add any here.
    for (size_t i = 0; i < m_clients.size(); ++i)
    {
        NetClientSlot& slot = *m_clients[i];
        if (slot.connected && !slot.dropped)
            ReceiveFrom(slot);
        // Tested again because ReceiveFrom may have dropped the client. CheckSilence must follow
        // it, as it judges by the byte count ReceiveFrom has just set.
        if (slot.connected && !slot.dropped)
            CheckSilence(slot, dt);
    }
    KeepAlive(dt);

    m_windowTime += dt;
    if (m_windowTime > 1.0f)
    {
        m_receivedBytes = 0;
        m_windowTime = 0.0f;
    }
    m_peerLines.Tick(m_clock());

    Flush();
}

void kxNetServer::CheckSilence(NetClientSlot& slot, float dt)
{
    // Any byte counts as a sign of life, including keep-alives and parts of frames. A limit of 0
    // or less turns the check off, and the host's own client is exempt.
    slot.sinceHeard = slot.bytesReadLastUpdate > 0 ? 0.0f : slot.sinceHeard + dt;
    if (m_silenceLimit > 0.0f && slot.sinceHeard > m_silenceLimit && slot.key != m_ownClientKey)
    {
        const std::string reason =
            "has not been heard from for " + std::to_string(static_cast<int>(slot.sinceHeard)) + " s";
        Disconnect(slot, reason.c_str());
    }
}

void kxNetServer::KeepAlive(float dt)
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    for (const auto& slot : m_clients)
    {
        if (!slot->connected || slot->dropped || slot->overQueueLimit)
            continue;
        slot->sinceSent += dt;
        // With something already queued, the coming flush shows the client that the host is alive,
        // so no extra frame is needed. QueueFor resets sinceSent, so keep-alives go out just on
        // quiet connections.
        if (slot->sinceSent >= kxNetKeepAliveSeconds && slot->checked.IsEmpty() && slot->unchecked.empty())
        {
            slot->checked.AppendFrame(0, kxNetKeepAliveTypeId, nullptr, 0);
            slot->sinceSent = 0.0f;
        }
    }
}

void kxNetServer::SendKeepAlivesWhileBusy()
{
    // What the last frame queued goes out as the main thread's flush would send it (in a race
    // the ticks queue the cars' records for every player after the flush, so a host whose frames
    // run long has something queued for everyone), then a keep-alive to a player for whom
    // nothing was queued. A failed send and a backlog over the limit are left to the next
    // flush, which acts on them as ever.
    for (const auto& slot : m_clients)
    {
        if (!slot->connected || slot->dropped || slot->overQueueLimit || slot->socket < 0)
            continue;
        // Noted before sending, because the sends below can empty both queues and would make a
        // served client look idle.
        const bool queued = !slot->checked.IsEmpty() || !slot->unchecked.empty();
        if (!slot->checked.IsEmpty() && slot->checked.Send(slot->socket) < 0)
            continue;
        // Droppable frames the socket takes nothing of (or fails on) wait for the flush.
        if (!slot->unchecked.empty() && slot->checked.IsEmpty() &&
            SendFramesOnce(slot->socket, slot->unchecked, slot->checked) > 0)
            slot->unchecked.clear();
        if (queued)
            continue;
        slot->checked.AppendFrame(0, kxNetKeepAliveTypeId, nullptr, 0);
        slot->checked.Send(slot->socket);
    }
}

void kxNetServer::SendBeacon(float dt)
{
    if (!m_beaconEnabled)
        return;
    m_beaconCountdown -= dt;
    if (m_beaconCountdown >= 0.0f)
        return;
    // Set rather than added to, so one very long update yields a single beacon and not a burst to
    // catch up.
    m_beaconCountdown = 1.0f;

    kxServerMessage record;
    if (m_owner != nullptr)
    {
        RegisterTypeName(kxServerMessage_Type());
        // The handler fills the record in place through the pointer. Without an owner the beacon
        // goes out with the record's defaults.
        m_owner->DispatchFrame(0, kxServerMessage_TypeId, &record, static_cast<int32_t>(sizeof record), 0);
    }
    uint8_t datagram[ServerBeacon::kSize];
    // Session id and port come from the server, so values the handler wrote to those two fields
    // are ignored.
    ServerBeacon::FromRecord(record, m_sessionId, m_port).Write(datagram);
    SocketSendTo(m_beaconSocket, datagram, sizeof datagram, m_beaconAddress, m_beaconPort != 0 ? m_beaconPort : m_port);
}

int32_t kxNetServer::NewKey()
{
    while (true)
    {
        const int32_t key = m_owner != nullptr ? m_owner->NextId() : ++m_ownKeys;
        // 0 is never given out: QueueFor takes it to mean everyone, and AdmitPendingClient returns
        // it for nobody.
        if (key != 0 && FindLiveSlot(key) == nullptr)
            return key;
    }
}

// Takes in at most one client per call. Connections that are already gone or over the limit are
// closed and use up an attempt, and the loop goes on to the next one.
void kxNetServer::AcceptNew()
{
    uint32_t peer = 0;
    int socket = -1;
    for (int attempt = 0; attempt < kAcceptsPerUpdate; ++attempt)
    {
        socket = AcceptTcp(m_listenSocket, &peer);
        if (socket < 0)
            return;
        // A burst of connect-and-close must not make a real player wait one update per ghost.
        if (SocketPeerHasGone(socket))
        {
            if (MayLogPeerLine(KX_LOG_INFO))
                kxLog::Info("kxNetServer: connection from %hs closed before it was accepted", FormatIPv4Address(peer));
            CloseSocket(socket);
            socket = -1;
            continue;
        }
        if (ClientCount() >= m_maxClients)
        {
            if (MayLogPeerLine(KX_LOG_WARNING))
                kxLog::Warning("kxNetServer: refused a connection from %hs: %d clients already",
                               FormatIPv4Address(peer), ClientCount());
            CloseSocket(socket);
            socket = -1;
            continue;
        }
        break;
    }
    if (socket < 0)
        return;

    const kxString address(FormatIPv4Address(peer).c_str());

    auto owned = std::make_unique<NetClientSlot>();
    NetClientSlot& slot = *owned;
    slot.socket = socket;
    slot.key = NewKey();
    slot.address = address;
    kxLockGuard guard(m_busyKeepAlive.Lock());
    // The slot is listed before the handler runs, so the handler can already find or drop the
    // client by its key.
    m_clients.push_back(std::move(owned));
    ++m_clientsAccepted;

    kxConnectMessage message;
    message.key = slot.key;
    message.address = address;
    if (m_owner != nullptr)
    {
        RegisterTypeName(kxConnectMessage_Type());
        m_owner->DispatchFrame(0, kxConnectMessage_TypeId, &message, static_cast<int32_t>(sizeof message), slot.key);
    }
    // The handler may have dropped the client. Update's BusyScope keeps the slot in memory, so
    // reading the mark here is valid.
    if (slot.dropped)
        return;
    // The message has the last word: an AdmitClient call made during the dispatch is undone if the
    // handler also clears accept.
    slot.connected = message.accept != 0;
    if (slot.connected)
        return;

    if (m_refusedHoldTime <= 0.0f)
    {
        if (MayLogPeerLine(KX_LOG_INFO))
            kxLog::Info("kxNetServer: client %d (%s) refused", slot.key, address);
        CloseSlot(slot);
        return;
    }
    // The client now waits unconnected: its bytes stay unread in the socket until AdmitClient or
    // AdmitPendingClient lets it in, or ExpireRefused closes it.
    slot.holdTime = m_refusedHoldTime;
}

void kxNetServer::ExpireRefused(float dt)
{
    // CloseSlot erases nothing here because Update holds a BusyScope; otherwise it would
    // invalidate this loop.
    for (const auto& slot : m_clients)
    {
        if (slot->connected || slot->dropped)
            continue;
        slot->holdTime -= dt;
        if (slot->holdTime < 0.0f)
        {
            if (MayLogPeerLine(KX_LOG_INFO))
                kxLog::Info("kxNetServer: client %d (%s) was not admitted; closed", slot->key, slot->address);
            CloseSlot(*slot);
        }
        else if (SocketPeerHasGone(slot->socket))
        {
            // Its slot would otherwise count against the client limit for the whole hold time.
            if (MayLogPeerLine(KX_LOG_INFO))
                kxLog::Info("kxNetServer: client %d (%s) left before it was admitted", slot->key, slot->address);
            CloseSlot(*slot);
        }
    }
}

void kxNetServer::ReceiveFrom(NetClientSlot& slot)
{
    slot.bytesReadLastUpdate = 0;
    // The budget stops one fast sender from holding up the whole update; what remains stays in the
    // socket for the next one.
    while (slot.bytesReadLastUpdate < kxNetReadBudgetPerUpdate)
    {
        uint8_t* space = slot.reader.FreeSpace();
        const int32_t room = std::min(slot.reader.FreeBytes(), kxNetReadBudgetPerUpdate - slot.bytesReadLastUpdate);
        const int received = SocketReceive(slot.socket, space, room);
        if (received == kxSocketWouldBlock)
            break;
        // Zero bytes is how a stream socket reports an orderly close by the peer, unlike having
        // nothing to read yet, which is handled above.
        if (received == 0)
            return Disconnect(slot, "closed the connection");
        if (received < 0)
            return Disconnect(slot, "receive failed");
        slot.reader.Commit(received);
        slot.bytesReadLastUpdate += received;
        // False means the slot is closed or no longer connected, so it must not be read further.
        if (!DeliverFrames(slot))
            return;
    }

    const double waited = slot.reader.IncompleteFor(m_clock());
    if (waited > m_halfSentTimeout)
    {
        const std::string reason = "left a frame half-sent for " + std::to_string(static_cast<int>(waited)) + " s";
        Disconnect(slot, reason.c_str());
    }
}

// Hands each complete frame in the reader to the owner. Returns false once the client was dropped
// or is no longer connected, and true when more bytes are needed.
bool kxNetServer::DeliverFrames(NetClientSlot& slot)
{
    NetFrameHeader header;
    uint8_t* payload = nullptr;
    kxNetFrameReader::Status status;
    while ((status = slot.reader.Next(&header, &payload)) == kxNetFrameReader::Status::Frame)
    {
        if (header.typeId == kxNetKeepAliveTypeId && header.PayloadLength() == 0)
            continue; // heard, which is all it says
        m_receivedBytes += header.length;
        const kxNetVerdict verdict =
            m_owner != nullptr ? m_owner->DeliverPeerFrame(header, payload, slot.key) : kxNetVerdict::Accept;
        // A handler may have dropped this client (or refused it again); stop reading it.
        if (slot.dropped || !slot.connected)
            return false;
        if (verdict != kxNetVerdict::Accept)
        {
            if (MayLogPeerLine(KX_LOG_WARNING))
                kxLog::Warning("kxNetServer: frame of type %d (%d bytes) for %d from client %d refused: %hs",
                               header.typeId, header.length, header.target, slot.key, DescribeNetVerdict(verdict));
            // Accepted frames in between do not lower the count, so refusals add up however far
            // apart they are.
            if (++slot.refusals >= kRefusalLimit)
            {
                Disconnect(slot, "keeps sending refused frames");
                return false;
            }
        }
    }
    // A byte stream has no marker to find the next frame by, so after one bad length nothing that
    // follows can be read and the connection has to end.
    if (status == kxNetFrameReader::Status::BadLength)
    {
        const std::string reason = "sent a frame of type " + std::to_string(header.typeId) + " with a bad length " +
                                   std::to_string(header.length);
        Disconnect(slot, reason.c_str());
        return false;
    }
    return true;
}

void kxNetServer::Flush()
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    // Declared after the guard and so destroyed before it: dropped slots are erased with the lock
    // still held.
    BusyScope busy(m_busy, m_clients, m_busyKeepAlive.Lock());
    for (size_t i = 0; i < m_clients.size(); ++i)
    {
        NetClientSlot& slot = *m_clients[i];
        if (slot.dropped || slot.socket < 0)
            continue;
        if (slot.overQueueLimit)
        {
            Disconnect(slot, "was queued more than it takes");
            continue;
        }

        if (!slot.checked.IsEmpty())
        {
            if (slot.checked.Send(slot.socket) < 0)
            {
                Disconnect(slot, "send failed");
                continue;
            }
            // Send may leave bytes behind when the socket is full. That is tolerated up to the
            // limit, so a briefly slow client survives and one that stops reading is dropped.
            if (slot.checked.Size() > m_sendBacklogLimit)
            {
                Disconnect(slot, "does not take its frames");
                continue;
            }
        }

        if (!slot.unchecked.empty())
        {
            // Droppable frames may not overtake or split a reliable frame still on its way.
            int sent = 0;
            if (slot.checked.IsEmpty())
                sent = SendFramesOnce(slot.socket, slot.unchecked, slot.checked);
            // Cleared even when nothing was sent: unchecked frames get one chance per flush and do
            // not pile up behind a slow client.
            slot.unchecked.clear();
            if (sent < 0)
                Disconnect(slot, "send failed");
        }
    }
}

void kxNetServer::CloseSocket(int socket)
{
    int drained = 0;
    // Closes share one drain budget, which Update resets. With 100 bytes of it left, the next
    // close may drain at most 100, and once it is used up later ones drain none.
    CloseSocketGracefully(socket, std::min(kxCloseDrainLimit, std::max(0, kCloseDrainBudgetPerUpdate - m_bytesDrained)),
                          &drained);
    m_bytesDrained += drained;
}

// Closes without logging or telling the owner; Disconnect adds both. Outside any BusyScope the
// slot is destroyed before this returns, so callers must not touch it afterwards.
void kxNetServer::CloseSlot(NetClientSlot& slot)
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    CloseSocket(slot.socket);
    slot.socket = -1;
    slot.connected = false;
    slot.dropped = true;
    slot.checked.Clear();
    slot.unchecked.clear();
    slot.reader.Reset();
    slot.overQueueLimit = false;
    if (m_busy == 0)
        RemoveDroppedSlots();
}

void kxNetServer::Disconnect(NetClientSlot& slot, const char* reason)
{
    // Copied first because CloseSlot clears connected and may destroy the slot.
    const bool wasConnected = slot.connected;
    const int32_t key = slot.key;
    // A player dropped is the line a host looks for when a network game loses one.
    if (wasConnected && MayLogPeerLine(KX_LOG_PRINT))
        kxLog::Print("kxNetServer: client %d (%s) %hs", key, slot.address, reason);
    else if (!wasConnected && MayLogPeerLine(KX_LOG_INFO))
        kxLog::Info("kxNetServer: client %d (%s) %hs", key, slot.address, reason);
    CloseSlot(slot);
    // Raised after the close, so the handler no longer finds the client by its key. Clients that
    // were never admitted end without a message.
    if (wasConnected && m_owner != nullptr)
    {
        RegisterTypeName(kxDisconnectMessage_Type());
        kxDisconnectMessage message{key};
        m_owner->DispatchFrame(0, kxDisconnectMessage_TypeId, &message, static_cast<int32_t>(sizeof message), key);
    }
}

void kxNetServer::RemoveDroppedSlots()
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                   [](const std::unique_ptr<NetClientSlot>& slot) { return slot->dropped; }),
                    m_clients.end());
}

NetClientSlot* kxNetServer::FindLiveSlot(int32_t key)
{
    for (const auto& slot : m_clients)
        if (!slot->dropped && slot->key == key)
            return slot.get();
    return nullptr;
}

// Drops a connected or waiting client without raising kxDisconnectMessage, so the caller must do
// any clean-up itself. Returns false for an unknown key.
bool kxNetServer::DropClient(int32_t key)
{
    NetClientSlot* slot = FindLiveSlot(key);
    if (slot == nullptr)
        return false;
    CloseSlot(*slot);
    return true;
}

bool kxNetServer::AdmitClient(int32_t key)
{
    NetClientSlot* slot = FindLiveSlot(key);
    if (slot == nullptr || slot->connected)
        return false;
    kxLockGuard guard(m_busyKeepAlive.Lock());
    slot->connected = true;
    return true;
}

int32_t kxNetServer::AdmitPendingClient(const kxString& address)
{
    for (const auto& slot : m_clients)
    {
        // Slots stay in order of arrival, so of several clients waiting at one address the
        // earliest is admitted, one per call.
        if (!slot->dropped && !slot->connected && slot->address == address)
        {
            kxLockGuard guard(m_busyKeepAlive.Lock());
            slot->connected = true;
            return slot->key;
        }
    }
    return 0;
}

void kxNetServer::Shutdown()
{
    m_busyKeepAlive.Stop();
    kxLockGuard guard(m_busyKeepAlive.Lock());
    {
        BusyScope busy(m_busy, m_clients, m_busyKeepAlive.Lock());
        // Gives frames already queued a last chance to leave before the sockets close.
        Flush();
        for (const auto& slot : m_clients)
            if (!slot->dropped)
                CloseSlot(*slot);
    }
    // When called from a handler inside Update or Flush, the slots are still in use further up the
    // call chain. They stay marked, and the outer scope erases them.
    if (m_busy == 0)
        m_clients.clear();
    if (m_listenSocket >= 0)
        CloseSocketGracefully(m_listenSocket);
    if (m_beaconSocket >= 0)
        CloseSocketGracefully(m_beaconSocket);
    m_listenSocket = -1;
    m_beaconSocket = -1;
}

// Includes clients waiting for admission, so they count towards the client limit.
int kxNetServer::ClientCount() const
{
    int count = 0;
    for (const auto& slot : m_clients)
        count += slot->dropped ? 0 : 1;
    return count;
}

const NetClientSlot* kxNetServer::GetClient(int index) const
{
    for (const auto& slot : m_clients)
    {
        if (slot->dropped)
            continue;
        // Counts live slots alone, to match ClientCount: with the second of three slots dropped,
        // index 1 gives the third. An index past the end gives null.
        if (index-- == 0)
            return slot.get();
    }
    return nullptr;
}

const NetClientSlot* kxNetServer::FindClient(int32_t key) const
{
    return const_cast<kxNetServer*>(this)->FindLiveSlot(key);
}
