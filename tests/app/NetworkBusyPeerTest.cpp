// Peers of a network session that stand still for a while without having gone, on 127.0.0.1:
// two programs (this test binary started again as each peer, with its own copy of the sample
// data), a host and a guest, and the test process, which freezes and thaws the host.
//
// Race 1, a guest on a busy machine: at GO! the guest takes two frames of 5 s each, and once the
// host has ended the race it blocks for longer than the race's silence limit on its way to the
// lobby. Nothing of it may end the session: the guest races on, and both are back in the lobby.
// Race 2, a host that stood still: the test stops the host for 8 s mid-race. The host, thawed,
// keeps its own player (its own client stood still with it), ends the race, and its lobby holds
// that player. Its guest, which heard nothing for longer than the race's limit, may have left for
// the connect screen first (when one of its updates came between the limit and the thaw) and
// joins again; either way the host's lobby holds both before race 3.
// Race 3, a host that only keeps its connection open: the host sends keep-alives and nothing else
// while the race loads. The guest's loading screen says that it waits for the host, and Escape
// takes it to the connect screen at once.
//
// The peers tell each other and the test where they are through files in a folder they share.
#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "frontend/FrontEnd.h"
#include "frontend/LoadScreen.h"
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
using BusyClock = std::chrono::steady_clock;
// Game seconds a peer may take for the whole run before it gives up.
constexpr float kBusyGiveUpSeconds = 500.0f;
// Game seconds into a race at which the countdown says GO!.
constexpr float kGoSeconds = 3.0f;
// The guest's long frames at GO!.
constexpr int kLongFrames = 2;
constexpr auto kLongFrame = std::chrono::seconds(5);
// The guest's blocking step between the race's end and the lobby: longer than the race's silence
// limit, so only keep-alives sent from inside it keep the guest in the session.
constexpr auto kPassageBlock = std::chrono::seconds(10);
// How long the test stops the host mid-race.
constexpr auto kHostStop = std::chrono::seconds(8);

class BusyPeerInput : public kxNetworkPeerInput
{
public:
    BusyPeerInput() : kxNetworkPeerInput(kBusyGiveUpSeconds, "race", 1) {}

private:
    // --- The host: opens a session, starts each race once its guest is ready, ends the first two.

