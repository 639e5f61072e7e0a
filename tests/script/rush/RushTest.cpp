// The Rush mode's nodes: racer slots applying racer descriptions to create-car nodes and
// labelling the cars, the start's drivers and countdown, and the end node's changes to the
// player's progress.
#include "script/rush/RushCreatePlayer.h"
#include "script/rush/RushEndGame.h"
#include "script/rush/RushStart.h"

#include "engine/physics/PhysicsWorld.h"
#include "script/ScriptParameter.h"
#include "script/spawn/CreateCar.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/RushMissions.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/drivers/RaceDriver.h"
#include "vehicles/drivers/RemoteDriver.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

namespace
{

// The sample vehicles, a bare physics world for the cars, the mission graph's scene as the game
// scene, and racer descriptions registered as the game's start registers them.
struct RushFixture : ::testing::Test
{
    // The catalogue, the car services and the player list are global state, so each test sets them
    // up here. The list is emptied on the way in as well as on the way out, so ids left by an
    // earlier test cannot be matched against this test's slots.
    RushFixture()
    {
        LoadSampleVehicles(folder);
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        services.physics = &physics;
        SetGameCarServices(&services);
        GlobalPlayerList().clear();
    }
    ~RushFixture() override
    {
        // This body runs before any member is destroyed, so the scene and the physics world still
        // exist while the drivers, racers and cars are taken down.
        SetGameCarServices(nullptr);
        // Drivers, then players and racers, then the cars (which take their own parts along).
        DeleteAll<kxDriver>();
        DeleteAll<kxPlayer>();
        DeleteAll<kxRushCreatePlayerParameter>();
        std::vector<kxEntity*> cars;
        // The cars are gathered first and removed in a second loop, because removing an entity
        // while walking the scene's map could invalidate the iterator.
        for (const auto& [id, entity] : scene.GetEntities())
            if (entity->GetTypeId() == kxCar::TypeId)
                cars.push_back(entity);
        for (kxEntity* car : cars)
        {
            scene.RemoveEntity(car);
            delete car;
        }
        GlobalPlayerList().clear();
        ClearVehicleCatalogue();
    }

    // Builds a racer description, puts it in the scene and appends its id to the global player
    // list. The car is "Hatch" while Slot() gives its node "Muscle", so a test can tell from the
    // node's carName whether the racer's choice was applied.
    kxRushCreatePlayerParameter& Racer(const char* name, bool computer, bool local = true)
    {
        auto* racer = new kxRushCreatePlayerParameter();
        racer->name = name;
        racer->displayName = kxString("Shown ") + kxString(name);
        racer->carName = u"Hatch";
        racer->skinIndex = 1;
        racer->automaticGearbox = 0;
        racer->computerRacer = computer ? 1 : 0;
        racer->local = local ? 1 : 0;
        racer->clientKey = 7;
        scene.AddEntity(racer);
        GlobalPlayerList().push_back(racer->GetId());
        return *racer;
    }
    // A racer slot linked to a create-car node of the vehicle.
    kxRushCreatePlayer& Slot(const char* name, kxCreateCar*& car)
    {
        // The node goes back through the reference parameter because the tests inspect its fields
        // and its created cars, while the slot that is returned is what they trigger.
        car = &graph.Add<kxCreateCar>();
        car->carName = u"Muscle";
        // Each on a grid place of its own: a car is not made inside another.
        car->position = {100.0f * float(m_gridPlaces++), 0.0f, 0.0f};
        // The slot finds its racer by this name and its car node through the link, so both must be
        // in place before the slot is triggered.
        kxRushCreatePlayer& slot = graph.Add<kxRushCreatePlayer>();
        slot.name = name;
        missionmaker::MissionGraph::Link(slot, *car);
        return slot;
    }
    kxCar* Car(int32_t id) { return dynamic_cast<kxCar*>(scene.Find(id)); }
    template <typename Kind>
    void DeleteAll()
    {
        // Matches by dynamic_cast, so DeleteAll<kxDriver>() also takes human, race and remote
        // drivers. Ids are not deleted during the walk, for the same reason as with the cars in
        // the destructor.
        std::vector<kxEntity*> found;
        for (const auto& [id, entity] : scene.GetEntities())
            if (dynamic_cast<Kind*>(entity))
                found.push_back(entity);
        for (kxEntity* entity : found)
            scene.DeleteEntity(entity);
    }

