// The selection controller: click semantics, the link rules and deletion.
#include "editor/Document.h"
#include "editor/EditorState.h"
#include "editor/GraphSelection.h"
#include "editor/ToolTable.h"
#include "editor/nodes/mission/EditMission.h"
#include "engine/net/ServerScene.h"
#include "tests/editor/EditorTestSupport.h"

namespace
{

// Drives a selection controller with point clicks, band rectangles and link requests, then reads
// the outcome back from the controller, the document and the shared editor state. The fixture
// places two trigger boxes near the root at fixed coordinates, so the bare numbers in the tests
// are points inside or around those boxes. Two callbacks count the beeps and the refusals to
// delete the root, which lets a test tell a silent refusal from an announced one.
class SelectionTest : public EditorWidgetTest
{
protected:
    void SetUp() override
    {
        EditorWidgetTest::SetUp();
        // Place() takes its factories from this table, so it is built before the first box is
        // placed.
        BuildToolTable();
        document.OnNewDocument(); // root at {100, 100, 220, 160}
        a = Place(8, 300, 100);   // time trigger {300, 100, 450, 137}
        b = Place(7, 300, 300);   // dummy trigger {300, 300, 450, 337}
        selection.SetDocument(&document);
        selection.beep = [this] { ++beeps; };
        selection.rootRefused = [this] { ++refusals; };
    }
    CGraphItem* Place(int tool, int32_t x, int32_t y)
    {
        return document.PlaceNewNode(GetToolTable()[size_t(tool)].factory->CreateBare(), x, y);
    }

    CRelationalEditorDoc document;
    CGraphSelection selection;
    // The document owns both boxes; these pointers are good only while it holds them.
    CGraphItem* a = nullptr;
    CGraphItem* b = nullptr;
    int beeps = 0;
    int refusals = 0;
};

TEST_F(SelectionTest, ClicksReplaceAccumulateAndKeepGroups)
{
    selection.ClickSelect(310, 110, true);
    selection.ClickSelect(310, 310, false);
    EXPECT_EQ(selection.SelectedBoxes(), (std::vector<CGraphItem*>{a, b}));
    EXPECT_EQ(EditorState().selectedNodes, (std::vector<int32_t>{a->GetNodeId(), b->GetNodeId()}));
    selection.ClickSelect(310, 110, true);
    EXPECT_EQ(selection.SelectedBoxes().size(), 2u) << "a plain click on a selected box keeps the group";
    selection.ClickSelect(150, 130, true);
    EXPECT_EQ(selection.SelectedBoxes(), std::vector<CGraphItem*>{document.GetRootBox()});
    // The band encloses a's {300, 100, 450, 137}; b starts lower at y = 300, and the root lies to
    // the left of x = 290.
    selection.BandSelect(290, 90, 460, 200, true);
    EXPECT_EQ(selection.SelectedBoxes(), std::vector<CGraphItem*>{a}) << "only whole boxes";
}

TEST_F(SelectionTest, TheLinkRules)
{
    struct Case
    {
        const char* what;
        std::vector<GraphPoint> sources; // clicked, the first plain, the rest with Ctrl
        GraphPoint target;
        LinkKind kind;
        int beeps;
        size_t links; // Normal links of a afterwards
    };
    // The rows share one document and run in order: the fifth makes the link, and the sixth still
    // expects 1 because repeating it adds no duplicate.
    const Case cases[] = {
        {"two sources", {{310, 110}, {310, 310}}, {310, 310}, Normal, 0, 0},
        {"onto itself", {{310, 110}}, {320, 110}, Normal, 0, 0},
        {"onto nothing", {{310, 110}}, {700, 700}, Normal, 0, 0},
        {"a kind it has not", {{310, 110}}, {310, 310}, Target, 0, 0},
        {"a link", {{310, 110}}, {310, 310}, Normal, 0, 1},
        {"the same again", {{310, 110}}, {310, 310}, Normal, 0, 1},
    };
    for (const Case& c : cases)
    {
        const int beepsBefore = beeps;
        // A plain click on a selected box keeps the group, so a selection left by the two-source
        // row could turn a later row into another two-source attempt.
        selection.ClearSelection();
        for (size_t i = 0; i < c.sources.size(); ++i)
            selection.ClickSelect(c.sources[i].x, c.sources[i].y, i == 0);
        selection.LinkFromSelection(c.target.x, c.target.y, c.kind);
        EXPECT_EQ(beeps - beepsBefore, c.beeps) << c.what;
        EXPECT_EQ(a->GatherLinkIds(Normal).size(), c.links) << c.what;
    }
    // After a link the target is the only selection.
    selection.ClearSelection();
    selection.ClickSelect(310, 310, true);
    selection.LinkFromSelection(310, 110, Normal);
    EXPECT_EQ(selection.SelectedBoxes(), std::vector<CGraphItem*>{a});

    // The root links only to ordinary boxes: a second root refuses with a beep.
    auto other = std::make_unique<kxEditMission>();
    CGraphItem* otherRoot = document.PlaceNewNode(std::move(other), 600, 600);
    selection.ClickSelect(150, 130, true);
    selection.LinkFromSelection(610, 610, Normal);
    // This is the total for the whole test, so the refusals in the table were silent.
    EXPECT_EQ(beeps, 1);
    // IsNewLink answers true while no such link exists, so the refused one left nothing behind.
    EXPECT_TRUE(document.GetRootBox()->IsNewLink(otherRoot, Normal));
}

TEST_F(SelectionTest, DeletingKeepsTheRootAndForgetsLinksToTheGone)
{
    document.GetRootBox()->AddLink(a, Normal);
    a->AddLink(b, Normal);
    selection.BandSelect(0, 0, 1000, 1000, true);
    ASSERT_EQ(selection.SelectedBoxes().size(), 3u);
    // The root stays and is reported once, while a and b leave the document, so neither pointer is
    // used after this.
    selection.DeleteSelection();
    EXPECT_EQ(refusals, 1);
    ASSERT_EQ(document.Boxes().size(), 1u);
    EXPECT_EQ(document.Boxes().front().get(), document.GetRootBox());
    EXPECT_FALSE(document.GetRootBox()->IsSelected());
    EXPECT_TRUE(selection.SelectedBoxes().empty());
    EXPECT_TRUE(EditorState().selectedNodes.empty());
    // The root's link to a gone node stays as an id that names nothing.
    EXPECT_EQ(document.GetRootBox()->GatherLinkIds(Normal).size(), 1u);
    EXPECT_EQ(FindGraphItem(document.GetNodeScene(), document.GetRootBox()->GatherLinkIds(Normal)[0]), nullptr);

    // Deleting a selected link.
    CGraphItem* c = Place(8, 300, 500);
    document.GetRootBox()->AddLink(c, Normal);
    // A line between the box centres, (160, 130) and (375, 518), passes x = 260 near y = 310, so
    // this point is close to it and outside both boxes.
    ASSERT_TRUE(selection.ClickSelect(260, 307, true)) << "the line from the root to the new node";
    ASSERT_EQ(selection.SelectedLinks().size(), 1u);
    selection.DeleteSelection();
    // Only the link went: it counts as new again, and both of its boxes remain.
    EXPECT_TRUE(document.GetRootBox()->IsNewLink(c, Normal));
    EXPECT_EQ(document.Boxes().size(), 2u);
}

} // namespace
