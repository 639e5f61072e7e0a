// The mission node: its settings across the data versions, the header read, starting a mission
// with and without the hold, and the dimming of the held game.
#include "script/StartTrigger.h"

#include "engine/files/FileSource.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/MissionWriter.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

// Every setting away from its start value.
kxMissionSettings FullSettings()
{
    kxMissionSettings s;
    s.pauseOnStart = 1;
    s.allowStart = 1;
    s.name = 11;
    s.description = 12;
    s.internalName = "Heist";
    s.imageName = "Heist.KXT";
    s.multiplay = 1;
    // One team with two members and one with none, so a reader that mishandles an empty member
    // list goes wrong in the fields that follow.
    s.teams = {{1, 21, {kxString("Ann"), kxString("Bo")}}, {3, 22, {}}};
    s.respect = 100;
    s.money = 200;
    s.contacts = 3;
    // These zeros must differ from the start values, or the version test could not tell a field
    // that was read from one that was skipped.
    s.aiMode = 0;
    s.playOnce = 0;
    // The first and last of the four slots are filled and the two between keep their start values,
    // so a car read into the wrong slot is noticed.
    s.forcedCars[0] = {kxString("Scooter1"), 4};
    s.forcedCars[3] = {kxString("T32"), 1};
    return s;
}

// The fields present in a file of a data version, each group as a flag.
struct Present
{
    // The case table fills these by position, and since they are all bool the compiler won't
    // notice a changed order.
    bool pause, settings, teams, rush, aiMode, playOnce, forcedCars;
};

// A one-node file as the editor of that data version wrote it.
std::vector<uint8_t> MissionFileOfVersion(int32_t version, const Present& p, const kxMissionSettings& s)
{
    // The groups are written in file order, which is not the order in which versions gained them:
    // the pause byte comes first, yet version 13 has the settings without it. Nothing in the file
    // marks a missing group; the version number alone tells the reader what to expect.
    kxMemoryWriteStream out;
    const auto string = [&](const kxString& text) { out.WriteString(text); };
    if (p.pause)
        out.WriteByte(s.pauseOnStart);
    if (p.settings)
    {
        out.WriteByte(s.allowStart);
        out.WriteInt32(s.name);
        out.WriteInt32(s.description);
        string(s.internalName);
        string(s.imageName);
    }
    if (p.teams)
    {
        out.WriteByte(s.multiplay);
        out.WriteInt32(static_cast<int32_t>(s.teams.size()));
        for (const kxMissionTeam& team : s.teams)
        {
            out.WriteInt32(team.colour);
            out.WriteInt32(team.name);
            out.WriteInt32(static_cast<int32_t>(team.members.size()));
            for (const kxString& member : team.members)
                string(member);
        }
    }
    if (p.rush)
    {
        out.WriteInt32(s.respect);
        out.WriteInt32(s.money);
        out.WriteInt32(s.contacts);
    }
    if (p.aiMode)
        out.WriteInt32(s.aiMode);
    if (p.playOnce)
        out.WriteByte(s.playOnce);
    if (p.forcedCars)
    {
        // No count is written ahead of the cars, unlike teams and members, because the array has a
        // fixed size.
        for (const kxForcedCar& car : s.forcedCars)
        {
            string(car.carName);
            out.WriteInt32(car.colour);
        }
    }
    // The settings sit between the class id and the node box. A reader that takes a group too many
    // or too few therefore also misreads the box and the link count.
    std::vector<uint8_t> bytes = ScriptHeader(version, 1);
    Append(bytes, Int32Bytes({0, kxStartTrigger::TypeId}));
    Append(bytes, out.Bytes());
    bytes.insert(bytes.end(), 16, 0); // node box
    Append(bytes, Int32Bytes({0}));   // no links
    return bytes;
}

void ExpectTeamsEqual(const std::vector<kxMissionTeam>& a, const std::vector<kxMissionTeam>& b)
{
    // Must be fatal, since the loop indexes both lists. It leaves only this function; the calling
    // test carries on with its other checks.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].colour, b[i].colour);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].members, b[i].members);
    }
}

