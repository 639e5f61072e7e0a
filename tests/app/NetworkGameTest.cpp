// A network game of four programs on 127.0.0.1: a host and three clients, each the shipped
// program in a process of its own (this test binary started again as one peer) with its own
// copy of the sample data, driven by scripted input. The host opens a session from the connect
// screen; each client finds it by its beacon, joins with a double click on its row, picks a
// car and declares itself ready; everyone chats; the host starts. All four must reach the game
// screen of the same mission with the same racer and mission-node ids; then one client quits
// and the other three must still be playing, the host's server holding the two who stayed.
// Then the host's race ends (its end node, as the finish line fires it) and all three go back
// to the session's lobby together, where each lists the three players again. The host starts
// with Enter and one client says it is ready with Enter, the others with the mouse.
//
// The same in Live mode: a host and a client meet through a lobby web service that the test
// runs on 127.0.0.1. The host registers and sends its session; the client lists it from the
// service, asks to join it and connects to the address the service gives; the host lets it in
// once the service has validated its address. The host picks the network match, and both must
// reach it with the same ids and a car for each player.
//
// Each peer writes what it saw to a file the parent compares. The peers use the game-port,
// beacon-address and lobby-host settings (a free port, 127.0.0.1), so nothing leaves the machine.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/rush/RushEndGame.h"
#include "world/WorldMessages.h"
#include "tests/app/NetworkPeer.h"
#include "tests/app/PeerProcess.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/frontend/lobby/LobbyServiceFixture.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr const char* kQuitter = "client3";
// Game seconds a peer may take from its start to the game screen (sanitized, four at once).
constexpr float kPeerGiveUpSeconds = 400.0f;
// Seconds the peers who stay play on after the quitter has gone.
// Wall-clock seconds after reaching the game: the quitter leaves, the others look whether the
// game goes on, and they stay a while longer, so each still finds the others there.
constexpr float kQuitAfterSeconds = 3.0f;
constexpr float kGoOnSeconds = 20.0f;
constexpr float kStaySeconds = 10.0f;
// Seconds the host stays in the lobby once everyone is listed there again.
constexpr float kLobbyStaySeconds = 5.0f;
// Wall-clock seconds after reaching the game: a participant holds the throttle from the first to
// the second (the race's countdown has run out by then), and everyone looks where the cars are.
constexpr float kDriveFromSeconds = 6.0f;
constexpr float kDriveToSeconds = 14.0f;

