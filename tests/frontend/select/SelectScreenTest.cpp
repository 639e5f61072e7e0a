// The mission select screen headless: the computer racers' cars by AI mode and how they are
// drawn, the script variant a start takes, which focus lets Enter start a mission, what a start
// leaves in the game scene, the garage's forced car, the preview's turning, the rank texts, and
// the game menu's console commands on the profile.
#include "engine/Engine.h"
#include "engine/core/Format.h"
#include "engine/core/Random.h"
#include "engine/files/Stream.h"
#include "engine/net/ServerScene.h"
#include "frontend/GameMenu.h"
#include "frontend/LoadScreen.h"
#include "frontend/select/NewSelectMenu.h"
#include "frontend/select/SinglePlayerSection.h"
#include "frontend/lobby/NetGameStart.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbyTransport.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "script/MissionHost.h"
#include "script/ScriptParameter.h"
#include "script/SerializeSave.h"
#include "script/StartTrigger.h"
#include "script/multiplayer/MPCreateCar.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/frontend/TestKeys.h"
#include "tests/frontend/lobby/LobbySessionSupport.h"
#include "tests/support/NullDevices.h"
#include "tests/support/ScriptedInput.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace
{
constexpr int32_t kLeftKey = 203;
constexpr int32_t kRightKey = 205;

// The description lives on the heap and just its pointer moves into the catalogue, so the returned
// reference stays valid while later vehicles are added. The catalogue owns it from then on.
kxVehicleDesc& AddVehicle(const char* name, int32_t vehicleClass, int32_t colours)
{
    auto desc = std::make_unique<kxVehicleDesc>();
    desc->name = kxString(name);
    // The hash is computed from the stored name, so the name has to be set first.
    desc->nameHash = HashVehicleName(desc->name);
    desc->numbers.vehicleClass = vehicleClass;
    // The texts count from 1 but colours are chosen by index from 0: with two colours, index 0 is
    // "_C1" with C1.KXT and index 1 is "_C2" with C2.KXT.
    for (int32_t j = 1; j <= colours; ++j)
        desc->skins.push_back({FormatWide("_C%d", j), FormatWide("C%d.KXT", j)});
    GetVehicleCatalogue().push_back(std::move(desc));
    return *GetVehicleCatalogue().back();
}

// Scooter and Moped class 1, Hatch class 2, Muscle class 3.
class Garage
{
public:
    // The catalogue is shared by the whole program, so it is emptied before filling, or vehicles
    // left by another test would join the candidate lists. The order of adding matters too:
    // Scooter, as the first entry, is what an unknown stored car falls back to, and the unlocked
    // list of the CAR command follows this order.
    Garage()
    {
        ClearVehicleCatalogue();
        scooter = &AddVehicle("Scooter", 1, 2);
        moped = &AddVehicle("Moped", 1, 1);
        hatch = &AddVehicle("Hatch", 2, 2);
        muscle = &AddVehicle("Muscle", 3, 2);
    }
    // The four pointers below belong to the catalogue and dangle once it is cleared, so nothing
    // may use them after the garage is gone.
    ~Garage() { ClearVehicleCatalogue(); }

    kxVehicleDesc* scooter;
    kxVehicleDesc* moped;
    kxVehicleDesc* hatch;
    kxVehicleDesc* muscle;
};

// Gives mission starts a real scene to put their racers in, so that the tests can look the racers
// up by id afterwards.
class SceneHost : public kxHeadlessMissionHost
{
public:
    kxScene* GetGameScene() override { return &scene; }
    kxServerScene scene;
};

TEST(OpponentCarsTest, CandidatesFollowTheAIModeWithItsFallBacks)
{
    Garage garage;
    using Cars = std::vector<kxOpponentCar>;
    // The colours are skin indices. The lists are compared as vectors, so order counts as well:
    // catalogue order first, then rising colour. An empty list is a valid answer here, as
    // DrawOpponentCars turns it into the player's own car.
    const struct Case
    {
        const char* what;
        int32_t mode;
        const kxVehicleDesc* player;
        int32_t colour;
        Cars expected;
    } cases[] = {
        {"mode 0: the player's car in its other colours", 0, garage.scooter, 1, {{garage.scooter, 0}}},
        {"mode 0 with a car of one colour", 0, garage.moped, 0, {}},
        {"mode 1: the player's car and colour", 1, garage.scooter, 1, {{garage.scooter, 1}}},
        {"mode 2: the other cars of the class", 2, garage.scooter, 0, {{garage.moped, 0}}},
        {"mode 2 alone in its class falls back to mode 0", 2, garage.hatch, 0, {{garage.hatch, 1}}},
        {"mode 3: every higher class in every colour", 3, garage.hatch, 0, {{garage.muscle, 0}, {garage.muscle, 1}}},
        {"mode 3 from the lowest class",
         3,
         garage.moped,
         0,
         {{garage.hatch, 0}, {garage.hatch, 1}, {garage.muscle, 0}, {garage.muscle, 1}}},
        {"mode 3 at the top falls back to the class, then the other colours", 3, garage.muscle, 0, {{garage.muscle, 1}}},
        {"mode 4 (lower class) has no rule", 4, garage.hatch, 0, {}},
        {"a negative mode", -1, garage.hatch, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpponentCandidates(c.mode, *c.player, c.colour), c.expected) << c.what;
}

// Three racers drawn from two pairs must take both pairs first, and just the third may repeat one.
TEST(OpponentCarsTest, RacersUseEveryPairBeforeOneRepeatsAndAnEmptyListGivesThePlayersCar)
{
    Garage garage;
    const std::vector<kxOpponentCar> two = {{garage.hatch, 0}, {garage.muscle, 1}};
    // The draw is random, so one seed proves little: two independent picks from two pairs would
    // differ about half the time by luck. Forty seeds in a row make such a lucky pass practically
    // impossible.
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        kxSeedRand(seed);
        const std::vector<kxOpponentCar> drawn = DrawOpponentCars(two, 3, {garage.scooter, 0});
        // A fatal check, because the next lines index the first two entries.
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_NE(drawn[0], drawn[1]) << "seed " << seed;
        for (const kxOpponentCar& car : drawn)
            EXPECT_TRUE(car == two[0] || car == two[1]) << "seed " << seed;
    }
    const std::vector<kxOpponentCar> none = DrawOpponentCars({}, 3, {garage.scooter, 1});
    EXPECT_EQ(none, std::vector<kxOpponentCar>(3, kxOpponentCar{garage.scooter, 1}));
}

TEST_F(FrontEndTest, ScriptVariantIsOneOfThoseLeastPlayed)
{
    // Names are matched without regard to case and a lost race counts as played, just like a won
    // one. A therefore has two records, B one and C none, which leaves C as the single choice
    // whatever the random state.
    GetConfig().raceRecords = {{u"Scripts\\A.kxScript", 1}, {u"SCRIPTS\\A.KXSCRIPT", 0}, {u"Scripts\\B.kxScript", 0}};
    const std::vector<kxString> files = {u"Scripts\\A.kxScript", u"Scripts\\B.kxScript", u"Scripts\\C.kxScript"};
    EXPECT_EQ(ChooseScriptVariant(files), u"Scripts\\C.kxScript");
    // The name is in lower case on purpose. If case mattered, C would still count as unplayed and
    // be chosen for all seeds; as it does not, B and C now tie at one record each, with A at two.
    GetConfig().raceRecords.push_back({u"scripts\\c.kxscript", 1});
    std::set<kxString> chosen;
    // Both of the tied files must turn up somewhere in the twenty draws and A in none of them,
    // hence the comparison with the exact set.
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        kxSeedRand(seed);
        chosen.insert(ChooseScriptVariant(files));
    }
    EXPECT_EQ(chosen, (std::set<kxString>{u"Scripts\\B.kxScript", u"Scripts\\C.kxScript"}));
    EXPECT_EQ(ChooseScriptVariant({u"Scripts\\A.kxScript"}), u"Scripts\\A.kxScript") << "one file is the one";
    EXPECT_TRUE(ChooseScriptVariant({}).IsEmpty());
}

