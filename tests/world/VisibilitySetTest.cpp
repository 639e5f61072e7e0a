#include "world/VisibilitySet.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "engine/math/Camera.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/SceneFixtures.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Answers kxVisTest as told; counts the kxRender it receives.
class VisProbe : public kxEntity
{
    KX_ENTITY_CLASS(VisProbe, kxEntity)
public:
    VisProbe(uint8_t inView, uint8_t wantsRender) : inView(inView), wantsRender(wantsRender) {}
    uint8_t inView, wantsRender;
    int renders = 0;

private:
    void OnVisTest(kxVisTestData& test)
    {
        test.inView = inView;
        test.wantsRender = wantsRender;
    }
    void OnRender() { ++renders; }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
        map.On<&ThisClass::OnRender>(kxRender_Type());
    }
};

// A world object stand-in: also takes part in the compile.
class OccluderProbe : public VisProbe
{
    KX_ENTITY_CLASS(OccluderProbe, VisProbe)
public:
    using VisProbe::VisProbe;

private:
    void OnOcclusionData(kxOcclusionDataRecord&) {}
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnOcclusionData>(kxOcclusionData_Type());
    }
};

class RenderOnlyProbe : public kxEntity
{
    KX_ENTITY_CLASS(RenderOnlyProbe, kxEntity)
public:
    int renders = 0;

private:
    void OnRender() { ++renders; }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map) { map.On<&ThisClass::OnRender>(kxRender_Type()); }
};

// Sets SPLITCOUNT for one test.
struct SplitCountScope
{
    explicit SplitCountScope(int32_t split) : previous(GetVisibilitySettings().splitCount)
    {
        GetVisibilitySettings().splitCount = split;
    }
    ~SplitCountScope() { GetVisibilitySettings().splitCount = previous; }
    int32_t previous;
};

kxBox BoxAround(float hx, float hz, kxVector3 centre = {})
{
    return {centre, {hx, 500.0f, hz}};
}

kxCamera CameraStandingAt(const kxVector3& position)
{
    kxCamera camera;
    camera.SetPosition(position);
    camera.Update();
    return camera;
}
} // namespace

TEST(VisibilitySet, SetupGridNumbers)
{
    SplitCountScope split(80);
    kxVisibilitySet set(nullptr);
    ASSERT_TRUE(set.SetupGrid(BoxAround(2000, 1000, {100, 0, -50})));
    EXPECT_EQ(set.GetGridX(), 160);
    EXPECT_EQ(set.GetGridZ(), 80);
    ASSERT_EQ(set.GetBlocks().size(), 12800u);
    const struct
    {
        int32_t i, j;
        kxVector3 centre;
    } cases[] = {
        {0, 0, {100 - 2000 + 12.5f, 75, -50 - 1000 + 12.5f}},
        {1, 0, {100 - 2000 + 37.5f, 75, -50 - 1000 + 12.5f}},
        {0, 1, {100 - 2000 + 12.5f, 75, -50 - 1000 + 37.5f}},
        {159, 79, {100 + 2000 - 12.5f, 75, -50 + 1000 - 12.5f}},
    };
    for (const auto& c : cases)
    {
        const VisBlock& block = set.GetBlocks()[static_cast<size_t>(c.i * 80 + c.j)];
        EXPECT_EQ(block.box.centre, c.centre) << c.i << ", " << c.j;
        EXPECT_EQ(block.box.halfExtents, kxVector3(12.5f, 80.0f, 12.5f));
    }
}

