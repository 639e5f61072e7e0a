// The start's caches as the shipped program keeps them: the first start renders the fonts and
// translates the shader programs and leaves "Misc\Fonts.KXC" and "Misc\Shaders.KXC" beside the
// settings; the next start takes everything from them and shows the same main menu, pixel for
// pixel; a start over a damaged font cache renders the fonts again, says so, and shows it too.
#include "tests/app/GrabbingProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Looks at the main menu: keeps its fifth frame, ends the run three frames later.
class MainMenuLook : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (updates++ == 0)
            start = Clock::now();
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
