// A lobby's frames while one player floods the session with 10 000 chat lines or 2 000 renames,
// against the same frames with nobody flooding: the host's session update and a quiet
// participant's, timed together per frame over 127.0.0.1. The host relays a few of the lines and
// drops the flooder, so the flood's frames should cost about what quiet ones do.
#include "frontend/lobby/LobbyMessages.h"
#include "tests/frontend/lobby/LobbySessionSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 120;        // two seconds of lobby at 60 frames a second
constexpr float kFrameTime = 1.0f / 60.0f;

// Arguments: how many lines (or renames) the flooder sends at once, and whether they are renames.
void LobbyFramesWhileAPlayerFloods(benchmark::State& state)
{
    const int sent = static_cast<int>(state.range(0));
    const bool renames = state.range(1) != 0;
    RegisterLobbyNetMessages();
    double totalSeconds = 0.0;
    double longestSeconds = 0.0;
    int64_t frames = 0;
    int64_t relayed = 0;
    int64_t dropped = 0;
    for (auto _ : state)
    {
        lobbytest::SessionGroup group;
        lobbytest::TestSession& quiet = group.Join(u"Quinn");
        lobbytest::TestSession& flooder = group.Join(u"Flo");
        if (!group.Settle(3))
        {
            state.SkipWithError("the three players did not meet over 127.0.0.1");
            return;
        }
        const size_t chatBefore = quiet.chat.size();
        for (int i = 0; i < sent; ++i)
        {
            const kxString text(("spam " + std::to_string(i)).c_str());
            if (renames)
                flooder.SetOwnPlayer(text, 22, 1, false);
            else
                flooder.SendChat(text);
        }
        double iterationSeconds = 0.0;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            flooder.Update(kFrameTime); // the flooder's own frame is not what is measured
            const Clock::time_point start = Clock::now();
            group.host.Update(kFrameTime);
            quiet.Update(kFrameTime);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            iterationSeconds += seconds;
            longestSeconds = std::max(longestSeconds, seconds);
            // The rest of a frame at 60 a second, in which the flood crosses the loopback.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(iterationSeconds);
        totalSeconds += iterationSeconds;
        frames += kFrames;
        relayed += static_cast<int64_t>(quiet.chat.size() - chatBefore);
        dropped += group.host.Roster().size() == 2 ? 1 : 0;
    }
    if (frames == 0)
        return;
    state.counters["frame_ms"] = totalSeconds / static_cast<double>(frames) * 1000.0;
    state.counters["longest_frame_ms"] = longestSeconds * 1000.0;
    state.counters["chat_lines_seen"] = static_cast<double>(relayed) / static_cast<double>(state.iterations());
    state.counters["flooder_dropped"] = static_cast<double>(dropped) / static_cast<double>(state.iterations());
}
BENCHMARK(LobbyFramesWhileAPlayerFloods)
    ->ArgNames({"sent", "renames"})
    ->Args({0, 0})
    ->Args({10000, 0})
    ->Args({2000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