    kxTempFolder folder;
    // Declared after the folder it refers to, so it is constructed after the folder and destroyed
    // before it.
    kxDataRootScope root{folder};
    kxPhysicsWorld physics;
    kxCarServices services;
    ScopedMissionHost host;
    Journal journal; // of the recording nodes, which go with the graph
    missionmaker::MissionGraph graph;
    // Bound to the scene inside graph, so it has to stay declared below graph: members are
    // initialised in declaration order.
    kxScene& scene = graph.GetScene();
    int m_gridPlaces = 0;
};

TEST_F(RushFixture, ASlotAppliesItsRacerToTheCreateCarNodesAndLabelsTheCar)
{
    const kxRushCreatePlayerParameter& racer = Racer("Player 1", false);
    kxCreateCar* carNode = nullptr;
    kxRushCreatePlayer& slot = Slot("Player 1", carNode);
    Trigger(slot, kxRushCreatePlayer::kOutsideSender);

    // One trigger of the slot has already run the linked create-car node, with no separate trigger
    // of that node.
    ASSERT_EQ(carNode->GetCreatedCars().size(), 1u);
    EXPECT_EQ(carNode->carName, kxString("Hatch")) << "the racer's car";
    EXPECT_EQ(carNode->skinIndex, 1);
    EXPECT_EQ(carNode->automaticGearbox, 0);
    // A human racer gets 0 here; the computer racer in the next test gets 1.
    EXPECT_EQ(carNode->gentleContact, 0);
    EXPECT_EQ(carNode->headlightsOn, 1);
    kxCar* car = Car(carNode->GetCreatedCars().front());
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetRacerParameterId(), racer.GetId());
    EXPECT_EQ(car->GetNameLabel(), kxString("Shown Player 1"));
    EXPECT_EQ(car->GetOwnerClientKey(), 7);
    std::vector<int32_t> subjects;
    // Asked for its trigger targets, the slot answers with the car that its linked node made, not
    // with that node's id.
    GetTriggerTargets(&scene, slot.GetId(), subjects, 0);
    EXPECT_EQ(subjects, std::vector<int32_t>{car->GetId()});
}

TEST_F(RushFixture, OnlyRacersOfTheExactNameAndAllowedKindTakeASlot)
{
    Racer("player 1", false);
    Racer("Player 2", true);
    kxCreateCar* caseNode = nullptr;
    // The racer is registered as "player 1" and the slot asks for "Player 1". With no match the
    // linked node is not run, so not even its own "Muscle" is made.
    Trigger(Slot("Player 1", caseNode), kxRushCreatePlayer::kOutsideSender);
    EXPECT_TRUE(caseNode->GetCreatedCars().empty()) << "names differing in case do not match";

    kxCreateCar* refusedNode = nullptr;
    kxRushCreatePlayer& refusing = Slot("Player 2", refusedNode);
    // The name matches this time, so the computer flag is the one thing that keeps the racer out.
    refusing.allowComputerRacers = 0;
    Trigger(refusing, kxRushCreatePlayer::kOutsideSender);
    EXPECT_TRUE(refusedNode->GetCreatedCars().empty());

    // A computer racer keeps the slot's car when the slot does not take the racer's, and is
    // labelled with the slot's text.
    kxCreateCar* computerNode = nullptr;
    kxRushCreatePlayer& computer = Slot("Player 2", computerNode);
    // With this at 0 the racer's "Hatch" is not copied over the node's "Muscle". The label comes
    // from nameTextKey instead of the racer's displayName, and the test host resolves key 60070 to
    // "text 60070".
    computer.useRacersCar = 0;
    computer.nameTextKey = 60070;
    Trigger(computer, kxRushCreatePlayer::kOutsideSender);
    ASSERT_EQ(computerNode->GetCreatedCars().size(), 1u);
    EXPECT_EQ(computerNode->carName, kxString("Muscle"));
    EXPECT_EQ(computerNode->gentleContact, 1);
    EXPECT_EQ(Car(computerNode->GetCreatedCars().front())->GetNameLabel(), kxString("text 60070"));
}

