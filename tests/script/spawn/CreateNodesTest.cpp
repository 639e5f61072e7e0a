// The create-car and driver nodes: building cars and their ids, the peers' message, the
// creator answer, handing a car to the local player, the fields in the mission file, and the
// bounds on the cars a mission makes (never one inside another, however the graph fans out).
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/DummyTrigger.h"

#include "actors/AnimatedDriver.h"
#include "engine/files/FileSource.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "render/MeshInstance.h"
#include "render/ShaderParams.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/AIDriver.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The sample vehicles in the catalogue, a bare physics world for the cars, and the node graph's
// scene as the game scene.
struct CreateNodeFixture : ::testing::Test
{
    CreateNodeFixture()
    {
        LoadSampleVehicles(folder);
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        services.physics = &physics;
        SetGameCarServices(&services);
    }
    ~CreateNodeFixture() override
    {
        SetGameCarServices(nullptr);
        std::vector<kxEntity*> leftovers;
        for (const auto& [id, entity] : scene.GetEntities())
            if (entity->GetTypeId() == kxCar::TypeId || entity->GetTypeId() == kxPlayer::TypeId ||
                entity->GetTypeId() == kxHumanDriver::TypeId)
                leftovers.push_back(entity);
        for (kxEntity* entity : leftovers)
        {
            scene.RemoveEntity(entity);
            delete entity;
        }
        ClearVehicleCatalogue();
    }
    kxCar* Car(int32_t id) { return dynamic_cast<kxCar*>(scene.Find(id)); }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxPhysicsWorld physics;
    kxCarServices services;
    ScopedMissionHost host;
    missionmaker::MissionGraph graph;
    kxScene& scene = graph.GetScene();
};

// The subjects the node answers with, in a list that held another id before the question.
std::vector<int32_t> AnsweredSubjects(kxEntity& node)
{
    std::vector<int32_t> list = {12345}; // replaced, not appended to
    node.HandleMessage(kxGetTriggerTarget_TypeId, &list, int32_t(sizeof list), 0);
    return list;
}

} // namespace

TEST_F(CreateNodeFixture, ACarTakesTwoIdsGetsTheSettingsAndFiresItsLinks)
{
    kxCreateCar& node = graph.Add<kxCreateCar>();
    node.carName = "Muscle";
    node.position = {100.0f, 50.0f, 200.0f};
    node.health = 300.0f;
    node.maxHealth = 400.0f;
    node.headlightsOn = 0;
    node.automaticGearbox = 0;
    RecordingNode& next = graph.Add<RecordingNode>();
    missionmaker::MissionGraph::Link(node, next);

    const int32_t firstId = scene.GetNextIdCounter();
    Trigger(node, 7);
    ASSERT_EQ(node.GetCreatedCars(), (std::vector<int32_t>{firstId}));
    // The next id is the rider's: taken though no rider is made, so the car's horn comes after it.
    EXPECT_EQ(scene.Find(firstId + 1), nullptr);
    EXPECT_GT(scene.GetNextIdCounter(), firstId + 2);
    kxCar* car = Car(firstId);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetDesc()->name, kxString("Muscle"));
    EXPECT_EQ(car->GetHealth(), 300.0f);
    EXPECT_EQ(car->GetMaxHealth(), 400.0f);
    EXPECT_FALSE(car->AreLightsOn());
    EXPECT_FALSE(car->HasAutoGearbox());
    EXPECT_EQ(next.senders, (std::vector<int32_t>{node.GetId()}));

    // An unknown name still builds a catalogue vehicle; the answer keeps only the live cars.
    node.carName = "NoSuchCar";
    node.position.x += 100.0f; // clear of the first car
    Trigger(node, 7);
    ASSERT_EQ(node.GetCreatedCars().size(), 2u);
    const int32_t second = node.GetCreatedCars()[1];
    ASSERT_NE(Car(second), nullptr);
    scene.DeleteEntity(car);
    EXPECT_EQ(AnsweredSubjects(node), (std::vector<int32_t>{second}));
}

