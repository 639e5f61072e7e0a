// Fonts: glyph layout and widths against a rasteriser with fixed metrics, the image passes on
// synthetic pictures, and FreeType with fontconfig on the DejaVu faces Debian installs.
#include "render/FontAtlas.h"
#include "render/FontRasteriser.h"
#include "tests/render/FontTestRasteriser.h"
#include "tests/render/OutlineReference.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/NullVideo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace
{

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

kxArray<char16_t> Characters(const char16_t* text)
{
    kxArray<char16_t> list;
    for (const char16_t* c = text; *c; ++c)
        list.Append(*c);
    return list;
}

class FontLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { video.CreateOrReset(nullptr, {640, 480}, nullptr); }

    std::unique_ptr<kxFontAtlas> MakeFont(const char16_t* characters, float outline)
    {
        return std::unique_ptr<kxFontAtlas>(CreateFontFromSet(&video, Characters(characters), u"Fixed", 12, false, 0.0f,
                                                              outline, kxColour::White, kxColour::Black));
    }

    kxNullVideo video;
    FixedFontMetrics metrics; // cells 20 high; A 10, B 12, ^ 7, anything else 9 wide
};

// Alpha of a pixel of an atlas kept by the null device.
uint32_t AtlasAlpha(kxTexture* atlas, int32_t x, int32_t y)
{
    const NullTexturePixels& pixels = static_cast<kxNullTexture*>(atlas)->Pixels();
    const std::vector<uint8_t> bgra = pixels.DecodeLevel(0);
    return bgra[(static_cast<size_t>(y) * pixels.width + x) * 4 + 3];
}

int32_t CountCoveredPixels(kxTexture* atlas)
{
    const NullTexturePixels& pixels = static_cast<kxNullTexture*>(atlas)->Pixels();
    const std::vector<uint8_t> bgra = pixels.DecodeLevel(0);
    int32_t covered = 0;
    for (size_t i = 3; i < bgra.size(); i += 4)
        covered += bgra[i] > 0 ? 1 : 0;
    return covered;
}

} // namespace

TEST(FontCharacterSetTest, AllFiveSetsGive256CharactersIn256Order)
{
    const kxArray<char16_t> all = FontCharacterSet(31);
    ASSERT_EQ(all.Count(), 256);
    int32_t printable = 0;
    for (char16_t c : all)
        printable += (c >= 32 && c <= 126) ? 1 : 0;
    EXPECT_EQ(printable, 95);
    EXPECT_EQ(all[0], u'a');
    EXPECT_EQ(all[26], u'A');
    EXPECT_EQ(all[52], u'0');
    EXPECT_EQ(all[62], u' ');
    EXPECT_EQ(all[95], static_cast<char16_t>(127));
    EXPECT_EQ(all[255], static_cast<char16_t>(287));
    EXPECT_EQ(FontCharacterSet(8).Count(), 33);
    EXPECT_EQ(FontCharacterSet(16).Count(), 161);
}

TEST_F(FontLayoutTest, OutlineMarginWidensEveryGlyphByTwiceTheRadius)
{
    auto font = MakeFont(u"AB", 2.0f);
    EXPECT_EQ(font->GetPadX(), 2.0f);
    EXPECT_EQ(font->GetPadY(), 2.0f);
    const FontGlyph a = font->GetGlyph(u'A');
    const FontGlyph b = font->GetGlyph(u'B');
    // The pen starts at (outline, outline); each rectangle is pad wider on every side.
    EXPECT_EQ(a.x0, 0.0f);
    EXPECT_EQ(a.y0, 0.0f);
    EXPECT_EQ(a.x1 - a.x0, 10.0f + 4.0f);
    EXPECT_EQ(a.y1 - a.y0, 20.0f + 4.0f);
    EXPECT_EQ(a.advance, 10.0f);
    // The next pen x is the previous one plus the rectangle's width plus 4.
    EXPECT_EQ(b.x0, 2.0f + 14.0f + 4.0f - 2.0f);
    EXPECT_EQ(b.x1 - b.x0, 12.0f + 4.0f);

    auto plain = MakeFont(u"A", 0.0f);
    const FontGlyph p = plain->GetGlyph(u'A');
    EXPECT_EQ(p.x1 - p.x0, 10.0f);
    EXPECT_EQ(p.y1 - p.y0, 20.0f);
}

