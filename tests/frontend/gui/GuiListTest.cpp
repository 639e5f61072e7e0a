// Lists and tables: the arrow keys' walk over selectable rows, selection by click and drag with
// one message per new selection, double clicks, sorting by a column's numbers, and what a press
// outside does to the focus and the selection.
#include "frontend/gui/GuiList.h"
#include "frontend/gui/GuiTable.h"
#include "tests/frontend/TestKeys.h"
#include "tests/frontend/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// A list and a table, 200 x 90 (three 30-pixel rows), at (100, 100) and (400, 100).
class ListTest : public GuiTest
{
protected:
    ListTest()
    {
        Add(list);
        list.SetPosition(100, 100);
        list.SetSize(200, 90);
        Add(table);
        table.SetPosition(400, 100);
        table.SetSize(200, 90);
        frameTime = 0.02f;
    }
    // Makes one row for each flag, captioned with its index; the flag decides whether the row can
    // be selected. Rows are 30 pixels high, so before any scrolling row 1 spans y 130 to 160 on
    // the screen.
    void FillList(const std::vector<bool>& selectable)
    {
        for (size_t i = 0; i < selectable.size(); ++i)
            list.InsertRow(kxGuiListRow(kxString(std::to_string(i).c_str()), &font, selectable[i]));
    }
    // Keys start at 10 and rise by 10, because the counter goes up before it is multiplied: row 0
    // gets 10, row 1 gets 20. A key is therefore never the same number as its row's index.
    void FillTable(const std::vector<std::vector<const char*>>& rows)
    {
        int32_t key = 0;
        for (const auto& texts : rows)
        {
            std::vector<kxString> cells;
            for (const char* text : texts)
                cells.push_back(kxString(text));
            table.AddRow(kxGuiTableRow::FromTexts(cells, 10 * ++key, &font));
        }
    }
    std::string Id(const kxGuiItem& item) const { return std::to_string(item.GetId()); }
    std::vector<std::string> FirstColumn()
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < table.GetRowCount(); ++i)
            texts.push_back(table.GetRow(i)->cells[0].label.GetText().ToUtf8());
        return texts;
    }

    kxGuiList list;
    kxGuiTable table;
};

TEST_F(ListTest, ListArrowKeysSkipUnselectableRowsAndWrap)
{
    // The selectable flags, the row selected at the start (-1 for none), the key and the row
    // expected after it. With rows 0 and 2 selectable, Down from 2 runs off the end and lands on
    // 0. With only row 1 selectable the walk comes round to where it began. From no selection Down
    // takes the first row and Up the last.
    const struct
    {
        std::vector<bool> rows;
        int32_t start;
        int32_t key;
        int32_t selected;
    } cases[] = {
        {{true, false, true}, 0, kDown, 2},
        {{true, false, true}, 2, kDown, 0},
        {{true, false, true}, 0, kUp, 2},
        {{false, true, false}, 1, kDown, 1},
        {{true, true, true}, -1, kDown, 0},
        {{true, true, true}, -1, kUp, 2},
        {{}, 3, kDown, -1},
    };
    for (const auto& c : cases)
    {
        // A new list for each case: a reused one would still be inside its 0.25 s click sound
        // wait, since a case lasts only two frames of 0.02 s. The list is no child of the root,
        // but names it as parent so that its messages reach the journal.
        kxGuiList fresh;
        fresh.SetParentPanel(&root);
        fresh.SetSize(200, 90);
        for (size_t i = 0; i < c.rows.size(); ++i)
            fresh.InsertRow(kxGuiListRow(u"row", &font, c.rows[i]));
        fresh.SetSelected(c.start, false);
        // The list alone, with the focus.
        kxGuiFocusStack own{&fresh};
        // The order is that of Frame(): the device takes in the posted key first, then the list
        // reads it. The release lets the next case's press count as a new one.
        input.Press(c.key);
        input.Update(frameTime);
        fresh.Update({&own, frameTime});
        input.Release(c.key);
        input.Update(frameTime);
        fresh.Update({&own, frameTime});
        EXPECT_EQ(fresh.GetSelected(), c.selected) << "from " << c.start << " key " << c.key;
        // A walk that ends on its starting row counts as no move, and so does an empty list; both
        // must leave the journal empty.
        const bool moved = c.selected >= 0 && c.selected != c.start;
        EXPECT_EQ(Take().size(), moved ? 2u : 0u) << "the click sound and one message for a new row";
    }
}