TEST(StartTriggerTest, ReadsEachSettingFromTheVersionThatHasIt)
{
    struct Case
    {
        int32_t version;
        Present present;
    };
    // Version 27, for example, has the AI mode but neither playOnce nor forced cars, so those two
    // must keep their start values. Version 99 must read like 35: a higher number is no reason to
    // refuse the file.
    const Case cases[] = {
        {12, {false, false, false, false, false, false, false}}, {13, {false, true, false, false, false, false, false}},
        {19, {false, true, true, false, false, false, false}},   {18, {false, true, true, false, false, false, false}},
        {20, {true, true, true, false, false, false, false}},    {25, {true, true, true, true, false, false, false}},
        {27, {true, true, true, true, true, false, false}},      {31, {true, true, true, true, true, true, false}},
        {33, {true, true, true, true, true, true, true}},        {35, {true, true, true, true, true, true, true}},
        {99, {true, true, true, true, true, true, true}},
    };
    const kxMissionSettings full = FullSettings();
    // Default-constructed, so it holds the values a setting must keep when the file's version
    // lacks it.
    const kxMissionSettings start;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        const Present& p = c.present;
        OwningScene scene;
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(scene, MissionFileOfVersion(c.version, p, full), roots));
        auto* node = dynamic_cast<kxStartTrigger*>(scene.Find(roots.at(0)));
        ASSERT_NE(node, nullptr);
        const kxMissionSettings& s = node->GetSettings();
        // Each group is compared with the full settings if the file had it and with the start
        // values if not. For version 13 only the settings group comes from full.
        const kxMissionSettings& pause = p.pause ? full : start;
        const kxMissionSettings& settings = p.settings ? full : start;
        const kxMissionSettings& teams = p.teams ? full : start;
        const kxMissionSettings& rush = p.rush ? full : start;
        const kxMissionSettings& forced = p.forcedCars ? full : start;

        EXPECT_EQ(s.pauseOnStart, pause.pauseOnStart);
        EXPECT_EQ(s.allowStart, settings.allowStart);
        EXPECT_EQ(s.name, settings.name);
        EXPECT_EQ(s.description, settings.description);
        EXPECT_EQ(s.internalName, settings.internalName);
        EXPECT_EQ(s.imageName, settings.imageName);
        EXPECT_EQ(s.multiplay, teams.multiplay);
        ExpectTeamsEqual(s.teams, teams.teams);
        EXPECT_EQ(s.respect, rush.respect);
        EXPECT_EQ(s.money, rush.money);
        EXPECT_EQ(s.contacts, rush.contacts);
        EXPECT_EQ(s.aiMode, (p.aiMode ? full : start).aiMode);
        EXPECT_EQ(s.playOnce, (p.playOnce ? full : start).playOnce);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(s.forcedCars[i].carName, forced.forcedCars[i].carName);
            EXPECT_EQ(s.forcedCars[i].colour, forced.forcedCars[i].colour);
        }
    }
}

TEST(StartTriggerTest, SavesTheCurrentLayout)
{
    MissionGraph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    mission.Settings() = FullSettings();
    const Present all{true, true, true, true, true, true, true};
    // Held against the bytes built by hand above, so the save must use version 35 with each group
    // present and in that order.
    EXPECT_EQ(graph.Save({mission.GetId()}), MissionFileOfVersion(35, all, FullSettings()));
}

