// The high-score panel: its rows from the settings store's table and its OK button.
#include "frontend/NewHighScore.h"

#include "frontend/Config.h"

#include <gtest/gtest.h>

namespace
{

TEST(NewHighScoreTest, RowsComeFromTheTableAndOkIsDone)
{
    kxNewHighScore panel(nullptr);
    kxHighScoreTable table;
    table.name = "Race";
    table.entries = {{"Ann", "Hatch", 75.5f}, {"Bob", "Scooter", 125.0f}};
    table.secondEntries = {{"Ann", "Hatch", 9.0f}};

    // Hidden before it is filled: a click does nothing.
    const kxFloatRect button = panel.GetButtonRect();
    panel.OnClick(button.x0 + 1.0f, button.y0 + 1.0f);
    EXPECT_FALSE(panel.IsDone());

    panel.Populate(table);
    ASSERT_TRUE(panel.IsShown());
    ASSERT_EQ(panel.GetUpperRows().size(), 2u);
    const kxNewHighScore::Row expected = {kxString("2"), kxString("Bob"), kxString("Scooter"), kxString("2:05")};
    EXPECT_EQ(panel.GetUpperRows()[1], expected);
    ASSERT_EQ(panel.GetLowerRows().size(), 1u);
    EXPECT_EQ(panel.GetLowerRows()[0][3], kxString("0:09"));

    panel.OnClick(button.x0 - 5.0f, button.y0 + 1.0f);
    EXPECT_FALSE(panel.IsDone()) << "beside the button";
    panel.OnClick(button.x0 + 1.0f, button.y1 - 1.0f);
    EXPECT_TRUE(panel.IsDone());
    panel.Hide();
    EXPECT_FALSE(panel.IsShown());
    EXPECT_FALSE(panel.IsDone());
}

} // namespace
