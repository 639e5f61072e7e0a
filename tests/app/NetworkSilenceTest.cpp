// Peers of a network race that stop without closing their connection, on 127.0.0.1: two
// programs (this test binary started again as each peer, with its own copy of the sample data),
// a host and a guest, and the test process, which freezes and thaws them with SIGSTOP and
// SIGCONT. A frozen program is what a peer whose network stopped looks like from the other end:
// the connection stays open, the kernel still takes what is sent, and nothing comes back.
//
// Session 1, mid-race: the host stands still for 3 s and comes back; the guest races on. Then the
// host is frozen for good: the guest must be back on the connect screen, its game ended and no
// Resume offered, soon after the silence limit (not before it). The host, thawed, finds its guest
// gone and opens session 2.
// Session 2, mid-race: the guest is frozen; the host drops it after the silence limit. Thawed,
// the guest finds its connection closed and is back on the connect screen.
//
// The peers tell each other and the test where they are through files in a folder they share.
#include "engine/input/KeyCodes.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetServer.h"
#include "frontend/FrontEnd.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "tests/app/NetworkPeer.h"
#include "tests/app/PeerProcess.h"
#include "tests/support/FileFixtures.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace
{
using SilenceClock = std::chrono::steady_clock;
// Game seconds a peer may take for the whole run before it gives up.
constexpr float kSilenceGiveUpSeconds = 500.0f;
// How long the guest watches its race after the host's short stall.
constexpr float kWatchAfterStallSeconds = 6.0f;

class SilencePeerInput : public kxNetworkPeerInput
{
public:
    SilencePeerInput() : kxNetworkPeerInput(kSilenceGiveUpSeconds, "session", 1) {}

private:
    // --- The host: opens a session, starts the race once the guest is ready, and plays on.

    void PlayHost(kxMLP* current) override
    {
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
            if (PlayingGameScreen() != nullptr)
                Next("playing");
            return;
        }
        kxGameScreen* screen = kxGameScreen::Get();
        kxNetServer* server = screen != nullptr ? screen->GetNetworkServer() : nullptr;
        const int clients = server != nullptr ? server->ClientCount() : 0;
        if (m_stage == "playing")
        {
            if (clients == 2)
                SayOnce("host-race");
            if (m_round == 2 && Heard("guest-frozen") && m_frozenSeenAt < 0.0f)
                m_frozenSeenAt = seconds;
            if (clients < 2 && Heard("host-race"))
            {
                // Its guest has gone: the host's own client is all that is left.
                if (m_round == 2)
                {
                    result["guestDroppedAfter"] =
                        std::to_string(m_frozenSeenAt >= 0.0f ? seconds - m_frozenSeenAt : -1.0f);
                    SayOnce("host-dropped");
                    Next("waiting");
                    return;
                }
                result["guestGone1"] = "1";
                Tap(kxKey::Escape); // the main menu over the race
                Next("escaped");
            }
            return;
        }
        if (m_stage == "escaped" && current == GetMainMenu())
        {
            kxEngine::Get().PushMLPFadeIn(GetMPScreen(), true); // its Multiplayer entry
            ++m_round;
            m_connectShown = false;
            Next("connect");
            return;
        }
        if (m_stage == "waiting" && Heard("guest-back"))
            Finish("done");
    }

    // --- The guest: joins, readies, races, and notes where it is as its peer stops.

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
            // Back from a session.
            const std::string n = std::to_string(m_round);
            result["leftFrom" + n] = m_where;
            result["resumeAfter" + n] = ResumeOffered() ? "1" : "0";
            m_inSession = false;
            SayOnce("guest-back");
            if (m_round == 2)
            {
                Finish("done");
                return;
            }
            ++m_round;
            Next("connect");
            return;
        }
        if (where.empty())
        {
            if (!m_inSession && current == GetMPScreen() && m_stepTime > 5.0f)
            {
                result["missedDoubleClicks"] = std::to_string(++m_missed);
                Next("connect");
            }
            return;
        }
        m_inSession = true;
        m_where = where;
        m_raceTime = where == "race" ? m_raceTime + frameTime : 0.0f;
        if (where == "lobby")
        {
            kxNewCarMPSection* section = Section();
            if (Listed(*section) && m_stepTime >= 1.0f)
                SayReady(*section);
            return;
        }
        if (where != "race" && where != "result")
            return;
        if (m_raceTime > 2.0f)
            SayOnce("guest-race");
        if (m_round != 1)
            return;
        if (Heard("stall-over") && m_stallOverAt < 0.0f)
            m_stallOverAt = seconds;
        if (m_stallOverAt >= 0.0f && seconds - m_stallOverAt > kWatchAfterStallSeconds && !Heard("guest-watched"))
        {
            result["afterStall"] = where;
            SayOnce("guest-watched");
        }
    }

    std::string m_where;
    float m_raceTime = 0.0f;
    float m_stallOverAt = -1.0f;
    float m_frozenSeenAt = -1.0f;
    int m_missed = 0;
    bool m_inSession = false;
};

