// Formats, substitution tables, CPU conversions, gamma ramp and primitive counts: no device.
#include "render/PixelFormat.h"
#include "render/Texture.h"
#include "render/Video.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// Calls the format tables, format choosers, pixel converters and two small arithmetic helpers with
// literal inputs and compares the results with literal numbers. The tests share no state and can
// run in any order. The choosers take their support queries as callables, so a lambda plays the
// adapter and decides what is available. Conversions are checked by encoding from BGRA bytes and
// decoding back, which makes the expected bytes show exactly what a format loses.
TEST(PixelFormatTest, EngineAndDeviceTablesRoundTrip)
{
    for (int32_t code = 0; code <= 12; ++code)
        EXPECT_EQ(DeviceToEngineFormat(EngineToDeviceFormat(code)), code) << code;
    // 13 is the answer for a device format without an engine code, such as L8 or R5G6B5. It has no
    // way back: 13 and negative codes both map to None.
    EXPECT_EQ(EngineToDeviceFormat(13), DeviceFormat::None);
    EXPECT_EQ(EngineToDeviceFormat(-1), DeviceFormat::None);
    EXPECT_EQ(DeviceToEngineFormat(DeviceFormat::L8), 13);
    EXPECT_EQ(DeviceToEngineFormat(DeviceFormat::R5G6B5), 13);
}

TEST(PixelFormatTest, RowPitchesFollowBitsPerPixel)
{
    // Block formats count 4 x 4 blocks: 64 texels are 16 blocks, at 8 bytes for DXT1 (128) and 16
    // for DXT5 (256).
    EXPECT_EQ(TextureRowPitch(kxFormat_DXT1, 64), 128);
    EXPECT_EQ(TextureRowPitch(kxFormat_DXT5, 64), 256);
    // Plain rows are packed without padding: 10 texels of 3 bytes give 30, not 32.
    EXPECT_EQ(TextureRowPitch(kxFormat_R8G8B8, 10), 30);
    EXPECT_EQ(TextureRowPitch(kxFormat_A8R8G8B8, 10), 40);
    EXPECT_EQ(TextureFormatBitsPerPixel(kxFormat_R32F), 0);
    // A level narrower than one block still holds a whole block per row.
    EXPECT_EQ(TextureRowPitch(kxFormat_DXT1, 2), 8);
    EXPECT_EQ(FormatLevelBytes(DeviceFormat::DXT1, 1, 1), 8);
    // The height rounds up to whole blocks as well: 6 rows need 2 block rows, so 2 x 2 blocks of
    // 16 bytes make 64.
    EXPECT_EQ(FormatLevelBytes(DeviceFormat::DXT3, 8, 6), 2 * 2 * 16);
}

TEST(PixelFormatTest, TextureSubstitutionTakesFirstSupported)
{
    struct Case
    {
        DeviceFormat requested;
        std::set<DeviceFormat> available;
        DeviceFormat expected;
    };
    using F = DeviceFormat;
    // The order tried belongs to the requested format and need not begin with it: A8 yields L8
    // when both exist. DXT1 prefers DXT3 to DXT5 and drops to R5G6B5 without either. With nothing
    // available the answer is None.
    const Case cases[] = {
        {F::DXT1, {F::DXT1, F::DXT3}, F::DXT1},
        {F::DXT1, {F::DXT3, F::DXT5}, F::DXT3},
        {F::DXT1, {F::R5G6B5}, F::R5G6B5},
        {F::A8, {F::L8, F::A8}, F::L8},
        {F::A8, {F::A8}, F::A8},
        {F::R32F, {F::A8R8G8B8}, F::A8R8G8B8},
        {F::R8G8B8, {F::X8R8G8B8}, F::X8R8G8B8},
        {F::DXT5, {F::A4R4G4B4}, F::A4R4G4B4},
        {F::A8R8G8B8, {}, F::None},
        {F::R16F, {F::R16F}, F::None}, // not requestable
    };
    for (const Case& c : cases)
    {
        // The usage is ignored here, so these cases depend on the format alone.
        auto supported = [&](FormatUsage, DeviceFormat f) { return c.available.count(f) > 0; };
        EXPECT_EQ(ChooseTextureFormat(supported, FormatUsage::Texture, c.requested), c.expected)
            << static_cast<int>(c.requested);
    }
}

