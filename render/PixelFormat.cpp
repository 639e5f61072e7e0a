/*
 * Picks device formats and converts pixels between them on the CPU. The choosing half walks fixed
 * substitution tables and asks the caller's predicates, so it keeps no state. The converting half
 * meets in ConvertImage, which either copies rows unchanged or decodes the source rectangle to
 * packed 8-bit BGRA, resizes it when the sizes differ and encodes the result. Block formats pass
 * through arrays of 16 texels both ways, and the encoder builds its palettes with the decoder's
 * own functions, so the indices it picks refer to the colours a later decode produces.
 */
#include "render/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

DeviceFormat EngineToDeviceFormat(int32_t engineFormat)
{
    // The position in this table is the engine code, so entries must not be reordered. The range
    // check here and the loop in DeviceToEngineFormat both carry the last index, 12, and have to
    // grow with the table.
    static const DeviceFormat table[] = {
        DeviceFormat::A8R8G8B8,      DeviceFormat::X8R8G8B8,      DeviceFormat::R8G8B8, DeviceFormat::A8,
        DeviceFormat::DXT1,          DeviceFormat::DXT3,          DeviceFormat::DXT5,   DeviceFormat::R32F,
        DeviceFormat::A16B16G16R16F, DeviceFormat::A32B32G32R32F, DeviceFormat::D32,    DeviceFormat::D24S8,
        DeviceFormat::D16,
    };
    if (engineFormat < 0 || engineFormat > 12)
        return DeviceFormat::None;
    return table[engineFormat];
}

int32_t DeviceToEngineFormat(DeviceFormat format)
{
    // Searches the forward table instead of keeping a second one, so the two directions cannot
    // disagree. None, R5G6B5 and L8 are among the formats not in the table and give 13.
    for (int32_t code = 0; code <= 12; ++code)
    {
        if (EngineToDeviceFormat(code) == format)
            return code;
    }
    return 13;
}

bool IsCompressedFormat(DeviceFormat format)
{
    return format == DeviceFormat::DXT1 || format == DeviceFormat::DXT3 || format == DeviceFormat::DXT5;
}

bool IsDepthFormat(DeviceFormat format)
{
    return format == DeviceFormat::D32 || format == DeviceFormat::D24S8 || format == DeviceFormat::D16;
}

int32_t FormatUnitBytes(DeviceFormat format)
{
    switch (format)
    {
    case DeviceFormat::R8G8B8:
        return 3;
    case DeviceFormat::A8R8G8B8:
    case DeviceFormat::X8R8G8B8:
    case DeviceFormat::R32F:
    case DeviceFormat::D32:
    case DeviceFormat::D24S8:
        return 4;
    case DeviceFormat::R5G6B5:
    case DeviceFormat::A4R4G4B4:
    case DeviceFormat::L16:
    case DeviceFormat::R16F:
    case DeviceFormat::D16:
        return 2;
    case DeviceFormat::A8:
    case DeviceFormat::L8:
        return 1;
    case DeviceFormat::DXT1:
        return 8;
    case DeviceFormat::DXT3:
    case DeviceFormat::DXT5:
        return 16;
    case DeviceFormat::A16B16G16R16F:
        return 8;
    case DeviceFormat::A32B32G32R32F:
        return 16;
    case DeviceFormat::None:
        return 0;
    }
    return 0;
}

int32_t FormatRowPitch(DeviceFormat format, int32_t width)
{
    // Partial blocks round up: a DXT1 row 5 texels wide takes (5 + 3) / 4 = 2 blocks, or 16 bytes.
    // A compressed width of 0 still counts as one block, while an uncompressed one gives a pitch
    // of 0.
    if (IsCompressedFormat(format))
        return std::max(1, (width + 3) / 4) * FormatUnitBytes(format);
    return width * FormatUnitBytes(format);
}

int32_t FormatRowCount(DeviceFormat format, int32_t height)
{
    return IsCompressedFormat(format) ? std::max(1, (height + 3) / 4) : height;
}

