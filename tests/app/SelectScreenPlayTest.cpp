// The mission select screen as a player reaches it, on the shipped program and data (SDL
// offscreen, the real video device): from the main menu's single-player entry (the prologue
// played) to the game menu, where the first contact's page with its mission list and the
// garage's turning car show; Escape leads back to the main menu. A click on the car's second
// colour shows it in another skin, and Enter then still starts the mission. A mission that waits
// for more won missions says so on its page and when it is started, and the page counts only the
// missions that can start. What the player sees is read back from presented frames and from the
// texts the screen draws.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/LoadScreen.h"
#include "frontend/select/NewSelectMenu.h"
#include "frontend/select/SelectSection.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/app/ScreenPicture.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Enter on the main menu's first entry (single player), a picture of the select screen once its
// parts have slid in, Escape, and the run ends on the main menu.
bool GameMenuStacked(const kxEngine& engine)
{
    const std::vector<kxMLP*>& stack = engine.GetMLPStack();
    return std::any_of(stack.begin(), stack.end(),
                       [](const kxMLP* screen) { return screen && screen->name == kxString(u"GameMenu"); });
}

class SelectPlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (updates++ == 0)
            start = Clock::now();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Play(seconds);
        if (seconds > 150.0)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    void Play(double seconds)
    {
        kxEngine& engine = kxEngine::Get();
        kxMLP* current = engine.GetCurrentMLP();
        if (current == nullptr)
            return;
        if (phase == 0 && current == GetMainMenu() && current->fade >= 1.0f &&
            static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x >= -1.0f)
        {
            Tap(kxKey::Enter);
            phase = 1;
        }
        else if (phase == 1 && current->name == kxString(u"GameMenu"))
        {
            shownAt = seconds;
            phase = 2;
        }
        // The section, the preview box and the back button take well under three seconds of
        // frame time to come in.
        else if (phase == 2 && seconds > shownAt + 3.0)
        {
            g_grabbingVideo->grabNext = true;
            phase = 3;
        }
        else if (phase == 3 && !g_grabbingVideo->grabNext)
        {
            Tap(kxKey::Escape);
            phase = 4;
        }
        // The game menu deletes itself once its fade-out has taken it off the engine's stack;
        // the run ends only then, so nothing of it outlives the video device.
        else if (phase == 4 && current == GetMainMenu() && !GameMenuStacked(engine))
        {
            backOnMainMenu = true;
            engine.SetRunning(false);
            phase = 5;
        }
    }

    int updates = 0;
    int phase = 0;
    double shownAt = 0.0;
    bool backOnMainMenu = false;
    Clock::time_point start;
};

bool IsWhite(uint32_t p)
{
    return Red(p) > 0xC0 && Green(p) > 0xC0 && Blue(p) > 0xC0;
}

TEST(SelectScreenPlayTest, SinglePlayerShowsAContactPageItsMissionsAndTheTurningCar)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);
    kxLogCapture log;

    GrabbingProgram<SelectPlayer> program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    EXPECT_EQ(program.Run(3, argv), 0);
    ASSERT_NE(program.input, nullptr);
    EXPECT_TRUE(program.input->backOnMainMenu) << "stopped in phase " << program.input->phase;
    EXPECT_EQ(log.CountContaining(u"not found"), 0) << "every picture of the screen ships";

    ASSERT_EQ(program.grabs.size(), 1u);
    const Picture& screen = program.grabs[0];
    ASSERT_EQ(screen.width, 800);
    ASSERT_EQ(screen.height, 600);
    // The contact's page on the left: the contact's name and open jobs at its top and the
    // mission titles in its list.
    EXPECT_GT(screen.Count(0, 65, 245, 125, IsWhite), 200) << "the contact's name";
    EXPECT_GT(screen.Count(10, 130, 240, 200, IsWhite), 60) << "the mission list's titles";
    // The garage on the right: the car in the preview box, in a colour the dark background and
    // the frames do not have.
    EXPECT_GT(
        screen.Count(330, 240, 730, 390,
                     [](uint32_t p) {
                         return std::max({Red(p), Green(p), Blue(p)}) - std::min({Red(p), Green(p), Blue(p)}) > 60;
                     }),
        400)
        << "the car in the preview";
    // The profile's texts at the section's top and the start button at its bottom.
    EXPECT_GT(screen.Count(300, 120, 760, 160, IsWhite), 60) << "money, rank, won and lost";
    EXPECT_GT(screen.Count(660, 480, 760, 510, IsWhite), 30) << "the start button";
}