TEST_F(RushFixture, TheStartDrivesEachCarByItsRacerAndHoldsThemUntilTheOff)
{
    // One racer for each kind of driver: local human, computer, and a human who is not local. The
    // start picks the driver class from these flags.
    Racer("Player 1", false);
    Racer("Player 2", true);
    Racer("Player 3", false, false);
    kxRushStart& start = graph.Add<kxRushStart>();
    for (const char* name : {"Player 1", "Player 2", "Player 3"})
    {
        kxCreateCar* carNode = nullptr;
        Trigger(Slot(name, carNode), kxRushCreatePlayer::kOutsideSender);
        // The start is given the create-car nodes, not the slots. Each slot is triggered first, so
        // the cars already exist and carry their racer's id when the start looks for them.
        start.racerNodes.push_back(carNode->GetId());
    }
    Trigger(start, 0);

    ASSERT_EQ(start.GetDrivers().size(), 3u);
    // Drivers are listed in the order of racerNodes, which is why index 0, 1 and 2 can be checked
    // against Player 1, 2 and 3.
    kxEntity* human = scene.Find(start.GetDrivers()[0]);
    kxEntity* computer = scene.Find(start.GetDrivers()[1]);
    kxEntity* remote = scene.Find(start.GetDrivers()[2]);
    ASSERT_TRUE(dynamic_cast<kxHumanDriver*>(human));
    ASSERT_TRUE(dynamic_cast<kxRaceDriver*>(computer));
    ASSERT_TRUE(dynamic_cast<kxRemoteDriver*>(remote));
    for (kxEntity* driver : {human, computer, remote})
        EXPECT_FALSE(static_cast<kxDriver*>(driver)->IsEnabled());

    // A driver gone during the countdown is skipped at the off.
    scene.DeleteEntity(remote);
    // The countdown begins at 3.0, so one tick of 3.0 brings it to 0 and enables the drivers. The
    // start keeps ids, and the id of the deleted driver no longer finds an entity; the remote
    // pointer must not be used from here on.
    Update(start, 3.0f);
    EXPECT_TRUE(static_cast<kxDriver*>(human)->IsEnabled());
    EXPECT_TRUE(static_cast<kxDriver*>(computer)->IsEnabled());
}

TEST_F(RushFixture, TheCountdownPlaysEachSecondAndStartsOnce)
{
    kxRushStart& start = graph.Add<kxRushStart>();
    RecordingNode& next = graph.Add<RecordingNode>(&journal, kxString("next"));
    missionmaker::MissionGraph::Link(start, next);
    Trigger(start, 0);

    struct Step
    {
        float tick;
        std::vector<std::string> sounds;
        // A running total, since the journal is not cleared between steps: the 1 in the last row
        // means that the links did not fire a second time.
        size_t fired;
    };
    // A long tick plays every second it passes in one update; the start waits for 0.
    const Step steps[] = {
        {0.25f, {"3.WAV"}, 0},
        {2.25f, {"2.WAV", "1.WAV"}, 0},
        {0.25f, {}, 0},
        {0.25f, {"0.WAV"}, 1},
        {0.5f, {}, 1},
    };
    // From 3.0 the steps leave 2.75, 0.5, 0.25, 0 and -0.5. The second passes both 2 and 1 and so
    // plays two sounds, the third passes no whole second, and the fourth reaches 0, where the last
    // sound and the links come together.
    for (const Step& step : steps)
    {
        // Cleared before each update so that the comparison sees the sounds of this step alone.
        host.sounds.clear();
        Update(start, step.tick);
        EXPECT_EQ(host.sounds, step.sounds) << "tick " << step.tick;
        EXPECT_EQ(journal.size(), step.fired) << "tick " << step.tick;
    }

    kxRushStart& late = graph.Add<kxRushStart>();
    Trigger(late, 0);
    host.sounds.clear();
    // A first update of 2.5 takes 3.0 to 0.5, so the opening sound is played too, and in counting
    // order, although 3, 2 and 1 all fall within the same tick.
    Update(late, 2.5f);
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"3.WAV", "2.WAV", "1.WAV"}));
}

