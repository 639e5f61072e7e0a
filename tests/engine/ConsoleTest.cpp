/*
 * Drives the in-game console through an EngineRig, whose fake devices record what the console
 * loads, draws and releases. Keys go in through the input device and are read by StepInput, which
 * edits the line and queues commands without running them. Update then moves the slide and trims
 * the stored lines and history, and Render draws from that state, so a test has to call these in
 * the order its check depends on. The last tests cover who gives the background texture back when
 * the engine ends.
 */
#include "tests/engine/EngineTestSupport.h"

#include "engine/WindowHooks.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace
{
class ConsoleTest : public ::testing::Test
{
protected:
    kxGUIConsole& console() { return rig.Console(); }
    // The device update sits between the press and StepInput so that the console reads the key as
    // part of a fresh input step.
    void Press(int32_t key)
    {
        rig.input.Press(key);
        rig.input.Update(0.02f);
        console().StepInput();
    }
    // Writes the text straight into the input line instead of sending characters, then goes
    // through the real Enter handling. The cursor is set too, since text and cursor have to agree.
    void Type(const kxString& line)
    {
        console().GetInputLine().text = line;
        console().GetInputLine().cursor = line.Length();
        Press(kxKey::Enter);
    }
    EngineRig rig;
};

TEST_F(ConsoleTest, EnterLogsTheLineAsTypedAndQueuesItTrimmedAndUpperCased)
{
    kxLogCapture capture;
    console().Open();
    Type(u" setwarninglevel 2 ");
    // Only the queued command is trimmed and upper-cased. The screen lines, the log and the
    // history keep the blanks and the case as typed.
    EXPECT_EQ(console().GetPendingCommands(), std::vector<kxString>{kxString("SETWARNINGLEVEL 2")});
    EXPECT_EQ(console().GetLines().front(), kxString(" setwarninglevel 2 "));
    EXPECT_EQ(capture.Count(u" setwarninglevel 2 "), 1);
    EXPECT_EQ(console().GetHistory().front(), kxString(" setwarninglevel 2 "));
    EXPECT_TRUE(console().GetInputLine().text.IsEmpty());
    EXPECT_EQ(console().GetInputLine().cursor, 0);
    // The input line is empty by now, yet Enter still queues an entry. Both remain pending because
    // StepInput runs no commands.
    Press(kxKey::KeypadEnter);
    EXPECT_EQ(console().GetPendingCommands().size(), 2u);
}

TEST_F(ConsoleTest, HistoryBrowsingStopsAtBothEnds)
{
    for (const char16_t* line : {u"one", u"two", u"three"})
        Type(line);
    // Index 0 is the newest line. With three lines typed, the fourth Up stays at index 2 and the
    // last Down stays at index 0 instead of emptying the input line. Each step starts from the
    // state the one before it left.
    const struct
    {
        int32_t key;
        int32_t index;
        const char* text;
    } steps[] = {{kxKey::Up, 0, "three"}, {kxKey::Up, 1, "two"},     {kxKey::Up, 2, "one"},    {kxKey::Up, 2, "one"},
                 {kxKey::Down, 1, "two"}, {kxKey::Down, 0, "three"}, {kxKey::Down, 0, "three"}};
    for (const auto& step : steps)
    {
        Press(step.key);
        EXPECT_EQ(console().GetHistoryIndex(), step.index);
        EXPECT_EQ(console().GetInputLine().text, kxString(step.text));
        EXPECT_EQ(console().GetInputLine().cursor, console().GetInputLine().text.Length());
    }
}

TEST_F(ConsoleTest, UpdateSlidesAndTrimsLinesAndHistory)
{
    console().Open();
    // The slide covers the full height in one second: 0.25 s gives 0.25, a further 2 s is capped
    // at 1, and 0.5 s of closing leaves 0.5.
    console().Update(0.25f);
    EXPECT_FLOAT_EQ(console().GetOpenFraction(), 0.25f);
    console().Update(2.0f);
    EXPECT_FLOAT_EQ(console().GetOpenFraction(), 1.0f);
    console().Close();
    console().Update(0.5f);
    EXPECT_FLOAT_EQ(console().GetOpenFraction(), 0.5f);

    // The console may already hold lines, so the loop adds just enough to reach 159, the largest
    // count that Update leaves alone.
    const size_t already = console().GetLines().size();
    for (size_t i = already; i < 159; ++i)
        console().Print(kxString(FormatWide("line %d", static_cast<int>(i))));
    console().Update(0.0f);
    EXPECT_EQ(console().GetLines().size(), 159u);
    // The 160th line sets off the trim, which cuts down to 128 and not back to 159, so trimming
    // happens once in a while rather than at every new line. The newest line is at the front and
    // the oldest ones go.
    console().Print(u"newest");
    console().Update(0.0f);
    ASSERT_EQ(console().GetLines().size(), 128u);
    EXPECT_EQ(console().GetLines().front(), kxString("newest"));

    // History follows the same pattern with smaller numbers: nine entries stay, and the tenth cuts
    // the list to the newest eight.
    for (int i = 0; i < 9; ++i)
        Type(kxString(FormatWide("h%d", i)));
    console().Update(0.0f);
    EXPECT_EQ(console().GetHistory().size(), 9u);
    Type(u"h9");
    console().Update(0.0f);
    ASSERT_EQ(console().GetHistory().size(), 8u);
    EXPECT_EQ(console().GetHistory().front(), kxString("h9"));
}

TEST_F(ConsoleTest, TheInputLineIsCutToTheScreenAndANarrowScreenStillEnds)
{
    console().Open();
    // 8 pixels per character: 100 - 30 leaves room for 8 characters.
    rig.video->viewportWidth = 100;
    console().GetInputLine().text = u"abcdefghijkl";
    console().GetInputLine().cursor = 12;
    // A key that edits nothing, pressed only to run an input step. Eight characters take 64 of the
    // 70 pixels and a ninth would need 72, so four are cut and the cursor moves back from 12 to 8.
    Press(kxKey::None);
    EXPECT_EQ(console().GetInputLine().text, kxString("abcdefgh"));
    EXPECT_EQ(console().GetInputLine().cursor, 8);

    // The room is 10 - 30 = -20 pixels, which not even an empty text fits, so the cutting has to
    // stop once no character is left.
    rig.video->viewportWidth = 10; // narrower than the margin: the line empties, and the step ends
    Press(kxKey::None);
    EXPECT_TRUE(console().GetInputLine().text.IsEmpty());
}

TEST_F(ConsoleTest, RenderPlacesBackgroundPromptAndWrappedLines)
{
    console().Open();
    console().Update(0.5f);
    // 80 pixels of text; the character that reaches the width starts the next segment.
    rig.video->viewportWidth = 100;
    console().Print(u"0123456789ABCDEFGHIJ12345");
    // Drops texts recorded earlier, so that the indexes below count from this Render alone.
    rig.Overlay().texts.clear();
    console().Render();

    ASSERT_EQ(rig.Overlay().images.size(), 1u);
    EXPECT_EQ(rig.Overlay().images[0].y1, 300.0f) << "the bottom edge at half the viewport height";
    // The image keeps its full height of 600 and slides: half open, its upper half lies above the
    // screen.
    EXPECT_EQ(rig.Overlay().images[0].y0, -300.0f);

    const auto& texts = rig.Overlay().texts;
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, u"> ");
    EXPECT_EQ(texts[0].y, 300.0f - 24.0f);
    // The cursor mark is not drawn at every Render, so the first wrapped segment may come second
    // or third.
    size_t first = texts[1].text == u"_" ? 2 : 1;
    // The tenth character would reach 80 pixels and opens the next segment, so the 25 characters
    // split into 9, 9 and 7, each segment 14 pixels below the one before.
    EXPECT_EQ(texts[first].text, u"012345678");
    EXPECT_EQ(texts[first + 1].text, u"9ABCDEFGH");
    EXPECT_EQ(texts[first + 2].text, u"IJ12345");
    EXPECT_EQ(texts[first + 1].y - texts[first].y, 14.0f);
}

