// Host and clients over 127.0.0.1: frames both ways, partial sends, disconnects, reconnects,
// hostile peers, client limits and the LAN beacon.
#include "NetTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace nettest;

TEST(NetTransportTest, HostAndTwoClientsExchangeFrames)
{
    Loopback net;
    Client& a = net.Join();
    Client& b = net.Join();
    ASSERT_EQ(net.handler.connects.size(), 2u);
    EXPECT_NE(a.key, b.key);
    EXPECT_EQ(net.handler.connects[0].address, kxString("127.0.0.1"));
    EXPECT_EQ(net.server.ClientCount(), 2);
    EXPECT_TRUE(net.server.FindClient(a.key)->connected);

    Recorder hostEntity;
    net.scene.AddEntityWithId(&hostEntity, 500);
    Recorder clientEntity;
    b.scene.AddEntityWithId(&clientEntity, 600);

    // Clients to the host: default handler and an entity, each with the sender's key.
    EXPECT_EQ(a.net.SendFrame(0, kPing, Ints({1, 2}).data(), 8), 20);
    b.scene.SendFrame(500, kPing, Ints({3, 4}).data(), 8);
    ASSERT_TRUE(net.PumpUntil([&] { return net.handler.Count(kPing) == 1 && hostEntity.Count(kPing) == 1; }));
    const Received& atDefault = net.handler.got.back();
    EXPECT_EQ(atDefault.flag, a.key);
    EXPECT_EQ(atDefault.bytes, Ints({1, 2}));
    EXPECT_EQ(hostEntity.got.back().flag, b.key);
    EXPECT_EQ(hostEntity.got.back().bytes, Ints({3, 4}));

    // Host to everyone (key 0), to one client, and to an entity on a client.
    net.scene.SendFrame(1, kHostOnly, Ints({9}).data(), 4, 0);
    net.scene.SendFrame(1, kPing, Ints({5, 6}).data(), 8, b.key);
    net.scene.SendFrame(600, kPing, Ints({7, 8}).data(), 8, b.key);
    ASSERT_TRUE(net.PumpUntil([&] {
        return a.handler.Count(kHostOnly) == 1 && b.handler.Count(kHostOnly) == 1 && b.handler.Count(kPing) == 1 &&
               clientEntity.Count(kPing) == 1;
    }));
    EXPECT_EQ(a.handler.Count(kPing), 0);
    EXPECT_EQ(b.handler.got.back().flag, 0);
    EXPECT_EQ(clientEntity.got.back().bytes, Ints({7, 8}));

    net.scene.RemoveEntity(&hostEntity);
    b.scene.RemoveEntity(&clientEntity);
}

TEST(NetTransportTest, OneMegabyteBurstArrivesWholeAndInOrder)
{
    Loopback net;
    Client& client = net.Join();
    // Small send buffers, so the socket takes the burst in many partial sends.
    SetSocketBufferSizes(client.net.Socket(), 16384, 0);
    SetSocketBufferSizes(net.server.GetClient(0)->socket, 16384, 0);
    net.server.SetSendBacklogLimit(4u << 20);

    const int frames = 1024;
    std::vector<uint8_t> payload(1024 - 12);
    for (int i = 0; i < frames; ++i)
    {
        std::memcpy(payload.data(), &i, 4);
        payload.back() = static_cast<uint8_t>(i);
        ASSERT_EQ(client.scene.SendFrame(0, kBlob, payload.data(), static_cast<int32_t>(payload.size())), 1024);
        net.scene.SendFrame(1, kBlob, payload.data(), static_cast<int32_t>(payload.size()), 0);
    }
    EXPECT_GT(client.net.PendingSendBytes(), 0u) << "a 16 KB socket buffer cannot take 1 MB at once";

    const bool done =
        net.PumpUntil([&] { return net.handler.Count(kBlob) == frames && client.handler.Count(kBlob) == frames; });
    ASSERT_TRUE(done) << net.handler.Count(kBlob) << " at the host, " << client.handler.Count(kBlob)
                      << " at the client, " << client.net.PendingSendBytes() << " waiting at the client, "
                      << net.server.ClientCount() << " clients";
    for (const Recorder* side : {&net.handler, &client.handler})
    {
        int expected = 0;
        for (const Received& r : side->got)
        {
            if (r.typeId != kBlob)
                continue;
            ASSERT_EQ(r.bytes.size(), payload.size());
            EXPECT_EQ(IntAt(r.bytes, 0), expected);
            EXPECT_EQ(r.bytes.back(), static_cast<uint8_t>(expected));
            ++expected;
        }
    }
    EXPECT_TRUE(client.net.IsConnected());
    EXPECT_TRUE(net.handler.disconnects.empty());
}

