#include "tests/world/WorldTestSupport.h"

#include "world/VisibilitySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// Keeps count of the queries the device holds; can be told never to answer.
class QueryVideo : public NamedShaderVideo
{
public:
    void AddOcclusionQuery(kxOcclusionQuery* query) override
    {
        NamedShaderVideo::AddOcclusionQuery(query);
        held.insert(query);
        ++added;
    }
    void RemoveOcclusionQuery(kxOcclusionQuery* query) override
    {
        held.erase(query);
        NamedShaderVideo::RemoveOcclusionQuery(query);
    }
    void PollOcclusionQueries(bool flush) override
    {
        if (answers)
            NamedShaderVideo::PollOcclusionQueries(flush);
    }
    bool answers = true;
    std::set<kxOcclusionQuery*> held;
    int added = 0;
};

struct CompileFixture
{
    CompileFixture()
    {
        folder.Write("Maps/World.KXW", worldmaker::MakeWorldFile(MakeSmallWorld()));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        world.LoadAll();
        GetVisibilitySettings().splitCount = 2;
    }
    ~CompileFixture() { GetVisibilitySettings() = VisibilitySettings{}; }

    void Compile()
    {
        world.GetVisibility()->Compile({&video, &world, world.GetGeometry(), &world.GetGraphs().traffic, nullptr});
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene gameScene{1000};
    QueryVideo video;
    kxWorldScene world{&gameScene, &video, nullptr};
};
} // namespace

// Over the small world (a 1000 x 1000 ground, grid 2 x 2), every block touches the ground; the
// two traffic nodes lie between 1000 and 4000 units of the block cameras and are queried; the
// answered queries list them and every query leaves the device.
TEST(VisibilityCompile, AnsweredQueriesListNodesAndLeaveTheDevice)
{
    CompileFixture f;
    kxLogCapture log;
    f.Compile();
    const auto& blocks = f.world.GetVisibility()->GetBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(log.Count("Ignoring block"), 0);
    EXPECT_EQ(log.Count("Occlusion completed after 1 runs"), 4);
    EXPECT_EQ(log.CountContaining("Sector"), 0) << "no line per camera";
    EXPECT_EQ(log.CountContaining("Visibility compile: 4 blocks in"), 1);
    EXPECT_GT(f.video.added, 0);
    for (const VisBlock& block : blocks)
    {
        EXPECT_NE(std::find(block.nodes.begin(), block.nodes.end(), 0), block.nodes.end());
        EXPECT_NE(std::find(block.nodes.begin(), block.nodes.end(), 1), block.nodes.end());
    }
    EXPECT_TRUE(f.video.held.empty());
    // The world objects stand inside the blocks' spheres: every block lists them once.
    for (const VisBlock& block : blocks)
        EXPECT_EQ(std::set<kxEntity*>(block.entities.begin(), block.entities.end()).size(), block.entities.size());
}

// Queries that never answer are reported, their nodes not listed, and none is left on the
// device when their records go.
TEST(VisibilityCompile, MissedQueriesLeaveTheDevice)
{
    CompileFixture f;
    f.video.answers = false;
    kxLogCapture log;
    f.Compile();
    EXPECT_EQ(log.Count("Occlusion test missed!!"), 4);
    EXPECT_GT(f.video.added, 0);
    EXPECT_TRUE(f.video.held.empty());
    for (const VisBlock& block : f.world.GetVisibility()->GetBlocks())
        EXPECT_TRUE(block.nodes.empty());
}

namespace
{
std::vector<std::vector<int32_t>> ListedIds(const kxVisibilitySet& set)
{
    std::vector<std::vector<int32_t>> lists;
    for (const VisBlock& block : set.GetBlocks())
    {
        lists.emplace_back();
        for (const kxEntity* entity : block.entities)
            lists.back().push_back(entity ? entity->GetId() : 0);
    }
    return lists;
}
} // namespace

// A game that read the town's file (nothing is an occluder then) compiles the lists a world
// loaded without it compiles, entity for entity: the world's objects are the compile's whether
// or not a file gave the lists.
TEST(VisibilityCompile, AWorldThatReadTheFileCompilesWhatAWorldWithoutItCompiles)
{
    CompileFixture f;
    f.Compile();
    const std::vector<std::vector<int32_t>> withoutFile = ListedIds(*f.world.GetVisibility());
    ASSERT_EQ(withoutFile.size(), 4u);
    for (const auto& ids : withoutFile)
        ASSERT_FALSE(ids.empty());
    ASSERT_TRUE(f.world.GetVisibility()->Write(kxString("Maps\\World.KXV"), false));

    CountingScene scene{1000};
    kxWorldScene world{&scene, &f.video, nullptr};
    kxLogCapture log;
    world.LoadAll();
    ASSERT_EQ(log.CountContaining("Maps\\World.KXV read"), 1);
    ASSERT_TRUE(world.GetVisibility()->GetOccluders().empty());
    world.GetVisibility()->Compile({&f.video, &world, world.GetGeometry(), &world.GetGraphs().traffic, nullptr});
    EXPECT_EQ(log.CountContaining(", 0 candidates,"), 0);
    EXPECT_EQ(ListedIds(*world.GetVisibility()), withoutFile);
}

// A compile that listed no entity (here: no world geometry under any block) leaves a file that
// lists some as it was and says so; where the file lists nothing, or is missing, it is written.
TEST(VisibilityCompile, ACompileThatSawNothingLeavesAFileThatListsSomething)
{
    CompileFixture f;
    kxVisibilitySet& set = *f.world.GetVisibility();
    f.Compile();
    ASSERT_TRUE(set.Write(kxString("Maps\\World.KXV"), true));
    const std::vector<uint8_t> listing = f.folder.Read("Maps/World.KXV");
    ASSERT_TRUE(kxVisibilitySet::FileListsEntities(kxString("Maps\\World.KXV")));

    set.Compile({&f.video, &f.world, nullptr, &f.world.GetGraphs().traffic, nullptr});
    ASSERT_EQ(set.GetCompileSummary().ignoredBlocks, 4);
    ASSERT_FALSE(set.ListsAnyEntity());
    kxLogCapture log;
    EXPECT_FALSE(set.WriteCompiled(kxString("Maps\\World.KXV"), true));
    EXPECT_EQ(log.Count("Visibility compile: no block lists an entity; Maps\\World.KXV, which lists some, is left "
                        "as it was"),
              1);
    EXPECT_EQ(f.folder.Read("Maps/World.KXV"), listing);

    EXPECT_TRUE(set.WriteCompiled(kxString("Maps\\Empty.KXV"), true));
    EXPECT_FALSE(kxVisibilitySet::FileListsEntities(kxString("Maps\\Empty.KXV")));
    EXPECT_TRUE(set.WriteCompiled(kxString("Maps\\Empty.KXV"), true)) << "a file that lists nothing is replaced";
}