int64_t FormatLevelBytes(DeviceFormat format, int32_t width, int32_t height)
{
    // Widened before multiplying: a 16384 x 16384 level of A32B32G32R32F has rows of 262144 bytes
    // and 4294967296 bytes in all, which does not fit in 32 bits.
    return static_cast<int64_t>(FormatRowPitch(format, width)) * FormatRowCount(format, height);
}

int32_t MipLevelSize(int32_t size, int32_t level)
{
    // A shift by 31 already takes every positive size to 0, and shifting by 32 or more is
    // undefined, so deep levels answer 1 directly. The level must not be negative. A size of 100
    // at level 3 gives 12.
    if (level >= 31)
        return 1;
    return std::max(1, size >> level);
}

int32_t FullMipChainLength(int32_t width, int32_t height)
{
    // Halves the larger side, rounding down as MipLevelSize does, until it reaches 1. A 5 x 3
    // image goes 5, 2, 1 and so has 3 levels; sizes of 0 count as 1.
    int32_t largest = std::max(1, std::max(width, height));
    int32_t levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

namespace
{

// One substitution row, with the candidates in order of preference. Rows with fewer than six leave
// the rest zero, which is DeviceFormat::None, and the search loops skip those entries.
struct FormatList
{
    DeviceFormat requested;
    DeviceFormat tried[6];
};

using F = DeviceFormat;
// A request without a row here, such as R5G6B5 or L8, is answered with None before the support
// predicate is asked anything.
const FormatList kTextureFallbacks[] = {
    {F::R8G8B8, {F::R8G8B8, F::X8R8G8B8, F::DXT1, F::DXT3, F::DXT5, F::R5G6B5}},
    {F::A8R8G8B8, {F::A8R8G8B8, F::DXT3, F::DXT5, F::A4R4G4B4, F::DXT1}},
    {F::X8R8G8B8, {F::X8R8G8B8, F::R8G8B8, F::DXT1, F::DXT3, F::DXT5, F::R5G6B5}},
    {F::A8, {F::L8, F::A8}},
    {F::D32, {F::D32, F::D24S8, F::D16}},
    {F::D24S8, {F::D24S8, F::D32, F::D16}},
    {F::D16, {F::D16, F::D24S8, F::D32}},
    {F::A16B16G16R16F, {F::A16B16G16R16F, F::A32B32G32R32F}},
    {F::R32F, {F::R32F, F::R16F, F::L16, F::L8, F::A8, F::A8R8G8B8}},
    {F::A32B32G32R32F, {F::A32B32G32R32F, F::A16B16G16R16F}},
    {F::DXT1, {F::DXT1, F::DXT3, F::DXT5, F::X8R8G8B8, F::R8G8B8, F::R5G6B5}},
    {F::DXT3, {F::DXT3, F::DXT5, F::A8R8G8B8, F::A4R4G4B4}},
    {F::DXT5, {F::DXT5, F::DXT3, F::A8R8G8B8, F::A4R4G4B4}},
};

// These orders repeat the depth rows of kTextureFallbacks. The tables are separate, so a change to
// one does not reach the other.
const FormatList kDepthFallbacks[] = {
    {F::D32, {F::D32, F::D24S8, F::D16}},
    {F::D24S8, {F::D24S8, F::D32, F::D16}},
    {F::D16, {F::D16, F::D24S8, F::D32}},
};

} // namespace

DeviceFormat ChooseTextureFormat(const FormatSupportQuery& supported, FormatUsage usage, DeviceFormat requested)
{
    for (const FormatList& list : kTextureFallbacks)
    {
        if (list.requested != requested)
            continue;
        for (DeviceFormat candidate : list.tried)
        {
            if (candidate != DeviceFormat::None && supported(usage, candidate))
                return candidate;
        }
        // A format has at most one row, so running out of candidates ends the search.
        return DeviceFormat::None;
    }
    return DeviceFormat::None;
}

DeviceFormat ChooseDepthFormat(const FormatSupportQuery& supported, const DepthMatchQuery& matches, DeviceFormat target,
                               DeviceFormat requested)
{
    for (const FormatList& list : kDepthFallbacks)
    {
        if (list.requested != requested)
            continue;
        for (DeviceFormat candidate : list.tried)
        {
            // The order of the tests matters: padding entries never reach the predicates, and the
            // match with the target is asked only for a depth format already known to be
            // supported.
            if (candidate != DeviceFormat::None && supported(FormatUsage::DepthStencil, candidate) &&
                matches(target, candidate))
                return candidate;
        }
        return DeviceFormat::None;
    }
    return DeviceFormat::None;
}

// --- CPU conversion ---------------------------------------------------------------------

namespace
{

uint8_t Expand5(uint32_t v)
{
    // The top bits are repeated in the low ones so that both ends of the range map exactly: 0
    // stays 0 and 31 becomes 248 | 7 = 255. A plain shift would leave full white at 248.
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t Expand6(uint32_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

uint16_t Pack565(const uint8_t* bgra)
{
    // Red goes into the top five bits, green into the middle six and blue into the low five. Low
    // bits are dropped, not rounded: a red of 200 is stored as 25, which Unpack565 turns back into
    // 206.
    return static_cast<uint16_t>(((bgra[2] >> 3) << 11) | ((bgra[1] >> 2) << 5) | (bgra[0] >> 3));
}

void Unpack565(uint16_t c, uint8_t* bgra)
{
    bgra[0] = Expand5(c & 31);
    bgra[1] = Expand6((c >> 5) & 63);
    bgra[2] = Expand5((c >> 11) & 31);
    bgra[3] = 255;
}

uint16_t ReadU16(const uint8_t* p)
{
    // Assembled byte by byte, so it works at odd addresses and gives the little-endian value on
    // any host.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

float HalfToFloat(uint16_t h)
{
    // Exponent 0 holds zero and the subnormals, in steps of 2^-24, and 31 holds infinity and NaN.
    // Otherwise | 1024 restores the implied leading one, and 25 is the bias of 15 plus the 10
    // mantissa bits. For 0x3C00 the exponent is 15, giving 1024 * 2^-10 = 1.
    uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
    return sign ? -value : value;
}

uint16_t FloatToHalf(float f)
{
    // Only values 0..1 come here (from 8-bit colour), which the normal range holds exactly enough.
    if (!(f > 0.0f))
        return 0;
    int exponent;
    float mantissa = std::frexp(f, &exponent); // f = mantissa * 2^exponent, mantissa in [0.5, 1)
    int biased = exponent - 1 + 15;
    // Values below 2^-14 would need a subnormal half and become 0. The smallest non-zero colour,
    // 1/255, gives a biased exponent of 7, well above that limit.
    if (biased <= 0)
        return 0;
    // Keeps the fraction after the implied one, in 1024ths. For 128/255 the biased exponent is 14
    // and the fraction rounds to 4; HalfToFloat reads that as 1028/2048, and UnitToByte gives 128
    // again.
    uint32_t bits = static_cast<uint32_t>(std::lround((mantissa * 2.0f - 1.0f) * 1024.0f));
    // Rounding can reach the next power of two: 0.9999 gives 1024, which no longer fits in ten
    // bits. The carry must be added to the exponent, because OR would lose it whenever the
    // exponent's lowest bit is already set.
    if (bits == 1024)
    {
        bits = 0;
        ++biased;
    }
    return static_cast<uint16_t>((biased << 10) | bits);
}

uint8_t UnitToByte(float v)
{
    // Clips values a byte cannot hold, so 1.5 and infinity become 255 and negatives become 0. The
    // rounding below brings every byte that was divided by 255 back to itself.
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Colour palette of a DXT colour block. threeColour chooses the DXT1 punch-through mode.
void ColourPalette(uint16_t c0, uint16_t c1, bool allowThreeColour, uint8_t palette[4][4])
{
    Unpack565(c0, palette[0]);
    Unpack565(c1, palette[1]);
    // The order of the stored colours is the mode switch. With c0 above c1 all four entries are
    // opaque, the last two lying at thirds: white and black give 170 and 85. Otherwise DXT1 gets
    // the midpoint as entry 2 and transparent black as entry 3. DXT3 and DXT5 store alpha
    // separately and pass false, so their order is ignored.
    if (c0 > c1 || !allowThreeColour)
    {
        for (int k = 0; k < 3; ++k)
        {
            palette[2][k] = static_cast<uint8_t>((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = static_cast<uint8_t>((palette[0][k] + 2 * palette[1][k]) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    }
    else
    {
        for (int k = 0; k < 3; ++k)
        {
            palette[2][k] = static_cast<uint8_t>((palette[0][k] + palette[1][k]) / 2);
            palette[3][k] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    }
}

void DecodeColourBlock(const uint8_t* block, bool dxt1, uint8_t out[16][4])
{
    uint8_t palette[4][4];
    ColourPalette(ReadU16(block), ReadU16(block + 2), dxt1, palette);
    // Texel 0 owns the lowest two bits and the texels follow row by row. The last byte is made
    // unsigned first, because shifting it by 24 could otherwise run into the sign bit of an int.
    uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i)
        std::memcpy(out[i], palette[(indices >> (2 * i)) & 3], 4);
}

void AlphaPalette5(uint8_t a0, uint8_t a1, uint8_t palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    // The order of the end points selects the mode here too. With a0 larger, six steps lie between
    // them: 255 and 0 give 218 as entry 2. Otherwise there are four steps, and the last two
    // entries are fixed at 0 and 255: 0 and 255 give 51 as entry 2.
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    }
    else
    {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

void DecodeBlock(DeviceFormat format, const uint8_t* block, uint8_t out[16][4])
{
    if (format == DeviceFormat::DXT1)
    {
        DecodeColourBlock(block, true, out);
        return;
    }
    // The colour half follows 8 bytes of alpha. Decoding it writes all four channels with alpha
    // 255, so it has to run before the alpha code below overwrites that channel.
    DecodeColourBlock(block + 8, false, out);
    if (format == DeviceFormat::DXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            // Two texels share a byte, the earlier one in the low nibble. Multiplying by 17
            // repeats the nibble, so 15 becomes 255.
            uint8_t nibble = static_cast<uint8_t>((block[i / 2] >> ((i & 1) * 4)) & 15);
            out[i][3] = static_cast<uint8_t>(nibble * 17);
        }
        return;
    }
    uint8_t palette[8];
    AlphaPalette5(block[0], block[1], palette);
    // Sixteen 3-bit indices fill the 6 bytes after the end points. They are gathered into one
    // number because some cross a byte boundary: texel 2 uses bits 6 to 8.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i][3] = palette[(bits >> (3 * i)) & 7];
}

int ColourDistance(const uint8_t* a, const uint8_t* b)
{
    int dr = a[2] - b[2], dg = a[1] - b[1], db = a[0] - b[0];
    return dr * dr + dg * dg + db * db;
}

void EncodeColourBlock(const uint8_t texels[16][4], bool dxt1, uint8_t* block)
{
    bool punchThrough = false;
    // The bounds start inverted, and the first texel counted puts them in order. If lo is still
    // above hi after the loop, no texel was opaque.
    uint8_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
    {
        // DXT1 can only store a texel as opaque or transparent, with the split at 128. The colour
        // of a transparent texel is left out of the bounds, so it does not pull the end points
        // away from what is visible.
        if (dxt1 && texels[i][3] < 128)
        {
            punchThrough = true;
            continue;
        }
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], texels[i][k]);
            hi[k] = std::max(hi[k], texels[i][k]);
        }
    }
    uint8_t hiColour[4] = {hi[0], hi[1], hi[2], 255}, loColour[4] = {lo[0], lo[1], lo[2], 255};
    uint16_t c0 = Pack565(hiColour), c1 = Pack565(loColour);
    if (lo[0] > hi[0]) // every texel transparent
        c0 = c1 = 0;
    // Puts the end points in the order that selects the wanted mode. A block with black, white and
    // one transparent texel stores 0 and then 65535, which ColourPalette reads as the three-colour
    // mode.
    if (punchThrough ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    if (!punchThrough && c0 == c1 && c0 > 0)
        --c1; // keep the four-colour mode so index 0 stays exact
    WriteU16(block, c0);
    WriteU16(block + 2, c1);
    uint8_t palette[4][4];
    ColourPalette(c0, c1, dxt1, palette);
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
    {
        int best = 0;
        if (punchThrough && texels[i][3] < 128)
        {
            best = 3;
        }
        else
        {
            int bestDistance = ColourDistance(texels[i], palette[0]);
            // Entry 3 is transparent in punch-through mode, so opaque texels may choose only among
            // the first three.
            for (int p = 1; p < (punchThrough ? 3 : 4); ++p)
            {
                int distance = ColourDistance(texels[i], palette[p]);
                // The strict comparison leaves ties on the lowest index. An opaque block whose end
                // points both pack to 0 gets the three-colour palette in DXT1, where all entries
                // are black; the tie keeps its texels on index 0 and away from the transparent
                // index 3.
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = p;
                }
            }
        }
        indices |= static_cast<uint32_t>(best) << (2 * i);
    }
    for (int i = 0; i < 4; ++i)
        block[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

void EncodeBlock(DeviceFormat format, const uint8_t texels[16][4], uint8_t* block)
{
    if (format == DeviceFormat::DXT1)
    {
        EncodeColourBlock(texels, true, block);
        return;
    }
    EncodeColourBlock(texels, false, block + 8);
    if (format == DeviceFormat::DXT3)
    {
        // The nibbles are ORed in below, so the bytes must start at zero. Only the high four bits
        // of alpha survive: 200 is stored as 12 and decodes as 204.
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i)
            block[i / 2] |= static_cast<uint8_t>((texels[i][3] >> 4) << ((i & 1) * 4));
        return;
    }
    uint8_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i)
    {
        a0 = std::max(a0, texels[i][3]);
        a1 = std::min(a1, texels[i][3]);
    }
    // Equal end points would select the mode with four steps. Moving one of them by 1 keeps a0
    // above a1 while the other stays exact: a uniform 100 stores 101 and 100 and uses index 1, and
    // a uniform 255 stores 255 and 254 and uses index 0.
    if (a0 == a1 && a0 < 255)
        ++a0;
    else if (a0 == a1)
        --a1;
    block[0] = a0;
    block[1] = a1;
    uint8_t palette[8];
    AlphaPalette5(a0, a1, palette);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        int best = 0, bestDistance = 256;
        for (int p = 0; p < 8; ++p)
        {
            int distance = std::abs(texels[i][3] - palette[p]);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = p;
            }
        }
        bits |= static_cast<uint64_t>(best) << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

bool CanDecodeFormat(DeviceFormat format)
{
    // A new DeviceFormat value counts as convertible as soon as it is added, unless IsDepthFormat
    // names it. It then needs a case in the switches of both DecodeToBgra and EncodeFromBgra,
    // which return false without one.
    return format != DeviceFormat::None && !IsDepthFormat(format);
}

bool CanEncodeFormat(DeviceFormat format)
{
    return CanDecodeFormat(format);
}

bool DecodeToBgra(DeviceFormat format, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  uint8_t* bgra)
{
    if (!CanDecodeFormat(format))
        return false;
    if (IsCompressedFormat(format))
    {
        const int32_t blockBytes = FormatUnitBytes(format);
        for (int32_t by = 0; by < FormatRowCount(format, height); ++by)
        {
            for (int32_t bx = 0; bx < std::max(1, (width + 3) / 4); ++bx)
            {
                uint8_t texels[16][4];
                DecodeBlock(format, pixels + by * pitch + bx * blockBytes, texels);
                for (int i = 0; i < 16; ++i)
                {
                    int32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks decode whole, but the output has room only for the real texels. A
                    // 5-texel row uses two blocks, and just one column of the second is kept.
                    if (x < width && y < height)
                        std::memcpy(bgra + (static_cast<size_t>(y) * width + x) * 4, texels[i], 4);
                }
            }
        }
        return true;
    }
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
        uint8_t* out = bgra + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, out += 4)
        {
            switch (format)
            {
            case DeviceFormat::A8R8G8B8:
                std::memcpy(out, row + x * 4, 4);
                break;
            case DeviceFormat::X8R8G8B8:
                std::memcpy(out, row + x * 4, 3);
                out[3] = 255;
                break;
            case DeviceFormat::R8G8B8:
                std::memcpy(out, row + x * 3, 3);
                out[3] = 255;
                break;
            case DeviceFormat::R5G6B5:
                Unpack565(ReadU16(row + x * 2), out);
                break;
            case DeviceFormat::A4R4G4B4: {
                uint16_t v = ReadU16(row + x * 2);
                out[0] = static_cast<uint8_t>((v & 15) * 17);
                out[1] = static_cast<uint8_t>(((v >> 4) & 15) * 17);
                out[2] = static_cast<uint8_t>(((v >> 8) & 15) * 17);
                out[3] = static_cast<uint8_t>(((v >> 12) & 15) * 17);
                break;
            }
            case DeviceFormat::A8:
                out[0] = out[1] = out[2] = 0;
                out[3] = row[x];
                break;
            case DeviceFormat::L8:
                out[0] = out[1] = out[2] = row[x];
                out[3] = 255;
                break;
            case DeviceFormat::L16:
                // The high byte of the little-endian value is taken and the low one dropped.
                out[0] = out[1] = out[2] = row[x * 2 + 1];
                out[3] = 255;
                break;
            case DeviceFormat::R16F:
                // Channels the format lacks read as full, so a red value of 0 decodes to opaque
                // cyan, not black.
                out[0] = out[1] = out[3] = 255;
                out[2] = UnitToByte(HalfToFloat(ReadU16(row + x * 2)));
                break;
            case DeviceFormat::R32F: {
                float r;
                std::memcpy(&r, row + x * 4, 4);
                out[0] = out[1] = out[3] = 255;
                out[2] = UnitToByte(r);
                break;
            }
            case DeviceFormat::A16B16G16R16F:
                // The stored order is R, G, B, A, so red and blue change places on the way into
                // BGRA.
                out[2] = UnitToByte(HalfToFloat(ReadU16(row + x * 8)));
                out[1] = UnitToByte(HalfToFloat(ReadU16(row + x * 8 + 2)));
                out[0] = UnitToByte(HalfToFloat(ReadU16(row + x * 8 + 4)));
                out[3] = UnitToByte(HalfToFloat(ReadU16(row + x * 8 + 6)));
                break;
            case DeviceFormat::A32B32G32R32F: {
                float rgba[4];
                std::memcpy(rgba, row + x * 16, 16);
                out[2] = UnitToByte(rgba[0]);
                out[1] = UnitToByte(rgba[1]);
                out[0] = UnitToByte(rgba[2]);
                out[3] = UnitToByte(rgba[3]);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

bool EncodeFromBgra(DeviceFormat format, const uint8_t* bgra, int32_t width, int32_t height, uint8_t* out,
                    int32_t pitch)
{
    if (!CanEncodeFormat(format))
        return false;
    if (IsCompressedFormat(format))
    {
        const int32_t blockBytes = FormatUnitBytes(format);
        for (int32_t by = 0; by < FormatRowCount(format, height); ++by)
        {
            for (int32_t bx = 0; bx < std::max(1, (width + 3) / 4); ++bx)
            {
                uint8_t texels[16][4];
                for (int i = 0; i < 16; ++i)
                {
                    // Texels past the edge of a small level repeat the last real one.
                    int32_t x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
                    // Filling the overhang with real texels keeps invented colours out of the
                    // block's end points. The clamp needs a width and height of at least 1.
                    std::memcpy(texels[i], bgra + (static_cast<size_t>(y) * width + x) * 4, 4);
                }
                EncodeBlock(format, texels, out + by * pitch + bx * blockBytes);
            }
        }
        return true;
    }
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = bgra + static_cast<size_t>(y) * width * 4;
        uint8_t* row = out + static_cast<size_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x, in += 4)
        {
            // Scaled to 0..1 for the luminance and float cases; the other cases work on the bytes
            // directly.
            const float r = in[2] / 255.0f, g = in[1] / 255.0f, b = in[0] / 255.0f, a = in[3] / 255.0f;
            switch (format)
            {
            case DeviceFormat::A8R8G8B8:
                std::memcpy(row + x * 4, in, 4);
                break;
            case DeviceFormat::X8R8G8B8:
                std::memcpy(row + x * 4, in, 3);
                row[x * 4 + 3] = 255;
                break;
            case DeviceFormat::R8G8B8:
                std::memcpy(row + x * 3, in, 3);
                break;
            case DeviceFormat::R5G6B5:
                WriteU16(row + x * 2, Pack565(in));
                break;
            case DeviceFormat::A4R4G4B4:
                WriteU16(row + x * 2, static_cast<uint16_t>(((in[3] >> 4) << 12) | ((in[2] >> 4) << 8) |
                                                            ((in[1] >> 4) << 4) | (in[0] >> 4)));
                break;
            case DeviceFormat::A8:
                row[x] = in[3];
                break;
            case DeviceFormat::L8:
            case DeviceFormat::L16: {
                // The weights add up to 1, so white stays 255; pure green gives 0.7154 * 255,
                // rounded to 182.
                uint8_t l = UnitToByte(0.2125f * r + 0.7154f * g + 0.0721f * b);
                // Multiplying by 257 repeats the byte in both halves of the word: 182 becomes
                // 46774 and 255 becomes 65535. The decoder's high byte then returns the same
                // luminance.
                if (format == DeviceFormat::L8)
                    row[x] = l;
                else
                    WriteU16(row + x * 2, static_cast<uint16_t>(l * 257));
                break;
            }
            case DeviceFormat::R16F:
                WriteU16(row + x * 2, FloatToHalf(r));
                break;
            case DeviceFormat::R32F:
                std::memcpy(row + x * 4, &r, 4);
                break;
            case DeviceFormat::A16B16G16R16F:
                WriteU16(row + x * 8, FloatToHalf(r));
                WriteU16(row + x * 8 + 2, FloatToHalf(g));
                WriteU16(row + x * 8 + 4, FloatToHalf(b));
                WriteU16(row + x * 8 + 6, FloatToHalf(a));
                break;
            case DeviceFormat::A32B32G32R32F: {
                const float rgba[4] = {r, g, b, a};
                std::memcpy(row + x * 16, rgba, 16);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

void ResizeBgra(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* target, int32_t targetWidth,
                int32_t targetHeight)
{
    for (int32_t ty = 0; ty < targetHeight; ++ty)
    {
        // Each box ends where the next begins, so shrinking neither skips nor repeats a source
        // row: 5 rows into 2 gives rows 0-1 and 2-4. The product is taken in 64 bits to avoid
        // overflow.
        int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(ty) * sourceHeight / targetHeight);
        // When enlarging, start and end can coincide, as for target row 0 of 2 rows into 4. One
        // row is then forced, which also keeps the divisor below from being 0. It stays inside the
        // source because y0 is always below sourceHeight.
        int32_t y1 = std::max(y0 + 1, static_cast<int32_t>(static_cast<int64_t>(ty + 1) * sourceHeight / targetHeight));
        for (int32_t tx = 0; tx < targetWidth; ++tx)
        {
            int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(tx) * sourceWidth / targetWidth);
            int32_t x1 =
                std::max(x0 + 1, static_cast<int32_t>(static_cast<int64_t>(tx + 1) * sourceWidth / targetWidth));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int32_t y = y0; y < y1; ++y)
            {
                for (int32_t x = x0; x < x1; ++x)
                {
                    for (int k = 0; k < 4; ++k)
                        sum[k] += source[(static_cast<size_t>(y) * sourceWidth + x) * 4 + k];
                }
            }
            const uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            // Adding half the count rounds to the nearest value: a sum of 3 over 2 texels gives (3
            // + 1) / 2 = 2.
            for (int k = 0; k < 4; ++k)
                target[(static_cast<size_t>(ty) * targetWidth + tx) * 4 + k] =
                    static_cast<uint8_t>((sum[k] + count / 2) / count);
        }
    }
}

bool ConvertImage(DeviceFormat sourceFormat, const uint8_t* source, int32_t sourcePitch, int32_t left, int32_t top,
                  int32_t sourceWidth, int32_t sourceHeight, DeviceFormat targetFormat, uint8_t* target,
                  int32_t targetPitch, int32_t targetWidth, int32_t targetHeight)
{
    // ResizeBgra divides by the target size and EncodeFromBgra clamps to size - 1, so empty
    // rectangles have to stop here.
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    const uint8_t* origin;
    // Steps in whole blocks: a left of 8 in DXT1 skips 2 blocks, or 16 bytes. The division drops
    // any remainder, so a left of 6 would start at texel 4.
    if (IsCompressedFormat(sourceFormat))
        origin = source + static_cast<size_t>(top / 4) * sourcePitch +
                 static_cast<size_t>(left / 4) * FormatUnitBytes(sourceFormat);
    else
        origin =
            source + static_cast<size_t>(top) * sourcePitch + static_cast<size_t>(left) * FormatUnitBytes(sourceFormat);

    // Stands before the decode check so that depth formats, which have no conversion, can still be
    // copied. It also spares wider formats the loss of passing through 8 bits. Only the tight row
    // is written, leaving any padding in the target pitch untouched. The two images must not
    // overlap, as memcpy requires.
    if (sourceFormat == targetFormat && sourceWidth == targetWidth && sourceHeight == targetHeight)
    {
        const int32_t rowBytes = FormatRowPitch(sourceFormat, sourceWidth);
        for (int32_t row = 0; row < FormatRowCount(sourceFormat, sourceHeight); ++row)
            std::memcpy(target + static_cast<size_t>(row) * targetPitch,
                        origin + static_cast<size_t>(row) * sourcePitch, rowBytes);
        return true;
    }
    if (!CanDecodeFormat(sourceFormat) || !CanEncodeFormat(targetFormat))
        return false;
    // Holds just the rectangle, without the source pitch, which is the layout both ResizeBgra and
    // EncodeFromBgra expect.
    std::vector<uint8_t> decoded(static_cast<size_t>(sourceWidth) * sourceHeight * 4);
    if (!DecodeToBgra(sourceFormat, origin, sourcePitch, sourceWidth, sourceHeight, decoded.data()))
        return false;
    if (sourceWidth != targetWidth || sourceHeight != targetHeight)
    {
        std::vector<uint8_t> resized(static_cast<size_t>(targetWidth) * targetHeight * 4);
        ResizeBgra(decoded.data(), sourceWidth, sourceHeight, resized.data(), targetWidth, targetHeight);
        // After the swap decoded has the target size in either case, and the full-size image is
        // freed at the end of this block.
        decoded.swap(resized);
    }
    return EncodeFromBgra(targetFormat, decoded.data(), targetWidth, targetHeight, target, targetPitch);
}
