// The scripted peer of the network program tests, and how those tests start and wait for their
// peers.
//
// kxNetworkPeerInput plays a peer's part from the input device's update: it goes from the main
// menu to the connect screen, and a test's peer goes on from there stage by stage (PlayStage).
// The host creates a session with the create button and starts it once its guest is ready; the
// guest joins with a double click on the host's row and says it is ready. Peers tell each other
// where they are through files in a folder they share, one name per round.
//
// PlayPeerPart runs the program as one peer over its own copy of the sample data and writes the
// "name=value" lines of what it saw; RunPeers starts the peers (this test binary again), waits
// for them to end and reads those lines.
#pragma once

#include "app/Program.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/LoadScreen.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/race/Finish.h"
#include "script/rush/RushEndGame.h"
#include "tests/app/PeerProcess.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The lines of the log that say why a connection to the host closed.
class kxNetCloseLines : public kxLogTarget
{
public:
    kxNetCloseLines() { kxLog::Get().AddTarget(this); }
    void Print(const kxString& text) override
    {
        if (text.Find(kxString("connection closed")) < text.Length())
            lines.push_back(text.ToNarrow());
    }
    std::string Last() const { return lines.empty() ? "" : lines.back(); }
    std::vector<std::string> lines;
};

class kxNetworkPeerInput : public kxScriptedInput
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