// One peer's part, played from the input device's update on the program's own thread.
class PeerInput : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        seconds += frameTime;
        Play(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    std::string role = Environment("KX_NET_PEER");
    bool live = Environment("KX_NET_MODE") == "live";
    size_t players = Environment("KX_NET_PLAYERS").empty() ? 4u : std::stoul(Environment("KX_NET_PLAYERS"));
    // The mission row the host chooses; none: the first.
    int32_t missionRow = Environment("KX_NET_MISSION").empty() ? -1 : std::stoi(Environment("KX_NET_MISSION"));
    std::map<std::string, std::string> result;
    float seconds = 0.0f;

private:
    // The pointer goes there this frame, the button is tapped the next.
    void ClickAt(int32_t x, int32_t y)
    {
        MoveCursor(x, y);
        m_tapNext = true;
    }

    kxNewCarMPSection* Section() const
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

    void Play(float frameTime)
    {
        if (m_tapNext)
        {
            Tap(kMouseLeft);
            m_tapNext = false;
            return;
        }
        if (m_finished)
            return;
        m_stepTime += frameTime;
        if (seconds > kPeerGiveUpSeconds)
        {
            Finish(m_stage.c_str());
            return;
        }
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (m_stage == "start")
        {
            if (current == GetMainMenu() && m_stepTime > 1.0f)
            {
                // The main menu's multiplayer entry.
                kxEngine::Get().PushMLPFadeIn(GetMPScreen(), true);
                Next("connect");
            }
        }
        else if (m_stage == "connect")
        {
            if (current == GetMPScreen() && m_stepTime > 1.0f)
                Connect();
            else if (Section() != nullptr)
                Next("lobby");
        }
        else if (m_stage == "lobby")
            Lobby();
        else if (m_stage == "loading")
            WaitForGame();
        else if (m_stage == "playing")
            PlayOn();
        else if (m_stage == "lobby again")
            LobbyAgain();
    }

    void Next(const std::string& stage)
    {
        // On standard error, so a failing run shows how far each peer came.
        std::fprintf(stderr, "peer %s: %s after %.1f s\n", role.c_str(), stage.c_str(), seconds);
        m_stage = stage;
        m_stepTime = 0.0f;
        m_clicks = 0;
    }

    void Connect()
    {
        kxMPScreen* screen = GetMPScreen();
        if (role == "host")
        {
            // The create button, once a second until the lobby shows.
            if (m_stepTime > 1.0f * static_cast<float>(m_clicks + 1))
            {
                ClickAt(490, 90);
                ++m_clicks;
            }
            return;
        }
        // A double click on the first host heard: press, release, press, release, a frame each
        // (the table selects the row the button is held over). A Live list asks the service
        // again with the refresh button every two seconds until the host shows.
        if (screen->GetHostTable().GetRowCount() == 0)
        {
            if (live && m_stepTime > 2.0f * static_cast<float>(m_refreshes + 1))
            {
                ClickAt(660, 90);
                ++m_refreshes;
            }
            return;
        }
        if (m_clicks < 4)
        {
            MoveCursor(150, 206);
            if (m_clicks % 2 == 0)
                Press(kMouseLeft);
            else
                Release(kMouseLeft);
            ++m_clicks;
        }
        else if (m_stepTime > 8.0f)
        {
            // Frames too slow for a double click: the row's join, as the double click does it.
            screen->Join(0);
            m_stepTime = 0.0f;
        }
    }

    void Lobby()
    {
        kxNewCarMPSection* section = Section();
        if (section == nullptr)
        {
            if (dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP()) == nullptr)
                Next("loading");
            return;
        }
        kxLobbySession& session = section->GetSession();
        if (session.OwnKey() == 0 || session.FindRow(session.OwnKey()) < 0 || m_stepTime < 2.0f)
            return;
        if (role == "host" && missionRow >= 0 && GetSelectScreen() != nullptr &&
            GetSelectScreen()->GetContacts().GetSelectedMission() != missionRow)
            GetSelectScreen()->GetContacts().SelectContact(0, kxContactList::kResting, missionRow);
        if (!m_chatted)
        {
            // A car of its own (by the peer's number) and a chat line.
            const int32_t number = role == "host" ? 0 : role.back() - '0';
            const auto count = static_cast<int32_t>(section->GetPreview().GetCarList().size());
            if (count > 0)
                section->SelectCar(number % count, 0);
            section->chatField.SetText(kxString(("hello from " + role).c_str()));
            section->SendChat();
            m_chatted = true;
            return;
        }
        result["chat"] = std::to_string(section->GetChatLines().size());
        // The start button: ready on a client, start on the host once everyone is.
        if (role != "host")
        {
            if (!section->IsReady() && m_stepTime > 3.0f + 2.0f * static_cast<float>(m_clicks))
            {
                if (role == "client1")
                    Tap(kxDik::Return);
                else
                    ClickAt(300 + 410, 495);
                ++m_clicks;
            }
            return;
        }
        const auto& roster = session.Roster();
        const bool allReady =
            roster.size() == players && std::all_of(roster.begin(), roster.end(), [](const kxLobbyPlayer& p) { return p.ready; });
        if (allReady && m_stepTime > 4.0f + 2.0f * static_cast<float>(m_clicks))
        {
            Tap(kxDik::Return);
            ++m_clicks;
        }
    }

    void WaitForGame()
    {
        kxGameScreen* screen = PlayingGameScreen();
        if (!screen)
            return;
        std::ostringstream racers, roots;
        for (int32_t id : GlobalPlayerList())
            racers << id << ' ';
        for (int32_t id : screen->GetCurrentGame()->GetRootIds())
            roots << id << ' ';
        result["racers"] = racers.str();
        result["roots"] = roots.str();
        result["script"] = screen->GetCurrentGame()->scriptName.ToUtf8();
        result["firstFreeId"] = std::to_string(screen->firstFreeId);
        m_playingSince = Clock::now();
        Next("playing");
    }

    // Wall-clock seconds since this peer reached the game: the peers' game clocks do not agree.
    float PlayingSeconds() const { return std::chrono::duration<float>(Clock::now() - m_playingSince).count(); }

    void PlayOn()
    {
        kxGameScreen* screen = kxGameScreen::Get();
        if (role == kQuitter)
        {
            if (PlayingSeconds() > kQuitAfterSeconds)
                Finish("quit");
            return;
        }
        Drive(*screen);
        if (PlayingSeconds() < kGoOnSeconds)
            return;
        if (!m_checked)
        {
            m_checked = true;
            result["playing"] = PlayingGameScreen() != nullptr ? "1" : "0";
            result["matchCars"] = MatchCars(*screen);
            if (role == "host" && screen->GetNetworkServer())
                result["clients"] = std::to_string(screen->GetNetworkServer()->ClientCount());
            if (role != "host")
                result["connected"] =
                    screen->GetNetworkClient() && screen->GetNetworkClient()->IsConnected() ? "1" : "0";
        }
        // Everyone stays a while after looking, so the others still find each other there; then
        // the host's race ends and the session goes back to its lobby. The match has no end of
        // its own: the Live peers leave it there.
        if (live && PlayingSeconds() > kGoOnSeconds + kStaySeconds)
        {
            Finish("went on");
            return;
        }
        if (role == "host" && PlayingSeconds() > kGoOnSeconds + kStaySeconds)
            EndTheRace(*screen);
        if (Section() != nullptr)
        {
            result["state"] = "went on";
            Next("lobby again");
        }
    }

    // A participant holds the throttle of its own car; every peer notes where each car is when
    // the throttle goes down and when it comes up, so the parent sees whether a participant's
    // input moved its car on the host. The participant also keeps a picture of its view.
    void Drive(kxGameScreen& screen)
    {
        const bool participant = role != "host";
        if (!m_driving && PlayingSeconds() > kDriveFromSeconds)
        {
            m_driving = true;
            m_startPositions = CarPositions(screen);
            if (!participant)
                return;
            result["camera"] = screen.GetGameCamera() != nullptr ? "1" : "0";
            kxCar* own = QuickStartPlayerCar();
            result["ownCar"] = own != nullptr ? std::to_string(own->GetId()) : "";
            Press(kxKey::Up);
        }
        else if (m_driving && !m_driven && PlayingSeconds() > kDriveToSeconds)
        {
            m_driven = true;
            std::ostringstream moves;
            for (const auto& [id, position] : CarPositions(screen))
                if (m_startPositions.count(id))
                    moves << id << ':' << static_cast<int>(VectorLength(position - m_startPositions[id])) << ' ';
            result["carMoves"] = moves.str();
            if (participant)
            {
                Release(kxKey::Up);
                Tap(kxKey::PrintScreen);
            }
        }
    }

    static std::map<int32_t, kxVector3> CarPositions(kxGameScreen& screen)
    {
        std::map<int32_t, kxVector3> positions;
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            if (const auto* car = dynamic_cast<kxCar*>(entity))
                positions[id] = car->GetPosition();
        return positions;
    }

    void EndTheRace(kxGameScreen& screen)
    {
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            if (dynamic_cast<kxRushEndGame*>(entity) == nullptr)
                continue;
            int32_t sender = 2; // a node of the graph, as the finish line's link sends it
            entity->HandleMessage(kxTriggerMessage_Type().id, &sender, sizeof(sender), 0);
            return;
        }
    }

    void LobbyAgain()
    {
        // Once this peer has seen all three there it stays a while, so the others see it too
        // (the host longest: the clients' lobby goes with it), whoever leaves meanwhile.
        if (m_sawEveryoneAt >= 0.0f)
        {
            if (m_stepTime - m_sawEveryoneAt > (role == "host" ? 2.0f : 1.0f) * kLobbyStaySeconds)
                Finish("went on");
            return;
        }
        kxNewCarMPSection* section = Section();
        if (section == nullptr)
            return;
        kxLobbySession& session = section->GetSession();
        const auto& roster = session.Roster();
        const bool everyone = roster.size() == 3 && std::all_of(roster.begin(), roster.end(), [](const kxLobbyPlayer& p) {
                                  return !p.name.IsEmpty();
                              });
        if (!everyone || session.OwnKey() == 0)
            return;
        result["lobbyAgain"] = std::to_string(roster.size());
        result["lobbyHost"] = session.IsHost() ? "1" : "0";
        m_sawEveryoneAt = m_stepTime;
    }

    kxNewSelectMenu* GetSelectScreen() const
    {
        auto* menu = dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP());
        return menu ? &menu->GetSelectScreen() : nullptr;
    }

    // The ids of the cars of the mission's multiplayer match nodes.
    static std::string MatchCars(kxGameScreen& screen)
    {
        std::ostringstream cars;
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            if (const auto* match = dynamic_cast<kxMPCreateCar*>(entity))
                for (int32_t car : match->GetCreatedCars())
                    cars << car << ' ';
        return cars.str();
    }

    std::string m_stage = "start";
    float m_stepTime = 0.0f;
    int m_clicks = 0;
    int m_refreshes = 0;
    bool m_chatted = false;
    bool m_finished = false;
    bool m_tapNext = false;
    bool m_checked = false;
    float m_sawEveryoneAt = -1.0f;
    bool m_driving = false;
    bool m_driven = false;
    std::map<int32_t, kxVector3> m_startPositions;
    Clock::time_point m_playingSince;
};