TEST_F(RushFixture, StartNowGoesAtOnceWithoutSounds)
{
    kxRushStart& start = graph.Add<kxRushStart>();
    missionmaker::MissionGraph::Link(start, graph.Add<RecordingNode>(&journal, kxString("next")));
    // The links fire inside this call, with neither a trigger nor an update before it.
    start.StartNow();
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_EQ(kxRushStart::CountdownTextKey(start.GetCountdown()), 60003);
}

TEST(RushStartTest, TheTextFollowsTheCountdown)
{
    // Above 0 the key is 60000 plus the whole seconds left, so 2.5 gives 60002 and 0.5 gives
    // 60000. Key 60003 serves twice: at 3.0 and again from 0.0 down to at least -0.5. By -1.0 the
    // text has gone, which is key 0.
    const std::pair<float, int32_t> cases[] = {
        {3.0f, 60003}, {2.5f, 60002}, {1.5f, 60001}, {0.5f, 60000},
        {0.0f, 60003}, {-0.5f, 60003}, {-1.0f, 0},   {-3.0f, 0},
    };
    for (const auto& [countdown, key] : cases)
        EXPECT_EQ(kxRushStart::CountdownTextKey(countdown), key) << countdown;
}

TEST(RushNodesTest, FieldsSurviveTheMissionFileAndOldFilesKeepDefaults)
{
    missionmaker::MissionGraph graph;
    kxRushCreatePlayer& slot = graph.Add<kxRushCreatePlayer>();
    slot.name = u"Player 3";
    // The values written differ from the defaults where an old file is expected to fall back:
    // useRacersCar is 0 against a default of 1, and nameTextKey is 60071 against 0. A field that
    // was skipped on reading therefore shows.
    slot.allowComputerRacers = 0;
    slot.useRacersCar = 0;
    slot.nameTextKey = 60071;
    kxRushStart& start = graph.Add<kxRushStart>();
    start.racerNodes = {slot.GetId()};
    kxRushEndGame& end = graph.Add<kxRushEndGame>();
    end.respectChange = 5;
    end.moneyChange = -20;
    end.homiesChange = 1;
    end.unlockList = {u"3"};
    end.lockList = {u"1", u"2"};
    missionmaker::MissionGraph::Link(start, slot);
    // Linked second, so the end node is found at index 1 of the start's links after reading.
    missionmaker::MissionGraph::Link(start, end);

    // Version 23 stands for the old files. It lacks useRacersCar, which is read from versions
    // above 23, and nameTextKey, which is read from 32 on; allowComputerRacers is expected back in
    // both passes.
    for (int32_t version : {kxScriptDataVersion, 23})
    {
        OwningScene scene;
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({start.GetId()}, version), roots));
        auto* readStart = dynamic_cast<kxRushStart*>(scene.Find(roots[0]));
        ASSERT_NE(readStart, nullptr);
        ASSERT_EQ(readStart->racerNodes.size(), 1u);
        // The id is looked up in the scene just read, so a reference that does not lead to the
        // slot there fails at this point.
        auto* readSlot = dynamic_cast<kxRushCreatePlayer*>(scene.Find(readStart->racerNodes[0]));
        ASSERT_NE(readSlot, nullptr);
        EXPECT_EQ(readSlot->name, kxString("Player 3"));
        EXPECT_EQ(readSlot->allowComputerRacers, 0);
        EXPECT_EQ(readSlot->useRacersCar, version > 23 ? 0 : 1) << version;
        EXPECT_EQ(readSlot->nameTextKey, version >= 32 ? 60071 : 0) << version;
        auto* readEnd = dynamic_cast<kxRushEndGame*>(scene.Find(readStart->GetLinks()[1]));
        ASSERT_NE(readEnd, nullptr);
        EXPECT_EQ(readEnd->moneyChange, -20);
        EXPECT_EQ(readEnd->unlockList, std::vector<kxString>{u"3"});
        EXPECT_EQ(readEnd->lockList, (std::vector<kxString>{u"1", u"2"}));
    }
}

