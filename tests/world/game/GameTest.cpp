/*
 * Follows a script game through its life inside the game screen: the rig creates it, Restart reads
 * its script, StartScript triggers the root nodes, and a reset or Destroy removes it. The rig's
 * script and service recorders list the reads, node events and calls that each stage causes, and
 * the tests compare those lists. A reference to a game is dead once the game is removed, so the
 * tests keep its id and ask the scene for that instead. Separate tests cover helper lookup,
 * commands, putting a car back on the road, placing a character and a tank that takes messages
 * without acting on them.
 */
#include "tests/world/GameTestSupport.h"

#include "engine/files/FileSource.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/physics/PhysicsShapes.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tools/worldmaker/WorldWriter.h"
#include "world/game/Tank.h"

#include <gtest/gtest.h>

namespace
{

// The game screen's world read from a file that holds only these mission helpers.
struct HelperWorld
{
    // The helpers go through the world file: written to the temporary folder here and read back by
    // LoadAll. The members folder and root are built before this body runs, so the data root is in
    // place when the world loads.
    explicit HelperWorld(GameRig& rig, std::vector<worldmaker::MissionHelperRecord> helpers)
    {
        worldmaker::WorldFile file;
        file.missionHelpers = std::move(helpers);
        folder.Write("Maps/World.KXW", worldmaker::MakeWorldFile(file));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        rig.screen.GetWorld().LoadAll();
    }
    // Must stay above root, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse.
    kxTempFolder folder;
    kxDataRootScope root{folder};
};

// The search starts at index start, ignores case and returns the index after the match, which is
// the start for the next search, or -1. The suffix is what follows the prefix in the name. The
// direction is the first point minus the second, at length 1: (10, 0, 0) - (10, 0, 5) = (0, 0, -5)
// gives (0, 0, -1). Where both points are equal there is no direction to take, and (0, 0, 1) is
// the answer.
TEST(Game, MissionHelpersAreFoundByPrefixOneAfterAnother)
{
    kxNullVideo video;
    GameRig rig(false, &video);
    HelperWorld world(rig, {{"PARKED01", {10, 0, 0}, {10, 0, 5}},
                            {"PARKED02", {20, 0, 0}, {20, 0, -5}},
                            {"PARKING", {30, 0, 0}, {31, 0, 0}},
                            {"SAMEPLACE", {4, 4, 4}, {4, 4, 4}}});
    ASSERT_EQ(rig.screen.GetWorld().GetMissionHelpers().size(), 4u);
    kxScriptGame& game = rig.StartGame();

    struct Case
    {
        const char* prefix;
        int32_t start;
        int32_t next;
        const char* suffix;
        kxVector3 position, direction;
    };
    // A value that no helper and no neutral answer has, so an output that was not written can be
    // told from one that was.
    const kxVector3 untouched(7, 7, 7);
    const Case cases[] = {
        {"parked", 0, 1, "01", {10, 0, 0}, {0, 0, -1}},
        {"PARKED", 1, 2, "02", {20, 0, 0}, {0, 0, 1}},
        // Past the last match: nothing is written and nothing is reported.
        {"PARKED", 2, -1, "unchanged", untouched, untouched},
        {"PARK", 2, 3, "ING", {30, 0, 0}, {-1, 0, 0}},
        {"SAME", 0, 4, "PLACE", {4, 4, 4}, {0, 0, 1}},
        // Missing from the start: neutral answers the caller can go on with.
        {"Missing", 0, -1, "Missing", {0, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.prefix << " from " << c.start);
        kxString suffix(u"unchanged");
        kxVector3 position = untouched, aim = untouched, direction = untouched;
        EXPECT_EQ(game.FindMissionHelper(kxString(c.prefix), suffix, position, aim, direction, c.start), c.next);
        EXPECT_EQ(suffix, kxString(c.suffix));
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(direction, c.direction);
    }
}

TEST(Game, AMessageShowsSixSecondsFromItsLastCall)
{
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    kxChannel& update = rig.screen.GetUpdateChannel();
    // Sends only the update message, so the message timer moves by exact amounts without a frame
    // being run.
    const auto advance = [&](float seconds) { update.Broadcast(kxUpdate_Type().id, &seconds, sizeof(seconds), 0); };

    game.ShowMessage(0, u"first");
    advance(1.0f);
    // Replaces the text instead of adding a second message, and starts the six seconds anew.
    game.ShowMessage(3, u"second");
    ASSERT_EQ(game.messages.size(), 1u);
    EXPECT_EQ(game.messages[0].text, kxString("second"));
    EXPECT_EQ(game.messages[0].kind, 3);
    // 6.5 s after the first call but only 5.5 s after the second, so the message is still there.
    // The next half second makes exactly 6, which already counts as over.
    advance(5.5f);
    EXPECT_EQ(game.messages.size(), 1u);
    advance(0.5f);
    EXPECT_TRUE(game.messages.empty());

    // Further messages of the list follow every four seconds.
    game.messages = {{0, u"a"}, {0, u"b"}};
    game.messageTimer = 0.1f;
    advance(0.2f);
    EXPECT_EQ(game.messages.size(), 1u);
    advance(3.9f);
    EXPECT_EQ(game.messages.size(), 1u);
    advance(0.2f);
    EXPECT_TRUE(game.messages.empty());

    game.ShowMessage(0, u"again");
    game.Restart();
    EXPECT_TRUE(game.messages.empty());
}

// Two kinds of reset are set against each other: the broadcast with payload 1 clears messages and
// player starts and gives the game a new player but leaves the game in the scene, while ResetGame
// takes the game out.
TEST(Game, ANewMissionKeepsTheGameAndTheEndOfAGameRemovesIt)
{
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    const int32_t gameId = game.GetId();
    kxPlayerRecord* firstPlayer = game.GetPlayer();
    ASSERT_NE(firstPlayer, nullptr);
    game.playerStarts.push_back({});
    game.ShowMessage(0, u"hello");

    uint8_t newMission = 1;
    rig.screen.GetScene().Broadcast(kxGameReset_Type().id, &newMission, 1, 0);
    EXPECT_EQ(rig.screen.GetScene().Find(gameId), &game);
    // One player from the start of the game and one from the reset. The count shows the change
    // where comparing pointers might not, as a new record can lie at the address of the old one.
    EXPECT_EQ(rig.services.players, 2);
    EXPECT_NE(game.GetPlayer(), nullptr);
    EXPECT_TRUE(game.messages.empty());
    EXPECT_TRUE(game.playerStarts.empty());

    rig.screen.ResetGame();
    EXPECT_EQ(rig.screen.GetScene().Find(gameId), nullptr);
    EXPECT_EQ(rig.screen.GetCurrentGame(), nullptr);
}

// Takes what follows the last backslash and cuts it at its last dot, so Race.old.kxScript keeps
// "Race.old". A name without a dot stays whole, and an empty path gives an empty name.
TEST(ScriptGame, TheScriptNameIsTheFileNameWithoutItsExtension)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Scripts\\Races\\Race_01.kxScript", u"Race_01"},
        {u"Race_02.kxScript", u"Race_02"},
        {u"Scripts\\Mission", u"Mission"},
        // A dot in a folder name is not the extension.
        {u"Scripts\\v1.2\\Race", u"Race"},
        {u"Scripts\\v1.2\\Race.old.kxScript", u"Race.old"},
        {u"", u""},
    };
    for (const auto& [path, name] : cases)
    {
        SCOPED_TRACE(kxString(path).ToNarrow());
        EXPECT_EQ(kxScriptGame::ScriptNameOf(path), kxString(name));
    }
}