// A game menu over two missions of the first contact (the second needs respect) and the garage,
// with the devices a player would use.
class SelectScreenTest : public FrontEndTest
{
protected:
    // The mission files and the stored choice are in place before a test opens the menu, which
    // reads them. The car is stored with colour 1 rather than 0, so a fall back to the first
    // colour would show up in the tests.
    SelectScreenTest()
    {
        folder.MakeFolder("Scripts");
        WriteMission("Scripts/Contact1_C1.kxScript", 0, kxAIMode_EqualColour, "");
        WriteMission("Scripts/Contact1_C2.kxScript", 500, kxAIMode_EqualColour, "Muscle");
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices.input = &input;
        devices.overlay = &overlay;
        devices.font = &font;
        SetMissionHost(&host);
        GetConfig().selectedCar = u"Scooter";
        GetConfig().selectedCarColour = 1;
        GetConfig().playerName = u"Ann";
        // Tests tell a started mission by the loading screen on the engine, so no screen may be
        // left there from before.
        kxEngine::Get().SwitchMLP(nullptr, false);
        kxEngine::Get().SwitchMLP(nullptr, false);
    }

    // The order matters: the menu goes while its devices, host and scene still exist, then the
    // loading screen, then the racers, and the host is unregistered last because it is a member
    // about to be destroyed.
    ~SelectScreenTest() override
    {
        menu.reset();
        // A started mission left its loading screen on the engine: it goes with the test.
        kxEngine& engine = kxEngine::Get();
        // Fetched before the switches, which take it off the engine, and deleted after them, so
        // the engine does not hold a deleted screen. Without a started mission the cast gives null
        // and the delete does nothing.
        kxMLP* loading = dynamic_cast<kxLoadScreen*>(engine.GetCurrentMLP());
        engine.SwitchMLP(nullptr, false);
        engine.SwitchMLP(nullptr, false);
        delete loading;
        // The list holds ids, not pointers, so the racers have to be deleted through the scene
        // before the list is cleared and their ids are lost.
        for (int32_t id : GlobalPlayerList())
            host.scene.DeleteEntityById(id);
        GlobalPlayerList().clear();
        SetMissionHost(nullptr);
    }