TEST_F(ConsoleTest, AViewportNarrowerThanACharacterStillWrapsOneCharacterPerSegment)
{
    console().Open();
    console().Update(1.0f);
    // Narrower than one 8-pixel character. A segment must still take one character, or wrapping
    // would never get to the end of the line.
    rig.video->viewportWidth = 5;
    rig.video->viewportHeight = 2000;
    console().Print(u"abc");
    console().Print(u"");
    rig.Overlay().texts.clear();
    console().Render();
    std::vector<std::u16string> drawn;
    for (const auto& text : rig.Overlay().texts)
        drawn.push_back(text.text);
    // The newest line comes first, and being empty it still yields one empty segment. The pieces
    // of "abc" follow in reading order.
    const std::vector<std::u16string> expected = {u"", u"a", u"b", u"c"};
    ASSERT_GE(drawn.size(), 5u);
    const size_t first = drawn[1] == u"_" ? 2 : 1;
    EXPECT_EQ(std::vector<std::u16string>(drawn.begin() + static_cast<long>(first),
                                          drawn.begin() + static_cast<long>(first) + 4),
              expected);
}

TEST_F(ConsoleTest, OpeningLoadsTheBackgroundOnce)
{
    console().Open();
    console().Close();
    console().Open();
    // The texture outlives Close, so the second Open finds it loaded, while the input device again
    // lists the console only once.
    EXPECT_EQ(rig.video->loadedTextures, std::vector<kxString>{kxString("Console.KXT")});
    EXPECT_EQ(rig.input.targets.size(), 1u);
}