protected:
    // Gives up after `giveUpSeconds` of game time; `roundName` and `firstRound` name and number
    // the rounds (sessions, races) in what it logs and in the files it shares.
    kxNetworkPeerInput(float giveUpSeconds, const char* roundName, int firstRound)
        : m_round(firstRound), m_giveUpSeconds(giveUpSeconds), m_roundName(roundName)
    {
    }

    // The stages after "start", once the connect screen has been asked for: the host's or the
    // guest's part.
    virtual void PlayStage(kxMLP* current, float frameTime)
    {
        if (role == "host")
            PlayHost(current);
        else
            PlayGuest(current, frameTime);
    }
    virtual void PlayHost(kxMLP* /*current*/) {}
    virtual void PlayGuest(kxMLP* /*current*/, float /*frameTime*/) {}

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

    // The shared file that says `what` happened in this round.
    std::string Signal(const std::string& what) const
    {
        return signalFolder + "/" + what + "-" + std::to_string(m_round);
    }
    bool Heard(const std::string& what) const { return std::filesystem::exists(Signal(what)); }
    // Says `what` for this round unless it has been said; whether it was said now.
    bool SayOnce(const std::string& what)
    {
        if (Heard(what))
            return false;
        std::ofstream(Signal(what)) << role;
        std::fprintf(stderr, "%s: said %s after %.1f s\n", role.c_str(), Signal(what).c_str(), seconds);
        return true;
    }

    void Finish(const char* state)
    {
        result["state"] = state;
        kxEngine::Get().SetRunning(false);
        m_finished = true;
    }

    void Next(const std::string& stage)
    {
        std::fprintf(stderr, "%s: %s (%s %d) after %.1f s\n", role.c_str(), stage.c_str(), m_roundName, m_round,
                     seconds);
        m_stage = stage;
        m_stepTime = 0.0f;
        m_clicks = 0;
    }

    // The create button, once a second.
    void ClickCreateEachSecond()
    {
        if (m_stepTime > 1.0f * static_cast<float>(m_clicks + 1))
        {
            MoveCursor(490, 90); // the create button
            Tap(kMouseLeft);
            ++m_clicks;
        }
    }

    // The host's "connect" stage: creates a session until its lobby shows on the connect screen
    // it came to (not the lobby of a session it is leaving).
    void CreateSession(kxMLP* current)
    {
        m_connectShown = m_connectShown || current == GetMPScreen();
        if (m_connectShown && Section() != nullptr)
            Next("lobby");
        else if (current == GetMPScreen())
            ClickCreateEachSecond();
    }

    // The host in its lobby: "loading" once the lobby has given way to the load screen; start
    // (Enter) every two seconds while its one guest is ready.
    void StartOnceGuestReady(kxMLP* current)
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
    }

    // The host ends its race as the finish line does, through the race's end node; false when
    // the game has none.
    static bool EndTheRace(kxGameScreen& screen)
    {
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            if (dynamic_cast<kxRushEndGame*>(entity) == nullptr)
                continue;
            int32_t sender = 2; // a node of the graph, as the finish line's link sends it
            entity->HandleMessage(kxTriggerMessage_Type().id, &sender, sizeof(sender), 0);
            return true;
        }
        return false;
    }

    // A host that only keeps its connections open, from inside one frame: a keep-alive frame to
    // every client each second and nothing else (nothing read, no record of the load sent), until
    // `done` holds or `seconds` have passed.
    static void SendOnlyKeepAlives(kxNetServer& server, const std::function<bool()>& done, float seconds)
    {
        for (float waited = 0.0f; waited < seconds && !done(); waited += 1.0f)
        {
            server.QueueFrame(0, kxNetKeepAliveTypeId, nullptr, 0, 0);
            server.Flush();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }

    // Whether this peer's own row is in its lobby's list yet.
    static bool Listed(kxNewCarMPSection& section)
    {
        kxLobbySession& session = section.GetSession();
        return session.OwnKey() != 0 && session.FindRow(session.OwnKey()) >= 0;
    }

    // A guest in its lobby: ready (Enter) every two seconds until it is.
    void SayReady(kxNewCarMPSection& section)
    {
        if (!section.IsReady() && m_stepTime > 1.0f + 2.0f * static_cast<float>(m_clicks))
        {
            Tap(kxKey::Enter); // ready
            ++m_clicks;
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

    // Where the peer is now, as a player would name it; empty while it goes from one to another.
    static std::string Where(kxMLP* current)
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
    int m_round;
    float m_stepTime = 0.0f;
    int m_clicks = 0;
    bool m_connectShown = false;

private:
    void Play(float frameTime)
    {
        if (m_finished)
            return;
        m_stepTime += frameTime;
        if (seconds > m_giveUpSeconds)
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
        PlayStage(current, frameTime);
    }

    float m_giveUpSeconds;
    const char* m_roundName;
    bool m_finished = false;
};

// One peer's part, in the test process started as that peer: its own copy of the sample data,
// settings of a first start past the prologue with the peer's role as its player's name, the
// program run with `Input`, and the exit code and what the input noted written to KX_NET_RESULT.
// `adjust` changes the settings further; `after` writes more of what the peer saw.
template <class Input>
void PlayPeerPart(const std::string& sessionName, const std::function<void(kxSettingsFile&)>& adjust = {},
                  const std::function<void(kxTempFolder&, std::ofstream&)>& after = {})
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.multiplayerMode = 1; // Local
    settings.playerName = kxString(Environment("KX_NET_PEER").c_str());
    settings.sessionName = kxString(sessionName.c_str());
    settings.money = 5000; // the race's end pays in; no player is broke and over
    if (adjust)
        adjust(settings);
    ASSERT_TRUE(WriteSettingsFile(folder.Path() + "/Misc/Config.RVS", settings));
    kxDataRootScope scope(folder);

    kxScriptedInputProgram<Input> program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int exitCode = program.Run(3, argv);
    ASSERT_NE(program.input, nullptr);
    std::ofstream out(Environment("KX_NET_RESULT"));
    out << "exit=" << exitCode << '\n';
    for (const auto& [key, value] : program.input->result)
        out << key << '=' << value << '\n';
    if (after)
        after(folder, out);
}

// Starts this binary again as the peer `role`, running the test `filter` names, with the game
// port, the beacon on 127.0.0.1 and where to write what it saw; the test's own settings come
// after those (KX_LOBBY_HOST, KX_NET_MODE, ...). Its process id, or -1.
inline pid_t StartNetworkPeer(const std::string& filter, const std::string& role, const std::string& resultPath,
                              int port, const std::vector<std::string>& settings)
{
    std::vector<std::string> variables = {"KX_NET_PEER=" + role, "KX_NET_RESULT=" + resultPath,
                                          "KX_GAME_PORT=" + std::to_string(port), "KX_BEACON_ADDRESS=127.0.0.1"};
    variables.insert(variables.end(), settings.begin(), settings.end());
    return StartTestPeer(filter, std::move(variables));
}

// Notes in `status` the exit status of each peer that has ended since it was last asked.
inline void NotePeersEnded(const std::map<std::string, pid_t>& peers, std::map<std::string, int>& status)
{
    for (const auto& [role, pid] : peers)
    {
        int code = 0;
        if (!status.count(role) && waitpid(pid, &code, WNOHANG) == pid)
            status[role] = code;
    }
}

// Ends the peers that have not ended by themselves (thawed first, in case one was stopped), each
// a failure.
inline void KillPeersLeft(const std::map<std::string, pid_t>& peers, const std::map<std::string, int>& status)
{
    for (const auto& [role, pid] : peers)
        if (!status.count(role))
        {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << role << " did not end";
        }
}

// The peers end by themselves; `limit` is for failing, not a wait. Their exit statuses.
inline std::map<std::string, int> WaitForPeers(const std::map<std::string, pid_t>& peers, std::chrono::seconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, int> status;
    while (status.size() < peers.size() && std::chrono::steady_clock::now() - start < limit)
    {
        NotePeersEnded(peers, status);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    KillPeersLeft(peers, status);
    return status;
}

// What each peer wrote, by role, and how each ended.
struct PeerRun
{
    std::map<std::string, std::map<std::string, std::string>> seen;
    std::map<std::string, int> status;

    // Whether the peer ended by itself with exit status 0.
    bool ExitedCleanly(const std::string& role) const
    {
        const auto found = status.find(role);
        return found != status.end() && WIFEXITED(found->second) && WEXITSTATUS(found->second) == 0;
    }
};

// What each role's peer wrote to "<role>.txt" in `folder`, with how the peers ended.
inline PeerRun ReadPeers(const std::vector<std::string>& roles, std::map<std::string, int> status,
                         const std::string& folder)
{
    PeerRun run;
    run.status = std::move(status);
    for (const std::string& role : roles)
        run.seen[role] = ReadResult(folder + "/" + role + ".txt");
    return run;
}

// Starts one peer per role (see StartNetworkPeer), each writing what it saw to "<role>.txt" in
// `folder`; a peer that could not be started is a failure and is missing from the process ids.
inline std::map<std::string, pid_t> StartPeers(const std::string& filter, const std::vector<std::string>& roles,
                                               const std::string& folder, int port,
                                               const std::vector<std::string>& settings)
{
    std::map<std::string, pid_t> peers;
    for (const std::string& role : roles)
    {
        const pid_t pid = StartNetworkPeer(filter, role, folder + "/" + role + ".txt", port, settings);
        if (pid > 0)
            peers[role] = pid;
        else
            ADD_FAILURE() << role << " could not be started";
    }
    return peers;
}

// Starts one peer per role (see StartNetworkPeer), each writing what it saw to "<role>.txt" in
// `folder`, waits for them all (up to `limit`) and reads what each wrote.
inline PeerRun RunPeers(const std::string& filter, const std::vector<std::string>& roles, const std::string& folder,
                        int port, const std::vector<std::string>& settings, std::chrono::seconds limit)
{
    const std::map<std::string, pid_t> peers = StartPeers(filter, roles, folder, port, settings);
    return ReadPeers(roles, WaitForPeers(peers, limit), folder);
}