    // Builds a mission file by saving a scene with a single start trigger through the regular
    // writer, so the menu reads it like any mission on disk. An empty forcedCar leaves the player
    // free to choose.
    void WriteMission(const char* path, int32_t respect, int32_t aiMode, const char* forcedCar)
    {
        kxServerScene scene;
        kxStartTrigger mission;
        mission.Settings().respect = respect;
        mission.Settings().aiMode = aiMode;
        mission.Settings().forcedCars[0].carName = kxString(forcedCar);
        // The writer gets the scene and a list of ids, so the trigger must be in the scene before
        // the write.
        scene.AddEntity(&mission);
        kxMemoryWriteStream stream;
        kxSerializeSave writer;
        writer.SetScene(&scene);
        writer.WriteStream(stream, {mission.GetId()});
        // The trigger is a local object and is destroyed before the scene, which was declared
        // first. It has to be taken out here, or the scene would still hold a pointer to it when
        // its own destructor runs.
        scene.RemoveEntity(&mission);
        folder.Write(path, stream.Bytes());
    }

    // The game menu as the main menu opens it.
    void OpenMenu()
    {
        // Stored values that a test wants to see on the screen, such as the car or the selected
        // mission, must be set before this call.
        menu = std::make_unique<kxGameMenu>(0);
        menu->Open();
    }
    // This and Section() go through the menu pointer, so they work only between making the menu
    // and resetting it.
    kxNewSelectMenu& Screen() { return menu->GetSelectScreen(); }
    kxSelectSection& Section() { return *Screen().GetSection(); }

    // One frame of 0.02 s. The device is stepped first so that a key pressed by the test reaches
    // the menu's input in the same frame, and the update then acts on it.
    void Frame()
    {
        input.Update(0.02f);
        menu->Input();
        menu->Update();
    }

    // Presses Enter for one input step and tells by the started script's name whether a mission
    // began. The menu is not updated in between, so the answer depends on the input handling
    // alone.
    bool StartedByEnter()
    {
        input.Press(kEnter);
        input.Update(0.02f);
        menu->Input();
        input.Release(kEnter);
        return !Screen().GetStartedScript().IsEmpty();
    }

