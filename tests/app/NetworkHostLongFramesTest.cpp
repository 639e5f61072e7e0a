// A host whose frames run long in a race, on 127.0.0.1: two programs (this test binary started
// again as each peer, with its own copy of the sample data), a host and a guest.
//
// Race 1: once its guest races, the host types SLEEPTIME 8, so each of its frames takes 8 s, as on
// a machine too busy to keep up, and 20 s later SLEEPTIME -1. Every tick of the host queues the
// cars' records for its players after the frame's send; only its transport's keep-alive thread
// can be heard meanwhile. The guest must stay in the race, and the host ends it with both.
// Race 2: the session's next race starts with both players.
//
// The peers tell each other where they are through files in a folder they share.
#include "engine/Engine.h"
#include "engine/net/NetServer.h"
#include "frontend/FrontEnd.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "tests/app/NetworkPeer.h"
#include "tests/app/PeerProcess.h"
#include "tests/support/FileFixtures.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace
{
using WallClock = std::chrono::steady_clock;
// Game seconds a peer may take for the whole run before it gives up.
constexpr float kLongFramesGiveUpSeconds = 300.0f;
// The host's frames while it is slow, and for how long it is slow.
constexpr const char16_t* kSlowCommand = u"SLEEPTIME 8";
constexpr auto kSlowFor = std::chrono::seconds(20);

class LongFramesPeerInput : public kxNetworkPeerInput
{
public:
    LongFramesPeerInput() : kxNetworkPeerInput(kLongFramesGiveUpSeconds, "race", 1) {}

private:
    // --- The host: opens a session, starts each race once its guest is ready, is slow in race 1.

    void PlayHost(kxMLP* current) override
    {
        const std::string n = std::to_string(m_round);
        if (Heard("guest-left"))
        {
            Finish("its guest left");
            return;
        }
        if (m_stage == "connect")
        {
            CreateSession(current);
            return;
        }
        if (m_stage == "lobby")
        {
            if (kxNewCarMPSection* section = Section(); section != nullptr)
                result["rowsAtStart" + n] = std::to_string(section->GetSession().Roster().size());
            StartOnceGuestReady(current);
            return;
        }
        if (m_stage == "loading")
        {
            if (PlayingGameScreen() != nullptr)
                Next("racing");
            return;
        }
        if (m_stage == "finishing")
        {
            if (Heard("guest-done"))
                Finish("done");
            return;
        }
        if (m_stage != "racing")
            return;
        if (Section() != nullptr)
        {
            ++m_round;
            Next("lobby");
            return;
        }
        kxGameScreen* screen = PlayingGameScreen();
        if (screen == nullptr)
            return;
        kxNetServer* server = screen->GetNetworkServer();
        const int clients = server != nullptr ? server->ClientCount() : 0;
        if (m_round == 2)
        {
            if (Heard("guest-race"))
            {
                result["clients2"] = std::to_string(clients);
                SayOnce("host-done");
                Next("finishing");
            }
            return;
        }

        // Race 1: slow once the guest races, for kSlowFor of the wall clock.
        const WallClock::time_point now = WallClock::now();
        if (!m_slow && !m_quick && Heard("guest-race") && m_stepTime > 2.0f)
        {
            kxEngine::Get().DispatchCommandLine(kSlowCommand);
            m_slow = true;
            m_slowSince = now;
            SayOnce("host-slow");
            return;
        }
        if (m_slow)
        {
            if (now - m_slowSince < kSlowFor)
                return;
            kxEngine::Get().DispatchCommandLine(u"SLEEPTIME -1");
            m_slow = false;
            m_quick = true;
            m_quickAt = seconds;
            result["slowSeconds"] = std::to_string(std::chrono::duration<double>(now - m_slowSince).count());
            result["busyKeepAlives"] = std::to_string(server != nullptr ? server->BusyKeepAlivesSent() : 0);
            SayOnce("host-quick");
            return;
        }
        // A few seconds of quick frames, in which a guest that left would be read as gone.
        if (m_quick && seconds - m_quickAt > 3.0f && !m_ended)
        {
            result["clientsAfterSlow1"] = std::to_string(clients);
            m_ended = EndTheRace(*screen);
        }
    }

    // --- The guest: joins, readies and races; notes it if it is ever out of the session.

    void PlayGuest(kxMLP* current, float frameTime) override
    {
        const std::string where = Where(current);
        const std::string n = std::to_string(m_round);
        if (m_stage == "connect")
        {
            Join(current);
            return;
        }
        if (current == GetMPScreen() && m_inSession)
        {
            result["leftFrom" + n] = m_where;
            result["closed" + n] = m_closeLines.Last();
            SayOnce("guest-left");
            Finish("left");
            return;
        }
        if (where.empty())
        {
            if (!m_inSession && current == GetMPScreen() && m_stepTime > 5.0f)
                Next("connect"); // the double click missed: again
            return;
        }
        m_inSession = true;
        if (where == "lobby" && (m_where == "race" || m_where == "result"))
        {
            ++m_round;
            Next("lobby"); // ready again
        }
        m_where = where;
        m_raceTime = where == "race" ? m_raceTime + frameTime : 0.0f;
        if (where == "lobby")
        {
            kxNewCarMPSection* section = Section();
            if (Listed(*section) && m_stepTime >= 1.0f)
                SayReady(*section);
            return;
        }
        // Standing on the grid, the guest runs out of time to its first gate: its result shows
        // while the race goes on.
        if (m_round == 1 && Heard("host-quick") && (where == "race" || where == "result"))
            result["inGameAfterSlow1"] = where;
        if (where != "race")
            return;
        if (m_raceTime > 2.0f)
            SayOnce("guest-race");
        if (m_round == 2 && Heard("host-done"))
        {
            result["raced2"] = "1";
            SayOnce("guest-done");
            Finish("done");
        }
    }

    kxNetCloseLines m_closeLines;
    std::string m_where;
    float m_raceTime = 0.0f;
    bool m_inSession = false;
    bool m_slow = false;
    bool m_quick = false;
    bool m_ended = false;
    WallClock::time_point m_slowSince;
    float m_quickAt = 0.0f;
};

// The peer's part: only when started by the test below.
TEST(NetworkHostLongFramesPeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty() || Environment("KX_NET_LONG_FRAMES").empty())
        GTEST_SKIP() << "a peer of NetworkHostLongFramesTest";
    PlayPeerPart<LongFramesPeerInput>("Slow host");
}

