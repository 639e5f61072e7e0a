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
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetServer.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/LoadScreen.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/race/Finish.h"
#include "tests/app/PeerProcess.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

class SilencePeerInput : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        seconds += frameTime;
        Play(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    std::string role = Environment("KX_NET_PEER");
    std::string signalFolder = Environment("KX_NET_SIGNALS");
    std::map<std::string, std::string> result;
    float seconds = 0.0f;

private:
    static kxNewCarMPSection* Section()
    {
        auto* menu = dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP());
        return menu ? dynamic_cast<kxNewCarMPSection*>(menu->GetSelectScreen().GetSection()) : nullptr;
    }

    static bool ResumeOffered()
    {
        auto* menu = dynamic_cast<kxCarouselMenu*>(GetMainMenu());
        return menu != nullptr && menu->GetEntry(kxMainMenu_Resume).enabled;
    }

    std::string Signal(const std::string& what) const
    {
        return signalFolder + "/" + what + "-" + std::to_string(m_session);
    }
    bool Heard(const std::string& what) const { return std::filesystem::exists(Signal(what)); }
    void Say(const std::string& what)
    {
        if (Heard(what))
            return;
        std::ofstream(Signal(what)) << role;
        std::fprintf(stderr, "%s: said %s after %.1f s\n", role.c_str(), Signal(what).c_str(), seconds);
    }

    void Finish(const char* state)
    {
        result["state"] = state;
        kxEngine::Get().SetRunning(false);
        m_finished = true;
    }

    void Next(const std::string& stage)
    {
        std::fprintf(stderr, "%s: %s (session %d) after %.1f s\n", role.c_str(), stage.c_str(), m_session, seconds);
        m_stage = stage;
        m_stepTime = 0.0f;
        m_clicks = 0;
    }

    void Play(float frameTime)
    {
        if (m_finished)
            return;
        m_stepTime += frameTime;
        if (seconds > kSilenceGiveUpSeconds)
        {
            Finish(("gave up at " + m_stage).c_str());
            return;
        }
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (m_stage == "start")
        {
            if (current == GetMainMenu() && m_stepTime > 1.0f)
            {
                kxEngine::Get().PushMLPFadeIn(GetMPScreen(), true); // the main menu's Multiplayer
                Next("connect");
            }
            return;
        }
        if (role == "host")
            PlayHost(current);
        else
            PlayGuest(current, frameTime);
    }

    // --- The host: opens a session, starts the race once the guest is ready, and plays on.

    void PlayHost(kxMLP* current)
    {
        if (m_stage == "connect")
        {
            m_connectShown = m_connectShown || current == GetMPScreen();
            if (m_connectShown && Section() != nullptr)
                Next("lobby");
            else if (current == GetMPScreen() && m_stepTime > 1.0f * static_cast<float>(m_clicks + 1))
            {
                MoveCursor(490, 90); // the create button
                Tap(kMouseLeft);
                ++m_clicks;
            }
            return;
        }
        if (m_stage == "lobby")
        {
            kxNewCarMPSection* section = Section();
            if (section == nullptr)
            {
                if (dynamic_cast<kxLoadScreen*>(current) != nullptr)
                    Next("loading");
                return;
            }
            const auto& roster = section->GetSession().Roster();
            const bool ready = roster.size() == 2 && roster[1].ready != 0;
            if (ready && m_stepTime > 1.0f + 2.0f * static_cast<float>(m_clicks))
            {
                Tap(kxKey::Enter); // start
                ++m_clicks;
            }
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
                Say("host-race");
            if (m_session == 2 && Heard("guest-frozen") && m_frozenSeenAt < 0.0f)
                m_frozenSeenAt = seconds;
            if (clients < 2 && Heard("host-race"))
            {
                // Its guest has gone: the host's own client is all that is left.
                if (m_session == 2)
                {
                    result["guestDroppedAfter"] =
                        std::to_string(m_frozenSeenAt >= 0.0f ? seconds - m_frozenSeenAt : -1.0f);
                    Say("host-dropped");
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
            ++m_session;
            m_connectShown = false;
            Next("connect");
            return;
        }
        if (m_stage == "waiting" && Heard("guest-back"))
            Finish("done");
    }

    // --- The guest: joins, readies, races, and notes where it is as its peer stops.

    void PlayGuest(kxMLP* current, float frameTime)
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
            const std::string n = std::to_string(m_session);
            result["leftFrom" + n] = m_where;
            result["resumeAfter" + n] = ResumeOffered() ? "1" : "0";
            m_inSession = false;
            Say("guest-back");
            if (m_session == 2)
            {
                Finish("done");
                return;
            }
            ++m_session;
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
            kxLobbySession& session = section->GetSession();
            if (session.OwnKey() == 0 || session.FindRow(session.OwnKey()) < 0 || m_stepTime < 1.0f)
                return;
            if (!section->IsReady() && m_stepTime > 1.0f + 2.0f * static_cast<float>(m_clicks))
            {
                Tap(kxKey::Enter); // ready
                ++m_clicks;
            }
            return;
        }
        if (where != "race" && where != "result")
            return;
        if (m_raceTime > 2.0f)
            Say("guest-race");
        if (m_session != 1)
            return;
        if (Heard("stall-over") && m_stallOverAt < 0.0f)
            m_stallOverAt = seconds;
        if (m_stallOverAt >= 0.0f && seconds - m_stallOverAt > kWatchAfterStallSeconds && !Heard("guest-watched"))
        {
            result["afterStall"] = where;
            Say("guest-watched");
        }
    }

    // A double click on the host's row once the host is listed (both clicks within a frame).
    void Join(kxMLP* current)
    {
        kxMPScreen* screen = GetMPScreen();
        if (current != screen)
            return;
        if (Section() != nullptr || screen->GetHostTable().GetRowCount() == 0 || m_clicks > 0)
            return;
        MoveCursor(150, 206);
        Tap(kMouseLeft);
        Tap(kMouseLeft);
        ++m_clicks;
        Next("session");
    }

    // Where the guest is now, as a player would name it; empty while it goes from one to another.
    std::string Where(kxMLP* current) const
    {
        if (Section() != nullptr)
            return "lobby";
        if (dynamic_cast<kxLoadScreen*>(current) != nullptr)
            return "loading";
        kxGameScreen* screen = kxGameScreen::Get();
        const bool gameRuns = screen != nullptr && screen->IsLoaded() && screen->GetCurrentGame() != nullptr;
        if (gameRuns && current == GetMainMenu())
            return "menu";
        if (gameRuns && current == screen)
        {
            for (const kxFinish* finish : kxFinish::List())
                if (finish->GetResult() != 0)
                    return "result";
            return "race";
        }
        return "";
    }

    std::string m_stage = "start";
    std::string m_where;
    int m_session = 1;
    float m_stepTime = 0.0f;
    float m_raceTime = 0.0f;
    float m_stallOverAt = -1.0f;
    float m_frozenSeenAt = -1.0f;
    int m_clicks = 0;
    int m_missed = 0;
    bool m_inSession = false;
    bool m_connectShown = false;
    bool m_finished = false;
};

