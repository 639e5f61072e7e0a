// What the node dialogs show converted and what they list from the data folders, and what a node
// read from a file shows at once.
#include "editor/EditNodeBase.h"
#include "editor/EditNodeFactory.h"
#include "editor/nodes/NodeRow.h"
#include "editor/nodes/create/EditCreateCameraTrigger.h"
#include "editor/nodes/create/EditCreatePed.h"
#include "editor/nodes/car/EditCreateCarTrigger.h"
#include "editor/nodes/flow/EditScreenImage.h"
#include "editor/nodes/flow/EditTimeScalar.h"
#include "editor/nodes/logic/EditDummyTrigger.h"
#include "editor/nodes/logic/EditResetTrigger.h"
#include "engine/files/FileSource.h"
#include "engine/net/ServerScene.h"
#include "script/SerializeLoad.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/MissionWriter.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Takes the rows in the order shown, so comparing the result checks the sorting as well as the
// contents.
QStringList Rows(QComboBox* combo)
{
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        rows << combo->itemText(i);
    return rows;
}

// An unchecked cast: the id must belong to a line edit. Combo boxes are fetched with a cast of
// their own in the tests.
QLineEdit* Edit(kxSettingsDialog& d, int id)
{
    return static_cast<QLineEdit*>(d.Control(id));
}

// Fields of view in degrees with the single-precision factors; colour parts from 0 to 255.
TEST(NodeConversionsTest, DegreesAndColourPartsGoBothWays)
{
    // Qt needs its application object before any widget is made, so this comes ahead of the
    // dialogs.
    EditorTestApplication();
    kxEditCreateCameraTrigger camera;
    camera.startFieldOfView = 1.0f;
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& d) {
            // The node keeps radians and the dialog shows degrees: 1 radian is 57.2958. The 90
            // typed next must come back as half of pi, 1.5707964, to the last bit of a float.
            EXPECT_EQ(Edit(d, 1106)->text(), "57.2958");
            Edit(d, 1106)->setText("90");
            PressButton(d, 1);
        },
        [&] { return camera.ShowSettings(nullptr); });
    EXPECT_EQ(camera.startFieldOfView, 1.5707964f);

    kxEditScreenImage image;
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& d) {
            for (int id : {1103, 1104, 1105, 1106})
                EXPECT_EQ(Edit(d, id)->text(), "255") << id;
            Edit(d, 1104)->setText("128");
            PressButton(d, 1);
        },
        [&] { return image.ShowSettings(nullptr); });
    EXPECT_NEAR(image.colour.g, 0.502f, 0.0005f);
    // The exact product with the single-precision factor, where the line above only gives the
    // rough value: 128 * 0.003921569 is about 0.502.
    EXPECT_EQ(image.colour.g, 128.0f * 0.003921569f);
}

// The vehicle types are the "Vehicles\*.KXC" files less their extension, sorted, the stored one
// selected; the pedestrian kinds are the folders under "Pedestrians", with the mode rows.
TEST(NodeConversionsTest, TypeListsComeFromTheDataFolders)
{
    EditorTestApplication();
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    // Van is written before Scooter1, and Cop before Bum, so that the expected order can come only
    // from sorting. The text file must be left out for its extension.
    folder.WriteText("Vehicles/Van.KXC", "");
    folder.WriteText("Vehicles/Scooter1.KXC", "");
    folder.WriteText("Vehicles/Readme.txt", "");
    folder.MakeFolder("Pedestrians/Cop");
    folder.MakeFolder("Pedestrians/Bum");
    // The pedestrian list is kept between uses, so it has to be read again after the folders
    // change.
    RefreshPedestrianList();

    kxEditCreateCarTrigger car;
    // Lower case on purpose: it must still select the row "Van", which is row 1 after Scooter1.
    car.carName = "van";
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& d) {
            auto* types = static_cast<QComboBox*>(d.Control(1099));
            EXPECT_EQ(Rows(types), QStringList({"Scooter1", "Van"}));
            EXPECT_EQ(types->currentIndex(), 1);
            EXPECT_EQ(Edit(d, 1137)->text(), "1");
            PressButton(d, 1);
        },
        [&] { return car.ShowSettings(nullptr); });
    EXPECT_EQ(car.carName, kxString("Van"));

    kxEditCreatePed ped;
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& d) {
            auto* kinds = static_cast<QComboBox*>(d.Control(1033));
            EXPECT_EQ(Rows(kinds), QStringList({"Bum", "Cop"}));
            // A new pedestrian has no kind, so no name is shown until one is picked. Row 1 of the
            // sorted list is then Cop.
            EXPECT_EQ(kinds->currentText(), "");
            auto* modes = static_cast<QComboBox*>(d.Control(1101));
            EXPECT_EQ(modes->count(), 11);
            EXPECT_EQ(modes->itemText(9), "Pray");
            kinds->setCurrentIndex(1);
            PressButton(d, 1);
        },
        [&] { return ped.ShowSettings(nullptr); });
    EXPECT_EQ(ped.kindName, kxString("Cop"));
    // Confirming the dialog also rebuilds the summary, with no separate call here.
    EXPECT_EQ(ped.Summary().Line(0).ToNarrow(), "Type: Cop");

    folder.MakeFolder("Pedestrians/Zed");
    RefreshPedestrianList();
    EXPECT_EQ(EditorPedestrianList().size(), 3u);
    // The sources go first and the list is read again after them. The other way round, the three
    // names from this temporary folder would stay in the list for later tests.
    ClearFileSources();
    RefreshPedestrianList();
}

