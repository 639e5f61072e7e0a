// The four-player network soak: a host and three clients, each a process of its own, on
// 127.0.0.1, running the traffic of a network race for a given time (600 s unless the first
// argument says otherwise) and checking it.
//
// Traffic per player, as the game makes it: every fixed tick (1/75 s) each client sends its car
// controls to the host (56 bytes, reliable); the host sends every client a snapshot of each of
// the four cars 20 times a second (64 bytes, droppable) and a reliable mission record (16 bytes)
// 10 times a second. Each record carries its sender's running number, so the receiver sees any
// reliable frame lost, doubled or out of order; droppable snapshots may be dropped when a socket
// is busy but never reordered.
//
// Printed at the end: per peer the bytes per second it sent and received, the reliable frames
// it expected and got (a client that joins late expects the host's records from the first it
// heard; the host falls silent 2 s before the end so nothing is in flight when the clients
// stop), gaps and reorders; each client's snapshot count; the host's resident memory at 10 s and at the end and
// its peak. The exit code is 0 when no reliable frame was lost or reordered, no snapshot was
// reordered and the host's memory grew by less than 16 MiB after the first 10 s.
//
// Not part of the test suite: run it by hand, e.g. build/play/bench/kx_network_soak 600.
#include "engine/core/Log.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Entity.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
KX_TYPE_RECORD(kxSoakControls)
KX_TYPE_RECORD(kxSoakSnapshot)
KX_TYPE_RECORD(kxSoakMission)
KX_TYPE_RECORD(kxSoakResult)

constexpr int32_t kControlsSize = 56;
constexpr int32_t kSnapshotSize = 64;
constexpr int32_t kMissionSize = 16;
constexpr int kClients = 3;
constexpr int kCars = 4;
constexpr double kTick = 1.0 / 75.0;
constexpr double kSnapshotInterval = 1.0 / 20.0;
constexpr double kMissionInterval = 1.0 / 10.0;
constexpr double kQuietEnd = 2.0; // seconds the host sends nothing before the end

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void RegisterSoakMessages()
{
    RegisterNetMessage(kxSoakControls_TypeId, kControlsSize, KX_NET_FROM_CLIENT);
    RegisterNetMessage(kxSoakSnapshot_TypeId, kSnapshotSize, KX_NET_FROM_HOST);
    RegisterNetMessage(kxSoakMission_TypeId, kMissionSize, KX_NET_FROM_HOST);
    RegisterNetMessage(kxSoakResult_TypeId, 48, KX_NET_FROM_CLIENT);
}

// One ordered stream of numbered frames: what arrived against what the numbers say.
// A peer that joins late starts with the first number it hears.
struct Stream
{
    uint32_t first = 0;
    uint32_t next = 0;
    int64_t received = 0;
    int64_t gaps = 0;     // frames skipped (lost)
    int64_t reorders = 0; // a number below the next expected (late or doubled)

    void Take(uint32_t number)
    {
        if (received++ == 0)
            first = next = number;
        if (number < next)
        {
            ++reorders;
            return;
        }
        gaps += number - next;
        next = number + 1;
    }
};

uint32_t NumberOf(const void* payload)
{
    uint32_t number = 0;
    std::memcpy(&number, payload, sizeof(number));
    return number;
}

// The receiver of one peer: the default handler of its scene.
class SoakReceiver : public kxEntity
{
public:
    kxString GetTypeName() const override { return kxString("SoakReceiver"); }
    int32_t GetTypeId() const override { return HashTypeName("SoakReceiver"); }
    bool Accepts(int32_t) const override { return true; }
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag) override
    {
        if (typeId == kxSoakControls_TypeId)
            controls[flag].Take(NumberOf(payload));
        else if (typeId == kxSoakSnapshot_TypeId)
        {
            uint32_t car = 0;
            std::memcpy(&car, static_cast<uint8_t*>(payload) + 4, sizeof(car));
            snapshots[car].Take(NumberOf(payload));
        }
        else if (typeId == kxSoakMission_TypeId)
            mission.Take(NumberOf(payload));
        else if (typeId == kxSoakResult_TypeId && size == 48)
            std::memcpy(results[flag], payload, 48);
        else if (typeId == kxConnectMessage_TypeId)
            ++connects;
        else if (typeId == kxDisconnectMessage_TypeId)
            ++disconnects;
        return 1;
    }

    std::map<int32_t, Stream> controls; // host: per client key
    std::map<uint32_t, Stream> snapshots; // client: per car
    Stream mission;
    std::map<int32_t, uint8_t[48]> results;
    int connects = 0;
    int disconnects = 0;
};

