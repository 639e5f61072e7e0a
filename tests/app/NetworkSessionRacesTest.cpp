// Three races of one session on 127.0.0.1: two programs (this test binary started again as each
// peer, with its own copy of the sample data), a host and a guest. The host opens a session, the
// guest joins and says it is ready, the host starts; a few seconds into each race the host ends it
// (its end node, as the finish line fires it) and both go back to the session's lobby, where the
// guest says it is ready again. In every race each program notes the standings' racers and their
// names: both players and both computer racers, named alike on both, race after race.
#include "engine/net/ServerScene.h"
#include "frontend/FrontEnd.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "script/race/Finish.h"
#include "tests/app/NetworkPeer.h"
#include "tests/app/PeerProcess.h"
#include "tests/support/FileFixtures.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace
{
constexpr int kSessionRaces = 3;
// Game seconds into a race at which the names are noted, and at which the host ends it.
constexpr float kNamesAtSeconds = 4.0f;
constexpr float kRaceEndsAtSeconds = 7.0f;
constexpr float kRacesGiveUpSeconds = 500.0f;

class RacesPeerInput : public kxNetworkPeerInput
{
public:
    RacesPeerInput() : kxNetworkPeerInput(kRacesGiveUpSeconds, "race", 1) {}

private:
    void PlayStage(kxMLP* current, float /*frameTime*/) override
    {
        if (m_stage == "connect")
        {
            if (Section() != nullptr)
            {
                Next("lobby");
                return;
            }
            if (current != GetMPScreen())
                return;
            if (role == "host")
                ClickCreateEachSecond();
            else if (GetMPScreen()->GetHostTable().GetRowCount() > 0 &&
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
            if (role != "host" && section != nullptr)
            {
                if (Listed(*section))
                    SayReady(*section);
            }
            else
                StartOnceGuestReady(current); // on the host; and "loading" on either once the lobby goes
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
                ++m_round;
                if (m_round > kSessionRaces)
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
        const std::string race = std::to_string(m_round);
        result["names" + race] = names.str();
        result["racers" + race] = std::to_string(racers);
        std::fprintf(stderr, "%s: race %d: %s\n", role.c_str(), m_round, names.str().c_str());
    }

    bool m_noted = false;
    bool m_ended = false;
};

TEST(NetworkSessionRacesPeer, PlaysItsPart)
{
    const std::string role = Environment("KX_NET_PEER");
    if (role.empty() || Environment("KX_NET_RACES").empty())
        GTEST_SKIP() << "a peer of NetworkSessionRacesTest";
    PlayPeerPart<RacesPeerInput>("Three races");
}

TEST(NetworkSessionRacesTest, TheComputerRacersKeepTheirNamesRaceAfterRace)
{
    if (!Environment("KX_NET_PEER").empty())
        GTEST_SKIP();
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    kxTempFolder shared;
    PeerRun run = RunPeers("NetworkSessionRacesPeer.PlaysItsPart", {"host", "guest"}, shared.Path(), port,
                           {"KX_NET_RACES=1", "KX_LOBBY_HOST=127.0.0.1"}, std::chrono::seconds(700));
    auto& seen = run.seen;
    for (const std::string role : {"host", "guest"})
    {
        SCOPED_TRACE(role);
        EXPECT_TRUE(run.ExitedCleanly(role));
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