// Plays its phases once a frame until they end the program, or for 150 s at the most.
class PhasedPlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (updates++ == 0)
            start = Clock::now();
        Play();
        if (std::chrono::duration<double>(Clock::now() - start).count() > 150.0)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;

private:
    virtual void Play() = 0;

    Clock::time_point start;
};

// On the select screen: a picture of the car in its first colour, a click on the second colour's
// button (the pointer left on it), a picture, Enter.
class ColourPlayer : public PhasedPlayer
{
public:
    int phase = 0;
    bool started = false; // Enter took the player to the mission's loading screen
    int32_t colourAfterClick = -1;

private:
    static kxSelectSection* Section()
    {
        auto* menu = dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP());
        return menu && menu->GetSelectScreen().IsOpened() ? menu->GetSelectScreen().GetSection() : nullptr;
    }

    void Play() override
    {
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current == nullptr)
            return;
        ++m_phaseUpdates;
        kxSelectSection* section = Section();
        switch (phase)
        {
        case 0:
            if (current == GetMainMenu() && current->fade >= 1.0f &&
                static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x >= -1.0f)
                Next(), Tap(kxKey::Enter);
            break;
        case 1: // settled: the first colour's picture
            if (section == nullptr)
                m_phaseUpdates = 0;
            else if (m_phaseUpdates > 40)
                Next(), g_grabbingVideo->grabNext = true;
            break;
        case 2: // the pointer onto the second colour's button
            if (!g_grabbingVideo->grabNext && section)
            {
                kxSelectSection::ColourRow* row = section->GetColourRow(section->GetPreview().GetCurrentIndex());
                if (row == nullptr || row->buttons.size() < 2)
                {
                    kxEngine::Get().SetRunning(false);
                    break;
                }
                const kxFloatRect rect = row->buttons[1]->GetVisibleRect();
                MoveCursor(int32_t((rect.x0 + rect.x1) * 0.5f), int32_t((rect.y0 + rect.y1) * 0.5f));
                Next();
            }
            break;
        case 3: // a click that lasts a frame
            if (m_phaseUpdates == 3)
                Press(kMouseLeft);
            if (m_phaseUpdates == 4)
                Release(kMouseLeft), Next();
            break;
        case 4: // the new skin, the pointer still on the button
            if (m_phaseUpdates > 20 && section)
            {
                int32_t index = 0;
                section->GetSelection(index, colourAfterClick);
                g_grabbingVideo->grabNext = true;
                Next();
            }
            break;
        case 5:
            if (!g_grabbingVideo->grabNext)
                Next(), Tap(kxKey::Enter);
            break;
        case 6: // the mission's loading screen in front
            if (dynamic_cast<kxLoadScreen*>(current) != nullptr)
            {
                started = true;
                kxEngine::Get().SetRunning(false);
                Next();
            }
            else if (m_phaseUpdates > 100)
            {
                kxEngine::Get().SetRunning(false);
                Next();
            }
            break;
        default:
            break;
        }
    }

    void Next()
    {
        ++phase;
        m_phaseUpdates = 0;
    }

    static constexpr int32_t kMouseLeft = 255;
    int m_phaseUpdates = 0;
};

TEST(SelectScreenPlayTest, TheSecondColourShowsAnotherSkinAndEnterThenStartsTheMission)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);

    GrabbingProgram<ColourPlayer> program;
    {
        const ScriptedClock clock(100);
        const char* argv[] = {"kerbside", "-F", "-M"};
        program.Run(3, argv);
    }
    ASSERT_NE(program.input, nullptr);
    const ColourPlayer& player = *program.input;
    ASSERT_GE(player.phase, 6) << "the garage had no second colour, or never showed";
    EXPECT_EQ(player.colourAfterClick, 1);
    EXPECT_TRUE(player.started) << "Enter after the colour's click did not start the mission";

    ASSERT_EQ(program.grabs.size(), 2u);
    const Picture& first = program.grabs[0];
    const Picture& second = program.grabs[1];
    ASSERT_EQ(first.width, second.width);
    ASSERT_EQ(first.height, second.height);
    // The car in the preview box (the garage opens on the hatchback): its first colour is blue,
    // its second orange with a light stripe.
    auto blue = [](uint32_t p) { return Blue(p) > 0x50 && Blue(p) > Red(p) + 0x30 && Blue(p) > Green(p); };
    auto orange = [](uint32_t p) { return Red(p) > 0x60 && Red(p) > Blue(p) + 0x40 && Green(p) < Red(p) * 3 / 4; };
    EXPECT_GT(first.Count(330, 240, 730, 390, blue), 300) << "the first colour";
    EXPECT_LT(first.Count(330, 240, 730, 390, orange), 50);
    EXPECT_GT(second.Count(330, 240, 730, 390, orange), 300) << "the second colour is another skin";
    EXPECT_LT(second.Count(330, 240, 730, 390, blue), 50);
}

