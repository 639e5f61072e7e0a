// The program as a player runs it: the data folder written by the same steps as scripts/play.sh,
// the whole start-up in-process on the real window and video device (SDL offscreen), the intro
// movie, then the console opened with its key and a line typed. What is checked is what the
// player sees: the movie's first picture as the device presented it, and the engine's own
// screenshot (Print Screen) with the console open.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "render/EngineVideoAdapter.h"
#include "render/Overlay2D.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "tests/app/ScreenshotPicture.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

using Picture = ScreenshotPicture;

// The shipped device, keeping the first picture it presents (the intro movie's first frame: no
// engine frame runs before the movies) in a picture that outlives it.
class FirstPictureVideo : public GLVideo
{
public:
    explicit FirstPictureVideo(Picture& first) : m_first(first) {}
    void Present() override
    {
        if (m_first.pixels.empty() && GrabFrontBuffer(m_first.pixels))
        {
            m_first.width = std::min(GetViewportWidth(), GetBackBufferWidth());
            m_first.height = std::min(GetViewportHeight(), GetBackBufferHeight());
        }
        GLVideo::Present();
    }

private:
    Picture& m_first;
};

// Opens the console, sends an unknown command (so the log shows a line whatever this process
// logged before), types a line, waits until the console has slid fully open, takes a
// screenshot with Print Screen, sends the line, then types EXIT. Stops the engine itself if
// that never takes effect, so a broken console fails instead of hanging.
class ConsoleTypist : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates == 3)
            Tap(kxKey::Grave);
        if (updates == 4)
            for (char16_t c : std::u16string(u"ping"))
                TypeChar(c);
        if (updates == 5)
            Tap(kxKey::Enter);
        if (updates == 7)
        {
            for (char16_t c : std::u16string(u"hello"))
                TypeChar(c);
            typedAt = Clock::now();
        }
        // The console slides open over a second of frame time.
        if (updates > 7 && shotAt == 0 && Clock::now() - typedAt > std::chrono::milliseconds(1500))
        {
            Tap(kxKey::PrintScreen);
            shotAt = updates;
        }
        if (shotAt != 0 && updates == shotAt + 2)
            Tap(kxKey::Enter);
        if (shotAt != 0 && updates == shotAt + 4)
            for (char16_t c : std::u16string(u"exit"))
                TypeChar(c);
        if (shotAt != 0 && updates == shotAt + 6)
            Tap(kxKey::Enter);
        if (updates > 7 && Clock::now() - typedAt > std::chrono::seconds(30))
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }
    int updates = 0;
    int shotAt = 0;
    Clock::time_point typedAt;
};

class ShippedProgram : public kxProgram
{
public:
    ConsoleTypist* typist = nullptr;
    Picture firstPicture;

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        auto input = std::make_unique<ConsoleTypist>();
        input->SetLanguage(&language);
        typist = input.get();
        return input;
    }
    // The program's own device and overlay (kxProgram::CreateVideoDevice), with the first
    // presented picture kept.
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        return std::make_unique<kxVideoAdapter>(new FirstPictureVideo(firstPicture),
                                                [](kxVideo* device) { return CreateOverlay2D(device); });
    }
};

TEST(ShippedProgramTest, IntroMovieThenConsoleWithATypedLine)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    kxLogCapture log;

    ShippedProgram program;
    const char* argv[] = {"kerbside", "-F"}; // windowed, movies on: as scripts/play.sh starts it
    const int result = program.Run(2, argv);

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.typist, nullptr);
    EXPECT_NE(program.typist->shotAt, 0) << "the console never had time to open";
    EXPECT_EQ(log.CountContaining(u"not found"), 0) << "every file the program asks for ships";
    EXPECT_EQ(log.CountContaining(u"Constant"), 0) << "every shader variable is bound";

    // The intro movie's first frame (solid red, 64 x 48) fills the 800 x 600 window.
    const Picture& movie = program.firstPicture;
    ASSERT_EQ(movie.width, 800);
    ASSERT_EQ(movie.height, 600);
    const int32_t movieRed =
        movie.Count(100, 100, 700, 500, [](uint32_t p) { return Red(p) > 0xB0 && Green(p) < 0x60 && Blue(p) < 0x60; });
    EXPECT_GT(movieRed, 600 * 400 * 95 / 100) << std::hex << "centre pixel " << movie.At(400, 300);

    // The screenshot with the console open.
    ASSERT_TRUE(folder.Exists("Shot0001.TGA"));
    const Picture shot = ReadScreenshot(folder.Read("Shot0001.TGA"));
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    // Console.KXT covers the screen: dark blue, where no log line reaches.
    auto background = [](uint32_t p) { return Blue(p) > 0x40 && Blue(p) > Red(p) + 0x20 && Blue(p) > Green(p) + 0x10; };
    EXPECT_GT(shot.Count(600, 20, 790, 560, background), 190 * 540 * 80 / 100) << std::hex << shot.At(700, 300);
    // The prompt "> hello" in white at the bottom left (12-point text from (10, 576)), with
    // nothing white after it but the cursor.
    auto white = [](uint32_t p) { return Red(p) > 0xC0 && Green(p) > 0xC0 && Blue(p) > 0xC0; };
    EXPECT_GT(shot.Count(10, 570, 70, 596, white), 40);
    EXPECT_EQ(shot.Count(120, 570, 790, 596, white), 0);
    // The log lines above the prompt ("Command not recognized" at least) are text too.
    EXPECT_GT(shot.Count(10, 400, 400, 560, white), 100);

    // The typed line went to the console and on to the log file.
    EXPECT_EQ(log.Count(u"hello"), 1);
}

} // namespace
