// A host that stops while its session loads a race, on 127.0.0.1: two programs (this test binary
// started again as each peer, with its own copy of the sample data), a host and a guest, and the
// test process, which thaws the host. The host stands still as soon as its loading screen shows,
// before it could tell anyone to start.
//
// Race 1: the host stops itself (SIGSTOP) for 20 s, a stall between races that must pass: the
// connection stays open and nothing comes from it. Thawed, it goes on; the guest, which waited on
// its loading screen, races. The host ends the race and both are back in the session's lobby.
// Race 2: the host goes on sending keep-alives, once a second, and nothing else: the connection
// lives, the load does not move. The guest says under its bar that it waits for the host, and
// must leave its loading screen for the connect screen, with the game ended, no Resume offered
// and the log line a player looks for, soon after the loading screen's limit (not before it).
#include "engine/core/Log.h"
#include "engine/core/String.h"
#include "engine/net/NetFrame.h"
#include "frontend/FrontEnd.h"
#include "frontend/LoadScreen.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "tests/app/NetworkPeer.h"
#include "tests/app/PeerProcess.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using LoadingClock = std::chrono::steady_clock;
// Game seconds a peer may take for the whole run before it gives up.
constexpr float kLoadingGiveUpSeconds = 600.0f;
// How long the host stands still while the first race loads.
constexpr int kStallSeconds = 20;
// Game seconds the guest races before it says so.
constexpr float kRaceSeenSeconds = 2.0f;
// How long the test waits for the guest of a host whose load stands still before it gives up.
constexpr auto kGuestWaitsAtMost = std::chrono::seconds(static_cast<int>(kxLoadScreen::kHostSilenceSeconds) + 60);

class LoadingPeerInput : public kxNetworkPeerInput
{
public:
    LoadingPeerInput() : kxNetworkPeerInput(kLoadingGiveUpSeconds, "race", 1) {}

private:
    // --- The host: opens a session, starts each race once the guest is ready, and stops itself
    // as the race loads.

    void PlayHost(kxMLP* current) override
    {
        if (Heard("guest-back"))
        {
            Finish("done");
            return;
        }
        if (m_stage == "connect")
        {
            CreateSession(current);
            return;
        }
        if (m_stage == "lobby")
        {
            StartOnceGuestReady(current);
            return;
        }
        if (m_stage == "loading")
        {
            auto* screen = dynamic_cast<kxLoadScreen*>(current);
            if (screen != nullptr && !screen->ScriptStarted() && SayOnce("host-stops"))
            {
                if (m_round == 1)
                    raise(SIGSTOP); // the test process thaws it
                else
                    SendOnlyKeepAlives(
                        *kxGameScreen::Get()->GetNetworkServer(), [&] { return Heard("guest-back"); },
                        kLoadingGiveUpSeconds);
            }
            if (PlayingGameScreen() != nullptr)
                Next("racing");
            return;
        }
        if (m_stage == "racing")
        {
            if (Section() != nullptr)
            {
                ++m_round;
                Next("lobby");
                return;
            }
            kxGameScreen* screen = PlayingGameScreen();
            if (screen != nullptr && Heard("guest-race") && !m_ended)
                m_ended = EndTheRace(*screen);
        }
    }

    // --- The guest: joins, readies, races, and notes where it is when its host stops.

    void PlayGuest(kxMLP* current, float frameTime) override
    {
        const std::string where = Where(current);
        if (m_stage == "connect")
        {
            Join(current);
            return;
        }
        if (current == GetMPScreen() && m_inSession)
        {
            // Out of the session.
            const std::string n = std::to_string(m_round);
            result["leftFrom" + n] = m_where;
            result["resumeAfter" + n] = ResumeOffered() ? "1" : "0";
            result["closed" + n] = m_closeLines.Last();
            SayOnce("guest-back");
            Finish("done");
            return;
        }
        if (where.empty())
            return;
        m_inSession = true;
        if (where == "lobby" && (m_where == "race" || m_where == "result"))
        {
            ++m_round;
            Next("lobby"); // ready again
        }
        m_where = where;
        m_raceTime = where == "race" ? m_raceTime + frameTime : 0.0f;
        if (auto* loading = dynamic_cast<kxLoadScreen*>(current); loading != nullptr)
        {
            const kxString waiting = loading->WaitingText();
            if (!waiting.IsEmpty())
                result["waiting" + std::to_string(m_round)] = waiting.ToNarrow();
        }
        if (where == "lobby")
        {
            kxNewCarMPSection* section = Section();
            if (Listed(*section) && m_stepTime >= 1.0f)
                SayReady(*section);
            return;
        }
        if (where == "race" && m_raceTime > kRaceSeenSeconds && SayOnce("guest-race"))
            result["raced" + std::to_string(m_round)] = "1";
    }