TEST_F(RushFixture, TheShippedRushMissionRacesThreeAndPaysAtItsEnd)
{
    ASSERT_TRUE(missionmaker::WriteRushMissions(folder.Path()));
    // The names have to equal those of the slots in the written mission, because slots match
    // racers by exact name.
    Racer("Player 1", false);
    Racer("Player 2", true);
    Racer("Player 3", true);
    const ReadNodes read(scene);
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, folder.Read("Scripts/RushDemo.kxScript"), roots));
    ASSERT_FALSE(roots.empty());
    // Triggering the first root is enough: the slots, cars and start all follow from its links.
    Trigger(*scene.Find(roots[0]), 0);

    int cars = 0, ends = 0;
    const kxRushStart* start = nullptr;
    for (const auto& [id, entity] : scene.GetEntities())
    {
        cars += entity->GetTypeId() == kxCar::TypeId ? 1 : 0;
        ends += entity->GetTypeId() == kxRushEndGame::TypeId ? 1 : 0;
        if (auto* found = dynamic_cast<const kxRushStart*>(entity))
            start = found;
    }
    EXPECT_EQ(cars, 3);
    EXPECT_EQ(ends, 2) << "won and lost";
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetDrivers().size(), 3u);
    // No update has run since the trigger, so the countdown still holds its exact starting value
    // and can be compared without a tolerance.
    EXPECT_EQ(start->GetCountdown(), 3.0f);
}

// --- The end node ---

class RecordingRushHost : public kxRushHost
{
public:
    // The end nodes reach the host through this global registration. It lasts as long as the
    // object, so a test creates the host before triggering and keeps one alive at a time.
    RecordingRushHost() { SetRushHost(this); }
    ~RecordingRushHost() override { SetRushHost(nullptr); }
    kxRushProgress ReadProgress() override { return progress; }
    void WriteProgress(const kxRushProgress& written, bool save) override
    {
        // progress follows each write, while saved changes only when the save flag is set.
        // Comparing against saved shows what had been recorded by the time of the save.
        progress = written;
        saves += save ? 1 : 0;
        if (save)
            saved = written;
    }
    bool FindNewlyUnlockedMission(kxRushProgress&, int32_t, int32_t, int32_t) override { return false; }
    void LeaveForMenus() override { ++left; }
    void LoadAndStartScript(const kxString& path) override { loaded.push_back(path); }
    // Answers for the current mission; a test sets playOnce to choose whether a win can be
    // rewarded again.
    bool IsPlayOnce() override { return playOnce; }

    kxRushProgress progress;
    kxRushProgress saved; // as the settings file holds it
    int saves = 0;
    int left = 0;
    std::vector<kxString> loaded;
    bool playOnce = false;
};

