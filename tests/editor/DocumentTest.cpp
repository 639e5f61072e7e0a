// The mission document: a new mission, saving and reopening, the sample missions, bad files, saves
// that fail, and a mission of every palette node read by the game.
#include "editor/Document.h"
#include "editor/MainFrame.h"
#include "editor/ToolTable.h"
#include "editor/View.h"
#include "editor/nodes/mission/EditMission.h"
#include "engine/files/FileSource.h"
#include "engine/net/ServerScene.h"
#include "script/NodeFactory.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/triggers/DummyTrigger.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/MessageBoxAnswer.h"
#include "tests/script/ScriptTestSupport.h"
#include "tools/missionmaker/BossMission.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/missionmaker/ShowcaseMission.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace
{

std::vector<uint8_t> ReadHostFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every box's rectangle and the links of each kind, as node positions in the document's order.
struct GraphShape
{
    std::vector<GraphRect> rects;
    std::vector<std::array<std::vector<int>, kLinkKindCount>> links;
    bool operator==(const GraphShape&) const = default;
};

GraphShape ShapeOf(CRelationalEditorDoc& document)
{
    GraphShape shape;
    auto indexOf = [&](int32_t id) {
        for (size_t i = 0; i < document.Boxes().size(); ++i)
            if (document.Boxes()[i]->GetNodeId() == id)
                return int(i);
        return -1;
    };
    for (const auto& box : document.Boxes())
    {
        shape.rects.push_back(box->GetRect());
        std::array<std::vector<int>, kLinkKindCount> links;
        for (int kind = 0; kind < kLinkKindCount; ++kind)
            for (int32_t id : box->GatherLinkIds(LinkKind(kind)))
                links[size_t(kind)].push_back(indexOf(id));
        shape.links.push_back(links);
    }
    return shape;
}

TEST(DocumentTest, ANewMissionHasOneRootBoxAt100)
{
    CRelationalEditorDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_EQ(document.Boxes().size(), 1u);
    CGraphItem* root = document.GetRootBox();
    EXPECT_EQ(root, document.Boxes().front().get());
    EXPECT_EQ(root->GetRect(), (GraphRect{100, 100, 220, 160}));
    EXPECT_EQ(root->GetTitle(), kxString(u"Mission"));
    auto* mission = dynamic_cast<kxEditMission*>(root);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetSettings().aiMode, 2);
    EXPECT_EQ(mission->GetSettings().playOnce, 1);
    EXPECT_EQ(document.GetNodeScene()->Find(root->GetNodeId()), root->GetGameNode());
    EXPECT_FALSE(document.IsModified());
}

class DocumentFilesTest : public EditorWidgetTest
{
protected:
    kxTempFolder folder;
};

TEST_F(DocumentFilesTest, SavingAndReopeningKeepsEveryPositionAndLink)
{
    const std::string path = folder.HostPath("Made.kxScript");
    GraphShape made;
    {
        CRelationalEditorDoc document;
        document.OnNewDocument();
        BuildToolTable();
        std::vector<CGraphItem*> nodes;
        for (int tool : {8, 7, 16, 59})
            nodes.push_back(document.PlaceNewNode(GetToolTable()[size_t(tool)].factory->CreateBare(), 300 + 40 * tool,
                                                  50 * tool));
        document.GetRootBox()->AddLink(nodes[0], Normal);
        nodes[0]->AddLink(nodes[1], Normal);
        nodes[0]->AddLink(nodes[2], Normal);
        nodes[2]->AddLink(nodes[3], Normal);
        nodes[3]->AddLink(nodes[0], Normal); // a cycle
        nodes[1]->Drag(310, 360, 290, 400);
        made = ShapeOf(document);
        ASSERT_TRUE(document.SaveMission(path));
        EXPECT_FALSE(document.IsModified());
    }
    CRelationalEditorDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(ShapeOf(reopened), made);
    EXPECT_EQ(reopened.GetRootBox(), reopened.Boxes().front().get());
    EXPECT_EQ(reopened.Boxes()[1]->GetTitle(), kxString(u"Time Trigger"));

    // A file saved with chosen roots: its first root is the root box of the reopened file.
    const std::string part = folder.HostPath("Part.kxScript");
    ASSERT_TRUE(reopened.SaveMissionWithRoots(part, {reopened.Boxes()[3]->GetNodeId()}));
    CRelationalEditorDoc partial;
    ASSERT_TRUE(partial.OnOpenDocument(part));
    EXPECT_EQ(partial.Boxes().size(), 4u) << "the delay node reaches the checkpoint, the time trigger and the dummy";
    EXPECT_EQ(partial.GetRootBox()->GetTitle(), kxString(u"Delay Trigger"));
}

