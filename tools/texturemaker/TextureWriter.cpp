/*
 * Turns a BGRA picture held in memory into a ".KXT" texture: a header, then the mip levels from
 * largest to smallest, each encoded to the chosen device format. WriteTextureFile does this on a
 * stream the caller supplies, and MakeTextureFile runs it over a memory stream. Every smaller
 * level is halved from the unencoded pixels of the level before, so DXT losses do not add up down
 * the chain.
 */
#include "tools/texturemaker/TextureWriter.h"

#include "engine/files/Stream.h"
#include "render/PixelFormat.h"
#include "render/Texture.h"
#include "render/TextureFile.h"

#include <algorithm>

TextureWriterImage HalveImage(const TextureWriterImage& image)
{
    TextureWriterImage half;
    // Integer division drops the odd texel, so 5 x 1 becomes 2 x 1; without the floor of 1 a long
    // thin picture would reach height 0 with levels still to make.
    half.width = std::max(1, image.width / 2);
    half.height = std::max(1, image.height / 2);
    half.bgra.resize(static_cast<size_t>(half.width) * half.height * 4);
    ResizeBgra(image.bgra.data(), image.width, image.height, half.bgra.data(), half.width, half.height);
    return half;
}

bool WriteTextureFile(kxWriteStream& stream, const TextureWriterImage& image, const TextureWriterOptions& options)
{
    const int32_t engineFormat = KxtFormatToEngine(options.fileFormat);
    // All checks come before the header, so a refused picture leaves the stream untouched.
    if (engineFormat < 0 || image.width <= 0 || image.height <= 0 ||
        image.bgra.size() != static_cast<size_t>(image.width) * image.height * 4)
        return false;
    const DeviceFormat format = EngineToDeviceFormat(engineFormat);
    const int32_t fullChain = FullMipChainLength(image.width, image.height);
    const int32_t levels = options.levels <= 0 ? fullChain : std::min(options.levels, fullChain);

    KxtHeader header;
    header.lodBias = options.lodBias;
    header.pictureWidth = options.pictureWidth > 0 ? options.pictureWidth : image.width;
    header.pictureHeight = options.pictureHeight > 0 ? options.pictureHeight : image.height;
    header.format = options.fileFormat;
    header.levelCount = levels;
    header.width = image.width;
    header.height = image.height;
    header.Write(stream);

    TextureWriterImage level = image;
    for (int32_t i = 0; i < levels; ++i)
    {
        const int32_t pitch = FormatRowPitch(format, level.width);
        std::vector<uint8_t> bytes(static_cast<size_t>(FormatLevelBytes(format, level.width, level.height)));
        EncodeFromBgra(format, level.bgra.data(), level.width, level.height, bytes.data(), pitch);
        stream.WriteInt32(static_cast<int32_t>(bytes.size()));
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The header holds the first level's size; each later level's size goes just before its
        // byte count, and nothing follows the last level's bytes.
        if (i + 1 < levels)
        {
            level = HalveImage(level);
            stream.WriteInt32(level.width);
            stream.WriteInt32(level.height);
        }
    }
    return true;
}

std::vector<uint8_t> MakeTextureFile(const TextureWriterImage& image, const TextureWriterOptions& options)
{
    kxMemoryWriteStream stream;
    // A refused picture comes back as an empty vector.
    if (!WriteTextureFile(stream, image, options))
        return {};
    return stream.Bytes();
}

namespace
{

void PutTexel(TextureWriterImage& image, int32_t x, int32_t y, uint32_t argb)
{
    uint8_t* texel = &image.bgra[(static_cast<size_t>(y) * image.width + x) * 4];
    // Lowest byte first gives the BGRA order: 0xFF3060D0 is stored as D0 60 30 FF.
    texel[0] = static_cast<uint8_t>(argb);
    texel[1] = static_cast<uint8_t>(argb >> 8);
    texel[2] = static_cast<uint8_t>(argb >> 16);
    texel[3] = static_cast<uint8_t>(argb >> 24);
}

} // namespace

TextureWriterImage SolidImage(int32_t width, int32_t height, uint32_t argb)
{
    return CheckerImage(width, height, std::max(width, height), argb, argb);
}

TextureWriterImage CheckerImage(int32_t width, int32_t height, int32_t cell, uint32_t argbA, uint32_t argbB)
{
    TextureWriterImage image;
    image.width = width;
    image.height = height;
    image.bgra.resize(static_cast<size_t>(width) * height * 4);
    // A cell of 0 would divide by zero below.
    cell = std::max(1, cell);
    for (int32_t y = 0; y < height; ++y)
    {
        // The parity of the cell's column plus row picks the colour: with cell 8, texel (8, 0)
        // gives 1 and argbB, (8, 8) gives 2 and argbA.
        for (int32_t x = 0; x < width; ++x)
            PutTexel(image, x, y, ((x / cell + y / cell) & 1) ? argbB : argbA);
    }
    return image;
}
