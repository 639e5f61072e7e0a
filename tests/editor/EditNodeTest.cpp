// The edit-node frame: type records, dispatch order, loading, sizes, and the table of classes.
#include "editor/EditNodeFactory.h"
#include "editor/nodes/EditNodeTable.h"
#include "editor/nodes/logic/EditTimeTrigger.h"
#include "editor/nodes/mission/EditMission.h"
#include "editor/nodes/volume/EditVolumeTrigger.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "script/NodeFactory.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

#include <gtest/gtest.h>

#include <set>

// Both sets come from the code's own tables, so a class added to one table without its counterpart
// in the other fails the comparison at the end.
TEST(EditNodeTest, EveryEditClassCarriesItsGameClassId)
{
    BuildNodeFactoryTable();
    std::set<int32_t> gameIds;
    for (const auto& factory : GetNodeFactoryTable())
        gameIds.insert(factory->GetClassId());

    std::set<int32_t> editIds;
    for (const kxEditClassEntry& entry : EditNodeClasses())
    {
        SCOPED_TRACE(entry.editName);
        std::unique_ptr<EditNodeFactory> factory = entry.makeFactory();
        std::unique_ptr<CGraphItem> box = factory->CreateBare();
        kxEntity* node = box->GetGameNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTypeName(), kxString(entry.editName));
        EXPECT_EQ(node->GetTypeId(), factory->GetClassId());
        // The insert reports false for an id already in the set, so two edit classes over one game
        // class fail here; the set comparison below would hide the duplicate.
        EXPECT_TRUE(editIds.insert(node->GetTypeId()).second) << "one class per game class";
        kxGetNodeRecord record;
        // The node answers by filling the record with the box that holds it, and the 1 returned
        // means the message was handled.
        EXPECT_EQ(node->HandleMessage(kxGetNodeMessage_TypeId, &record, sizeof(record), 0), 1);
        EXPECT_EQ(record.item, box.get());
    }
    // Every class the game reads has its edit class, and the game reads every class the editor
    // makes.
    EXPECT_EQ(editIds, gameIds);
}

TEST(EditNodeTest, BoxIsTheGameNodeBoxAndLoadShowsTheLoadedNode)
{
    kxServerScene scene;
    kxEditTimeTrigger written;
    written.duration = 4.5f;
    // Left, top, right, bottom: 160 - 10 = 150 wide and 57 - 20 = 37 high, the size of a box with
    // one summary line.
    written.SetRect(10, 20, 160, 57);
    scene.AddEntity(&written);
    kxEditTimeTrigger target;
    scene.AddEntity(&target);
    written.AddLink(&target, Normal);
    ASSERT_EQ(written.GetLinks(), std::vector<int32_t>{target.GetId()});

    kxMemoryWriteStream out;
    kxSerializeSave writer;
    writer.SetScene(&scene);
    // Only the first node is named as a root; the target gets into the stream because the root
    // links to it.
    writer.WriteStream(out, {written.GetId()});

    // Read by the game: plain game nodes.
    BuildNodeFactoryTable();
    kxServerScene gameScene;
    {
        kxSerializeLoad reader;
        SetUpScriptReader(reader, &gameScene);
        kxMemoryStream in(kxString(u"test"), out.Bytes());
        std::vector<int32_t> roots;
        ASSERT_TRUE(reader.ReadStream(in, roots, 1));
        ASSERT_EQ(roots.size(), 1u);
        kxEntity* node = gameScene.Find(roots[0]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTypeName(), kxString(u"kxTimeTrigger"));
        EXPECT_EQ(static_cast<kxTimeTrigger*>(node)->duration, 4.5f);
        // The linked node goes first, since its id is read from the root's link list, which is
        // gone once the root is deleted.
        gameScene.DeleteEntityById(static_cast<kxTrigger*>(node)->GetLinks()[0]);
        gameScene.DeleteEntity(node);
    }

    // Read by the editor: edit nodes again, with the box where it was.
    kxServerScene editScene;
    // The stream carries the game class id, which the edit class shares, so the factory registered
    // with the reader decides which kind of node is made. One factory is enough here because both
    // nodes are time triggers.
    kxEditNodeFactoryOf<kxEditTimeTrigger> factory;
    std::vector<std::unique_ptr<CGraphItem>> boxes;
    struct Sink : kxEditNodeSink
    {
        std::vector<CGraphItem*> made;
        void AddReadBox(CGraphItem* box) override { made.push_back(box); }
    } sink;
    factory.SetDocument(&sink);
    kxSerializeLoad reader;
    reader.SetScene(&editScene);
    reader.RegisterFactory(factory);
    kxMemoryStream in(kxString(u"test"), out.Bytes());
    std::vector<int32_t> roots;
    ASSERT_TRUE(reader.ReadStream(in, roots, 1));
    ASSERT_EQ(sink.made.size(), 2u);
    // The sink gets bare pointers, so the test takes ownership here. The vector is declared after
    // the scene and therefore destroys the boxes while the scene still exists.
    for (CGraphItem* box : sink.made)
        boxes.emplace_back(box);
    CGraphItem* root = FindGraphItem(&editScene, roots[0]);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetRect(), (GraphRect{10, 20, 160, 57}));
    EXPECT_EQ(root->GetGameNode()->GetTypeName(), kxString(u"kxEditTimeTrigger"));
    EXPECT_EQ(root->GatherLinkIds(Normal).size(), 1u);
}

TEST(EditNodeTest, SizesFollowTheLineCount)
{
    kxEditTimeTrigger node;
    // 21 for a box with no lines plus 16 a line: three lines give 21 + 48 = 69.
    const int32_t expected[] = {21, 37, 53, 69};
    for (int lines = 0; lines < 4; ++lines)
    {
        node.Summary().SetLineCount(lines);
        EXPECT_EQ(node.GetSize(), (GraphSize{150, expected[lines]})) << lines;
    }
    kxEditMission root;
    EXPECT_EQ(root.GetSize(), (GraphSize{120, 60}));
    EXPECT_EQ(root.NodeMarker, 4);
    EXPECT_EQ(root.GetTitle(), kxString(u"Mission"));
}

TEST(EditNodeTest, DispatchAsksTheEditTableFirstThenTheGameClass)
{
    kxEditVolumeTrigger volume;
    EXPECT_TRUE(volume.Accepts(kxGetNodeMessage_TypeId));
    EXPECT_TRUE(volume.Accepts(kxSerializeSave_TypeId)); // the game class's
    EXPECT_FALSE(volume.Accepts(HashTypeName("kxNoSuchMessage")));
    EXPECT_EQ(volume.HandleMessage(HashTypeName("kxNoSuchMessage"), nullptr, 0, 0), 0);
    // Four different values, so that two swapped sides would show.
    volume.SetRect(1, 2, 3, 4);
    EXPECT_EQ(volume.GetRect(), (GraphRect{1, 2, 3, 4}));
    EXPECT_TRUE(volume.HasLinkKind(Normal)); // its enter and leave lists, not a kxTrigger link list
    EXPECT_FALSE(volume.HasLinkKind(Alternate));
}