// Zero or broken extents and split counts from the console that would divide by zero, go
// negative or allocate without bound leave the set without blocks.
TEST(VisibilitySet, SetupGridRefusesDegenerateGrids)
{
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        int32_t split;
        kxBox bounds;
    } cases[] = {
        {"zero x extent", 80, BoxAround(0, 1000)},     {"zero z extent", 80, BoxAround(1000, 0)},
        {"negative extent", 80, BoxAround(-10, 1000)}, {"NaN extent", 80, BoxAround(nan, 1000)},
        {"split 0", 0, BoxAround(1000, 1000)},         {"negative split", -4, BoxAround(1000, 1000)},
        {"huge split", 100000, BoxAround(1000, 1000)}, {"too many blocks", 1000, BoxAround(100000, 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplitCountScope split(c.split);
        kxLogCapture log;
        kxVisibilitySet set(nullptr);
        EXPECT_FALSE(set.SetupGrid(c.bounds));
        EXPECT_TRUE(set.GetBlocks().empty());
        EXPECT_EQ(log.CountContaining("no grid"), 1);
        EXPECT_EQ(set.BlockAt({0, 0, 0}), -1);
    }
}

TEST(VisibilitySet, BlockAtEdges)
{
    SplitCountScope split(2);
    kxVisibilitySet set(nullptr);
    ASSERT_TRUE(set.SetupGrid(BoxAround(200, 100))); // 4 x 2 cells of 100 x 100
    const struct
    {
        kxVector3 position;
        int32_t block;
    } cases[] = {
        {{-200, 0, -100}, 0}, {{-101, 0, 99}, 1}, {{-100, 0, -100}, 2},  {{199.9f, 0, 99.9f}, 7},
        {{200, 0, 0}, -1},    {{0, 0, 100}, -1},  {{-200.1f, 0, 0}, -1}, {{0, 1e6f, 0}, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(set.BlockAt(c.position), c.block) << c.position.x << ", " << c.position.z;
}

TEST(VisibilitySet, ListenerSortsByWhatEntitiesAccept)
{
    CountingScene scene(1000);
    kxVisibilitySet set(&scene);
    scene.AddListener(&set);
    VisProbe tested(1, 1);
    OccluderProbe occluder(1, 1);
    RenderOnlyProbe always;
    ProbeEntity neither(nullptr, "neither");
    for (kxEntity* e : std::vector<kxEntity*>{&tested, &occluder, &always, &neither})
        scene.AddEntity(e);
    EXPECT_EQ(set.GetTested(), std::vector<kxEntity*>{&tested});
    EXPECT_EQ(set.GetAlwaysDrawn(), std::vector<kxEntity*>{&always});

    // A pooled walker leaves and comes back before the lists are read again: it is tested once,
    // behind those that stayed, which keep their order.
    VisProbe second(1, 1), third(1, 1);
    scene.AddEntity(&second);
    scene.AddEntity(&third);
    scene.RemoveEntity(&tested);
    scene.RemoveEntity(&second);
    scene.AddEntity(&tested);
    EXPECT_EQ(set.GetTested(), (std::vector<kxEntity*>{&third, &tested}));
    scene.RemoveEntity(&third);

    scene.RemoveEntity(&tested);
    scene.RemoveEntity(&always);
    EXPECT_TRUE(set.GetTested().empty());
    EXPECT_TRUE(set.GetAlwaysDrawn().empty());
    scene.RemoveEntity(&occluder);
    scene.RemoveEntity(&neither);
    scene.RemoveListener(&set);
}

// The camera's block entities go to B when they still want kxRender and to A otherwise; tested
// entities only to B; occluders like block entities. RenderVisible then reaches B and the
// always-drawn entities.
TEST(VisibilitySet, GatherAndRenderVisible)
{
    SplitCountScope split(1);
    kxVisibilitySet set(nullptr);
    ASSERT_TRUE(set.SetupGrid(BoxAround(100, 100)));
    VisProbe blockDrawn(1, 1), blockElsewhere(1, 0), blockHidden(0, 1);
    VisProbe testedDrawn(1, 1), testedElsewhere(1, 0);
    VisProbe occluderElsewhere(1, 0), occluderDrawn(1, 1);
    RenderOnlyProbe always;
    set.GetBlocks()[0].entities = {&blockDrawn, nullptr, &blockElsewhere, &blockHidden};
    set.AddTested(&testedDrawn);
    set.AddTested(&testedElsewhere);
    set.AddOccluder(&occluderElsewhere);
    set.AddOccluder(&occluderDrawn);
    set.Offer(&always);

    kxCamera inside = CameraStandingAt({0, 0, 0});
    set.GatherVisible(&inside, 1, 0x1F);
    EXPECT_EQ(set.GetLists().toRender, (std::vector<kxEntity*>{&blockDrawn, &testedDrawn, &occluderDrawn}));
    EXPECT_EQ(set.GetLists().drawnElsewhere, (std::vector<kxEntity*>{&blockElsewhere, &occluderElsewhere}));

    kxRenderPass pass;
    set.RenderVisible(pass);
    EXPECT_EQ(blockDrawn.renders + testedDrawn.renders + occluderDrawn.renders + always.renders, 4);
    EXPECT_EQ(blockElsewhere.renders, 0);

    // Outside the grid only the tested entities and the occluders are asked.
    VisLists outside;
    kxCamera away = CameraStandingAt({500, 0, 0});
    set.GatherVisible(&away, 1, 0x1F, &outside);
    EXPECT_EQ(outside.toRender, (std::vector<kxEntity*>{&testedDrawn, &occluderDrawn}));

    // An entity destroyed after the gather is not drawn from the last lists.
    {
        CountingScene scene(1000);
        scene.AddListener(&set);
        auto* leaving = new VisProbe(1, 1);
        scene.AddEntity(leaving);
        set.GatherVisible(&inside, 1, 0x1F);
        ASSERT_NE(std::find(set.GetLists().toRender.begin(), set.GetLists().toRender.end(), leaving),
                  set.GetLists().toRender.end());
        scene.DeleteEntity(leaving);
        EXPECT_EQ(std::find(set.GetLists().toRender.begin(), set.GetLists().toRender.end(), leaving),
                  set.GetLists().toRender.end());
        set.RenderVisible(pass);
        scene.RemoveListener(&set);
    }

    kxLogCapture log;
    VisLists withHole;
    withHole.toRender = {nullptr};
    set.RenderVisible(pass, &withHole);
    EXPECT_EQ(log.Count("Invalid entity in scene"), 1);
}

// --- Files ---

namespace
{
// A 4 x 3 grid over a scene of entities with ids from firstId.
struct GridFixture
{
    explicit GridFixture(int32_t firstId) : scene(firstId)
    {
        for (auto& entity : entities)
        {
            entity = std::make_unique<ProbeEntity>(nullptr, "e");
            scene.AddEntity(entity.get());
        }
        set.SetIdBase(firstId);
    }
    ~GridFixture()
    {
        for (auto& entity : entities)
            scene.RemoveEntity(entity.get());
    }
    kxEntity* E(int k) { return entities[static_cast<size_t>(k)].get(); }

    CountingScene scene;
    std::unique_ptr<ProbeEntity> entities[12];
    kxVisibilitySet set{&scene};
};

constexpr int32_t kTrafficNodes = 10;

std::vector<int32_t> Ids(const std::vector<kxEntity*>& entities)
{
    std::vector<int32_t> ids;
    for (kxEntity* e : entities)
        ids.push_back(e ? e->GetId() : 0);
    return ids;
}

// Builds a ".KXV" by hand.
struct KxvBuilder
{
    kxMemoryWriteStream out;
    KxvBuilder(int32_t version, int32_t split, kxBox bounds, int32_t idBase, int32_t blocks)
    {
        WriteKX2Magic(out);
        out.WriteInt32(version);
        if (version >= 1)
        {
            out.WriteInt32(split);
            WriteVector(out, bounds.centre);
            WriteVector(out, bounds.halfExtents);
        }
        if (version >= 2)
            out.WriteInt32(idBase);
        out.WriteInt32(blocks);
    }
    void Block(const std::vector<int32_t>& ids, const std::vector<int32_t>& nodes, bool withNodes = true)
    {
        for (int k = 0; k < 6; ++k)
            out.WriteFloat(1.0f);
        out.WriteInt32(static_cast<int32_t>(ids.size()));
        for (int32_t id : ids)
            out.WriteInt32(id);
        if (!withNodes)
            return;
        out.WriteInt32(static_cast<int32_t>(nodes.size()));
        for (int32_t node : nodes)
            out.WriteInt32(node);
    }
};
} // namespace

// Written with the merge, every inner block lists its own entities and then, once each, those
// of its eight neighbours; border blocks and node lists stay as they were. Read back after the
// world's ids moved by 500, every id moves with them. The data folder has no "Maps" folder yet
// (the world comes from the archive): the write makes it.
TEST(VisibilitySet, WriteMergesNeighboursAndReadShiftsIds)
{
    SplitCountScope split(3);
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));

    GridFixture written(2000);
    ASSERT_TRUE(written.set.SetupGrid(BoxAround(400, 300))); // nx 4, nz 3: inner blocks (1,1), (2,1)
    ASSERT_EQ(written.set.GetBlocks().size(), 12u);
    auto& blocks = written.set.GetBlocks();
    for (int b = 0; b < 12; ++b)
        blocks[static_cast<size_t>(b)].entities = {written.E(b)};
    blocks[4].entities.push_back(written.E(3)); // (1,1) already lists a neighbour's entity
    blocks[0].nodes = {9, 2};
    ASSERT_TRUE(written.set.Write("Maps\\Grid.KXV", true));

    // (1,1) = index 4: its own 4 and 3, then neighbours in order (0,0) (0,1) (0,2) (1,0) (1,2)
    // (2,0) (2,1) (2,2) = 0 1 2 3 5 6 7 8.
    EXPECT_EQ(Ids(blocks[4].entities), (std::vector<int32_t>{2004, 2003, 2000, 2001, 2002, 2005, 2006, 2007, 2008}));
    EXPECT_EQ(Ids(blocks[7].entities), (std::vector<int32_t>{2007, 2003, 2004, 2005, 2006, 2008, 2009, 2010, 2011}));
    for (int border : {0, 1, 2, 3, 5, 6, 8, 9, 10, 11})
        EXPECT_EQ(blocks[static_cast<size_t>(border)].entities.size(), 1u) << border;

    GridFixture read(2500);
    ASSERT_TRUE(read.set.Read("Maps\\Grid.KXV", kTrafficNodes));
    ASSERT_EQ(read.set.GetBlocks().size(), 12u);
    EXPECT_EQ(read.set.GetSplitCount(), 3);
    for (size_t b = 0; b < 12; ++b)
    {
        std::vector<int32_t> expected = Ids(blocks[b].entities);
        for (int32_t& id : expected)
            id += 500;
        EXPECT_EQ(Ids(read.set.GetBlocks()[b].entities), expected) << b;
        EXPECT_EQ(read.set.GetBlocks()[b].box.centre, blocks[b].box.centre);
    }
    EXPECT_EQ(read.set.GetBlocks()[0].nodes, (std::vector<int32_t>{9, 2}));
}

TEST(VisibilitySet, ReadsOlderVersions)
{
    SplitCountScope split(1);
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    GridFixture fixture(100);

    // Version 1: no id base (no shift), no node lists; one block over 100 x 100.
    KxvBuilder v1(1, 1, BoxAround(100, 100), 0, 1);
    v1.Block({101, 999}, {}, false);
    folder.Write("V1.KXV", v1.out.Bytes());
    ASSERT_TRUE(fixture.set.Read("V1.KXV", kTrafficNodes));
    EXPECT_EQ(Ids(fixture.set.GetBlocks()[0].entities), (std::vector<int32_t>{101, 0}));

    // Version 0: obsolete, read with the set's own grid.
    KxvBuilder v0(0, 0, {}, 0, 1);
    v0.Block({102}, {}, false);
    folder.Write("V0.KXV", v0.out.Bytes());
    kxLogCapture log;
    ASSERT_TRUE(fixture.set.Read("V0.KXV", kTrafficNodes));
    EXPECT_EQ(log.Count("V0.KXV is obsolete"), 1);
    EXPECT_EQ(Ids(fixture.set.GetBlocks()[0].entities), std::vector<int32_t>{102});
}

// A world's set has no grid when it reads its file: a version 0 file's blocks lie on the grid of
// the split count setting over the bounds the world then gives.
TEST(VisibilitySet, AFreshSetReadsAVersion0FileOntoTheWorldsGrid)
{
    SplitCountScope split(2);
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    GridFixture fixture(100);
    ASSERT_EQ(fixture.set.GetSplitCount(), 0);

    KxvBuilder v0(0, 0, {}, 0, 4);
    for (int32_t id : {100, 101, 102, 103})
        v0.Block({id}, {}, false);
    folder.Write("V0.KXV", v0.out.Bytes());
    kxLogCapture log;
    ASSERT_TRUE(fixture.set.Read("V0.KXV", kTrafficNodes));
    EXPECT_EQ(log.Count("V0.KXV is obsolete"), 1);
    ASSERT_EQ(fixture.set.GetBlocks().size(), 4u);

    fixture.set.SetBounds(BoxAround(100, 100));
    EXPECT_EQ(fixture.set.GetGridX(), 2);
    // x cell 1, z cell 0: block 2.
    EXPECT_EQ(fixture.set.BlockAt({50, 0, -50}), 2);
    EXPECT_EQ(Ids(fixture.set.GetBlocks()[2].entities), std::vector<int32_t>{102});
}

// A file too short or without "KX2" changes nothing; a damaged one is refused with a log line
// and leaves no blocks (the world then builds its empty grid).
TEST(VisibilitySet, RefusesDamagedFiles)
{
    SplitCountScope split(2);
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    const kxBox bounds = BoxAround(200, 100); // 4 x 2 blocks

    const auto file = [&](int32_t blocks, const std::function<void(KxvBuilder&)>& fill) {
        KxvBuilder builder(3, 2, bounds, 100, blocks);
        fill(builder);
        return builder.out.Bytes();
    };
    const auto eightBlocks = [](KxvBuilder& b) {
        for (int k = 0; k < 8; ++k)
            b.Block({}, {});
    };
    const auto sevenBlocks = [](KxvBuilder& b) {
        for (int k = 0; k < 7; ++k)
            b.Block({}, {});
    };
    const auto box = [](KxvBuilder& b) {
        for (int k = 0; k < 6; ++k)
            b.out.WriteFloat(0.0f);
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool logged;
    } cases[] = {
        {"nine bytes", {'K', 'X', '2', 3, 0, 0, 0, 0, 0}, false},
        {"no KX2",
         [&] {
             auto b = file(8, eightBlocks);
             b[0] = 'Z';
             return b;
         }(),
         false},
        {"block count not nx x nz",
         file(7,
              [](KxvBuilder& b) {
                  for (int k = 0; k < 7; ++k)
                      b.Block({}, {});
              }),
         true},
        {"block count beyond the file", file(8, [](KxvBuilder& b) { b.Block({}, {}); }), true},
        {"node index past the graph",
         file(8,
              [](KxvBuilder& b) {
                  b.Block({}, {kTrafficNodes});
                  for (int k = 0; k < 7; ++k)
                      b.Block({}, {});
              }),
         true},
        {"negative node index",
         file(8,
              [](KxvBuilder& b) {
                  b.Block({}, {-1});
                  for (int k = 0; k < 7; ++k)
                      b.Block({}, {});
              }),
         true},
        {"entity count beyond the file",
         file(8,
              [&](KxvBuilder& b) {
                  sevenBlocks(b);
                  box(b);
                  b.out.WriteInt32(1 << 30);
              }),
         true},
        {"node count beyond the file",
         file(8,
              [&](KxvBuilder& b) {
                  sevenBlocks(b);
                  box(b);
                  b.out.WriteInt32(0);
                  b.out.WriteInt32(0x7FFFFFFF);
              }),
         true},
        {"split count 0",
         [&] {
             KxvBuilder b(3, 0, bounds, 100, 8);
             eightBlocks(b);
             return b.out.Bytes();
         }(),
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.Write("Bad.KXV", c.bytes);
        GridFixture fixture(100);
        ASSERT_TRUE(fixture.set.SetupGrid(bounds));
        fixture.set.GetBlocks()[0].entities = {fixture.E(0)};
        kxLogCapture log;
        EXPECT_FALSE(fixture.set.Read("Bad.KXV", kTrafficNodes));
        EXPECT_EQ(log.CountContaining("Bad.KXV contains errors") > 0, c.logged);
        EXPECT_EQ(fixture.set.GetBlocks().size(), c.logged ? 0u : 8u);
    }
}

// The shift between the stored ids and the scene's is the set's id base less the stored one; a
// stored base that puts it beyond an int32 (the 43-byte file of a header and no block, and the
// neighbours of both limits) is refused before it is computed, while a shift at a limit still
// reads: its ids map as far as the shifted id is one.
TEST(VisibilitySet, RefusesIdBasesWhoseShiftOverflows)
{
    SplitCountScope split(2);
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    const kxBox bounds = BoxAround(200, 100); // 4 x 2 blocks
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;

    const struct
    {
        const char* name;
        int32_t setBase, storedBase;
        int32_t blocks;
        bool read;
        int32_t mappedTo; // the entity the stored base + 3 maps to; -1 none
    } cases[] = {
        {"43 bytes, most negative stored base", 100, kMin, 0, false, -1},
        {"shift the largest int32", 100, 100 - kMax, 8, true, 3},
        {"shift one past the largest", 100, 99 - kMax, 8, false, -1},
        {"shift the most negative int32", -1, kMax, 8, true, -1},
        {"shift one below the most negative", -2, kMax, 8, false, -1},
        {"set base 0, most negative stored base", 0, kMin, 8, false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KxvBuilder builder(3, 2, bounds, c.storedBase, c.blocks);
        for (int32_t b = 0; b < c.blocks; ++b)
            builder.Block(b == 0 ? std::vector<int32_t>{static_cast<int32_t>(int64_t(c.storedBase) + 3)}
                                 : std::vector<int32_t>{},
                          {});
        if (c.blocks == 0)
        {
            ASSERT_EQ(builder.out.Bytes().size(), 43u);
        }
        folder.Write("Ids.KXV", builder.out.Bytes());

        GridFixture fixture(100);
        fixture.set.SetIdBase(c.setBase);
        kxLogCapture log;
        EXPECT_EQ(fixture.set.Read("Ids.KXV", kTrafficNodes), c.read);
        EXPECT_EQ(log.Count("Ids.KXV contains errors (id base)"), c.read ? 0 : 1);
        if (!c.read)
        {
            EXPECT_TRUE(fixture.set.GetBlocks().empty());
            continue;
        }
        ASSERT_EQ(fixture.set.GetBlocks().size(), 8u);
        const std::vector<kxEntity*>& first = fixture.set.GetBlocks()[0].entities;
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0], c.mappedTo >= 0 ? fixture.E(c.mappedTo) : nullptr);
    }
}
