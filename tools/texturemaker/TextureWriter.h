// Writes ".KXT" texture files from BGRA pictures: plain 32-bit and 24-bit levels, or DXT1,
// DXT3 and DXT5 blocks, with a mip chain made by halving.
//
// Used by the tests (fixtures) and by the sample-data build. The writer produces what the
// engine's reader accepts; tests that need damaged files change the bytes afterwards.
#pragma once

#include <cstdint>
#include <vector>

class kxWriteStream;

struct TextureWriterImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra; // width x height x 4 bytes, row 0 at the top
};

struct TextureWriterOptions
{
    uint8_t fileFormat = 0; // kxKxtFormat: 0 ARGB32, 5 RGB24, 8 DXT1, 9 DXT3, 10 DXT5
    int32_t levels = 1;     // 0 = the full chain
    float lodBias = 0.0f;
    // Picture size recorded in the header; 0 = the image size.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
};

// Halves an image (box filter); a side of 1 stays 1.
TextureWriterImage HalveImage(const TextureWriterImage& image);

// Writes the whole file; false for a format the file cannot hold or an empty image.
bool WriteTextureFile(kxWriteStream& stream, const TextureWriterImage& image, const TextureWriterOptions& options);
// The same into memory.
std::vector<uint8_t> MakeTextureFile(const TextureWriterImage& image, const TextureWriterOptions& options);

// A solid image, and a two-colour checkerboard of square cells.
TextureWriterImage SolidImage(int32_t width, int32_t height, uint32_t argb);
TextureWriterImage CheckerImage(int32_t width, int32_t height, int32_t cell, uint32_t argbA, uint32_t argbB);
