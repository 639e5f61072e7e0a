// The console's visibility compile in the shipped program, on the shipped data with its
// visibility file ("-F -M -TEST"): a tester types SPLITCOUNT 8 and VISCOMPILE in the quick start
// of a game that read "Maps\World.KXV" (so no world object is an occluder), and the compile still
// takes every world object: it writes the lists the data tool computed for the same split count,
// and the next start draws the town from them.
//
// KX_VISIBILITY_PICTURES=folder keeps the frame the restarted game showed as a PPM there.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/files/FileSource.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/app/ScreenPicture.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/playdata/PlayVisibility.h"
#include "world/DrawCensus.h"
#include "world/VisibilitySet.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace
{

constexpr uint32_t kVisCompileFrameMilliseconds = 50;

// Whether the next run's player types the compile (read when the program makes the player).
bool g_typeVisCompile = false;

// Plays the quick start: in a compiling run, types the two commands as soon as the game plays;
// then lets it run, counts what the frames drew, keeps one frame and types EXIT.
class ConsoleCompilePlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 6000)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen())
            Play(*screen);
        kxScriptedInput::Update(frameTime);
    }

    const bool compile = g_typeVisCompile;
    int updates = 0;
    size_t occludersAtStart = std::numeric_limits<size_t>::max();
    int32_t compiledBlocks = 0;
    // Over ten frames of the race's start, after the commands.
    int64_t worldObjectDraws = -1;
    size_t worldObjectsInView = 0;

private:
    void Play(kxGameScreen& screen)
    {
        kxVisibilitySet& visibility = *screen.GetWorld().GetVisibility();
        const int step = m_step++;
        if (step == 0)
            occludersAtStart = visibility.GetOccluders().size();
        int look = 0;
        if (compile)
        {
            // The console stays open from one command to the next.
            if (step == 0)
                Tap(kxKey::Grave);
            if (step == 2)
                for (char16_t c : std::u16string(u"SPLITCOUNT 8"))
                    TypeChar(c);
            if (step == 6)
                for (char16_t c : std::u16string(u"VISCOMPILE"))
                    TypeChar(c);
            if (step == 4 || step == 8)
                Tap(kxKey::Enter);
            if (step == 10)
                Tap(kxKey::Grave);
            look = 12;
        }
        if (step == look + 20)
            m_census = std::make_unique<kxDrawCensus>(*screen.GetVideo());
        if (step == look + 30 && m_census)
        {
            const auto& counts = m_census->GetCounts();
            worldObjectDraws = counts.count("kxWorldObject") ? counts.at("kxWorldObject").draws : 0;
            worldObjectsInView = visibility.GetLists().drawnElsewhere.size();
            compiledBlocks = visibility.GetCompileSummary().blocks;
            m_census.reset();
            if (g_grabbingVideo)
                g_grabbingVideo->grabNext = true;
        }
        if (step >= look + 32)
            ConsoleCommandStep(step - look - 32, u"EXIT");
    }

    int m_step = 0;
    std::unique_ptr<kxDrawCensus> m_census;
};

using ConsoleCompileProgram = GrabbingProgram<ConsoleCompilePlayer>;

int RunConsoleCompileQuickStart(ConsoleCompileProgram& program, bool typeCompile)
{
    g_typeVisCompile = typeCompile;
    const ScriptedClock clock(kVisCompileFrameMilliseconds);
    return RunQuickStart(program);
}

// A version 3 ".KXV" as sets: what each block lists, whatever the order its queries answered in
// (the results of a sector are read while the next one draws).
struct TownLists
{
    int32_t idBase = 0;
    std::vector<std::pair<std::set<int32_t>, std::set<int32_t>>> blocks; // entity ids, nodes
};

TownLists ReadTownLists(const std::vector<uint8_t>& bytes)
{
    TownLists lists;
    size_t at = 3 + 4 + 4 + 24;
    const auto next = [&]() {
        int32_t value = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&value, &bytes[at], 4);
        at += 4;
        return value;
    };
    lists.idBase = next();
    const int32_t count = next();
    for (int32_t b = 0; b < count && at < bytes.size(); ++b)
    {
        at += 24;
        auto& block = lists.blocks.emplace_back();
        for (int32_t k = next(); k > 0 && at < bytes.size(); --k)
            block.first.insert(next());
        for (int32_t k = next(); k > 0 && at < bytes.size(); --k)
            block.second.insert(next());
    }
    return lists;
}

// Whether the folder's "Maps\World.KXV" lists an entity (read as the program reads it).
bool TownFileListsEntities(const kxTempFolder& folder)
{
    ClearFileSources();
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    const bool lists = kxVisibilitySet::FileListsEntities(kxString("Maps\\World.KXV"));
    ClearFileSources();
    return lists;
}

} // namespace

TEST(ConsoleVisibilityCompileTest, TheConsoleCompileOfAGameThatReadTheFileKeepsTheTownDrawn)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    {
        // The shipped visibility file, made by the data tool at the split count the tester types.
        const int32_t shippedSplit = GetVisibilitySettings().splitCount;
        GetVisibilitySettings().splitCount = 8;
        const bool made = playdata::WriteProgramMadeData(folder.Path());
        GetVisibilitySettings().splitCount = shippedSplit;
        ASSERT_TRUE(made);
    }
    const TownLists shippedLists = ReadTownLists(folder.Read("Maps/World.KXV"));
    kxDataRootScope scope(folder);
    ASSERT_TRUE(TownFileListsEntities(folder));

    {
        kxLogCapture log;
        ConsoleCompileProgram program;
        EXPECT_EQ(RunConsoleCompileQuickStart(program, true), 0);
        GetVisibilitySettings() = VisibilitySettings{};
        ASSERT_NE(program.input, nullptr);
        const ConsoleCompilePlayer& player = *program.input;
        EXPECT_EQ(log.CountContaining("Visibility: Maps\\World.KXV read"), 1);
        EXPECT_EQ(player.occludersAtStart, 0u) << "a game that read the file makes no world object an occluder";
        EXPECT_GT(player.compiledBlocks, 0) << "VISCOMPILE did not run";
        EXPECT_EQ(log.CountContaining(", 0 candidates,"), 0);
        EXPECT_EQ(log.CountContaining(" 0 entities seen through queries"), 0);
        EXPECT_EQ(log.Count("Visibility compile: wrote Maps\\World.KXV"), 1);
    }
    // The console computed what the data tool computed, block by block.
    EXPECT_TRUE(TownFileListsEntities(folder));
    const TownLists console = ReadTownLists(folder.Read("Maps/World.KXV"));
    ASSERT_FALSE(console.blocks.empty());
    EXPECT_EQ(console.idBase, shippedLists.idBase);
    EXPECT_TRUE(console.blocks == shippedLists.blocks) << "the console's lists differ from the data tool's";

    // The restart reads the new file and draws the town from it.
    kxLogCapture log;
    ConsoleCompileProgram program;
    EXPECT_EQ(RunConsoleCompileQuickStart(program, false), 0);
    ASSERT_NE(program.input, nullptr);
    const ConsoleCompilePlayer& player = *program.input;
    EXPECT_EQ(log.CountContaining("Visibility: Maps\\World.KXV read"), 1);
    EXPECT_GT(player.worldObjectsInView, 20u) << "the town's objects are not in view";
    EXPECT_GT(player.worldObjectDraws, 0) << "no world object was drawn";
    ASSERT_FALSE(program.grabs.empty());
    KeepPicture("KX_VISIBILITY_PICTURES", program.grabs.back(), "restarted");
}