    // Members are destroyed from the last to the first: the menu goes before the devices it uses,
    // and the garage, which owns the vehicles the screen points to, goes last.
    Garage garage;
    SceneHost host;
    kxNullInput input;
    kxNullOverlay overlay;
    kxNullFont font{8.0f, 12};
    std::unique_ptr<kxGameMenu> menu;
};

TEST_F(SelectScreenTest, EnterStartsOnlyWithTheScreenTheMissionListOrTheStartButtonInFocus)
{
    const struct Case
    {
        const char* what;
        int32_t mission;
        int32_t focus; // 0 the screen alone, 1 the mission list, 2 the start button, 3 the name field,
                       // 4 the back button
        bool starts;
    } cases[] = {
        {"the screen alone", 0, 0, true},     {"the mission list", 0, 1, true},
        {"the start button", 0, 2, true},     {"the name field being edited", 0, 3, false},
        {"another button", 0, 4, false},      {"a mission the player may not start", 1, 0, false},
    };
    for (const Case& c : cases)
    {
        // Must precede OpenMenu, which takes the selected mission from the config. Mission 1 asks
        // for 500 respect while the profile has 0, so it cannot be started.
        GetConfig().selectedMission = c.mission;
        OpenMenu();
        kxGuiFocusStack& stack = menu->GetFocusStack();
        // Indexed by the case's focus value. The entries point into the menu just opened, so the
        // table has to be built anew in each pass; null means that nothing is put on top of the
        // screen.
        kxGuiItem* const tops[] = {nullptr, &Screen().GetContacts().GetCurrentMissionList(), &Section().startButton,
                                   &Section().nameField, &Screen().backButton};
        if (tops[c.focus])
            stack.push_back(tops[c.focus]);
        EXPECT_EQ(StartedByEnter(), c.starts) << c.what;
        // Takes the pushed item off again and leaves the screen at the bottom of the stack, before
        // the menu that owns both is destroyed.
        stack.resize(1);
        menu.reset();
        kxEngine& engine = kxEngine::Get();
        // The name of the script and the loading screen have to agree on whether a mission
        // started. The screen is then removed, or the next case would find it and look started.
        kxMLP* loading = dynamic_cast<kxLoadScreen*>(engine.GetCurrentMLP());
        EXPECT_EQ(loading != nullptr, c.starts) << c.what;
        engine.SwitchMLP(nullptr, false);
        engine.SwitchMLP(nullptr, false);
        delete loading;
    }
}

TEST_F(SelectScreenTest, StartStoresTheChoiceAndMakesThePlayerAndThreeComputerRacers)
{
    OpenMenu();
    // Typed after opening, over the stored name Ann: the start has to copy the field both to the
    // config and to the first racer.
    Section().nameField.SetText(u"Bea");
    Screen().StartMission(true);
    EXPECT_EQ(Screen().GetStartedScript(), u"Scripts\\Contact1_C1.kxScript");
    EXPECT_EQ(GetConfig().playerName, u"Bea");
    EXPECT_EQ(GetConfig().selectedCar, u"Scooter");
    EXPECT_EQ(GetConfig().selectedCarColour, 1);

    ASSERT_EQ(GlobalPlayerList().size(), 4u);
    const struct
    {
        const char16_t* name;
        const char16_t* racer;
        uint8_t computer;
    } expected[] = {{u"Player 1", u"Bea", 0}, {u"Player 2", u"AI 1", 1}, {u"Player 3", u"AI 2", 1},
                    {u"Player 4", u"AI 3", 1}};
    for (size_t i = 0; i < 4; ++i)
    {
        // The player list holds the ids of the records the cars are made from, not of cars. Slot
        // names count all four from 1, while computer racers have their own count, so "Player 2"
        // is "AI 1".
        auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(host.scene.Find(GlobalPlayerList()[i]));
        ASSERT_NE(racer, nullptr);
        EXPECT_EQ(racer->name, expected[i].name);
        EXPECT_EQ(racer->displayName, expected[i].racer);
        EXPECT_EQ(racer->computerRacer, expected[i].computer);
        // AI mode 1: everybody in the player's car and colour.
        EXPECT_EQ(racer->carName, u"Scooter");
        EXPECT_EQ(racer->skinIndex, 1);
    }

    // The next game menu clears the racers out of the scene and starts the ids again at 3.
    const std::vector<int32_t> racers = GlobalPlayerList();
    menu.reset();
    kxEngine& engine = kxEngine::Get();
    kxMLP* loading = dynamic_cast<kxLoadScreen*>(engine.GetCurrentMLP());
    engine.SwitchMLP(nullptr, false);
    engine.SwitchMLP(nullptr, false);
    delete loading;
    // Pushes the counter far up so that the reset is visible. Without one it would stay at 2000 or
    // above; the limit of 100 below leaves room for the objects the new menu makes itself.
    host.scene.SetNextIdCounter(2000);
    OpenMenu();
    EXPECT_TRUE(GlobalPlayerList().empty());
    for (int32_t id : racers)
        EXPECT_EQ(host.scene.Find(id), nullptr);
    EXPECT_LT(host.scene.GetNextIdCounter(), 100);
}