TEST_F(FontLayoutTest, RowsWrapBeforeTheAtlasEdge)
{
    FixedFontMetrics wide(20, {}, 100);
    kxArray<char16_t> list;
    for (char16_t c = u'a'; c < u'a' + 21; ++c)
        list.Append(c);
    std::unique_ptr<kxFontAtlas> font(
        CreateFontFromSet(&video, list, u"Fixed", 12, false, 0.0f, 0.0f, kxColour::White, kxColour::Black));
    // Pens at 0, 104, ... 1872 fit (100 + 1872 + 2 <= 2048); the twentieth would end at 2078.
    EXPECT_EQ(font->GetGlyph(u'a' + 18).x0, 1872.0f);
    EXPECT_EQ(font->GetGlyph(u'a' + 18).y0, 0.0f);
    EXPECT_EQ(font->GetGlyph(u'a' + 19).x0, 0.0f);
    EXPECT_EQ(font->GetGlyph(u'a' + 19).y0, 24.0f);
    EXPECT_EQ(font->GetGlyph(u'a' + 20).x0, 104.0f);
    ASSERT_EQ(font->GetAtlases().size(), 1u);
    EXPECT_EQ(font->GetAtlases()[0]->GetHeight(), 64.0f) << "rows end at 24 + 20 = 44";
}

TEST_F(FontLayoutTest, OneRowOfGlyphsFitsA32RowAtlasWithItsPictureSize)
{
    auto font = MakeFont(u"AB", 2.0f);
    ASSERT_EQ(font->GetAtlases().size(), 1u);
    kxTexture* atlas = font->GetAtlases()[0];
    EXPECT_EQ(atlas->GetWidth(), 2048.0f);
    EXPECT_EQ(atlas->GetHeight(), 32.0f) << "needed = 2 + 2 + 20";
    EXPECT_EQ(atlas->GetName(), kxString(u"Fixed"));
    // The picture ends one pixel of outline beyond the last glyph block (at distance 2 the
    // outline has faded to nothing), which is 2 inside its rectangle.
    const FontGlyph b = font->GetGlyph(u'B');
    EXPECT_EQ(atlas->GetImageWidth(), b.x1 - 2.0f);
    EXPECT_EQ(atlas->GetImageHeight(), b.y1 - 2.0f);
}

TEST_F(FontLayoutTest, AMissingCharacterAddsOneAtlasOnce)
{
    auto font = MakeFont(u"AB", 2.0f);
    ASSERT_EQ(font->GetAtlases().size(), 1u);
    const FontGlyph z = font->GetGlyph(u'Z');
    EXPECT_EQ(font->GetAtlases().size(), 2u);
    EXPECT_EQ(z.texture, font->GetAtlases()[1]);
    EXPECT_EQ(z.advance, 9.0f);
    font->GetGlyph(u'Z');
    font->TextWidth(u"ZAB", 0, 3);
    EXPECT_EQ(font->GetAtlases().size(), 2u);
    EXPECT_EQ(font->GetGlyph(u'A').texture, font->GetAtlases()[0]) << "present characters keep their record";
}

TEST_F(FontLayoutTest, WidthsFollowTheColourCodes)
{
    auto font = MakeFont(u"AB^", 2.0f);
    struct Case
    {
        const char16_t* text;
        int32_t start, count;
        float width; // before the pad is taken off
    } cases[] = {
        {u"A^1B", 0, 4, 10 + 12},     // a code counts as nothing
        {u"A^^B", 0, 4, 10 + 7 + 12}, // two carets are one caret
        {u"AB^", 0, 3, 10 + 12 + 7},  // a caret that ends the range is a caret
        {u"A^xB", 0, 4, 10 + 12},     // any other character goes with its caret
        {u"A^1B", 0, 2, 10 + 7},      // the range ends after the caret
        {u"A^1B", 2, 2, 9 + 12},      // '1' outside a code is a character
        {u"AB", 1, 5, 12},            // the range is clipped to the text
        {u"AB", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const kxString text(c.text);
        EXPECT_EQ(font->TextWidth(text, c.start, c.count), c.width - 2.0f) << text.ToUtf8() << " " << c.start;
    }
    EXPECT_EQ(font->StringWidth(u"A^1B"), 10 + 12 - 2.0f);
}

TEST_F(FontLayoutTest, IndexAtWidthWalksAsTheWidthDoes)
{
    auto font = MakeFont(u"AB^", 2.0f);
    const kxString text(u"A^2B^^A");
    struct Case
    {
        float offset;
        int32_t index;
    } cases[] = {
        {-5.0f, 0}, // rest = offset + pad, at or below 0 after the first advance
        {7.9f, 0},  // 7.9 + 2 - 10 < 0
        {8.0f, 0},  // exactly 0: this character
        {8.5f, 3},  // past A: B (after the code ^2)
        {20.0f, 3}, // 22 - 10 - 12 = 0
        {21.0f, 4}, // the caret pair counts at its first caret
        {35.0f, 6}, // 37 - 10 - 12 - 7 - 10 <= 0 at the last A
        {40.0f, 7}, // past the end: start + count
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->IndexAtWidth(text, c.offset, 0, text.Length()), c.index) << c.offset;
    EXPECT_EQ(font->IndexAtWidth(text, 100.0f, 2, 3), 5);
}

TEST(FontImageTest, AtlasHeightIsTheNextPowerOfTwoUpTo2048)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 1},   {1, 2},       {20, 32},     {24, 32},
                                                 {32, 64}, {1023, 1024}, {1024, 2048}, {5000, 2048}};
    for (const auto& [needed, height] : cases)
        EXPECT_EQ(FontAtlasHeight(needed), height) << needed;
}