TEST_F(CreateNodeFixture, TheMessageBuildsEvenWhenDisabledButNotFromAClientOnTheHost)
{
    kxCreateCar& node = graph.Add<kxCreateCar>();
    node.carName = "Hatch";
    node.Disable();
    Trigger(node, 0);
    EXPECT_TRUE(node.GetCreatedCars().empty());

    kxCreateCarMessage message{0, 5000, 5001};
    node.HandleMessage(kxCreateCarMessage_TypeId, &message, int32_t(sizeof message), 0);
    EXPECT_NE(Car(5000), nullptr);

    kxServerScene hostScene;
    host.serverScene = &hostScene;
    kxCreateCarMessage fromClient{0, 6000, 6001};
    node.HandleMessage(kxCreateCarMessage_TypeId, &fromClient, int32_t(sizeof fromClient), 77);
    EXPECT_EQ(Car(6000), nullptr);
    EXPECT_EQ(node.GetCreatedCars(), (std::vector<int32_t>{5000}));
}

TEST_F(CreateNodeFixture, TheHumanDriverTakesTheSendersLastCar)
{
    kxCreateCar& cars = graph.Add<kxCreateCar>();
    cars.carName = "Hatch";
    kxCreateHumanDriver& driverNode = graph.Add<kxCreateHumanDriver>();
    missionmaker::MissionGraph::Link(cars, driverNode);
    Trigger(cars, 0);
    Trigger(cars, 0); // two cars: the last one is driven

    const int32_t lastCar = cars.GetCreatedCars().back();
    auto* driver = dynamic_cast<kxHumanDriver*>(scene.Find(driverNode.GetDriverId()));
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(driver->GetPlayer(), nullptr);
    EXPECT_EQ(driver->GetPlayer()->GetCarId(), lastCar);
    EXPECT_TRUE(driver->GetPlayer()->IsInCar());
    EXPECT_EQ(Car(lastCar)->GetDriver(), driver);

    // A reset takes the driver away and leaves the car.
    driverNode.HandleMessage(kxTriggerReset_TypeId, nullptr, 0, 0);
    scene.FlushDeletes();
    EXPECT_EQ(scene.Find(driverNode.GetDriverId()), nullptr);
    EXPECT_NE(Car(lastCar), nullptr);
}

// A human-driver node in a ring makes a player and a driver each round: one firing makes what one
// firing may, and says so once.
TEST_F(CreateNodeFixture, AHumanDriverNodeInARingMakesWhatOneFiringMay)
{
    kxCreateCar& cars = graph.Add<kxCreateCar>();
    cars.carName = "Hatch";
    Trigger(cars, 0);
    kxCreateHumanDriver& driverNode = graph.Add<kxCreateHumanDriver>();
    driverNode.sources = {cars.GetId()};
    kxDummyTrigger& back = graph.Add<kxDummyTrigger>();
    missionmaker::MissionGraph::Link(driverNode, back);
    missionmaker::MissionGraph::Link(back, driverNode);

    kxLogCapture log;
    Trigger(driverNode, cars.GetId()); // this one outside the firing its links make
    EXPECT_EQ(CountEntitiesOfTypes(scene, {kxPlayer::TypeId}), 1 + kMaxCreationsPerFiring);
    EXPECT_EQ(CountEntitiesOfTypes(scene, {kxHumanDriver::TypeId}), 1 + kMaxCreationsPerFiring);
    EXPECT_EQ(log.CountContaining(u"kxCreateHumanDriver: node"), 1);
    EXPECT_EQ(log.CountContaining(u"link back to themselves"), 1);
}

// Fired again and again, a human-driver node stops at the game's limit of player records and says
// so once; refused, it leaves the car's driver where it is.
TEST_F(CreateNodeFixture, TheHumanDriversMissionsMakeAreBounded)
{
    kxCreateCar& cars = graph.Add<kxCreateCar>();
    cars.carName = "Hatch";
    Trigger(cars, 0);
    kxCreateHumanDriver& driverNode = graph.Add<kxCreateHumanDriver>();
    kxLogCapture log;
    for (int firing = 0; firing < 2 * kxCreateHumanDriver::kMaxMissionPlayers; ++firing)
        Trigger(driverNode, cars.GetId());
    EXPECT_EQ(CountEntitiesOfTypes(scene, {kxPlayer::TypeId}), kxCreateHumanDriver::kMaxMissionPlayers);
    EXPECT_EQ(log.CountContaining(u"kxCreateHumanDriver: node " + kxString(std::to_string(driverNode.GetId()).c_str()) +
                                  u" makes no player: the game holds 64 players that missions made"),
              1);
    EXPECT_EQ(log.lines.size(), 1u);

    kxCar* car = Car(cars.GetCreatedCars().back());
    ASSERT_NE(car, nullptr);
    const auto* driver = car->GetDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(dynamic_cast<const kxEntity*>(driver), scene.Find(driverNode.GetDriverId()));
    Trigger(driverNode, cars.GetId());
    EXPECT_EQ(car->GetDriver(), driver);
}

