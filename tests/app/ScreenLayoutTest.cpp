// The front end's GUI screens laid out with the shipped data and fonts (SDL offscreen, the real
// video device): the connect screen, mission select with the longest sample car chosen, and the
// lobby of a session this program hosts under a long session name. Every text drawn in one
// frame of each is measured as its font renders it (the width of its advances, the rows its
// letters cover): no text leaves the screen or the frame (the clip viewport) it is drawn in, no
// two texts cross, and no text runs over the edge of a panel picture it is drawn on. A table
// cell narrows the viewport to itself and may cut a long text; what shows of it still crosses
// nothing. The words and signs painted into the connect screen's button pictures keep clear of
// the buttons' borders in the frame the screen showed (Print Screen). The result screen of a won
// race shows each of its lines clear of the turning prize, and paused, "PAUSED" clear of both.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/core/Log.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Math.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/NewPanel.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NetSettings.h"
#include "frontend/select/NewSelectMenu.h"
#include "frontend/select/SelectSection.h"
#include "render/EngineVideoAdapter.h"
#include "render/FontAtlas.h"
#include "render/FontRasteriser.h"
#include "render/Overlay2D.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "script/race/Finish.h"
#include "tests/app/PeerProcess.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/app/WindowSizes.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct DrawnText
{
    std::string text;
    kxFloatRect box;      // screen pixels, as laid out
    kxFloatRect viewport; // the frame it was drawn in
    int32_t viewportId;
};

// What one frame drew: every text with its box, the viewport each was drawn in, and where the
// pictures went (screen pixels).
struct FrameTexts
{
    bool recording = false;
    kxFloatRect viewport{0.0f, 0.0f, 800.0f, 600.0f};
    int32_t viewportId = 0;
    std::vector<DrawnText> texts;
    std::vector<kxFloatRect> pictures;
};
FrameTexts g_frame;

// The rows a font's letters cover, from the top of its character cell: the outline and the
// soft edge around them are left out (dark halos may touch; letters may not).
class InkRows
{
public:
    // First and last covered row of the text's letters (none covered: first > last).
    std::pair<int32_t, int32_t> Of(const kxString& text, kxFont* font)
    {
        std::pair<int32_t, int32_t> rows{INT32_MAX, INT32_MIN};
        for (int32_t i = 0; i < text.Length(); ++i)
        {
            const std::pair<int32_t, int32_t> glyph = OfCharacter(text[i], font);
            rows = {std::min(rows.first, glyph.first), std::max(rows.second, glyph.second)};
        }
        return rows;
    }
    void Clear()
    {
        m_rows.clear();
        m_rasterisers.clear();
    }

private:
    std::pair<int32_t, int32_t> OfCharacter(char16_t character, kxFont* font)
    {
        const auto key = std::make_pair(font, character);
        const auto known = m_rows.find(key);
        if (known != m_rows.end())
            return known->second;
        std::pair<int32_t, int32_t> rows{INT32_MAX, INT32_MIN};
        auto* atlas = dynamic_cast<kxFontAtlas*>(font);
        if (atlas != nullptr && character != u' ')
        {
            std::unique_ptr<kxFontRasteriser>& rasteriser = m_rasterisers[font];
            if (!rasteriser)
                rasteriser = OpenFontRasteriser(atlas->GetFaceName(), atlas->GetPointSize(), atlas->IsBold());
            // A cell's height above and below the cell itself catches letters that reach out of it.
            const int32_t cell = rasteriser->CharacterHeight();
            const int32_t width = 4 * cell, height = 3 * cell;
            std::vector<uint8_t> coverage(static_cast<size_t>(width) * height);
            rasteriser->Draw(character, cell, cell, coverage.data(), width, height);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (coverage[static_cast<size_t>(y) * width + x] != 0)
                    {
                        rows = {std::min(rows.first, y - cell), std::max(rows.second, y - cell)};
                        break;
                    }
        }
        m_rows[key] = rows;
        return rows;
    }

    std::map<std::pair<kxFont*, char16_t>, std::pair<int32_t, int32_t>> m_rows;
    std::map<kxFont*, std::unique_ptr<kxFontRasteriser>> m_rasterisers;
};
InkRows g_ink;

std::string Narrow(const kxString& text)
{
    return kxLog::PlainText(text).ToUtf8();
}

class MeasuringOverlay : public kxOverlay2D
{
public:
    explicit MeasuringOverlay(kxVideo* video) : kxOverlay2D(video), m_device(video) {}