TEST(ScriptGame, LoadingResetsTheMissionAndStartingTriggersTheRoots)
{
    GameRig rig;
    kxTempFolder folder;
    kxDataRootScope root{folder};
    folder.Write("Scripts/Race.kxScript", std::vector<uint8_t>{'K', 'X', '2'});
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    // The nodes a load produces come from this list, not from the three bytes written above.
    rig.scripts.nodes = {"start", "finish"};

    kxScriptGame& game = rig.StartGame(u"Scripts\\Race.kxScript");
    // Until Restart the name field still holds the whole path; loading moves the path to
    // scriptPath and leaves the bare name.
    EXPECT_EQ(game.scriptName, kxString("Scripts\\Race.kxScript"));
    game.Restart();
    EXPECT_EQ(game.scriptName, kxString("Race"));
    EXPECT_EQ(game.scriptPath, kxString("Scripts\\Race.kxScript"));
    EXPECT_EQ(rig.services.calls, std::vector<std::string>{"load vehicle catalogue"});
    EXPECT_EQ(rig.scripts.reads, std::vector<std::string>{"Scripts\\Race.kxScript"});
    EXPECT_EQ(rig.services.players, 2); // the reset of the load gave the game a new player

    game.StartScript();
    // All roots are triggered before the first one is precached, not one root after the other.
    EXPECT_EQ(rig.scripts.journal,
              (Journal{"start triggered by 0", "finish triggered by 0", "start precache", "finish precache"}));

    // A missing script: the old nodes are gone and their stale ids trigger nothing.
    rig.scripts.journal.clear();
    game.LoadScript(u"Scripts\\Missing.kxScript");
    EXPECT_EQ(rig.scripts.journal, (Journal{"finish deleted", "start deleted"}));
    // The ids outlive their nodes, so StartScript has to look each one up and pass over those the
    // scene no longer has.
    EXPECT_EQ(game.GetRootIds().size(), 2u);
    rig.scripts.journal.clear();
    game.StartScript();
    EXPECT_TRUE(rig.scripts.journal.empty());
    // One build for each load, including the one whose file was missing.
    EXPECT_EQ(rig.scripts.factoryBuilds, 2);
}