TEST(FontImageTest, BlurRunsPassesOfAtMostFullStrength)
{
    EXPECT_EQ(FontBlurPasses(0.0f), std::vector<float>{});
    EXPECT_EQ(FontBlurPasses(0.25f), std::vector<float>{0.25f});
    EXPECT_EQ(FontBlurPasses(1.0f), std::vector<float>{1.0f});
    EXPECT_EQ(FontBlurPasses(1.5f), (std::vector<float>{1.0f, 0.5f}));
}

TEST(FontImageTest, SofteningWorksInPlaceRowByRow)
{
    GlyphImage image;
    image.width = image.height = 5;
    image.pixels.assign(25, 0x00FFFFFFu);
    image.pixels[2 * 5 + 2] |= 0xFF000000u;
    SoftenGlyphImage(image, 1.0f);
    // Above the centre: 255 / 5 = 51, and left of it the same. The centre then sees both
    // softened neighbours: (51 + 51 + 255) / 5 = 71.4. Right of it: (71 + 10) / 5, where 10 is
    // the pixel above-right, softened from its left neighbour's 51.
    EXPECT_EQ(image.Alpha(2, 1), 51u);
    EXPECT_EQ(image.Alpha(1, 2), 51u);
    EXPECT_EQ(image.Alpha(2, 2), 71u);
    EXPECT_EQ(image.Alpha(3, 1), 10u);
    EXPECT_EQ(image.Alpha(3, 2), 16u);
    EXPECT_EQ(image.pixels[2 * 5 + 2] & 0x00FFFFFFu, 0x00FFFFFFu) << "colours stay";
    // Edges clamp their neighbours to the image.
    GlyphImage corner;
    corner.width = corner.height = 2;
    corner.pixels.assign(4, 0xFF000000u);
    SoftenGlyphImage(corner, 0.25f);
    EXPECT_EQ(corner.Alpha(0, 0), 255u);
}

TEST(FontImageTest, OutlineRingFallsOffWithDistanceAndStaysInsideTheImage)
{
    GlyphImage image;
    image.width = 9;
    image.height = 9;
    image.pixels.assign(81, 0x00FFFFFFu);
    image.pixels[4 * 9 + 4] = 0xFFFFFFFFu; // full coverage in the middle
    image.pixels[0] = 0x80FFFFFFu;         // half coverage in a corner
    OutlineGlyphImage(image, 2.0f, kxColour::White, kxColour::Red);
    EXPECT_EQ(image.pixels[4 * 9 + 4], 0xFFFFFFFFu) << "ramp entry 255 is the text colour";
    EXPECT_EQ(image.pixels[0], kxColour::Lerp(kxColour::Red, kxColour::White, 128.0f / 255.0f).ToARGB() | 0xFF000000u);
    EXPECT_EQ(image.pixels[4 * 9 + 5], 0xFFFF0000u) << "distance 1: full outline";
    EXPECT_EQ(image.pixels[5 * 9 + 5], (149u << 24) | 0xFF0000u) << "distance 1.41: (2 - 1.41) x 255";
    EXPECT_EQ(image.pixels[4 * 9 + 6] >> 24, 0u) << "distance 2: nothing left";
    EXPECT_EQ(image.pixels[4 * 9 + 7], 0u) << "beyond the radius";
    EXPECT_EQ(image.pixels[1] >> 24, 128u) << "the corner's ring scaled by its coverage";
}

