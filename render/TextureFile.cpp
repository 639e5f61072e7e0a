/*
 * Moves KXT textures between files and the video device, and supplies a generated fallback
 * picture. Loading runs in stages: magic, version and frame count, the rest of the header, a size
 * check over all levels, creation of the texture, then the levels in order. Each stage relies on
 * the limits proved by the one before, so their order matters. The stream is read strictly
 * forwards, which is why unused fields still have to be consumed. RegisterTextureLoaders puts the
 * file loader into the texture factory, while the checkerboard loader is reached through its own
 * getter.
 */
#include "render/TextureFile.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "render/PixelFormat.h"
#include "render/Video.h"

#include <algorithm>
#include <memory>
#include <vector>

// The -1 result is what Load tests as a negative format, so engine formats stored in files must
// stay non-negative.
int32_t KxtFormatToEngine(uint8_t code)
{
    switch (code)
    {
    case kxKxt_A8R8G8B8:
        return kxFormat_A8R8G8B8;
    case kxKxt_R8G8B8:
        return kxFormat_R8G8B8;
    case kxKxt_DXT1:
        return kxFormat_DXT1;
    case kxKxt_DXT3:
        return kxFormat_DXT3;
    case kxKxt_DXT5:
        return kxFormat_DXT5;
    default:
        return -1;
    }
}

// Finds the code by running each known one through KxtFormatToEngine, so the two directions cannot
// disagree. A new format needs both a case there and an entry in this list. When nothing matches,
// *code is left untouched.
bool EngineToKxtFormat(int32_t engineFormat, uint8_t* code)
{
    for (uint8_t candidate : {kxKxt_A8R8G8B8, kxKxt_R8G8B8, kxKxt_DXT1, kxKxt_DXT3, kxKxt_DXT5})
    {
        if (KxtFormatToEngine(candidate) == engineFormat)
        {
            *code = candidate;
            return true;
        }
    }
    return false;
}

// Expects the magic to have been consumed already, by ReadKX2Magic in Load.
void KxtHeader::ReadStart(kxStream& stream)
{
    version = stream.ReadInt32();
    frameCount = stream.ReadInt32();
}

// Continues exactly where ReadStart stopped. The 33 bytes read here, the 8 of ReadStart and the 3
// of the magic put the first level's byte size at offset 44.
void KxtHeader::ReadRest(kxStream& stream)
{
    lodBias = stream.ReadFloat();
    stream.Skip(4);
    pictureWidth = stream.ReadInt32();
    pictureHeight = stream.ReadInt32();
    stream.ReadInt32();
    // The format takes one byte, so the integers after it are unaligned in the file; the header is
    // therefore read field by field and not as one block.
    format = stream.ReadByte();
    levelCount = stream.ReadInt32();
    width = stream.ReadInt32();
    height = stream.ReadInt32();
}

// Must keep the same order and widths as ReadStart and ReadRest, with zeros in the two unused
// places. The levels are left for the caller to write after it.
void KxtHeader::Write(kxWriteStream& stream) const
{
    WriteKX2Magic(stream);
    stream.WriteInt32(version);
    stream.WriteInt32(frameCount);
    stream.WriteFloat(lodBias);
    stream.WriteInt32(0);
    stream.WriteInt32(pictureWidth);
    stream.WriteInt32(pictureHeight);
    stream.WriteInt32(0);
    stream.WriteByte(format);
    stream.WriteInt32(levelCount);
    stream.WriteInt32(width);
    stream.WriteInt32(height);
}

