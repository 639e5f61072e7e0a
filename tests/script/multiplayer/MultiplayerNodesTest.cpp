// The multiplayer nodes: cars for the lobby's players at the start points, wrecks put back,
// action records and scores, the score table and the match's end; and the entity cache.
#include "script/multiplayer/EntityCache.h"
#include "script/multiplayer/MPAction.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/multiplayer/MPScoreMenu.h"

#include "engine/physics/PhysicsWorld.h"
#include "script/rush/RushEndGame.h"
#include "script/spawn/CreateCar.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/RushMissions.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/HumanDriver.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{

// A start point: answers its position.
class StartPoint : public kxTrigger
{
    KX_ENTITY_CLASS(StartPoint, kxTrigger)
public:
    kxVector3 position;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // Fills in the position alone; the rotation stays as the asker set it.
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& pose) { pose.position = self.position; });
    }
};

// Stands in as the rush host while it lives and counts how often the game is sent back to the
// menus. The other calls do nothing or answer with empty values.
class RecordingMenus : public kxRushHost
{
public:
    RecordingMenus() { SetRushHost(this); }
    ~RecordingMenus() override { SetRushHost(nullptr); }
    kxRushProgress ReadProgress() override { return {}; }
    void WriteProgress(const kxRushProgress&, bool) override {}
    bool FindNewlyUnlockedMission(kxRushProgress&, int32_t, int32_t, int32_t) override { return false; }
    void LeaveForMenus() override { ++left; }
    void LoadAndStartScript(const kxString&) override {}
    bool IsPlayOnce() override { return false; }
    int left = 0;
};

