// The node factory table and the script loaders: the table's ids and order, linked scripts,
// missing files and the script game's reader.
#include "script/NodeFactory.h"

#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "script/SerializeSave.h"
#include "script/StartTrigger.h"
#include "script/race/Finish.h"
#include "script/triggers/ScriptClean.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/SampleMissions.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using missionmaker::MissionGraph;

// Checks that scripts can be turned into nodes and back. The table tests walk the factories in
// order and send a node of each class through save, read and save. The loader tests put a script
// into a temporary folder, read it by its game path, and check the roots, the scene's entities,
// the log and what the host recorded. The sample tests do the same with the missions that the
// mission maker writes.
TEST(NodeFactoryTableTest, FactoriesFollowTheTableOrderUnderTheirClassIds)
{
    const std::span<const char* const> order = NodeFactoryTableOrder();
    ASSERT_EQ(order.size(), 59u);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), 59u);

    BuildNodeFactoryTable();
    const size_t built = GetNodeFactoryTable().size();
    // A second build must not add the factories again.
    BuildNodeFactoryTable();
    ASSERT_EQ(GetNodeFactoryTable().size(), built);
    EXPECT_GE(built, 1u);

    // The slot only moves forward, so a factory that is out of place or repeated finds no later
    // match and runs to the end, where the assert fails. Gaps are allowed here; the next test
    // demands the full table.
    size_t slot = 0;
    for (const std::unique_ptr<NodeFactory>& factory : GetNodeFactoryTable())
    {
        const std::string name = factory->GetClassName().ToNarrow();
        SCOPED_TRACE(name);
        while (slot < order.size() && name != order[slot])
            ++slot;
        ASSERT_LT(slot, order.size()) << "not in the table's order";
        EXPECT_EQ(factory->GetClassId(), HashTypeName(order[slot]));
        const std::unique_ptr<kxEntity> node = factory->Create();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTypeId(), factory->GetClassId());
        ++slot;
    }
}

// Every class a script may name has a factory: a node of each, made by it, saved, read back and
// saved again gives the same bytes.
TEST(NodeFactoryTableTest, EveryClassOfTheTableIsMadeSavedAndReadBack)
{
    ScopedMissionHost host;
    BuildNodeFactoryTable();
    const std::vector<std::unique_ptr<NodeFactory>>& table = GetNodeFactoryTable();
    const std::span<const char* const> order = NodeFactoryTableOrder();
    ASSERT_EQ(table.size(), order.size());
    for (size_t slot = 0; slot < order.size(); ++slot)
    {
        SCOPED_TRACE(order[slot]);
        ASSERT_EQ(table[slot]->GetClassName().ToNarrow(), order[slot]);
        MissionGraph graph;
        kxEntity& node = graph.Adopt(table[slot]->Create());
        const std::vector<uint8_t> saved = graph.Save({node.GetId()});

        OwningScene scene;
        host.gameScene = &scene;
        // Declared after the scene so that its destructor runs first, while the scene still
        // exists.
        ReadNodes cleanup(scene);
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(scene, saved, roots));
        ASSERT_EQ(roots.size(), 1u);
        kxEntity* read = FindEntityInScene(&scene, roots[0]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetTypeId(), table[slot]->GetClassId());

        kxMemoryWriteStream stream;
        kxSerializeSave writer;
        writer.SetScene(&scene);
        writer.SetDataVersion(kxScriptDataVersion);
        writer.WriteStream(stream, roots);
        // Comparing all the bytes covers each saved field without naming it: one that is read
        // wrongly or dropped changes the second save.
        EXPECT_EQ(stream.Bytes(), saved);
        // The host outlives this iteration's scene, so its pointer is cleared before the scene
        // goes.
        host.gameScene = nullptr;
    }
}

// A data folder with the file-source list pointing at it, and a recording host with a game scene.
struct LoaderFixture
{
    // The root scope is built from the folder and must follow it. Destruction runs in reverse, so
    // the folder goes last.
    kxTempFolder folder;
    kxDataRootScope root{folder};
    ScopedMissionHost host;
    OwningScene scene;

    LoaderFixture()
    {
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        host.gameScene = &scene;
    }
};

