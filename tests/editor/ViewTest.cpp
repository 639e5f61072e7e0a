// The mission view as a mission maker uses it: zooming, placing nodes with a tool, the right
// click back to the arrow, the palette's zoom controls, running the mission in the game, and
// printing.
#include "editor/Document.h"
#include "editor/EditNodeFactory.h"
#include "editor/ToolPalette.h"
#include "editor/ToolTable.h"
#include "editor/View.h"
#include "engine/files/FileSource.h"
#include "engine/scene/Entity.h"
#include "script/NodeFactory.h"
#include "script/triggers/DummyTrigger.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "world/game/ScriptGame.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kTimeTriggerTool = 8;

class ViewTest : public EditorWidgetTest
{
protected:
    void SetUp() override
    {
        EditorWidgetTest::SetUp();
        document.OnNewDocument();
        view = std::make_unique<CRelationalEditorView>(&document);
        view->resize(800, 600);
    }
    void TearDown() override
    {
        view.reset();
        EditorWidgetTest::TearDown();
    }
    // A device point of the view for a logical one (scrolled to the top left).
    QPoint Device(int32_t x, int32_t y) const { return {x * view->Zoom() / 100, y * view->Zoom() / 100}; }
    void Wheel(int delta)
    {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    CRelationalEditorDoc document;
    std::unique_ptr<CRelationalEditorView> view;
};

TEST_F(ViewTest, TheWheelZoomsFrom80DownTo8AndRefusesWhatLeavesTheRange)
{
    EXPECT_EQ(view->Zoom(), 80);
    for (int expected : {68, 56, 44, 32, 20, 8, 8})
    {
        Wheel(-120);
        EXPECT_EQ(view->Zoom(), expected);
    }
    // The buttons: ZoomOut stops above 25 (and so reaches 1), ZoomIn has no upper limit.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        int expected;
    };
    const Step steps[] = {
        {"SetZoom 26", [&] { view->SetZoom(26); }, 26},
        {"ZoomOut from 26", [&] { view->ZoomOut(); }, 1},
        {"ZoomOut below 26", [&] { view->ZoomOut(); }, 1},
        {"SetZoom 5", [&] { view->SetZoom(5); }, 1},
        {"SetZoom 199", [&] { view->SetZoom(199); }, 199},
        {"ZoomIn past 199", [&] { view->ZoomIn(); }, 224},
        {"SetZoom 200", [&] { view->SetZoom(200); }, 224},
        {"the wheel from 224", [&] { Wheel(120); }, 224},
        {"the zoom box's 50", [&] { CToolPalette::Get().ZoomText(QStringLiteral("50")); }, 50},
        {"the zoom box's 400", [&] { CToolPalette::Get().ZoomText(QStringLiteral("400")); }, 50},
        {"the zoom box's text", [&] { CToolPalette::Get().ZoomText(QStringLiteral("big")); }, 50},
    };
    for (const Step& step : steps)
    {
        step.run();
        EXPECT_EQ(view->Zoom(), step.expected) << step.what;
    }
    // Logical points are device points times 100 / zoom, truncated.
    view->SetZoom(80);
    EXPECT_EQ(view->ClientToLogical(81, 7), (GraphPoint{101, 8}));
}

TEST_F(ViewTest, ANodeToolPressOverABoxPlacesTheNodeOnTopAndSelectsTheOldBox)
{
    CGraphItem* root = document.GetRootBox();
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)})
    {
        CToolPalette::Get().SetCurrentTool(kTimeTriggerTool);
        const size_t before = document.Boxes().size();
        QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, Device(110, 110));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, Device(110, 110));
        ASSERT_EQ(document.Boxes().size(), before + 1);
        CGraphItem* placed = document.Boxes().back().get();
        EXPECT_EQ(placed->GetRect(), (GraphRect{110, 110, 260, 147}));
        EXPECT_EQ(placed->GetTitle(), kxString(u"Time Trigger"));
        EXPECT_EQ(placed->GetGameNode()->GetScene(), document.GetNodeScene());
        const std::vector<CGraphItem*>& selected = view->Selection().SelectedBoxes();
        if (modifiers == Qt::NoModifier)
            EXPECT_EQ(selected, std::vector<CGraphItem*>{root}) << "a plain press selects the first box alone";
        else
            EXPECT_EQ(selected, (std::vector<CGraphItem*>{placed, root})) << "with Ctrl both are selected";
    }
}

