// The engine's screenshots read back for the shipped-program tests: a picture as rows of
// 0xAARRGGBB, row 0 at the top, with counting over rectangles and the colour channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScreenshotPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // How many pixels of the rectangle [x0, x1) x [y0, y1) pass the test.
    template <typename Test>
    int32_t Count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Test test) const
    {
        int32_t count = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                count += test(At(x, y)) ? 1 : 0;
        return count;
    }
};

inline int32_t Red(uint32_t p)
{
    return static_cast<int32_t>((p >> 16) & 0xFF);
}
inline int32_t Green(uint32_t p)
{
    return static_cast<int32_t>((p >> 8) & 0xFF);
}
inline int32_t Blue(uint32_t p)
{
    return static_cast<int32_t>(p & 0xFF);
}
inline bool IsWhite(uint32_t p)
{
    return Red(p) > 0xC0 && Green(p) > 0xC0 && Blue(p) > 0xC0;
}

// An uncompressed 32-bit TGA, rows from the bottom; an empty picture for anything else.
inline ScreenshotPicture ReadScreenshot(const std::vector<uint8_t>& bytes)
{
    ScreenshotPicture picture;
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32)
        return picture;
    picture.width = bytes[12] | (bytes[13] << 8);
    picture.height = bytes[14] | (bytes[15] << 8);
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    if (bytes.size() < 18 + count * 4)
        return {};
    picture.pixels.resize(count);
    for (int32_t row = 0; row < picture.height; ++row)
    {
        for (int32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = &bytes[18 + (static_cast<size_t>(picture.height - 1 - row) * picture.width + x) * 4];
            picture.pixels[static_cast<size_t>(row) * picture.width + x] =
                p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
    }
    return picture;
}