// A client process: joins, plays for the time, reports, leaves. The exit code is 0 on success.
int RunClient(int port, double duration)
{
    RegisterSoakMessages();
    kxNetClient client;
    kxClientScene scene;
    scene.SetTransport(&client);
    SoakReceiver receiver;
    scene.SetDefaultHandler(&receiver);
    if (!client.Connect(kxString("127.0.0.1"), port))
        return 2;

    const Clock::time_point start = Clock::now();
    uint32_t sent = 0;
    double nextTick = 0.0;
    int64_t bytesSent = 0;
    int64_t bytesReceived = 0;
    while (client.IsConnected())
    {
        const double now = Seconds(start);
        if (now >= duration)
            break;
        while (nextTick <= now)
        {
            uint8_t controls[kControlsSize] = {};
            std::memcpy(controls, &sent, sizeof(sent));
            ++sent;
            if (scene.SendFrame(0, kxSoakControls_TypeId, controls, kControlsSize) > 0)
                bytesSent += 12 + kControlsSize;
            nextTick += kTick;
        }
        client.Update(0.0f, true);
        bytesReceived += client.BytesReadLastUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The report: what was sent, what arrived.
    int64_t snapshotGaps = 0, snapshotReorders = 0, snapshots = 0;
    for (const auto& [car, stream] : receiver.snapshots)
    {
        snapshotGaps += stream.gaps;
        snapshotReorders += stream.reorders;
        snapshots += stream.received;
    }
    const int64_t report[6] = {sent, bytesSent, bytesReceived, receiver.mission.received,
                               receiver.mission.gaps + receiver.mission.reorders, receiver.mission.first};
    client.Update(0.0f, true);
    if (scene.SendFrame(0, kxSoakResult_TypeId, report, sizeof(report)) < 0)
        return 3;
    // Let the report reach the host before the connection goes.
    const Clock::time_point flush = Clock::now();
    while (client.PendingSendBytes() > 0 && Seconds(flush) < 5.0)
    {
        client.Update(0.0f, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("client: %" PRId64 " snapshots, %" PRId64 " skipped (droppable), %" PRId64 " reordered\n", snapshots,
                snapshotGaps, snapshotReorders);
    std::fflush(stdout); // the process ends with _exit
    if (snapshotReorders != 0)
        return 4;
    client.Close();
    return 0;
}

int RunHost(kxNetServer& server, kxServerScene& scene, double duration, const std::vector<pid_t>& clients)
{
    SoakReceiver receiver;
    scene.SetDefaultHandler(&receiver);

    const Clock::time_point start = Clock::now();
    uint32_t snapshotNumbers[kCars] = {};
    uint32_t missionNumber = 0;
    double nextSnapshot = 0.0, nextMission = 0.0;
    int64_t hostBytesSent = 0;
    int64_t residentAt10 = 0, residentPeak = 0;
    double lastSample = 0.0;
    // The clients finish at `duration` and report; the host waits a little longer for them.
    while (Seconds(start) < duration + 10.0 && static_cast<int>(receiver.results.size()) < kClients)
    {
        const double now = Seconds(start);
        const int connected = server.ClientCount();
        // The host falls silent a little before the clients stop listening.
        const double sendUntil = duration - kQuietEnd;
        if (now < sendUntil && connected > 0)
        {
            while (nextSnapshot <= now)
            {
                for (uint32_t car = 0; car < kCars; ++car)
                {
                    uint8_t snapshot[kSnapshotSize] = {};
                    std::memcpy(snapshot, &snapshotNumbers[car], 4);
                    std::memcpy(snapshot + 4, &car, 4);
                    ++snapshotNumbers[car];
                    scene.SendFrameUnchecked(1, kxSoakSnapshot_TypeId, snapshot, kSnapshotSize, 0);
                    hostBytesSent += static_cast<int64_t>(12 + kSnapshotSize) * connected;
                }
                nextSnapshot += kSnapshotInterval;
            }
            while (nextMission <= now)
            {
                uint8_t record[kMissionSize] = {};
                std::memcpy(record, &missionNumber, 4);
                ++missionNumber;
                scene.SendFrame(1, kxSoakMission_TypeId, record, kMissionSize, 0);
                hostBytesSent += static_cast<int64_t>(12 + kMissionSize) * connected;
                nextMission += kMissionInterval;
            }
        }
        else if (now < sendUntil)
        {
            nextSnapshot = nextMission = now; // nothing goes out before the players are there
        }
        server.Update(0.0f);
        if (now - lastSample >= 1.0)
        {
            lastSample = now;
            const int64_t resident = ResidentBytes();
            residentPeak = std::max(residentPeak, resident);
            if (now >= 10.0 && residentAt10 == 0)
                residentAt10 = resident;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::min(Seconds(start), duration);
    const int64_t residentEnd = ResidentBytes();

    bool ok = static_cast<int>(receiver.results.size()) == kClients;
    std::printf("soak: %.0f s, host and %d clients on 127.0.0.1\n", seconds, kClients);
    std::printf("host: sent %.0f bytes/s to all clients together (%.0f per client)\n", hostBytesSent / seconds,
                hostBytesSent / seconds / kClients);
    for (const auto& [key, stream] : receiver.controls)
    {
        const auto found = receiver.results.find(key);
        if (found == receiver.results.end())
        {
            std::printf("client %d: no report\n", key);
            ok = false;
            continue;
        }
        int64_t report[6];
        std::memcpy(report, found->second, sizeof(report));
        // Every mission record from the first this client heard to the host's last.
        const int64_t missionExpected = static_cast<int64_t>(missionNumber) - report[5];
        const bool clean = stream.gaps == 0 && stream.reorders == 0 && stream.received == report[0] &&
                           report[3] == missionExpected && report[4] == 0;
        ok = ok && clean;
        std::printf("client %d: sent %.0f bytes/s, received %.0f bytes/s; controls %" PRId64 " sent, %" PRId64
                    " arrived, %" PRId64 " lost, %" PRId64 " reordered; mission records %" PRId64 " of %" PRId64
                    ", %" PRId64 " lost or reordered%s\n",
                    key, report[1] / seconds, report[2] / seconds, report[0], stream.received, stream.gaps,
                    stream.reorders, report[3], missionExpected, report[4], clean ? "" : "  <-- FAULT");
    }
    const int64_t growth = residentEnd - residentAt10;
    std::printf("host memory: %.1f MiB at 10 s, %.1f MiB at the end, peak %.1f MiB (growth %.2f MiB)\n",
                residentAt10 / 1048576.0, residentEnd / 1048576.0, residentPeak / 1048576.0, growth / 1048576.0);
    ok = ok && growth < (16 << 20);
    for (pid_t child : clients)
    {
        int status = 0;
        waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    server.Shutdown();
    scene.SetDefaultHandler(nullptr);
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const double duration = argc > 1 ? std::atof(argv[1]) : 600.0;
    if (duration <= 0.0)
    {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    RegisterSoakMessages();
    kxNetServer server;
    kxServerScene scene;
    scene.SetTransport(&server);
    if (!server.Start(kxString("127.0.0.1"), 0, false))
    {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 2;
    }
    std::vector<pid_t> clients;
    for (int i = 0; i < kClients; ++i)
    {
        const pid_t child = fork();
        if (child == 0)
            _exit(RunClient(server.Port(), duration)); // the host's objects are the host's to close
        if (child > 0)
            clients.push_back(child);
    }
    return RunHost(server, scene, duration, clients);
}