TEST(NetTransportTest, DroppableFramesNeverCutOrOvertakeReliableOnes)
{
    Loopback net;
    Client& client = net.Join();
    SetSocketBufferSizes(net.server.GetClient(0)->socket, 16384, 0);
    SetSocketBufferSizes(client.net.Socket(), 0, 262144);
    net.server.SetSendBacklogLimit(8u << 20);

    // The client reads nothing for a while, so the socket fills and sends are cut short.
    // Whether frames waited in the server's queue before the client began to read (looked at
    // then, not afterwards: a fast reader may have drained the queue by the last round).
    std::vector<uint8_t> payload(3000);
    bool socketFilled = false;
    for (int round = 0; round < 300; ++round)
    {
        std::memcpy(payload.data(), &round, 4);
        net.scene.SendFrame(1, kBlob, payload.data(), 3000, 0);
        for (int i = 0; i < 3; ++i)
            net.scene.SendFrameUnchecked(1, kBlob, payload.data(), 1500, 0);
        net.server.Update(0.01f);
        if (round < 200)
            socketFilled = socketFilled || net.server.GetClient(0)->checked.Size() > 0;
        else
            client.net.Update(0.01f, true);
    }
    EXPECT_TRUE(socketFilled) << "the socket should have been full";
    ASSERT_TRUE(net.PumpUntil([&] {
        int reliable = 0;
        for (const Received& r : client.handler.got)
            reliable += r.bytes.size() == 3000 ? 1 : 0;
        return reliable == 300;
    }));
    EXPECT_TRUE(client.net.IsConnected()) << "a cut frame would have broken the stream";

    int expected = 0;
    int droppable = 0;
    for (const Received& r : client.handler.got)
    {
        if (r.bytes.size() == 3000)
        {
            EXPECT_EQ(IntAt(r.bytes, 0), expected++);
        }
        else
        {
            EXPECT_EQ(r.bytes.size(), 1500u);
            ++droppable;
        }
    }
    EXPECT_LT(droppable, 900) << "droppable frames for a full socket are dropped";
}

TEST(NetTransportTest, AClientThatDoesNotReadIsDroppedPastTheBacklog)
{
    Loopback net;
    Client& client = net.Join();
    SetSocketBufferSizes(net.server.GetClient(0)->socket, 4096, 0);
    SetSocketBufferSizes(client.net.Socket(), 0, 4096);
    const int32_t key = client.key;

    std::vector<uint8_t> payload(1000);
    bool dropped = false;
    for (int i = 0; i < 10000 && !dropped; ++i)
    {
        net.scene.SendFrame(1, kBlob, payload.data(), 1000, 0);
        net.server.Update(0.01f); // the client is never polled
        dropped = net.server.ClientCount() == 0;
        if (!dropped)
        {
            EXPECT_LE(net.server.GetClient(0)->checked.Size(), kxNetServer::kDefaultSendBacklogLimit);
        }
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{key});
}

TEST(NetTransportTest, ClosedConnectionsAreDetectedOnBothSides)
{
    Loopback net;
    Client& a = net.Join();
    Client& b = net.Join();
    const int32_t keyA = a.key;

    a.net.Close();
    ASSERT_TRUE(net.PumpUntil([&] { return !net.handler.disconnects.empty(); }));
    EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{keyA});
    EXPECT_EQ(net.server.ClientCount(), 1);
    EXPECT_EQ(net.server.FindClient(keyA), nullptr);

    // The host drops the other one: the client notices and stops sending.
    EXPECT_TRUE(net.server.DropClient(b.key));
    EXPECT_FALSE(net.server.DropClient(b.key));
    ASSERT_TRUE(net.PumpUntil([&] { return !b.net.IsConnected(); }));
    EXPECT_EQ(b.net.SendFrame(0, kPing, Ints({1, 2}).data(), 8), -1);
    EXPECT_EQ(net.handler.disconnects.size(), 1u) << "DropClient sends no message";
}

