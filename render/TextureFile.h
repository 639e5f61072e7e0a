// The ".KXT" texture file: its header record, its reader (the texture loader the video
// device registers with the "TextureFactory"; it reads ".dct" pictures too, which are the same
// files under another extension) and the checkerboard fallback loader.
//
// Layout (little-endian): "KX2", int32 version 2, int32 frame count 1, float LOD bias, 4 unused
// bytes, int32 picture width and height, an unused int32, a format byte (0 32-bit ARGB,
// 5 24-bit RGB, 8 DXT1, 9 DXT3, 10 DXT5), int32 level count, int32 width and height of level 0;
// then per level an int32 byte size and the bytes, each level but the last followed by the
// int32 width and height of the next one. Row 0 is the top of the picture.
//
// The one thing to know: the reader trusts nothing in the file. Sizes are bounded, every level
// must be exactly as large as the level of the texture it fills (which follows from level 0)
// and must fit in what is left of the file; a file that breaks a rule logs
// "%s is not a valid texture" and yields no texture, so callers fall back to the checkerboard.
#pragma once

#include "engine/core/String.h"
#include "engine/files/ResourceFactory.h"

#include <cstdint>

class kxStream;
class kxWriteStream;
class kxTexture;
class kxVideo;

// Largest level-0 or picture edge a file may declare.
constexpr int32_t kMaxTextureFileSize = 8192;

enum kxKxtFormat : uint8_t
{
    kxKxt_A8R8G8B8 = 0,
    kxKxt_R8G8B8 = 5,
    kxKxt_DXT1 = 8,
    kxKxt_DXT3 = 9,
    kxKxt_DXT5 = 10,
};

// File format code to engine format; -1 for a code the format does not know.
int32_t KxtFormatToEngine(uint8_t code);
// Engine format to file format code; false for formats a file cannot hold.
bool EngineToKxtFormat(int32_t engineFormat, uint8_t* code);

// The fields after the "KX2" magic, up to the first level's byte size.
struct KxtHeader
{
    int32_t version = 2;
    int32_t frameCount = 1;
    float lodBias = 0.0f;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    uint8_t format = kxKxt_A8R8G8B8;
    int32_t levelCount = 1;
    int32_t width = 0; // level 0
    int32_t height = 0;

    // Reads version and frame count only (the caller checks them before going on).
    void ReadStart(kxStream& stream);
    // Reads the rest, from the LOD bias to the level-0 height.
    void ReadRest(kxStream& stream);
    // Writes the magic and every field.
    void Write(kxWriteStream& stream) const;
};

class kxTextureLoader : public kxResourceLoader
{
public:
    // A new texture for the file, or null when it cannot be read (logged).
    virtual kxTexture* Load(const kxString& path, kxVideo* video) = 0;
};

class kxKxtTextureLoader : public kxTextureLoader
{
public:
    kxKxtTextureLoader();
    kxTexture* Load(const kxString& path, kxVideo* video) override;
};

// Always makes the 64 x 64 black and white checkerboard (texel (0, 0) black).
class kxCheckerboardTextureLoader : public kxTextureLoader
{
public:
    kxCheckerboardTextureLoader();
    kxTexture* Load(const kxString& path, kxVideo* video) override;
};

kxCheckerboardTextureLoader& GetCheckerboardLoader();
// Appends the .KXT loader to the "TextureFactory" once (later calls do nothing).
void RegisterTextureLoaders();