// How far the car went on that peer while the participant held its throttle; -1: not seen.
int CarMove(const std::map<std::string, std::string>& seen, const std::string& carId)
{
    const auto moves = seen.find("carMoves");
    if (moves == seen.end() || carId.empty())
        return -1;
    std::istringstream entries(moves->second);
    std::string entry;
    while (entries >> entry)
        if (entry.rfind(carId + ":", 0) == 0)
            return std::stoi(entry.substr(carId.size() + 1));
    return -1;
}

// A participant's game as its player sees it: a camera, a car of its own that its throttle moved
// on the host (and on the participant), and a picture with the world in it.
void ExpectParticipantDrove(std::map<std::string, std::map<std::string, std::string>>& seen, const std::string& role)
{
    SCOPED_TRACE(role);
    std::map<std::string, std::string>& peer = seen[role];
    std::printf("%s: own car %s; cars moved on the host %s, on the participant %s; %s%% of its view drawn\n",
                role.c_str(), peer["ownCar"].c_str(), seen["host"]["carMoves"].c_str(), peer["carMoves"].c_str(),
                peer["drawnPercent"].c_str());
    EXPECT_EQ(peer["camera"], "1");
    ASSERT_FALSE(peer["ownCar"].empty()) << "no car of its own";
    EXPECT_GT(CarMove(seen["host"], peer["ownCar"]), 5) << "on the host: " << seen["host"]["carMoves"];
    EXPECT_GT(CarMove(peer, peer["ownCar"]), 5) << "on the participant: " << peer["carMoves"];
    EXPECT_GT(std::atoi(peer["drawnPercent"].c_str()), 20) << "a blank picture";
}