// Something a lobby visit makes in the game scene (a panel, a preview, a racer's record).
class LobbyVisitThing : public kxEntity
{
public:
    kxString GetTypeName() const override { return kxString("LobbyVisitThing"); }
    // Hashes the same text that GetTypeName returns, so the two have to change together.
    int32_t GetTypeId() const override { return HashTypeName("LobbyVisitThing"); }
};

// Racers are known by id across the network, so all peers must arrive at 3 to 6 however many
// objects their own lobby has put into the scene by then.
TEST_F(SelectScreenTest, WhatANetworkLobbyMakesInTheGameSceneLeavesTheRacersTheirIds)
{
    kxNetGamePlan plan;
    plan.lobbyName = u"Friday";
    // The first two racers are people and the last two computer racers. Four racers are needed to
    // match the four ids expected below.
    for (int32_t i = 0; i < kxNetGameRacers; ++i)
    {
        kxNetGameRacer racer;
        racer.name = FormatWide("Player %d", i + 1);
        racer.computerRacer = i >= 2 ? 1 : 0;
        plan.racers.push_back(racer);
    }
    const std::vector<int32_t> ids = {3, 4, 5, 6};
    // The lobby between the races of a session, three times over, each visit making more in the
    // game scene than the one before (how much differs from peer to peer).
    for (int visit = 1; visit <= 3; ++visit)
    {
        SCOPED_TRACE(visit);
        menu = std::make_unique<kxGameMenu>(1);
        // Two, four and then six objects, so the id counter stands somewhere else on each visit
        // when the racers are made.
        std::vector<std::unique_ptr<LobbyVisitThing>> made(static_cast<size_t>(2 * visit));
        for (auto& thing : made)
        {
            thing = std::make_unique<LobbyVisitThing>();
            ASSERT_TRUE(host.scene.AddEntity(thing.get()));
        }
        EXPECT_EQ(CreateNetGameRacers(host.scene, plan), ids) << "every racer has its place";
        EXPECT_EQ(GlobalPlayerList(), ids);
        EXPECT_NE(dynamic_cast<kxMPLobby*>(host.scene.Find(NetGameLobbyId(plan))), nullptr);
        // The scene has bare pointers to these objects while the vector owns them, so they must
        // leave the scene before the vector ends with the loop body.
        for (auto& thing : made)
            host.scene.RemoveEntity(thing.get());
        menu.reset();
    }
    // The player list holds just the four racers, so the fixture's destructor would not remove the
    // lobby.
    DeleteNetGameLobby(host.scene); // the racers go with the fixture
}