// The outline reaches from a pixel only to the sides no neighbour at least as covered guards;
// the pictures are those the long way gives, on coverage scattered and clustered at random, up
// to the image's edges, for radii below one, fractional, the largest a text style uses, and
// negative (a ring of alpha 0 that still takes the outline colour).
TEST(FontImageTest, OutlineGivesThePicturesOfTheEveryNeighbourWalk)
{
    struct Case
    {
        int32_t width, height;
        int32_t percentCovered; // of the pixels, before the clusters
        float radius;
    };
    const Case cases[] = {{1, 1, 100, 2.0f},  {7, 1, 30, 1.5f},   {1, 9, 30, 3.0f},  {23, 17, 2, 0.5f},
                          {23, 17, 10, 1.0f}, {31, 29, 5, 2.7f},  {31, 29, 40, 4.0f}, {64, 48, 1, 10.0f},
                          {64, 48, 15, 10.0f}, {40, 30, 8, 5.5f}, {40, 30, 8, -2.0f}};
    std::mt19937 random(94);
    const kxColour text(0.9f, 0.8f, 0.1f, 1.0f), outline(0.2f, 0.4f, 0.6f, 1.0f);
    for (const Case& c : cases)
    {
        for (int32_t round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", radius " << c.radius << ", round "
                                            << round);
            GlyphImage image;
            image.width = c.width;
            image.height = c.height;
            image.pixels.assign(static_cast<size_t>(c.width) * c.height, 0x00E5CC19u);
            const auto cover = [&](int32_t x, int32_t y, uint32_t alpha) {
                uint32_t& pixel = image.pixels[static_cast<size_t>(y) * c.width + x];
                pixel = (pixel & 0x00FFFFFFu) | (std::max(pixel >> 24, alpha) << 24);
            };
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    if (static_cast<int32_t>(random() % 100) < c.percentCovered)
                        cover(x, y, 1 + random() % 255);
            // Solid blocks with soft rims, as glyphs are, some of them cut by the edges.
            for (int32_t block = 0; block < 3; ++block)
            {
                const int32_t x0 = static_cast<int32_t>(random() % c.width) - 2;
                const int32_t y0 = static_cast<int32_t>(random() % c.height) - 2;
                const int32_t size = 2 + static_cast<int32_t>(random() % 8);
                for (int32_t y = std::max(y0, 0); y < std::min(y0 + size, c.height); ++y)
                    for (int32_t x = std::max(x0, 0); x < std::min(x0 + size, c.width); ++x)
                    {
                        const bool rim = y == y0 || x == x0 || y == y0 + size - 1 || x == x0 + size - 1;
                        cover(x, y, rim ? 1 + random() % 254 : 255);
                    }
            }
            GlyphImage expected = image;
            OutlineGlyphImageByEveryNeighbour(expected, c.radius, text, outline);
            OutlineGlyphImage(image, c.radius, text, outline);
            ASSERT_EQ(image.pixels.size(), expected.pixels.size());
            for (size_t i = 0; i < expected.pixels.size(); ++i)
                ASSERT_EQ(image.pixels[i], expected.pixels[i])
                    << "at " << i % c.width << ", " << i / c.width << std::hex << ": " << image.pixels[i] << " against "
                    << expected.pixels[i];
        }
    }
}

TEST(FontFaceTest, FamilyNamesResolveThroughFontconfig)
{
    const FontFaceLocation regular = FindFontFace(u"DejaVu Serif", false);
    EXPECT_EQ(regular.source, FontFaceLocation::System);
    EXPECT_EQ(std::filesystem::path(regular.file).filename(), "DejaVuSerif.ttf");
    EXPECT_FALSE(regular.bold);
    const FontFaceLocation bold = FindFontFace(u"DejaVu Serif", true);
    EXPECT_EQ(std::filesystem::path(bold.file).filename(), "DejaVuSerif-Bold.ttf");
    EXPECT_TRUE(bold.bold);
    // Names the system lacks get its closest face, as the Windows font mapper does.
    for (const char16_t* name : {u"Arial", u"Undefined key ^1555662^7"})
    {
        const FontFaceLocation other = FindFontFace(name, false);
        EXPECT_NE(other.source, FontFaceLocation::None);
        EXPECT_TRUE(std::filesystem::exists(other.file)) << other.file;
    }
}

