// The mission script reader and writer: the bytes of the file, shared nodes and cycles, strings,
// the files it refuses, and damaged files.
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

#include "engine/files/FileSource.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

// Fetches a node the reader made, by its id in the scene. The function returns a reference, so it
// can't use ASSERT_NE, which needs a void function. A missing or wrongly typed node is therefore
// reported as a failure, and the caller goes on with a shared empty node instead of a null
// pointer.
RecordingNode& NodeAt(kxScene& scene, int32_t id)
{
    auto* node = dynamic_cast<RecordingNode*>(scene.Find(id));
    EXPECT_NE(node, nullptr) << id;
    static RecordingNode none;
    return node ? *node : none;
}

// One recording node's record: label, empty box, then the given link count.
std::vector<uint8_t> NodeRecord(int32_t index, const std::string& label, int32_t linkCount)
{
    // Three 32-bit fields, the label at one byte a character, a 16-byte box and the link count: 32
    // bytes plus the label. The links themselves are not included. With a non-zero linkCount the
    // caller must append that many links directly after this record.
    std::vector<uint8_t> bytes = Int32Bytes({index, RecordingNode::TypeId, static_cast<int32_t>(label.size())});
    bytes.insert(bytes.end(), label.begin(), label.end());
    bytes.insert(bytes.end(), 16, 0);
    Append(bytes, Int32Bytes({linkCount}));
    return bytes;
}

TEST(SerializerTest, WritesHeaderNodesAndStringsByteForByte)
{
    MissionGraph graph;
    RecordingNode& root = graph.Add<RecordingNode>(nullptr, "abc");
    // Stays unlinked and empty, so its record ends with a link count of 0 and the writer returns
    // straight to the root's second link.
    RecordingNode& shared = graph.Add<RecordingNode>(nullptr, "");
    // A shared node, a link to nothing, the shared node again.
    root.Links() = {shared.GetId(), 4711, shared.GetId()};

    // The expected bytes are put together by hand instead of being read back, so an error shared
    // by reader and writer can't hide here. Indices follow the order of first reference: root 0,
    // shared node 1, the missing node 2.
    std::vector<uint8_t> expected = ScriptHeader(35, 1);
    Append(expected, Int32Bytes({0, RecordingNode::TypeId, 3}));
    Append(expected, {0x61, 0x62, 0x63});
    expected.insert(expected.end(), 16, 0);
    Append(expected, Int32Bytes({3}));
    Append(expected, NodeRecord(1, "", 0)); // written once, at its first reference
    Append(expected, Int32Bytes({2, 0}));   // no node: a fresh index, class 0
    Append(expected, Int32Bytes({1}));      // the shared node by its index alone

    EXPECT_EQ(graph.Save({root.GetId()}), expected);
}

TEST(SerializerTest, SharedNodesAndCyclesReadBackAsOneNode)
{
    MissionGraph graph;
    RecordingNode& root = graph.Add<RecordingNode>(nullptr, "root");
    RecordingNode& child = graph.Add<RecordingNode>(nullptr, "child");
    // The same child twice with an empty link between them: the list must keep its length and
    // order, with the repeated child resolved to one node.
    root.Links() = {child.GetId(), 0, child.GetId()};
    child.Links() = {root.GetId()}; // back to the root
    // Sixteen different values, so a swapped, shifted or dropped byte of the box shows in the
    // comparison.
    const uint8_t box[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    child.SetNodeBox(box);

    OwningScene scene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({root.GetId()}), roots));

    ASSERT_EQ(roots.size(), 1u);
    // A reader that built the child anew for its second link would end with more than two
    // entities.
    EXPECT_EQ(scene.EntityCount(), 2);
    RecordingNode& readRoot = NodeAt(scene, roots[0]);
    ASSERT_EQ(readRoot.GetLinks().size(), 3u);
    // The id is taken from what was read, not from the graph, because the nodes now live in
    // another scene. The second link is then held against the first.
    const int32_t childId = readRoot.GetLinks()[0];
    EXPECT_EQ(readRoot.GetLinks(), (std::vector<int32_t>{childId, 0, childId}));
    RecordingNode& readChild = NodeAt(scene, childId);
    EXPECT_EQ(readChild.label, kxString("child"));
    EXPECT_EQ(readChild.GetLinks(), std::vector<int32_t>{roots[0]});
    EXPECT_EQ(std::vector<uint8_t>(readChild.GetNodeBox(), readChild.GetNodeBox() + 16),
              std::vector<uint8_t>(std::begin(box), std::end(box)));
}