namespace
{

bool IsPowerOfTwo(int32_t value)
{
    // A power of two has a single bit set, so subtracting 1 clears it and sets all lower ones: 64
    // & 63 is 0, while 96 & 95 is 64. The first test keeps out zero and negative values.
    return value > 0 && (value & (value - 1)) == 0;
}

bool InRange(int32_t value)
{
    return value >= 1 && value <= kMaxTextureFileSize;
}

// Reads `rows` rows of rowBytes each into memory rows pitch bytes apart.
void ReadRows(kxStream& stream, uint8_t* target, int32_t pitch, int32_t rowBytes, int32_t rows)
{
    // The pitch may be larger than the row, and the gap is left untouched: with 15-byte rows and a
    // pitch of 16, row 2 starts at byte 32.
    for (int32_t row = 0; row < rows; ++row)
        stream.ReadBytes(target + static_cast<size_t>(row) * pitch, rowBytes);
}

// Fills level `level` of the texture from the stream; false when the file is damaged.
bool ReadLevel(kxStream& stream, kxTexture* texture, int32_t level, int32_t engineFormat, int32_t levelWidth,
               int32_t levelHeight)
{
    const DeviceFormat fileFormat = EngineToDeviceFormat(engineFormat);
    const int32_t byteSize = stream.ReadInt32();
    const int64_t expected = FormatLevelBytes(fileFormat, levelWidth, levelHeight);
    // The stored size has to equal the computed one before anything is locked or allocated, so a
    // negative or inflated size ends here and the buffer below stays bounded.
    if (byteSize != expected || !stream.CheckCount(byteSize, 1))
        return false;

    const TextureRect rect{0, 0, levelWidth, levelHeight};
    const int32_t rowBytes = FormatRowPitch(fileFormat, levelWidth);
    // In the DXT formats a row is a row of 4 x 4 blocks, so a level 16 texels high has 4 rows.
    const int32_t rows = FormatRowCount(fileFormat, levelHeight);
    if (texture->GetFormat() == engineFormat)
    {
        TextureLock lock = texture->Lock(rect, level);
        if (!lock.pixels || lock.pitch < rowBytes)
        {
            // Steps over the level's bytes so that the stream stands at the next level's
            // dimensions.
            stream.Skip(byteSize);
            return !stream.Failed();
        }
        ReadRows(stream, static_cast<uint8_t*>(lock.pixels), lock.pitch, rowBytes, rows);
        texture->Unlock(level);
    }
    else
    {
        // The texture holds another format than the file, so the level is read whole and
        // CopyFromImage is told the file's format along with the pixels.
        std::vector<uint8_t> buffer(static_cast<size_t>(byteSize), 0);
        stream.ReadBytes(buffer.data(), byteSize);
        texture->CopyFromImage(rect, level, {buffer.data(), TextureRowPitch(engineFormat, levelWidth)}, engineFormat);
    }
    return !stream.Failed();
}

// What follows level 0's size in a file: every level's byte count and bytes, and the next
// level's width and height between them.
int64_t PixelBytesOfAllLevels(const KxtHeader& header, int32_t engineFormat)
{
    // For a 4 x 4 32-bit texture with 3 levels the pixels take 64 + 16 + 4 bytes, the three byte
    // counts 12 and the two size pairs 16, 112 in all. The sum is 64-bit so that adding up large
    // levels cannot overflow.
    const DeviceFormat fileFormat = EngineToDeviceFormat(engineFormat);
    int64_t total = 0;
    for (int32_t level = 0; level < header.levelCount; ++level)
    {
        total +=
            4 + FormatLevelBytes(fileFormat, MipLevelSize(header.width, level), MipLevelSize(header.height, level));
        if (level + 1 < header.levelCount)
            total += 8;
    }
    return total;
}

} // namespace

kxKxtTextureLoader::kxKxtTextureLoader()
{
    extensions.Append(kxString(".KXT"));
    // The mission select screen's pictures carry their own extension but are the same files.
    extensions.Append(kxString(".DCT"));
}