    kxNetCloseLines m_closeLines;
    std::string m_where;
    float m_raceTime = 0.0f;
    bool m_inSession = false;
    bool m_ended = false;
};

// The peer's part: only when started by the test below.
TEST(NetworkLoadingSilencePeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty() || Environment("KX_NET_LOADING_SILENCE").empty())
        GTEST_SKIP() << "a peer of NetworkLoadingSilenceTest";
    PlayPeerPart<LoadingPeerInput>("Stops while loading");
}

TEST(NetworkLoadingSilenceTest, AGuestWaitsOutAStalledHostWhileLoadingAndLeavesAHostWhoseLoadStandsStill)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    const std::string folder = shared.Path();
    std::map<std::string, pid_t> peers =
        StartPeers("NetworkLoadingSilencePeer.PlaysItsPart", {"host", "guest"}, folder, port,
                   {"KX_NET_SIGNALS=" + folder, "KX_NET_LOADING_SILENCE=1", "KX_LOBBY_HOST=127.0.0.1"});
    ASSERT_EQ(peers.size(), 2u);
    const auto exists = [&](const std::string& name) { return std::filesystem::exists(folder + "/" + name); };

    // The test's part, step by step; the peers end by themselves.
    std::string step = "wait for the host to stop";
    LoadingClock::time_point mark;
    double guestLeftAfter = -1.0;
    std::map<std::string, int> status;
    const LoadingClock::time_point start = LoadingClock::now();
    while (status.size() < peers.size() && LoadingClock::now() - start < std::chrono::seconds(800))
    {
        if (step == "wait for the host to stop" && exists("host-stops-1"))
        {
            std::this_thread::sleep_for(std::chrono::seconds(kStallSeconds));
            kill(peers["host"], SIGCONT);
            step = "wait for the host to stop for good";
        }
        else if (step == "wait for the host to stop for good" && exists("host-stops-2")) // keep-alives only
        {
            mark = LoadingClock::now();
            step = "wait for the guest to leave";
        }
        else if (step == "wait for the guest to leave" && exists("guest-back-2"))
        {
            guestLeftAfter = std::chrono::duration<double>(LoadingClock::now() - mark).count();
            kill(peers["host"], SIGCONT);
            step = "done";
        }
        else if (step == "wait for the guest to leave" && LoadingClock::now() - mark > kGuestWaitsAtMost)
            break; // stranded: the peers are ended below
        NotePeersEnded(peers, status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    KillPeersLeft(peers, status);
    EXPECT_EQ(step, "done");

    PeerRun run = ReadPeers({"host", "guest"}, status, folder);
    auto& seen = run.seen;
    for (const std::string role : {"host", "guest"})
    {
        SCOPED_TRACE(role);
        EXPECT_TRUE(run.ExitedCleanly(role));
        EXPECT_EQ(seen[role]["exit"], "0");
        EXPECT_EQ(seen[role]["state"], "done");
    }
    std::map<std::string, std::string>& guest = seen["guest"];
    const double limit = kxLoadScreen::kHostSilenceSeconds;

    // The stall: the guest waited on its loading screen and raced.
    EXPECT_EQ(guest["raced1"], "1") << "raced after the host's " << kStallSeconds << " s stall";
    EXPECT_EQ(guest.count("leftFrom1"), 0u) << "left during the stall, from " << guest["leftFrom1"];
    // The host that sent only keep-alives: the guest said that it waited, and left its loading
    // screen after the limit, as from a race.
    EXPECT_NE(guest["waiting2"].find("Waiting for the host: not a word for "), std::string::npos) << guest["waiting2"];
    EXPECT_EQ(guest["leftFrom2"], "loading");
    EXPECT_EQ(guest["resumeAfter2"], "0") << "no Resume of a game that is gone";
    EXPECT_EQ(guest["closed2"], "kxNetClient: connection closed: the host has sent nothing of the load for " +
                                    std::to_string(static_cast<int>(limit)) + " s");
    // The limit counts from the last record of the load, which may be a relay sent half a second
    // before the host stood still.
    EXPECT_GE(guestLeftAfter, limit - kxLoadScreen::kReportInterval - 0.5);
    EXPECT_LE(guestLeftAfter, limit + 8.0);
    std::printf("the host sent only keep-alives while loading: the guest was back on the connect screen after %.1f s "
                "(from '%s'), having shown '%s'\n",
                guestLeftAfter, guest["leftFrom2"].c_str(), guest["waiting2"].c_str());
}
} // namespace