// A match node with three start points at x 100, 200 and 300, and a lobby of four players, in the
// scene of a mission graph. Tests start a match by triggering the node with the lobby's id as
// sender, then look at the cars it lists.
struct MultiplayerFixture : ::testing::Test
{
    MultiplayerFixture()
    {
        LoadSampleVehicles(folder);
        physics.CreateSpace({-10000.0f, -1000.0f, -10000.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        services.physics = &physics;
        SetGameCarServices(&services);
        // Makes player 2, Bob, the one at this machine; the other three count as remote.
        SetLocalClientKey(2);
        lobby = new kxMPLobby();
        lobby->lobbyName = u"Friday";
        lobby->players = {{1, u"Ann", u"Hatch"}, {2, u"Bob", u"Muscle"}, {3, u"Cy", u"Police"}, {4, u"Di", u"Hatch"}};
        scene.AddEntity(lobby);
        // One point fewer than there are players, so that the fourth player shows what happens
        // when the points run out.
        for (float x : {100.0f, 200.0f, 300.0f})
        {
            StartPoint& point = graph.Add<StartPoint>();
            point.position = {x, 10.0f, 0.0f};
            node.startNodes.push_back(point.GetId());
        }
    }
    // The global pointer and key are put back first, so later tests don't see this fixture's
    // services. Drivers and players then go before the cars, and the catalogue last, because the
    // cars use its descriptions.
    ~MultiplayerFixture() override
    {
        SetGameCarServices(nullptr);
        SetLocalClientKey(0);
        DeleteAll<kxDriver>();
        DeleteAll<kxPlayer>();
        DeleteAll<kxMPLobby>();
        // The cars are gathered before the first one is removed, since removing an entity changes
        // the container this loop walks through.
        std::vector<kxEntity*> cars;
        for (const auto& [id, entity] : scene.GetEntities())
            if (entity->GetTypeId() == kxCar::TypeId)
                cars.push_back(entity);
        for (kxEntity* car : cars)
        {
            scene.RemoveEntity(car);
            delete car;
        }
        ClearVehicleCatalogue();
    }
    template <typename Kind>
    void DeleteAll()
    {
        // Same two steps as for the cars: find, then delete, so the loop never walks a container
        // that is being changed. The dynamic_cast also finds derived classes, such as a
        // kxHumanDriver when asked for kxDriver.
        std::vector<kxEntity*> found;
        for (const auto& [id, entity] : scene.GetEntities())
            if (dynamic_cast<Kind*>(entity))
                found.push_back(entity);
        for (kxEntity* entity : found)
            scene.DeleteEntity(entity);
    }
    // Throws when fewer than i + 1 cars were created, and gives null when the id no longer leads
    // to a car.
    kxCar* Car(size_t i) { return dynamic_cast<kxCar*>(scene.Find(node.GetCreatedCars().at(i))); }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxPhysicsWorld physics;
    kxCarServices services;
    ScopedMissionHost host;
    missionmaker::MissionGraph graph;
    // This reference and the node below are initialised from graph, so they have to stay declared
    // after it.
    kxScene& scene = graph.GetScene();
    kxMPCreateCar& node = graph.Add<kxMPCreateCar>();
    kxMPLobby* lobby = nullptr;
};

TEST_F(MultiplayerFixture, EachPlayerGetsACarAtTheStartPointsInTurn)
{
    Trigger(node, lobby->GetId());
    ASSERT_EQ(node.GetCreatedCars().size(), 4u);
    EXPECT_EQ(node.GetLobbyName(), kxString("Friday"));
    const float expectedX[] = {100.0f, 200.0f, 300.0f, 100.0f}; // the fourth starts at the first again
    const char* const vehicles[] = {"Hatch", "Muscle", "Police", "Hatch"};
    for (size_t i = 0; i < 4; ++i)
    {
        kxCar* car = Car(i);
        ASSERT_NE(car, nullptr);
        EXPECT_NEAR(car->GetPosition().x, expectedX[i], 1.0f) << i;
        EXPECT_EQ(car->GetDesc()->name, kxString(vehicles[i])) << i;
        EXPECT_EQ(car->GetNameLabel(), lobby->players[i].name);
        // This machine's player drives at the keys; the others' cars follow their owners.
        const bool local = lobby->players[i].id == 2;
        EXPECT_EQ(dynamic_cast<kxHumanDriver*>(car->GetDriver()) != nullptr, local) << i;
        // The local car keeps owner key 0, the others carry their player's id: here 1, 0, 3 and 4.
        EXPECT_EQ(car->GetOwnerClientKey(), local ? 0 : lobby->players[i].id) << i;
    }
}

TEST_F(MultiplayerFixture, OnlyTheLobbyStartsAMatchAndAtMost32PlayersGetCars)
{
    // A start point is a real entity in the scene but no lobby, so the trigger must create
    // nothing.
    Trigger(node, node.startNodes[0]);
    EXPECT_TRUE(node.GetCreatedCars().empty());
    // The four players stay and 36 copies are added, which makes 40; the last 8 get no car.
    lobby->players.resize(40, {9, u"Many", u"Hatch"});
    Trigger(node, lobby->GetId());
    EXPECT_EQ(node.GetCreatedCars().size(), 32u);
}

TEST_F(MultiplayerFixture, AWreckComesBackAfterFourSeconds)
{
    // Leaves Ann and Bob, so car 1 is Bob's and belongs to the second start point, at x 200.
    lobby->players.resize(2);
    Trigger(node, lobby->GetId());
    kxCar* car = Car(1);
    // Far from the start points, so the position check at the end proves that the car was moved
    // back and not just repaired.
    car->PlaceAt({5000.0f, 10.0f, 5000.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {});
    car->SetHealth(0.0f);
    // Exactly four seconds are not enough; the wreck returns when the time goes past them, here at
    // 4.1.
    float tick = 4.0f;
    node.HandleMessage(kxUpdate_Type().id, &tick, sizeof tick, 0);
    EXPECT_EQ(car->GetHealth(), 0.0f) << "not yet";
    tick = 0.1f;
    node.HandleMessage(kxUpdate_Type().id, &tick, sizeof tick, 0);
    EXPECT_EQ(car->GetHealth(), car->GetMaxHealth());
    EXPECT_NEAR(car->GetPosition().x, 200.0f, 1.0f) << "car 1 at start point 1";
}

TEST_F(MultiplayerFixture, ActionsChangeScoresAndEndTheMatchWithTheTable)
{
    RecordingMenus menus;
    kxMPCreateCar& other = graph.Add<kxMPCreateCar>();
    kxMPScoreMenu& menu = graph.Add<kxMPScoreMenu>();
    menu.listedNodes = {node.GetId()};
    kxMPAction& add = graph.Add<kxMPAction>();
    add.value = 5;
    // With targets listed, the record goes to both nodes whoever triggers the action, so both
    // scores become 5.
    add.targets = {node.GetId(), other.GetId()};
    Trigger(add, 0);
    kxMPAction& subtract = graph.Add<kxMPAction>();
    subtract.action = 1;
    subtract.value = 2;
    // Takes 2 from the sender's score alone: other goes from 5 to 3 while node stays at 5.
    Trigger(subtract, other.GetId()); // no targets: the sender
    EXPECT_EQ(node.GetScore(), 5);
    EXPECT_EQ(other.GetScore(), 3);

    kxRenderPass pass;
    pass.pass = 31;
    menu.HandleMessage(kxRender_Type().id, &pass, sizeof pass, 0);
    EXPECT_TRUE(host.drawn.empty()) << "no match over, no Tab";

    // A node without an answer hands the record to its subjects: the score menu ends the match.
    RecordingNode& subjects = graph.Add<RecordingNode>();
    subjects.subjects = {menu.GetId()};
    // The sender is now a plain recording node that keeps no score. Its subject is the menu, which
    // takes the record as the end of the match.
    Trigger(subtract, subjects.GetId());
    EXPECT_TRUE(menu.IsMatchOver());
    menu.HandleMessage(kxRender_Type().id, &pass, sizeof pass, 0);
    EXPECT_TRUE(host.drawn.empty()) << "one listed node draws nothing";
    menu.listedNodes.push_back(other.GetId());
    menu.HandleMessage(kxRender_Type().id, &pass, sizeof pass, 0);
    // Two texts for each listed node, in the order of the list, the second being its score: 5 for
    // node, 3 for other.
    EXPECT_EQ(host.drawn, (std::vector<std::string>{"", "5", "", "3"}));

    // The menus are called between 9.5 and 10.5 seconds after the match ends. The third update, at
    // 11.5, checks that it happens once and not again on later updates.
    float tick = 9.5f;
    menu.HandleMessage(kxUpdate_Type().id, &tick, sizeof tick, 0);
    EXPECT_EQ(menus.left, 0);
    tick = 1.0f;
    menu.HandleMessage(kxUpdate_Type().id, &tick, sizeof tick, 0);
    menu.HandleMessage(kxUpdate_Type().id, &tick, sizeof tick, 0);
    EXPECT_EQ(menus.left, 1);
}

// Writes the missions to the temporary folder and reads the deathmatch into the fixture's scene,
// next to the fixture's own lobby and match node.
TEST_F(MultiplayerFixture, TheShippedMatchStartsACarForEveryPlayerOnceTheMissionStarts)
{
    ASSERT_TRUE(missionmaker::WriteRushMissions(folder.Path()));
    const ReadNodes read(scene);
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, folder.Read("Scripts/Deathmatch.kxScript"), roots));
    ASSERT_EQ(roots.size(), 3u);
    // The order of the roots matters: the match is the second and the score table the third. The
    // casts fail if the mission is written in another order.
    auto* match = dynamic_cast<kxMPCreateCar*>(scene.Find(roots[1]));
    ASSERT_NE(match, nullptr);
    // The mission brings four start points of its own; the fixture's three belong to the other
    // match node.
    EXPECT_EQ(match->startNodes.size(), 4u);
    // As the game starts a mission: the roots hear a trigger from nobody, then the pre-cache
    // call goes round, and the lobby starts the match.
    for (int32_t id : roots)
        Trigger(*scene.Find(id), 0);
    EXPECT_TRUE(match->GetCreatedCars().empty()) << "only the lobby starts a match";
    uint8_t now = 0;
    scene.Broadcast(kxTriggerPreCache_Type().id, &now, sizeof now, 0);
    ASSERT_EQ(match->GetCreatedCars().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        auto* car = dynamic_cast<kxCar*>(scene.Find(match->GetCreatedCars()[i]));
        ASSERT_NE(car, nullptr) << i;
        // The names are compared with the fixture's lobby, so the match has to take its players
        // from there.
        EXPECT_EQ(car->GetNameLabel(), lobby->players[i].name) << i;
    }
    auto* scores = dynamic_cast<kxMPScoreMenu*>(scene.Find(roots[2]));
    ASSERT_NE(scores, nullptr);
    // The table has to list the match by the id it got in this scene.
    EXPECT_EQ(scores->listedNodes, std::vector<int32_t>{match->GetId()});
}

TEST(EntityCacheTest, CollectsTheSendersSubjectsUntilReset)
{
    missionmaker::MissionGraph graph;
    kxEntityCache& cache = graph.Add<kxEntityCache>();
    RecordingNode& sender = graph.Add<RecordingNode>();
    sender.subjects = {7, 8};
    Trigger(cache, sender.GetId());
    // A second trigger from the same sender adds its subjects again: the cache appends and keeps
    // duplicates.
    Trigger(cache, sender.GetId());
    // The 99 shows that asking replaces what the vector held; it must not be left in the answer.
    std::vector<int32_t> answer = {99};
    GetTriggerTargets(&graph.GetScene(), cache.GetId(), answer, 0);
    EXPECT_EQ(answer, (std::vector<int32_t>{7, 8, 7, 8}));
    uint8_t flag = 0;
    cache.HandleMessage(kxTriggerReset_Type().id, &flag, 1, 0);
    // The vector still holds the four ids from the first question, so an empty answer also proves
    // that it is cleared when there is nothing to report.
    GetTriggerTargets(&graph.GetScene(), cache.GetId(), answer, 0);
    EXPECT_TRUE(answer.empty());
}

} // namespace