// Starts one peer per role with the settings, waits for them all and reads what each wrote.
PeerRun RunGamePeers(const std::vector<std::string>& roles, int port, const std::vector<std::string>& settings)
{
    kxTempFolder results;
    return RunPeers("NetworkGamePeer.PlaysItsPart", roles, results.Path(), port, settings, std::chrono::seconds(900));
}

// The peer's part: only when started by the tests below.
TEST(NetworkGamePeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty())
        GTEST_SKIP() << "a peer of NetworkGameTest.FourProgramsFindJoinStartAndGoOn";
    const auto adjust = [](kxSettingsFile& settings) {
        settings.multiplayerMode = Environment("KX_NET_MODE") == "live" ? 0 : 1;
        if (!Environment("KX_NET_MISSION").empty())
            settings.missionsWon = 1; // the lobby's second mission wants one won
    };
    // How much of the participant's view is neither black nor white (a world was drawn).
    const auto drawn = [](kxTempFolder& folder, std::ofstream& out) {
        if (!folder.Exists("Shot0001.TGA"))
            return;
        const Picture shot = ReadScreenshot(folder.Read("Shot0001.TGA"));
        const int32_t drawn = shot.Count(0, 0, shot.width, shot.height, [](uint32_t pixel) {
            return !IsWhite(pixel) && Red(pixel) + Green(pixel) + Blue(pixel) > 24;
        });
        out << "drawnPercent=" << (shot.width * shot.height > 0 ? 100 * drawn / (shot.width * shot.height) : 0) << '\n';
    };
    PlayPeerPart<PeerInput>("Four of us", adjust, drawn);
}