// Read from a file, a node shows its loaded values at once; the pass-through nodes keep one empty
// line and their colours, the reset node its action colours.
TEST(NodeConversionsTest, ReadNodesShowTheirValues)
{
    // The mission is built from the game's own classes, a chain of scalar, dummy and reset, so the
    // editor boxes checked below come only from reading it.
    missionmaker::MissionGraph graph;
    kxTimeScalar& scalar = graph.Add<kxTimeScalar>();
    // Differs from the 1.00 a new node shows, so the summary proves that the value came from the
    // file.
    scalar.targetScale = 0.5f;
    kxDummyTrigger& dummy = graph.AddAfter<kxDummyTrigger>(scalar);
    graph.AddAfter<kxResetTrigger>(dummy);
    const std::vector<uint8_t> bytes = graph.Save({scalar.GetId()});

    struct Sink : kxEditNodeSink
    {
        std::vector<std::unique_ptr<CGraphItem>> made;
        // Takes ownership of each box as it is read and keeps the reading order, which the indices
        // below rely on.
        void AddReadBox(CGraphItem* box) override { made.emplace_back(box); }
    } sink;
    kxEditNodeFactoryOf<kxEditTimeScalar> scalars;
    kxEditNodeFactoryOf<kxEditDummyTrigger> dummies;
    kxEditNodeFactoryOf<kxEditResetTrigger> resets;
    kxServerScene scene;
    kxSerializeLoad reader;
    reader.SetScene(&scene);
    for (EditNodeFactory* factory : std::initializer_list<EditNodeFactory*>{&scalars, &dummies, &resets})
    {
        // Each factory gets the sink before reading starts, since that is where the boxes it makes
        // are handed over.
        factory->SetDocument(&sink);
        reader.RegisterFactory(*factory);
    }
    kxMemoryStream in(kxString("test"), bytes);
    std::vector<int32_t> roots;
    ASSERT_TRUE(reader.ReadStream(in, roots, 1));
    ASSERT_EQ(sink.made.size(), 3u);
    auto& readScalar = dynamic_cast<kxEditNodeBase&>(*sink.made[0]);
    EXPECT_EQ(readScalar.Summary().Line(0).ToNarrow(), "Scalar = 0.50");
    auto& readDummy = dynamic_cast<kxEditNodeBase&>(*sink.made[1]);
    EXPECT_EQ(readDummy.Summary().LineCount(), 1);
    EXPECT_EQ(readDummy.Summary().Line(0).ToNarrow(), "");
    EXPECT_EQ(readDummy.GetColour(), QColor(255, 155, 155));
    EXPECT_EQ(sink.made[2]->GetColour(), QColor(155, 155, 255));
    // The scene is declared after the sink and so is destroyed before the boxes. The nodes are
    // taken out while both still exist.
    for (auto& box : sink.made)
        scene.RemoveEntity(box->GetGameNode());
}

} // namespace