TEST(ConsoleBackgroundTest, ShutdownGivesTheBackgroundBackBeforeTheDeviceGoes)
{
    EngineRig rig;
    rig.Console().Open();
    rig.journal.clear();
    rig.engine.Shutdown();
    EXPECT_EQ(std::count(rig.journal.begin(), rig.journal.end(), "ReleaseTexture"), 1);
}

// An engine that goes without Shutdown releases what it owns in Shutdown's order, the console
// first (its background, its line in the input device, its log target), and leaves no hook or
// resize handler pointing at itself; the leak check covers the devices.
TEST(ConsoleBackgroundTest, AnEngineDestroyedWithoutShutdownReleasesInTheSameOrder)
{
    kxTempFolder folder;
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    kxCallJournal journal;
    // The journal and the input device stand outside the inner block because the engine's devices
    // write to the one and the engine uses the other until its destructor is done.
    kxNullInput input;
    {
        kxEngine engine;
        // Replaces the real waiting, so the test does not depend on time passing.
        engine.sleep = [](float) {};
        engine.Init(0);
        engine.Start(std::make_unique<kxNullEngineVideo>(&journal), std::make_unique<kxNullAudio>(&journal), &input,
                     kxString(u"English"));
        engine.SetWindow(std::make_unique<kxNullWindow>());
        engine.CreateOverlay();
        engine.SetFont(std::make_unique<kxNullFont>());
        engine.GetConsole()->Open();
        ASSERT_EQ(input.targets.size(), 1u);
        // From here on only what the destructor does is recorded.
        journal.clear();
    }
    EXPECT_EQ(journal, (kxCallJournal{"ReleaseTexture", "Deleted"}));
    EXPECT_TRUE(input.targets.empty());
    EXPECT_TRUE(GetWindowHooks().empty());
    // A target left behind in the log would be called here after its console was destroyed.
    kxLog::Print("nobody is left to hear this");
}
}