TEST(PixelFormatTest, DepthFallbackNeedsSupportAndMatch)
{
    using F = DeviceFormat;
    // Refuses other usages too, so a chooser asking with the wrong usage would end with None.
    auto noD32 = [](FormatUsage usage, DeviceFormat f) { return usage == FormatUsage::DepthStencil && f != F::D32; };
    auto always = [](DeviceFormat, DeviceFormat) { return true; };
    EXPECT_EQ(ChooseDepthFormat(noD32, always, F::A8R8G8B8, F::D32), F::D24S8);
    EXPECT_EQ(ChooseDepthFormat(noD32, always, F::A8R8G8B8, F::D16), F::D16);
    auto only16 = [](DeviceFormat, DeviceFormat depth) { return depth == F::D16; };
    // D24S8 is supported but does not match the colour format, so the search must go on to D16.
    EXPECT_EQ(ChooseDepthFormat(noD32, only16, F::A8R8G8B8, F::D24S8), F::D16);
    // The lambda would accept A8 as a depth format, so None has to come from the chooser itself.
    EXPECT_EQ(ChooseDepthFormat(noD32, always, F::A8R8G8B8, F::A8), F::None);
}

TEST(PixelFormatTest, PlainFormatsConvertThroughBgra)
{
    // Two texels: opaque orange and half-transparent blue, as BGRA bytes.
    const std::vector<uint8_t> bgra = {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80};
    struct Case
    {
        DeviceFormat format;
        std::vector<uint8_t> expected; // after encode and decode
    };
    // Formats without alpha bring 0x80 back as 0xFF. A8 loses the colours, which return as 0.
    // A4R4G4B4 keeps four bits: 0x80 becomes 8 and widens to 0x88.
    const Case cases[] = {
        {DeviceFormat::A8R8G8B8, {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}},
        {DeviceFormat::X8R8G8B8, {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
        {DeviceFormat::R8G8B8, {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
        {DeviceFormat::A8, {0, 0, 0, 0xFF, 0, 0, 0, 0x80}},
        {DeviceFormat::A4R4G4B4, {0x00, 0x88, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x88}},
    };
    for (const Case& c : cases)
    {
        // The picture is one row high, so the row pitch is also the size of the whole buffer.
        std::vector<uint8_t> encoded(static_cast<size_t>(FormatRowPitch(c.format, 2)));
        ASSERT_TRUE(EncodeFromBgra(c.format, bgra.data(), 2, 1, encoded.data(), FormatRowPitch(c.format, 2)));
        std::vector<uint8_t> decoded(8);
        ASSERT_TRUE(DecodeToBgra(c.format, encoded.data(), FormatRowPitch(c.format, 2), 2, 1, decoded.data()));
        EXPECT_EQ(decoded, c.expected) << static_cast<int>(c.format);
    }
}

TEST(PixelFormatTest, DxtBlocksKeepTwoColourPictures)
{
    // An 8 x 8 picture of red and white 4 x 4 squares, with alpha 255 / 0 for DXT1's
    // punch-through and 255 / 136 for DXT3 and DXT5.
    for (DeviceFormat format : {DeviceFormat::DXT1, DeviceFormat::DXT3, DeviceFormat::DXT5})
    {
        // 136 is 8 x 17, a value that DXT3's four-bit alpha holds exactly.
        const uint8_t lowAlpha = format == DeviceFormat::DXT1 ? 0 : 136;
        std::vector<uint8_t> bgra(8 * 8 * 4);
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                uint8_t* texel = &bgra[(y * 8 + x) * 4];
                // The squares line up with the 4 x 4 blocks, so each block has one colour and one
                // alpha. The top left square is white.
                const bool red = ((x / 4) + (y / 4)) & 1;
                texel[0] = red ? 0 : 255;
                texel[1] = red ? 0 : 255;
                texel[2] = 255;
                texel[3] = red ? 255 : lowAlpha;
            }
        }
        const int32_t pitch = FormatRowPitch(format, 8);
        std::vector<uint8_t> blocks(static_cast<size_t>(FormatLevelBytes(format, 8, 8)));
        ASSERT_TRUE(EncodeFromBgra(format, bgra.data(), 8, 8, blocks.data(), pitch));
        std::vector<uint8_t> decoded(bgra.size());
        ASSERT_TRUE(DecodeToBgra(format, blocks.data(), pitch, 8, 8, decoded.data()));
        for (size_t i = 0; i < bgra.size(); ++i)
        {
            // Finds the alpha byte of the texel that byte i belongs to: for i = 6 it is 6 - 2 + 3
            // = 7.
            if (format == DeviceFormat::DXT1 && bgra[i - i % 4 + 3] == 0)
                continue; // transparent texels decode as transparent black
            // Block colours are stored with five or six bits per channel, hence the tolerance.
            EXPECT_NEAR(decoded[i], bgra[i], 8) << "format " << static_cast<int>(format) << " byte " << i;
        }
    }
}

TEST(PixelFormatTest, ConvertImageScalesTheRectangleToTheLevel)
{
    // A 4 x 2 RGB image whose right half is white; convert its right 2 x 2 into a 1 x 1 level.
    std::vector<uint8_t> image(4 * 2 * 3, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            std::fill_n(&image[(y * 4 + x) * 3], 3, 255);
    uint8_t texel[4] = {};
    // Starting at column 0 instead of 2 would read black and give 0. The source has no alpha, so
    // the level must come out opaque.
    ASSERT_TRUE(
        ConvertImage(DeviceFormat::R8G8B8, image.data(), 12, 2, 0, 2, 2, DeviceFormat::A8R8G8B8, texel, 4, 1, 1));
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[3], 255);
}

TEST(VideoMathTest, GammaRampCases)
{
    uint16_t ramp[256];
    ComputeGammaRamp(0.0f, 0.25f, ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[63], 0);
    EXPECT_EQ(ramp[64], 0);
    // Between entries 64 and 192 the ramp climbs 512 per entry: (191 - 64) x 512 = 65024. One more
    // step would be 65536, which does not fit 16 bits, so it ends at 65535.
    EXPECT_EQ(ramp[191], 65024);
    EXPECT_EQ(ramp[192], 65535);
    EXPECT_EQ(ramp[255], 65535);

    ComputeGammaRamp(0.5f, 0.6f, ramp);
    // Half of 65535 truncates to 32767. Here the ramp has no slope: it jumps to full between 102
    // and 103, around (1 - 0.6) x 256 = 102.4.
    EXPECT_EQ(ramp[0], 32767);
    EXPECT_EQ(ramp[102], 32767);
    EXPECT_EQ(ramp[103], 65535);
    EXPECT_EQ(ramp[255], 65535);
}

TEST(VideoMathTest, PrimitiveCounts)
{
    // Vertices that complete no primitive are dropped: 5 make 2 lines, 7 make 2 triangles. Strips
    // and fans lose one or two vertices to the start, and the count stops at 0 instead of going
    // negative. Types 0 and 7 give 0.
    const struct
    {
        int32_t type, n, expected;
    } cases[] = {{kxPrim_PointList, 5, 5},
                 {kxPrim_LineList, 5, 2},
                 {kxPrim_LineStrip, 5, 4},
                 {kxPrim_TriangleList, 7, 2},
                 {kxPrim_TriangleStrip, 2, 0},
                 {kxPrim_TriangleFan, 5, 3},
                 {0, 9, 0},
                 {7, 9, 0},
                 {kxPrim_LineStrip, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PrimitiveCount(c.type, c.n), c.expected) << c.type << " " << c.n;
}