TEST(NetTransportTest, AReconnectStartsWithEmptyBuffers)
{
    // A fake host that leaves half a frame in the client's buffer.
    const int listener = OpenTcpListener(kLoopback, 0);
    ASSERT_GE(listener, 0);
    const int port = SocketLocalPort(listener);
    RegisterTestMessages();
    Client client;

    ASSERT_TRUE(client.net.Connect(kxString("127.0.0.1"), port));
    int first = -1;
    kxWaitUntil([&] { return (first = AcceptTcp(listener, nullptr)) >= 0; });
    ASSERT_GE(first, 0);
    const std::vector<uint8_t> half = RawHeader(1, kPing, 20);
    ASSERT_EQ(SocketSend(first, half.data(), 7), 7);
    for (int i = 0; i < 50; ++i)
        client.net.Update(0.01f, true);

    ASSERT_TRUE(client.net.Connect(kxString("127.0.0.1"), port));
    int second = -1;
    kxWaitUntil([&] { return (second = AcceptTcp(listener, nullptr)) >= 0; });
    ASSERT_GE(second, 0);
    const std::vector<uint8_t> whole = FrameBytes(1, kPing, Ints({11, 22}));
    ASSERT_EQ(SocketSend(second, whole.data(), static_cast<int>(whole.size())), 20);
    kxWaitUntil([&] { return !client.handler.got.empty(); }, [&] { client.net.Update(0.01f, true); });

    ASSERT_EQ(client.handler.got.size(), 1u);
    EXPECT_EQ(client.handler.got[0].bytes, Ints({11, 22}));
    EXPECT_TRUE(client.net.IsConnected());
    close(first);
    close(second);
    close(listener);
}

TEST(NetTransportTest, UpdateWithoutPollDoesNothing)
{
    Loopback net;
    Client& client = net.Join();
    net.scene.SendFrame(1, kPing, Ints({1, 2}).data(), 8, 0);
    for (int i = 0; i < 50; ++i)
    {
        net.server.Update(0.01f);
        client.net.Update(0.01f, false);
    }
    EXPECT_EQ(client.handler.Count(kPing), 0);
    ASSERT_TRUE(net.PumpUntil([&] { return client.handler.Count(kPing) == 1; }));
}

TEST(NetTransportTest, HostileFramesAreRefusedAndTheHostKeepsServing)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool disconnects; // a broken stream ends the connection at once
    };
    const std::vector<uint8_t> pingPayload = Ints({1, 2});
    const Case cases[] = {
        {"negative length", RawHeader(0, kPing, -8), true},
        {"length below the header", RawHeader(0, kPing, 4), true},
        {"zero length", RawHeader(0, kPing, 0), true},
        {"oversized length", RawHeader(0, kPing, 0x7FFFFFF0), true},
        {"unlisted type", FrameBytes(0, kUnlisted, pingPayload), false},
        {"wrong size", FrameBytes(0, kPing, Ints({1})), false},
        {"host-only type", FrameBytes(0, kHostOnly, Ints({1})), false},
        {"local record type", FrameBytes(0, kxDisconnectMessage_TypeId, Ints({3})), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loopback net;
        Client& good = net.Join();
        RawPeer hostile(net.server.Port());
        ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 2; }));
        const int32_t hostileKey = net.server.GetClient(1)->key;

        hostile.Send(c.bytes);
        good.net.SendFrame(0, kPing, pingPayload.data(), 8);
        ASSERT_TRUE(net.PumpUntil([&] { return net.handler.Count(kPing) == 1; }));
        for (const Received& r : net.handler.got)
        {
            if (r.typeId == kPing)
            {
                EXPECT_EQ(r.flag, good.key);
            }
        }
        for (int i = 0; i < 20; ++i)
            net.PumpOnce();

        EXPECT_EQ(net.handler.Count(kUnlisted) + net.handler.Count(kHostOnly), 0);
        EXPECT_TRUE(net.handler.disconnects.empty() || net.handler.disconnects == std::vector<int32_t>{hostileKey});
        EXPECT_EQ(net.server.FindClient(hostileKey) == nullptr, c.disconnects);
        EXPECT_EQ(hostile.Closed(), c.disconnects);
        EXPECT_NE(net.server.FindClient(good.key), nullptr);

        // The host still serves the good client both ways.
        net.scene.SendFrame(1, kPing, pingPayload.data(), 8, good.key);
        EXPECT_TRUE(net.PumpUntil([&] { return good.handler.Count(kPing) == 1; }));
    }
}