TEST(ScriptGame, OnANetworkClientTheHostRunsTheMission)
{
    for (bool host : {false, true})
    {
        SCOPED_TRACE(host ? "host" : "client");
        // The network scenes outlive the game, as in the program.
        kxClientScene clientScene;
        kxServerScene hostScene;
        GameRig rig;
        kxTempFolder folder;
        kxDataRootScope root{folder};
        folder.Write("Scripts/Race.kxScript", std::vector<uint8_t>{'K', 'X', '2'});
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        rig.scripts.nodes = {"start"};
        // The transports are null: the scene pointers alone make the screen a client or a host
        // here. A host is a client as well, so the client scene is set in both cases.
        rig.screen.SetNetworkClient(nullptr, &clientScene);
        if (host)
            rig.screen.SetNetworkServer(nullptr, &hostScene);

        kxScriptGame& game = rig.StartGame(u"Scripts\\Race.kxScript");
        game.Restart();
        game.StartScript();
        // The host triggers and precaches its single root, which makes two lines. A plain client
        // must leave the script alone, or the mission would run on both sides.
        EXPECT_EQ(rig.scripts.journal.size(), host ? 2u : 0u);
        EXPECT_EQ(static_cast<uint32_t>(clientScene.GetNextIdCounter()), kxScriptGame::kClientIdStart);
        // A participant's own objects are made in the game scene: their ids keep clear of the
        // host's there; the host goes on numbering its own.
        const auto gameNext = static_cast<uint32_t>(rig.screen.GetScene().NextId());
        if (host)
            EXPECT_LT(gameNext, kxScriptGame::kClientIdStart);
        else
            EXPECT_EQ(gameNext, kxScriptGame::kClientIdStart);
        EXPECT_GE(static_cast<uint32_t>(rig.screen.GetScene().NextId()), host ? 0u : kxScriptGame::kClientIdStart);
    }
}

// Each command word mounts one weapon on the player's car, under the next free id of the scene.
// Without a car the command is still known and answers true, but mounts nothing.
TEST(ScriptGame, WeaponCommandsMountOnThePlayersCar)
{
    GameRig rig;
    {
        kxScriptGame& game = rig.StartGame();
        EXPECT_TRUE(rig.screen.ExecuteCommand(u"ROCKET", u""));
        EXPECT_TRUE(rig.services.weapons.empty()); // no car
        game.Destroy();
    }
    TestCar car;
    // Set by hand, because the car is not added to the scene.
    car.scene = &rig.screen.GetScene();
    rig.services.playerCar = &car;
    rig.StartGame();

    const std::pair<const char16_t*, kxWeaponKind> commands[] = {
        {u"AIRSTRIKE", kxWeaponKind::AirStrike}, {u"MISSILE", kxWeaponKind::Missile},
        {u"ROCKET", kxWeaponKind::Rocket},       {u"MINE", kxWeaponKind::Mine},
        {u"FLAMER", kxWeaponKind::Flamer},       {u"MINIGUN", kxWeaponKind::MiniGun},
        {u"ROCK", kxWeaponKind::Rock},
    };
    for (const auto& [word, kind] : commands)
    {
        SCOPED_TRACE(kxString(word).ToNarrow());
        // Read before the command runs, as mounting the weapon uses this id up.
        const int32_t nextId = rig.screen.GetScene().GetNextIdCounter();
        EXPECT_TRUE(rig.screen.ExecuteCommand(word, u""));
        ASSERT_FALSE(rig.services.weapons.empty());
        const auto& mounted = rig.services.weapons.back();
        EXPECT_EQ(mounted.kind, kind);
        EXPECT_TRUE(mounted.local);
        EXPECT_EQ(mounted.id, nextId);
        // The rock is the exception: it is reset once and left in state 0, while the other weapons
        // go to state 1 without a reset.
        EXPECT_EQ(mounted.weapon->state, kind == kxWeaponKind::Rock ? 0 : 1);
        EXPECT_EQ(mounted.weapon->resets, kind == kxWeaponKind::Rock ? 1 : 0);
    }
}