TEST(SerializerTest, HighCharactersComeBackSignExtended)
{
    MissionGraph graph;
    // Text is stored as one byte a character and read as signed bytes. 0xE9 is -23 as a signed
    // byte and widens to 0xFFE9, 0x80 is -128 and becomes 0xFF80, while 0x7F and 'A' are positive
    // and stay as they are.
    RecordingNode& node = graph.Add<RecordingNode>(nullptr, kxString(u"A\u00E9\u0080\u007F"));

    OwningScene scene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({node.GetId()}), roots));

    EXPECT_EQ(NodeAt(scene, roots.at(0)).label, kxString(u"A\uFFE9\uFF80\u007F"));
}

// A node class no reader has a factory for.
class UnlistedNode : public RecordingNode
{
    KX_ENTITY_CLASS(UnlistedNode, RecordingNode)
public:
    using RecordingNode::RecordingNode;
};

TEST(SerializerTest, ReadingStopsAtAClassNoFactoryKnows)
{
    MissionGraph graph;
    RecordingNode& root = graph.Add<RecordingNode>(nullptr, "root");
    UnlistedNode& unknown = graph.Add<UnlistedNode>(nullptr, "unknown");
    RecordingNode& after = graph.Add<RecordingNode>(nullptr, "after");
    // The unknown node has to come first. Its record has no overall length, so a reader that
    // doesn't know the class can't tell where the next link begins, and the valid node behind it
    // is lost too.
    root.Links() = {unknown.GetId(), after.GetId()};

    kxLogCapture log;
    OwningScene scene;
    std::vector<int32_t> roots;
    // An unknown class is not a refusal: the read still succeeds and the root is handed back.
    ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({root.GetId()}), roots));

    EXPECT_EQ(log.Count(kxString("Unknown ClassID while reading Test.kxScript")), 1);
    EXPECT_EQ(scene.EntityCount(), 1); // nothing is made from the bytes after the class id
    // The root's link count of 2 was already read, so the list keeps two places, both holding 0
    // for no node.
    EXPECT_EQ(NodeAt(scene, roots.at(0)).GetLinks(), (std::vector<int32_t>{0, 0}));
}