TEST(NetTransportTest, ARepeatedOffenderIsDisconnected)
{
    Loopback net;
    RawPeer hostile(net.server.Port());
    ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 1; }));
    const int32_t key = net.server.GetClient(0)->key;

    // Wrong keys, wrong sizes, unlisted types: each refused, the connection kept until the limit.
    for (int i = 0; i < kxNetServer::kRefusalLimit - 1; ++i)
        hostile.Send(FrameBytes(0, kKeyed, Ints({key + 1, 0})));
    for (int i = 0; i < 20; ++i)
        net.PumpOnce();
    EXPECT_NE(net.server.FindClient(key), nullptr);
    EXPECT_EQ(net.handler.Count(kKeyed), 0);

    hostile.Send(FrameBytes(0, kKeyed, Ints({key, 0}))); // a good one is delivered
    hostile.Send(FrameBytes(0, kUnlisted, Ints({0})));
    ASSERT_TRUE(net.PumpUntil([&] { return !net.handler.disconnects.empty(); }));
    EXPECT_EQ(net.handler.Count(kKeyed), 1);
    EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{key});
    EXPECT_TRUE(hostile.Closed());
}

TEST(NetTransportTest, AClientDropsAHostThatSendsABadLength)
{
    Loopback net;
    Client& client = net.Join();
    const std::vector<uint8_t> bad = RawHeader(1, kPing, -1);
    ASSERT_EQ(SocketSend(net.server.GetClient(0)->socket, bad.data(), 12), 12);
    ASSERT_TRUE(net.PumpUntil([&] { return !client.net.IsConnected(); }));
    EXPECT_TRUE(client.handler.got.empty());
}

TEST(NetTransportTest, RefusedClientsAreHeldUnreadThenClosed)
{
    Loopback net;
    net.handler.onMessage = [](int32_t typeId, void* payload, int32_t, int32_t) {
        if (typeId == kxConnectMessage_TypeId)
            static_cast<kxConnectMessage*>(payload)->accept = 0;
    };

    // Held: unread and left out of fan-out until admitted.
    RawPeer held(net.server.Port());
    ASSERT_TRUE(net.PumpUntil([&] { return net.handler.connects.size() == 1; }));
    const int32_t key = net.handler.connects[0].key;
    EXPECT_FALSE(net.server.FindClient(key)->connected);
    held.Send(FrameBytes(0, kPing, Ints({1, 2})));
    net.scene.SendFrame(1, kPing, Ints({1, 2}).data(), 8, 0);
    for (int i = 0; i < 20; ++i)
        net.PumpOnce();
    EXPECT_EQ(net.handler.Count(kPing), 0);
    EXPECT_EQ(net.server.FindClient(key)->checked.Size(), 0u);

    EXPECT_EQ(net.server.AdmitPendingClient(kxString("10.0.0.1")), 0);
    EXPECT_EQ(net.server.AdmitPendingClient(kxString("127.0.0.1")), key);
    ASSERT_TRUE(net.PumpUntil([&] { return net.handler.Count(kPing) == 1; }));
    EXPECT_EQ(net.handler.got.back().flag, key);

    // Not admitted within the hold time: closed, without a disconnect message.
    net.server.SetRefusedHoldTime(0.5f);
    RawPeer late(net.server.Port());
    ASSERT_TRUE(net.PumpUntil([&] { return net.handler.connects.size() == 2; }));
    const int32_t lateKey = net.handler.connects[1].key;
    ASSERT_TRUE(net.PumpUntil([&] { return net.server.FindClient(lateKey) == nullptr; }, 100));
    EXPECT_TRUE(late.Closed());

    // Hold time 0: closed at once.
    net.server.SetRefusedHoldTime(0.0f);
    RawPeer refused(net.server.Port());
    ASSERT_TRUE(net.PumpUntil([&] { return net.handler.connects.size() == 3; }));
    EXPECT_EQ(net.server.FindClient(net.handler.connects[2].key), nullptr);
    EXPECT_TRUE(refused.Closed());
    EXPECT_TRUE(net.handler.disconnects.empty());
    EXPECT_EQ(net.server.ClientsAccepted(), 3);
}

