// The whole start-up, main loop and shutdown, run in-process on the real window and video
// device (SDL offscreen) with a scripted keyboard that opens the console and types EXIT.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/MLP.h"
#include "engine/input/Input.h"
#include "frontend/FrontEnd.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

// Opens the console with its key, types EXIT and presses Enter, one step per input update. Stops
// the engine itself if the line never takes effect, so a broken console fails instead of hanging.
class StartupConsoleTypist : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates == 3)
            Tap(kxKey::Grave);
        if (updates == 5)
            for (char16_t c : std::u16string(u"exit"))
                TypeChar(c);
        if (updates == 7)
            Tap(kxKey::Enter);
        if (updates == 300)
            kxEngine::Get().SetRunning(false);
        if (kxMLP* current = kxEngine::Get().GetCurrentMLP())
        {
            currentScreen = current->name;
            currentActiveTime = current->activeTime;
        }
        kxScriptedInput::Update(frameTime);
    }
    int updates = 0;
    kxString currentScreen;
    float currentActiveTime = 0.0f;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StartupTest, WindowedWithoutMoviesRunsUntilExitIsTyped)
{
    kxTempFolder folder;
    folder.MakeFolder("Misc");
    folder.Write("Misc/English.KXL", std::vector<uint8_t>{'X', 'X'}); // read before the log file opens
    kxDataRootScope scope(folder);
    kxLogCapture log;

    kxScriptedInputProgram<StartupConsoleTypist> program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int result = program.Run(3, argv);

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    EXPECT_LT(program.input->updates, 300) << "EXIT never ended the main loop";
    EXPECT_FALSE(program.GetCommandLine().fullScreen);
    EXPECT_FALSE(program.GetCommandLine().movies);
    EXPECT_FALSE(program.GetCommandLine().quickStart);
    EXPECT_EQ(g_kxTestMode, 0);

    // The normal start made the main menu the first screen; the screens went with the run.
    EXPECT_EQ(program.input->currentScreen, kxString(u"Main"));
    EXPECT_GT(program.input->currentActiveTime, 0.0f);
    EXPECT_EQ(GetMainMenu(), nullptr);
    EXPECT_EQ(kxEngine::Get().GetCurrentMLP(), nullptr) << "a screen outlived the run";
    EXPECT_TRUE(kxEngine::Get().GetMLPStack().empty()) << "a covered screen outlived the run";

    EXPECT_EQ(log.Count(u"Shutting down..."), 1);
    EXPECT_EQ(log.CountContaining(u"Quick start"), 0);

    const std::string rtf = ReadFile(folder.HostPath("Console.RTF"));
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
    EXPECT_NE(rtf.find("Shutting down..."), std::string::npos);
    // What was logged before the engine opened the file is in it too.
    EXPECT_NE(rtf.find("Kerbside Rally "), std::string::npos);
    EXPECT_NE(rtf.find("Misc\\\\English.KXL is NOT a KXL File"), std::string::npos);
    EXPECT_TRUE(folder.Exists("Misc/Config.RVS"));
}

} // namespace