// --- A job that waits for more won jobs ---

struct ShownText
{
    std::string text;
    kxVector2 at;
    kxColour colour;
};

// The texts of the frames drawn while recording is on.
struct RecordedTexts
{
    bool recording = false;
    std::vector<ShownText> texts;
};
RecordedTexts g_shown;

class TextRecordingOverlay : public kxOverlay2D
{
public:
    using kxOverlay2D::kxOverlay2D;
    void DrawStringAligned(const kxString& text, kxFont* font, const kxVector2& position, int32_t anchor,
                           const kxColour& colour, kxShader* shader, bool shadow) override
    {
        if (g_shown.recording)
            g_shown.texts.push_back({kxLog::PlainText(text).ToUtf8(), position, colour});
        kxOverlay2D::DrawStringAligned(text, font, position, anchor, colour, shader, shadow);
    }
};

template <class Player>
class TextRecordingProgram : public GrabbingProgram<Player>
{
protected:
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        g_grabbingVideo = new GrabbingVideo(this->grabs);
        return std::make_unique<kxVideoAdapter>(g_grabbingVideo,
                                                [](kxVideo* device) { return new TextRecordingOverlay(device); });
    }
};

// On the select screen, opened at the contact's third job: the page's texts; Enter, then a click
// on the start button, each followed by the screen's texts; Up to the second job, Enter.
class WaitingJobPlayer : public PhasedPlayer
{
public:
    int phase = 0;
    std::vector<ShownText> page, afterEnter, afterClick;
    bool startedWhileWaiting = false;
    bool startedAfterUp = false;
    kxFloatRect startButton{};

private:
    static kxNewSelectMenu* Screen()
    {
        auto* menu = dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP());
        return menu && menu->GetSelectScreen().IsOpened() ? &menu->GetSelectScreen() : nullptr;
    }

    // Records the texts of the next frame drawn into `into`; true once they are there.
    bool Record(std::vector<ShownText>& into)
    {
        if (!g_shown.recording)
        {
            g_shown.texts.clear();
            g_shown.recording = true;
            return false;
        }
        g_shown.recording = false;
        into = g_shown.texts;
        return true;
    }

    void Play() override
    {
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current == nullptr)
            return;
        ++m_phaseUpdates;
        if (dynamic_cast<kxLoadScreen*>(current) != nullptr)
        {
            (phase < 6 ? startedWhileWaiting : startedAfterUp) = true;
            kxEngine::Get().SetRunning(false);
            return;
        }
        kxNewSelectMenu* screen = Screen();
        switch (phase)
        {
        case 0:
            if (current == GetMainMenu() && current->fade >= 1.0f &&
                static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x >= -1.0f)
                Next(), Tap(kxKey::Enter);
            break;
        case 1: // the page has slid in
            if (screen == nullptr || screen->GetSection() == nullptr)
                m_phaseUpdates = 0;
            else if (m_phaseUpdates > 60 && Record(page))
                Next(), Tap(kxKey::Enter);
            break;
        case 2: // what Enter said
            if (m_phaseUpdates == 20)
                g_grabbingVideo->grabNext = true;
            if (m_phaseUpdates > 20 && Record(afterEnter))
            {
                const kxGuiButton& button = screen->GetSection()->startButton;
                const kxVector2 at = button.GetAbsolutePosition();
                startButton = {at.x, at.y, at.x + button.GetWidth(), at.y + button.GetHeight()};
                MoveCursor(int32_t((startButton.x0 + startButton.x1) * 0.5f),
                           int32_t((startButton.y0 + startButton.y1) * 0.5f));
                Next();
            }
            break;
        case 3: // a click on the start button
            if (m_phaseUpdates == 3)
                Press(kMouseLeft);
            if (m_phaseUpdates == 4)
                Release(kMouseLeft), Next();
            break;
        case 4: // what the click said
            if (m_phaseUpdates > 20 && Record(afterClick))
                Next(), Tap(kxKey::Up);
            break;
        case 5:
            if (m_phaseUpdates > 10)
                Next(), Tap(kxKey::Enter);
            break;
        case 6:
            if (m_phaseUpdates > 100)
                kxEngine::Get().SetRunning(false);
            break;
        default:
            break;
        }
    }

    void Next()
    {
        ++phase;
        m_phaseUpdates = 0;
    }

    static constexpr int32_t kMouseLeft = 255;
    int m_phaseUpdates = 0;
};

