// The high-score screen: its tables from the settings store's table, the OK button through the
// scene's messages, and what it does before it is filled.
#include "frontend/NewHighScore.h"

#include "engine/scene/FrameMessages.h"
#include "frontend/Config.h"
#include "tests/frontend/gui/GuiTestSupport.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

namespace
{

class NewHighScoreTest : public GuiTest
{
protected:
    NewHighScoreTest()
    {
        GetConfig().highScoreTables = {
            {"Other", {{"Zed", "Muscle", 10.0f}}, {}},
            {"Race", {{"Ann", "Hatch", 75.5f}, {"Bob", "Scooter", 125.0f}}, {{"Ann", "Hatch", 9.0f}}},
        };
    }
    ~NewHighScoreTest() override { GetConfig().highScoreTables.clear(); }

    // One game frame as the scene delivers it: input, then time.
    void SceneFrame()
    {
        input.Update(frameTime);
        float step = frameTime;
        panel.HandleMessage(kxUserInput_Type().id, &step, sizeof(step), 0);
        panel.HandleMessage(kxUpdate_Type().id, &step, sizeof(step), 0);
    }
    void ClickWithTheScene(int32_t x, int32_t y)
    {
        input.MoveCursor(x, y);
        input.Press(guitest::kMouseLeft);
        SceneFrame();
        input.Release(guitest::kMouseLeft);
        SceneFrame();
    }

    static std::vector<std::string> Cells(kxGuiTable& table, int32_t row)
    {
        std::vector<std::string> texts;
        for (const kxGuiTableCell& cell : table.GetRow(row)->cells)
            texts.push_back(cell.label.GetText().ToUtf8());
        return texts;
    }

    kxNewHighScore panel{nullptr};
};

TEST_F(NewHighScoreTest, TablesShowTheStoredTimesInOrder)
{
    panel.tableIndex = 1;
    panel.Populate();
    ASSERT_TRUE(panel.IsShown());
    kxGuiTable& upper = panel.GetUpperTable();
    ASSERT_EQ(upper.GetRowCount(), 2);
    EXPECT_EQ(Cells(upper, 0), (std::vector<std::string>{"1", "Ann", "Hatch", "1:15"}));
    EXPECT_EQ(Cells(upper, 1), (std::vector<std::string>{"2", "Bob", "Scooter", "2:05"}));
    EXPECT_EQ(upper.GetRow(1)->key, 1);
    ASSERT_EQ(panel.GetLowerTable().GetRowCount(), 1);
    EXPECT_EQ(Cells(panel.GetLowerTable(), 0), (std::vector<std::string>{"1", "Ann", "Hatch", "0:09"}));
    EXPECT_EQ(upper.GetPosition().y, 190.0f);
    EXPECT_EQ(panel.GetLowerTable().GetPosition().y, 335.0f);

    // Filled again (the next race) it shows that table alone.
    panel.tableIndex = 0;
    panel.Populate();
    ASSERT_EQ(upper.GetRowCount(), 1);
    EXPECT_EQ(Cells(upper, 0)[1], "Zed");
    EXPECT_EQ(panel.GetLowerTable().GetRowCount(), 0);
    EXPECT_EQ(panel.GetChildren().size(), 3u);

    // An index that names no table shows the headers and no rows.
    for (const int32_t index : {-1, 2, 1000})
    {
        panel.tableIndex = index;
        panel.Populate();
        EXPECT_TRUE(panel.IsShown()) << index;
        EXPECT_EQ(upper.GetRowCount(), 0) << index;
        EXPECT_EQ(panel.GetLowerTable().GetRowCount(), 0) << index;
        EXPECT_EQ(upper.GetColumnCount(), 4) << index;
    }
}

TEST_F(NewHighScoreTest, OnlyTheOkButtonEndsIt)
{
    // Before it is filled, the scene's frames do nothing.
    ClickWithTheScene(760, 80);
    EXPECT_FALSE(panel.IsDone());
    EXPECT_TRUE(Take().empty());

    panel.tableIndex = 1;
    panel.Populate();
    // A click on a row of the upper table selects it; a click beside the button is nothing.
    ClickWithTheScene(100, 197);
    ClickWithTheScene(300, 40);
    EXPECT_FALSE(panel.IsDone());
    // The button's own click: the button reports to the screen, which is done.
    const kxFloatRect button = panel.GetOkButton().GetVisibleRect();
    ClickWithTheScene(int32_t(button.x0) + 5, int32_t(button.y0) + 5);
    EXPECT_TRUE(panel.IsDone());
    const std::vector<std::string> lines = Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sound click.wav"), lines.end());

    // Done stays until the screen is hidden.
    ClickWithTheScene(300, 40);
    EXPECT_TRUE(panel.IsDone());
    panel.Hide();
    EXPECT_FALSE(panel.IsShown());
    EXPECT_FALSE(panel.IsDone());
    // Another item's click is not the button's.
    kxItemClickedData other{panel.GetUpperTable().GetId()};
    panel.Populate();
    panel.HandleMessage(kxItemClicked_Type().id, &other, sizeof(other), 0);
    EXPECT_FALSE(panel.IsDone());
}

} // namespace
