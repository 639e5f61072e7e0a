/*
 * Computes the memory layout of texture images and supplies the parts of kxTexture that do not
 * depend on a backend. Rows are copied by locking a band of a level, converting into it and
 * unlocking. An animated texture answers through its current frame, picked in one place.
 */
#include "render/Texture.h"

#include "render/PixelFormat.h"

int32_t TextureFormatBitsPerPixel(int32_t format)
{
    switch (format)
    {
    case kxFormat_A8R8G8B8:
    case kxFormat_X8R8G8B8:
        return 32;
    case kxFormat_R8G8B8:
        return 24;
    case kxFormat_A8:
        return 8;
    // A DXT1 block holds 4 x 4 texels in 8 bytes, so a row of blocks takes 2 bytes per texel of
    // width: 64 texels give 128 bytes, or 16 blocks.
    case kxFormat_DXT1:
        return 16;
    case kxFormat_DXT3:
    case kxFormat_DXT5:
        return 32;
    default:
        return 0;
    }
}

int32_t TextureRowPitch(int32_t format, int32_t width)
{
    int32_t pitch = static_cast<int32_t>(static_cast<int64_t>(width) * TextureFormatBitsPerPixel(format) / 8);
    // A level 2 texels wide computes to 4 bytes but still occupies one whole block of 8.
    if (format == kxFormat_DXT1 && pitch < 8)
        return 8;
    if ((format == kxFormat_DXT3 || format == kxFormat_DXT5) && pitch < 16)
        return 16;
    return pitch;
}

kxTexture::~kxTexture() = default;

void kxTexture::CopyRowsFromImage(int32_t level, int32_t top, int32_t rows, const TextureImage& image, int32_t format)
{
    const int32_t width = MipLevelSize(TruncateToInt(GetWidth()), level);
    const TextureLock lock = Lock(TextureRect{0, top, width, top + rows}, level);
    if (!lock.pixels || !image.pixels)
        return;
    ConvertImage(EngineToDeviceFormat(format), static_cast<const uint8_t*>(image.pixels), image.pitch, 0, 0, width,
                 rows, EngineToDeviceFormat(GetFormat()), static_cast<uint8_t*>(lock.pixels), lock.pitch, width, rows);
    Unlock(level);
}

kxTexture* kxAnimatedTexture::Current() const
{
    // Null also covers an empty frame list, where index 0 is already out of range; the size
    // getters then answer 0 and GetFormat answers kxFormat_Other.
    if (currentFrame < 0 || currentFrame >= static_cast<int32_t>(frames.size()))
        return nullptr;
    return frames[static_cast<size_t>(currentFrame)];
}

kxTexture* kxAnimatedTexture::GetTexture()
{
    kxTexture* frame = Current();
    return frame ? frame->GetTexture() : nullptr;
}

float kxAnimatedTexture::GetWidth()
{
    kxTexture* frame = Current();
    return frame ? frame->GetWidth() : 0.0f;
}

float kxAnimatedTexture::GetHeight()
{
    kxTexture* frame = Current();
    return frame ? frame->GetHeight() : 0.0f;
}

float kxAnimatedTexture::GetImageWidth()
{
    kxTexture* frame = Current();
    return frame ? frame->GetImageWidth() : 0.0f;
}

float kxAnimatedTexture::GetImageHeight()
{
    kxTexture* frame = Current();
    return frame ? frame->GetImageHeight() : 0.0f;
}

int32_t kxAnimatedTexture::GetFormat()
{
    kxTexture* frame = Current();
    return frame ? frame->GetFormat() : kxFormat_Other;
}

kxFloatRect GetTextureRect(kxTexture& texture)
{
    return {0.0f, 0.0f, texture.GetImageWidth(), texture.GetImageHeight()};
}