    void DrawStringAligned(const kxString& text, kxFont* font, const kxVector2& position, int32_t anchor,
                           const kxColour& colour, kxShader* shader, bool shadow) override
    {
        // The anchor counts the position from the middle, the bottom or the right of the frame.
        const float width = g_frame.viewport.x1 - g_frame.viewport.x0;
        const float height = g_frame.viewport.y1 - g_frame.viewport.y0;
        kxVector2 at = position;
        at.x += (anchor & kxPlace_HorizontalCentre) ? width / 2.0f : (anchor & kxPlace_Right) ? width : 0.0f;
        at.y += (anchor & kxPlace_VerticalCentre) ? height / 2.0f : (anchor & kxPlace_Bottom) ? height : 0.0f;
        // A text drawn in the device's pixels (no virtual screen: the pause text) is measured
        // in the 800 x 600 units of the others.
        const float pixelsX = HasVirtualResolution() ? 1.0f : 800.0f / float(m_device->GetBackBufferWidth());
        const float pixelsY = HasVirtualResolution() ? 1.0f : 600.0f / float(m_device->GetBackBufferHeight());
        if (pixelsX != 1.0f || pixelsY != 1.0f)
        {
            at = position;
            at.x += (anchor & kxPlace_HorizontalCentre) ? m_device->GetBackBufferWidth() / 2.0f : 0.0f;
            at.y += (anchor & kxPlace_VerticalCentre) ? m_device->GetBackBufferHeight() / 2.0f : 0.0f;
        }
        Note(text, font, at, pixelsX, pixelsY);
        kxOverlay2D::DrawStringAligned(text, font, position, anchor, colour, shader, shadow);
    }
    void DrawImageScaled(kxTexture* texture, const kxFloatRect& source, const kxFloatRect& destination,
                         const kxColour& colour, kxShader* shader) override
    {
        if (g_frame.recording)
        {
            const float x = g_frame.viewport.x0, y = g_frame.viewport.y0;
            g_frame.pictures.push_back(
                {x + destination.x0, y + destination.y0, x + destination.x1, y + destination.y1});
        }
        kxOverlay2D::DrawImageScaled(texture, source, destination, colour, shader);
    }

private:
    kxVideo* m_device;

    // scaleX, scaleY: of the 800 x 600 units per unit of the position and the font.
    static void Note(const kxString& text, kxFont* font, const kxVector2& position, float scaleX = 1.0f,
                     float scaleY = 1.0f)
    {
        const std::string plain = Narrow(text);
        if (!g_frame.recording || font == nullptr || plain.find_first_not_of(' ') == std::string::npos)
            return;
        const std::pair<int32_t, int32_t> rows = g_ink.Of(kxLog::PlainText(text), font);
        if (rows.first > rows.second)
            return;
        const float x = g_frame.viewport.x0 + position.x, y = g_frame.viewport.y0 + position.y;
        g_frame.texts.push_back({plain,
                                 {x * scaleX, (y + float(rows.first)) * scaleY,
                                  (x + font->StringWidth(text)) * scaleX, (y + float(rows.second + 1)) * scaleY},
                                 g_frame.viewport,
                                 g_frame.viewportId});
    }
};

