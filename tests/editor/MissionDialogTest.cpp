// The mission root's dialog values: teams, forced colours and vehicles that have no file here.
#include "editor/nodes/mission/MissionDialog.h"
#include "script/StartTrigger.h"

#include <gtest/gtest.h>

namespace
{

TEST(MissionDialogTest, TeamsAreRebuiltInTeamOrderAndColoursShownOneHigher)
{
    kxMissionSettings settings;
    settings.teams = {{3, 77, {u"Scooter1", u"Van"}}, {1, 12, {u"Scooter1"}}, {9, 5, {u"Bus"}}};
    settings.forcedCars[0] = {u"Van", 0};
    settings.forcedCars[1] = {u"", -1};
    const std::vector<kxString> vehicles = {u"Scooter1", u"Taxi"};

    MissionDialogValues values = MissionDialogFromSettings(settings, vehicles);
    EXPECT_FALSE(values.teams[0].on);
    EXPECT_TRUE(values.teams[1].on);
    EXPECT_TRUE(values.teams[3].on);
    EXPECT_EQ(values.teams[3].name, 77);
    // The stored "Van" has no file here: it is kept as a further row, still chosen.
    EXPECT_EQ(values.teams[3].rows, (std::vector<kxString>{u"Scooter1", u"Taxi", u"Van"}));
    EXPECT_EQ(values.teams[3].selected, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(values.teams[0].rows, vehicles) << "every block lists the vehicles in the same rows";
    EXPECT_EQ(values.forcedCars[0].shownColour, 1);
    EXPECT_EQ(values.forcedCars[1].shownColour, 0);

    values.teams[1].on = false; // switched off: its record goes
    values.teams[2].on = true;
    values.teams[2].name = 4;
    values.teams[2].selected[1] = true;
    values.forcedCars[2].shownColour = 0;
    kxMissionSettings applied = settings;
    ApplyMissionDialog(values, applied);
    ASSERT_EQ(applied.teams.size(), 2u);
    EXPECT_EQ(applied.teams[0].colour, 2);
    EXPECT_EQ(applied.teams[0].name, 4);
    EXPECT_EQ(applied.teams[0].members, std::vector<kxString>{u"Taxi"});
    EXPECT_EQ(applied.teams[1].colour, 3);
    EXPECT_EQ(applied.teams[1].members, (std::vector<kxString>{u"Scooter1", u"Van"}));
    EXPECT_EQ(applied.forcedCars[0].colour, 0);
    EXPECT_EQ(applied.forcedCars[2].colour, -1);

    // Opened again, the blue team is off with no name and nothing chosen.
    const MissionDialogValues again = MissionDialogFromSettings(applied, vehicles);
    EXPECT_FALSE(again.teams[1].on);
    EXPECT_EQ(again.teams[1].name, 0);
    EXPECT_EQ(again.teams[1].selected, (std::vector<bool>{false, false}));
}

TEST(MissionDialogTest, ANewRootShowsEqualClassAndPlayOnce)
{
    const MissionDialogValues values = MissionDialogFromSettings(kxMissionSettings(), {});
    EXPECT_EQ(values.aiMode, 2);
    EXPECT_TRUE(values.playOnce);
    kxMissionSettings settings;
    settings.aiMode = -1; // a value the list cannot show comes back as one of its rows
    EXPECT_EQ(MissionDialogFromSettings(settings, {}).aiMode, 0);
}

} // namespace