TEST_F(ListTest, TableArrowKeysWalkOverUnselectableRowsToTheNextSelectableOne)
{
    FillTable({{"a"}, {"b"}, {"c"}, {"d"}});
    table.GetRow(1)->selectable = false;
    table.GetRow(2)->selectable = false;
    table.SetSelected(0);
    stack = {&root, &table};
    Tap(kDown);
    EXPECT_EQ(table.GetSelected(), 3);
    Tap(kDown);
    EXPECT_EQ(table.GetSelected(), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"state " + Id(table) + " 3 0", "state " + Id(table) + " 0 0"}));
}

TEST_F(ListTest, ArrowKeysBringTheSelectionIntoViewOnlyForTheFocusTop)
{
    FillList(std::vector<bool>(10, true)); // 300 pixels in a 90-pixel window
    Tap(kDown);
    EXPECT_EQ(list.GetSelected(), -1) << "the root has the focus";
    stack = {&root, &list};
    for (int i = 0; i < 5; ++i)
        Tap(kDown);
    EXPECT_EQ(list.GetSelected(), 4);
    // A scrolled offset is negative and moves the content up. Row 4 starts 120 pixels down the
    // content, so it is wholly in view only for offsets from -120 to -60.
    const float top = list.GetScrollOffset().y + 4 * 30.0f;
    EXPECT_GE(top, 0.0f);
    EXPECT_LE(top + 30.0f, 90.0f);
    list.EnsureVisible(99); // no such row: nothing, and no endless scrolling
    list.EnsureVisible(0);
    EXPECT_EQ(list.GetScrollOffset().y, 0.0f);
}

TEST_F(ListTest, ClickAndDragSelectRowsWithOneMessageForEachNewSelection)
{
    FillList({true, false, true});
    FillTable({{"a"}, {"b"}, {"c"}});
    for (kxGuiItem* item : std::vector<kxGuiItem*>{&list, &table})
    {
        // x is 10 pixels inside the item's left edge; y 105, 135 and 165 are 5 pixels into rows 0,
        // 1 and 2.
        const int32_t x = item == &list ? 110 : 410;
        input.MoveCursor(x, 105);
        input.Press(guitest::kMouseLeft);
        Frame();
        input.MoveCursor(x, 135); // over row 1 (not selectable in the list)
        Frame();
        input.MoveCursor(x, 165);
        Frame();
        // A second frame on row 2 must add nothing: holding the button over the row already
        // selected is no new selection.
        Frame();
        input.Release(guitest::kMouseLeft);
        Frame();
        const std::string id = Id(*item);
        if (item == &list)
            EXPECT_EQ(Take(), (std::vector<std::string>{"sound click.wav", "state " + id + " 0 0", "state " + id +
                                                        " 2 0"}))
                << "the second click sound waits for its 0.25 s";
        else
            EXPECT_EQ(Take(), (std::vector<std::string>{"state " + id + " 0 0", "state " + id + " 1 0",
                                                        "state " + id + " 2 0"}));
    }
}

// A person's double click, however the frames cut it: each click held over a frame or shorter
// than one, the two clicks in one slow frame, or frames slower than the clicks. Only the time
// between the presses counts.
TEST_F(ListTest, TwoClicksOnTheSameRowSoonAfterAreOneDoubleClickHoweverTheFramesFall)
{
    FillList({true, true, true});
    FillTable({{"a"}, {"b"}, {"c"}});
    list.clickSound = u"";
    enum Shape
    {
        HeldAFrame,    // press, a frame, release, a frame
        WithinAFrame,  // press and release reach one frame
        BothInOneFrame // press, release, press, release reach one frame
    };
    const struct
    {
        const char* what;
        Shape shape;
        float gap;        // seconds between the presses, which is also the frame time
        int32_t secondDy; // where the second click goes, below the first
        bool doubled;
    } cases[] = {
        {"held clicks 0.2 s apart", HeldAFrame, 0.2f, 0, true},
        {"short clicks in frames of 0.3 s", WithinAFrame, 0.3f, 0, true},
        {"both clicks in one frame", BothInOneFrame, 0.25f, 0, true},
        {"short clicks 0.45 s apart", WithinAFrame, 0.45f, 0, true},
        {"clicks on two rows", WithinAFrame, 0.1f, 30, false},
        {"clicks 0.8 s apart", HeldAFrame, 0.8f, 0, false},
    };
    for (kxGuiItem* item : std::vector<kxGuiItem*>{&list, &table})
    {
        const int32_t x = item == &list ? 110 : 410;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            clock += 10.0f; // long after the last case's clicks
            frameTime = c.gap;
            // Frame() leaves the clock alone, so by the clock the presses are exactly the gap
            // apart. Summing frame times would give held clicks a longer gap: two frames of 0.2 s
            // make 0.4 s.
            const auto click = [&](int32_t y) {
                input.MoveCursor(x, y);
                input.Press(guitest::kMouseLeft);
                if (c.shape == HeldAFrame)
                    Frame();
                input.Release(guitest::kMouseLeft);
                Frame();
            };
            if (c.shape == BothInOneFrame)
            {
                input.MoveCursor(x, 105);
                input.Tap(guitest::kMouseLeft);
                input.Tap(guitest::kMouseLeft);
                Frame();
            }
            else
            {
                click(105);
                clock += c.gap;
                click(105 + c.secondDy);
            }
            // The clicks also journal selection changes, which differ from case to case, so only
            // the double click lines are kept. Comparing whole vectors also catches a second
            // message for the same pair.
            std::vector<std::string> doubles;
            for (const std::string& line : Take())
                if (line.rfind("double", 0) == 0)
                    doubles.push_back(line);
            EXPECT_EQ(doubles, c.doubled ? std::vector<std::string>{"double " + Id(*item)} : std::vector<std::string>{})
                << (item == &list ? "list" : "table");
        }
    }
    EXPECT_EQ(table.GetSelected(), 0) << "a click shorter than a frame selects its row";
}