bool Overlaps(const kxFloatRect& a, const kxFloatRect& b, float tolerance)
{
    return a.x0 + tolerance < b.x1 && b.x0 + tolerance < a.x1 && a.y0 + tolerance < b.y1 && b.y0 + tolerance < a.y1;
}
bool Inside(const kxFloatRect& box, const kxFloatRect& frame, float tolerance)
{
    return box.x0 >= frame.x0 - tolerance && box.y0 >= frame.y0 - tolerance && box.x1 <= frame.x1 + tolerance &&
           box.y1 <= frame.y1 + tolerance;
}
kxFloatRect Intersection(const kxFloatRect& a, const kxFloatRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
std::string Describe(const DrawnText& text)
{
    std::ostringstream out;
    out << '"' << text.text << "\" at (" << text.box.x0 << ", " << text.box.y0 << ")-(" << text.box.x1 << ", "
        << text.box.y1 << ")";
    return out.str();
}

// A panel's picture: a frame or a button drawn as a picture, neither a line nor a small mark nor
// the screen's background.
bool IsPanelPicture(const kxFloatRect& picture)
{
    const float width = picture.x1 - picture.x0, height = picture.y1 - picture.y0;
    return width >= 40.0f && height >= 40.0f && (width < 790.0f || height < 590.0f);
}

// A button with its caption (or its caption lines) and where it is (screen pixels).
struct CaptionedButton
{
    kxFloatRect rect;
    std::vector<std::string> captions;
};

// The buttons with a caption, through the panels under a root.
void FindCaptionedButtons(const kxNewPanel& panel, std::vector<CaptionedButton>& buttons)
{
    for (const kxGuiItem* item : panel.GetChildren())
    {
        if (item == nullptr || !item->IsVisible())
            continue;
        if (const auto* inner = dynamic_cast<const kxNewPanel*>(item))
            FindCaptionedButtons(*inner, buttons);
        const auto* button = dynamic_cast<const kxGuiButton*>(item);
        if (button == nullptr)
            continue;
        CaptionedButton found;
        for (const kxGuiText& line : button->lines)
            found.captions.push_back(Narrow(line.GetText()));
        if (button->lines.empty())
            found.captions.push_back(Narrow(button->caption.GetText()));
        std::erase_if(found.captions,
                      [](const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; });
        if (found.captions.empty())
            continue;
        const kxVector2 at = button->GetAbsolutePosition();
        found.rect = {at.x, at.y, at.x + button->GetWidth(), at.y + button->GetHeight()};
        buttons.push_back(found);
    }
}

std::string DescribeRect(const kxFloatRect& rect)
{
    std::ostringstream out;
    out << "(" << rect.x0 << ", " << rect.y0 << ")-(" << rect.x1 << ", " << rect.y1 << ")";
    return out.str();
}

// Every fault of one frame's layout, one line each.
std::vector<std::string> LayoutFaults(const std::vector<DrawnText>& texts, const std::vector<kxFloatRect>& pictures,
                                      const std::vector<CaptionedButton>& buttons)
{
    constexpr float kTolerance = 1.0f;
    std::map<int32_t, int> perViewport;
    for (const DrawnText& text : texts)
        ++perViewport[text.viewportId];
    std::vector<std::string> faults;
    std::vector<const DrawnText*> shown;
    for (const DrawnText& text : texts)
    {
        const kxFloatRect visible = Intersection(text.box, text.viewport);
        if (visible.x1 - visible.x0 < 1.0f || visible.y1 - visible.y0 < 1.0f)
            continue; // wholly outside its frame: not drawn (a page slid away, a row scrolled off)
        if (!Inside(text.box, {0.0f, 0.0f, 800.0f, 600.0f}, kTolerance))
            faults.push_back(Describe(text) + " leaves the screen");
        // A viewport of its own is a table cell: the cell cuts what does not fit.
        else if (perViewport[text.viewportId] > 1 && !Inside(text.box, text.viewport, kTolerance))
            faults.push_back(Describe(text) + " leaves its frame");
        // Drawn on a panel, it stays on it: a caption half over a panel's edge has left its button.
        for (const kxFloatRect& picture : pictures)
            if (IsPanelPicture(picture) && Overlaps(visible, picture, kTolerance) &&
                !Inside(visible, picture, kTolerance))
            {
                faults.push_back(Describe(text) + " runs over the edge of the picture at " + DescribeRect(picture));
            }
        shown.push_back(&text);
    }
    // A caption stays inside its button; and a button that lies across the edge of a panel has
    // its caption on the panel, not beside the frame it belongs to.
    for (const CaptionedButton& button : buttons)
        for (const std::string& caption : button.captions)
            for (const DrawnText* text : shown)
            {
                if (text->text != caption || !Overlaps(text->box, button.rect, 0.0f))
                    continue;
                if (!Inside(text->box, button.rect, kTolerance))
                    faults.push_back(Describe(*text) + " leaves its button at " + DescribeRect(button.rect));
                for (const kxFloatRect& picture : pictures)
                    if (IsPanelPicture(picture) && Overlaps(button.rect, picture, kTolerance) &&
                        !Inside(button.rect, picture, kTolerance) && !Inside(picture, button.rect, kTolerance) &&
                        !Inside(text->box, picture, kTolerance))
                        faults.push_back(Describe(*text) + " stands outside the picture at " + DescribeRect(picture) +
                                         " that its button lies across");
            }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
        {
            const DrawnText& a = *shown[i];
            const DrawnText& b = *shown[j];
            if (a.text == b.text && a.box.x0 == b.box.x0 && a.box.y0 == b.box.y0)
                continue; // the same text drawn twice
            if (Overlaps(Intersection(a.box, a.viewport), Intersection(b.box, b.viewport), kTolerance))
                faults.push_back(Describe(a) + " crosses " + Describe(b));
        }
    return faults;
}

using Clock = std::chrono::steady_clock;
const char kLongSessionName[] = "The Longest Kerbside Session Name Ever Typed In";

// Goes from screen to screen, lets each come to rest, and measures one frame of it.
class LayoutPlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (updates++ == 0)
            start = Clock::now();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (g_frame.recording)
        {
            // The frame drawn since the last update is measured.
            g_frame.recording = false;
            measured[current] = g_frame.texts;
            pictures[current] = g_frame.pictures;
            for (const kxNewPanel* root : m_roots)
                if (root != nullptr)
                    FindCaptionedButtons(*root, buttons[current]);
        }
        Play(seconds);
        if (seconds > 240.0)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    std::map<std::string, std::vector<DrawnText>> measured;
    std::map<std::string, std::vector<kxFloatRect>> pictures;
    std::map<std::string, std::vector<CaptionedButton>> buttons;
    std::vector<std::string> shots; // the screens in the order of their pictures
    std::string current;
    int phase = 0;
    std::string stoppedAt;

private:
    // The roots are the panels whose buttons are looked at.
    void Measure(const std::string& screen, std::vector<const kxNewPanel*> roots)
    {
        current = screen;
        m_roots = std::move(roots);
        g_frame.texts.clear();
        g_frame.pictures.clear();
        g_frame.viewport = {0.0f, 0.0f, 800.0f, 600.0f};
        g_frame.recording = true;
        Tap(kxKey::PrintScreen);
        shots.push_back(screen);
    }

    // Pushes the screen and waits for it to be current and at rest (its parts slide in within
    // a few seconds of frame time).
    bool Shown(kxMLP* screen, double seconds)
    {
        kxEngine& engine = kxEngine::Get();
        if (shownSince < 0.0)
        {
            engine.PushMLPFadeIn(screen, true);
            shownSince = seconds;
            return false;
        }
        if (engine.GetCurrentMLP() != screen || seconds < shownSince + 4.0)
            return false;
        shownSince = -1.0;
        return true;
    }

    void Play(double seconds)
    {
        kxEngine& engine = kxEngine::Get();
        kxMLP* now = engine.GetCurrentMLP();
        if (now == nullptr)
            return;
        switch (phase)
        {
        case 0:
            if (now == GetMainMenu() && now->fade >= 1.0f)
                phase = 1;
            break;
        case 1:
            if (Shown(GetMPScreen(), seconds))
            {
                Measure("connect screen", {GetMPScreen()->GetPanel()});
                phase = 2;
            }
            break;
        case 2:
            if (gameMenu == nullptr)
                gameMenu = new kxGameMenu(0); // deletes itself once removed
            if (Shown(gameMenu, seconds))
            {
                Measure("mission select", {&gameMenu->GetSelectScreen(), gameMenu->GetSelectScreen().GetSection()});
                phase = 3;
            }
            break;
        case 3:
            if (Shown(GetMPScreen(), seconds))
            {
                GetMPScreen()->CallFinder([](kxMPHostFinder& finder) { finder.Create(); });
                phase = 4;
                shownSince = seconds;
            }
            break;
        case 4:
            // The lobby replaces the connect screen.
            if (auto* lobby = dynamic_cast<kxGameMenu*>(now); lobby != nullptr && seconds > shownSince + 4.0)
            {
                Measure("lobby", {&lobby->GetSelectScreen(), lobby->GetSelectScreen().GetSection()});
                phase = 5;
            }
            else if (seconds > shownSince + 60.0)
                engine.SetRunning(false);
            break;
        case 5:
            if (!g_frame.recording)
            {
                engine.SetRunning(false);
                phase = 6;
            }
            break;
        default:
            break;
        }
    }

    int updates = 0;
    std::vector<const kxNewPanel*> m_roots;
    double shownSince = -1.0;
    kxGameMenu* gameMenu = nullptr;
    Clock::time_point start;
};