TEST(SerializerTest, FilesThatAreNoScriptsMakeNothing)
{
    std::vector<uint8_t> nineBytes = ScriptHeader(35, 0);
    nineBytes.resize(9);
    std::vector<uint8_t> wrongMagic = ScriptHeader(35, 0);
    wrongMagic[2] = '3';
    // Carries a complete root node, so a reader that overlooked the format number would make an
    // entity and fail the count below.
    std::vector<uint8_t> formatFour = ScriptHeader(35, 1, 4);
    Append(formatFour, NodeRecord(0, "x", 0));
    struct Case
    {
        const char* name;
        const char* file; // none: a missing file
        std::vector<uint8_t> bytes;
        const char* line; // the one line logged, or none
    };
    const Case cases[] = {
        {"missing", nullptr, {}, nullptr},
        {"9 bytes", "Scripts/Short.kxScript", nineBytes, nullptr},
        {"wrong magic", "Scripts/Magic.kxScript", wrongMagic, nullptr},
        {"format 4", "Scripts/Old.kxScript", formatFour, "Scripts\\Old.kxScript is not a serialisation dump"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so no file of an earlier case can be found by a later
        // one. The folder is declared before the scope that uses it and so outlives it.
        kxTempFolder folder;
        kxDataRootScope root(folder);
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        std::string path = "Scripts\\None.kxScript";
        if (c.file)
        {
            folder.Write(c.file, c.bytes);
            path = c.file;
            // The fixture writes with forward slashes, while the reader is given a path with
            // backslashes, which is also how the path appears in the logged line.
            std::replace(path.begin(), path.end(), '/', '\\');
        }
        kxLogCapture log;
        OwningScene scene;
        kxSerializeLoad reader;
        SetUpTestReader(reader, scene);
        // A marker value: a refused file must leave the caller's list as it was, neither cleared
        // nor extended.
        std::vector<int32_t> roots = {123};

        EXPECT_FALSE(reader.ReadFile(kxString(path.c_str()), roots, 1));

        EXPECT_EQ(roots, std::vector<int32_t>{123});
        EXPECT_EQ(scene.EntityCount(), 0);
        EXPECT_EQ(log.lines.size(), c.line ? 1u : 0u);
        if (c.line)
        {
            EXPECT_EQ(log.Count(kxString(c.line)), 1);
        }
    }
}

// A chain of nodes, each linking the next: every one nests a level deeper.
std::vector<uint8_t> ChainFile(int32_t nodes)
{
    // Each record but the last announces one link, so the next record is read as part of it.
    // ChainFile(3) has link counts 1, 1, 0 and 19 + 3 * 32 = 115 bytes. The header promises one
    // root, so nodes must be at least 1.
    std::vector<uint8_t> bytes = ScriptHeader(35, 1);
    for (int32_t i = 0; i < nodes; ++i)
        Append(bytes, NodeRecord(i, "", i + 1 < nodes ? 1 : 0));
    return bytes;
}

// Damage stops reading where it stands; the nodes before it stay, and the reader says where it
// stopped and why.
TEST(SerializerTest, DamagedFilesKeepWhatCameBeforeTheDamage)
{
    // Root "r" linking a child "c", and a second root: the offsets below are into this file.
    MissionGraph graph;
    RecordingNode& root = graph.Add<RecordingNode>(nullptr, "r");
    RecordingNode& child = graph.Add<RecordingNode>(nullptr, "c");
    root.Links() = {child.GetId()};
    const std::vector<uint8_t> valid = graph.Save({root.GetId(), child.GetId()});
    // A 19-byte header, two records of 33 bytes with one-letter labels, and 4 bytes for the second
    // root, which is the child again and so only its index: 19 + 66 + 4 = 89. If the layout
    // changes, this stops the test before the offsets below mislead.
    ASSERT_EQ(valid.size(), 89u);
    // The root count is the last header field, at 15. The root's record starts at 19 with index
    // and class, so its label length is at 27, the letter at 31, the box at 32 to 47 and the link
    // count at 48.
    constexpr int32_t kRootCount = 15, kRootLabelLength = 27, kRootLinkCount = 48;
    // Overwrites one 32-bit field in a copy, leaving the file size alone, so the count is the only
    // thing wrong with it.
    const auto patched = [&](int32_t offset, int32_t value) {
        std::vector<uint8_t> bytes = valid;
        const std::vector<uint8_t> field = Int32Bytes({value});
        std::copy(field.begin(), field.end(), bytes.begin() + offset);
        return bytes;
    };
    const auto cut = [&](size_t length) { return std::vector<uint8_t>(valid.begin(), valid.begin() + std::ptrdiff_t(length)); };
    using Reason = kxScriptStopReason;
    constexpr int32_t kChainRecord = 32; // index, class, empty label, box, link count
    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        Reason reason;
        // For a bad count this is where the count starts, for a file cut short the end of the
        // file, and for too deep a chain the class id of the first node beyond the limit, 4 bytes
        // into its record.
        int32_t offset;
        // A node counts once it is made, before its fields are read. That is why a bad label
        // length in the root still gives 1, and a cut inside the child's box gives 2.
        int32_t nodes;
    };
    // Counts are tried on both sides of the valid range. 0x40000000 links at 4 bytes each come to
    // 2^32, which wraps to 0 in 32 bits, so a size check has to hold up without that product.
    const Case cases[] = {
        {"negative root count", patched(kRootCount, -1), Reason::BadCount, kRootCount, 0},
        {"huge root count", patched(kRootCount, 0x7FFFFFFF), Reason::BadCount, kRootCount, 0},
        {"negative string length", patched(kRootLabelLength, -5), Reason::BadCount, kRootLabelLength, 1},
        {"huge string length", patched(kRootLabelLength, 0x7FFFFFFF), Reason::BadCount, kRootLabelLength, 1},
        {"negative link count", patched(kRootLinkCount, -2), Reason::BadCount, kRootLinkCount, 1},
        {"huge link count", patched(kRootLinkCount, 0x40000000), Reason::BadCount, kRootLinkCount, 1},
        {"cut in the child's box", cut(70), Reason::CutShort, 70, 2},
        {"the last byte cut", cut(88), Reason::CutShort, 88, 2},
        {"nested too deep", ChainFile(kxSerializeLoad::kMaxDepth + 1), Reason::TooDeep,
         19 + kChainRecord * kxSerializeLoad::kMaxDepth + 4, kxSerializeLoad::kMaxDepth},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxLogCapture log;
        OwningScene scene;
        kxMemoryStream stream(kxString("Test.kxScript"), c.bytes);
        kxSerializeLoad reader;
        SetUpTestReader(reader, scene);
        std::vector<int32_t> roots;

        // Damage past the header still counts as a successful read; what went wrong is found
        // through GetStop().
        ASSERT_TRUE(reader.ReadStream(stream, roots, 1));

        ASSERT_TRUE(reader.GetStop().has_value());
        const kxScriptStop& stop = *reader.GetStop();
        EXPECT_EQ(stop.reason, c.reason);
        EXPECT_EQ(stop.offset, c.offset);
        EXPECT_EQ(stop.fileSize, int32_t(c.bytes.size()));
        EXPECT_EQ(stop.nodesRead, c.nodes);
        EXPECT_EQ(scene.EntityCount(), c.nodes);
        if (c.nodes > 0)
        {
            EXPECT_NE(scene.Find(roots.at(0)), nullptr);
        }
        EXPECT_EQ(log.Count(kxString(("Test.kxScript could be read only in part: at byte " + std::to_string(c.offset) +
                                      " of its " + std::to_string(c.bytes.size()) + " bytes " +
                                      DescribeScriptStop(stop) + "; the nodes before it are kept (" +
                                      std::to_string(c.nodes) + ")")
                                         .c_str())),
                  1);
    }
    // The 58 bytes are what follows the count itself: 89 in the file, less the offset 27 and the 4
    // bytes of the count.
    EXPECT_EQ(DescribeScriptStop({Reason::BadCount, 27, 89, 0x7FFFFFFF, 58, 1}),
              "stands a count of 2147483647, more than the 58 bytes after it hold (the file is damaged or cut short)");

    // Cut anywhere after the header: never more than the file holds, always a stop within it.
    for (size_t length = 10; length < valid.size(); ++length)
    {
        SCOPED_TRACE(length);
        OwningScene scene;
        kxMemoryStream stream(kxString("Test.kxScript"), cut(length));
        kxSerializeLoad reader;
        SetUpTestReader(reader, scene);
        std::vector<int32_t> roots;
        // Lengths 10 to 14 end before the root count and are refused. From 15 on the file is
        // accepted as a script, and the cut has to appear as a stop instead.
        if (!reader.ReadStream(stream, roots, 1))
        {
            EXPECT_LT(length, 15u) << "only a header cut short is no script";
            continue;
        }
        ASSERT_TRUE(reader.GetStop().has_value());
        EXPECT_LE(reader.GetStop()->offset, int32_t(length));
        EXPECT_LE(scene.EntityCount(), 2);
    }
}