TEST(NodeFactoryLoaderTest, LinkedScriptStartsItsRootsAndMarksPlayableMissions)
{
    for (const uint8_t allowStart : {0, 1})
    {
        SCOPED_TRACE(allowStart);
        LoaderFixture f;
        MissionGraph graph;
        kxStartTrigger& mission = graph.Add<kxStartTrigger>();
        mission.Settings().allowStart = allowStart;
        // The two playOnce values tell the roots apart in the host's record: {0, 1} means the
        // first root started before the second.
        mission.Settings().playOnce = 0;
        kxStartTrigger& second = graph.Add<kxStartTrigger>();
        second.Settings().playOnce = 1;
        ASSERT_TRUE(graph.SaveFile(f.folder.HostPath("Scripts/Next.kxScript"), {mission.GetId(), second.GetId()}));

        LoadLinkedScript("Scripts\\Next.kxScript");

        EXPECT_EQ(f.scene.EntityCount(), 2);
        EXPECT_EQ(f.host.playOnce, (std::vector<uint8_t>{0, 1})); // both roots, in order
        // The script is reported as played only when its mission allows a start, and under the
        // path the caller passed, backslash included.
        EXPECT_EQ(f.host.played,
                  allowStart ? std::vector<kxString>{kxString("Scripts\\Next.kxScript")} : std::vector<kxString>{});
    }
}

// A missing script is an ordinary outcome: no roots, no nodes, nothing started and no log line.
TEST(NodeFactoryLoaderTest, MissingScriptsLoadNothing)
{
    LoaderFixture f;
    kxLogCapture log;

    EXPECT_TRUE(LoadScriptIntoGame("Scripts\\Missing.kxScript").empty());
    LoadLinkedScript("Scripts\\Missing.kxScript");

    EXPECT_EQ(f.scene.EntityCount(), 0);
    EXPECT_TRUE(f.host.playOnce.empty());
    EXPECT_TRUE(log.lines.empty());
}

// The script game's reader: roots replaced only by a script it could read.
TEST(NodeFactoryLoaderTest, ScriptGameReaderKeepsTheRootsOfAFileItCannotRead)
{
    LoaderFixture f;
    MissionGraph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    ASSERT_TRUE(graph.SaveFile(f.folder.HostPath("Scripts/Good.kxScript"), {mission.GetId()}));
    f.folder.Write("Scripts/Cut.kxScript", {'K', 'X', '2', 0, 0, 0, 0, 5, 0, 0, 0, 35});
    kxScriptLoader loader;
    loader.BuildNodeFactoryTable();

    // 7 is a marker that must survive the failed read. The good file then replaces it instead of
    // adding to it, so one root remains.
    std::vector<int32_t> roots = {7};
    loader.ReadScript(f.scene, "Scripts\\Cut.kxScript", roots);
    EXPECT_EQ(roots, std::vector<int32_t>{7});

    loader.ReadScript(f.scene, "Scripts\\Good.kxScript", roots);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(dynamic_cast<kxStartTrigger*>(f.scene.Find(roots[0])), nullptr);
}

// A class the table does not list: a script naming one stops there.
TEST(NodeFactoryLoaderTest, ClassesWithoutAFactoryAreUnknown)
{
    LoaderFixture f;
    MissionGraph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    RecordingNode& stray = graph.Add<RecordingNode>(nullptr, "");
    std::vector<uint8_t> bytes = graph.Save({mission.GetId(), stray.GetId()});
    // Rename the recording node's class to a class the game does not know.
    const std::vector<uint8_t> from = Int32Bytes({RecordingNode::TypeId});
    const std::vector<uint8_t> to = Int32Bytes({HashTypeName("kxNoSuchNode")});
    // The four bytes of the class id are patched in place, so nothing else in the file shifts. The
    // end check keeps the copy inside the buffer if the id is not found.
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    f.folder.Write("Scripts/Near.kxScript", bytes);
    kxLogCapture log;
    std::vector<int32_t> roots;

    kxScriptLoader().ReadScript(f.scene, "Scripts\\Near.kxScript", roots);

    EXPECT_EQ(log.Count(kxString("Unknown ClassID while reading Scripts\\Near.kxScript")), 1);
    // The unknown class keeps its place among the roots as 0, so the list still has both entries,
    // and the mission read before it stays in the scene.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NE(roots[0], 0);
    EXPECT_EQ(roots[1], 0);
    EXPECT_EQ(f.scene.EntityCount(), 1);
}

} // namespace