TEST(ScriptGame, TestCommandsAreRegisteredInTestModeAndLeaveWithTheGame)
{
    for (bool testMode : {false, true})
    {
        SCOPED_TRACE(testMode);
        GameRig rig(testMode);
        kxScriptGame& game = rig.StartGame();
        EXPECT_EQ(rig.screen.GetCommands().count(u"LOADSCRIPT"), testMode ? 1u : 0u);
        EXPECT_EQ(rig.screen.GetCommands().count(u"PCPATH"), testMode ? 1u : 0u);
        EXPECT_EQ(rig.screen.GetCommands().count(u"MINIGUN"), 1u);
        // The commands act on the game, so they have to go with it in both modes; one left behind
        // would reach a game that no longer exists.
        game.Destroy();
        EXPECT_EQ(rig.screen.GetCommands().count(u"LOADSCRIPT"), 0u);
        EXPECT_EQ(rig.screen.GetCommands().count(u"MINIGUN"), 0u);
    }
}

TEST(ScriptGame, TestRaceNeedsAVehicleAndStartsFourComputerRacers)
{
    GameRig rig(true);
    rig.StartGame();
    // A marker that no entity here stands for: it survives the first command, which finds no
    // vehicle, and is replaced by four real ids when the race starts.
    GlobalPlayerList() = {12345};

    EXPECT_TRUE(rig.screen.ExecuteCommand(u"PCPATH", u"Race"));
    EXPECT_EQ(GlobalPlayerList(), std::vector<int32_t>{12345}); // nothing happened
    EXPECT_TRUE(rig.scripts.reads.empty());

    rig.services.firstVehicle = u"Scooter1";
    // Drops what was recorded so far, so that the list checked below holds only the calls of the
    // second command.
    rig.services.calls.clear();
    EXPECT_TRUE(rig.screen.ExecuteCommand(u"PCPATH", u"Race"));
    ASSERT_EQ(GlobalPlayerList().size(), 4u);
    for (int32_t id : GlobalPlayerList())
        EXPECT_NE(rig.screen.GetScene().Find(id), nullptr);
    // The third entry has index 2, while the names count from 1, hence "Player 3" and "AI 3".
    auto* third = static_cast<ProbeEntity*>(rig.screen.GetScene().Find(GlobalPlayerList()[2]));
    EXPECT_EQ(third->name, "Player 3/AI 3/Scooter1/ai");
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"clear race node lists", "start race nodes"}));
    EXPECT_EQ(rig.scripts.factoryBuilds, 1); // the file does not exist: nothing is read
    // Removes the racers and empties the global player list, which would otherwise carry their ids
    // into the next test.
    rig.screen.EndGame();
}

