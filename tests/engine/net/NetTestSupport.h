// Helpers for the network tests: a recording entity, a few registered test messages, and a
// host with clients on 127.0.0.1 that are pumped in bounded loops (no timing, no sleeps).
#pragma once

#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/platform/Socket.h"
#include "engine/scene/Entity.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace nettest
{
// Network message types of the tests.
inline constexpr int32_t kPing = HashTypeName("NetTestPing");         // 8 bytes, either side
inline constexpr int32_t kHostOnly = HashTypeName("NetTestHostOnly"); // 4 bytes, host to clients
inline constexpr int32_t kKeyed = HashTypeName("NetTestKeyed");       // 8 bytes, key at 0, from clients
inline constexpr int32_t kCreate = HashTypeName("NetTestCreate");     // 8 bytes, new id at 4
inline constexpr int32_t kBlob = HashTypeName("NetTestBlob");         // 4 to 65524 bytes, either side
inline constexpr int32_t kUnlisted = HashTypeName("NetTestUnlisted"); // never registered

inline void RegisterTestMessages()
{
    RegisterNetMessage(kPing, 8, KX_NET_FROM_ANY);
    RegisterNetMessage(kHostOnly, 4, KX_NET_FROM_HOST);
    RegisterNetMessage(kKeyed, 8, KX_NET_FROM_CLIENT, 0);
    kxNetMessageRule create;
    create.typeId = kCreate;
    create.minSize = create.maxSize = 8;
    create.newIdOffsets = {4};
    RegisterNetMessage(create);
    kxNetMessageRule blob;
    blob.typeId = kBlob;
    blob.minSize = 4;
    blob.maxSize = kxNetMaxPayloadSize;
    RegisterNetMessage(blob);
}

struct Received
{
    int32_t typeId;
    int32_t flag;
    std::vector<uint8_t> bytes; // copied for network messages only
};

// Records what it is sent; onMessage runs first and may change the payload (accept bytes,
// beacon records).
class Recorder : public kxEntity
{
public:
    kxString GetTypeName() const override { return kxString("NetTestRecorder"); }
    int32_t GetTypeId() const override { return HashTypeName("NetTestRecorder"); }
    bool Accepts(int32_t) const override { return true; }
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag) override
    {
        if (onMessage)
            onMessage(typeId, payload, size, flag);
        Received entry{typeId, flag, {}};
        if (IsNetMessageRegistered(typeId))
        {
            const auto* bytes = static_cast<const uint8_t*>(payload);
            entry.bytes.assign(bytes, bytes + size);
        }
        else if (typeId == kxConnectMessage_TypeId)
        {
            connects.push_back(*static_cast<kxConnectMessage*>(payload));
        }
        else if (typeId == kxDisconnectMessage_TypeId)
        {
            disconnects.push_back(static_cast<kxDisconnectMessage*>(payload)->key);
        }
        else if (typeId == kxServerMessage_TypeId)
        {
            beacons.push_back(*static_cast<kxServerMessage*>(payload));
        }
        got.push_back(std::move(entry));
        return 1;
    }

    int Count(int32_t typeId) const
    {
        int count = 0;
        for (const Received& r : got)
            count += r.typeId == typeId ? 1 : 0;
        return count;
    }

    std::function<void(int32_t typeId, void* payload, int32_t size, int32_t flag)> onMessage;
    std::vector<Received> got;
    std::vector<kxConnectMessage> connects;
    std::vector<int32_t> disconnects;
    std::vector<kxServerMessage> beacons;
};

inline std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    return bytes;
}

inline int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return static_cast<int32_t>(u);
}

inline const uint32_t kLoopback = htonl(0x7F000001);

// A raw TCP peer for the host: sends any bytes, sees whether the host closed the connection.
struct RawPeer
{
    int socket = -1;
    explicit RawPeer(int port) : socket(ConnectTcp(kLoopback, port)) { EXPECT_GE(socket, 0); }
    ~RawPeer() { Close(); }
    void Close()
    {
        if (socket >= 0)
            close(socket);
        socket = -1;
    }
    void Send(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(SocketSend(socket, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    }
    // True once the host has closed its end (everything it sent is read and discarded).
    bool Closed()
    {
        uint8_t scratch[4096];
        int got;
        while ((got = SocketReceive(socket, scratch, sizeof scratch)) > 0)
        {
        }
        return got == 0 || got == kxSocketFailed;
    }
};

inline std::vector<uint8_t> FrameBytes(int32_t target, int32_t typeId, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> block;
    AppendFrame(block, target, typeId, payload.data(), static_cast<int32_t>(payload.size()));
    return block;
}

inline std::vector<uint8_t> RawHeader(int32_t target, int32_t typeId, int32_t length)
{
    std::vector<uint8_t> bytes(12);
    NetFrameHeader{target, typeId, length}.Write(bytes.data());
    return bytes;
}

struct Client
{
    kxClientScene scene;
    kxNetClient net;
    Recorder handler;
    int32_t key = 0; // as the host knows it

    Client()
    {
        scene.SetDefaultHandler(&handler);
        scene.SetTransport(&net);
    }
};

// A host on 127.0.0.1, an ephemeral port, no beacon.
struct Loopback
{
    kxServerScene scene;
    kxNetServer server;
    Recorder handler;
    std::vector<std::unique_ptr<Client>> clients;

    Loopback()
    {
        RegisterTestMessages();
        scene.SetDefaultHandler(&handler);
        scene.SetTransport(&server);
        EXPECT_TRUE(server.Start(kxString("127.0.0.1"), 0, false));
        EXPECT_NE(server.Port(), 0);
    }

    ~Loopback()
    {
        clients.clear();
        server.Shutdown();
    }

    void PumpOnce()
    {
        server.Update(0.01f);
        for (auto& client : clients)
            client->net.Update(0.01f, true);
    }

    // Pumps until the condition holds; false when it never does within the time limit. With a
    // count of rounds, the condition must hold within that many pumps (what the test checks).
    bool PumpUntil(const std::function<bool()>& done, int rounds = 0)
    {
        if (rounds > 0)
        {
            for (int i = 0; i < rounds && !done(); ++i)
                PumpOnce();
            return done();
        }
        return kxWaitUntil(done, [this] { PumpOnce(); });
    }

    // A client connected and accepted; its key as the host gave it.
    Client& Join()
    {
        auto client = std::make_unique<Client>();
        EXPECT_TRUE(client->net.Connect(kxString("127.0.0.1"), server.Port()));
        const size_t before = handler.connects.size();
        clients.push_back(std::move(client));
        EXPECT_TRUE(PumpUntil([&] { return handler.connects.size() > before; }));
        Client& joined = *clients.back();
        if (handler.connects.size() > before)
            joined.key = handler.connects.back().key;
        return joined;
    }
};
} // namespace nettest
