// The driver's HUD: the values it shows and what reaches the overlay.
#include "vehicles/drivers/DriverHud.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Puts the key itself in angle brackets, so an expected "<60044>" shows which text was looked up
// without loading a string table.
kxString Text(int32_t key)
{
    return FormatWide("<%d>", key);
}

// Keeps the texts and fills it is asked to draw.
class RecordingOverlay : public kxOverlay
{
public:
    // Holds copies of the text and colour, because the references passed to the draw call need not
    // outlive it.
    struct Drawn
    {
        kxString text;
        kxColour colour;
    };
    kxShader* GetAlphaShader() override { return nullptr; }
    void DrawStringAligned(const kxString& text, kxFont*, const kxVector2&, int32_t, const kxColour& colour, kxShader*,
                           bool) override
    {
        texts.push_back({text, colour});
    }
    // Text drawn through this call is dropped, so the counts in `texts` cover aligned strings
    // alone.
    void DrawText(const kxString&, int32_t, int32_t, kxFont*, const kxVector2&, const kxColour&, kxShader*,
                  bool) override
    {
    }
    void DrawImageScaled(kxTexture*, const kxFloatRect&, const kxFloatRect&, const kxColour&, kxShader*) override {}
    void DrawImageAligned(kxTexture*, const kxFloatRect&, int32_t, const kxVector2&, int32_t, const kxColour&,
                          kxShader*) override
    {
    }
    // Both lists grow together: index i in `fills` and in `fillColours` describes the same call.
    void FillRect(const kxFloatRect& rect, const kxColour& colour, kxShader*) override
    {
        fills.push_back(rect);
        fillColours.push_back(colour);
    }
    void DrawImageRotated(kxTexture* texture, const kxFloatRect& source, const kxVector2& centre, float angle,
                          const kxColour&, kxShader*) override
    {
        turned.push_back({texture, source, centre, angle});
    }
    void DrawImageWindow(kxTexture* texture, const kxVector2& centreTexel, float angle, const kxFloatRect& destination,
                         const kxColour&, kxShader*) override
    {
        windows.push_back({texture, centreTexel, angle, destination});
    }
    // The texture pointer is kept for identity checks and is not owned, so the test's texture has
    // to outlive the recorder's use.
    struct Turned
    {
        kxTexture* texture;
        kxFloatRect source;
        kxVector2 centre;
        float angle;
    };
    struct Window
    {
        kxTexture* texture;
        kxVector2 centreTexel;
        float angle;
        kxFloatRect destination;
    };
    std::vector<Turned> turned;
    std::vector<Window> windows;
    std::vector<Drawn> texts;
    std::vector<kxFloatRect> fills;
    std::vector<kxColour> fillColours;
};

class SizedTexture : public kxTexture
{
public:
    SizedTexture(float w, float h) : width(w), height(h) {}
    float GetWidth() override { return width; }
    float GetHeight() override { return height; }
    int32_t GetFormat() override { return 0; }
    float width, height;
};

// Makes text layout predictable: each character is 10 wide, so three characters measure 30, and
// the whole requested range is reported as fitting whatever the width.
class FixedFont : public kxFont
{
public:
    int32_t GetPointSize() const override { return 20; }
    float TextWidth(const kxString&, int32_t, int32_t count) override { return 10.0f * float(count); }
    int32_t IndexAtWidth(const kxString&, float, int32_t start, int32_t count) override { return start + count; }
};
} // namespace

// Runs the readout on plain numbers with no car or overlay, passing `Text` as the lookup so that
// labels come back as their keys.
TEST(DriverHud, ReadoutTable)
{
    struct Case
    {
        float speed;
        // `automatic` is the gear that `gear` is compared with to decide the red warning.
        int32_t gear, automatic;
        const char* speedText;
        const char* gearText;
        const char* suffix;
        bool red;
    };
    // The speeds fit a factor of 0.36: 100 gives 36, and 10 gives 3.6, shown as "4", so cutting
    // off the fraction would fail that row. Gears -1 and 0 differ from the automatic gear 1 yet
    // stay unmarked, so a difference alone does not turn the gear red.
    const Case cases[] = {
        {100.0f, 3, 4, "36", "3", "<60044>", true}, {0.0f, 4, 4, "0", "4", "<60045>", false},
        {10.0f, 6, 6, "4", "6", "<60045>", false}, // the suffix stops at the fourth
        {50.0f, -1, 1, "18", "<60040>", "", false}, {50.0f, 0, 1, "18", "<60041>", "", false},
    };
    for (const Case& c : cases)
    {
        const kxHudReadout r = ReadDriverHud(c.speed, c.gear, c.automatic, 0.0f, 1.0f, 1.0f, 0.0f, Text);
        EXPECT_EQ(r.speedText, kxString(c.speedText)) << c.speed;
        EXPECT_EQ(r.gearText, kxString(c.gearText)) << c.gear;
        EXPECT_EQ(r.gearSuffix, kxString(c.suffix)) << c.gear;
        EXPECT_EQ(r.gearRed, c.red) << c.gear << " against " << c.automatic;
    }
    // pi / 7 per 1000 revolutions per minute, from 5 pi / 14 at rest.
    const float rest = ReadDriverHud(0, 1, 1, 0.0f, 1, 1, 0, Text).needleAngle;
    // The angle falls as the revolutions rise: 7000 is seven steps of pi / 7, so it ends a full pi
    // below the rest angle, at -9 pi / 14.
    const float revving = ReadDriverHud(0, 1, 1, 7000.0f, 1, 1, 0, Text).needleAngle;
    EXPECT_NEAR(rest - revving, 3.14159265f, 1e-4f);
    EXPECT_FLOAT_EQ(ReadDriverHud(0, 1, 1, 0, 250.0f, 1000.0f, 0, Text).healthFraction, 0.25f);
}