TEST_F(CreateNodeFixture, EveryFieldSurvivesTheMissionFile)
{
    kxCreateCar& car = graph.Add<kxCreateCar>();
    car.carName = "Police";
    car.position = {1, 2, 3};
    car.rotation = {0, 1, 0, 0};
    car.startVelocity = {4, 5, 6};
    car.health = 7;
    car.maxHealth = 8;
    car.specialOn = 1;
    car.headlightsOn = 1;
    car.riderBody = "Rider";
    car.targetPriority = 0.25f;
    car.skinIndex = 2;
    car.spotLightAllowed = 1;
    car.boostLevel = 0.5f;
    kxCreateAIDriver& ai = graph.Add<kxCreateAIDriver>();
    ai.sources = {car.GetId()};
    ai.targets = {car.GetId(), car.GetId()};
    ai.optionA = 1, ai.optionB = 2, ai.optionC = 3, ai.optionD = 4, ai.optionE = 5, ai.optionF = 6, ai.optionG = 7;
    ai.name = "Chaser";
    ai.number = 9;
    ai.specialOn = 1;
    ai.headlightsOn = 1;
    ai.usesWeapons = 0;
    ai.topSpeed = 300.0f;
    ai.throttle = 0.75f;
    ai.bodyModel = "Body";
    ai.targetPriority = 0.125f;
    kxCreateHumanDriver& human = graph.Add<kxCreateHumanDriver>();
    human.sources = {ai.GetId()};
    missionmaker::MissionGraph::Link(car, ai);
    missionmaker::MissionGraph::Link(ai, human);

    const std::vector<uint8_t> bytes = graph.Save({car.GetId()});
    OwningScene readScene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(readScene, bytes, roots));
    auto* readCar = dynamic_cast<kxCreateCar*>(readScene.Find(roots.at(0)));
    ASSERT_NE(readCar, nullptr);
    EXPECT_EQ(readCar->carName, car.carName);
    EXPECT_EQ(readCar->rotation, car.rotation);
    EXPECT_EQ(readCar->startVelocity, car.startVelocity);
    EXPECT_EQ(readCar->riderBody, car.riderBody);
    EXPECT_EQ(readCar->skinIndex, 2);
    EXPECT_EQ(readCar->spotLightAllowed, 1);
    EXPECT_EQ(readCar->boostLevel, 0.5f);
    auto* readAi = dynamic_cast<kxCreateAIDriver*>(readScene.Find(readCar->GetLinks().at(0)));
    ASSERT_NE(readAi, nullptr);
    EXPECT_EQ(readAi->sources, (std::vector<int32_t>{readCar->GetId()}));
    EXPECT_EQ(readAi->targets.size(), 2u);
    EXPECT_EQ((std::vector<int>{readAi->optionA, readAi->optionB, readAi->optionC, readAi->optionD, readAi->optionE,
                                readAi->optionF, readAi->optionG}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(readAi->name, kxString("Chaser"));
    EXPECT_EQ(readAi->number, 9);
    EXPECT_EQ(readAi->usesWeapons, 0);
    EXPECT_EQ(readAi->topSpeed, 300.0f);
    EXPECT_EQ(readAi->throttle, 0.75f);
    EXPECT_EQ(readAi->bodyModel, kxString("Body"));
    EXPECT_EQ(readAi->targetPriority, 0.125f);
    auto* readHuman = dynamic_cast<kxCreateHumanDriver*>(readScene.Find(readAi->GetLinks().at(0)));
    ASSERT_NE(readHuman, nullptr);
    EXPECT_EQ(readHuman->sources, (std::vector<int32_t>{readAi->GetId()}));
}

TEST_F(CreateNodeFixture, ANodeReadWithAPoseThePhysicsCannotTakeCreatesNoCar)
{
    using Change = void (*)(kxCreateCar&);
    const struct
    {
        const char* what;
        Change change;
    } cases[] = {
        {"huge rotation",
         [](kxCreateCar& c) {
             c.rotation = {0.0f, 1e20f, 0.0f, 1.0f};
         }},
        {"rotation of no length",
         [](kxCreateCar& c) {
             c.rotation = {0.0f, 0.0f, 0.0f, 0.0f};
         }},
        {"position not a number", [](kxCreateCar& c) { c.position.y = std::nanf(""); }},
        {"infinite start speed", [](kxCreateCar& c) { c.startVelocity.z = INFINITY; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        missionmaker::MissionGraph file;
        kxCreateCar& written = file.Add<kxCreateCar>();
        written.carName = "Hatch";
        c.change(written);
        OwningScene readScene;
        std::vector<int32_t> roots;
        kxLogCapture log;
        ASSERT_TRUE(ReadScriptBytes(readScene, file.Save({written.GetId()}), roots));
        auto* node = dynamic_cast<kxCreateCar*>(readScene.Find(roots.at(0)));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(log.CountContaining(kxString("creates no car")), 1);
        const int32_t entities = readScene.EntityCount();
        Trigger(*node, 7);
        kxCreateCarMessage message{0, 5000, 5001};
        node->HandleMessage(kxCreateCarMessage_TypeId, &message, int32_t(sizeof message), 0);
        EXPECT_TRUE(node->GetCreatedCars().empty());
        EXPECT_EQ(readScene.EntityCount(), entities);
    }
}

TEST_F(CreateNodeFixture, TheCarStartsWithTheNodesSpecialAndBoostLevel)
{
    kxCreateCar& node = graph.Add<kxCreateCar>();
    node.carName = "Police";
    node.specialOn = 1;
    node.boostLevel = 0.25f;
    Trigger(node, 0);
    kxCar* car = Car(node.GetCreatedCars().at(0));
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->GetHorn()->IsSounding()) << "the siren is on";
    EXPECT_FLOAT_EQ(car->GetBoostMeter()->GetLevel(), 0.25f);

    node.specialOn = 0;
    node.boostLevel = 2.0f;
    node.position.x += 100.0f; // clear of the first car
    Trigger(node, 0);
    kxCar* second = Car(node.GetCreatedCars().at(1));
    EXPECT_FALSE(second->GetHorn()->IsSounding());
    EXPECT_FLOAT_EQ(second->GetBoostMeter()->GetLevel(), 1.0f);
}

TEST_F(CreateNodeFixture, ARiderJoinsUnderTheSecondIdAndLeavesWithTheCar)
{
    kxCreateCar& node = graph.Add<kxCreateCar>();
    node.carName = "Hatch";
    node.riderBody = "Velto";
    const int32_t carId = scene.GetNextIdCounter();
    Trigger(node, 0);
    kxCar* car = Car(carId);
    auto* rider = dynamic_cast<kxAnimatedDriver*>(scene.Find(carId + 1));
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(car->GetAttachedEntityId(), carId + 1);
    EXPECT_EQ(rider->GetCar(), car);
    scene.RemoveEntity(car);
    scene.FlushDeletes();
    EXPECT_EQ(scene.Find(carId + 1), nullptr);
    delete car;
}

TEST(CarPreviews, OneModelPerVehicleAndClampedSkin)
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    LoadSampleVehicles(folder);
    kxNullVideo video;
    const int32_t police = FindVehicleByName(kxString("Police"), false);
    const int32_t hatch = FindVehicleByName(kxString("Hatch"), false);
    ASSERT_GE(police, 0);
    const int32_t lastSkin = std::max<int32_t>(0, int32_t(GetVehicleCatalogue()[size_t(police)]->skins.size()) - 1);

    kxStaticMeshInstance* model = GetCarPreviewModel(police, lastSkin, &video);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(GetCarPreviewModel(police, lastSkin + 5, &video), model);
    EXPECT_EQ(GetCarPreviewModel(police, -3, &video), GetCarPreviewModel(police, 0, &video));
    EXPECT_NE(GetCarPreviewModel(hatch, 0, &video), GetCarPreviewModel(police, 0, &video));
    EXPECT_EQ(GetCarPreviewModel(-1, 0, &video), nullptr);
    EXPECT_EQ(GetCarPreviewModel(police, 0, nullptr), nullptr);
    EXPECT_EQ(CarPreviewModelCount(), lastSkin == 0 ? 2 : 3);
    // Drawn among the editor's markers, it reads the view and projection of the world's variables.
    kxShaderParams world;
    EXPECT_EQ(GetCarPreviewModel(police, 0, &video, &world)->GetParent(), &world);
    ReleaseCarPreviews();
    EXPECT_EQ(CarPreviewModelCount(), 0);
    ClearVehicleCatalogue();
}

TEST_F(CreateNodeFixture, TheComputerDriverTakesEachSourcesLastCar)
{
    kxCreateCar& cars = graph.Add<kxCreateCar>();
    cars.carName = "Hatch";
    kxCreateAIDriver& node = graph.Add<kxCreateAIDriver>();
    node.sources = {cars.GetId()};
    node.targets = {cars.GetId()};
    node.topSpeed = 300.0f;
    node.throttle = 0.75f;
    node.usesWeapons = 0;
    node.targetPriority = 0.25f;
    Trigger(cars, 0);
    cars.position.x += 100.0f; // clear of the first car
    Trigger(cars, 0);
    Trigger(node, 0);

    const int32_t lastCar = cars.GetCreatedCars().back();
    ASSERT_EQ(node.GetDrivenCars(), (std::vector<int32_t>{lastCar}));
    auto* driver = dynamic_cast<kxAIDriver*>(Car(lastCar)->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->maxSpeed, 300.0f);
    EXPECT_EQ(driver->throttleLevel, 0.75f);
    EXPECT_EQ(driver->targetSources, node.targets);
    EXPECT_EQ(driver->weaponsEnabled, 0);
    EXPECT_EQ(Car(cars.GetCreatedCars().front())->GetDriver(), nullptr);

    // Triggered again, the car's driver is replaced; the car stays.
    const int32_t firstDriver = driver->GetId();
    Trigger(node, 0);
    scene.FlushDeletes();
    EXPECT_EQ(scene.Find(firstDriver), nullptr);
    ASSERT_NE(Car(lastCar), nullptr);
    auto* second = dynamic_cast<kxAIDriver*>(Car(lastCar)->GetDriver());
    ASSERT_NE(second, nullptr);
    second->Destroy(); // with its player and the car
    EXPECT_EQ(Car(lastCar), nullptr);
}

TEST_F(CreateNodeFixture, TheComputerDriverNodeSwitchesTheSirenAndTheHeadlightsOfItsCar)
{
    const struct
    {
        uint8_t carSpecial, nodeSpecial, nodeLights;
    } cases[] = {{0, 1, 1}, {1, 0, 0}, {1, 1, 0}};
    for (const auto& c : cases)
    {
        kxCreateCar& cars = graph.Add<kxCreateCar>();
        cars.carName = "Police";
        cars.specialOn = c.carSpecial;
        cars.headlightsOn = c.nodeLights ? 0 : 1;
        kxCreateAIDriver& node = graph.Add<kxCreateAIDriver>();
        node.sources = {cars.GetId()};
        node.specialOn = c.nodeSpecial;
        node.headlightsOn = c.nodeLights;
        Trigger(cars, 0);
        kxCar* car = Car(cars.GetCreatedCars().at(0));
        ASSERT_NE(car, nullptr);
        ASSERT_EQ(car->GetHorn()->IsSounding(), c.carSpecial != 0);
        Trigger(node, 0);
        EXPECT_EQ(car->GetHorn()->IsSounding(), c.nodeSpecial != 0) << int(c.carSpecial) << int(c.nodeSpecial);
        EXPECT_EQ(car->AreLightsOn(), c.nodeLights != 0) << int(c.nodeLights);
        auto* driver = dynamic_cast<kxAIDriver*>(car->GetDriver());
        ASSERT_NE(driver, nullptr);
        driver->Destroy(); // with its player and the car
    }
}

// A car is not made where it would stand inside another car's chassis; the node says so once
// and fires its links all the same. Close beside it or ahead of it there is room.
TEST_F(CreateNodeFixture, ACarIsNotMadeWhereAnotherCarStands)
{
    kxCreateCar& first = graph.Add<kxCreateCar>();
    first.carName = "Hatch";
    first.position = {0.0f, 50.0f, 0.0f};
    Trigger(first, 0);
    ASSERT_EQ(first.GetCreatedCars().size(), 1u);
    const kxVector3 half = Car(first.GetCreatedCars()[0])->GetChassisBox().GetBoxSize();

    struct Case
    {
        const char* what;
        kxVector3 offset;
        bool made;
    };
    const Case cases[] = {
        {"on the same place", {0.0f, 0.0f, 0.0f}, false},
        {"half a width across", {half.x, 0.0f, 0.0f}, false},
        {"half a length ahead", {0.0f, 0.0f, half.z}, false},
        {"beside it", {2.5f * half.x, 0.0f, 0.0f}, true},
        {"ahead of it", {0.0f, 0.0f, 2.5f * half.z}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxCreateCar& node = graph.Add<kxCreateCar>();
        node.carName = "Hatch";
        node.position = first.position + c.offset;
        RecordingNode& next = graph.Add<RecordingNode>();
        missionmaker::MissionGraph::Link(node, next);
        kxLogCapture log;
        // Triggered again, a node that made its car finds the place taken by it.
        Trigger(node, 0);
        Trigger(node, 0);
        EXPECT_EQ(node.GetCreatedCars().size(), c.made ? 1u : 0u);
        EXPECT_EQ(log.CountContaining(u"its place is taken by another car"), 1);
        EXPECT_EQ(next.senders.size(), 2u);
        for (int32_t id : node.GetCreatedCars())
            scene.DeleteEntity(Car(id));
    }

    // The place is free again once the car has gone.
    scene.DeleteEntity(Car(first.GetCreatedCars()[0]));
    Trigger(first, 0);
    EXPECT_EQ(AnsweredSubjects(first).size(), 1u);
}

// However a mission's graph fans out, the cars one firing makes are bounded: never two on one
// place, no more than kMaxCreationsPerFiring in all, and the game holds no more than
// kMaxMissionCars cars of the missions whatever they do.
TEST_F(CreateNodeFixture, HoweverTheGraphFansOutTheCarsItMakesAreBounded)
{
    struct Case
    {
        const char* what;
        bool layers;     // ten layers of two makers, each linked to both of the next; else 64 makers
        bool ownPlaces;  // each maker on a place of its own; else all on one
        size_t cars;     // made by one firing
        int budgetLines; // log lines of the firing's refusal
    };
    const Case cases[] = {
        {"a root linked to 64 makers on one place", false, false, 1, 0},
        {"ten layers of two makers on one place", true, false, 1, 0},
        {"ten layers of two makers on places of their own", true, true, 20, 0},
        {"a root linked to 64 makers on places of their own", false, true, size_t(kMaxCreationsPerFiring), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxDummyTrigger& root = graph.Add<kxDummyTrigger>();
        std::vector<kxCreateCar*> makers;
        std::vector<kxTrigger*> previous = {&root};
        for (int layer = 0; layer < (c.layers ? 10 : 1); ++layer)
        {
            std::vector<kxTrigger*> current;
            for (int i = 0; i < (c.layers ? 2 : 64); ++i)
            {
                kxCreateCar& maker = graph.Add<kxCreateCar>();
                maker.carName = "Hatch";
                const int place = c.ownPlaces ? int(makers.size()) : 0;
                maker.position = {float(place % 8) * 200.0f, 50.0f, float(place / 8) * 200.0f};
                for (kxTrigger* from : previous)
                    missionmaker::MissionGraph::Link(*from, maker);
                makers.push_back(&maker);
                current.push_back(&maker);
            }
            previous = current;
        }
        kxLogCapture log;
        Trigger(root, 0);
        size_t made = 0;
        for (kxCreateCar* maker : makers)
        {
            EXPECT_LE(maker->GetCreatedCars().size(), 1u);
            made += maker->GetCreatedCars().size();
        }
        EXPECT_EQ(made, c.cars);
        EXPECT_EQ(log.CountContaining(u"one firing of the mission has made"), c.budgetLines);
        for (kxCreateCar* maker : makers)
            for (int32_t id : maker->GetCreatedCars())
                scene.DeleteEntity(Car(id));
    }

    // Firing after firing, each of 32 makers on places of their own: the game stops at the
    // missions' share of cars and says so.
    kxLogCapture log;
    int32_t cars = 0;
    for (int firing = 0; firing < 3; ++firing)
    {
        kxDummyTrigger& root = graph.Add<kxDummyTrigger>();
        for (int i = 0; i < 32; ++i)
        {
            kxCreateCar& maker = graph.Add<kxCreateCar>();
            maker.carName = "Hatch";
            maker.position = {float(i % 8) * 200.0f, 50.0f + 100.0f * float(firing), 2000.0f + float(i / 8) * 200.0f};
            missionmaker::MissionGraph::Link(root, maker);
        }
        Trigger(root, 0);
    }
    for (const auto& [id, entity] : scene.GetEntities())
        cars += entity->GetTypeId() == kxCar::TypeId;
    EXPECT_EQ(cars, kxCreateCar::kMaxMissionCars);
    EXPECT_GE(log.CountContaining(u"cars that missions made"), 1);
}
