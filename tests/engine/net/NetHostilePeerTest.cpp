// The transport under hostile load over 127.0.0.1: a peer that floods valid frames, a peer that
// never reads, bursts of connect-and-close, frames left half-sent, refusals in bulk, and a
// datagram flood at the beacon listener. Checked by counts (bytes read per update, queue sizes,
// updates until a good client is served), never by clock time; the time rules read a scripted
// clock.
#include "NetTestSupport.h"

#include "tests/support/FileFixtures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

using namespace nettest;

namespace
{
// How many updates a second of play is, for "within a second" rules counted in updates.
constexpr int kUpdatesPerSecond = 60;
// What one update may read from one peer, whatever the peer sends: a few frames' worth.
constexpr int32_t kMostReadPerUpdate = 4 * kxNetMaxFrameSize;

// Valid frames for an entity nobody holds: they pass the trust rules and reach no one.
std::vector<uint8_t> FloodBlock()
{
    std::vector<uint8_t> block;
    for (int32_t i = 0; i < 4096; ++i)
        AppendFrame(block, 999, kPing, Ints({i, 0}).data(), 8);
    return block;
}

// Sends frames nonstop from its own thread, bounded by bytes and by time.
class Flooder
{
public:
    explicit Flooder(int socket) : m_socket(socket), m_thread([this] { Run(); }) {}
    ~Flooder() { Stop(); }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int64_t Sent() const { return m_sent; }

private:
    void Run()
    {
        const std::vector<uint8_t> block = FloodBlock();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t at = 0;
        while (!m_stop && m_sent < (int64_t{4} << 30) && std::chrono::steady_clock::now() < deadline)
        {
            const int taken = SocketSend(m_socket, block.data() + at, static_cast<int>(block.size() - at));
            if (taken < 0)
                return;
            if (taken == 0)
            {
                std::this_thread::yield();
                continue;
            }
            at = (at + static_cast<size_t>(taken)) % block.size();
            m_sent += taken;
        }
    }

    int m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_sent{0};
    std::thread m_thread;
};

// A host that is only a listening socket, for what a client does with a hostile host.
struct FakeHost
{
    int listener = OpenTcpListener(kLoopback, 0);
    int socket = -1;

    // Connects the client and accepts its connection here.
    bool Accept(Client& client)
    {
        if (!client.net.Connect(kxString("127.0.0.1"), SocketLocalPort(listener)))
            return false;
        return kxWaitUntil([&] { return (socket = AcceptTcp(listener, nullptr)) >= 0; });
    }
    ~FakeHost()
    {
        close(socket);
        close(listener);
    }
};
} // namespace

TEST(NetHostilePeerTest, AFloodingClientCannotDelayAGoodOne)
{
    // A 2 GB flood inside one counting window must not wrap the byte counters.
    static_assert(std::is_same_v<decltype(std::declval<kxNetServer>().ReceivedBytes()), int64_t>);
    static_assert(std::is_same_v<decltype(std::declval<kxNetClient>().ReceivedBytes()), int64_t>);

    Loopback net;
    Client& good = net.Join();
    RawPeer hostile(net.server.Port());
    ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 2; }));
    const int32_t hostileKey = net.server.GetClient(1)->key;
    // The host answers each ping of the good client.
    net.handler.onMessage = [&](int32_t typeId, void* payload, int32_t, int32_t flag) {
        if (typeId == kPing && flag == good.key)
            net.scene.SendFrame(1, kPing, payload, 8, flag);
    };

    Flooder flood(hostile.socket);
    ASSERT_TRUE(kxWaitUntil([&] { return flood.Sent() >= (1 << 20); })) << "the flood did not start";

    int32_t mostReadInOneUpdate = 0;
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        good.net.SendFrame(0, kPing, Ints({round, 0}).data(), 8);
        int updates = 0;
        while (good.handler.Count(kPing) <= round && updates < 100)
        {
            net.server.Update(0.01f);
            ++updates;
            const NetClientSlot* flooder = net.server.FindClient(hostileKey);
            ASSERT_NE(flooder, nullptr) << "valid frames are no reason to drop a client";
            EXPECT_LE(flooder->bytesReadLastUpdate, kxNetReadBudgetPerUpdate);
            EXPECT_LE(flooder->bytesReadLastUpdate, kMostReadPerUpdate);
            mostReadInOneUpdate = std::max(mostReadInOneUpdate, flooder->bytesReadLastUpdate);
            good.net.Update(0.01f, true);
        }
        EXPECT_LE(updates, 2) << "the round trip of the good client";
    }
    flood.Stop();
    EXPECT_EQ(mostReadInOneUpdate, kxNetReadBudgetPerUpdate) << "the flood kept the host's budget busy";
    EXPECT_EQ(good.handler.Count(kPing), 10);
    EXPECT_TRUE(net.handler.disconnects.empty());
}