TEST(DriverHud, TheFlashShowsWithTheHudOffAndTheGearIsRed)
{
    FixedFont font;
    kxHudImages images;
    images.speedFont = images.gearFont = images.suffixFont = &font;
    // Gear 3 against 4 gives the red gear, and a flash input of 1 comes out as an alpha of 0.5.
    const kxHudReadout readout = ReadDriverHud(100.0f, 3, 4, 0.0f, 1.0f, 1.0f, 1.0f, Text);
    EXPECT_FLOAT_EQ(readout.flashAlpha, 0.5f);

    RecordingOverlay hidden;
    DrawDriverHud(hidden, readout, images, false, 800.0f, 600.0f, 600.0f);
    // Asserted rather than expected, since the lines after it index the first fill.
    ASSERT_EQ(hidden.fills.size(), 1u);
    EXPECT_EQ(hidden.fills[0].x1, 800.0f);
    EXPECT_FLOAT_EQ(hidden.fillColours[0].a, 0.5f);
    EXPECT_TRUE(hidden.texts.empty());

    RecordingOverlay shown;
    DrawDriverHud(shown, readout, images, true, 800.0f, 600.0f, 600.0f);
    ASSERT_EQ(shown.texts.size(), 3u);
    // The drawing order is part of the check: speed, then gear, then suffix.
    EXPECT_EQ(shown.texts[0].text, kxString("36"));
    EXPECT_EQ(shown.texts[1].text, kxString("3"));
    // White would also have full red, so it is the missing green that tells the two apart.
    EXPECT_EQ(shown.texts[1].colour.g, 0.0f) << "red";
    EXPECT_EQ(shown.texts[2].text, kxString("<60044>"));
}

TEST(DriverHud, TheNeedleAndTheMinimapTurn)
{
    SizedTexture needle(8.0f, 64.0f), map(256.0f, 256.0f);
    kxHudImages images;
    images.needle = &needle;
    images.minimap.map = &map;
    // The two coordinates differ, so swapping them would fail the checks on `centreTexel`.
    images.minimap.centrePixel = {100.0f, 40.0f};
    images.minimap.turn = 0.5f;
    // 3500 revolutions put the needle at 5 pi / 14 - pi / 2 = -pi / 7. Being nonzero, it lets the
    // check on the drawn angle catch a missing sign change.
    const kxHudReadout readout = ReadDriverHud(0.0f, 1, 1, 3500.0f, 1.0f, 1.0f, 0.0f, Text);

    RecordingOverlay overlay;
    DrawDriverHud(overlay, readout, images, true, 800.0f, 600.0f, 600.0f);
    ASSERT_EQ(overlay.turned.size(), 1u);
    // The needle on the dial's centre, turned back by its angle (it counts anticlockwise).
    EXPECT_EQ(overlay.turned[0].texture, &needle);
    EXPECT_EQ(overlay.turned[0].centre.x, 76.0f);
    // Measured up from the bottom edge: 600 - 76 = 524.
    EXPECT_EQ(overlay.turned[0].centre.y, 600.0f - 76.0f);
    EXPECT_FLOAT_EQ(overlay.turned[0].angle, -readout.needleAngle);
    // The map turns under a window of the mask's size that stays square in the corner, its
    // centre on the centre pixel.
    ASSERT_EQ(overlay.windows.size(), 1u);
    EXPECT_EQ(overlay.windows[0].texture, &map);
    EXPECT_EQ(overlay.windows[0].centreTexel.x, 100.0f);
    EXPECT_EQ(overlay.windows[0].centreTexel.y, 40.0f);
    EXPECT_EQ(overlay.windows[0].angle, 0.5f);
    // The window is 116 on each side, from (684, 484) to the bottom right corner at (800, 600).
    EXPECT_EQ(overlay.windows[0].destination.x0, 800.0f - 116.0f);
    EXPECT_EQ(overlay.windows[0].destination.y0, 600.0f - 116.0f);
    EXPECT_EQ(overlay.windows[0].destination.x1, 800.0f);
    EXPECT_EQ(overlay.windows[0].destination.y1, 600.0f);
    // With the HUD hidden neither shows.
    RecordingOverlay hidden;
    // Readout and images are the same as before, so the visibility flag alone accounts for the
    // empty lists.
    DrawDriverHud(hidden, readout, images, false, 800.0f, 600.0f, 600.0f);
    EXPECT_TRUE(hidden.turned.empty());
    EXPECT_TRUE(hidden.windows.empty());
}
