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
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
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
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// Where the host goes away, in this order; the guest's stage names.
const std::vector<std::string> kPhases = {"lobby", "menu", "result", "loading"};
// Game seconds a peer may take for the whole run before it gives up.
constexpr float kQuitGiveUpSeconds = 600.0f;
// The race of the result round runs this much faster, so that its time runs out soon.
constexpr float kResultRoundTimeScale = 8.0f;

class QuitPeerInput : public kxScriptedInput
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

    std::string Signal(const std::string& what) const { return signalFolder + "/" + what + "-" + std::to_string(m_phase); }
    void Say(const std::string& what) const { std::ofstream(Signal(what)) << role; }
    bool Heard(const std::string& what) const { return std::filesystem::exists(Signal(what)); }

    void Finish(const char* state)
    {
        result["state"] = state;
        kxEngine::Get().SetRunning(false);
        m_finished = true;
    }

    void Next(const std::string& stage)
    {
        std::fprintf(stderr, "%s: %s (round %d) after %.1f s\n", role.c_str(), stage.c_str(), m_phase, seconds);
        m_stage = stage;
        m_stepTime = 0.0f;
        m_clicks = 0;
    }

    void Play(float frameTime)
    {
        if (m_finished)
            return;
        m_stepTime += frameTime;
        if (seconds > kQuitGiveUpSeconds)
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

    // --- The host: opens a session, waits for the guest to be where this round wants it, goes.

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
        const std::string& phase = kPhases[static_cast<size_t>(m_phase)];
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
            if (phase == "lobby")
            {
                if (Heard("guest-lobby"))
                {
                    Tap(kxKey::Escape); // the lobby's Escape: back to the connect screen
                    Leave();
                }
                return;
            }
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
        ++m_phase;
        Next("connect");
        m_connectShown = false;
        m_stepTime = -1.0f;
    }

    // --- The guest: joins, notes where it is, and waits to be back on the connect screen.

    void PlayGuest(kxMLP* current, float frameTime)
    {
        if (current == GetMPScreen() && !m_where.empty())
        {
            // Back from a session: where it was when its host went, and whether a game is offered.
            const std::string round = std::to_string(m_phase);
            result["left" + round] = m_where;
            result["resumeAfter" + round] = ResumeOffered() ? "1" : "0";
            result["seconds" + round] = std::to_string(static_cast<int>(seconds - m_saidAt));
            m_where.clear();
            ++m_phase;
            if (m_phase == static_cast<int>(kPhases.size()))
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
        const std::string& phase = kPhases[static_cast<size_t>(m_phase)];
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
            kxLobbySession& session = section->GetSession();
            if (session.OwnKey() == 0 || session.FindRow(session.OwnKey()) < 0 || m_stepTime < 1.0f)
                return;
            if (phase == "lobby")
                SayOnce("guest-lobby");
            else if (!section->IsReady() && m_stepTime > 1.0f + 2.0f * static_cast<float>(m_clicks))
            {
                Tap(kxKey::Enter); // ready
                ++m_clicks;
            }
            return;
        }
        if (where == "loading" && phase == "loading")
            SayOnce("guest-loading");
        if (where == "race" && phase == "menu" && m_raceTime > 2.0f)
        {
            Tap(kxKey::Escape); // the main menu over the race
            m_raceTime = 0.0f;
        }
        if (where == "race" || where == "result")
            kxGameScreen::Get()->gameTimeScale = phase == "result" ? kResultRoundTimeScale : 1.0f;
        if (where == "menu" && phase == "menu")
        {
            result["resumeBefore" + std::to_string(m_phase)] = ResumeOffered() ? "1" : "0";
            SayOnce("guest-menu");
        }
        if (where == "result" && phase == "result")
            SayOnce("guest-result");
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
        m_stepTime = 0.0f;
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

    void SayOnce(const std::string& what)
    {
        if (std::filesystem::exists(Signal(what)))
            return;
        Say(what);
        m_saidAt = seconds;
        std::fprintf(stderr, "%s: said %s after %.1f s\n", role.c_str(), Signal(what).c_str(), seconds);
    }

    std::string m_stage = "start";
    std::string m_where;
    int m_phase = 0;
    float m_stepTime = 0.0f;
    float m_saidAt = 0.0f;
    int m_clicks = 0;
    int m_missed = 0;
    float m_raceTime = 0.0f;
    bool m_connectShown = false;
    bool m_finished = false;
};

using QuitPeerProgram = kxScriptedInputProgram<QuitPeerInput>;

// The peer's part: only when started by the test below.
TEST(NetworkHostQuitPeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_SIGNALS").empty())
        GTEST_SKIP() << "a peer of NetworkHostQuitTest";
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.multiplayerMode = 1; // Local
    settings.playerName = kxString(role.c_str());
    settings.sessionName = kxString("Going soon");
    settings.money = 5000;
    ASSERT_TRUE(WriteSettingsFile(folder.Path() + "/Misc/Config.RVS", settings));
    kxDataRootScope scope(folder);

    QuitPeerProgram program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int exitCode = program.Run(3, argv);
    ASSERT_NE(program.input, nullptr);
    std::ofstream out(Environment("KX_NET_RESULT"));
    out << "exit=" << exitCode << '\n';
    for (const auto& [key, value] : program.input->result)
        out << key << '=' << value << '\n';
}

TEST(NetworkHostQuitTest, AGuestIsBackOnTheConnectScreenWhereverItsHostGoesAway)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    std::map<std::string, pid_t> peers;
    for (const std::string role : {"host", "guest"})
    {
        const pid_t pid = StartTestPeer("NetworkHostQuitPeer.PlaysItsPart",
                                        {"KX_NET_PEER=" + role, "KX_NET_RESULT=" + shared.Path() + "/" + role + ".txt",
                                         "KX_NET_SIGNALS=" + shared.Path(), "KX_GAME_PORT=" + std::to_string(port),
                                         "KX_BEACON_ADDRESS=127.0.0.1", "KX_LOBBY_HOST=127.0.0.1"});
        ASSERT_GT(pid, 0) << role;
        peers[role] = pid;
    }
    // The peers end by themselves; a limit for failing, not a wait.
    std::map<std::string, int> status;
    const Clock::time_point start = Clock::now();
    while (status.size() < peers.size() && Clock::now() - start < std::chrono::seconds(900))
    {
        for (const auto& [role, pid] : peers)
        {
            int code = 0;
            if (!status.count(role) && waitpid(pid, &code, WNOHANG) == pid)
                status[role] = code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (const auto& [role, pid] : peers)
        if (!status.count(role))
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << role << " did not end";
        }

    std::map<std::string, std::map<std::string, std::string>> seen;
    for (const auto& [role, pid] : peers)
    {
        seen[role] = ReadResult(shared.Path() + "/" + role + ".txt");
        SCOPED_TRACE(role);
        EXPECT_TRUE(status.count(role) && WIFEXITED(status[role]) && WEXITSTATUS(status[role]) == 0);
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