TEST(NetHostilePeerTest, AFloodingHostIsReadABoundedAmountPerUpdate)
{
    RegisterTestMessages();
    FakeHost host;
    Client client;
    ASSERT_TRUE(host.Accept(client));
    SetSocketBufferSizes(host.socket, 1 << 20, 0);
    SetSocketBufferSizes(client.net.Socket(), 0, 1 << 20);

    // As much as the sockets hold, in 1000-byte frames for the default handler.
    const std::vector<uint8_t> frame = FrameBytes(1, kBlob, std::vector<uint8_t>(988, 7));
    int frames = 0;
    while (frames < 10000 && SocketSend(host.socket, frame.data(), 1000) == 1000)
        ++frames;
    ASSERT_GT(frames * 1000, 2 * kxNetReadBudgetPerUpdate) << "the sockets should hold more than two budgets";

    // The kernel moves what the host's socket still holds as the client reads: on a busy
    // machine that takes a while, so the wait is for the frames, within the time limit.
    int updates = 0;
    kxWaitUntil([&] { return client.handler.Count(kBlob) >= frames; },
                [&] {
                    client.net.Update(0.01f, true);
                    ++updates;
                    EXPECT_LE(client.net.BytesReadLastUpdate(), kxNetReadBudgetPerUpdate);
                    EXPECT_LE(client.net.BytesReadLastUpdate(), kMostReadPerUpdate);
                    if (updates == 1)
                    {
                        EXPECT_EQ(client.net.BytesReadLastUpdate(), kxNetReadBudgetPerUpdate);
                    }
                });
    EXPECT_EQ(client.handler.Count(kBlob), frames);
    EXPECT_GE(updates, frames * 1000 / kxNetReadBudgetPerUpdate);
    EXPECT_TRUE(client.net.IsConnected());
}

TEST(NetHostilePeerTest, WhatWaitsForAClientThatNeverReadsIsBounded)
{
    struct Case
    {
        const char* name;
        bool reliable;
    };
    for (const Case& c : {Case{"reliable frames", true}, Case{"droppable frames", false}})
    {
        SCOPED_TRACE(c.name);
        Loopback net;
        RawPeer silent(net.server.Port()); // reads nothing, ever
        ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 1; }));
        const int32_t key = net.server.GetClient(0)->key;

        // The game queues 10 MB for it before the next flush.
        const std::vector<uint8_t> payload(1000, 3);
        size_t mostQueued = 0;
        for (int i = 0; i < 10000; ++i)
        {
            if (c.reliable)
                net.scene.SendFrame(1, kBlob, payload.data(), 1000, 0);
            else
                net.scene.SendFrameUnchecked(1, kBlob, payload.data(), 1000, 0);
            const NetClientSlot* slot = net.server.FindClient(key);
            mostQueued = std::max(mostQueued, slot->checked.Size() + slot->unchecked.size());
        }
        EXPECT_LE(mostQueued, kxNetServer::kDefaultQueueLimit);
        EXPECT_GT(mostQueued, kxNetServer::kDefaultQueueLimit - 1012);

        net.server.Update(0.01f);
        if (c.reliable)
        {
            // Reliable frames cannot be dropped: the client goes.
            EXPECT_EQ(net.server.FindClient(key), nullptr);
            EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{key});
            EXPECT_TRUE(silent.Closed());
        }
    }
}

TEST(NetHostilePeerTest, ConnectionChurnDoesNotDelayARealPlayer)
{
    // Peers that connect and close at once: gone before the host takes them.
    Loopback net;
    std::vector<std::unique_ptr<RawPeer>> ghosts;
    for (int i = 0; i < 500; ++i)
    {
        ghosts.push_back(std::make_unique<RawPeer>(net.server.Port()));
        ghosts.back()->Close();
    }
    auto player = std::make_unique<Client>();
    ASSERT_TRUE(player->net.Connect(kxString("127.0.0.1"), net.server.Port()));
    player->net.SendFrame(0, kPing, Ints({1, 2}).data(), 8);
    net.clients.push_back(std::move(player));

    int updates = 0;
    while (net.handler.Count(kPing) == 0 && updates < 1000)
    {
        net.PumpOnce();
        ++updates;
    }
    EXPECT_EQ(net.handler.Count(kPing), 1);
    EXPECT_LE(updates, kUpdatesPerSecond);
    for (int i = 0; i < 5; ++i)
        net.PumpOnce();
    EXPECT_EQ(net.server.ClientCount(), 1) << "no slot is left to a ghost";
}