using SilencePeerProgram = kxScriptedInputProgram<SilencePeerInput>;

// The peer's part: only when started by the test below.
TEST(NetworkSilencePeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty() || Environment("KX_NET_SILENCE").empty())
        GTEST_SKIP() << "a peer of NetworkSilenceTest";
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.multiplayerMode = 1; // Local
    settings.playerName = kxString(role.c_str());
    settings.sessionName = kxString("Stops soon");
    settings.money = 5000;
    ASSERT_TRUE(WriteSettingsFile(folder.Path() + "/Misc/Config.RVS", settings));
    kxDataRootScope scope(folder);

    SilencePeerProgram program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int exitCode = program.Run(3, argv);
    ASSERT_NE(program.input, nullptr);
    std::ofstream out(Environment("KX_NET_RESULT"));
    out << "exit=" << exitCode << '\n';
    for (const auto& [key, value] : program.input->result)
        out << key << '=' << value << '\n';
}

TEST(NetworkSilenceTest, APeerThatStopsMidRaceIsLeftOnceItHasBeenSilentTooLong)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    const std::string folder = shared.Path();
    std::map<std::string, pid_t> peers;
    for (const std::string role : {"host", "guest"})
    {
        const pid_t pid = StartTestPeer("NetworkSilencePeer.PlaysItsPart",
                                        {"KX_NET_PEER=" + role, "KX_NET_RESULT=" + folder + "/" + role + ".txt",
                                         "KX_NET_SIGNALS=" + folder, "KX_NET_SILENCE=1",
                                         "KX_GAME_PORT=" + std::to_string(port), "KX_BEACON_ADDRESS=127.0.0.1",
                                         "KX_LOBBY_HOST=127.0.0.1"});
        ASSERT_GT(pid, 0) << role;
        peers[role] = pid;
    }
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
        for (const auto& [role, pid] : peers)
        {
            int code = 0;
            if (!status.count(role) && waitpid(pid, &code, WNOHANG) == pid)
                status[role] = code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto& [role, pid] : peers)
        if (!status.count(role))
        {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << role << " did not end";
        }
    EXPECT_EQ(step, "done");

    std::map<std::string, std::map<std::string, std::string>> seen;
    for (const auto& [role, pid] : peers)
    {
        seen[role] = ReadResult(folder + "/" + role + ".txt");
        SCOPED_TRACE(role);
        EXPECT_TRUE(status.count(role) && WIFEXITED(status[role]) && WEXITSTATUS(status[role]) == 0);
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
    std::printf("the host frozen: the guest was back on the connect screen after %.1f s (from '%s')\n",
                guestLeftAfter, guest["leftFrom1"].c_str());
    std::printf("the guest frozen: the host dropped it after %.1f s (host's count: %s s)\n", hostDroppedAfter,
                host["guestDroppedAfter"].c_str());
}
} // namespace
