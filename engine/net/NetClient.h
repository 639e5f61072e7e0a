// kxNetClient: the client end of the game's network transport.
//
// Either one TCP connection to a host, over which frames travel both ways, or a UDP socket on
// the game port that hears the hosts' LAN beacons. Its owner kxClientScene sends through it and
// receives what it delivers. The host runs one too, connected to itself, so host and clients
// handle game messages alike.
//
// The one thing to know: everything runs on the main thread. Update (once per frame) sends
// what is still queued, then receives and delivers whole frames, at most
// kxNetReadBudgetPerUpdate bytes of them (listening: at most kBeaconsPerUpdate datagrams);
// nothing blocks except the connect() inside Connect. A connection that the host closes, that
// fails, that carries a frame length outside 12..65536, whose host keeps sending refused frames
// or leaves a frame half-sent beyond the half-sent timeout is closed here, and IsConnected()
// turns false; so is one the host has stayed silent on beyond the silence limit, when one is
// set. A connected client that
// has sent nothing for kxNetKeepAliveSeconds sends a keep-alive frame, from its busy keep-alive
// thread while an Update is overdue (kxNetBusyKeepAlive), and keep-alives from the host are
// consumed here. A new Connect starts with empty buffers.
#pragma once

#include "engine/net/NetBusyKeepAlive.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetLogLimiter.h"

#include <cstdint>

class kxClientScene;
class kxString;

class kxNetClient
{
public:
    // Frames refused by the trust rules before the connection to the host is dropped.
    static constexpr int kRefusalLimit = 8;
    // Bytes waiting to be sent before the host is given up as unreachable.
    static constexpr size_t kMaxSendBacklog = 8u << 20;
    // Seconds the host may leave a frame half-sent.
    static constexpr double kDefaultHalfSentTimeout = 15.0;
    // Datagrams read in one Update while listening: what waits is drained, so a flood cannot
    // keep the hosts' beacons queued behind it, but a flood faster than that cannot hold the
    // main thread either.
    static constexpr int kBeaconsPerUpdate = 256;

    kxNetClient();
    ~kxNetClient();
    kxNetClient(const kxNetClient&) = delete;
    kxNetClient& operator=(const kxNetClient&) = delete;

    // Closes what is open, then listens for beacons on a non-blocking UDP socket bound to the
    // port on any address (port 0 picks a free one, see ListenPort). Returns bind()'s result:
    // 0 on success, -1 on failure.
    int ListenForServers(int port);

    // Stops listening or closes an earlier connection, then connects to host:port (dotted text
    // or a name). Blocks until the host accepts or refuses. False when the name does not
    // resolve or the connection fails.
    bool Connect(const kxString& host, int port);

    // A TCP connection as Connect makes it (blocking connect, then non-blocking, TCP_NODELAY);
    // -1 when it fails.
    static int OpenTcpConnection(uint32_t address, int port);

    // Once per frame; nothing when poll is false. Listening: reads the datagrams waiting and hands
    // each well-formed beacon (140 bytes, a port from 1 to 65535) to the owner scene's default
    // handler as a kxServerMessage. Connected: sends what is queued, then receives and delivers
    // whole frames.
    void Update(float dt, bool poll);

    // Sends one frame to the host, queueing what the socket does not take at once (the queue
    // goes out at the next SendFrame or Update, never cut or overtaken). Returns the frame's
    // length, or -1 when there is no connection or the payload does not fit in a frame.
    int SendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length);

    // Closes the socket gracefully (listening or connected) and empties the buffers.
    void Close();
    // Close, with the log line a player looks for when a network game ends: why it closed.
    void Drop(const char* reason);

    bool IsConnected() const { return m_socket >= 0 && !m_listening; }
    bool IsListening() const { return m_socket >= 0 && m_listening; }
    int Socket() const { return m_socket; }
    // The UDP port being listened on, 0 when not listening.
    int ListenPort() const;
    // Bytes of frames received in the current one-second window.
    int64_t ReceivedBytes() const { return m_receivedBytes; }
    // Bytes read from the host in the latest Update.
    int32_t BytesReadLastUpdate() const { return m_bytesReadLastUpdate; }
    // Bytes accepted by SendFrame that the socket has not taken yet.
    size_t PendingSendBytes() const { return m_outgoing.Size(); }

    void SetHalfSentTimeout(double seconds) { m_halfSentTimeout = seconds; }
    // Seconds the host may stay silent (nothing read from it in the updates of that time)
    // before the connection is closed; 0, the default, waits for ever. Time in which this
    // client is not updated does not count: after a stall of its own, what the host sent
    // meanwhile is read first.
    void SetSilenceLimit(float seconds) { m_silenceLimit = seconds; }
    float SilenceLimit() const { return m_silenceLimit; }
    // Seconds of updates since something was last read from the host.
    float SecondsSinceHeard() const { return m_sinceHeard; }
    // Keep-alives sent while an Update was overdue, since the connection was made.
    int BusyKeepAlivesSent() const { return m_busyKeepAlive.SentCount(); }
    // The clock of the half-sent timeout and of the log limits; null restores the system clock.
    void SetClock(kxNetClock clock);

    kxClientScene* GetOwner() const { return m_owner; }

private:
    friend class kxClientScene;

    void ReceiveBeacons();
    void ReceiveFrames();
    bool DeliverFrames();
    bool MayLogPeerLine(int level) { return m_peerLines.Allow(m_clock(), level); }
    bool FlushSends();
    void KeepAlive(float dt);
    void CheckSilence(float dt);
    // On the busy keep-alive thread, its lock held.
    void SendKeepAliveWhileBusy();

    int m_socket = -1;
    kxNetFrameReader m_reader;
    bool m_listening = false;
    kxClientScene* m_owner = nullptr;
    int64_t m_receivedBytes = 0;
    float m_windowTime = 0.0f;
    int32_t m_bytesReadLastUpdate = 0;
    kxNetSendQueue m_outgoing;
    int m_refusals = 0;
    // Grows whenever the connection closes or changes; delivery stops when a handler did that.
    uint32_t m_generation = 0;
    double m_halfSentTimeout = kDefaultHalfSentTimeout;
    float m_silenceLimit = 0.0f;
    float m_sinceHeard = 0.0f;
    float m_sinceSent = 0.0f;
    kxNetClock m_clock = kxNetSystemSeconds;
    kxNetLogLimiter m_peerLines{"kxNetClient"};
    // Guards the socket and the send queue against its thread; last, so it stops first.
    kxNetBusyKeepAlive m_busyKeepAlive{[this] { SendKeepAliveWhileBusy(); }};
};