TEST(NetHostilePeerTest, ClosingPeersThatKeepSendingReadsABoundedAmountPerUpdate)
{
    // Every slot is held; new connections keep sending as the host turns them away.
    Loopback net;
    net.server.SetMaxClients(1);
    Client& player = net.Join();
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<std::unique_ptr<Flooder>> flooders;
    for (int i = 0; i < 12; ++i)
    {
        peers.push_back(std::make_unique<RawPeer>(net.server.Port()));
        flooders.push_back(std::make_unique<Flooder>(peers.back()->socket));
    }
    // Let the floods fill the kernel's buffers before the host takes the connections.
    ASSERT_TRUE(kxWaitUntil([&] {
        return std::all_of(flooders.begin(), flooders.end(), [](const auto& f) { return f->Sent() >= (128 << 10); });
    })) << "the floods did not start";

    int32_t drained = 0;
    for (int update = 0; update < 20; ++update)
    {
        net.PumpOnce();
        EXPECT_LE(net.server.BytesDrainedInUpdate(), kxNetServer::kCloseDrainBudgetPerUpdate) << "update " << update;
        drained += net.server.BytesDrainedInUpdate();
    }
    EXPECT_GT(drained, 0) << "what the turned-away peers sent is still read, within the bound";
    EXPECT_EQ(net.server.ClientCount(), 1);

    player.net.SendFrame(0, kPing, Ints({1, 2}).data(), 8);
    EXPECT_TRUE(net.PumpUntil([&] { return net.handler.Count(kPing) == 1; }, 100));
    for (auto& flooder : flooders)
        flooder->Stop();
}

TEST(NetHostilePeerTest, RefusedClientsThatLeaveFreeTheirSlotsAtOnce)
{
    Loopback net;
    net.server.SetMaxClients(4);
    bool lobbyOpen = false;
    net.handler.onMessage = [&](int32_t typeId, void* payload, int32_t, int32_t) {
        if (typeId == kxConnectMessage_TypeId && !lobbyOpen)
            static_cast<kxConnectMessage*>(payload)->accept = 0;
    };

    std::vector<std::unique_ptr<RawPeer>> refused;
    for (int i = 0; i < 4; ++i)
        refused.push_back(std::make_unique<RawPeer>(net.server.Port()));
    ASSERT_TRUE(net.PumpUntil([&] { return net.handler.connects.size() == 4; }));
    EXPECT_EQ(net.server.ClientCount(), 4) << "held for the lobby's hold time";

    for (auto& peer : refused)
        peer->Close();
    net.server.Update(0.01f);
    EXPECT_EQ(net.server.ClientCount(), 0) << "a gone peer's slot is freed in the next update";

    lobbyOpen = true;
    Client& player = net.Join();
    EXPECT_NE(net.server.FindClient(player.key), nullptr);
    EXPECT_TRUE(net.server.FindClient(player.key)->connected);
}

TEST(NetHostilePeerTest, AFrameLeftHalfSentIsDroppedAfterTheTimeout)
{
    const std::vector<uint8_t> frame = FrameBytes(0, kPing, Ints({1, 2})); // 20 bytes
    const auto part = [&](size_t from, size_t to) {
        return std::vector<uint8_t>(frame.begin() + from, frame.begin() + to);
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> first; // sent at 0 s
        bool trickle;               // one more byte every 5 s after
        bool dropped;
    };
    const Case cases[] = {
        {"quiet", {}, false, false},
        {"whole frame, then quiet", frame, false, false},
        {"half a frame", part(0, 10), false, true},
        {"a header without its payload", part(0, 12), false, true},
        {"a frame and a half",
         [&] {
             std::vector<uint8_t> bytes = frame;
             bytes.insert(bytes.end(), frame.begin(), frame.begin() + 5);
             return bytes;
         }(),
         false, true},
        {"one byte every 5 s", part(0, 1), true, true},
    };
    const double timeout = kxNetServer::kDefaultHalfSentTimeout;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loopback net;
        double now = 1000.0;
        net.server.SetClock([&] { return now; });
        RawPeer peer(net.server.Port());
        ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 1; }));
        const int32_t key = net.server.GetClient(0)->key;

        if (!c.first.empty())
            peer.Send(c.first);
        size_t trickled = c.first.size();
        double droppedAfter = -1.0;
        for (int second = 0; second <= 60 && droppedAfter < 0.0; ++second)
        {
            now = 1000.0 + second;
            if (c.trickle && second > 0 && second % 5 == 0 && trickled < frame.size() - 1)
            {
                peer.Send(part(trickled, trickled + 1));
                ++trickled;
            }
            net.server.Update(0.01f);
            if (net.server.FindClient(key) == nullptr)
                droppedAfter = second;
        }
        if (c.dropped)
        {
            EXPECT_GT(droppedAfter, timeout);
            EXPECT_LE(droppedAfter, timeout + 1.0);
            EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{key});
        }
        else
        {
            EXPECT_LT(droppedAfter, 0.0) << "a quiet client is kept: there is no keep-alive";
        }
    }

    // The same rule for a host that leaves a frame half-sent to a client.
    FakeHost host;
    Client client;
    double now = 0.0;
    client.net.SetClock([&] { return now; });
    ASSERT_TRUE(host.Accept(client));
    ASSERT_EQ(SocketSend(host.socket, frame.data(), 10), 10);
    for (int second = 0; second <= static_cast<int>(timeout); ++second)
    {
        now = second;
        client.net.Update(0.01f, true);
    }
    EXPECT_TRUE(client.net.IsConnected());
    now = timeout + 1.0;
    client.net.Update(0.01f, true);
    EXPECT_FALSE(client.net.IsConnected());
}

