// A participant whose host goes away, on 127.0.0.1: two programs (this test binary started again
// as each peer, with its own copy of the sample data), a host and a guest. The host opens a
// session four times and goes away at another moment each time: in the lobby (its Escape), in
// the race while the guest has the main menu over it (its Escape, then Multiplayer), on the
// race's result (the same) and while the guest loads the next race (the host's program ends).
// Each time the guest must be back on the connect screen, its game ended and no Resume offered,
// and join the next session from there with a double click on the host's row. Both programs end
// with exit status 0 (a sanitizer report would end them otherwise).
//
// The two programs tell each other where they are through files in a folder they share: the
// guest notes where it is, and the host goes away once the guest is there.
#include "engine/input/KeyCodes.h"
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
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// Where the host goes away, in this order; the guest's stage names.
const std::vector<std::string> kPhases = {"lobby", "menu", "result", "loading"};
// Game seconds a peer may take for the whole run before it gives up.
constexpr float kQuitGiveUpSeconds = 600.0f;
// The race of the result round runs this much faster, so that its time runs out soon.
constexpr float kResultRoundTimeScale = 8.0f;

class QuitPeerInput : public kxNetworkPeerInput
{
public:
    QuitPeerInput() : kxNetworkPeerInput(kQuitGiveUpSeconds, "round", 0) {}

private:
    // --- The host: opens a session, waits for the guest to be where this round wants it, goes.

    void PlayHost(kxMLP* current) override
    {
        if (m_stage == "connect")
        {
            CreateSession(current);
            return;
        }
        const std::string& phase = kPhases[static_cast<size_t>(m_round)];
        if (m_stage == "lobby")
        {
            if (phase == "lobby" && Section() != nullptr)
            {
                if (Heard("guest-lobby"))
                {
                    Tap(kxKey::Escape); // the lobby's Escape: back to the connect screen
                    Leave();
                }
                return;
            }
            StartOnceGuestReady(current);
            return;
        }
        if (m_stage == "loading")
        {
            if (phase == "loading" && Heard("guest-loading"))
            {
                Finish("quit while the guest loads"); // the program ends
                return;
            }
            if (PlayingGameScreen() != nullptr)
                Next("playing");
            return;
        }
        if (m_stage == "playing" && PlayingGameScreen() != nullptr)
            PlayingGameScreen()->gameTimeScale = phase == "result" ? kResultRoundTimeScale : 1.0f;
        if (m_stage == "playing" && Heard("guest-" + phase))
        {
            Tap(kxKey::Escape); // the main menu over the race
            Next("escaped");
            return;
        }
        if (m_stage == "escaped" && current == GetMainMenu())
        {
            kxEngine::Get().PushMLPFadeIn(GetMPScreen(), true); // its Multiplayer entry
            Leave();
        }
    }

    void Leave()
    {
        ++m_round;
        Next("connect");
        m_connectShown = false;
        m_stepTime = -1.0f;
    }

    // --- The guest: joins, notes where it is, and waits to be back on the connect screen.

    void PlayGuest(kxMLP* current, float frameTime) override
    {
        if (current == GetMPScreen() && !m_where.empty())
        {
            // Back from a session: where it was when its host went, and whether a game is offered.
            const std::string round = std::to_string(m_round);
            result["left" + round] = m_where;
            result["resumeAfter" + round] = ResumeOffered() ? "1" : "0";
            result["seconds" + round] = std::to_string(static_cast<int>(seconds - m_saidAt));
            m_where.clear();
            ++m_round;
            if (m_round == static_cast<int>(kPhases.size()))
            {
                Finish("done");
                return;
            }
            Next("connect");
            return;
        }
        if (m_stage == "connect")
        {
            Join(current);
            return;
        }
        const std::string& phase = kPhases[static_cast<size_t>(m_round)];
        const std::string where = Where(current);
        if (where.empty())
        {
            if (m_where.empty() && current == GetMPScreen() && m_stepTime > 5.0f)
            {
                // The double click did not join: noted, and tried again.
                result["missedDoubleClicks"] = std::to_string(++m_missed);
                Next("connect");
            }
            return;
        }
        m_where = where;
        m_raceTime = where == "race" ? m_raceTime + frameTime : 0.0f;
        if (where == "lobby")
        {
            kxNewCarMPSection* section = Section();
            if (!Listed(*section) || m_stepTime < 1.0f)
                return;
            if (phase == "lobby")
                SayAndMark("guest-lobby");
            else
                SayReady(*section);
            return;
        }
        if (where == "loading" && phase == "loading")
            SayAndMark("guest-loading");
        if (where == "race" && phase == "menu" && m_raceTime > 2.0f)
        {
            Tap(kxKey::Escape); // the main menu over the race
            m_raceTime = 0.0f;
        }
        if (where == "race" || where == "result")
            kxGameScreen::Get()->gameTimeScale = phase == "result" ? kResultRoundTimeScale : 1.0f;
        if (where == "menu" && phase == "menu")
        {
            result["resumeBefore" + std::to_string(m_round)] = ResumeOffered() ? "1" : "0";
            SayAndMark("guest-menu");
        }
        if (where == "result" && phase == "result")
            SayAndMark("guest-result");
    }

    // Says `what` for this round once, and notes when: the host goes away once it hears it.
    void SayAndMark(const std::string& what)
    {
        if (SayOnce(what))
            m_saidAt = seconds;
    }

    std::string m_where;
    float m_saidAt = 0.0f;
    int m_missed = 0;
    float m_raceTime = 0.0f;
};

// The peer's part: only when started by the test below.
TEST(NetworkHostQuitPeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty())
        GTEST_SKIP() << "a peer of NetworkHostQuitTest";
    PlayPeerPart<QuitPeerInput>("Going soon");
}

TEST(NetworkHostQuitTest, AGuestIsBackOnTheConnectScreenWhereverItsHostGoesAway)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    PeerRun run = RunPeers("NetworkHostQuitPeer.PlaysItsPart", {"host", "guest"}, shared.Path(), port,
                           {"KX_NET_SIGNALS=" + shared.Path(), "KX_LOBBY_HOST=127.0.0.1"}, std::chrono::seconds(900));
    auto& seen = run.seen;
    for (const std::string role : {"host", "guest"})
    {
        SCOPED_TRACE(role);
        EXPECT_TRUE(run.ExitedCleanly(role));
        EXPECT_EQ(seen[role]["exit"], "0");
    }
    EXPECT_EQ(seen["host"]["state"], "quit while the guest loads");
    std::map<std::string, std::string>& guest = seen["guest"];
    EXPECT_EQ(guest["state"], "done");
    for (size_t round = 0; round < kPhases.size(); ++round)
    {
        const std::string n = std::to_string(round);
        SCOPED_TRACE("round " + n);
        EXPECT_EQ(guest["left" + n], kPhases[round]) << "where the guest was when its host went";
        EXPECT_EQ(guest["resumeAfter" + n], "0") << "no Resume of a game that is gone";
        EXPECT_LE(std::atoi(guest["seconds" + n].c_str()), 20) << "back on the connect screen soon";
        std::printf("round %s: the host went while the guest was on '%s'; back after %s s\n", n.c_str(),
                    guest["left" + n].c_str(), guest["seconds" + n].c_str());
    }
    EXPECT_EQ(guest["resumeBefore1"], "1") << "the race could be resumed while it ran";
    EXPECT_EQ(guest["missedDoubleClicks"], "") << "each join took one double click";
}
} // namespace