TEST(NetworkGameTest, FourProgramsFindJoinStartAndGoOn)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::vector<std::string> roles = {"host", "client1", "client2", "client3"};
    PeerRun run = RunGamePeers(roles, port, {"KX_LOBBY_HOST=127.0.0.1"});
    auto& seen = run.seen;
    for (const std::string& role : roles)
    {
        SCOPED_TRACE(role);
        EXPECT_TRUE(run.ExitedCleanly(role));
        EXPECT_EQ(seen[role]["exit"], "0");
        EXPECT_FALSE(seen[role]["racers"].empty()) << "reached the game screen (stage: " << seen[role]["state"] << ")";
        EXPECT_EQ(seen[role]["racers"], seen["host"]["racers"]);
        EXPECT_EQ(seen[role]["roots"], seen["host"]["roots"]);
        EXPECT_EQ(seen[role]["script"], seen["host"]["script"]);
        EXPECT_EQ(seen[role]["firstFreeId"], seen["host"]["firstFreeId"]);
        if (role == kQuitter)
            EXPECT_EQ(seen[role]["state"], "quit");
        else
        {
            EXPECT_EQ(seen[role]["state"], "went on");
            EXPECT_EQ(seen[role]["playing"], "1");
        }
    }
    EXPECT_EQ(seen["host"]["racers"], "3 4 5 6 ");
    EXPECT_EQ(seen["host"]["chat"], "8") << "four joins announced and a line from each";
    EXPECT_EQ(seen["host"]["clients"], "3") << "the host's own client and the two who stayed";
    EXPECT_EQ(seen["client1"]["connected"], "1");
    EXPECT_EQ(seen["client2"]["connected"], "1");
    for (const char* role : {"host", "client1", "client2"})
        EXPECT_EQ(seen[role]["lobbyAgain"], "3") << role << ": back in the session's lobby with the two others";
    EXPECT_EQ(seen["host"]["lobbyHost"], "1");
    EXPECT_EQ(seen["client1"]["lobbyHost"], "0");
    ExpectParticipantDrove(seen, "client1");
    ExpectParticipantDrove(seen, "client2");
}

TEST(NetworkGameTest, LiveHostAndClientMeetThroughTheLobbyServiceAndPlayTheMatch)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    lobbytest::HostDirectory directory;
    lobbytest::LobbyService service([&](const lobbytest::Request& request) { return directory.Serve(request); });
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::vector<std::string> roles = {"host", "client1"};
    PeerRun run = RunGamePeers(roles, port,
                           {"KX_LOBBY_HOST=" + service.HostSetting(), "KX_NET_MODE=live", "KX_NET_PLAYERS=2",
                            "KX_NET_MISSION=1"});
    auto& seen = run.seen;
    for (const std::string& role : roles)
    {
        SCOPED_TRACE(role);
        EXPECT_TRUE(run.ExitedCleanly(role));
        EXPECT_FALSE(seen[role]["racers"].empty()) << "reached the game screen (stage: " << seen[role]["state"] << ")";
        EXPECT_EQ(seen[role]["racers"], seen["host"]["racers"]);
        EXPECT_EQ(seen[role]["roots"], seen["host"]["roots"]);
        EXPECT_EQ(seen[role]["script"], "Contact1_CDeathmatch");
        EXPECT_EQ(seen[role]["state"], "went on");
        // The match gave each of the two players a car, under the same ids on both.
        EXPECT_EQ(std::count(seen[role]["matchCars"].begin(), seen[role]["matchCars"].end(), ' '), 2)
            << seen[role]["matchCars"];
        EXPECT_EQ(seen[role]["matchCars"], seen["host"]["matchCars"]);
    }
    EXPECT_EQ(seen["host"]["chat"], "4") << "two joins announced and a line from each";
    EXPECT_EQ(seen["client1"]["connected"], "1");
    ExpectParticipantDrove(seen, "client1");

    // What the service heard: the host registered and described its session, the client found
    // it and asked to join it, and the host had the client's address validated.
    std::map<std::string, std::vector<std::string>> bodies;
    for (const lobbytest::Request& request : service.Requests())
        bodies[request.path].push_back(request.body);
    EXPECT_FALSE(bodies["/Game_CreateHost.php"].empty());
    EXPECT_FALSE(bodies["/Game_UpdateHost.php"].empty());
    EXPECT_FALSE(bodies["/Game_GetHosts.php"].empty());
    ASSERT_FALSE(bodies["/Game_ClientConnect.php"].empty());
    EXPECT_EQ(bodies["/Game_ClientConnect.php"].front().rfind("HostID=", 0), 0u);
    EXPECT_FALSE(bodies["/Game_ValidateClient.php"].empty());
    for (const std::string& body : bodies["/Game_ValidateClient.php"])
        EXPECT_EQ(body, "IP=127.0.0.1");
}

} // namespace
