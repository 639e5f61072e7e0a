// The contact list: its pages built from mission scripts written by the mission writer, the
// settings store's mission table, the unlocking rules of the player's progress, the slide
// between contacts, and the mission list's messages to the select screen.
#include "frontend/select/ContactList.h"

#include "engine/net/ServerScene.h"
#include "frontend/Options.h"
#include "script/MissionHost.h"
#include "script/StartTrigger.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/frontend/gui/GuiTestSupport.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/missionmaker/ContactMissions.h"
#include "tools/missionmaker/MissionWriter.h"
#include "vehicles/VehicleDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

namespace
{

struct MissionFile
{
    std::string name; // "Contact1_C1" -> "Scripts/Contact1_C1.kxScript"
    int32_t respect = 0;
    int32_t money = 0;
    uint8_t playOnce = 0;
    int32_t title = 0;
    int32_t aiMode = 2;
    const char* forcedCar = nullptr;
};

// A game scene for the header reads, and nothing else of a game.
class ListHeaderHost : public kxHeadlessMissionHost
{
public:
    kxScene* GetGameScene() override { return &scene; }
    kxServerScene scene;
};

class ContactListTest : public FrontEndTest
{
protected:
    ContactListTest() { SetMissionHost(&host); }
    ~ContactListTest() override { SetMissionHost(nullptr); }

    void Write(const MissionFile& file, const std::string& folderName = "Scripts")
    {
        missionmaker::MissionGraph graph;
        kxStartTrigger& mission = graph.Add<kxStartTrigger>();
        kxMissionSettings& settings = mission.Settings();
        settings.name = file.title;
        settings.description = file.title + 1;
        settings.respect = file.respect;
        settings.money = file.money;
        settings.playOnce = file.playOnce;
        settings.aiMode = file.aiMode;
        if (file.forcedCar)
            settings.forcedCars[0] = {kxString(file.forcedCar), 2};
        ASSERT_TRUE(graph.SaveFile(folder.HostPath(folderName + "/" + file.name + ".kxScript"), {mission.GetId()}));
    }

    std::unique_ptr<kxContactList> Build(bool network = false)
    {
        return std::make_unique<kxContactList>(screen, profile, network);
    }

    static std::vector<std::string> Titles(const kxContactList& list, int32_t contact)
    {
        std::vector<std::string> titles;
        for (const kxMissionRecord& mission : list.GetMissions(contact))
            titles.push_back(mission.title.ToUtf8());
        return titles;
    }