TEST_F(ViewTest, ARightClickReturnsToTheArrowAndTheZoomButtonsToNoTool)
{
    CToolPalette::Get().SetCurrentTool(kTimeTriggerTool);
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, Device(500, 500));
    EXPECT_EQ(CToolPalette::Get().GetCurrentTool(), kSelectTool);
    EXPECT_EQ(document.Boxes().size(), 1u) << "a right click places nothing";

    CToolPaletteWindow* window = CToolPalette::Get().GetWindow();
    ASSERT_NE(window, nullptr);
    QToolButton* arrow = qobject_cast<QToolButton*>(GetToolTable()[kSelectTool].button);
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->isChecked());
    QTest::mouseClick(window->ZoomInButton(), Qt::LeftButton);
    EXPECT_EQ(CToolPalette::Get().GetCurrentTool(), 0);
    EXPECT_FALSE(arrow->isChecked());
    EXPECT_EQ(view->Zoom(), 105);

    // Pressing a tool button makes it the only checked one.
    QToolButton* timeTool = qobject_cast<QToolButton*>(GetToolTable()[kTimeTriggerTool].button);
    QTest::mouseClick(timeTool, Qt::LeftButton);
    EXPECT_EQ(CToolPalette::Get().GetCurrentTool(), kTimeTriggerTool);
    for (const ToolEntry& entry : GetToolTable())
    {
        if (entry.button != nullptr)
        {
            EXPECT_EQ(entry.button->isChecked(), entry.index == kTimeTriggerTool) << entry.index;
        }
    }
}

TEST_F(ViewTest, DraggingWithTheArrowMovesTheSelectedBoxAndALinkToolLinks)
{
    CToolPalette::Get().SetCurrentTool(kTimeTriggerTool);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, Device(400, 400));
    CGraphItem* node = document.Boxes().back().get();
    CToolPalette::Get().SetCurrentTool(kSelectTool);

    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, Device(420, 410));
    QMouseEvent move(QEvent::MouseMove, QPointF(Device(520, 450)), QPointF(Device(520, 450)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, Device(520, 450));
    EXPECT_EQ(node->GetRect(), (GraphRect{500, 440, 650, 477}));

    // A Normal link from the root to the node.
    CToolPalette::Get().SetCurrentTool(2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, Device(110, 110));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, Device(510, 450));
    EXPECT_EQ(document.GetRootBox()->GatherLinkIds(Normal), std::vector<int32_t>{node->GetNodeId()});
    EXPECT_EQ(view->Selection().SelectedBoxes(), std::vector<CGraphItem*>{node});
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ViewTest, RunDoesNothingWithoutAGame)
{
    EXPECT_FALSE(view->RunMission());
    EXPECT_FALSE(view->RunFromSelection());
}

// The game the run commands hand the mission to: the game screen with a script game made current,
// reading missions with the game's own loader from a data folder of the test's own.
struct RunRig
{
    RunRig()
    {
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        engine.SwitchMLP(&screen, false);
        game = new kxScriptGame(screen, kxString(u"Scripts\\Test.kxScript"));
        screen.GetScene().AddEntity(game);
        screen.SetCurrentGame(game);
    }
    ~RunRig()
    {
        screen.ResetGame();
        engine.SwitchMLP(nullptr, false);
    }
    // The class names of the game scene's nodes with these ids.
    std::vector<std::string> NamesOf(const std::vector<int32_t>& ids)
    {
        std::vector<std::string> names;
        for (int32_t id : ids)
        {
            kxEntity* node = screen.GetScene().Find(id);
            names.push_back(node ? node->GetTypeName().ToNarrow() : std::string("none"));
        }
        return names;
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    RecordingGameServices services;
    kxScriptLoader scripts;
    kxEngine engine;
    kxGameScreen screen{engine, nullptr, &services, nullptr, &scripts};
    kxScriptGame* game = nullptr;
};

TEST_F(ViewTest, RunHandsTheGameTheMissionOrTheSelectedNodesAsPlainGameNodes)
{
    RunRig rig;
    CGraphItem* time = document.PlaceNewNode(GetToolTable()[kTimeTriggerTool].factory->CreateBare(), 400, 100);
    CGraphItem* dummy = document.PlaceNewNode(GetToolTable()[kTimeTriggerTool - 1].factory->CreateBare(), 400, 200);
    document.GetRootBox()->AddLink(time, Normal);

    // Ctrl+R: the whole mission from its root, without the dummy no link leads to (counted, not
    // asked about).
    ASSERT_TRUE(view->RunMission());
    EXPECT_TRUE(rig.folder.Exists("Temp.kxScript"));
    EXPECT_EQ(rig.NamesOf(rig.game->GetRootIds()), std::vector<std::string>{"kxStartTrigger"});
    EXPECT_EQ(view->RunLeftOut(), 1u);

    // From the selected nodes, in selection order; the root is not among them.
    view->Selection().SelectBox(dummy, true);
    view->Selection().SelectBox(time, false);
    ASSERT_TRUE(view->RunFromSelection());
    EXPECT_EQ(rig.NamesOf(rig.game->GetRootIds()), (std::vector<std::string>{"kxDummyTrigger", "kxTimeTrigger"}));
    EXPECT_EQ(view->RunLeftOut(), 1u) << "the mission node";

    // With the menus over the game (a Rush mission's end leaves them) nothing runs, and the
    // refusal says where to go.
    kxMLP menu;
    rig.engine.PushMLP(&menu, false);
    EXPECT_FALSE(view->RunMission());
    EXPECT_TRUE(view->RunRefusal().contains(QStringLiteral("menus")));
    EXPECT_EQ(rig.NamesOf(rig.game->GetRootIds()), (std::vector<std::string>{"kxDummyTrigger", "kxTimeTrigger"}));
    rig.engine.SwitchMLP(&rig.screen, false);
    ASSERT_TRUE(view->RunFromSelection());

    // A run file that cannot be written runs nothing, not the last run's mission.
    std::filesystem::remove(rig.folder.HostPath("Temp.kxScript"));
    rig.folder.MakeFolder("Temp.kxScript");
    EXPECT_FALSE(view->RunMission());
    EXPECT_EQ(rig.NamesOf(rig.game->GetRootIds()), (std::vector<std::string>{"kxDummyTrigger", "kxTimeTrigger"}));
}

// A page drawn into an image as the printer would get it.
QImage PrintedPage(const CRelationalEditorView& view, int page, QSize size, double dpi)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.PrintPage(painter, page, size, dpi);
    return image;
}