namespace
{

TEST(SampleMissionsTest, AutoloadMissionReadsAsTheQuickStartExpects)
{
    LoaderFixture f;
    ASSERT_TRUE(missionmaker::WriteSampleMissions(f.folder.Path()));

    // LoadScriptIntoGame takes no scene; the nodes land in f.scene because the fixture made it the
    // host's game scene.
    const std::vector<int32_t> roots = LoadScriptIntoGame("Scripts\\Autoload.kxScript");

    ASSERT_EQ(roots.size(), 1u);
    auto* mission = dynamic_cast<kxStartTrigger*>(f.scene.Find(roots[0]));
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetSettings().internalName, kxString("Autoload"));
}

// Won or lost, the race's end leads to a clean and a link that load the mission again.
TEST(SampleMissionsTest, TheDemoRaceLinksItsEndToTheMissionAgain)
{
    LoaderFixture f;
    ASSERT_TRUE(missionmaker::WriteSampleMissions(f.folder.Path()));
    std::vector<int32_t> roots;
    kxScriptLoader().ReadScript(f.scene, "Scripts\\Autoload.kxScript", roots);

    kxFinish* finish = nullptr;
    for (const auto& [id, entity] : f.scene.GetEntities())
        finish = finish ? finish : dynamic_cast<kxFinish*>(entity);
    ASSERT_NE(finish, nullptr);
    // The const reference gives both elements of the braced list below the same pointer type,
    // which the loop needs.
    const std::vector<int32_t>& lost = finish->lostLinks;
    // Winning and losing have separate links but must lead through the same kind of chain: one
    // clean, then one link.
    for (const std::vector<int32_t>* links : {&finish->GetLinks(), &lost})
    {
        ASSERT_EQ(links->size(), 1u);
        auto* clean = dynamic_cast<kxScriptClean*>(f.scene.Find(links->front()));
        ASSERT_NE(clean, nullptr);
        EXPECT_TRUE(clean->cleanWorld && clean->removeNodes);
        ASSERT_EQ(clean->GetLinks().size(), 1u);
        auto* again = dynamic_cast<kxScriptLink*>(f.scene.Find(clean->GetLinks().front()));
        ASSERT_NE(again, nullptr);
        // The link names the script without folder or extension, unlike the path read above.
        EXPECT_EQ(again->scriptName, kxString("Autoload"));
    }
}

} // namespace

namespace
{

TEST(SampleMissionsTest, TheChaseReadsWholeWithTheNodeKindsItShowsOff)
{
    LoaderFixture f;
    ASSERT_TRUE(missionmaker::WriteSampleMissions(f.folder.Path()));
    kxLogCapture log;
    std::vector<int32_t> roots;
    kxScriptLoader().ReadScript(f.scene, "Scripts\\Chase.kxScript", roots);
    // The reader logs a class it has no factory for, so an empty log shows that it knew them all.
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(roots.size(), 1u);

    // A set holds each class once however many nodes use it, so a count of 1 below means at least
    // one node, not exactly one.
    std::set<std::string> classes;
    for (const auto& [id, entity] : f.scene.GetEntities())
        classes.insert(entity->GetTypeName().ToNarrow());
    for (const char* kind :
         {"kxCreateCamera", "kxCreateSound", "kxCreateTextMessage", "kxTriggerTarget", "kxEnterEvent", "kxLeaveEvent",
          "kxEntityKilledEvent", "kxDestroyAIDriver", "kxDestroyEntity", "kxDestroySound", "kxResetTrigger",
          "kxEndGame", "kxCompareTrigger", "kxControlItem", "kxVolumeTrigger", "kxCreateAIDriver"})
        EXPECT_EQ(classes.count(kind), 1u) << kind;
    // The samples also have to bring this sound file, looked up here by its game path.
    EXPECT_TRUE(FileExists(kxString("Audio\\Mission\\Alarm2.WAV")));
}

} // namespace