const ShownText* FindText(const std::vector<ShownText>& texts, const std::string& text)
{
    const auto found =
        std::find_if(texts.begin(), texts.end(), [&](const ShownText& shown) { return shown.text == text; });
    return found != texts.end() ? &*found : nullptr;
}

bool IsRed(const kxColour& colour)
{
    return colour.r > 0.9f && colour.g < 0.1f && colour.b < 0.1f && colour.a > 0.5f;
}

// After "Warm-up lap" won twice (one mission won: the second win of the same job counts no
// more), the contact's third job, "Muscle test", waits for one more won job: its needs say so in
// red, and neither Enter nor the start button starts it, each saying why above the button. The
// page counts two open jobs, the two that can start; the second of them starts.
TEST(SelectScreenPlayTest, AJobThatWaitsForMoreWonJobsSaysSoAndIsNotCountedOpen)
{
    const datamaker::ContactMissionSample& third = datamaker::kContactMissions[2];
    ASSERT_STREQ(third.title, "Muscle test");
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.missionsWon = 1;
    settings.respect = third.respectNeeded;
    settings.money = third.moneyNeeded + 400;
    settings.selectedContact = 0;
    settings.selectedMission = 2;
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);
    kxLogCapture log;

    TextRecordingProgram<WaitingJobPlayer> program;
    {
        const ScriptedClock clock(100);
        const char* argv[] = {"kerbside", "-F", "-M"};
        program.Run(3, argv);
    }
    g_shown = {};
    ASSERT_NE(program.input, nullptr);
    const WaitingJobPlayer& player = *program.input;
    if (!program.grabs.empty())
        KeepPicture("KX_SELECT_PICTURES", program.grabs.front(), "waiting job refused");
    ASSERT_GE(player.phase, 6) << "the select screen did not show";

    // The page: the job's title and its needs, the wins in red; two open jobs.
    EXPECT_NE(FindText(player.page, third.title), nullptr);
    EXPECT_NE(FindText(player.page, "Open jobs: 2"), nullptr);
    EXPECT_EQ(FindText(player.page, "Open jobs: 3"), nullptr) << "the waiting job counted as open";
    const ShownText* respect = FindText(player.page, "Respect enough");
    ASSERT_NE(respect, nullptr);
    const ShownText* wins = FindText(player.page, "Win one more job first");
    ASSERT_NE(wins, nullptr) << "the needs do not say the job waits for a won job";
    EXPECT_TRUE(IsRed(wins->colour));
    EXPECT_GT(wins->at.y, respect->at.y) << "with the needs, below the respect line";
    EXPECT_LT(wins->at.x, 250.0f) << "on the contact's page";

    // Enter and the start button: no start, and the reason above the button.
    EXPECT_FALSE(player.startedWhileWaiting);
    for (const std::vector<ShownText>* texts : {&player.afterEnter, &player.afterClick})
    {
        const auto said = std::find_if(texts->begin(), texts->end(), [&](const ShownText& shown) {
            return shown.text == "Win one more job first" && shown.at.x > 400.0f;
        });
        ASSERT_NE(said, texts->end()) << (texts == &player.afterEnter ? "Enter" : "the click") << " said nothing";
        EXPECT_TRUE(IsRed(said->colour));
        EXPECT_LT(said->at.y, player.startButton.y0);
        EXPECT_GT(said->at.y, player.startButton.y0 - 40.0f);
    }
    EXPECT_GE(log.CountContaining(u"cannot start yet"), 2);
    // The second job can start, and does.
    EXPECT_TRUE(player.startedAfterUp) << "the second job did not start";
}

} // namespace