TEST(NetworkHostLongFramesTest, AGuestStaysInTheRaceOfAHostWhoseFramesTakeEightSeconds)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    const std::string folder = shared.Path();
    PeerRun run = RunPeers("NetworkHostLongFramesPeer.PlaysItsPart", {"host", "guest"}, folder, port,
                           {"KX_NET_SIGNALS=" + folder, "KX_NET_LONG_FRAMES=1", "KX_LOBBY_HOST=127.0.0.1"},
                           std::chrono::seconds(600));
    auto& seen = run.seen;
    std::map<std::string, std::string>& guest = seen["guest"];
    std::map<std::string, std::string>& host = seen["host"];
    EXPECT_EQ(guest.count("leftFrom1"), 0u)
        << "the guest left its game from '" << guest["leftFrom1"] << "': " << guest["closed1"];
    for (const std::string role : {"host", "guest"})
    {
        SCOPED_TRACE(role);
        EXPECT_TRUE(run.ExitedCleanly(role));
        EXPECT_EQ(seen[role]["exit"], "0");
        EXPECT_EQ(seen[role]["state"], "done");
    }

    // Race 1: 20 s of 8-s frames; the guest raced through them, and both were in the race after.
    EXPECT_GE(std::stod(host["slowSeconds"].empty() ? "0" : host["slowSeconds"]), 20.0);
    EXPECT_NE(guest["inGameAfterSlow1"], "") << "the guest's game after the host's long frames";
    EXPECT_EQ(host["clientsAfterSlow1"], "2") << "the host's own client and its guest";
    // Race 2 began with both.
    EXPECT_EQ(host["rowsAtStart2"], "2") << "the host's lobby after race 1";
    EXPECT_EQ(host["clients2"], "2");
    EXPECT_EQ(guest["raced2"], "1");
    std::printf("race 1: the host's frames took 8 s for %s s (%s keep-alive rounds from its busy thread); the "
                "guest %s; race 2 began with %s players\n",
                host["slowSeconds"].c_str(), host["busyKeepAlives"].c_str(),
                guest.count("leftFrom1") ? ("left: " + guest["closed1"]).c_str() : "stayed",
                host["rowsAtStart2"].c_str());
}
} // namespace
