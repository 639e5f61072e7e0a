/*
 * Feeds damaged world files to the loader and checks that each one is refused as a whole, with one
 * log line and no half-built world left behind. A small valid world is the starting point: it is
 * cut short, given impossible counts in its bytes, or changed in its description before being
 * written out. These files all go through one shared check. The last test damages the compressed
 * bytes inside an archive instead, so it builds its own scene and repeats the main checks.
 */
#include "tests/world/WorldTestSupport.h"

#include "engine/files/PackedArchive.h"
#include "tools/datamaker/ArchiveWriter.h"
#include "tools/worldmaker/DemoCity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace wm = worldmaker;

namespace
{

// Every damaged file ends the same way: one "not a valid world" line, and an empty world with
// nothing left in the game scene.
void ExpectEmptyInvalidWorld(const std::vector<uint8_t>& bytes)
{
    // Starts listening before the world is built, so that a line written at any stage of loading
    // is counted.
    kxLogCapture log;
    WorldFixture fixture(bytes);
    fixture.world.LoadAll();
    EXPECT_EQ(log.Count(kxString("Maps\\World.KXW is not a valid world")), 1);
    EXPECT_TRUE(fixture.world.Failed());
    // Entities made from sections read before the damage was met must be gone again, not merely
    // unlisted.
    EXPECT_EQ(fixture.gameScene.EntityCount(), 0);
    EXPECT_EQ(fixture.world.GetGeometry(), nullptr);
    EXPECT_TRUE(fixture.world.GetStaticObjects().empty());
    EXPECT_TRUE(fixture.world.GetDynamicObjects().empty());
    EXPECT_TRUE(fixture.world.GetMissionHelpers().empty());
    EXPECT_EQ(fixture.world.GetOwnedEntityCount(), 0);
}

// These values index the section starts reported by the file writer, so their order must follow
// the order of sections in the file. End is 15, the number of sections, and the writer reports one
// start more than that.
enum Section
{
    Vertices,
    Triangles,
    Bounds,
    Traffic,
    Road,
    Path,
    DecorationGraph,
    Decorations,
    DynamicGeometry,
    StreamSets,
    Materials,
    ObjectMeshes,
    StaticObjects,
    DynamicObjects,
    Helpers,
    End,
};

TEST(DamagedWorld, CutAtEachSectionBoundary)
{
    wm::WorldFileLayout layout;
    const std::vector<uint8_t> whole = wm::MakeWorldFile(MakeSmallWorld(), &layout);
    // Catches a section added to the writer but not to the list above, before the loop uses the
    // starts as indices.
    ASSERT_EQ(layout.sectionStarts.size(), size_t(End) + 1);
    for (int section = Vertices; section < End; ++section)
    {
        SCOPED_TRACE(section);
        // Keeps the bytes up to the section's start, so the sections before it are complete and
        // the reader runs out exactly where this one begins.
        const auto at = static_cast<size_t>(layout.sectionStarts[static_cast<size_t>(section)]);
        ExpectEmptyInvalidWorld(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(at)));
    }
}

TEST(DamagedWorld, NegativeAndHugeCounts)
{
    wm::WorldFileLayout layout;
    const std::vector<uint8_t> whole = wm::MakeWorldFile(MakeSmallWorld(), &layout);
    for (int section = Vertices; section < End; ++section)
    {
        // The bounds do not begin with a count, so there is nothing to overwrite.
        if (section == Bounds)
            continue;
        // Besides -1 and the two ends of the int range there is 0x10000000, which times a 16-byte
        // element is 2^32 and would wrap to 0 in 32 bits, slipping past a size check done there.
        for (int32_t count : {-1, -2147483647 - 1, 0x7FFFFFFF, 0x10000000})
        {
            SCOPED_TRACE(testing::Message() << "section " << section << " count " << count);
            std::vector<uint8_t> bytes = whole;
            // Replaces only the first four bytes of the section, where its count stands; the file
            // keeps its length.
            std::memcpy(&bytes[static_cast<size_t>(layout.sectionStarts[static_cast<size_t>(section)])], &count, 4);
            ExpectEmptyInvalidWorld(bytes);
        }
    }
}