kxTexture* kxKxtTextureLoader::Load(const kxString& path, kxVideo* video)
{
    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (stream->GetSize() < 10 || !ReadKX2Magic(*stream))
    {
        kxLog::Print("%s is not a valid texture", path);
        return nullptr;
    }
    KxtHeader header;
    header.ReadStart(*stream);
    // Checked before ReadRest, since the layout of the remaining fields is known for this version
    // only.
    if (header.version != 2)
    {
        kxLog::Print("%s is not a valid texture", path);
        return nullptr;
    }
    if (header.frameCount != 1)
    {
        kxLog::Warning("Multiframe texture %s is not supported", path);
        return nullptr;
    }
    header.ReadRest(*stream);
    const int32_t engineFormat = KxtFormatToEngine(header.format);
    // The tests run left to right, so FullMipChainLength sees only edges from 1 to 8192. Its
    // result in turn limits the level loops: a full chain for 8192 has 14 levels.
    if (engineFormat < 0 || stream->Failed() || !InRange(header.pictureWidth) || !InRange(header.pictureHeight) ||
        !InRange(header.width) || !InRange(header.height) || header.levelCount < 1 ||
        header.levelCount > FullMipChainLength(header.width, header.height))
    {
        kxLog::Print("%s is not a valid texture", path);
        return nullptr;
    }

    // The texture is made only once the file is known to hold every level: its size bounds
    // what it can deliver, so a short file cannot have a large texture made for it.
    if (!stream->CheckCount(PixelBytesOfAllLevels(header, engineFormat), 1))
    {
        kxLog::Print("%s is not a valid texture", path);
        return nullptr;
    }

    TextureDesc desc;
    desc.format = engineFormat;
    desc.kind = kxTexture_2D;
    desc.imageWidth = header.pictureWidth;
    desc.imageHeight = header.pictureHeight;
    desc.width = header.width;
    desc.height = header.height;
    desc.levels = header.levelCount;
    kxTexture* texture = video->CreateTexture(desc);
    if (!texture)
        return nullptr;
    texture->SetName(path);
    texture->SetLodBias(header.lodBias);
    // Sizes such as 640 x 480 get clamped addressing and no mipmapping, the conditions under which
    // hardware with limited support accepts textures that are not powers of two.
    if (!IsPowerOfTwo(header.width) || !IsPowerOfTwo(header.height))
    {
        texture->SetAddressU(kxAddress_Clamp);
        texture->SetAddressV(kxAddress_Clamp);
        texture->SetMipmapping(false);
    }

    // Every level's size follows from level 0; the sizes the file repeats between levels must
    // agree with it, so no level can be written outside the texture.
    for (int32_t level = 0; level < header.levelCount; ++level)
    {
        const int32_t levelWidth = MipLevelSize(header.width, level);
        const int32_t levelHeight = MipLevelSize(header.height, level);
        bool intact = ReadLevel(*stream, texture, level, engineFormat, levelWidth, levelHeight);
        // The last level has no size pair after it, matching the sum in PixelBytesOfAllLevels.
        // After a 256 x 64 level 0 the file must say 128 x 32.
        if (intact && level + 1 < header.levelCount)
        {
            const int32_t nextWidth = stream->ReadInt32();
            const int32_t nextHeight = stream->ReadInt32();
            intact = nextWidth == MipLevelSize(header.width, level + 1) &&
                     nextHeight == MipLevelSize(header.height, level + 1) && !stream->Failed();
        }
        if (!intact)
        {
            kxLog::Print("%s is not a valid texture", path);
            // The texture still belongs to this function here, so a partly filled one is deleted
            // and never reaches the caller.
            delete texture;
            return nullptr;
        }
    }
    return texture;
}

kxCheckerboardTextureLoader::kxCheckerboardTextureLoader()
{
    extensions.Append(kxString(""));
}

// Ignores the path, so the same picture comes back whatever was asked for. It returns null only
// when the device cannot create the texture.
kxTexture* kxCheckerboardTextureLoader::Load(const kxString&, kxVideo* video)
{
    constexpr int32_t kSize = 64;
    TextureDesc desc;
    desc.format = kxFormat_R8G8B8;
    desc.kind = kxTexture_2D;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = kSize;
    desc.levels = 1;
    kxTexture* texture = video->CreateTexture(desc);
    if (!texture)
        return nullptr;
    std::vector<uint8_t> image(static_cast<size_t>(kSize) * kSize * 3);
    for (int32_t i = 0; i < kSize; ++i)
    {
        for (int32_t j = 0; j < kSize; ++j)
        {
            // The parity of row plus column alternates between neighbours, giving squares of one
            // texel: (0, 1) is white and (1, 1) black again.
            const uint8_t value = ((i + j) & 1) ? 255 : 0;
            // All three channels get the same byte, so their order does not matter.
            std::fill_n(&image[(static_cast<size_t>(i) * kSize + j) * 3], 3, value);
        }
    }
    texture->CopyFromImage({0, 0, kSize, kSize}, 0, {image.data(), kSize * 3}, kxFormat_R8G8B8);
    return texture;
}

// The loader is built on the first call and lives until the program ends, so the reference may be
// kept.
kxCheckerboardTextureLoader& GetCheckerboardLoader()
{
    static kxCheckerboardTextureLoader loader;
    return loader;
}

void RegisterTextureLoaders()
{
    // The factory stores only the address, so the loader must be static to outlive this call.
    static kxKxtTextureLoader loader;
    std::vector<kxResourceLoader*>& loaders = GetTextureFactory().loaders;
    if (std::find(loaders.begin(), loaders.end(), &loader) == loaders.end())
        loaders.push_back(&loader);
}