TEST(FontFaceTest, RegisteredFileIsFoundByItsFamilyName)
{
    TempDataFolder data;
    std::filesystem::create_directories(data.root / "Fonts");
    std::filesystem::copy_file(kDejaVuSans, data.root / "Fonts" / "HUD Font.TTF");
    data.Write("NotAFont.TTF", {'K', 'X', '2', 0, 1, 2, 3});
    RecordingLogTarget log;

    EXPECT_FALSE(RegisterFontFile(u"Fonts\\Missing.TTF"));
    EXPECT_FALSE(RegisterFontFile(u"NotAFont.TTF"));
    EXPECT_EQ(log.Count("is not a font file"), 1);
    ASSERT_TRUE(RegisterFontFile(u"fonts\\hud font.ttf"));

    const FontFaceLocation found = FindFontFace(u"dejavu sans", false);
    EXPECT_EQ(found.source, FontFaceLocation::Registered);
    EXPECT_EQ(found.family, kxString(u"DejaVu Sans"));
    // Bold is synthesised from the registered regular face rather than looked up elsewhere.
    EXPECT_EQ(FindFontFace(u"DejaVu Sans", true).source, FontFaceLocation::Registered);

    // The registered bytes stay usable after the data folder is gone.
    kxNullVideo video;
    video.CreateOrReset(nullptr, {64, 64}, nullptr);
    std::unique_ptr<kxFontAtlas> font(
        CreateFont(&video, kxFontSet_Upper, u"DejaVu Sans", 12, false, 0.0f, 0.0f, kxColour::White, kxColour::Black));
    EXPECT_GT(font->GetAdvance(u'W'), 0.0f);
}

TEST(FontFreeTypeTest, TwelvePointFontWithAllSetsRendersEveryCharacter)
{
    kxNullVideo video;
    video.CreateOrReset(nullptr, {64, 64}, nullptr);
    std::unique_ptr<kxFontAtlas> font(
        CreateFont(&video, 31, u"DejaVu Sans", 12, true, 0.25f, 2.0f, kxColour::White, kxColour::Black));
    EXPECT_EQ(font->GlyphCount(), 256);
    ASSERT_EQ(font->GetAtlases().size(), 1u);
    EXPECT_EQ(font->GetAtlases()[0]->GetWidth(), 2048.0f);
    EXPECT_LE(font->GetAtlases()[0]->GetHeight(), 128.0f);
    EXPECT_EQ(font->GetBlur(), 0.25f) << "the font keeps its blur";

    // 12 points are a 16-pixel em: cells of ascent + descent, glyph boxes 4 larger.
    const FontGlyph w = font->GetGlyph(u'W');
    const FontGlyph i = font->GetGlyph(u'i');
    EXPECT_GT(w.advance, i.advance);
    EXPECT_GE(w.y1 - w.y0 - 4.0f, 16.0f);
    EXPECT_LE(w.y1 - w.y0 - 4.0f, 22.0f);
    EXPECT_EQ(w.x1 - w.x0, w.advance + 4.0f);
    EXPECT_GT(AtlasAlpha(w.texture, TruncateToInt((w.x0 + w.x1) / 2), TruncateToInt((w.y0 + w.y1) / 2)), 0u);
    // The width of a known string is its advances less the margin.
    const kxString hello(u"Hello");
    float sum = 0.0f;
    for (int32_t k = 0; k < hello.Length(); ++k)
        sum += font->GetAdvance(hello[k]);
    EXPECT_EQ(font->StringWidth(hello), sum - 2.0f);
    EXPECT_GT(sum, 30.0f);
    EXPECT_LT(sum, 60.0f);
}

TEST(FontFreeTypeTest, BoldBlurAndOutlineWidenWhatIsDrawn)
{
    kxNullVideo video;
    video.CreateOrReset(nullptr, {64, 64}, nullptr);
    auto make = [&](bool bold, float blur, float outline) {
        return std::unique_ptr<kxFontAtlas>(CreateFontFromSet(&video, Characters(u"MW"), u"DejaVu Sans", 12, bold, blur,
                                                              outline, kxColour::White, kxColour::Black));
    };
    auto plain = make(false, 0.0f, 0.0f);
    auto bold = make(true, 0.0f, 0.0f);
    auto blurred = make(false, 1.0f, 0.0f);
    auto outlined = make(false, 0.0f, 2.0f);
    EXPECT_GE(bold->GetAdvance(u'M'), plain->GetAdvance(u'M'));
    const FontGlyph p = plain->GetGlyph(u'M'), o = outlined->GetGlyph(u'M');
    EXPECT_EQ(o.x1 - o.x0, (p.x1 - p.x0) + 4.0f);
    EXPECT_EQ(o.y1 - o.y0, (p.y1 - p.y0) + 4.0f);
    const int32_t plainPixels = CountCoveredPixels(plain->GetAtlases()[0]);
    EXPECT_GT(plainPixels, 50);
    EXPECT_GT(CountCoveredPixels(bold->GetAtlases()[0]), plainPixels);
    EXPECT_GT(CountCoveredPixels(blurred->GetAtlases()[0]), plainPixels);
    EXPECT_GT(CountCoveredPixels(outlined->GetAtlases()[0]), plainPixels);
}