TEST_F(DocumentFilesTest, EverySampleMissionOpensAndSavesBackByteIdentical)
{
    ASSERT_TRUE(missionmaker::WriteSampleMissions(folder.Path()));
    ASSERT_TRUE(missionmaker::WriteShowcaseMission(folder.Path()));
    ASSERT_TRUE(missionmaker::WriteBossMission(folder.Path()));
    int missions = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    {
        if (entry.path().extension() != ".kxScript")
            continue;
        ++missions;
        SCOPED_TRACE(entry.path().string());
        CRelationalEditorDoc document;
        ASSERT_TRUE(document.OnOpenDocument(entry.path().string()));
        EXPECT_GT(document.Boxes().size(), 1u);
        const std::string saved = folder.HostPath("Saved.kxScript.out");
        ASSERT_TRUE(document.SaveMission(saved));
        EXPECT_EQ(ReadHostFile(saved), ReadHostFile(entry.path().string()));
    }
    EXPECT_GE(missions, 3);
}

TEST_F(DocumentFilesTest, AFileWithoutAMissionIsRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a script", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
        {"cut after the root count", {'K', 'X', '2', 0, 0, 0, 0, 0, 5, 0, 0, 0, 35, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        folder.Write("Bad.kxScript", c.bytes);
        CRelationalEditorDoc document;
        EXPECT_FALSE(document.OnOpenDocument(folder.HostPath("Bad.kxScript"))) << c.what;
        EXPECT_EQ(document.GetRootBox(), nullptr) << c.what;
        EXPECT_TRUE(document.Boxes().empty()) << c.what;
    }
    CRelationalEditorDoc document;
    EXPECT_FALSE(document.OnOpenDocument(folder.HostPath("Missing.kxScript")));
    document.OnNewDocument();
    EXPECT_FALSE(document.SaveMission(folder.HostPath("No/Such/Folder/Mission.kxScript")))
        << "a file that cannot be written is a failure";
}

// A mission holding one node of every palette tool, saved by the editor, is read by the game's
// own reader whole: every node, each as its plain game class, and nothing unknown.
TEST_F(DocumentFilesTest, EveryPaletteNodeTheEditorSavesLoadsWholeInTheGame)
{
    const std::string path = folder.HostPath("Every.kxScript");
    std::map<int32_t, int> made; // game class id -> nodes
    {
        CRelationalEditorDoc document;
        document.OnNewDocument();
        BuildToolTable();
        made[document.GetRootBox()->GetGameNode()->GetTypeId()] = 1;
        int x = 300;
        for (const ToolEntry& entry : GetToolTable())
        {
            if (entry.factory == nullptr)
                continue;
            CGraphItem* box = document.PlaceNewNode(entry.factory->CreateBare(), x += 20, 300);
            // Only what the mission's root reaches is saved.
            document.GetRootBox()->AddLink(box, Normal);
            ++made[box->GetGameNode()->GetTypeId()];
        }
        ASSERT_GE(made.size(), 59u);
        ASSERT_TRUE(document.SaveMission(path));
    }

    ScopedMissionHost host;
    OwningScene game;
    host.gameScene = &game;
    kxLogCapture log;
    kxFileStream file(kxString("Every.kxScript"), path);
    kxSerializeLoad reader;
    SetUpScriptReader(reader, &game);
    std::vector<int32_t> roots;
    ASSERT_TRUE(reader.ReadStream(file, roots, 1));
    EXPECT_EQ(log.CountContaining(kxString("Unknown ClassID")), 0);
    ASSERT_EQ(roots.size(), 1u);

    std::map<int32_t, int> read;
    for (const auto& [id, entity] : game.GetEntities())
    {
        ++read[entity->GetTypeId()];
        EXPECT_EQ(entity->GetTypeName().ToNarrow().rfind("kxEdit", 0), std::string::npos)
            << entity->GetTypeName().ToNarrow() << ": the game makes its own classes";
    }
    EXPECT_EQ(read, made);
}

// A mission whose nodes form one long chain nests every node in the one before it. The editor
// saves it, and the editor and the game's own reader read it back whole.
TEST_F(DocumentFilesTest, ALongChainOfLinksSavesAndReadsBackInTheEditorAndTheGame)
{
    constexpr size_t kChain = 20000;
    const std::string path = folder.HostPath("Chain.kxScript");
    {
        CRelationalEditorDoc document;
        document.OnNewDocument();
        BuildToolTable();
        CGraphItem* previous = document.GetRootBox();
        for (size_t i = 0; i < kChain; ++i)
        {
            CGraphItem* next = document.PlaceNewNode(GetToolTable()[7].factory->CreateBare(), 300, 100 + int32_t(i));
            previous->AddLink(next, Normal);
            previous = next;
        }
        ASSERT_TRUE(document.SaveMission(path));
    }

    CRelationalEditorDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_EQ(reopened.Boxes().size(), kChain + 1);
    EXPECT_FALSE(reopened.GetPartialRead().has_value());
    const CGraphItem* box = reopened.GetRootBox();
    for (size_t i = 0; i < kChain; ++i)
    {
        const std::vector<int32_t> links = box->GatherLinkIds(Normal);
        ASSERT_EQ(links.size(), 1u) << i;
        box = FindGraphItem(reopened.GetNodeScene(), links[0]);
        ASSERT_NE(box, nullptr) << i;
        ASSERT_EQ(box->GetRect().top, 100 + int32_t(i));
    }
    EXPECT_TRUE(box->GatherLinkIds(Normal).empty());

    ScopedMissionHost host;
    OwningScene game;
    host.gameScene = &game;
    kxFileStream file(kxString("Chain.kxScript"), path);
    kxSerializeLoad reader;
    SetUpScriptReader(reader, &game);
    std::vector<int32_t> roots;
    ASSERT_TRUE(reader.ReadStream(file, roots, 1));
    EXPECT_EQ(game.EntityCount(), int(kChain + 1));
}

// A mission one box deeper than a file may nest: Save names the box that lies too deep and writes
// nothing, and Run says the same. A file one node deeper than that (made by hand: the editor
// writes none) opens the boxes before the node and says where reading stopped and why.
TEST_F(DocumentFilesTest, AMissionNestedDeeperThanAFileHoldsSaysWhereOnSaveAndOnOpen)
{
    const std::string path = folder.HostPath("Deep.kxScript");
    CMainFrame frame;
    CChildFrame* child = frame.NewMission();
    CRelationalEditorDoc& document = *child->Document();
    BuildToolTable();
    CGraphItem* previous = document.GetRootBox();
    for (int32_t i = 0; i < kxScriptMaxNesting; ++i)
    {
        CGraphItem* next = document.PlaceNewNode(GetToolTable()[7].factory->CreateBare(), 300, 100 + i);
        previous->AddLink(next, Normal);
        previous = next;
    }
    document.SetPath(path);
    const std::string tooDeep = "its links nest deeper than a mission file can hold. A file writes each box inside "
                                "the first box whose link leads to it, at most 100000 boxes deep, and the chain of "
                                "links from the mission node reaches Dummy Trigger at (300, 100099) deeper than that. "
                                "Shorten that chain to save or run the mission.";
    {
        kxMessageBoxAnswer answer;
        EXPECT_FALSE(frame.SaveDocument(document, false));
        EXPECT_EQ(answer.Count(), 1) << "one message, not a question about boxes left out first";
        EXPECT_EQ(answer.Text().toStdString(), "The mission could not be saved: " + tooDeep +
                                                   " No file was written, and the mission keeps its unsaved changes.");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(child->View()->RunMission());
    EXPECT_EQ(child->View()->RunRefusal().toStdString().find("The mission cannot run: " + tooDeep), 0u)
        << child->View()->RunRefusal().toStdString();

    // One box fewer is as deep as a file goes: it saves, the link to the box taken out written as
    // a link to no node. Made a link to one more node by hand, the file opens in part.
    document.DeleteBox(document.Boxes().back().get());
    ASSERT_TRUE(document.SaveMission(path));
    std::vector<uint8_t> bytes = ReadHostFile(path);
    ASSERT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Int32Bytes({0})) << "no node's class";
    const size_t classAt = bytes.size() - 4;
    bytes.resize(classAt);
    Append(bytes, Int32Bytes({kxDummyTrigger::TypeId, 0, 0, 0, 0, 0})); // its class, box and no links
    folder.Write("Deep.kxScript", bytes);
    CMainFrame reader;
    kxMessageBoxAnswer answer;
    CChildFrame* opened = reader.OpenMission(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Document()->Boxes().size(), size_t(kxScriptMaxNesting));
    EXPECT_EQ(answer.Text().toStdString(),
              path + " could be read only in part. At byte " + std::to_string(classAt) +
                  " of its " + std::to_string(bytes.size()) +
                  " bytes stands a node nested deeper than the 100000 levels a mission file may hold (a chain of "
                  "links longer than that), and nothing after it could be read: the 100000 boxes before it are "
                  "open. The file is unchanged; saving over it asks first.");
}

// A mission of as many boxes as a file may hold saves and opens; one more linked box makes it
// a box too many. Save then says so at once, with no question about boxes left out and no word of
// a disk that refused it; Run says the same, not that its file could not be written; and the
// practice write's log line names the file it stood for.
TEST_F(DocumentFilesTest, AMissionOfMoreBoxesThanAFileHoldsSaysSoOnSaveAndOnRun)
{
    const std::string path = folder.HostPath("Full.kxScript");
    BuildToolTable();
    {
        CRelationalEditorDoc document;
        document.OnNewDocument();
        for (int32_t i = 1; i < kxScriptMaxNodes; ++i)
            document.GetRootBox()->AddLink(
                document.PlaceNewNode(GetToolTable()[7].factory->CreateBare(), 300 + i % 100, 100 + i / 100), Normal);
        ASSERT_TRUE(document.SaveMission(path));
    }
    CMainFrame frame;
    CChildFrame* child = frame.OpenMission(path);
    ASSERT_NE(child, nullptr);
    CRelationalEditorDoc& document = *child->Document();
    ASSERT_EQ(document.Boxes().size(), size_t(kxScriptMaxNodes));
    document.GetRootBox()->AddLink(document.PlaceNewNode(GetToolTable()[7].factory->CreateBare(), 200, 50), Normal);
    const std::vector<uint8_t> before = ReadHostFile(path);

    const std::string tooMany = "the links from the mission node lead to more boxes than a mission file can hold: a "
                                "file holds at most 100000 boxes, the mission node among them. Take boxes out of the "
                                "mission, or their links, to save or run it.";
    EXPECT_TRUE(document.BoxesLeftOut(document.RootIds()).empty()) << "the write stopped part way: no box is left out";
    {
        kxLogCapture log;
        kxMessageBoxAnswer answer;
        EXPECT_FALSE(frame.SaveDocument(document, false));
        EXPECT_EQ(answer.Count(), 1) << "one message, not a question about boxes left out first";
        EXPECT_EQ(answer.Text().toStdString(), "The mission could not be saved: " + tooMany +
                                                   " No file was written, and the mission keeps its unsaved changes.");
        EXPECT_EQ(log.CountContaining(kxString::FromUtf8(path + " would hold more than 100000 nodes")), 1);
    }
    EXPECT_EQ(ReadHostFile(path), before);
    EXPECT_TRUE(document.IsModified());
    {
        kxLogCapture log;
        EXPECT_FALSE(child->View()->RunMission());
        EXPECT_EQ(child->View()->RunRefusal().toStdString(), "The mission cannot run: " + tooMany);
        EXPECT_EQ(log.CountContaining(u"Temp.kxScript would hold more than 100000 nodes"), 1);
    }
    document.SetModified(false); // closing asks no question
}

// The ways a save can fail: each says so and why, leaves the file that was there as it was and
// nothing beside it, and keeps the mission's unsaved mark.
TEST_F(DocumentFilesTest, AFailedSaveSaysSoKeepsTheOldFileAndTheUnsavedMark)
{
    struct Case
    {
        const char* what;
        std::string path;
        rlim_t fileSizeLimit; // RLIM_INFINITY: none
        std::string why;
    };
    const std::string refused = ": the disk refused it (full, or not writable).";
    std::vector<Case> cases = {
        {"a disk that fills up while the mission is written", folder.HostPath("Full/Kept.kxScript"), 64, refused},
        {"a folder that is not there", folder.HostPath("Gone/Kept.kxScript"), RLIM_INFINITY,
         ": the folder " + std::filesystem::path(folder.HostPath("Gone")).lexically_normal().string() +
             " does not exist."},
    };
    if (std::filesystem::exists("/dev/full"))
        cases.push_back({"a full device", "/dev/full", RLIM_INFINITY, refused});
    if (geteuid() != 0) // the superuser writes into read-only folders all the same
        cases.push_back({"a read-only folder", folder.HostPath("Locked/Kept.kxScript"), RLIM_INFINITY, refused});
    folder.Write("Full/Kept.kxScript", {'o', 'l', 'd'});
    folder.Write("Locked/Kept.kxScript", {'o', 'l', 'd'});
    std::filesystem::permissions(folder.HostPath("Locked"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMainFrame frame;
        CChildFrame* child = frame.NewMission();
        CRelationalEditorDoc& document = *child->Document();
        BuildToolTable();
        for (int tool : {7, 8, 16, 59})
            document.GetRootBox()->AddLink(
                document.PlaceNewNode(GetToolTable()[size_t(tool)].factory->CreateBare(), 300, 100 * tool), Normal);
        document.SetPath(c.path);
        ASSERT_TRUE(document.IsModified());
        const bool existed = std::filesystem::is_regular_file(c.path);
        const std::vector<uint8_t> before = existed ? ReadHostFile(c.path) : std::vector<uint8_t>{};

        bool saved = true;
        QString told;
        {
            kxMessageBoxAnswer answer;
            // The file grows past the limit while it is written; the signal it raises is ignored,
            // so the write itself fails.
            struct rlimit old;
            getrlimit(RLIMIT_FSIZE, &old);
            const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = old;
            limit.rlim_cur = c.fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
            saved = frame.SaveDocument(document, false);
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
            told = answer.Text();
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(told.toStdString(), "The mission could not be saved to " + c.path + c.why +
                                          " The file there is as it was, and the mission keeps its unsaved changes.");
        EXPECT_TRUE(document.IsModified());
        EXPECT_TRUE(child->windowTitle().endsWith(QStringLiteral(" *"))) << child->windowTitle().toStdString();
        if (existed)
        {
            EXPECT_EQ(ReadHostFile(c.path), before);
        }
        EXPECT_FALSE(std::filesystem::exists(c.path + ".saving"));
        document.SetModified(false); // closing asks no question
    }
    std::filesystem::permissions(folder.HostPath("Locked"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

} // namespace
