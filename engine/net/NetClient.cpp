/*
 * Drives one socket in either of two modes: listening, where datagrams become beacon records for
 * the owner, or connected, where bytes pass through m_reader to the owner as frames and leave
 * through m_outgoing. Handlers run inside the receive loops and may close or reconnect this
 * object, so the loops compare m_generation before and after each delivery and stop when it moved.
 * The busy thread shares the socket and the send queue, which are changed under its lock. That
 * lock is taken again in nested calls, such as KeepAlive to FlushSends to Drop to Close, so the
 * code relies on one thread being able to re-enter it.
 */
#include "engine/net/NetClient.h"

#include "engine/core/Log.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetMessages.h"
#include "engine/platform/Socket.h"

#include <algorithm>
#include <string>

kxNetClient::kxNetClient() = default;

kxNetClient::~kxNetClient()
{
    // The thread's callback uses this object's socket and queue, so it is joined before they are
    // torn down.
    m_busyKeepAlive.Stop();
    Close();
    if (m_owner != nullptr)
        m_owner->SetTransport(nullptr);
}

int kxNetClient::ListenForServers(int port)
{
    Close();
    kxLockGuard guard(m_busyKeepAlive.Lock());
    m_socket = OpenUdpSocket(false);
    if (m_socket < 0)
        return -1;
    m_listening = true;
    return BindUdpSocket(m_socket, 0, port);
}

bool kxNetClient::Connect(const kxString& host, int port)
{
    // Whatever an earlier connection left behind must not be read as part of this one.
    Close();

    const uint32_t address = ResolveHostAddress(host);
    if (address == kxNoAddress)
    {
        kxLog::Warning("kxNetClient: cannot resolve %s", host);
        return false;
    }
    m_windowTime = 0.0f;
    m_receivedBytes = 0;
    // The blocking connect works on a local and without the lock; only the finished socket is
    // published under it.
    const int socket = OpenTcpConnection(address, port);
    {
        kxLockGuard guard(m_busyKeepAlive.Lock());
        m_socket = socket;
    }
    // Close does not end the thread, so on a reconnect it may still be running, and Start then
    // only refreshes the time of the last Update.
    if (m_socket >= 0)
        m_busyKeepAlive.Start();
    return m_socket >= 0;
}

int kxNetClient::OpenTcpConnection(uint32_t address, int port)
{
    return ConnectTcp(address, port);
}

void kxNetClient::Close()
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    if (m_socket >= 0)
        CloseSocketGracefully(m_socket);
    m_socket = -1;
    m_listening = false;
    m_reader.Reset();
    m_outgoing.Clear();
    m_refusals = 0;
    m_sinceHeard = 0.0f;
    m_sinceSent = 0.0f;
    // Grows even when nothing was open. A caller further up the stack learns from it that its
    // frame pointers and socket belong to the past.
    ++m_generation;
}

int kxNetClient::ListenPort() const
{
    return IsListening() ? SocketLocalPort(m_socket) : 0;
}

void kxNetClient::Drop(const char* reason)
{
    // Once per connection, and the line a player looks for when a network game ends.
    kxLog::Print("kxNetClient: connection closed: %hs", reason);
    Close();
}

void kxNetClient::SetClock(kxNetClock clock)
{
    m_clock = clock ? std::move(clock) : kxNetClock(kxNetSystemSeconds);
}

void kxNetClient::Update(float dt, bool poll)
{
    if (!poll || m_socket < 0)
        return;

    if (m_listening)
    {
        ReceiveBeacons();
        return;
    }

    m_busyKeepAlive.UpdateRan();
    // Older bytes go out before anything a handler may queue below. On failure the connection is
    // already closed, so nothing is left to update.
    if (!FlushSends())
        return;
    const uint32_t generation = m_generation;
    ReceiveFrames();
    if (m_generation != generation)
        return; // closed, or a handler connected anew
    // Runs after the receive, so bytes that piled up during a long frame reset the silence before
    // its dt could count against the host.
    CheckSilence(dt);
    if (m_socket < 0)
        return;
    KeepAlive(dt);

    m_windowTime += dt;
    // The count restarts from zero once more than a second of dt has passed; it is a running total
    // within the window, not an average.
    if (m_windowTime > 1.0f)
    {
        m_receivedBytes = 0;
        m_windowTime = 0.0f;
    }
    m_peerLines.Tick(m_clock());
}