TEST_F(SelectScreenTest, AMissionThatForcesACarLocksTheGarageAndTheNextReleasesIt)
{
    OpenMenu();
    kxCarPreview& preview = Section().GetPreview();
    EXPECT_EQ(preview.GetShownDesc(), garage.scooter);
    EXPECT_EQ(preview.GetShownColour(), 1);

    kxContactList& contacts = Screen().GetContacts();
    // Picks the second mission of the first contact, the one that forces Muscle. Its car is shown
    // even though the profile lacks the respect to start it.
    contacts.SelectContact(0, kxContactList::kResting, 1);
    Frame();
    EXPECT_EQ(preview.GetShownDesc(), garage.muscle);
    EXPECT_FALSE(Section().nextCarButton.IsActive());
    EXPECT_FALSE(Section().previousCarButton.IsActive());
    // A locked button also looks locked: its caption turns half grey.
    EXPECT_EQ(Section().nextCarButton.caption.GetBaseColour().r, 0.5f);

    contacts.SelectContact(0, kxContactList::kResting, 0);
    Frame();
    // The forced car was just shown and did not replace the choice, so Scooter returns together
    // with its colour 1, not with the first colour.
    EXPECT_EQ(preview.GetShownDesc(), garage.scooter);
    EXPECT_EQ(preview.GetShownColour(), 1);
    EXPECT_TRUE(Section().nextCarButton.IsActive());
}

TEST_F(SelectScreenTest, TheArrowKeysOfAChatLineBeingTypedInTheLobbyLeaveTheCarAlone)
{
    // Has to come before CreateSection, which would otherwise not make the lobby's section, and
    // the cast to a reference below would throw.
    InstallLobbySection();
    menu = std::make_unique<kxGameMenu>(1);
    Screen().SetSinglePlayer(false);
    Screen().SetHost(true);
    Screen().CreateSection();
    auto& section = dynamic_cast<kxNewCarMPSection&>(Section());
    menu->Open();
    kxGuiButton hovered; // a button the pointer went over while typing lies above the field
    const struct
    {
        const char* what;
        bool typing;
        bool hovering;
        bool carChanges;
    } cases[] = {
        {"nothing typed", false, false, true},
        {"a chat line typed", true, false, false},
        {"a chat line typed under a hovered button", true, true, false},
    };
    for (const auto& c : cases)
    {
        kxGuiFocusStack& stack = menu->GetFocusStack();
        // Drops what the case before pushed and keeps the screen, so that the cases do not build
        // on each other.
        stack.resize(1);
        section.chatField.SetEditing(c.typing);
        if (c.typing)
            stack.push_back(&section.chatField);
        if (c.hovering)
            stack.push_back(&hovered);
        const kxVehicleDesc* before = section.GetPreview().GetShownDesc();
        // An odd number of steps: left and right cancel out, and the last left still leaves
        // another car than before. An even mix could end on the same car and hide that the keys
        // work.
        for (int32_t key : {kLeftKey, kRightKey, kLeftKey})
        {
            input.Press(key);
            Frame();
            // The release gets a frame of its own, so that the next press counts as a new one.
            input.Release(key);
            Frame();
        }
        EXPECT_EQ(section.GetPreview().GetShownDesc() != before, c.carChanges) << c.what;
    }
    section.chatField.SetEditing(false);
    // The hovered button is local to this test while the menu lives until the fixture is
    // destroyed, so the stack must not keep a pointer to it.
    menu->GetFocusStack().resize(1);
}