bool IsBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

TEST_F(ViewTest, PrintingCutsTheMissionIntoPagesThatHoldEachBoxWhereTheViewShowsIt)
{
    const QSize page(400, 300);
    // The new mission fits one page.
    EXPECT_EQ(view->PrintPageGrid(page, 96.0), QSize(1, 1));

    CGraphItem* far = document.PlaceNewNode(GetToolTable()[kTimeTriggerTool].factory->CreateBare(), 2000, 1500);
    ASSERT_EQ(far->GetRect(), (GraphRect{2000, 1500, 2150, 1537}));
    // At 80 % on a 96 dpi page the mission (to 100 past its far edges) is 1800 x 1309 pixels.
    ASSERT_EQ(view->PrintPageGrid(page, 96.0), QSize(5, 5));

    struct Sample
    {
        const char* what;
        int page, x, y;
        QRgb colour;
    };
    const Sample samples[] = {
        // The root's title bar at logical (200, 108), and the far box's title bar and body.
        {"root title bar", 0, 160, 86, qRgb(0, 0, 100)},
        {"far title bar", 24, 116, 6, qRgb(0, 0, 100)},
        {"far body", 24, 112, 24, qRgb(255, 155, 155)},
    };
    for (const Sample& sample : samples)
        EXPECT_EQ(PrintedPage(*view, sample.page, page, 96.0).pixel(sample.x, sample.y), sample.colour) << sample.what;
    EXPECT_TRUE(IsBlank(PrintedPage(*view, 12, page, 96.0))) << "a page between the boxes holds nothing";
    EXPECT_TRUE(IsBlank(PrintedPage(*view, 25, page, 96.0))) << "past the last page nothing is drawn";

    // Twice the resolution: twice the pixels, the same grid and the same places.
    ASSERT_EQ(view->PrintPageGrid(page * 2, 192.0), QSize(5, 5));
    EXPECT_EQ(PrintedPage(*view, 24, page * 2, 192.0).pixel(2 * 116, 2 * 6 + 1), qRgb(0, 0, 100));

    // Printed to a PDF file: one PDF page a grid page.
    kxTempFolder folder;
    const QString path = QString::fromStdString(folder.HostPath("Mission.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const QSize grid = view->PrintPageGrid(QSize(printer.width(), printer.height()), printer.logicalDpiX());
    ASSERT_GT(grid.width() * grid.height(), 1);
    ASSERT_TRUE(view->Print(printer));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll().count("/Type /Page\n"), grid.width() * grid.height());
}

// Boxes a damaged or hostile file places at the ends of the int range (inverted, on top of one
// another, linked both ways) open, draw and print like any others: their coordinates are kept
// within a range the sizes, centres, link ends and page counts are computed in.
TEST_F(ViewTest, BoxesAtTheEndsOfTheIntRangeDrawAndPrint)
{
    missionmaker::MissionGraph graph;
    auto& root = graph.Add<kxDummyTrigger>();
    auto& far = graph.AddAfter<kxDummyTrigger>(root);
    auto& inverted = graph.AddAfter<kxDummyTrigger>(far);
    missionmaker::MissionGraph::Link(inverted, root);
    const auto place = [](kxTrigger& node, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const int32_t box[4] = {left, top, right, bottom};
        uint8_t bytes[kxTrigger::kNodeBoxSize];
        std::memcpy(bytes, box, sizeof bytes);
        node.SetNodeBox(bytes);
    };
    place(root, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    place(far, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    place(inverted, INT_MAX - 5, 0, INT_MIN + 5, -7);
    kxTempFolder folder;
    folder.Write("Far.kxScript", graph.Save({root.GetId()}));

    CRelationalEditorDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(folder.HostPath("Far.kxScript")));
    ASSERT_EQ(opened.Boxes().size(), 3u);
    EXPECT_EQ(opened.GetRootBox()->GetCentre(), (GraphPoint{0, 0}));
    EXPECT_EQ(opened.Boxes()[2]->GetRect(), (GraphRect{INT_MIN + 5, -7, INT_MAX - 5, 0})) << "read right side round";
    CRelationalEditorView farView(&opened);
    farView.resize(800, 600);
    opened.GetRootBox()->SetSelected(true);
    QImage shown(800, 600, QImage::Format_RGB32);
    farView.viewport()->render(&shown);

    for (const QSize page : {QSize(400, 300), QSize(1, 1)})
    {
        const QSize grid = farView.PrintPageGrid(page, 96.0);
        EXPECT_GE(grid.width(), 1);
        EXPECT_GE(grid.height(), 1);
        PrintedPage(farView, 0, page, 96.0);
        PrintedPage(farView, grid.width() * grid.height() - 1, page, 96.0);
    }
    // So many pages are not printed at all.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder.HostPath("Far.pdf")));
    EXPECT_FALSE(farView.Print(printer));
    EXPECT_FALSE(std::filesystem::exists(folder.HostPath("Far.pdf")));
}

// Boxes whose sides a file gives in the wrong order are read right side round: a box two million
// units tall but upside down, linked both ways with a box level with it far to its right, draws
// and prints its links between the boxes as the same boxes the right way round would. The node
// boxes themselves are set right, so a save writes them so.
TEST_F(ViewTest, InvertedBoxesAreReadRightSideRoundAndTheirLinksDrawAndPrint)
{
    missionmaker::MissionGraph graph;
    auto& root = graph.Add<kxDummyTrigger>();
    auto& tall = graph.AddAfter<kxDummyTrigger>(root);
    auto& level = graph.AddAfter<kxDummyTrigger>(tall);
    auto& backwards = graph.AddAfter<kxDummyTrigger>(root);
    missionmaker::MissionGraph::Link(level, tall);
    const auto place = [](kxTrigger& node, GraphRect rect) {
        uint8_t bytes[kxTrigger::kNodeBoxSize];
        std::memcpy(bytes, &rect, sizeof bytes);
        node.SetNodeBox(bytes);
    };
    const GraphRect rootBox{100, 50, 220, 110};
    const GraphRect tallBox{-1000, 300 - 1000000, -900, 300 + 1000000};
    const GraphRect levelBox{4000, 291, 4100, 311};
    const GraphRect backwardsBox{300, 450, 400, 500};
    place(root, rootBox);
    place(tall, {tallBox.left, tallBox.bottom, tallBox.right, tallBox.top});
    place(level, levelBox);
    place(backwards, {backwardsBox.right, backwardsBox.bottom, backwardsBox.left, backwardsBox.top});
    kxTempFolder folder;
    folder.Write("Inverted.kxScript", graph.Save({root.GetId()}));

    CRelationalEditorDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(folder.HostPath("Inverted.kxScript")));
    ASSERT_EQ(opened.Boxes().size(), 4u);
    for (const GraphRect& expected : {rootBox, tallBox, levelBox, backwardsBox})
        EXPECT_EQ(std::count_if(opened.Boxes().begin(), opened.Boxes().end(),
                                [&expected](const auto& box) { return box->GetRect() == expected; }),
                  1)
            << expected.left << " " << expected.top << " " << expected.right << " " << expected.bottom;

    // The link between the tall box and the level one, black (drawn scaled, so nearly), crosses
    // x = 400 at y = 300.
    CRelationalEditorView invertedView(&opened);
    invertedView.resize(800, 600);
    const double scale = invertedView.Zoom() / 100.0;
    const auto linkCrosses = [scale](const QImage& image) {
        for (int y = 298; y <= 302; ++y)
            if (qGray(image.pixel(int(400 * scale), int(y * scale))) < 64)
                return true;
        return false;
    };
    QImage shown(800, 600, QImage::Format_RGB32);
    shown.fill(Qt::white);
    invertedView.viewport()->render(&shown);
    EXPECT_TRUE(linkCrosses(shown));
    // Printed at the screen's resolution, a page shows what the view shows.
    EXPECT_TRUE(linkCrosses(PrintedPage(invertedView, 0, QSize(800, 600), invertedView.logicalDpiX())));
}

} // namespace
