// kxTexture: every image the renderer samples or renders into, and the engine pixel formats.
//
// A kxTexture is a light front object over pixels that live in a device resource: several
// fronts may share one loaded image, each with its own sampler settings (address modes,
// filters, LOD bias), which the device applies whenever it binds the front to a stage. Fronts
// made by kxVideo::CreateTexture belong to the caller, who deletes them; fronts handed out
// by kxVideo::LoadTexture also leave the video device's texture cache when deleted.
//
// The one thing to know: row 0 of every level is the TOP row of the picture (texture
// coordinate v = 0), on every backend, and Lock returns a tightly packed copy of the
// rectangle (for DXT formats one row of 4 x 4 blocks per pitch), never device memory.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

// Engine pixel formats: the format field of TextureDesc and the answer of GetFormat.
enum kxTextureFormat : int32_t
{
    kxFormat_A8R8G8B8 = 0, // 32-bit ARGB, bytes B, G, R, A in memory
    kxFormat_X8R8G8B8 = 1, // 32-bit RGB, alpha ignored
    kxFormat_R8G8B8 = 2,   // 24-bit RGB, bytes B, G, R
    kxFormat_A8 = 3,       // 8-bit alpha
    kxFormat_DXT1 = 4,
    kxFormat_DXT3 = 5,
    kxFormat_DXT5 = 6,
    kxFormat_R32F = 7,
    kxFormat_A16B16G16R16F = 8,
    kxFormat_A32B32G32R32F = 9,
    kxFormat_D32 = 10,
    kxFormat_D24S8 = 11,
    kxFormat_D16 = 12,
    kxFormat_Other = 13, // any other device format (GetFormat only)
};

// Texture kinds (the kind field of every texture).
enum kxTextureKind : int32_t
{
    kxTexture_2D = 0,
    kxTexture_Cube = 1,
    kxTexture_Volume = 2,
    kxTexture_CubeFace = 3,
    kxTexture_VolumeSlice = 4,
    kxTexture_RenderSurface = 5,
};

// Address modes and filters keep the numbers callers and data files use.
enum kxTextureAddress : int32_t
{
    kxAddress_Wrap = 1,
    kxAddress_Mirror = 2,
    kxAddress_Clamp = 3,
    kxAddress_Border = 4,
    kxAddress_MirrorOnce = 5,
};

enum kxTextureFilter : int32_t
{
    kxFilter_None = 0,
    kxFilter_Point = 1,
    kxFilter_Linear = 2,
};

// Bits per pixel from which row pitches are computed: pitch = width x value / 8. For DXT it
// gives one row of 4 x 4 blocks per texel column; 0 for formats 7 and above.
int32_t TextureFormatBitsPerPixel(int32_t format);

// The row pitch of an image of the given width in memory, as the loaders compute it, but never
// less than one 4 x 4 block for the DXT formats (levels narrower than 4 texels).
int32_t TextureRowPitch(int32_t format, int32_t width);

struct TextureRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// An image in memory handed to CopyFromImage.
struct TextureImage
{
    const void* pixels = nullptr;
    int32_t pitch = 0;
};

// What Lock returns: null pixels when nothing could be locked.
struct TextureLock
{
    void* pixels = nullptr;
    int32_t pitch = 0;
};

struct TextureSize
{
    float width = 0.0f, height = 0.0f;
};

class kxTexture
{
public:
    kxTexture() = default;
    kxTexture(const kxTexture&) = delete;
    kxTexture& operator=(const kxTexture&) = delete;
    virtual ~kxTexture();

    // The texture to bind: itself, or the current frame of an animated texture.
    virtual kxTexture* GetTexture() { return this; }
    // Allocated size.
    virtual float GetWidth() { return 0.0f; }
    virtual float GetHeight() { return 0.0f; }
    virtual TextureSize GetSize() { return {GetWidth(), GetHeight()}; }
    // Size of the picture inside the allocation.
    virtual float GetImageWidth() { return 0.0f; }
    virtual float GetImageHeight() { return 0.0f; }
    virtual TextureSize GetImageSize() { return {GetImageWidth(), GetImageHeight()}; }
    virtual int32_t GetLevelCount() { return 1; }
    virtual void SetAddressU(int32_t) {}
    virtual void SetAddressV(int32_t) {}
    virtual void SetAddressW(int32_t) {}
    virtual void SetMipmapping(bool) {}
    virtual void SetLodBias(float) {}
    virtual void PreLoad() {}
    virtual void SetFiltering(bool) {}
    virtual int32_t GetFormat() = 0;
    virtual TextureLock Lock(const TextureRect&, int32_t /*level*/) { return {}; }
    virtual void Unlock(int32_t /*level*/) {}
    // Converts the rectangle of the image, in the given engine format, into the whole level.
    virtual void CopyFromImage(const TextureRect&, int32_t /*level*/, const TextureImage&, int32_t /*format*/) {}
    // Converts the image, rows of the level's whole width in the given engine format, into the
    // level's rows top .. top + rows - 1 and leaves the others as they are. Through Lock here;
    // a backend that can write rows without reading them first does so.
    virtual void CopyRowsFromImage(int32_t level, int32_t top, int32_t rows, const TextureImage& image, int32_t format);
    virtual kxTexture* Clone() { return this; }
    virtual bool IsValid() { return true; }
    // A cube texture's face 0..5 as a render surface (+X, -X, +Y, -Y, +Z, -Z); none for other
    // kinds.
    virtual kxTexture* GetFace(int32_t index)
    {
        (void)index;
        return nullptr;
    }

    int32_t GetKind() const { return m_kind; }
    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }

protected:
    int32_t m_kind = kxTexture_2D;
    kxString m_name;
};

// Sampler settings every device front carries; applied by the device at each bind.
struct TextureSampler
{
    int32_t addressU = kxAddress_Wrap;
    int32_t addressV = kxAddress_Wrap;
    int32_t addressW = kxAddress_Wrap;
    int32_t minFilter = kxFilter_Linear;
    int32_t magFilter = kxFilter_Linear;
    int32_t mipFilter = kxFilter_Linear;
    // Stored already shifted: a caller's bias of 0 is kept as -1.5.
    float lodBias = -1.5f;
    int32_t maxAnisotropy = 1;

    void SetMipmapping(bool on) { mipFilter = on ? kxFilter_Linear : kxFilter_None; }
    void SetFiltering(bool on) { minFilter = magFilter = on ? kxFilter_Linear : kxFilter_Point; }
    void SetLodBias(float value) { lodBias = value - 1.5f; }
};

// A multi-frame texture: forwards its sizes, format and binding to the current frame.
// The frames are not owned; the classes that play the animation advance the index and time.
class kxAnimatedTexture : public kxTexture
{
public:
    kxTexture* GetTexture() override;
    float GetWidth() override;
    float GetHeight() override;
    float GetImageWidth() override;
    float GetImageHeight() override;
    int32_t GetFormat() override;

    std::vector<kxTexture*> frames;
    int32_t currentFrame = 0;
    float elapsed = 0.0f;
    float framesPerSecond = 30.0f;

private:
    kxTexture* Current() const;
};

// The picture a texture holds as a float rectangle: {0, 0, image width, image height}.
kxFloatRect GetTextureRect(kxTexture& texture);