TEST_F(ListTest, SortingByAColumnsNumbersAlternatesTheDirectionAndKeepsTheSelectedRow)
{
    // As numbers the order is 2.5, 9, 10; as texts "10" would come before "2.5". The cell without
    // a number sorts below 2.5.
    FillTable({{"9", "x"}, {"10", "y"}, {"abc", "z"}, {"2.5", "w"}});
    table.SetSelected(1); // "10"
    table.Sort(0);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"abc", "2.5", "9", "10"}));
    // The selection is an index, so it has to move with its row: "10" goes from row 1 to the last
    // place, 3, and to 0 when the direction turns round.
    EXPECT_EQ(table.GetSelected(), 3);
    table.Sort(0);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"10", "9", "2.5", "abc"}));
    EXPECT_EQ(table.GetSelected(), 0);

    // A click on a sortable column's header, which stands above the table.
    table.GetColumn(1)->sortable = true;
    table.GetColumn(0)->sortable = true;
    // y 90 is 10 pixels above the table's top edge, and x 410 lies in column 0. This is the third
    // sort of that column, so the order is ascending again.
    ClickAt(410, 90);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"abc", "2.5", "9", "10"}));
    table.GetColumn(0)->sortable = false;
    // Had this click sorted, the order would now be descending.
    ClickAt(410, 90);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"abc", "2.5", "9", "10"}));
}

TEST_F(ListTest, APressOutsideGivesBackTheFocusAndATableAlsoItsSelection)
{
    FillList({true, true});
    FillTable({{"a"}, {"b"}});
    list.clickSound = u"";
    ClickAt(110, 105);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &list}));
    // This point lies outside the list and the table but inside the root, which stays as the last
    // entry. The list keeps row 0 selected, while the table below loses its selection along with
    // the focus.
    ClickAt(700, 500);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    EXPECT_EQ(list.GetSelected(), 0);

    ClickAt(410, 105);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root, &table}));
    EXPECT_EQ(table.GetSelected(), 0);
    ClickAt(700, 500);
    EXPECT_EQ(stack, (kxGuiFocusStack{&root}));
    EXPECT_EQ(table.GetSelected(), -1);
}

TEST_F(ListTest, TableRowsByKeyAndTheirCellsByColumnCount)
{
    // The table has two columns, so the third text of row 0 is dropped.
    FillTable({{"a", "b", "extra"}, {"c", "d"}});
    EXPECT_EQ(table.GetRow(0)->cells.size(), 2u) << "no more cells than columns";
    EXPECT_EQ(table.GetColumn(1)->label.GetText(), kxString("Header 2"));
    table.SetSelected(1);
    table.RemoveRowByKey(99);
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetSelected(), 1);
    ASSERT_NE(table.FindRowByKey(20), nullptr);
    // The selected row moves from index 1 to 0, yet the selection is cleared and does not follow
    // it, unlike in a sort.
    table.RemoveRowByKey(10);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(table.GetSelected(), -1);
    EXPECT_EQ(table.FindRowByKey(10), nullptr);
    EXPECT_EQ(table.GetRow(1), nullptr);
}
} // namespace
