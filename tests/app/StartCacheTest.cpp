// The start's caches as the shipped program keeps them: the first start renders the fonts and
// translates the shader programs and leaves "Misc\Fonts.KXC" and "Misc\Shaders.KXC" beside the
// settings; the next start takes everything from them and shows the same main menu, pixel for
// pixel; a start over a damaged cache, or over one whose checksums are right but whose numbers
// or pictures are not (as another program could write it), renders and translates again, says
// why, and shows it too; a font cache changed under the running program changes nothing it
// shows or writes; the font cache holds what the start used.
#include "tests/app/GrabbingProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/StartCacheFiles.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Runs in the first frame of the next start, before the start's caches are first written.
std::function<void()> g_inFirstFrame;

// Looks at the main menu: keeps its fifth frame, ends the run three frames later.
class MainMenuLook : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (updates++ == 0)
        {
            start = Clock::now();
            if (g_inFirstFrame)
                std::exchange(g_inFirstFrame, nullptr)();
        }
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current && current->name == kxString(u"Main"))
            ++framesOnMain;
        if (framesOnMain == 5)
            g_grabbingVideo->grabNext = true;
        if (framesOnMain == 8 || Clock::now() - start > std::chrono::seconds(120))
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int framesOnMain = 0;
    Clock::time_point start;
};

struct StartSeen
{
    Picture menu;
    std::vector<kxString> cacheLines; // the log's lines about the caches
};

// One start of the program to its main menu, on a clock of fixed frames.
StartSeen StartToTheMainMenu()
{
    kxLogCapture log;
    GrabbingProgram<MainMenuLook> program;
    {
        const ScriptedClock clock(50);
        const char* argv[] = {"kerbside", "-F", "-M"};
        EXPECT_EQ(program.Run(3, argv), 0);
    }
    StartSeen seen;
    EXPECT_EQ(program.grabs.size(), 1u) << "the main menu came";
    if (!program.grabs.empty())
        seen.menu = program.grabs[0];
    for (const kxString& line : log.lines)
        if (line.StartsWith(kxString(u"Font cache")) || line.StartsWith(kxString(u"Shader cache")))
            seen.cacheLines.push_back(line);
    return seen;
}

int Containing(const std::vector<kxString>& lines, const char16_t* part)
{
    int count = 0;
    for (const kxString& line : lines)
        count += line.Std().find(part) != std::u16string::npos ? 1 : 0;
    return count;
}

} // namespace