TEST(ScriptGame, ACarIsPutBackAtTheNearestRoadNodeWithLinks)
{
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    TestDriver driver;
    TestCar car;
    car.position = kxVector3(0, 0, 0);

    // No road: nothing happens.
    car.driver = &driver;
    game.RespawnCar(car);
    EXPECT_TRUE(driver.places.empty());

    std::vector<RoadNode>& road = rig.screen.GetWorld().GetGraphs().road;
    road.resize(4);
    road[0].position = kxVector3(1, 0, 0); // nearest, but a dead end
    road[1].position = kxVector3(0, 5, 0); // five up counts as fifty across
    road[1].links = {2};
    road[2].position = kxVector3(30, 0, 0);
    road[2].links = {1};
    road[3].position = kxVector3(0, 0, -30); // as far as node 2: the first wins
    road[3].links = {1};
    // By plain distance node 1 would win with 5. With height weighted ten times it counts 50, so
    // nodes 2 and 3 tie at 30 and the lower index is taken.
    game.RespawnCar(car);
    ASSERT_EQ(driver.places.size(), 1u);
    EXPECT_EQ(driver.places[0].first, kxVector3(30, 0, 0));
    EXPECT_EQ(driver.places[0].second, kxQuaternion(0, 0, 0, 1));

    // Without a driver there is nobody to place, so the call changes nothing and the count stays
    // at 1.
    car.driver = nullptr;
    game.RespawnCar(car);
    EXPECT_EQ(driver.places.size(), 1u);
}

class TestCharacter : public kxGameCharacter
{
public:
    kxPhysicsObject& GetCollisionBox() override { return box; }
    kxCharacterPlacement& GetPlacement() override { return state; }
    // PlaceAt is given the point to stand on and lifts the centre by the 2.0 here: a point at y 0
    // puts the box at y 2.
    kxPhysicsBox box{kxVector3(0.5f, 2.0f, 0.5f)};
    kxCharacterPlacement state;
};

TEST(ScriptGame, APlacedCharacterStandsAtRestOnThePoint)
{
    TestCharacter character;
    // Every field is given a value other than its resting one, so that a field PlaceAt forgets
    // shows up in the checks.
    for (float& value : character.state.movement)
        value = 3.0f;
    character.state.firing = 1;
    character.state.shotSpread = 0.5f;
    // A quarter turn about the y axis: sine and cosine of 45 degrees are both about 0.7071.
    const kxQuaternion turned(0.0f, 0.70710677f, 0.0f, 0.70710677f);

    character.PlaceAt(kxVector3(10, 0, 5), turned, 1);

    EXPECT_EQ(character.state.active, 1);
    // The box, the stored position and the camera position must agree from the start, all at the
    // lifted centre and not at the given point.
    EXPECT_EQ(character.box.GetPosition(), kxVector3(10, 2, 5));
    EXPECT_EQ(character.state.position, kxVector3(10, 2, 5));
    EXPECT_EQ(character.state.cameraPosition, kxVector3(10, 2, 5));
    EXPECT_EQ(character.state.orientation, turned);
    EXPECT_FLOAT_EQ(character.state.shotSpread, 0.01f);
    for (float value : character.state.movement)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(character.state.firing, 0);
}

TEST(Tank, TakesPartInTheSceneButDoesNothing)
{
    // Each message type with whether the tank accepts it. HandleMessage must agree with Accepts,
    // returning 1 for the accepted types and 0 for the rest.
    const std::pair<int32_t, bool> types[] = {
        {kxSceneAdd_Type().id, true},        {kxSceneDel_Type().id, true},     {kxUpdate_Type().id, true},
        {kxVisTest_Type().id, true},         {kxRender_Type().id, true},       {kxGameReset_Type().id, false},
        {kxTriggerDestroy_Type().id, false}, {kxFinalUpdate_Type().id, false}, {kxUserInput_Type().id, false},
        {kxDamageMessage_Type().id, false},
    };
    CountingScene scene(1000);
    kxTank tank(nullptr);
    EXPECT_EQ(tank.GetTypeName(), kxString("kxTank"));
    scene.AddEntity(&tank);
    for (const auto& [type, accepted] : types)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(tank.Accepts(type), accepted);
        uint8_t payload[32] = {};
        EXPECT_EQ(tank.HandleMessage(type, payload, sizeof(payload), 0), accepted ? 1 : 0);
    }
    // Neither broadcast may remove the tank, since it accepts neither message; finding it in the
    // scene afterwards proves that.
    uint8_t reset = 0;
    scene.Broadcast(kxGameReset_Type().id, &reset, 1, 0);
    scene.Broadcast(kxTriggerDestroy_Type().id, &reset, 1, 0);
    EXPECT_EQ(scene.Find(tank.GetId()), &tank);
    // The tank is a local declared after the scene and is destroyed first, so it is taken out
    // before that.
    scene.RemoveEntity(&tank);
}

} // namespace