// A chain nests every node in the one before it, as deep as the chain is long: the writer and
// the reader follow it far beyond what the thread's stack would hold as plain recursion.
TEST(SerializerTest, LongChainsRoundTrip)
{
    constexpr int32_t kLength = 25000;
    MissionGraph graph;
    std::vector<RecordingNode*> chain;
    for (int32_t i = 0; i < kLength; ++i)
        chain.push_back(&graph.Add<RecordingNode>(nullptr, ""));
    for (int32_t i = 0; i + 1 < kLength; ++i)
        MissionGraph::Link(*chain[static_cast<size_t>(i)], *chain[static_cast<size_t>(i) + 1]);

    kxMemoryWriteStream out(kxString("Chain.kxScript"));
    kxSerializeSave writer;
    writer.SetScene(&graph.GetScene());
    ASSERT_TRUE(writer.WriteStream(out, {chain.front()->GetId()}));
    // Compared before reading back, so a failure further down points to the reader and not to the
    // writer.
    ASSERT_EQ(out.Bytes(), ChainFile(kLength));

    OwningScene scene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, out.Bytes(), roots));
    ASSERT_EQ(scene.EntityCount(), kLength);
    // Walks the chain by id in a loop, 24999 steps from the root to the last node, which must have
    // no links.
    int32_t id = roots.at(0);
    for (int32_t i = 1; i < kLength; ++i)
    {
        const std::vector<int32_t>& links = NodeAt(scene, id).GetLinks();
        ASSERT_EQ(links.size(), 1u) << i;
        id = links[0];
    }
    EXPECT_TRUE(NodeAt(scene, id).GetLinks().empty());
}