void kxNetClient::CheckSilence(float dt)
{
    // Any byte counts as heard, even part of a frame. With a limit of 5 s, 4.9 s of silence plus a
    // dt of 0.2 gives 5.1 and closes the connection; the reason then says 5 s.
    m_sinceHeard = m_bytesReadLastUpdate > 0 ? 0.0f : m_sinceHeard + dt;
    if (m_silenceLimit > 0.0f && m_sinceHeard > m_silenceLimit)
    {
        const std::string reason =
            "the host has not been heard from for " + std::to_string(static_cast<int>(m_sinceHeard)) + " s";
        Drop(reason.c_str());
    }
}

void kxNetClient::KeepAlive(float dt)
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    m_sinceSent += dt;
    // Queued bytes will show life by themselves once they leave. m_sinceSent keeps growing
    // meanwhile, so a keep-alive follows at the first Update that finds the queue empty and the
    // second over.
    if (m_sinceSent < kxNetKeepAliveSeconds || !m_outgoing.IsEmpty())
        return;
    if (m_outgoing.AppendFrame(0, kxNetKeepAliveTypeId, nullptr, 0))
    {
        m_sinceSent = 0.0f;
        FlushSends();
    }
}

void kxNetClient::SendKeepAliveWhileBusy()
{
    // What the socket did not take at once goes out as the main thread would send it, or else
    // a keep-alive. What fails here fails again at the next flush, which closes the connection.
    if (!IsConnected())
        return;
    // Appending only to an empty queue keeps a host that takes nothing from collecting another 12
    // bytes each round.
    if (m_outgoing.IsEmpty() && !m_outgoing.AppendFrame(0, kxNetKeepAliveTypeId, nullptr, 0))
        return;
    m_outgoing.Send(m_socket);
}

void kxNetClient::ReceiveBeacons()
{
    for (int count = 0; count < kBeaconsPerUpdate; ++count)
    {
        // One byte more than a beacon, so a longer datagram shows as one and is ignored.
        uint8_t datagram[ServerBeacon::kSize + 1];
        uint32_t sender = 0;
        const int size = SocketReceiveFrom(m_socket, datagram, sizeof datagram, &sender);
        // A negative size ends the pass, whether the socket is drained or failed; the next Update
        // tries again.
        if (size < 0)
            return;

        ServerBeacon beacon;
        if (!ServerBeacon::Read(datagram, size, &beacon))
        {
            if (MayLogPeerLine(KX_LOG_VERBOSE))
                kxLog::Verbose("kxNetClient: ignored a datagram of %d bytes from %hs", size, FormatIPv4Address(sender));
            continue;
        }
        if (beacon.port < 1 || beacon.port > 65535)
        {
            if (MayLogPeerLine(KX_LOG_VERBOSE))
                kxLog::Verbose("kxNetClient: ignored a beacon from %hs with port %d", FormatIPv4Address(sender),
                               beacon.port);
            continue;
        }
        if (m_owner == nullptr)
            continue;

        RegisterTypeName(kxServerMessage_Type());
        // Lives on this stack frame, so a handler that wants the data later must copy it.
        kxServerMessage record;
        beacon.ToRecord(sender, &record);
        const uint32_t generation = m_generation;
        m_owner->DispatchFrame(1, kxServerMessage_TypeId, &record, static_cast<int32_t>(sizeof record));
        // The handler may have connected to the host it heard; the socket is not a listener then.
        if (m_generation != generation)
            return;
    }
}

