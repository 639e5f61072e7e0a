// Three races of one session on 127.0.0.1: two programs (this test binary started again as each
// peer, with its own copy of the sample data), a host and a guest. The host opens a session, the
// guest joins and says it is ready, the host starts; a few seconds into each race the host ends it
// (its end node, as the finish line fires it) and both go back to the session's lobby, where the
// guest says it is ready again. In every race each program notes the standings' racers and their
// names: both players and both computer racers, named alike on both, race after race.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/ServerScene.h"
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
#include "vehicles/Car.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace
{
constexpr int kSessionRaces = 3;
// Game seconds into a race at which the names are noted, and at which the host ends it.
constexpr float kNamesAtSeconds = 4.0f;
constexpr float kRaceEndsAtSeconds = 7.0f;
constexpr float kRacesGiveUpSeconds = 500.0f;

class RacesPeerInput : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        seconds += frameTime;
        Play(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    std::string role = Environment("KX_NET_PEER");
    std::map<std::string, std::string> result;
    float seconds = 0.0f;

private:
    static kxNewCarMPSection* Section()
    {
        auto* menu = dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP());
        return menu ? dynamic_cast<kxNewCarMPSection*>(menu->GetSelectScreen().GetSection()) : nullptr;
    }

    void Finish(const char* state)
    {
        result["state"] = state;
        kxEngine::Get().SetRunning(false);
        m_finished = true;
    }

    void Next(const std::string& stage)
    {
        std::fprintf(stderr, "%s: %s (race %d) after %.1f s\n", role.c_str(), stage.c_str(), m_race, seconds);
        m_stage = stage;
        m_stepTime = 0.0f;
        m_clicks = 0;
    }

    void Play(float frameTime)
    {
        if (m_finished)
            return;
        m_stepTime += frameTime;
        if (seconds > kRacesGiveUpSeconds)
        {
            Finish(("gave up at " + m_stage).c_str());
            return;
        }
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (m_stage == "start")
        {
            if (current == GetMainMenu() && m_stepTime > 1.0f)
            {
                kxEngine::Get().PushMLPFadeIn(GetMPScreen(), true);
                Next("connect");
            }
            return;
        }
        if (m_stage == "connect")
        {
            if (Section() != nullptr)
            {
                Next("lobby");
                return;
            }
            if (current != GetMPScreen())
                return;
            if (role == "host" && m_stepTime > 1.0f * static_cast<float>(m_clicks + 1))
            {
                MoveCursor(490, 90); // the create button
                Tap(kMouseLeft);
                ++m_clicks;
            }
            else if (role != "host" && GetMPScreen()->GetHostTable().GetRowCount() > 0 &&
                     m_stepTime > 3.0f * static_cast<float>(m_clicks))
            {
                MoveCursor(150, 206); // a double click on the host's row
                Tap(kMouseLeft);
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
            kxLobbySession& session = section->GetSession();
            if (role == "host")
            {
                const auto& roster = session.Roster();
                const bool ready = roster.size() == 2 && roster[1].ready != 0;
                if (ready && m_stepTime > 1.0f + 2.0f * static_cast<float>(m_clicks))
                {
                    Tap(kxKey::Enter); // start
                    ++m_clicks;
                }
            }
            else if (session.OwnKey() != 0 && session.FindRow(session.OwnKey()) >= 0 && !section->IsReady() &&
                     m_stepTime > 1.0f + 2.0f * static_cast<float>(m_clicks))
            {
                Tap(kxKey::Enter); // ready
                ++m_clicks;
            }
            return;
        }
        if (m_stage == "loading")
        {
            if (PlayingGameScreen() != nullptr)
                Next("racing");
            return;
        }
        if (m_stage == "racing")
        {
            if (Section() != nullptr)
            {
                ++m_race;
                if (m_race > kSessionRaces)
                {
                    Finish("done");
                    return;
                }
                Next("lobby");
                return;
            }
            kxGameScreen* screen = PlayingGameScreen();
            if (screen == nullptr)
                return;
            if (!m_noted && m_stepTime > kNamesAtSeconds)
            {
                m_noted = true;
                NoteNames(*screen);
            }
            if (role == "host" && m_noted && m_stepTime > kRaceEndsAtSeconds && !m_ended)
            {
                m_ended = EndTheRace(*screen);
            }
            if (m_stepTime < kNamesAtSeconds)
                m_noted = m_ended = false;
        }
    }

    // The standings as the race's finish shows them: "id:name" of each racer, in the finish's
    // order, and how many racers it lists.
    void NoteNames(kxGameScreen& screen)
    {
        std::ostringstream names;
        int racers = 0;
        for (const kxFinish* finish : kxFinish::List())
            for (const kxFinish::RacerRecord& row : finish->GetRacers())
            {
                const auto* car = dynamic_cast<kxCar*>(screen.GetScene().Find(row.entityId));
                const kxString name = car != nullptr ? car->GetRacerName() : row.name;
                names << row.entityId << ':' << name.ToNarrow() << ' ';
                ++racers;
            }
        const std::string race = std::to_string(m_race);
        result["names" + race] = names.str();
        result["racers" + race] = std::to_string(racers);
        std::fprintf(stderr, "%s: race %d: %s\n", role.c_str(), m_race, names.str().c_str());
    }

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

    std::string m_stage = "start";
    int m_race = 1;
    float m_stepTime = 0.0f;
    int m_clicks = 0;
    bool m_noted = false;
    bool m_ended = false;
    bool m_finished = false;
};

using RacesPeerProgram = kxScriptedInputProgram<RacesPeerInput>;

TEST(NetworkSessionRacesPeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_RACES").empty())
        GTEST_SKIP() << "a peer of NetworkSessionRacesTest";
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.multiplayerMode = 1; // Local
    settings.playerName = kxString(role.c_str());
    settings.sessionName = kxString("Three races");
    settings.money = 5000;
    ASSERT_TRUE(WriteSettingsFile(folder.Path() + "/Misc/Config.RVS", settings));
    kxDataRootScope scope(folder);

    RacesPeerProgram program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int exitCode = program.Run(3, argv);
    ASSERT_NE(program.input, nullptr);
    std::ofstream out(Environment("KX_NET_RESULT"));
    out << "exit=" << exitCode << '\n';
    for (const auto& [key, value] : program.input->result)
        out << key << '=' << value << '\n';
}

TEST(NetworkSessionRacesTest, TheComputerRacersKeepTheirNamesRaceAfterRace)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    std::map<std::string, pid_t> peers;
    for (const std::string role : {"host", "guest"})
    {
        const pid_t pid = StartTestPeer("NetworkSessionRacesPeer.PlaysItsPart",
                                        {"KX_NET_PEER=" + role, "KX_NET_RESULT=" + shared.Path() + "/" + role + ".txt",
                                         "KX_NET_RACES=1", "KX_GAME_PORT=" + std::to_string(port),
                                         "KX_BEACON_ADDRESS=127.0.0.1", "KX_LOBBY_HOST=127.0.0.1"});
        ASSERT_GT(pid, 0) << role;
        peers[role] = pid;
    }
    std::map<std::string, int> status;
    const auto start = std::chrono::steady_clock::now();
    while (status.size() < peers.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(700))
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
        EXPECT_EQ(seen[role]["state"], "done");
    }
    for (int race = 1; race <= kSessionRaces; ++race)
    {
        SCOPED_TRACE("race " + std::to_string(race));
        const std::string key = "names" + std::to_string(race);
        const std::string& host = seen["host"][key];
        const std::string& guest = seen["guest"][key];
        std::printf("race %d: host %s| guest %s\n", race, host.c_str(), guest.c_str());
        EXPECT_EQ(guest, host) << "the same racers with the same names on both";
        EXPECT_EQ(seen["guest"]["racers" + std::to_string(race)], "4") << "two players, two computer racers";
        EXPECT_EQ(seen["host"]["racers" + std::to_string(race)], "4");
        EXPECT_EQ(guest.find(": "), std::string::npos) << "a racer without a name";
    }
}
} // namespace