    ListHeaderHost host;
    kxNewPanel screen;
    kxContactProfile profile;
};

TEST_F(ContactListTest, PagesListTheContactsScriptsByPatternAndReadTheirHeaders)
{
    texts[900] = "Custom";
    texts[901] = "Custom job";
    texts[910] = "Boss";
    texts[920] = "Cab";
    texts[930] = "Second";
    // Written out of order: the list follows the patterns (C, B1 .. B4, BCAB), then the names.
    Write({"Contact1_BCAB1", 0, 0, 0, 920});
    Write({"Contact1_B1", 0, 0, 0, 910});
    Write({"Contact1_C2", 0, 0, 0, 930});
    Write({"Contact1_C1", 75, 300, 1, 900, 3, "Muscle"});
    Write({"Contact3_C1", 10, 0, 0, 900});
    Write({"Contact1_X1", 0, 0, 0, 900}); // no pattern of the contact's
    Write({"Contact1_C1", 0, 0, 0, 900}, "Scripts/MP");
    folder.WriteText("Scripts/Contact2_C1.kxScript", "no script at all");
    const int32_t before = host.scene.EntityCount();

    const auto list = Build();
    EXPECT_EQ(Titles(*list, 0), (std::vector<std::string>{"Custom", "Second", "Boss", "Cab"}));
    const kxMissionRecord& first = list->GetMissions(0)[0];
    EXPECT_EQ(first.description.ToUtf8(), "Custom job");
    EXPECT_EQ(first.respectNeeded, 75);
    EXPECT_EQ(first.moneyNeeded, 300);
    EXPECT_EQ(first.aiMode, 3);
    EXPECT_EQ(first.forcedCars[0].vehicleHash, uint32_t(HashVehicleName(u"Muscle")));
    EXPECT_EQ(first.forcedCars[0].colour, 2);
    EXPECT_EQ(first.forcedCars[1].vehicleHash, uint32_t(HashVehicleName(u"")));
    ASSERT_EQ(first.scriptFiles.size(), 1u);
    EXPECT_EQ(first.scriptFiles[0].Upper().ToUtf8(), "SCRIPTS\\CONTACT1_C1.KXSCRIPT");
    // A file that is no script gives a record with nothing in it.
    ASSERT_EQ(list->GetMissions(1).size(), 1u);
    EXPECT_TRUE(list->GetMissions(1)[0].title.IsEmpty());
    EXPECT_EQ(list->GetMissions(1)[0].respectNeeded, 0);
    EXPECT_EQ(Titles(*list, 2), (std::vector<std::string>{"Custom"}));
    EXPECT_TRUE(list->GetMissions(3).empty());
    // The headers were read into the game scene and taken out again.
    EXPECT_EQ(host.scene.EntityCount(), before);

    // The store's table: one list per contact, in list order, and no more after a second visit.
    for (int visit = 0; visit < 2; ++visit)
    {
        const auto again = Build();
        const auto& table = GetConfig().contactMissions;
        ASSERT_EQ(table.size(), 5u);
        ASSERT_EQ(table[0].size(), 4u);
        EXPECT_EQ(table[0][0].scriptPath.Upper().ToUtf8(), "SCRIPTS\\CONTACT1_C1.KXSCRIPT");
        EXPECT_EQ(table[0][0].playOnce, 1);
        EXPECT_EQ(table[0][0].respectNeeded, 75);
        EXPECT_EQ(table[0][0].moneyNeeded, 300);
        EXPECT_EQ(table[0][3].scriptPath.Upper().ToUtf8(), "SCRIPTS\\CONTACT1_BCAB1.KXSCRIPT");
    }
    // A network game lists the "MP" scripts, and its table replaces the single-player one.
    const auto network = Build(true);
    EXPECT_EQ(list->GetMissions(0).size(), 4u);
    EXPECT_EQ(network->GetMissions(0).size(), 1u);
    EXPECT_EQ(GetConfig().contactMissions[0].size(), 1u);
    EXPECT_TRUE(network->GetMissions(2).empty());
}

TEST_F(ContactListTest, AvailabilityFollowsMoneyRespectAndWonMissions)
{
    kxMissionRecord mission;
    mission.respectNeeded = 100;
    mission.moneyNeeded = 500;
    const struct
    {
        const char* what;
        kxContactProfile profile;
        int32_t index;
        bool available;
    } cases[] = {
        {"everything met", {100, 500, 0, 0}, 0, true},
        {"money short by one", {100, 499, 0, 0}, 0, false},
        {"respect short by one", {99, 500, 0, 0}, 0, false},
        {"index 2 with two won", {100, 500, 0, 2}, 2, true},
        {"index 2 with one won", {100, 500, 0, 1}, 2, false},
        {"index 2 with one won, rich and respected", {100000, 100000, 4, 1}, 2, false},
        {"index 1 with one won", {100, 500, 0, 1}, 1, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kxContactList::IsAvailable(c.profile, mission, c.index), c.available) << c.what;
        // The missions still to win, as the needs line counts them.
        EXPECT_EQ(kxContactList::WinsShort(c.profile, c.index), std::max(0, c.index - c.profile.missionsWon)) << c.what;
    }
    EXPECT_EQ(kxContactList::WinsShort({0, 0, 0, 0}, INT32_MAX), INT32_MAX);
    EXPECT_EQ(kxContactList::WinsShort({0, 0, 0, INT32_MIN}, 0), INT32_MAX) << "a nonsense count from the file";

    // The respect line: how far the profile falls short of the need.
    const struct
    {
        int32_t shortBy;
        int32_t key;
    } lines[] = {{-10, 50200}, {0, 50200},   {1, 50201},   {50, 50201},  {51, 50202},
                 {100, 50202}, {101, 50203}, {250, 50203}, {251, 50204}, {100000, 50204}};
    for (const auto& line : lines)
        EXPECT_EQ(kxContactList::RespectTextKey(300 + line.shortBy, 300), line.key) << "short by " << line.shortBy;
    // Needs near the limits of the field do not overflow.
    EXPECT_EQ(kxContactList::RespectTextKey(INT32_MAX, -5), 50204);
    EXPECT_EQ(kxContactList::RespectTextKey(INT32_MIN, 5), 50200);
}

TEST_F(ContactListTest, RowsAndTheSelectedMissionFollowTheProfile)
{
    Write({"Contact1_C1", 0, 0, 1});
    Write({"Contact1_C2", 0, 0, 0});
    Write({"Contact1_C3", 0, 0, 0});
    Write({"Contact1_C4", 200, 0, 0});
    // The first mission is play-once and the mission end filed it as won (by its base name).
    GetConfig().raceRecords.push_back({u"contact1_c1", 1});
    profile = {100, 0, 0, 3};
    const auto list = Build();
    ASSERT_EQ(list->GetMissions(0).size(), 4u);
    EXPECT_EQ(list->GetMissions(0)[0].won, 1);
    list->ResetSlide();

    kxGuiList& rows = list->GetCurrentMissionList();
    const kxColour white(1.0f, 1.0f, 1.0f, 1.0f);
    const struct
    {
        const char* what;
        bool bright;
    } expected[] = {{"won play-once", false}, {"index 1", true}, {"index 2", true}, {"respect short", false}};
    for (int32_t k = 0; k < 4; ++k)
    {
        const kxGuiListRow& row = *rows.GetRow(k);
        EXPECT_EQ(row.enabledColour == white, expected[k].bright) << expected[k].what;
        if (!expected[k].bright)
        {
            EXPECT_EQ(row.enabledColour, row.disabledColour) << expected[k].what;
        }
    }
    // A won mission shows dimmed but can still be started.
    list->SelectContact(0, kxContactList::kResting, 0);
    list->RefreshAvailability();
    EXPECT_TRUE(list->IsSelectedMissionAvailable());
    list->SelectContact(0, kxContactList::kResting, 3);
    list->RefreshAvailability();
    EXPECT_FALSE(list->IsSelectedMissionAvailable());
    EXPECT_EQ(list->CountReachable(), 3);
    profile.respect = 200;
    list->RefreshAvailability();
    EXPECT_TRUE(list->IsSelectedMissionAvailable());
    EXPECT_EQ(list->CountReachable(), 4);
    // Index 3 needs three won missions: it is not open, and the page says what it waits for.
    profile.missionsWon = 2;
    list->RefreshAvailability();
    EXPECT_FALSE(list->IsSelectedMissionAvailable());
    EXPECT_EQ(list->CountReachable(), 3);
    EXPECT_EQ(list->WhyNotAvailable(), kxContactList::WinsShortText(1));
    profile.missionsWon = 0;
    list->RefreshAvailability();
    EXPECT_EQ(list->CountReachable(), 1);
    EXPECT_EQ(list->WhyNotAvailable(), kxContactList::WinsShortText(3));
    EXPECT_TRUE(kxContactList::WinsShortText(0).IsEmpty());
    // Won enough but short of respect: the respect line.
    profile.missionsWon = 3;
    profile.respect = 150;
    list->RefreshAvailability();
    EXPECT_EQ(list->WhyNotAvailable(), FrontEndText(kxContactList::RespectTextKey(200, 150)));
    list->SelectContact(0, kxContactList::kResting, 1);
    list->RefreshAvailability();
    EXPECT_TRUE(list->WhyNotAvailable().IsEmpty());
}

TEST_F(ContactListTest, HomiesDecideHowFarThePlayerCanBrowse)
{
    for (int32_t k = 1; k <= 5; ++k)
        Write({"Contact" + std::to_string(k) + "_C1"});
    const auto list = Build();
    list->ResetSlide();

    // Homies 0: only the first contact; the next button is off and Page Down does nothing.
    EXPECT_FALSE(list->PreviousContact());
    EXPECT_FALSE(list->NextContact());
    EXPECT_FALSE(list->GetNextButton().IsActive());
    EXPECT_FALSE(list->GetPreviousButton().IsActive());
    EXPECT_EQ(list->GetSlideState(), kxContactList::kResting);

    profile.homies = 1;
    for (int i = 0; i < 100; ++i)
        list->Animate(0.02f);
    ASSERT_FLOAT_EQ(list->GetSlidePosition().x, 0.0f);
    EXPECT_TRUE(list->GetNextButton().IsActive());
    ASSERT_TRUE(list->NextContact());
    EXPECT_EQ(list->GetSlideState(), kxContactList::kLeavingToNext);
    // The page slides out; the contact changes only once it has passed x = -500.
    float lastX = list->GetSlidePosition().x;
    int frames = 0;
    while (list->GetCurrentContact() == 0 && frames++ < 100)
    {
        lastX = list->GetSlidePosition().x;
        list->Animate(0.02f);
    }
    EXPECT_GE(lastX, -500.0f);
    EXPECT_LT(list->GetSlidePosition().x, -500.0f);
    EXPECT_EQ(list->GetCurrentContact(), 1);
    EXPECT_EQ(list->GetSlideState(), kxContactList::kResting);
    // Now at the homies value: no further, but back is allowed.
    EXPECT_FALSE(list->NextContact());
    EXPECT_TRUE(list->GetPreviousButton().IsActive());
    EXPECT_FALSE(list->GetNextButton().IsActive());
    // The next page slides in and rests at x = 0.
    for (int i = 0; i < 100; ++i)
        list->Animate(0.02f);
    EXPECT_FLOAT_EQ(list->GetSlidePosition().x, 0.0f);

    // The last page is the end whatever the homies.
    profile.homies = 10;
    list->SelectContact(4, kxContactList::kResting, 0);
    EXPECT_FALSE(list->NextContact());
    ASSERT_TRUE(list->PreviousContact());
    for (int i = 0; i < 100 && list->GetCurrentContact() == 4; ++i)
        list->Animate(0.02f);
    EXPECT_EQ(list->GetCurrentContact(), 3);
}

TEST_F(ContactListTest, StoredIndexesAreClampedAndAnEmptyContactHasNoSelection)
{
    Write({"Contact1_C1"});
    Write({"Contact1_C2"});
    Write({"Contact5_C1"});
    const auto list = Build();
    const struct
    {
        int32_t contact, mission;
        int32_t shownContact, shownMission;
    } cases[] = {{0, 1, 0, 1}, {0, 7, 0, 1}, {-3, -1, 0, 0}, {9, 5, 4, 0}, {2, 0, 2, -1}};
    for (const auto& c : cases)
    {
        list->SelectContact(c.contact, kxContactList::kResting, c.mission);
        EXPECT_EQ(list->GetCurrentContact(), c.shownContact) << c.contact << " " << c.mission;
        EXPECT_EQ(list->GetSelectedMission(), c.shownMission) << c.contact << " " << c.mission;
    }
    // Contact 3 offers nothing: no record, nothing available, nothing reachable.
    list->RefreshAvailability();
    EXPECT_EQ(list->GetSelectedRecord(), nullptr);
    EXPECT_FALSE(list->IsSelectedMissionAvailable());
    EXPECT_EQ(list->CountReachable(), 0);
    list->MoveSelectionDown();
    EXPECT_EQ(list->GetSelectedRecord(), nullptr);
    list->Render({});
}

// The contacts the tools ship: at least two missions each, headers as the table says, and a
// player who wins whatever is open, starting from the prologue's pay, reaches every mission.
TEST_F(ContactListTest, EveryShippedMissionCanBeReachedByWinning)
{
    ASSERT_TRUE(missionmaker::WriteContactMissions(folder.Path()));
    EXPECT_TRUE(folder.Exists("Scripts/Prologue.kxScript"));
    const auto list = Build();
    // The table's entry a record was read from, by the script's name.
    const auto sampleOf = [](int32_t contact, const kxMissionRecord& mission) {
        const std::string file = mission.scriptFiles.at(0).Upper().ToUtf8();
        const datamaker::ContactMissionSample* found = nullptr;
        for (const datamaker::ContactMissionSample& sample : datamaker::kContactMissions)
            if (sample.contact == contact + 1 &&
                file == "SCRIPTS\\CONTACT" + std::to_string(sample.contact) + "_" + sample.name + ".KXSCRIPT")
                found = &sample;
        return found;
    };
    size_t total = 0;
    for (int32_t c = 0; c < kxContactList::kContactCount; ++c)
    {
        EXPECT_GE(list->GetMissions(c).size(), 2u) << "contact " << c + 1;
        total += list->GetMissions(c).size();
        for (const kxMissionRecord& mission : list->GetMissions(c))
        {
            const datamaker::ContactMissionSample* sample = sampleOf(c, mission);
            ASSERT_NE(sample, nullptr) << mission.scriptFiles[0].ToUtf8();
            EXPECT_EQ(mission.respectNeeded, sample->respectNeeded) << sample->name;
            EXPECT_EQ(mission.moneyNeeded, sample->moneyNeeded) << sample->name;
            EXPECT_EQ(mission.aiMode, sample->aiMode) << sample->name;
            EXPECT_EQ(mission.forcedCars[0].vehicleHash,
                      uint32_t(HashVehicleName(kxString(sample->forcedCar ? sample->forcedCar : ""))))
                << sample->name;
        }
    }
    EXPECT_EQ(total, std::size(datamaker::kContactMissions));

    profile = {20, 1000, 0, 0}; // what the prologue pays
    std::set<const datamaker::ContactMissionSample*> won;
    for (bool opened = true; opened;)
    {
        opened = false;
        for (int32_t c = 0; c <= std::min(profile.homies, kxContactList::kContactCount - 1); ++c)
        {
            const std::vector<kxMissionRecord>& missions = list->GetMissions(c);
            for (int32_t k = 0; k < int32_t(missions.size()); ++k)
            {
                const datamaker::ContactMissionSample* sample = sampleOf(c, missions[size_t(k)]);
                if (won.count(sample) || !kxContactList::IsAvailable(profile, missions[size_t(k)], k))
                    continue;
                won.insert(sample);
                profile.respect += sample->respectReward;
                profile.money += sample->moneyReward;
                profile.homies += sample->homiesReward;
                profile.missionsWon += 1;
                opened = true;
            }
        }
    }
    EXPECT_EQ(won.size(), total);
    EXPECT_EQ(profile.homies, kxContactList::kContactCount - 1);
}

// The mission list reports to the select screen: a click selects a row and takes the focus (the
// screen's Enter then starts the mission), a second click starts it at once; only the current
// contact's list is the one Enter may start from.
class ContactListInputTest : public GuiTest
{
protected:
    ContactListInputTest()
    {
        SetMissionHost(&host);
        AddFileSource(std::make_unique<kxFolderSource>());
        for (const char* name : {"Contact1_C1", "Contact1_C2", "Contact2_C1"})
        {
            missionmaker::MissionGraph graph;
            kxStartTrigger& mission = graph.Add<kxStartTrigger>();
            EXPECT_TRUE(
                graph.SaveFile(folder.HostPath(std::string("Scripts/") + name + ".kxScript"), {mission.GetId()}));
        }
    }
    ~ContactListInputTest() override { SetMissionHost(nullptr); }