TEST(RushEndGameTest, TheMissionsChangesReachTheProfile)
{
    struct Case
    {
        const char* what;
        int32_t respect, money, prologue; // the profile before
        int32_t respectChange, moneyChange, homiesChange;
        int32_t wantRespect, wantMoney, wantWon;
        size_t wantRecords;
    };
    // In the first row respect goes 30 - 50 = -20 and is held at 0, while money goes 500 - 100 =
    // 400. It still counts as won, because a change that is not zero marks a completed mission
    // even when it is a loss of points. With no changes a record is kept but missionsWon stays at
    // 0.
    const Case cases[] = {
        {"respect never below 0, money unclamped", 30, 500, 1, -50, -100, 2, 0, 400, 1, 1},
        {"no change: no completed mission", 30, 500, 1, 0, 0, 0, 30, 500, 0, 1},
        {"before the prologue: no count, no record", 30, 500, 0, 10, 10, 1, 40, 510, 0, 0},
    };
    for (const Case& c : cases)
    {
        ScopedMissionHost mission;
        RecordingRushHost host;
        host.progress.respect = c.respect;
        host.progress.money = c.money;
        host.progress.prologueDone = static_cast<uint8_t>(c.prologue);
        kxRushEndGame end;
        end.respectChange = c.respectChange;
        end.moneyChange = c.moneyChange;
        end.homiesChange = c.homiesChange;
        // Sender 1 is the pass that goes back to the menus; these profiles keep money above 0, so
        // no game over comes into it.
        Trigger(end, 1);
        EXPECT_EQ(host.progress.respect, c.wantRespect) << c.what;
        EXPECT_EQ(host.progress.money, c.wantMoney) << c.what;
        EXPECT_EQ(host.progress.homies, c.homiesChange) << c.what;
        EXPECT_EQ(host.progress.missionsWon, c.wantWon) << c.what;
        EXPECT_EQ(host.progress.raceRecords.size(), c.wantRecords) << c.what;
        // Also holds for the row that began with 0: the node sets the flag itself, yet the record
        // is decided by the value from before.
        EXPECT_EQ(host.progress.prologueDone, 1) << c.what;
        EXPECT_EQ(host.left, 1) << c.what;
        EXPECT_TRUE(host.loaded.empty()) << c.what;
    }
}

TEST(RushEndGameTest, ALossThenAWinAreBothInTheSavedRecords)
{
    ScopedMissionHost mission; // its mission is "Race"
    RecordingRushHost host;
    host.progress.money = 100;
    host.progress.prologueDone = 1;
    kxRushEndGame lost;
    kxRushEndGame won;
    won.respectChange = 10;
    won.moneyChange = 50;

    // Its change fields are left at their defaults, which makes this the loss. The profile carries
    // over to the second trigger, so the records are appended in the order played.
    Trigger(lost, 1);
    Trigger(won, 1);
    // Read from saved, not from progress: the win's record must be added before the profile is
    // saved, or this list would be one short.
    ASSERT_EQ(host.saved.raceRecords.size(), 2u);
    EXPECT_EQ(host.saved.raceRecords[0].won, 0u);
    EXPECT_EQ(host.saved.raceRecords[1].won, 1u);
    EXPECT_EQ(host.saved.raceRecords[1].mission, kxString(u"Race"));
    EXPECT_EQ(host.saved.missionsWon, 1);
}

