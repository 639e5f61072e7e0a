// The network start planned on two peers: the same seed and roster give the same script, cars,
// colours and ids; only whose racer is driven where differs.
#include "frontend/lobby/NetGameStart.h"

#include "engine/core/Random.h"
#include "engine/scene/Entity.h"
#include "engine/net/ServerScene.h"
#include "script/ScriptParameter.h"
#include "script/multiplayer/MPCreateCar.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// A catalogue of five cars in two classes: "Scooter1" and "Scooter2" (class 1, three colours
// each), "Van" (class 2, two colours), "Truck" (class 2, no skins) and "Bus" (class 3, one).
class NetGameStartTest : public ::testing::Test
{
protected:
    NetGameStartTest()
    {
        AddCar(u"Scooter1", 1, 3);
        AddCar(u"Scooter2", 1, 3);
        AddCar(u"Van", 2, 2);
        AddCar(u"Truck", 2, 0);
        AddCar(u"Bus", 3, 1);
        GlobalPlayerList().clear();
    }
    ~NetGameStartTest() override
    {
        ClearVehicleCatalogue();
        GlobalPlayerList().clear();
    }

    static void AddCar(const char16_t* name, int32_t vehicleClass, int skins)
    {
        auto desc = std::make_unique<kxVehicleDesc>();
        desc->name = name;
        desc->nameHash = HashVehicleName(desc->name);
        desc->numbers.vehicleClass = vehicleClass;
        desc->skins.resize(static_cast<size_t>(skins));
        GetVehicleCatalogue().push_back(std::move(desc));
    }

    static kxNetGamePlayer Player(int32_t key, const char* name, const char16_t* car, int32_t colour)
    {
        return {key, kxString(name), HashVehicleName(kxString(car)), colour};
    }

    static kxNetGameStartInput TwoHumans(int32_t ownKey, bool host)
    {
        kxNetGameStartInput input;
        input.seed = 12345;
        input.roster = {Player(7, "Ann", u"Scooter1", 1), Player(9, "Bob", u"Van", 0)};
        input.scripts = {u"Scripts\\Contact1_B1.kxScript", u"Scripts\\Contact1_B1b.kxScript",
                         u"Scripts\\Contact1_B1c.kxScript"};
        input.ownKey = ownKey;
        input.host = host;
        input.optionToggle = 0;
        input.sessionName = u"Friday";
        return input;
    }

    // The racers without the three per-peer flags.
    static std::vector<kxNetGameRacer> Shared(std::vector<kxNetGameRacer> racers)
    {
        for (kxNetGameRacer& racer : racers)
            racer.automaticGearbox = racer.local = 0;
        return racers;
    }
};

TEST(NetGameRandom, FollowsItsRecurrenceAndNeverGivesANegativeIndex)
{
    kxNetGameRandom random(0);
    EXPECT_EQ(random.Next(), 1013904223u);
    // 1013904223 * 1664525 + 1013904223 wraps to 1196435762.
    EXPECT_EQ(random.Next(), 1196435762u);
    // The state after which the next one is 0x80000000, the number without a positive twin.
    const uint32_t before = (0x80000000u - 1013904223u) * 0xFEE058C5u; // 1664525's inverse mod 2^32
    kxNetGameRandom edge(static_cast<int32_t>(before));
    EXPECT_EQ(edge.Next(), 0x80000000u);
    kxNetGameRandom edgeAgain(static_cast<int32_t>(before));
    EXPECT_LT(edgeAgain.Pick(3), 3u);
}