class LayoutProgram : public kxScriptedInputProgram<LayoutPlayer>
{
protected:
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        return std::make_unique<kxVideoAdapter>(CreateGLVideo(),
                                                [](kxVideo* device) { return new MeasuringOverlay(device); });
    }
};

TEST(ScreenLayoutTest, NoTextLeavesItsFrameOrCrossesAnother)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.selectedCar = u"Police";
    settings.sessionName = kLongSessionName;
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const kxNetSettings savedNet = GetNetSettings();
    GetNetSettings().gamePort = port;
    GetNetSettings().beaconAddress = u"127.0.0.1";
    const auto savedViewport = GetGuiServices().setViewport;
    GetGuiServices().setViewport = [savedViewport](const kxFloatRect& viewport) {
        g_frame.viewport = viewport;
        ++g_frame.viewportId;
        savedViewport(viewport);
    };

    LayoutProgram program;
    const char* argv[] = {"kerbside", "-F", "-M"};
    EXPECT_EQ(program.Run(3, argv), 0);
    GetGuiServices().setViewport = savedViewport;
    GetNetSettings() = savedNet;
    g_frame = FrameTexts();
    g_ink.Clear();
    ASSERT_NE(program.input, nullptr);

    // Each screen with texts it must show (the sample English texts), so a screen that drew
    // nothing, or not the part under test, cannot pass.
    const std::pair<const char*, std::vector<std::string>> screens[] = {
        {"connect screen", {"Back", "Session", "Game", "Players"}},
        {"mission select", {"Back", "Profile", "Money: $0", "Police car", "0-100: 10.6 s", "Class 3"}},
        {"lobby", {"Player", "Police car", "Ready", "Session name:", "The Longest"}},
    };
    for (const auto& [screen, expected] : screens)
    {
        SCOPED_TRACE(screen);
        const auto found = program.input->measured.find(screen);
        ASSERT_NE(found, program.input->measured.end()) << "not reached (phase " << program.input->phase << ")";
        const std::vector<DrawnText>& texts = found->second;
        for (const std::string& text : expected)
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                    [&](const DrawnText& drawn) { return drawn.text.find(text) == 0; }))
                << "\"" << text << "\" is shown";
        for (const std::string& fault :
             LayoutFaults(texts, program.input->pictures[screen], program.input->buttons[screen]))
            ADD_FAILURE() << fault;
    }

    // The connect screen's buttons are pictures with a border, their sign above their word: the
    // white of the painting stays a few pixels inside the border on either side.
    const std::vector<std::string>& shots = program.input->shots;
    const size_t connect = std::find(shots.begin(), shots.end(), "connect screen") - shots.begin();
    ASSERT_LT(connect, shots.size());
    char shotName[32];
    std::snprintf(shotName, sizeof shotName, "Shot%04d.TGA", static_cast<int>(connect + 1));
    ASSERT_TRUE(folder.Exists(shotName));
    const Picture shot = ReadScreenshot(folder.Read(shotName));
    ASSERT_EQ(shot.width, 800);
    int32_t buttons = 0;
    for (const kxFloatRect& picture : program.input->pictures["connect screen"])
    {
        if (!IsPanelPicture(picture) || picture.x1 - picture.x0 > 120.0f || picture.y1 - picture.y0 > 120.0f)
            continue;
        ++buttons;
        const int32_t x0 = static_cast<int32_t>(picture.x0), y0 = static_cast<int32_t>(picture.y0);
        const int32_t x1 = static_cast<int32_t>(picture.x1), y1 = static_cast<int32_t>(picture.y1);
        const auto painted = [](uint32_t p) { return Red(p) > 0xF0 && Green(p) > 0xF0 && Blue(p) > 0xF0; };
        EXPECT_EQ(shot.Count(x0 + 3, y0 + 3, x0 + 8, y1 - 3, painted) +
                      shot.Count(x1 - 8, y0 + 3, x1 - 3, y1 - 3, painted),
                  0)
            << "the button picture at (" << x0 << ", " << y0 << ") is painted up to its border";
    }
    EXPECT_EQ(buttons, 3) << "create, the network mode and refresh";
}