TEST(RushEndGameTest, RunningOutOfMoneyResetsTheProfileAndLoadsTheGameOver)
{
    ScopedMissionHost mission;
    RecordingRushHost host;
    host.progress.respect = 80;
    host.progress.money = 500;
    host.progress.prologueDone = 1;
    host.progress.unlockedCars = {u"Hatch"};
    kxRushEndGame end;
    // 500 - 1000 is below 0, so the profile is broke. That resets it as a whole: respect falls
    // from 80 to 0 although this node has no respectChange.
    end.moneyChange = -1000;

    Trigger(end, 1);
    EXPECT_TRUE(host.loaded.empty()) << "a peer's pass never loads the game over";
    EXPECT_EQ(host.progress.money, 0);
    EXPECT_EQ(host.progress.respect, 0);

    // The first pass has already wiped the profile, so it is filled again to give the second pass
    // something to reset.
    host.progress.money = 500;
    host.progress.prologueDone = 1;
    host.progress.unlockedCars = {u"Hatch"};
    Trigger(end, 1234);
    EXPECT_EQ(host.loaded, std::vector<kxString>{u"Scripts\\GameOver.kxScript"});
    EXPECT_EQ(host.progress.money, 0);
    EXPECT_TRUE(host.progress.unlockedCars.empty());
    // A reset leaves the prologue flag at 0, unlike an ordinary ending, which sets it to 1.
    EXPECT_EQ(host.progress.prologueDone, 0);
    EXPECT_EQ(host.left, 1) << "only the first trigger went back to the menus";
}

TEST(RushEndGameTest, ANetworkGameGoesBackToItsLobbyWhateverTheMoney)
{
    // Both kinds of sender are tried because outside a session 1234 would load the game over, as
    // the test before shows.
    for (const int32_t sender : {0, 1234})
    {
        ScopedMissionHost mission;
        mission.hasClient = true;
        RecordingRushHost host;
        host.progress.money = 500;
        host.progress.prologueDone = 1;
        kxRushEndGame end;
        end.moneyChange = -1000;
        Trigger(end, sender);
        EXPECT_TRUE(host.loaded.empty()) << "sender " << sender << ": no game over in a session";
        EXPECT_EQ(host.left, 1) << "sender " << sender;
        EXPECT_EQ(host.progress.money, 0) << "the broke profile still starts again";
    }
}

TEST(RushEndGameTest, AWonPlayOnceMissionPaysNothingAndUnlockingRepeats)
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    LoadSampleVehicles(folder);
    // The expected number is counted from the sample catalogue, so the test keeps working when
    // vehicles are added. The entries of unlockList and lockList are vehicle class numbers written
    // as text, here "1".
    const size_t classOne = static_cast<size_t>(std::count_if(
        GetVehicleCatalogue().begin(), GetVehicleCatalogue().end(),
        [](const auto& desc) { return desc->numbers.vehicleClass == 1; }));
    // Without a vehicle of class 1 the checks on unlockedCars would compare empty lists and prove
    // nothing.
    ASSERT_GT(classOne, 0u);

    ScopedMissionHost mission; // its mission is "Race"
    RecordingRushHost host;
    host.progress.money = 100;
    host.progress.prologueDone = 1;
    host.playOnce = true;
    kxRushEndGame end;
    end.moneyChange = 50;
    end.unlockList = {u"1"};
    Trigger(end, 1);
    EXPECT_EQ(host.progress.money, 150);
    EXPECT_EQ(host.progress.unlockedCars.size(), classOne);
    // The first win is now in raceRecords, which is how the mission is known to have been won.
    // Money stays at 150 and no cars are added, but the record is still written.
    Trigger(end, 1);
    EXPECT_EQ(host.progress.money, 150) << "won once: no rewards";
    EXPECT_EQ(host.progress.raceRecords.size(), 2u) << "a record every time";
    EXPECT_EQ(host.progress.unlockedCars.size(), classOne);

    host.playOnce = false;
    // With playOnce off the rewards are paid again, and the class is appended to a list that
    // already has it, giving 2 * classOne entries.
    Trigger(end, 1);
    EXPECT_EQ(host.progress.unlockedCars.size(), 2 * classOne) << "appended again, names already listed or not";
    end.unlockList.clear();
    end.lockList = {u"1"};
    Trigger(end, 1);
    // Locking takes out each copy of a name, not just the first, so the doubled list ends up
    // empty.
    EXPECT_TRUE(host.progress.unlockedCars.empty());
    // This test does not use the fixture, so it has to empty the global catalogue itself.
    ClearVehicleCatalogue();
}

} // namespace