// What the reader would refuse, the writer does not write.
TEST(SerializerTest, ChainsDeeperThanTheReaderTakesAreNotWritten)
{
    MissionGraph graph;
    RecordingNode* previous = &graph.Add<RecordingNode>(nullptr, "");
    const int32_t first = previous->GetId();
    // Adds one node for each permitted level on top of the first, so the chain is one node too
    // long and previous ends on the node that breaks the limit.
    for (int32_t i = 0; i < kxScriptMaxNesting; ++i)
    {
        RecordingNode& next = graph.Add<RecordingNode>(nullptr, "");
        MissionGraph::Link(*previous, next);
        previous = &next;
    }
    kxLogCapture log;
    kxMemoryWriteStream out(kxString("Deep.kxScript"));
    kxSerializeSave writer;
    writer.SetScene(&graph.GetScene());

    EXPECT_FALSE(writer.WriteStream(out, {first}));
    EXPECT_EQ(writer.GetTooDeepNode(), previous->GetId());
    EXPECT_EQ(log.CountContaining(kxString("kxSerializeSave: the links of Deep.kxScript nest deeper than 100000 nodes "
                                           "(node ")),
              1);
}

// A file holds no more nodes than a chain may nest: one root linking every other node, read whole
// at the limit; one node beyond it, reading stops at that node, makes none after it and says why;
// and the writer does not write what the reader would stop at.
TEST(SerializerTest, NoFileHoldsMoreNodesThanTheLimit)
{
    // The leaves all hang from the root, so nesting stays at two levels and the node limit is
    // reached without the depth limit coming into play. The root announces nodes - 1 links, one
    // for each leaf record after it.
    const auto flatFile = [](int32_t nodes) {
        std::vector<uint8_t> bytes = ScriptHeader(35, 1);
        Append(bytes, NodeRecord(0, "", nodes - 1));
        for (int32_t i = 1; i < nodes; ++i)
            Append(bytes, NodeRecord(i, "", 0));
        return bytes;
    };
    for (const int32_t nodes : {kxSerializeLoad::kMaxNodes, kxSerializeLoad::kMaxNodes + 1})
    {
        const bool fits = nodes <= kxSerializeLoad::kMaxNodes;
        SCOPED_TRACE(nodes);
        kxLogCapture log;
        OwningScene scene;
        const std::vector<uint8_t> bytes = flatFile(nodes);
        kxMemoryStream stream(kxString("Test.kxScript"), bytes);
        kxSerializeLoad reader;
        SetUpTestReader(reader, scene);
        std::vector<int32_t> roots;
        ASSERT_TRUE(reader.ReadStream(stream, roots, 1));
        // Holds for both sizes: the larger file stops at its last leaf and keeps the same number
        // of nodes as the one that fits.
        EXPECT_EQ(scene.EntityCount(), kxSerializeLoad::kMaxNodes);
        EXPECT_EQ(reader.GetStop().has_value(), !fits);
        if (!fits)
        {
            EXPECT_EQ(reader.GetStop()->reason, kxScriptStopReason::TooMany);
            EXPECT_EQ(log.CountContaining(kxString("stands a node past the 100000 nodes a mission file may hold, and "
                                                   "no node after it is made; the nodes before it are kept (100000)")),
                      1);
        }
    }

    MissionGraph graph;
    RecordingNode& root = graph.Add<RecordingNode>(nullptr, "");
    // The root is not counted by the loop, so the graph ends up with kxScriptMaxNodes + 1 nodes,
    // one more than may be written.
    for (int32_t i = 0; i < kxScriptMaxNodes; ++i)
        MissionGraph::Link(root, graph.Add<RecordingNode>(nullptr, ""));
    kxLogCapture log;
    kxMemoryWriteStream out(kxString("Crowd.kxScript"));
    kxSerializeSave writer;
    writer.SetScene(&graph.GetScene());
    EXPECT_FALSE(writer.WriteStream(out, {root.GetId()}));
    EXPECT_EQ(log.Count(kxString("kxSerializeSave: Crowd.kxScript would hold more than 100000 nodes; no script "
                                 "written")),
              1);
}

} // namespace