// Plays the first contact's race, "Warm-up lap", from the mission select in the window size
// the Video page would have set: Enter starts it, any key ends the start's hold, and once the
// countdown is over the test-mode key I takes the car to its next checkpoint until the race is
// won. Two seconds on, while the last lap's "Lap record!" still shows, one frame of the result
// screen is measured with the turning prize's place on it; then Pause, and once the pause has
// faded in, one more.
class RaceResultPlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (g_frame.recording && !g_frame.texts.empty())
        {
            // The frame drawn since the last update is measured.
            g_frame.recording = false;
            if (phase == 5)
            {
                texts = g_frame.texts;
                if (kxFinish* finish = Finish())
                    prize = finish->GetPrizeRect();
            }
            else
            {
                pausedTexts = g_frame.texts;
                kxEngine::Get().SetRunning(false);
            }
        }
        Play();
        if (updates > 60000)
            kxEngine::Get().SetRunning(false);
        kxScriptedInput::Update(frameTime);
    }

    const char16_t* displayMode = u"800*600@32"; // the game's window
    int phase = 0;
    int32_t result = 0;
    std::vector<DrawnText> texts;
    std::vector<DrawnText> pausedTexts;
    kxFloatRect prize;

private:
    static kxFinish* Finish() { return kxFinish::List().size() == 1 ? kxFinish::List().front() : nullptr; }

    void Play()
    {
        kxEngine& engine = kxEngine::Get();
        kxMLP* now = engine.GetCurrentMLP();
        kxFinish* finish = Finish();
        if (now == nullptr || updates < waitUntil)
            return;
        switch (phase)
        {
        case 0:
            if (now == GetMainMenu() && now->fade >= 1.0f)
            {
                engine.PushMLPFadeIn(new kxGameMenu(0), true); // deletes itself once removed
                phase = 1;
                waitUntil = updates + 40;
            }
            break;
        case 1:
            if (dynamic_cast<kxGameMenu*>(now) != nullptr)
            {
                // The game plays in the window size chosen on the Video page.
                GetOptions().displayModeTexts = {kxString(displayMode)};
                GetOptions().displayMode.value = 0;
                Tap(kxKey::Enter);
                phase = 2;
            }
            break;
        case 2:
            if (kxGameScreen* screen = PlayingGameScreen(); screen != nullptr && screen->holding)
            {
                if (updates % 10 == 0)
                    Tap(kxKey::Space);
            }
            else if (screen != nullptr && finish != nullptr && finish->GetRaceClock() > 1.0f)
            {
                phase = 3;
            }
            break;
        case 3:
            if (finish != nullptr && finish->HasPlayerFinished() && finish->GetResult() != 0)
            {
                result = finish->GetResult();
                phase = 4;
                waitUntil = updates + 150; // two seconds of ticks
            }
            else if (updates % 8 == 0)
            {
                Tap(kxDik::I);
            }
            break;
        case 4:
            Record();
            Tap(kxKey::PrintScreen);
            phase = 5;
            break;
        case 5:
            if (!g_frame.recording)
            {
                Tap(kxDik::Pause);
                phase = 6;
            }
            break;
        case 6:
            if (kxGameScreen* screen = kxGameScreen::Get(); screen && screen->paused && screen->pauseFade >= 1.0f)
            {
                Record();
                phase = 7;
            }
            break;
        default:
            break;
        }
    }

    static void Record()
    {
        g_frame.texts.clear();
        g_frame.pictures.clear();
        g_frame.viewport = {0.0f, 0.0f, 800.0f, 600.0f};
        g_frame.recording = true;
    }

    int updates = 0;
    int waitUntil = 0;
};