TEST(NetHostilePeerTest, RefusalLinesAreRateLimitedAndSayWhatWasRefused)
{
    Loopback net;
    double now = 0.0;
    net.server.SetClock([&] { return now; });
    kxLogCapture log;

    // Ten peers, each one refusal short of being dropped.
    const int refusalsEach = kxNetServer::kRefusalLimit - 1;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 10; ++i)
        peers.push_back(std::make_unique<RawPeer>(net.server.Port()));
    ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 10; }));
    for (auto& peer : peers)
        for (int i = 0; i < refusalsEach; ++i)
            peer->Send(FrameBytes(0, kUnlisted, Ints({i, i, i})));
    const auto refusals = [&] {
        int total = 0;
        for (int i = 0; i < net.server.ClientCount(); ++i)
            total += net.server.GetClient(i)->refusals;
        return total;
    };
    ASSERT_TRUE(net.PumpUntil([&] { return refusals() == 10 * refusalsEach; }));

    const kxString said = FormatWide("frame of type %d (24 bytes) for 0 from client", kUnlisted);
    EXPECT_EQ(log.CountContaining(said), kxNetLogLimiter::kDefaultLinesPerWindow);
    EXPECT_EQ(log.CountContaining(kxString("more lines like the above")), 0);

    // Once the window has passed, the lines held back are counted in one line.
    now += kxNetLogLimiter::kDefaultWindowSeconds;
    net.server.Update(0.01f);
    const int heldBack = 10 * refusalsEach - kxNetLogLimiter::kDefaultLinesPerWindow;
    EXPECT_EQ(log.CountContaining(FormatWide("kxNetServer: %d more lines like the above", heldBack)), 1);
}

TEST(NetHostilePeerTest, TheBeaconListenerDrainsAFloodAndIgnoresBadPorts)
{
    Client listener;
    ASSERT_EQ(listener.net.ListenForServers(0), 0);
    SetSocketBufferSizes(listener.net.Socket(), 0, 1 << 20);
    const int sender = OpenUdpSocket(false);
    ASSERT_GE(sender, 0);
    const auto sendBeacon = [&](int32_t port, const char* name) {
        ServerBeacon beacon;
        beacon.gameId = kxNetGameId;
        beacon.port = port;
        std::strncpy(beacon.name, name, sizeof beacon.name - 1);
        uint8_t datagram[ServerBeacon::kSize];
        beacon.Write(datagram);
        ASSERT_EQ(SocketSendTo(sender, datagram, sizeof datagram, kLoopback, listener.net.ListenPort()),
                  ServerBeacon::kSize);
    };

    // Ports that are no ports, a flood of junk, and then one real host.
    for (int32_t port : {-1, 0, -24958, 65536})
        sendBeacon(port, "Forged");
    const uint8_t junk[12] = {};
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(SocketSendTo(sender, junk, sizeof junk, kLoopback, listener.net.ListenPort()), 12);
    sendBeacon(kxNetGamePort, "Real");

    listener.net.Update(0.01f, true);
    ASSERT_EQ(listener.handler.beacons.size(), 1u) << "heard in the same poll as the flood before it";
    EXPECT_EQ(listener.handler.beacons[0].name, kxString("Real"));
    EXPECT_EQ(listener.handler.beacons[0].port, kxNetGamePort);
    close(sender);
}