// Here the file is well formed and only one reference in it is wrong. Many cases use the first
// value past the end, such as vertex 4 of four or letter 26 when 0 to 25 are valid, so a check
// that is off by one would let them through.
TEST(DamagedWorld, OutOfRangeIndices)
{
    const struct
    {
        const char* label;
        std::function<void(wm::WorldFile&)> damage;
    } cases[] = {
        {"triangle vertex", [](wm::WorldFile& w) { w.collisionTriangles[1].index[2] = 4; }},
        {"negative triangle vertex", [](wm::WorldFile& w) { w.collisionTriangles[0].index[0] = -1; }},
        {"traffic link", [](wm::WorldFile& w) { w.trafficGraph[0].links = {2}; }},
        {"road link", [](wm::WorldFile& w) { w.roadGraph[1].links = {-1}; }},
        {"traffic related", [](wm::WorldFile& w) { w.trafficGraph[0].related = 2; }},
        {"path link", [](wm::WorldFile& w) { w.pathGraph[0].links = {5}; }},
        {"decoration graph link", [](wm::WorldFile& w) { w.decorationGraph[2].links = {3}; }},
        {"decoration letter", [](wm::WorldFile& w) { w.decorations[0].letter = 26; }},
        {"dynamic index", [](wm::WorldFile& w) { w.dynamicIndices[2] = 3; }},
        {"stream-set index", [](wm::WorldFile& w) { w.streamSets[0].indices[5] = 4; }},
        {"stride x count overflow",
         [](wm::WorldFile& w) {
             // 0x08000000 vertices of 32 bytes make 2^32 bytes, which is 0 in 32 bits; the size
             // has to be worked out in a wider type to be refused.
             w.streamSets[0].vertexCount = 0x08000000;
             w.streamSets[0].streams[0].stride = 32;
         }},
        {"zero stride", [](wm::WorldFile& w) { w.streamSets[0].streams[0].stride = 0; }},
        {"sub-mesh stream set", [](wm::WorldFile& w) { w.objectMeshes[0].subMeshes[0].streamSet = 1; }},
        {"sub-mesh material", [](wm::WorldFile& w) { w.objectMeshes[0].subMeshes[0].material = 3; }},
        {"sub-mesh vertex range", [](wm::WorldFile& w) { w.objectMeshes[1].subMeshes[0].vertexCount = 5; }},
        {"sub-mesh index range", [](wm::WorldFile& w) { w.objectMeshes[1].subMeshes[0].firstIndex = 1; }},
        {"dynamic sub-mesh range", [](wm::WorldFile& w) { w.objectMeshes[0].subMeshes[1].indexCount = 4; }},
        {"leaf index outside its vertex range",
         [](wm::WorldFile& w) {
             // Vertices 1 to 3 lie inside the stream set, so the range itself is valid. The file
             // can only be refused by comparing the indices with that range.
             w.objectMeshes[1].subMeshes[0].firstVertex = 1;
             w.objectMeshes[1].subMeshes[0].vertexCount = 3;
         }},
        {"static mesh index", [](wm::WorldFile& w) { w.staticObjects[1].mesh = 2; }},
        {"dynamic mesh index", [](wm::WorldFile& w) { w.dynamicObjects[2].mesh = -1; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh world for each case, so damage does not add up from one to the next.
        wm::WorldFile world = MakeSmallWorld();
        c.damage(world);
        ExpectEmptyInvalidWorld(wm::MakeWorldFile(world));
    }
}

// The world is inflated whole before it is read: a packed member whose compressed bytes are
// damaged ends in the same empty world.
TEST(DamagedWorld, PackedMemberThatDoesNotInflate)
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        // The demo city is used because the small world would not leave enough compressed bytes to
        // damage in the middle.
        archive.AddMember("Maps/World.KXW", wm::MakeWorldFile(wm::MakeDemoCity()));
        ASSERT_TRUE(archive.Close());
    }
    std::vector<uint8_t> zip = folder.Read("Data.KXP");
    // Keeps the overwritten stretch, bytes 1000 to 1399, well inside the archive.
    ASSERT_GT(zip.size(), 2000u);
    std::fill(zip.begin() + 1000, zip.begin() + 1400, uint8_t{0xFF});
    folder.Write("Data.KXP", zip);
    // Added only after the damaged archive is back on disk, so the loader cannot meet the intact
    // one.
    AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder.Path()));

    kxLogCapture log;
    CountingScene gameScene(1000);
    NamedShaderVideo video;
    kxWorldScene world(&gameScene, &video, nullptr);
    world.LoadAll();
    EXPECT_EQ(log.Count(kxString("Maps\\World.KXW is not a valid world")), 1);
    // The inflated data must not be kept either after the failure.
    EXPECT_FALSE(world.HasStream());
    EXPECT_EQ(gameScene.EntityCount(), 0);
    EXPECT_TRUE(world.GetStaticObjects().empty());
}

} // namespace