TEST(StartCacheTest, TheNextStartTakesTheFontsAndShadersFromTheCachesAndShowsTheSameMenu)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    const StartSeen first = StartToTheMainMenu();
    EXPECT_EQ(Containing(first.cacheLines, u"no Misc\\Fonts.KXC yet"), 1);
    EXPECT_EQ(Containing(first.cacheLines, u"no Misc\\Shaders.KXC yet"), 1);
    EXPECT_EQ(Containing(first.cacheLines, u"wrote Misc\\Fonts.KXC"), 1);
    EXPECT_EQ(Containing(first.cacheLines, u"wrote Misc\\Shaders.KXC"), 1);
    ASSERT_TRUE(std::filesystem::exists(folder.HostPath("Misc/Fonts.KXC")));

    const StartSeen second = StartToTheMainMenu();
    EXPECT_TRUE(second.cacheLines.empty()) << "nothing was rendered or translated again, nothing written";
    EXPECT_TRUE(second.menu.pixels == first.menu.pixels) << "the main menu from the caches is the rendered one";

    // A byte of the font cache goes bad: the fonts are rendered again, and the menu is the same.
    const std::string fonts = folder.HostPath("Misc/Fonts.KXC");
    std::vector<char> bytes;
    {
        std::ifstream file(fonts, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 1000u);
    bytes[bytes.size() / 3] ^= 0x10;
    {
        std::ofstream file(fonts, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const StartSeen damaged = StartToTheMainMenu();
    EXPECT_EQ(Containing(damaged.cacheLines, u"Misc\\Fonts.KXC is not used (its checksum or length does not match"), 1);
    EXPECT_EQ(Containing(damaged.cacheLines, u"wrote Misc\\Fonts.KXC"), 1);
    EXPECT_EQ(Containing(damaged.cacheLines, u"Shader cache"), 0);
    EXPECT_TRUE(damaged.menu.pixels == first.menu.pixels);
}

namespace
{

// A first start's caches and menu, and what a start over a changed cache shows.
class StartCacheHostileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
        scope = std::make_unique<kxDataRootScope>(folder);
        fresh = StartToTheMainMenu();
        goodFonts = ReadWholeFile(FontsPath());
        goodShaders = ReadWholeFile(ShadersPath());
        ASSERT_TRUE(goodFontFile.Parse(goodFonts));
        StartCacheFile shaders;
        ASSERT_TRUE(shaders.Parse(goodShaders));
        ASSERT_FALSE(shaders.entries.empty());
        ASSERT_FALSE(goodFontFile.entries.empty());
    }

    std::string FontsPath() const { return folder.HostPath("Misc/Fonts.KXC"); }
    std::string ShadersPath() const { return folder.HostPath("Misc/Shaders.KXC"); }

    // The file with every entry changed and every checksum made right.
    template <class Entry>
    static std::vector<uint8_t> Forged(const std::vector<uint8_t>& good, const std::function<void(Entry&)>& change)
    {
        StartCacheFile file;
        EXPECT_TRUE(file.Parse(good));
        for (StartCacheFile::Entry& bytes : file.entries)
        {
            Entry entry;
            EXPECT_TRUE(entry.Parse(bytes.bytes));
            change(entry);
            bytes.bytes = entry.Bytes();
        }
        return file.Seal();
    }

    // A start over the caches given: the menu of a fresh start, the cause logged once, and the
    // font cache afterwards holding what the start used, as the first start left it. (That the
    // next start takes what a start wrote shows in the other tests.)
    void StartsAsFresh(const std::vector<uint8_t>& fonts, const std::vector<uint8_t>& shaders, const char16_t* cause)
    {
        WriteWholeFile(FontsPath(), fonts);
        WriteWholeFile(ShadersPath(), shaders);
        const StartSeen seen = StartToTheMainMenu();
        EXPECT_TRUE(seen.menu.pixels == fresh.menu.pixels) << "the main menu is the fresh start's";
        EXPECT_EQ(Containing(seen.cacheLines, cause), 1) << "the cause is logged, once";
        StartCacheFile after;
        EXPECT_TRUE(after.Parse(ReadWholeFile(FontsPath())));
        EXPECT_EQ(after.entries.size(), goodFontFile.entries.size()) << "the renderings the start used";
        EXPECT_LE(ReadWholeFile(FontsPath()).size(), goodFonts.size() + goodFonts.size() / 16);
    }

    kxTempFolder folder;
    std::unique_ptr<kxDataRootScope> scope;
    StartSeen fresh;
    std::vector<uint8_t> goodFonts, goodShaders;
    StartCacheFile goodFontFile;
};

// The first constant of the table that takes registers (not a sampler).
ShaderCacheEntry::Constant* FirstValue(ShaderCacheEntry& entry)
{
    for (ShaderCacheEntry::Constant& constant : entry.constants)
        if (constant.type < 11)
            return &constant;
    return nullptr;
}

TEST_F(StartCacheHostileTest, ShaderEntriesOutOfRangeOrNotBuildingAreTranslatedAgain)
{
    struct Case
    {
        const char* what;
        std::function<void(ShaderCacheEntry&)> change;
        const char16_t* cause;
    };
    const Case cases[] = {
        {"register count -1", [](ShaderCacheEntry& e) { e.registerCount = -1; }, u"a program counts -1 registers"},
        {"element count 2^31-1",
         [](ShaderCacheEntry& e) {
             if (ShaderCacheEntry::Constant* constant = FirstValue(e))
                 constant->elements = 0x7FFFFFFF;
         },
         u"a constant's registers are not within the program's"},
        {"first register -1",
         [](ShaderCacheEntry& e) {
             if (ShaderCacheEntry::Constant* constant = FirstValue(e))
                 constant->firstRegister = -1;
         },
         u"a constant's registers are not within the program's"},
        {"damaged text",
         [](ShaderCacheEntry& e) {
             const size_t main = e.glsl.find("main");
             if (main != std::string::npos)
                 e.glsl.replace(main, 4, "ma)n");
         },
         u"does not build"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartsAsFresh(goodFonts, Forged<ShaderCacheEntry>(goodShaders, c.change), c.cause);
    }
}

TEST_F(StartCacheHostileTest, FontEntriesOutOfRangeOrNotTheirPicturesAreRenderedAgain)
{
    struct Case
    {
        const char* what;
        std::function<void(FontCacheEntry&)> change;
        const char16_t* cause;
    };
    const Case cases[] = {
        {"NaN glyph boxes",
         [](FontCacheEntry& e) {
             for (FontCacheEntry::Atlas& atlas : e.atlases)
                 for (FontCacheEntry::Glyph& glyph : atlas.glyphs)
                     glyph.x1 = std::nanf("");
         },
         u"a glyph's box or advance is out of its atlas"},
        {"64 atlases of 2048 rows, each one run",
         [](FontCacheEntry& e) {
             std::vector<FontCacheEntry::Glyph> glyphs;
             for (const FontCacheEntry::Atlas& atlas : e.atlases)
                 glyphs.insert(glyphs.end(), atlas.glyphs.begin(), atlas.glyphs.end());
             e.atlases.assign(std::min<size_t>(64, glyphs.size()),
                              {2048, 2047, 2047, {}, FontCacheEntry::OneRun(2048, 0xFFFFFFFFu)});
             for (size_t g = 0; g < glyphs.size(); ++g)
                 e.atlases[g % e.atlases.size()].glyphs.push_back(glyphs[g]);
         },
         u"atlases where its characters take"},
        {"zeroed pixels",
         [](FontCacheEntry& e) {
             for (FontCacheEntry::Atlas& atlas : e.atlases)
                 atlas.packed = FontCacheEntry::OneRun(atlas.height, 0);
         },
         u"an atlas's pixels do not reach as far as its picture size says"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartsAsFresh(Forged<FontCacheEntry>(goodFonts, c.change), goodShaders, c.cause);
    }
}

// The font cache cut to nothing, or turned over at the same length, in place while the program
// runs: the program goes on, writes back what it read (a rendering of its own among it), and
// the next start takes that and shows the same menu.
TEST_F(StartCacheHostileTest, AFontCacheChangedInPlaceWhileTheProgramRunsChangesNothing)
{
    // One rendering short, so that the start renders it and writes the file after its first
    // frame.
    StartCacheFile shorter = goodFontFile;
    shorter.entries.pop_back();
    const std::vector<uint8_t> oneShort = shorter.Seal();
    const std::string fonts = FontsPath();
    const std::function<void()> changes[] = {
        [fonts] { std::filesystem::resize_file(fonts, 0); },
        [fonts] {
            std::vector<uint8_t> bytes = ReadWholeFile(fonts);
            for (uint8_t& byte : bytes)
                byte ^= 0x21;
            WriteWholeFile(fonts, bytes);
        },
    };
    for (const std::function<void()>& change : changes)
    {
        WriteWholeFile(FontsPath(), oneShort);
        g_inFirstFrame = change;
        const StartSeen seen = StartToTheMainMenu();
        EXPECT_FALSE(g_inFirstFrame) << "the file was changed while the program ran";
        EXPECT_TRUE(seen.menu.pixels == fresh.menu.pixels);
        EXPECT_EQ(Containing(seen.cacheLines, u"wrote Misc\\Fonts.KXC"), 1);

        const StartSeen next = StartToTheMainMenu();
        EXPECT_TRUE(next.cacheLines.empty()) << "what was written back is what was read, and the rendering made";
        EXPECT_TRUE(next.menu.pixels == fresh.menu.pixels);
    }
}

} // namespace