TEST(NetTransportTest, ClientSlotsAreBoundedAndAcceptedOnePerUpdate)
{
    Loopback net;
    net.server.SetMaxClients(2);
    RawPeer first(net.server.Port());
    RawPeer second(net.server.Port());
    RawPeer third(net.server.Port());

    // Both already wait in the backlog; one accept per update.
    ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 1; }));
    net.server.Update(0.01f);
    EXPECT_EQ(net.server.ClientCount(), 2);
    ASSERT_TRUE(net.PumpUntil([&] { return third.Closed(); }));
    EXPECT_EQ(net.server.ClientCount(), 2);
    EXPECT_EQ(net.server.ClientsAccepted(), 2);
    EXPECT_FALSE(first.Closed());
}

TEST(NetTransportTest, KeysSkipThoseInUse)
{
    Loopback net;
    Client& a = net.Join();
    net.scene.SetNextIdCounter(a.key); // the next key drawn would collide
    Client& b = net.Join();
    EXPECT_NE(b.key, a.key);
    EXPECT_EQ(b.key, a.key + 1);
}

TEST(NetTransportTest, BeaconIsHeardByAListeningClient)
{
    Loopback net;
    Client listener;
    ASSERT_EQ(listener.net.ListenForServers(0), 0);
    ASSERT_TRUE(listener.net.IsListening());
    ASSERT_TRUE(net.server.SetBroadcastAddress(kxString("127.0.0.1"), listener.net.ListenPort()));

    net.handler.onMessage = [](int32_t typeId, void* payload, int32_t, int32_t) {
        if (typeId != kxServerMessage_TypeId)
            return;
        auto* record = static_cast<kxServerMessage*>(payload);
        record->gameId = kxNetGameId;
        record->name = kxString(std::string(100, 'H').c_str());
        record->block[0] = 'L';
        record->block[63] = 9;
    };
    net.server.SetBeaconEnabled(true);
    net.server.Update(0.01f); // the first beacon goes out at once
    EXPECT_EQ(net.handler.Count(kxServerMessage_TypeId), 1);

    kxWaitUntil([&] { return !listener.handler.beacons.empty(); }, [&] { listener.net.Update(0.01f, true); });
    ASSERT_EQ(listener.handler.beacons.size(), 1u);
    const kxServerMessage& heard = listener.handler.beacons[0];
    EXPECT_EQ(heard.gameId, kxNetGameId);
    EXPECT_EQ(heard.sessionId, net.server.SessionId());
    EXPECT_EQ(heard.port, net.server.Port());
    EXPECT_EQ(heard.address, kxString("127.0.0.1"));
    EXPECT_EQ(heard.name, kxString(std::string(63, 'H').c_str()));
    EXPECT_EQ(heard.block[0], 'L');
    EXPECT_EQ(heard.block[63], 9);

    // Once a second, not once per update.
    for (int i = 0; i < 50; ++i)
        net.server.Update(0.01f);
    EXPECT_EQ(net.handler.Count(kxServerMessage_TypeId), 1);
    for (int i = 0; i < 60; ++i)
        net.server.Update(0.01f);
    EXPECT_EQ(net.handler.Count(kxServerMessage_TypeId), 2);

    // A datagram of another size is no beacon.
    const int sender = OpenUdpSocket(false);
    const uint8_t junk[12] = {};
    ASSERT_EQ(SocketSendTo(sender, junk, sizeof junk, kLoopback, listener.net.ListenPort()), 12);
    for (int i = 0; i < 100; ++i)
        listener.net.Update(0.01f, true);
    close(sender);
    ASSERT_EQ(listener.handler.beacons.size(), 2u) << "the second beacon and nothing else";
    EXPECT_EQ(listener.handler.beacons[1].gameId, kxNetGameId);
}

TEST(NetTransportTest, StartFailsOnABadAddress)
{
    kxNetServer server;
    EXPECT_FALSE(server.Start(kxString("not an address"), 0, false));
    EXPECT_EQ(kxNetServer::OpenSocket(kxString("300.1.1.1"), 0, true), -1);
    kxNetClient client;
    EXPECT_FALSE(client.Connect(kxString(""), 1));
}