// Enter in the lobby presses the start button as a click does, sound and all: the host whose
// start must wait (here: no mission of the contact is open to the profile) hears it refused, a
// participant hears the click as its ready flag flips. The same with Up held past its key repeat
// first, through the device's real key handling (the host's mission list, which wraps, runs round
// its missions meanwhile, so a held key can leave a mission selected that may not start).
TEST_F(SelectScreenTest, EnterInTheLobbyPressesTheStartWithItsSoundAlsoWhileUpIsHeld)
{
    // Overwrites the open mission with one that needs 500 respect. Now both are closed, and the
    // host is refused whichever one the held key has selected.
    WriteMission("Scripts/Contact1_C1.kxScript", 500, kxAIMode_EqualColour, "");
    InstallLobbySection();
    RegisterLobbyNetMessages();
    kxScriptedInput keys;
    GetFrontEndDevices().input = &keys;
    std::vector<std::string> sounds;
    // The sounds are recorded by name instead of played. The function refers to a local list,
    // which is why the services are reset at the end of the test.
    GetGuiServices().playSound = [&](const kxString& name, float) { sounds.push_back(name.ToUtf8()); };
    const struct
    {
        const char* what;
        bool host;
        bool upHeld;
        const char* sound;
    } cases[] = {
        {"host", true, false, "false.wav"},
        {"host, Up held", true, true, "false.wav"},
        {"participant", false, false, "click.wav"},
        {"participant, Up held", false, true, "click.wav"},
    };
    for (const auto& c : cases)
    {
        menu = std::make_unique<kxGameMenu>(1);
        Screen().SetSinglePlayer(false);
        Screen().SetHost(c.host);
        Screen().CreateSection();
        auto& section = dynamic_cast<kxNewCarMPSection&>(Section());
        // Just the host gets a real session, on a free port of the local machine; the participant
        // runs without a connection.
        if (c.host)
            section.Attach(StartLobbyHost(lobbytest::FreePort(), u"127.0.0.1"), false);
        section.ApplyClientLayout();
        menu->Open();
        auto frame = [&] {
            keys.Update(0.02f);
            menu->Input();
            menu->Update();
        };
        frame();
        if (c.upHeld)
        {
            keys.Press(kUp);
            for (int i = 0; i < 30; ++i) // 0.6 s, past the repeat delay
                frame();
        }
        // Running through the missions with Up may make sounds of its own, so the list is emptied
        // right before Enter.
        sounds.clear();
        const bool readyBefore = section.IsReady();
        keys.Press(kEnter);
        frame();
        keys.Release(kEnter);
        keys.Release(kUp);
        frame();
        // Comparing the whole list also catches a second sound, such as a click together with the
        // refusal.
        EXPECT_EQ(sounds, std::vector<std::string>{c.sound}) << c.what;
        EXPECT_EQ(section.IsReady() != readyBefore, !c.host) << c.what;
        menu.reset();
    }
    GetGuiServices() = kxGuiServices();
    // The scripted device is local too, so the fixture's own goes back in before it disappears.
    GetFrontEndDevices().input = &input;
}

TEST_F(SelectScreenTest, StoredCarsAndColoursOutsideTheListFallBack)
{
    // An unknown car gives the first vehicle in its first colour, although Scooter does have a
    // colour 1. A known car is kept and just its colour falls back: Hatch has the indices 0 and 1,
    // so 7 and -3 both become 0.
    const struct Case
    {
        const char* car;
        int32_t colour;
        const char* shown;
        int32_t shownColour;
    } cases[] = {
        {"Hatch", 1, "Hatch", 1}, {"Nothing", 1, "Scooter", 0}, {"Hatch", 7, "Hatch", 0}, {"Hatch", -3, "Hatch", 0}};
    for (const Case& c : cases)
    {
        GetConfig().selectedCar = kxString(c.car);
        GetConfig().selectedCarColour = c.colour;
        OpenMenu();
        const kxCarPreview& preview = Section().GetPreview();
        ASSERT_NE(preview.GetShownDesc(), nullptr);
        EXPECT_EQ(preview.GetShownDesc()->name, kxString(c.shown)) << c.car << " " << c.colour;
        EXPECT_EQ(preview.GetShownColour(), c.shownColour) << c.car << " " << c.colour;
        menu.reset();
    }
}