class RaceResultProgram : public kxScriptedInputProgram<RaceResultPlayer>
{
public:
    const char16_t* displayMode = u"800*600@32";

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        std::unique_ptr<kxInput> device = kxScriptedInputProgram<RaceResultPlayer>::CreateInputDevice(language);
        input->displayMode = displayMode;
        return device;
    }
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        return std::make_unique<kxVideoAdapter>(CreateGLVideo(),
                                                [](kxVideo* device) { return new MeasuringOverlay(device); });
    }
};

class ResultScreenTest : public testing::TestWithParam<WindowSize>
{
};

TEST_P(ResultScreenTest, ShowsEveryLineClearOfThePrize)
{
    const WindowSize window = GetParam();
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    ASSERT_TRUE(WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings));
    kxDataRootScope scope(folder);

    RaceResultProgram program;
    program.displayMode = window.mode;
    const std::vector<kxString> savedModes = GetOptions().displayModeTexts;
    const int32_t savedMode = GetOptions().displayMode.value;
    {
        ScriptedClock clock(100);
        const char* argv[] = {"kerbside", "-F", "-M", "-TEST", "-TEST"};
        EXPECT_EQ(program.Run(5, argv), 0);
    }
    g_kxTestMode = 0;
    g_frame = FrameTexts();
    g_ink.Clear();
    GetOptions().displayModeTexts = savedModes;
    GetOptions().displayMode.value = savedMode;
    ASSERT_NE(program.input, nullptr);
    const RaceResultPlayer& player = *program.input;
    ASSERT_EQ(player.phase, 7) << "the race's result was not reached, or not paused";
    EXPECT_EQ(player.result, 1);
    ASSERT_TRUE(folder.Exists("Shot0001.TGA"));
    const Picture shot = ReadScreenshot(folder.Read("Shot0001.TGA"));
    KeepPicture("KX_LAYOUT_PICTURES", shot, "race result " + std::to_string(window.width));
    ASSERT_EQ(shot.width, window.width);
    ASSERT_EQ(shot.height, window.height);

    // The turning cup, well inside the screen: its gold fills much of the place it is said to
    // cover and shows nowhere above or below it. The result screen is laid out on 800 x 600,
    // stretched over the window.
    const kxFloatRect& prize = player.prize;
    ASSERT_GT(prize.x1 - prize.x0, 60.0f) << DescribeRect(prize);
    ASSERT_GT(prize.y1 - prize.y0, 60.0f) << DescribeRect(prize);
    ASSERT_TRUE(Inside(prize, {0.0f, 0.0f, 800.0f, 600.0f}, 0.0f)) << DescribeRect(prize);
    // The cup's gold: a little less green than red, next to no blue (the town's brick and posts
    // are redder).
    const auto gold = [](uint32_t p) {
        return Red(p) > 0x90 && Green(p) < Red(p) && Green(p) * 5 > Red(p) * 4 && Blue(p) < 0x28;
    };
    const float sx = float(window.width) / 800.0f, sy = float(window.height) / 600.0f;
    const int32_t x0 = static_cast<int32_t>(prize.x0 * sx), x1 = static_cast<int32_t>(prize.x1 * sx) + 1;
    const int32_t y0 = static_cast<int32_t>(prize.y0 * sy), y1 = static_cast<int32_t>(prize.y1 * sy) + 1;
    EXPECT_GT(shot.Count(x0, y0, x1, y1, gold), (x1 - x0) * (y1 - y0) / 5) << "the cup at " << DescribeRect(prize);
    EXPECT_EQ(shot.Count(x0, 0, x1, y0, gold) + shot.Count(x0, y1, x1, window.height, gold), 0)
        << "the cup beyond " << DescribeRect(prize);
    // What the panel shows, each of it clear of the cup.
    for (const char* line : {"1st place!", "Press Enter to continue", "Lap record!", "Top speed", "Best lap",
                             "Race time", "The golden cup is yours"})
        EXPECT_TRUE(std::any_of(player.texts.begin(), player.texts.end(),
                                [&](const DrawnText& drawn) { return drawn.text.find(line) == 0; }))
            << "\"" << line << "\" is shown";
    for (const DrawnText& text : player.texts)
        EXPECT_FALSE(Overlaps(text.box, prize, 0.0f))
            << Describe(text) << " lies under the prize at " << DescribeRect(prize);

    // Paused: "PAUSED" on the screen, over none of the result's lines nor the prize.
    const auto paused = std::find_if(player.pausedTexts.begin(), player.pausedTexts.end(),
                                     [](const DrawnText& drawn) { return drawn.text == "PAUSED"; });
    ASSERT_NE(paused, player.pausedTexts.end()) << "the paused result screen does not say so";
    EXPECT_TRUE(Inside(paused->box, {0.0f, 0.0f, 800.0f, 600.0f}, 0.0f)) << Describe(*paused);
    EXPECT_FALSE(Overlaps(paused->box, prize, 0.0f)) << Describe(*paused) << " lies over the prize";
    for (const DrawnText& text : player.pausedTexts)
    {
        if (&text == &*paused)
            continue;
        EXPECT_FALSE(Overlaps(text.box, paused->box, 0.0f)) << Describe(*paused) << " lies over " << Describe(text);
    }
}

// The Video page's window sizes, from the smallest to a wide one.
INSTANTIATE_TEST_SUITE_P(WindowSizes, ResultScreenTest,
                         testing::Values(WindowSize{u"640*480@32", 640, 480}, WindowSize{u"800*600@32", 800, 600},
                                         WindowSize{u"1024*768@32", 1024, 768}, WindowSize{u"1280*720@32", 1280, 720}),
                         WindowSizeName);

} // namespace