TEST(NetTransportTest, HandlersMayEndConnectionsWhileFramesAreDelivered)
{
    Loopback net;
    Client& kicked = net.Join();
    Client& other = net.Join();

    // The host drops a client from inside the handler of that client's frame.
    net.handler.onMessage = [&](int32_t typeId, void*, int32_t, int32_t flag) {
        if (typeId == kPing && flag == kicked.key)
            net.server.DropClient(flag);
    };
    for (int i = 0; i < 3; ++i)
        kicked.net.SendFrame(0, kPing, Ints({i, 0}).data(), 8);
    other.net.SendFrame(0, kPing, Ints({9, 9}).data(), 8);
    ASSERT_TRUE(net.PumpUntil([&] { return !kicked.net.IsConnected(); }));
    EXPECT_EQ(net.handler.Count(kPing), 2) << "one frame from the dropped client, then the other client's";
    EXPECT_EQ(net.server.ClientCount(), 1);

    // A client closes its connection from inside the handler of a frame; the frames after it in
    // the same receive are not delivered.
    other.handler.onMessage = [&](int32_t typeId, void*, int32_t, int32_t) {
        if (typeId == kPing)
            other.net.Close();
    };
    for (int i = 0; i < 3; ++i)
        net.scene.SendFrame(1, kPing, Ints({i, 0}).data(), 8, other.key);
    net.server.Update(0.01f);
    ASSERT_TRUE(net.PumpUntil([&] { return !other.net.IsConnected(); }));
    EXPECT_EQ(other.handler.Count(kPing), 1);
}

TEST(NetTransportTest, KeepAlivesKeepAnIdleConnectionHeardAndReachNoEntity)
{
    Loopback net;
    net.server.SetSilenceLimit(2.0f);
    Client& client = net.Join();
    client.net.SetSilenceLimit(2.0f);
    const size_t hostMessages = net.handler.got.size();

    // Five seconds in which neither end has anything of its own to say.
    for (int i = 0; i < 500; ++i)
        net.PumpOnce();

    EXPECT_TRUE(client.net.IsConnected());
    EXPECT_EQ(net.server.ClientCount(), 1);
    EXPECT_TRUE(net.handler.disconnects.empty());
    EXPECT_LT(client.net.SecondsSinceHeard(), 1.5f);
    EXPECT_LT(net.server.FindClient(client.key)->sinceHeard, 1.5f);
    EXPECT_EQ(net.handler.got.size(), hostMessages) << "keep-alives are the transport's own";
    EXPECT_TRUE(client.handler.got.empty());
}

TEST(NetTransportTest, APeerThatFallsSilentIsDroppedOnceTheLimitHasPassed)
{
    // The host's side: a client that connects and then says nothing.
    {
        Loopback net;
        net.server.SetSilenceLimit(2.0f);
        RawPeer silent(net.server.Port());
        ASSERT_TRUE(net.PumpUntil([&] { return !net.handler.connects.empty(); }));
        const int32_t key = net.handler.connects[0].key;
        for (int i = 0; i < 190; ++i)
            net.server.Update(0.01f);
        EXPECT_TRUE(net.handler.disconnects.empty()) << "within the limit";
        for (int i = 0; i < 20; ++i)
            net.server.Update(0.01f);
        EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{key});
        EXPECT_TRUE(silent.Closed());
    }
    // The client's side: a host that accepts and then says nothing.
    {
        const int listener = OpenTcpListener(kLoopback, 0);
        ASSERT_GE(listener, 0);
        RegisterTestMessages();
        Client client;
        client.net.SetSilenceLimit(2.0f);
        ASSERT_TRUE(client.net.Connect(kxString("127.0.0.1"), SocketLocalPort(listener)));
        for (int i = 0; i < 190; ++i)
            client.net.Update(0.01f, true);
        EXPECT_TRUE(client.net.IsConnected()) << "within the limit";
        for (int i = 0; i < 20; ++i)
            client.net.Update(0.01f, true);
        EXPECT_FALSE(client.net.IsConnected());
        close(listener);
    }
}

