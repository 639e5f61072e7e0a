// The first contact's page on the OpenGL device (SDL's offscreen driver), built from the mission
// scripts, pictures and texts the tools ship, drawn with the game's sprite shaders and fonts of
// the render layer, and read back: the contact's picture, the highlighted first mission, the
// mission titles, the title line, the briefing and the needs.
#include "frontend/Options.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/select/ContactList.h"
#include "engine/files/Language.h"
#include "engine/net/ServerScene.h"
#include "render/FontAtlas.h"
#include "render/Overlay2D.h"
#include "render/gl/GLVideo.h"
#include "script/MissionHost.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/datamaker/LanguageWriter.h"
#include "tools/datamaker/SampleData.h"
#include "tools/missionmaker/ContactMissions.h"
#include "tools/shadermaker/EngineShaders.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int32_t kWidth = 800, kHeight = 600;

class HeaderHost : public kxHeadlessMissionHost
{
public:
    kxScene* GetGameScene() override { return &scene; }
    kxServerScene scene;
};

struct Pixel
{
    int r, g, b;
    int Brightness() const { return r + g + b; }
};

TEST(ContactListGLTest, TheFirstContactsPageWithItsMissionList)
{
    TempDataFolder data;
    for (const EngineShaderFile& file : EngineShaderFiles())
        data.Write(file.name, std::vector<uint8_t>(file.text.begin(), file.text.end()));
    datamaker::SampleDataSet samples;
    datamaker::AddContactSamples(samples);
    for (const auto& [name, bytes] : samples.packedFiles)
        data.Write(name.substr(name.find('/') + 1), bytes); // at the top of the data folder
    ASSERT_TRUE(missionmaker::WriteContactMissions(data.root.string()));
    std::vector<datamaker::LanguageEntry> entries;
    datamaker::AddContactTexts(entries);
    kxTextMap texts;
    for (const datamaker::LanguageEntry& entry : entries)
        texts[entry.key] = entry.text;
    kxLanguage language(&texts);
    HeaderHost host;
    SetMissionHost(&host);

    RecordingLogTarget log;
    std::unique_ptr<GLVideo> video(CreateGLVideo());
    video->CreateOrReset(nullptr, {kWidth, kHeight}, nullptr);
    ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
    {
        kxOverlay2D overlay(video.get());
        overlay.SetVirtualResolution(800.0f, 600.0f);
        const auto font = [&](int32_t size) {
            return std::unique_ptr<kxFontAtlas>(CreateFont(
                video.get(), kxFontSet_Lower | kxFontSet_Upper | kxFontSet_Digits | kxFontSet_Punctuation,
                u"DejaVu Sans", size, false, 0.0f, 0.0f, kxColour(1, 1, 1, 1), kxColour(0, 0, 0, 1)));
        };
        const auto font10 = font(10), font15 = font(15), font20 = font(20);
        TextStyleB10 = font10.get();
        TextStyleB15 = font15.get();
        TextStyleB20 = font20.get();
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices = kxFrontEndDevices();
        devices.overlay = &overlay;
        devices.font = font15.get();
        devices.video = video.get();
        devices.language = &language;

        kxNewPanel screen;
        screen.SetSize(800, 600);
        kxContactProfile profile; // a new player: only the first mission is open
        {
            kxContactList list(screen, profile, false);
            ASSERT_EQ(list.GetMissions(0).size(), 3u);
            EXPECT_EQ(list.GetMissions(0)[0].title.ToUtf8(), "Warm-up lap");
            list.ResetSlide();
            for (int i = 0; i < 60; ++i)
                list.Animate(0.05f);
            ASSERT_FLOAT_EQ(list.GetSlidePosition().x, 0.0f);

            // Two frames: a row takes its colour for the next frame when it is drawn.
            kxGuiFocusStack stack{&screen};
            for (int frame = 0; frame < 2; ++frame)
            {
                video->BeginScene();
                video->Clear(kxClear_Target, {0, 0, 0, 1}, 1.0f, 0);
                list.Render({&stack, 0.0f});
                video->EndScene();
                video->Present();
            }
        }
        TextStyleB10 = TextStyleB15 = TextStyleB20 = nullptr;
        GetFrontEndDevices() = kxFrontEndDevices();
    }
    SetMissionHost(nullptr);
    EXPECT_EQ(log.Count("not found"), 0);

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video->GrabFrontBuffer(pixels));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    auto at = [&](int32_t x, int32_t y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * kWidth + x];
        return Pixel{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                     static_cast<int>(p & 0xFF)};
    };
    // The page rests at (0, 50); Big Al's colour frames it and his portrait.
    const struct
    {
        const char* what;
        int32_t x, y;
        int r, g, b;
    } expected[] = {
        {"page frame, left", 1, 300, 0xC0, 0x80, 0x20},
        {"page frame, bottom", 120, 548, 0xC0, 0x80, 0x20},
        {"portrait frame", 177, 480, 0xC0, 0x80, 0x20},
        {"the list's well frame", 8, 200, 0xC0, 0x80, 0x20},
        {"right of the page", 260, 300, 0, 0, 0},
    };
    for (const auto& e : expected)
    {
        const Pixel p = at(e.x, e.y);
        EXPECT_TRUE(std::abs(p.r - e.r) <= 4 && std::abs(p.g - e.g) <= 4 && std::abs(p.b - e.b) <= 4)
            << e.what << " at " << e.x << ", " << e.y << ": " << p.r << " " << p.g << " " << p.b;
    }
    // The selection bar lights the first row (y 130 to 148) beside its title.
    EXPECT_GT(at(225, 139).Brightness(), at(225, 175).Brightness() + 150);
    // Texts: light pixels where the title line, the three mission titles, the briefing and the
    // needs are written.
    const auto lightPixels = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int count = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                count += at(x, y).r > 180 && at(x, y).g > 180 && at(x, y).b > 180 ? 1 : 0;
        return count;
    };
    const struct
    {
        const char* what;
        int32_t x0, y0, x1, y1;
    } written[] = {
        {"title line \"Contact: Big Al\"", 90, 70, 240, 92},
        {"open jobs line", 90, 95, 240, 117},
        {"first mission's title", 14, 130, 140, 148},
        {"briefing", 10, 310, 240, 335},
        {"needs", 10, 425, 170, 458},
    };
    for (const auto& w : written)
        EXPECT_GT(lightPixels(w.x0, w.y0, w.x1, w.y1), 15) << w.what;
    // The missions the new player cannot start yet are written dimmed.
    const auto brightest = [&](int32_t y0, int32_t y1) {
        int most = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 14; x < 140; ++x)
                most = std::max(most, at(x, y).r);
        return most;
    };
    EXPECT_GT(brightest(130, 148), 230);
    for (const int32_t top : {148, 166})
    {
        // The middle of the row, clear of the descenders of the row above.
        EXPECT_GT(brightest(top + 5, top + 14), 110) << "row at " << top;
        EXPECT_LT(brightest(top + 5, top + 14), 200) << "row at " << top;
    }
    // Nothing is written below the page's needs lines and above its buttons' row.
    EXPECT_EQ(lightPixels(10, 500, 240, 512), 0);
}

} // namespace