    void PlayHost(kxMLP* current) override
    {
        const std::string n = std::to_string(m_round);
        if (m_round == 3 && Heard("guest-back"))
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
            if (kxNewCarMPSection* section = Section(); section != nullptr)
            {
                const kxLobbySession& session = section->GetSession();
                const bool own = session.HostKey() != 0 && session.FindRow(session.HostKey()) == 0;
                if (!result.count("rowsOnReturn" + n) && own)
                    result["rowsOnReturn" + n] = std::to_string(session.Roster().size());
                result["rowsAtStart" + n] = std::to_string(session.Roster().size());
            }
            StartOnceGuestReady(current);
            return;
        }
        if (m_stage == "loading")
        {
            auto* loading = dynamic_cast<kxLoadScreen*>(current);
            if (m_round == 3 && loading != nullptr && !loading->ScriptStarted() && SayOnce("host-quiet"))
                SendOnlyKeepAlives(
                    *kxGameScreen::Get()->GetNetworkServer(), [&] { return Heard("guest-back"); }, kBusyGiveUpSeconds);
            if (PlayingGameScreen() != nullptr)
                Next("racing");
            return;
        }
        if (m_stage != "racing")
            return;
        if (Section() != nullptr)
        {
            ++m_round;
            m_ended = false;
            Next("lobby");
            return;
        }
        kxGameScreen* screen = PlayingGameScreen();
        if (screen == nullptr)
            return;
        if (m_round == 1 && Heard("guest-raced") && !m_ended)
        {
            m_ended = EndTheRace(*screen);
            if (m_ended)
                SayOnce("host-ended");
        }
        kxNetServer* server = screen->GetNetworkServer();
        if (m_round == 2 && server != nullptr && server->ClientCount() == 2 && m_stepTime > 4.0f)
            SayOnce("host-race");
        if (m_round == 2 && Heard("host-thawed") && m_thawedAt < 0.0f)
            m_thawedAt = seconds;
        // A guest that left while the host stood still has closed its connection: the first
        // updates after the thaw read that.
        if (m_round == 2 && m_thawedAt >= 0.0f && seconds - m_thawedAt > 3.0f && !m_ended)
        {
            // Thawed: its own player is still in the game.
            const kxNetClient* own = screen->GetNetworkClient();
            const bool kept = own != nullptr && own->IsConnected() && server != nullptr &&
                              server->FindClient(server->OwnClientKey()) != nullptr;
            result["ownKept2"] = kept ? "1" : "0";
            result["clientsAfterStop2"] = std::to_string(server != nullptr ? server->ClientCount() : 0);
            m_ended = EndTheRace(*screen);
        }
    }

    // --- The guest: joins, readies, races, and stands still where the test wants it to.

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
            // Out of the session.
            result["leftFrom" + n] = m_where;
            result["closed" + n] = m_closeLines.Last();
            m_inSession = false;
            m_where.clear();
            SayOnce("guest-back");
            if (m_round == 3)
            {
                result["escapeTook3"] = std::to_string(seconds - m_escapedAt);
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
        // Once the host has ended race 1: in the race, its result, or the lobby it comes to.
        if (!m_blocked && std::filesystem::exists(signalFolder + "/host-ended-1"))
        {
            m_blocked = true;
            result["blockedIn1"] = where;
            std::this_thread::sleep_for(kPassageBlock);
        }
        if (where == "lobby")
        {
            kxNewCarMPSection* section = Section();
            if (Listed(*section) && m_stepTime >= 1.0f)
                SayReady(*section);
            return;
        }
        if (auto* loading = dynamic_cast<kxLoadScreen*>(current); loading != nullptr && m_round == 3)
        {
            const kxString waiting = loading->WaitingText();
            if (!waiting.IsEmpty() && m_escapedAt < 0.0f)
            {
                result["waiting3"] = waiting.ToNarrow();
                Tap(kxKey::Escape);
                m_escapedAt = seconds;
            }
            return;
        }
        if (where != "race")
            return;
        if (m_round == 1 && m_raceTime > kGoSeconds && m_longFrames < kLongFrames)
        {
            ++m_longFrames;
            std::this_thread::sleep_for(kLongFrame);
            return;
        }
        if (m_round == 1 && m_longFrames == kLongFrames && SayOnce("guest-raced"))
            result["raced1"] = "1";
        if (m_round == 2 && m_raceTime > 2.0f)
            SayOnce("guest-race");
    }

    kxNetCloseLines m_closeLines;
    std::string m_where;
    float m_raceTime = 0.0f;
    float m_escapedAt = -1.0f;
    int m_longFrames = 0;
    float m_thawedAt = -1.0f;
    bool m_blocked = false;
    bool m_inSession = false;
    bool m_ended = false;
};

// The peer's part: only when started by the test below.
TEST(NetworkBusyPeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty() || Environment("KX_NET_BUSY").empty())
        GTEST_SKIP() << "a peer of NetworkBusyPeerTest";
    PlayPeerPart<BusyPeerInput>("Stands still");
}