TEST(NetTransportTest, AStallOfOnesOwnIsNotTheOtherEndsSilence)
{
    Loopback net;
    net.server.SetSilenceLimit(2.0f);
    Client& client = net.Join();
    client.net.SetSilenceLimit(2.0f);

    // The client's program stands still for 10 s while the host goes on (and sends keep-alives):
    // its next update reads them before it asks how long the host has been silent.
    for (int i = 0; i < 150; ++i)
        net.server.Update(0.01f);
    client.net.Update(10.0f, true);
    EXPECT_TRUE(client.net.IsConnected());

    // The same the other way: the host stood still while its client went on.
    for (int i = 0; i < 150; ++i)
        client.net.Update(0.01f, true);
    net.server.Update(10.0f);
    EXPECT_EQ(net.server.ClientCount(), 1);
    EXPECT_TRUE(net.handler.disconnects.empty());

    // Without a limit (the lobby's transport) silence is only measured.
    net.server.SetSilenceLimit(0.0f);
    net.server.Update(10.0f);
    net.server.Update(10.0f);
    EXPECT_EQ(net.server.ClientCount(), 1);
    EXPECT_GE(net.server.FindClient(client.key)->sinceHeard, 10.0f);
}

// The host's own client (this program connected to itself) stands still whenever the host does,
// and its first update after a stop comes after the host's: it is never dropped for silence,
// while a silent stranger is.
TEST(NetTransportTest, TheHostsOwnClientIsNeverDroppedForSilence)
{
    Loopback net;
    net.server.SetSilenceLimit(2.0f);
    Client& own = net.Join();
    Client& other = net.Join();
    net.server.SetOwnClientKey(own.key);
    net.server.Update(8.0f); // the first update after the program stood still for 8 s
    for (int i = 0; i < 50; ++i)
        net.server.Update(1.0f); // and it goes on not running
    EXPECT_EQ(net.handler.disconnects, std::vector<int32_t>{other.key});
    ASSERT_NE(net.server.FindClient(own.key), nullptr);
    own.net.Update(0.01f, true);
    EXPECT_TRUE(own.net.IsConnected());
}

// While one end's program is inside a long frame (no Update for seconds), its busy keep-alive
// thread keeps it heard; the other end, updated all along, does not drop it. Both ways.
TEST(NetTransportTest, AnEndBusyInsideALongFrameStaysHeard)
{
    Loopback net;
    net.server.SetSilenceLimit(2.0f);
    Client& client = net.Join();
    client.net.SetSilenceLimit(2.0f);
    const auto busyFor = [](float seconds, const std::function<void()>& other) {
        // The other end counts a tenth of a second per update and never more than has passed.
        const int updates = static_cast<int>(seconds * 10.0f);
        for (int i = 0; i < updates; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            other();
        }
    };

    busyFor(3.5f, [&] { net.server.Update(0.1f); }); // the client's program is busy
    EXPECT_EQ(net.server.ClientCount(), 1);
    EXPECT_TRUE(net.handler.disconnects.empty());
    EXPECT_GE(client.net.BusyKeepAlivesSent(), 1);
    client.net.Update(0.01f, true);
    EXPECT_TRUE(client.net.IsConnected());

    busyFor(3.5f, [&] { client.net.Update(0.1f, true); }); // the host's program is busy
    EXPECT_TRUE(client.net.IsConnected());
    EXPECT_GE(net.server.BusyKeepAlivesSent(), 1);
    net.server.Update(0.01f);
    EXPECT_EQ(net.server.ClientCount(), 1);

    // A host busy in a race: its last update queued records for every player after its flush
    // (the ticks run after it), both kinds. They go out from the thread as the flush would send
    // them, in order, and keep-alives follow while it stays busy.
    Client& second = net.Join();
    second.net.SetSilenceLimit(2.0f);
    net.server.Update(0.01f);
    net.server.QueueFrame(1, kPing, Ints({1, 0}).data(), 8, 0);
    net.server.QueueFrameUnchecked(1, kPing, Ints({2, 0}).data(), 8, 0);
    net.server.QueueFrame(1, kPing, Ints({3, 0}).data(), 8, second.key);
    busyFor(4.5f, [&] {
        client.net.Update(0.1f, true);
        second.net.Update(0.1f, true);
    });
    EXPECT_TRUE(client.net.IsConnected());
    EXPECT_TRUE(second.net.IsConnected());
    const auto pings = [](const Client& c) {
        std::vector<int32_t> values;
        for (const Received& r : c.handler.got)
            if (r.typeId == kPing)
                values.push_back(IntAt(r.bytes, 0));
        return values;
    };
    EXPECT_EQ(pings(client), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pings(second), (std::vector<int32_t>{1, 3, 2}));
    net.server.Update(0.01f);
    EXPECT_EQ(net.server.ClientCount(), 2);
}