TEST_F(SelectScreenTest, ConsoleCommandsChangeTheProfileAndSaveIt)
{
    OpenMenu();
    EXPECT_EQ(menu->GetCommands().size(), 4u);
    // The expected values are running totals. 5000 - 1200 gives 3800, "ABC" counts as 0, and
    // "-100X" is read up to the X, so 600 becomes 500. The last sum would not fit and stops at
    // 2147483647, the largest 32-bit value.
    const struct Case
    {
        const char* word;
        const char* argument;
        int32_t money, respect;
    } cases[] = {
        {"QUID", "5000", 5000, 0},     {"QUID", "-1200", 3800, 0},       {"QUID", "ABC", 3800, 0},
        {"RESPECK", "600", 3800, 600}, {"RESPECK", "-100X", 3800, 500}, {"QUID", "99999999999", 2147483647, 500},
    };
    for (const Case& c : cases)
    {
        // Deleting the file first means that the check below can only succeed through this very
        // command, even for "ABC", which changes no value.
        std::filesystem::remove(folder.HostPath("Misc/Config.RVS"));
        ASSERT_TRUE(menu->ExecuteCommand(kxString(c.word), kxString(c.argument)));
        EXPECT_EQ(GetConfig().money, c.money) << c.word << " " << c.argument;
        EXPECT_EQ(GetConfig().respect, c.respect) << c.word << " " << c.argument;
        EXPECT_TRUE(SettingsExist()) << "saved at once";
    }
    // The screen's profile copy follows, and with it the missions the player may start.
    GetConfig().money = 0;
    Frame();
    EXPECT_EQ(Screen().GetProfile().respect, 500);
    // The mission needs exactly the 500 respect the profile now has, so the limit itself is
    // enough.
    EXPECT_TRUE(Screen().GetContacts().IsAvailable(Screen().GetProfile(), Screen().GetContacts().GetMissions(0)[1], 0));

    // Starting with one unlocked car shows that the command adds the others without listing
    // Scooter twice.
    GetConfig().unlockedCars = {u"Scooter"};
    ASSERT_TRUE(menu->ExecuteCommand(u"CAR", u""));
    EXPECT_EQ(GetConfig().unlockedCars, (std::vector<kxString>{u"Scooter", u"Moped", u"Hatch", u"Muscle"}));

    GetConfig().raceRecords = {{u"Scripts\\Contact1_C1.kxScript", 1}, {u"Scripts\\Contact1_C2.kxScript", 0}};
    // Must exist before the command runs, as it counts the lines logged from here on.
    kxLogCapture log;
    ASSERT_TRUE(menu->ExecuteCommand(u"SHOWRACES", u""));
    EXPECT_EQ(log.CountContaining(u"Scripts\\Contact1_C1.kxScript: Won"), 1);
    EXPECT_EQ(log.CountContaining(u"Scripts\\Contact1_C2.kxScript: Lost"), 1);
}

TEST_F(SelectScreenTest, RankTextsGoByThreeHundredRespect)
{
    // The key is 50210 plus respect / 300 in whole numbers, held between 0 and 9: 299 gives 0,
    // 2699 gives 8 and 2700 gives 9, where it stays.
    const struct
    {
        int32_t respect, key;
    } cases[] = {{-5, 50210}, {0, 50210}, {299, 50210}, {300, 50211}, {2699, 50218}, {2700, 50219}, {90000, 50219}};
    for (const auto& c : cases)
        EXPECT_EQ(kxSinglePlayerSection::RankTextKey(c.respect), c.key) << c.respect;
}

TEST(CarPreviewTest, TheModelTurnsByItselfAndADragFromTheTopBandDoesNotTurnIt)
{
    kxCarPreview preview(nullptr, 420.0f, 180.0f);
    // Placed at y 200, the preview has its top band from 200 to 230, so a press at 220 falls
    // inside the band and one at 240 below it.
    preview.SetPlacement(100.0f, 200.0f);
    preview.Turn(0.5f, {0.0f, 0.0f}, false, false, 0.0f);
    EXPECT_FLOAT_EQ(preview.GetAngle(), 0.5f);

    // Pressed in the top 30 pixels: no drag, the model keeps turning by itself.
    preview.Turn(0.5f, {300.0f, 220.0f}, true, true, 20.0f);
    EXPECT_FALSE(preview.IsDragging());
    // The angle grew by the 0.5 s of the frame as before, and the mouse movement of 20 had no
    // effect.
    EXPECT_FLOAT_EQ(preview.GetAngle(), 1.0f);

    // Pressed below the band: the mouse turns it, by the square of its movement.
    preview.Turn(0.5f, {300.0f, 240.0f}, true, true, 20.0f);
    EXPECT_TRUE(preview.IsDragging());
    // 20 x 20 / 1000 is 0.4, turned against the sign of the movement. The frame's 0.5 s adds
    // nothing while dragging.
    EXPECT_FLOAT_EQ(preview.GetAngle(), 1.0f - 0.4f);
    preview.Turn(0.5f, {300.0f, 240.0f}, true, false, -10.0f);
    // A movement of -10 gives 0.1 the other way, from 0.6 to 0.7. The button is held but not newly
    // pressed, so the drag simply goes on.
    EXPECT_FLOAT_EQ(preview.GetAngle(), 0.6f + 0.1f);
    preview.Turn(0.5f, {300.0f, 240.0f}, false, false, 0.0f);
    EXPECT_FALSE(preview.IsDragging());
}

} // namespace