void kxNetClient::ReceiveFrames()
{
    const uint32_t generation = m_generation;
    m_bytesReadLastUpdate = 0;
    while (m_bytesReadLastUpdate < kxNetReadBudgetPerUpdate)
    {
        uint8_t* space = m_reader.FreeSpace();
        // FreeSpace has to come first, because it moves the unread bytes forward and so enlarges
        // FreeBytes. Room is never 0 here: DeliverFrames leaves less than one whole frame, at most
        // 65535 bytes, and the loop condition leaves some budget. A zero-length receive could
        // return 0 and be taken for the host closing.
        const int32_t room = std::min(m_reader.FreeBytes(), kxNetReadBudgetPerUpdate - m_bytesReadLastUpdate);
        const int received = SocketReceive(m_socket, space, room);
        if (received == kxSocketWouldBlock)
            break;
        if (received == 0)
            return Drop("the host closed the connection");
        if (received < 0)
            return Drop("receive failed");
        m_reader.Commit(received);
        m_bytesReadLastUpdate += received;
        if (!DeliverFrames() || m_generation != generation)
            return;
    }

    // Reached when the socket is drained or the budget is spent, after every whole frame has been
    // taken, so what remains in the reader is the start of an unfinished one.
    const double waited = m_reader.IncompleteFor(m_clock());
    if (waited > m_halfSentTimeout)
        Drop("the host left a frame half-sent");
}

// False when the connection was closed or replaced meanwhile.
bool kxNetClient::DeliverFrames()
{
    const uint32_t generation = m_generation;
    NetFrameHeader header;
    uint8_t* payload = nullptr;
    kxNetFrameReader::Status status;
    while ((status = m_reader.Next(&header, &payload)) == kxNetFrameReader::Status::Frame)
    {
        // Skipped before the byte count and the owner. A frame of this type that does carry a
        // payload goes on like any other.
        if (header.typeId == kxNetKeepAliveTypeId && header.PayloadLength() == 0)
            continue; // heard, which is all it says
        m_receivedBytes += header.length;
        // The payload points into the reader's buffer and must be used within this call. Without
        // an owner, frames are taken off the stream and discarded.
        const kxNetVerdict verdict =
            m_owner != nullptr ? m_owner->DeliverPeerFrame(header, payload) : kxNetVerdict::Accept;
        // A handler may have closed or replaced the connection; its buffer is not ours any more.
        if (m_generation != generation)
            return false;
        if (verdict != kxNetVerdict::Accept)
        {
            if (MayLogPeerLine(KX_LOG_WARNING))
                kxLog::Warning("kxNetClient: frame of type %d (%d bytes) for %d refused: %hs", header.typeId,
                               header.length, header.target, DescribeNetVerdict(verdict));
            // Counts over the whole connection; accepted frames do not lower it and the log limit
            // does not affect it. The eighth refusal closes.
            if (++m_refusals >= kRefusalLimit)
            {
                Drop("the host keeps sending refused frames");
                return false;
            }
        }
    }
    if (status == kxNetFrameReader::Status::BadLength)
    {
        const std::string reason = "the host sent a frame of type " + std::to_string(header.typeId) +
                                   " with a bad length " + std::to_string(header.length);
        Drop(reason.c_str());
        return false;
    }
    return true;
}

// True means the connection still stands, not that the queue is empty: a socket that takes nothing
// returns 0 and the bytes wait for a later call.
bool kxNetClient::FlushSends()
{
    kxLockGuard guard(m_busyKeepAlive.Lock());
    if (m_outgoing.IsEmpty())
        return true;
    if (m_outgoing.Send(m_socket) < 0)
    {
        Drop("send failed");
        return false;
    }
    return true;
}

int kxNetClient::SendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length)
{
    if (!IsConnected())
        return -1;
    kxLockGuard guard(m_busyKeepAlive.Lock());
    // A refused payload leaves the queue and the connection as they were.
    if (!m_outgoing.AppendFrame(target, typeId, payload, length))
    {
        kxLog::Warning("kxNetClient: frame of type %d with %d bytes does not fit in a frame", typeId, length);
        return -1;
    }
    // Checked after appending, so this frame counts too: 8,388,600 bytes waiting plus a 12-byte
    // frame exceeds the 8,388,608 allowed. Dropping also discards the whole backlog.
    if (m_outgoing.Size() > kMaxSendBacklog)
    {
        Drop("the host does not take what is sent");
        return -1;
    }
    // Reset on queueing, not on delivery.
    m_sinceSent = 0.0f;
    // A 100-byte payload returns 112 even if the socket took none of it yet; -1 here means the
    // flush closed the connection.
    return FlushSends() ? length + kxNetFrameHeaderSize : -1;
}