TEST(NetworkBusyPeerTest, PeersThatStandStillButHaveNotGoneKeepTheirSessionAndAQuietHostCanBeLeft)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    const std::string folder = shared.Path();
    std::map<std::string, pid_t> peers =
        StartPeers("NetworkBusyPeer.PlaysItsPart", {"host", "guest"}, folder, port,
                   {"KX_NET_SIGNALS=" + folder, "KX_NET_BUSY=1", "KX_LOBBY_HOST=127.0.0.1"});
    ASSERT_EQ(peers.size(), 2u);
    const auto exists = [&](const std::string& name) { return std::filesystem::exists(folder + "/" + name); };

    // The test's part: the host's stop in race 2. The peers end by themselves.
    bool stopped = false;
    BusyClock::time_point stoppedAt;
    double guestLeftAfter = -1.0;
    std::map<std::string, int> status;
    const BusyClock::time_point start = BusyClock::now();
    while (status.size() < peers.size() && BusyClock::now() - start < std::chrono::seconds(700))
    {
        if (!stopped && exists("guest-race-2") && exists("host-race-2"))
        {
            stopped = true;
            kill(peers["host"], SIGSTOP);
            stoppedAt = BusyClock::now();
            std::this_thread::sleep_for(kHostStop);
            kill(peers["host"], SIGCONT);
            std::ofstream(folder + "/host-thawed-2") << "test";
        }
        // A guest busy on a loaded machine may count past the limit only just after the thaw.
        if (stopped && guestLeftAfter < 0.0 && exists("guest-back-2"))
            guestLeftAfter = std::chrono::duration<double>(BusyClock::now() - stoppedAt).count();
        NotePeersEnded(peers, status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    KillPeersLeft(peers, status);
    EXPECT_TRUE(stopped);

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

    // Race 1: the busy guest raced on through its long frames and its long step, and both went
    // back to the lobby together.
    EXPECT_EQ(guest["raced1"], "1") << "still racing after its long frames at GO!";
    EXPECT_NE(guest["blockedIn1"], "") << "the long step between the race and the lobby was not taken";
    EXPECT_EQ(guest.count("leftFrom1"), 0u) << "dropped, from " << guest["leftFrom1"];
    EXPECT_EQ(host["rowsAtStart2"], "2") << "the host's lobby after race 1";
    // Race 2: the host stopped for 8 s kept its own player. A guest that left did so after the
    // limit, as a guest of a host that froze must, and joined again.
    const double limit = kxGameScreen::kNetSilenceSeconds;
    const bool guestLeft = guest.count("leftFrom2") != 0;
    EXPECT_EQ(host["ownKept2"], "1") << "the host dropped its own player";
    EXPECT_EQ(host["clientsAfterStop2"], guestLeft ? "1" : "2");
    EXPECT_EQ(host["rowsOnReturn3"], guestLeft ? "1" : "2") << "the host's lobby after race 2";
    EXPECT_EQ(host["rowsAtStart3"], "2") << "the host's lobby before race 3 holds both";
    if (guestLeft)
    {
        EXPECT_EQ(guest["leftFrom2"], "race");
        EXPECT_EQ(guest["closed2"].rfind("kxNetClient: connection closed: the host has not been heard from for ", 0),
                  0u)
            << guest["closed2"];
        EXPECT_GE(guestLeftAfter, limit - kxNetKeepAliveSeconds - 0.5);
    }
    // Race 3: the quiet host was waited for in words, and Escape left it at once.
    EXPECT_NE(guest["waiting3"].find("Waiting for the host: not a word for 2 s"), std::string::npos)
        << guest["waiting3"];
    EXPECT_EQ(guest["leftFrom3"], "loading");
    EXPECT_LT(std::stod(guest["escapeTook3"].empty() ? "99" : guest["escapeTook3"]), 3.0)
        << "game seconds from Escape to the connect screen";
    std::printf("race 1: the guest took %d frames of %lld s at GO! and blocked %lld s in '%s' before the lobby; "
                "the host's lobby then held %s players\n",
                kLongFrames, static_cast<long long>(kLongFrame.count()), static_cast<long long>(kPassageBlock.count()),
                guest["blockedIn1"].c_str(), host["rowsAtStart2"].c_str());
    std::printf("race 2: host stopped %lld s: the guest %s (%.1f s, '%s'); the host kept its own player (%s), "
                "its lobby held %s then %s\n",
                static_cast<long long>(kHostStop.count()), guestLeft ? "left for the connect screen" : "stayed",
                guestLeftAfter, guest["closed2"].c_str(), host["ownKept2"].c_str(), host["rowsOnReturn3"].c_str(),
                host["rowsAtStart3"].c_str());
    std::printf("race 3: the guest showed '%s' and left %s game seconds after Escape\n", guest["waiting3"].c_str(),
                guest["escapeTook3"].c_str());
}
} // namespace
