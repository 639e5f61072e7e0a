// Frames encoded, sent, received, checked and delivered per second over 127.0.0.1, and a good
// client's round trip while another client floods the host with valid frames nonstop.
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/platform/Socket.h"
#include "engine/scene/Entity.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Three benchmarks share one message type, which the two socket benchmarks register for the length
// of their run. Those two keep host and client on the benchmark's own thread and update both by
// turns until a default handler's frame count reaches its target. The round trip adds a second
// thread, which writes ready-encoded frames to a socket of its own. The last benchmark uses no
// socket and times the frame reader on bytes encoded beforehand.
constexpr int32_t kBenchFrame = HashTypeName("NetBenchFrame");

// Serves as the host scene's default handler in one benchmark and the client scene's in the other;
// the loops there wait on its count.
class Counter : public kxEntity
{
public:
    kxString GetTypeName() const override { return kxString("NetBenchCounter"); }
    int32_t GetTypeId() const override { return HashTypeName("NetBenchCounter"); }
    bool Accepts(int32_t) const override { return true; }
    int32_t HandleMessage(int32_t typeId, void*, int32_t, int32_t) override
    {
        // Other message types are accepted but not counted, so they cannot end a wait early.
        frames += typeId == kBenchFrame ? 1 : 0;
        return 1;
    }
    int64_t frames = 0;
};

