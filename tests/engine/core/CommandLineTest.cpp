/*
 * Runs switch lines through a new kxCommandLine and compares its six fields with a table row, then
 * checks how argv is joined into such a line and how the version text is put together. Each row
 * gets its own object, so no switch state carries over from one row to the next.
 */
#include "engine/core/CommandLine.h"

#include <gtest/gtest.h>

namespace
{

struct SwitchCase
{
    const char* line;
    bool fullScreen;
    bool movies;
    int32_t logLevel;
    bool missionEditor;
    bool testMode;
    bool quickStart;
};

// -F, -M and -ME toggle, so an even number of them restores the default. -TEST sets testMode for
// good but toggles quickStart: twice gives true and false, three times true and true. The last
// valid -W wins, while -W4, -W and -W33 match nothing and leave 0.
const SwitchCase kSwitchCases[] = {
    {"", true, true, 0, false, false, false},
    {"-F", false, true, 0, false, false, false},
    {"-F -F", true, true, 0, false, false, false},
    {"-F -F -F", false, true, 0, false, false, false},
    {"-M", true, false, 0, false, false, false},
    {"-m -M", true, true, 0, false, false, false},
    {"-W3 -W1", true, true, 1, false, false, false},
    {"-w2", true, true, 2, false, false, false},
    {"-W1 -W3", true, true, 3, false, false, false},
    {"-W4 -W -W33", true, true, 0, false, false, false},
    {"-TEST", true, true, 0, false, true, true},
    {"-TEST -TEST", true, true, 0, false, true, false},
    {"-test -Test -TEST", true, true, 0, false, true, true},
    {"-ME", true, true, 0, true, false, false},
    {"-ME -ME", true, true, 0, false, false, false},
    {"-ME -F -M -TEST -W2", false, false, 2, true, true, true},
    // Two blanks make an empty token, which matches nothing; the rest still count.
    {"-F  -M", false, false, 0, false, false, false},
    {" -F", false, true, 0, false, false, false},
    {"-F ", false, true, 0, false, false, false},
    // A token must equal the switch exactly.
    {"-FM -MF F -F1 --F -TESTS", true, true, 0, false, false, false},
    {"map.kxw -W2 extra", true, true, 2, false, false, false},
};

TEST(CommandLineTest, SwitchTable)
{
    for (const SwitchCase& c : kSwitchCases)
    {
        SCOPED_TRACE(c.line);
        kxCommandLine cl;
        cl.Apply(kxString(c.line));
        EXPECT_EQ(cl.fullScreen, c.fullScreen);
        EXPECT_EQ(cl.movies, c.movies);
        EXPECT_EQ(cl.logLevel, c.logLevel);
        EXPECT_EQ(cl.missionEditor, c.missionEditor);
        EXPECT_EQ(cl.testMode, c.testMode);
        EXPECT_EQ(cl.quickStart, c.quickStart);
    }
}

TEST(CommandLineTest, JoinArgumentsKeepsEmptyArgumentsAsEmptyTokens)
{
    // The program name is left out of the joined line, and the two UTF-8 bytes of the last letter
    // become one unit.
    const char* argv[] = {"kerbside", "-F", "", "-m", "caf\xc3\xa9"};
    const kxString line = kxCommandLine::JoinArguments(5, argv);
    EXPECT_EQ(line, kxString(u"-F  -m caf\u00e9"));
    kxCommandLine cl;
    cl.Apply(line);
    EXPECT_FALSE(cl.fullScreen);
    EXPECT_FALSE(cl.movies);

    const char* none[] = {"kerbside"};
    EXPECT_EQ(kxCommandLine::JoinArguments(1, none), kxString(u""));
}

TEST(CommandLineTest, VersionText)
{
    // A one-digit day is padded with a blank, as in __DATE__, and both blanks must survive.
    EXPECT_EQ(kxVersionText("Jan  2 2024"), kxString(u"Build 457 (Jan  2 2024)"));
    EXPECT_TRUE(kxVersionText().StartsWith(kxString(u"Build 457 (")));
    EXPECT_TRUE(kxVersionText().EndsWith(kxString(u")")));
}

} // namespace