// The game's text styles as the font makes their atlases (FreeType glyphs, softening, outline)
// against the same glyphs drawn where the font placed them, softened and outlined the long way:
// every pixel of every atlas is the same. The largest style keeps to a few characters, which
// the long way outlines in reasonable time.
TEST(FontFreeTypeTest, OutlinedAtlasesAreThoseOfTheEveryNeighbourWalk)
{
    struct Style
    {
        int32_t points;
        bool bold;
        float blur, outline;
        const char16_t* characters; // each once; null: all five sets
    };
    const Style styles[] = {{100, true, 0.0f, 10.0f, u"Kerb 42!"},
                            {27, false, 0.0f, 4.0f, nullptr},
                            {22, false, 0.0f, 3.0f, u"0123456789"},
                            {20, true, 1.0f, 4.0f, nullptr},
                            {8, true, 0.25f, 2.0f, nullptr}};
    kxNullVideo video;
    video.CreateOrReset(nullptr, {64, 64}, nullptr);
    const kxColour text = kxColour::White, outline = kxColour::Black;
    for (const Style& style : styles)
    {
        SCOPED_TRACE(testing::Message() << style.points << " points, outline " << style.outline);
        const kxArray<char16_t> characters = style.characters ? Characters(style.characters) : FontCharacterSet(31);
        std::unique_ptr<kxFontAtlas> font(CreateFontFromSet(&video, characters, u"DejaVu Sans", style.points, style.bold,
                                                            style.blur, style.outline, text, outline));
        ASSERT_EQ(font->GetAtlases().size(), 1u);
        const NullTexturePixels& atlas = static_cast<kxNullTexture*>(font->GetAtlases()[0])->Pixels();
        const std::vector<uint8_t> bgra = atlas.DecodeLevel(0);

        std::vector<uint8_t> coverage(static_cast<size_t>(kFontAtlasWidth) * kFontAtlasMaxHeight, 0);
        std::unique_ptr<kxFontRasteriser> rasteriser = OpenFontRasteriser(u"DejaVu Sans", style.points, style.bold);
        for (char16_t c : characters)
        {
            const FontGlyph glyph = font->GetGlyph(c);
            rasteriser->Draw(c, TruncateToInt(glyph.x0 + font->GetPadX()), TruncateToInt(glyph.y0 + font->GetPadY()),
                             coverage.data(), kFontAtlasWidth, kFontAtlasMaxHeight);
        }
        GlyphImage expected;
        expected.width = atlas.width;
        expected.height = atlas.height;
        for (size_t i = 0; i < static_cast<size_t>(atlas.width) * atlas.height; ++i)
            expected.pixels.push_back(0x00FFFFFFu | static_cast<uint32_t>(coverage[i]) << 24);
        for (float strength : FontBlurPasses(style.blur))
            SoftenGlyphImage(expected, strength);
        OutlineGlyphImageByEveryNeighbour(expected, style.outline, text, outline);

        ASSERT_EQ(bgra.size(), expected.pixels.size() * 4);
        int32_t covered = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i)
        {
            const uint32_t pixel = static_cast<uint32_t>(bgra[4 * i]) | static_cast<uint32_t>(bgra[4 * i + 1]) << 8 |
                                   static_cast<uint32_t>(bgra[4 * i + 2]) << 16 | static_cast<uint32_t>(bgra[4 * i + 3]) << 24;
            ASSERT_EQ(pixel, expected.pixels[i]) << "at " << i % expected.width << ", " << i / expected.width;
            covered += pixel >> 24 != 0 ? 1 : 0;
        }
        EXPECT_GT(covered, 1000) << "glyphs and outline were drawn";
    }
}