    kxTempFolder folder;
    kxDataRootScope scope{folder};
    ListHeaderHost host;
};

TEST_F(ContactListInputTest, TheMissionListTalksToTheScreen)
{
    kxContactProfile profile;
    kxContactList list(root, profile, false);
    list.ResetSlide();
    for (int i = 0; i < 60; ++i)
        list.Animate(0.05f);
    ASSERT_FLOAT_EQ(list.GetSlidePosition().x, 0.0f);
    kxGuiList& missions = list.GetCurrentMissionList();
    EXPECT_TRUE(list.IsMissionList(missions.GetId()));
    EXPECT_TRUE(list.IsMissionList(list.GetPage(1).missionList.GetId()));
    EXPECT_FALSE(list.IsMissionList(list.GetNextButton().GetId()));
    EXPECT_FALSE(list.IsMissionList(root.GetId()));
    EXPECT_EQ(missions.GetParentPanel(), &root);

    // Rows are 18 high from (10, 80) in the page at (0, 50): row 1 is at y 148 to 166.
    const auto frame = [&] {
        input.Update(frameTime);
        list.Update(Context());
        list.Render(Context());
    };
    const auto click = [&](int32_t x, int32_t y) {
        input.MoveCursor(x, y);
        input.Press(guitest::kMouseLeft);
        frame();
        input.Release(guitest::kMouseLeft);
        frame();
    };
    Take();
    click(60, 155);
    EXPECT_EQ(missions.GetSelected(), 1);
    EXPECT_TRUE(Context().IsTop(&missions));
    const std::string id = std::to_string(missions.GetId());
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound click.wav", "state " + id + " 1 0"}));
    click(60, 155);
    EXPECT_EQ(Take(), (std::vector<std::string>{"state " + id + " 1 0", "double " + id}));
    // Another contact's list is no place to start from while it is not shown.
    EXPECT_NE(&list.GetCurrentMissionList(), &list.GetPage(1).missionList);
}

} // namespace
