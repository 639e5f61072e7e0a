// A toolkit panel on the OpenGL device (SDL's offscreen driver), drawn with the sprite shaders
// the game ships and a font of the render layer, read back: a button, a scrolling list with its
// bar, a table with its header, an edit field and a scrolled window whose child is cut at the
// window's edge.
#include "engine/Font.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiEditField.h"
#include "frontend/gui/GuiList.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/GuiTable.h"
#include "frontend/gui/NewPanel.h"
#include "render/FontAtlas.h"
#include "render/Overlay2D.h"
#include "render/gl/GLVideo.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/shadermaker/EngineShaders.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The same size as the overlay's virtual resolution below, so one layout unit is one pixel and the
// sampled points follow from the item positions.
constexpr int32_t kWidth = 800, kHeight = 600;

struct Pixel
{
    int r, g, b;
};

TEST(GuiPanelGLTest, PanelWithItsItemsLandsOnTheScreen)
{
    TempDataFolder data;
    for (const EngineShaderFile& file : EngineShaderFiles())
        data.Write(file.name, std::vector<uint8_t>(file.text.begin(), file.text.end()));
    RecordingLogTarget log;
    std::unique_ptr<GLVideo> video(CreateGLVideo());
    video->CreateOrReset(nullptr, {kWidth, kHeight}, nullptr);
    ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
    {
        // The block ends the life of the overlay, the font and the items before that of the
        // device, whose pointer the overlay and the font were given.
        kxOverlay2D overlay(video.get());
        overlay.SetVirtualResolution(800.0f, 600.0f);
        std::unique_ptr<kxFontAtlas> font(CreateFont(
            video.get(), kxFontSet_Lower | kxFontSet_Upper | kxFontSet_Digits | kxFontSet_Punctuation,
            u"DejaVu Sans", 12, false, 0.0f, 0.0f, kxColour(1, 1, 1, 1), kxColour(0, 0, 0, 1)));
        kxFrontEndDevices& devices = GetFrontEndDevices();
        // The items draw through these shared devices. They are reset before the block's locals
        // die, or they would point at dead objects. A failed device creation returns above, before
        // anything is set here.
        devices = kxFrontEndDevices();
        devices.overlay = &overlay;
        devices.font = font.get();
        devices.video = video.get();

        kxNewPanel root;
        root.SetPosition(50, 50);
        root.SetSize(700, 500);
        root.look.SetColour(0.1f, 0.1f, 0.3f, 1.0f);

        kxGuiButton button;
        button.SetPosition(20, 20);
        button.SetSize(150, 40);
        button.look.SetColour(0, 1, 0, 1);
        button.caption = kxGuiText(u"Start", font.get());
        button.caption.SetColour(0, 0, 0, 1);

        // On the screen the list covers (70, 150) to (270, 270). Five 30-pixel rows make 150
        // pixels in a window of 120, so the scroll bar appears.
        kxGuiList list;
        list.SetPosition(20, 100);
        list.SetSize(200, 120);
        list.look.SetColour(0, 0, 0, 1);
        for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Epsilon"})
            list.InsertRow(kxGuiListRow(name, font.get(), true));
        list.SetSelected(1, false);

        kxGuiTable table(2);
        // The header stands above this rectangle, which starts at y 170 on the screen; the header
        // is sampled at 160.
        table.SetPosition(260, 120);
        table.SetSize(250, 90);
        table.look.SetColour(0, 0, 0, 1);
        table.AddRow(kxGuiTableRow::FromTexts({u"1", u"Ann"}, 1, font.get()));
        table.AddRow(kxGuiTableRow::FromTexts({u"2", u"Bob"}, 2, font.get()));

        kxGuiEditField field;
        field.SetPosition(20, 260);
        field.SetSize(200, 30);
        field.label.SetFont(font.get());
        field.SetText(u"Name");

        kxNewPanel scrolled;
        scrolled.SetPosition(300, 260);
        scrolled.SetSize(200, 150);
        scrolled.look.SetColour(0, 0, 0, 1);
        kxGuiButton inside;
        inside.look.SetColour(1, 0, 1, 1);
        kxGuiButton cut;
        cut.look.SetColour(1, 0, 1, 1);

        for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&button, &list, &table, &field, &scrolled})
            root.AddChild(item);
        scrolled.AddChild(&inside);
        scrolled.AddChild(&cut);
        // Positions within the content. Scrolled up by 100, the first button lands at y 410 to 450
        // on the screen, inside the window's 310 to 460. The second lands at 290 to 330, so its
        // top 20 pixels are cut.
        inside.SetPosition(10, 200);
        inside.SetSize(100, 40);
        cut.SetPosition(120, 80);
        cut.SetSize(60, 40);
        // The content height must come before the scrolling, which does nothing while the content
        // fits the window. Two steps of 50 in a range of 400 - 150 = 250 give the fraction 0.4.
        scrolled.SetContentSize(200, 400);
        scrolled.ScrollDown();
        scrolled.ScrollDown(); // content 100 pixels up

        // A panel passes the drawing on to its children only when the focus stack is not empty.
        kxGuiFocusStack stack{&root};
        video->BeginScene();
        video->Clear(kxClear_Target, {0, 0, 0, 1}, 1.0f, 0);
        root.Render({&stack, 0.0f});
        video->EndScene();
        video->Present();
        GetFrontEndDevices() = kxFrontEndDevices();
    }
    EXPECT_EQ(log.Count("not found"), 0);

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video->GrabFrontBuffer(pixels));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    auto at = [&](int32_t x, int32_t y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * kWidth + x];
        return Pixel{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                     static_cast<int>(p & 0xFF)};
    };
    // The slack of 3 takes up rounding: 0.1 of 255 is 25.5, and 0.3 is 76.5.
    auto is = [&](int32_t x, int32_t y, int r, int g, int b) {
        const Pixel p = at(x, y);
        return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
    };
    // Screen points: an item's position plus the panel's (50, 50). For the scrolled window's
    // thumb, the track between the two 20-pixel buttons runs from 330 to 440, which leaves a
    // 40-pixel thumb 70 pixels to travel. 0.4 of that is 28, so the thumb covers 358 to 398, with
    // its middle at 378.
    const struct
    {
        const char* what;
        int32_t x, y;
        int r, g, b;
    } expected[] = {
        {"panel background", 600, 500, 25, 25, 76},
        {"panel frame", 49, 300, 255, 255, 0},
        {"outside the panel", 20, 20, 0, 0, 0},
        {"button", 210, 105, 0, 255, 0},
        {"list selection behind row 1", 200, 195, 255, 0, 0},
        {"list row 2", 200, 225, 0, 0, 0},
        {"list scroll bar thumb", 260, 190, 0, 0, 255},
        {"list scroll bar track", 260, 240, 255, 255, 0},
        {"list scroll bar up button", 260, 160, 0, 0, 0},
        {"table header", 500, 160, 191, 191, 191},
        {"table body", 500, 240, 0, 0, 0},
        {"edit field", 250, 330, 0, 0, 0},
        {"scrolled window", 520, 330, 0, 0, 0},
        {"scrolled window's track", 540, 335, 255, 255, 0},
        {"scrolled window's thumb, 0.4 down", 540, 378, 0, 0, 255},
        {"scrolled child", 440, 440, 255, 0, 255},
        {"child's visible part", 500, 320, 255, 0, 255},
        {"child's part above the window", 500, 300, 25, 25, 76},
    };
    for (const auto& e : expected)
    {
        const Pixel p = at(e.x, e.y);
        EXPECT_TRUE(is(e.x, e.y, e.r, e.g, e.b)) << e.what << " at " << e.x << ", " << e.y << ": " << p.r << " "
                                                 << p.g << " " << p.b;
    }
    // The texts: dark glyph pixels on the green button, light ones on the black edit field.
    int dark = 0, light = 0;
    // Both areas are the top left 50 x 20 pixels of their item. More than 20 of these 1000 pixels
    // in the text's brightness show that glyphs were drawn, not which ones.
    for (int32_t y = 70; y < 90; ++y)
        for (int32_t x = 70; x < 120; ++x)
            dark += at(x, y).g < 128 ? 1 : 0;
    for (int32_t y = 310; y < 330; ++y)
        for (int32_t x = 70; x < 120; ++x)
            light += at(x, y).r > 128 ? 1 : 0;
    EXPECT_GT(dark, 20);
    EXPECT_GT(light, 20);
}
} // namespace