// The peer's part: only when started by the test below.
TEST(NetworkSilencePeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty() || Environment("KX_NET_SILENCE").empty())
        GTEST_SKIP() << "a peer of NetworkSilenceTest";
    PlayPeerPart<SilencePeerInput>("Stops soon");
}

TEST(NetworkSilenceTest, APeerThatStopsMidRaceIsLeftOnceItHasBeenSilentTooLong)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    const std::string folder = shared.Path();
    std::map<std::string, pid_t> peers =
        StartPeers("NetworkSilencePeer.PlaysItsPart", {"host", "guest"}, folder, port,
                   {"KX_NET_SIGNALS=" + folder, "KX_NET_SILENCE=1", "KX_LOBBY_HOST=127.0.0.1"});
    ASSERT_EQ(peers.size(), 2u);
    const auto exists = [&](const std::string& name) { return std::filesystem::exists(folder + "/" + name); };
    const auto say = [&](const std::string& name) { std::ofstream(folder + "/" + name) << "test"; };
    const auto secondsSince = [](SilenceClock::time_point from) {
        return std::chrono::duration<double>(SilenceClock::now() - from).count();
    };

    // The test's part, step by step; the peers end by themselves.
    std::string step = "wait for the first race";
    SilenceClock::time_point mark;
    double guestLeftAfter = -1.0, hostDroppedAfter = -1.0;
    std::map<std::string, int> status;
    const SilenceClock::time_point start = SilenceClock::now();
    while (status.size() < peers.size() && SilenceClock::now() - start < std::chrono::seconds(700))
    {
        if (step == "wait for the first race" && exists("guest-race-1"))
        {
            kill(peers["host"], SIGSTOP); // a short stall
            std::this_thread::sleep_for(std::chrono::seconds(3));
            kill(peers["host"], SIGCONT);
            say("stall-over-1");
            step = "wait for the guest to watch";
        }
        else if (step == "wait for the guest to watch" && exists("guest-watched-1"))
        {
            kill(peers["host"], SIGSTOP); // frozen for good
            mark = SilenceClock::now();
            step = "wait for the guest to leave";
        }
        else if (step == "wait for the guest to leave" && exists("guest-back-1"))
        {
            guestLeftAfter = secondsSince(mark);
            kill(peers["host"], SIGCONT);
            step = "wait for the second race";
        }
        else if (step == "wait for the second race" && exists("guest-race-2") && exists("host-race-2"))
        {
            say("guest-frozen-2");
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the host reads the note
            kill(peers["guest"], SIGSTOP);
            mark = SilenceClock::now();
            step = "wait for the host to drop the guest";
        }
        else if (step == "wait for the host to drop the guest" && exists("host-dropped-2"))
        {
            hostDroppedAfter = secondsSince(mark);
            kill(peers["guest"], SIGCONT);
            step = "done";
        }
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
    std::map<std::string, std::string>& host = seen["host"];
    const double limit = kxGameScreen::kNetSilenceSeconds;
    // Silence counts from what was last heard, which may be a keep-alive sent up to a second
    // before the peer stopped.
    const double earliest = limit - kxNetKeepAliveSeconds - 0.5;

    // The short stall passed unnoticed.
    EXPECT_EQ(guest["afterStall"], "race") << "still racing after the host's 3 s stall";
    // The frozen host: the guest left its race for the connect screen after the limit.
    EXPECT_EQ(guest["leftFrom1"], "race");
    EXPECT_EQ(guest["resumeAfter1"], "0") << "no Resume of a game that is gone";
    EXPECT_GE(guestLeftAfter, earliest);
    EXPECT_LE(guestLeftAfter, limit + 6.0);
    EXPECT_EQ(host["guestGone1"], "1") << "the thawed host found its guest gone";
    // The frozen guest: dropped by the host after the limit; thawed, it is on the connect screen.
    EXPECT_GE(hostDroppedAfter, earliest);
    EXPECT_LE(hostDroppedAfter, limit + 6.0);
    EXPECT_EQ(guest["leftFrom2"], "race");
    EXPECT_EQ(guest["resumeAfter2"], "0");
    std::printf("the host frozen: the guest was back on the connect screen after %.1f s (from '%s')\n", guestLeftAfter,
                guest["leftFrom1"].c_str());
    std::printf("the guest frozen: the host dropped it after %.1f s (host's count: %s s)\n", hostDroppedAfter,
                host["guestDroppedAfter"].c_str());
}
} // namespace