void FramesOverLoopback(benchmark::State& state)
{
    const int32_t payloadSize = static_cast<int32_t>(state.range(0));
    RegisterNetMessage(kBenchFrame, payloadSize, KX_NET_FROM_ANY);

    kxServerScene hostScene;
    kxNetServer server;
    Counter host;
    hostScene.SetDefaultHandler(&host);
    hostScene.SetTransport(&server);
    // Port 0 asks the system for a free port, so the client has to take the number from
    // server.Port().
    if (!server.Start(kxString("127.0.0.1"), 0, false))
    {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    kxClientScene clientScene;
    kxNetClient client;
    clientScene.SetTransport(&client);
    if (!client.Connect(kxString("127.0.0.1"), server.Port()))
    {
        state.SkipWithError("cannot connect");
        return;
    }
    for (int i = 0; i < 1000 && server.ClientCount() == 0; ++i)
        server.Update(0.001f);

    std::vector<uint8_t> payload(static_cast<size_t>(payloadSize), 0x5A);
    constexpr int kBatch = 256;
    for (auto _ : state)
    {
        // The count runs on across iterations, so the target is relative: with 512 frames already
        // counted, this batch ends at 768.
        const int64_t target = host.frames + kBatch;
        for (int i = 0; i < kBatch; ++i)
            clientScene.SendFrame(0, kBenchFrame, payload.data(), payloadSize);
        // An iteration ends at delivery, not at sending, so the whole batch of 256 has to reach
        // the handler.
        while (host.frames < target)
        {
            client.Update(0.001f, true);
            server.Update(0.001f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * (payloadSize + kxNetFrameHeaderSize));
    // The next argument registers the same type with another payload size, so this run's entry is
    // removed first.
    UnregisterNetMessage(kBenchFrame);
}

// Sends each frame it gets back to the client that sent it.
class Echo : public kxEntity
{
public:
    explicit Echo(kxServerScene& scene) : m_scene(scene) {}
    kxString GetTypeName() const override { return kxString("NetBenchEcho"); }
    int32_t GetTypeId() const override { return HashTypeName("NetBenchEcho"); }
    bool Accepts(int32_t) const override { return true; }
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t key) override
    {
        // The key that came with the frame goes out with the reply, which picks the sender among
        // the connected clients.
        if (typeId == kBenchFrame)
            m_scene.SendFrame(1, typeId, payload, size, key);
        return 1;
    }

private:
    kxServerScene& m_scene;
};

void RoundTripUnderFlood(benchmark::State& state)
{
    RegisterNetMessage(kBenchFrame, 8, KX_NET_FROM_ANY);
    kxServerScene hostScene;
    kxNetServer server;
    Echo echo(hostScene);
    hostScene.SetDefaultHandler(&echo);
    hostScene.SetTransport(&server);
    kxClientScene clientScene;
    kxNetClient client;
    Counter replies;
    clientScene.SetDefaultHandler(&replies);
    clientScene.SetTransport(&client);
    const uint32_t loopback = htonl(0x7F000001);
    if (!server.Start(kxString("127.0.0.1"), 0, false) || !client.Connect(kxString("127.0.0.1"), server.Port()))
    {
        state.SkipWithError("cannot connect over 127.0.0.1");
        return;
    }
    const int flooder = ConnectTcp(loopback, server.Port());
    // Waits until the host counts both the client and the flooding socket, for at most 1000
    // updates.
    for (int i = 0; i < 1000 && server.ClientCount() < 2; ++i)
        server.Update(0.001f);

    // Valid frames for an entity nobody holds, sent nonstop until the benchmark ends (at most a minute).
    std::vector<uint8_t> block;
    const std::vector<uint8_t> payload(8, 1);
    for (int i = 0; i < 4096; ++i)
        AppendFrame(block, 999, kBenchFrame, payload.data(), 8);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        size_t at = 0;
        while (!stop && std::chrono::steady_clock::now() < deadline)
        {
            const int taken = SocketSend(flooder, block.data() + at, static_cast<int>(block.size() - at));
            if (taken < 0)
                return;
            // A send may take only part of what is offered, even half a frame. Going on from that
            // byte, and from 0 once the block's end is reached, keeps the stream a gapless run of
            // whole frames.
            at = (at + static_cast<size_t>(taken)) % block.size();
        }
    });

    double longestUpdate = 0.0;
    for (auto _ : state)
    {
        // Only one frame is under way at a time, so an iteration lasts one round trip.
        const int64_t target = replies.frames + 1;
        clientScene.SendFrame(0, kBenchFrame, payload.data(), 8);
        while (replies.frames < target)
        {
            // Only the host's update is timed here, to show how long the flood can hold it in a
            // single call.
            const auto start = std::chrono::steady_clock::now();
            server.Update(0.001f);
            longestUpdate = std::max(longestUpdate,
                                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            client.Update(0.001f, true);
        }
    }
    // The thread must have ended before its socket is closed, or it could go on sending on a
    // closed descriptor.
    stop = true;
    flood.join();
    close(flooder);
    state.counters["longest_update_ms"] = longestUpdate * 1000.0;
    UnregisterNetMessage(kBenchFrame);
}

void FrameCodec(benchmark::State& state)
{
    std::vector<uint8_t> stream;
    const std::vector<uint8_t> payload(52, 1);
    for (int i = 0; i < 1000; ++i)
        AppendFrame(stream, i, kBenchFrame, payload.data(), 52);
    // The reader is kept across iterations; the stream ends on a frame boundary, so no partial
    // frame is carried into the next one.
    kxNetFrameReader reader;
    for (auto _ : state)
    {
        size_t at = 0;
        int64_t frames = 0;
        while (at < stream.size())
        {
            uint8_t* space = reader.FreeSpace();
            const size_t chunk = std::min(stream.size() - at, static_cast<size_t>(reader.FreeBytes()));
            std::copy_n(stream.data() + at, chunk, space);
            reader.Commit(static_cast<int32_t>(chunk));
            at += chunk;
            NetFrameHeader header;
            uint8_t* data;
            // Takes out each complete frame before more bytes are added; a frame cut off by the
            // chunk's end is completed by the next chunk.
            while (reader.Next(&header, &data) == kxNetFrameReader::Status::Frame)
                ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
} // namespace

BENCHMARK(FramesOverLoopback)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(RoundTripUnderFlood)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameCodec);