TEST_F(NetGameStartTest, TwoPeersWithTheSameSeedAndRosterBuildTheSameRacersWithTheSameIds)
{
    kxSeedRand(1);
    kxServerScene hostScene, clientScene;
    const kxNetGamePlan onHost = PlanNetGame(TwoHumans(7, true));
    kxRand(); // the machines' own generators have nothing to do with it
    const kxNetGamePlan onClient = PlanNetGame(TwoHumans(9, false));

    EXPECT_EQ(onHost.script, onClient.script);
    EXPECT_FALSE(onHost.script.IsEmpty());
    ASSERT_EQ(onHost.racers.size(), 4u);
    EXPECT_EQ(Shared(onHost.racers), Shared(onClient.racers));
    // Humans first, in roster order, then the computer racers on cars of the humans' classes.
    EXPECT_EQ(onHost.racers[0].driverName, kxString("Ann"));
    EXPECT_EQ(onHost.racers[0].carName, kxString("Scooter1"));
    EXPECT_EQ(onHost.racers[0].colour, 1);
    EXPECT_EQ(onHost.racers[1].driverName, kxString("Bob"));
    EXPECT_EQ(onHost.racers[2].name, kxString("Player 3"));
    EXPECT_EQ(onHost.racers[2].driverName, kxString("AI 2"));
    EXPECT_EQ(onHost.racers[3].driverName, kxString("AI 3"));
    std::set<std::pair<std::u16string, int32_t>> aiCars;
    for (size_t i = 2; i < 4; ++i)
    {
        const kxNetGameRacer& ai = onHost.racers[i];
        EXPECT_NE(ai.carName, kxString("Bus")) << "class 3 is nobody's";
        aiCars.emplace(std::u16string(ai.carName.CStr()), ai.colour);
    }
    EXPECT_EQ(aiCars.size(), 2u) << "no two computer racers share a car and colour";

    // Whose racer is driven where: the own one, and the computer racers on the host.
    const std::vector<std::array<uint8_t, 3>> hostFlags = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 1}};
    const std::vector<std::array<uint8_t, 3>> clientFlags = {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 0}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const kxNetGameRacer& a = onHost.racers[i];
        const kxNetGameRacer& b = onClient.racers[i];
        EXPECT_EQ((std::array<uint8_t, 3>{a.automaticGearbox, a.computerRacer, a.local}), hostFlags[i]);
        EXPECT_EQ((std::array<uint8_t, 3>{b.automaticGearbox, b.computerRacer, b.local}), clientFlags[i]);
    }

    const std::vector<int32_t> hostIds = CreateNetGameRacers(hostScene, onHost);
    const std::vector<int32_t> clientIds = CreateNetGameRacers(clientScene, onClient);
    EXPECT_EQ(hostIds, (std::vector<int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(hostIds, clientIds);
    EXPECT_EQ(GlobalPlayerList(), clientIds);
    auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(clientScene.Find(4));
    ASSERT_NE(racer, nullptr);
    EXPECT_EQ(racer->carName, kxString("Van"));
    EXPECT_EQ(racer->clientKey, 9);
    EXPECT_EQ(racer->local, 1);

    // The match's lobby after the racers, alike on both: the session and its two humans.
    EXPECT_EQ(NetGameLobbyId(onHost), 7);
    for (kxServerScene* scene : {&hostScene, &clientScene})
    {
        auto* lobby = dynamic_cast<kxMPLobby*>(scene->Find(7));
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->lobbyName, kxString("Friday"));
        ASSERT_EQ(lobby->players.size(), 2u);
        EXPECT_EQ(lobby->players[0].id, 7);
        EXPECT_EQ(lobby->players[0].name, kxString("Ann"));
        EXPECT_EQ(lobby->players[0].carName, kxString("Scooter1"));
        EXPECT_EQ(lobby->players[1].id, 9);
        EXPECT_EQ(lobby->players[1].carName, kxString("Van"));
    }
    // The next game's start replaces the last one's racers and lobby.
    EXPECT_EQ(CreateNetGameRacers(hostScene, onHost), hostIds);
    EXPECT_NE(dynamic_cast<kxMPLobby*>(hostScene.Find(7)), nullptr);
    for (kxServerScene* scene : {&hostScene, &clientScene})
    {
        for (int32_t id : hostIds)
            scene->DeleteEntityById(id);
        DeleteNetGameLobby(*scene);
        EXPECT_EQ(scene->Find(7), nullptr);
    }
}

TEST_F(NetGameStartTest, UnknownCarsAndFullRostersUseTheGeneratorOnlyWhereThePartSays)
{
    struct Case
    {
        const char* what;
        std::vector<kxNetGamePlayer> roster;
        size_t computerRacers;
    };
    const std::vector<Case> cases = {
        {"four humans", {Player(1, "A", u"Bus", 0), Player(2, "B", u"Van", 1), Player(3, "C", u"Truck", 0),
                         Player(4, "D", u"Scooter2", 2)}, 0},
        {"an unknown car", {Player(1, "A", u"Hovercraft", 0), Player(2, "B", u"Bus", 0)}, 2},
        {"a colour past the car's", {Player(1, "A", u"Van", 99), Player(2, "B", u"Bus", -4)}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxNetGameStartInput input;
        input.seed = 777;
        input.roster = c.roster;
        input.scripts = {u"One", u"Two"};
        input.ownKey = 1;
        const kxNetGamePlan first = PlanNetGame(input);
        input.ownKey = 2;
        const kxNetGamePlan second = PlanNetGame(input);
        EXPECT_EQ(Shared(first.racers), Shared(second.racers));
        const auto computers = std::count_if(first.racers.begin(), first.racers.end(),
                                             [](const kxNetGameRacer& r) { return r.computerRacer != 0; });
        EXPECT_EQ(static_cast<size_t>(computers), c.computerRacers);
        for (const kxNetGameRacer& racer : first.racers)
        {
            const int32_t index = FindVehicleByName(racer.carName, false);
            ASSERT_GE(index, 0) << "every racer has a catalogue car";
            const auto colours = std::max<size_t>(1, GetVehicleCatalogue()[static_cast<size_t>(index)]->skins.size());
            EXPECT_GE(racer.colour, 0);
            EXPECT_LT(static_cast<size_t>(racer.colour), colours);
        }
    }

    // With four humans the generator draws only the script: the script pick alone decides it.
    kxNetGameStartInput four;
    four.seed = 777;
    four.roster = cases[0].roster;
    four.scripts = {u"One", u"Two"};
    kxNetGameRandom random(777);
    EXPECT_EQ(PlanNetGame(four).script, four.scripts[random.Pick(2)]);
}

TEST_F(NetGameStartTest, TooFewCandidatesAreOfferedAgainInsteadOfRunningOut)
{
    // One human on the bus: the only candidate is the bus's one colour, three racers need it.
    kxNetGameStartInput input;
    input.seed = 5;
    input.roster = {Player(1, "A", u"Bus", 0)};
    const kxNetGamePlan plan = PlanNetGame(input);
    ASSERT_EQ(plan.racers.size(), 4u);
    for (const kxNetGameRacer& racer : plan.racers)
        EXPECT_EQ(racer.carName, kxString("Bus"));
    EXPECT_TRUE(plan.script.IsEmpty()) << "a mission without scripts";
}

} // namespace
