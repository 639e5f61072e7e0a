// The sample HUD font maker: the compact face reads back under its own family name with its
// letters at the asked fraction of the source face's, and a damaged source gives no font.
#include "tools/playdata/HudFont.h"
#include "tools/playdata/PlayData.h"

#include "engine/files/FileSource.h"
#include "render/FontRasteriser.h"
#include "tests/support/FileFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{

std::vector<uint8_t> SourceFont()
{
    std::ifstream in(playdata::kHudFontSource, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows the letter covers when drawn by the face at 15 points.
int32_t InkHeight(const kxString& face, char16_t letter)
{
    std::unique_ptr<kxFontRasteriser> rasteriser = OpenFontRasteriser(face, 15, false);
    const int32_t size = 64;
    std::vector<uint8_t> coverage(size * size);
    rasteriser->Draw(letter, 8, 8, coverage.data(), size, size);
    int32_t first = size, last = -1;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            if (coverage[static_cast<size_t>(y * size + x)] != 0)
            {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    return last - first + 1;
}

TEST(HudFontTest, CompactFaceReadsBackSmallerUnderItsOwnName)
{
    const std::vector<uint8_t> source = SourceFont();
    ASSERT_FALSE(source.empty());
    kxTempFolder folder;
    folder.Write("Fonts/Compact.TTF", playdata::MakeCompactFont(source, 0.5, "Compact Test Face"));
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    ASSERT_TRUE(RegisterFontFile(u"Fonts\\Compact.TTF"));

    const FontFaceLocation found = FindFontFace(u"Compact Test Face", false);
    EXPECT_EQ(found.source, FontFaceLocation::Registered);
    EXPECT_EQ(found.family, kxString(u"Compact Test Face"));
    const int32_t full = InkHeight(u"DejaVu Sans", u'H'), half = InkHeight(u"Compact Test Face", u'H');
    EXPECT_GE(full, 14);
    EXPECT_NEAR(half, full / 2, 1) << "the letters at half size";
    std::unique_ptr<kxFontRasteriser> compact = OpenFontRasteriser(u"Compact Test Face", 15, false);
    std::unique_ptr<kxFontRasteriser> book = OpenFontRasteriser(u"DejaVu Sans", 15, false);
    EXPECT_NEAR(compact->CharacterHeight(), book->CharacterHeight() / 2, 1) << "the cell shrinks with them";
}

TEST(HudFontTest, DamagedSourceOrScaleGivesNoFont)
{
    const std::vector<uint8_t> source = SourceFont();
    ASSERT_GT(source.size(), 64u);
    EXPECT_FALSE(playdata::MakeCompactFont(source, 0.75, "Face").empty());
    EXPECT_TRUE(playdata::MakeCompactFont(source, 0.0, "Face").empty());
    EXPECT_TRUE(playdata::MakeCompactFont(source, 1.5, "Face").empty());
    EXPECT_TRUE(playdata::MakeCompactFont({}, 0.75, "Face").empty());
    EXPECT_TRUE(playdata::MakeCompactFont({'K', 'X', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.75, "Face").empty());
    // A directory longer than the file, and a table that runs past its end.
    EXPECT_TRUE(playdata::MakeCompactFont(std::vector<uint8_t>(source.begin(), source.begin() + 40), 0.75, "Face")
                    .empty());
    std::vector<uint8_t> pastEnd = source;
    pastEnd[12 + 12] = 0x7F; // the first table's length
    EXPECT_TRUE(playdata::MakeCompactFont(pastEnd, 0.75, "Face").empty());
}

} // namespace