// The mission list's read: a mission whose node links further nodes, and a second root.
TEST(StartTriggerTest, HeaderReadMakesOnlyTheMissionNode)
{
    MissionGraph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    mission.Settings().internalName = "Heist";
    kxStartTrigger& linked = graph.Add<kxStartTrigger>();
    kxStartTrigger& secondRoot = graph.Add<kxStartTrigger>();
    // The link and the second root are what a complete read would also make; without them the
    // entity count of 1 below would prove nothing.
    MissionGraph::Link(mission, linked);
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    ASSERT_TRUE(graph.SaveFile(folder.HostPath("Scripts/Heist.kxScript"), {mission.GetId(), secondRoot.GetId()}));
    ScopedMissionHost host;
    OwningScene scene;
    // LoadScriptIntoGame takes no scene, so the host has to name the one that receives the node
    // before the call.
    host.gameScene = &scene;
    kxLogCapture log;

    const std::vector<int32_t> roots = LoadScriptIntoGame("Scripts\\Heist.kxScript");

    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(scene.EntityCount(), 1);
    auto* read = dynamic_cast<kxStartTrigger*>(scene.Find(roots[0]));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSettings().internalName, kxString("Heist"));
    // The list is empty rather than holding a 0 for the unread link, unlike a read that stops at
    // an unknown class.
    EXPECT_TRUE(read->GetLinks().empty());
    // Ending after the first node is intended here and must not be logged as damage.
    EXPECT_TRUE(log.lines.empty());
}

TEST(StartTriggerTest, StartsTheMissionAndHoldsItWithItsScreenImages)
{
    for (const uint8_t pauseOnStart : {0, 1})
    {
        SCOPED_TRACE(pauseOnStart);
        ScopedMissionHost host;
        CountingScene scene;
        Journal journal;
        kxStartTrigger mission;
        RecordingNode a(&journal, "A");
        ScreenImageStandIn image(&journal, "image");
        RecordingNode b(&journal, "B");
        // Links hold ids and not pointers, so the nodes join the scene before their ids are taken
        // for the mission's links.
        for (kxEntity* node : std::initializer_list<kxEntity*>{&mission, &a, &image, &b})
            scene.AddEntity(node);
        // The image stands between two ordinary nodes, which shows both that links are triggered
        // in order and that the image alone is picked out for the hold.
        mission.Links() = {a.GetId(), image.GetId(), b.GetId()};
        mission.Settings().pauseOnStart = pauseOnStart;
        mission.Settings().playOnce = 0;
        uint8_t flag = 0;
        mission.HandleMessage(kxTriggerDisable_TypeId, &flag, 1, 0); // a mission starts all the same

        int32_t sender = 0;
        EXPECT_EQ(mission.HandleMessage(kxTriggerMessage_TypeId, &sender, 4, 0), 1);

        EXPECT_EQ(journal, (Journal{"A", "image", "B"}));
        // A list with a single 0 shows that the host was told once, and with the mission's own
        // value.
        EXPECT_EQ(host.playOnce, std::vector<uint8_t>{0});
        EXPECT_EQ(host.pauseAtStart, pauseOnStart != 0);
        // The images are handed over only when the mission holds the game; without the hold the
        // image is still triggered, as the journal shows, but the list stays empty.
        EXPECT_EQ(host.pauseImages, pauseOnStart ? std::vector<int32_t>{image.GetId()} : std::vector<int32_t>{});
    }
}

TEST(StartTriggerTest, DimsTheHeldGameInPass29)
{
    struct Case
    {
        int32_t pass;
        float dim;
        bool fills;
    };
    // The first two cases vary the strength, the third has nothing to dim, and the last has a dim
    // value but the wrong pass.
    const Case cases[] = {{29, 0.6f, true}, {29, 1.0f, true}, {29, 0.0f, false}, {28, 0.6f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << ", dim " << c.dim);
        ScopedMissionHost host;
        host.dim = c.dim;
        kxStartTrigger mission;
        kxRenderPass pass;
        pass.pass = c.pass;
        pass.passBit = 1 << c.pass;

        mission.HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);

        // Fatal on a mismatch, because fills[0] is read below.
        ASSERT_EQ(host.fills.size(), c.fills ? 1u : 0u);
        if (c.fills)
        {
            EXPECT_EQ(host.fills[0].r + host.fills[0].g + host.fills[0].b, 0.0f);
            // Full dimming covers the game at half opacity: a dim of 1.0 gives an alpha of 0.5,
            // and 0.6 gives 0.3.
            EXPECT_FLOAT_EQ(host.fills[0].a, 0.5f * c.dim);
        }
    }
}

} // namespace
