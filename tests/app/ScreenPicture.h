// Pictures of what the program showed, for the tests that run it as a player would: a frame read
// back from the video device or the engine's screenshot file, and counts of its pixels by colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// A picture as rows of 0xAARRGGBB, row 0 at the top.
struct Picture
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

inline int32_t Red(uint32_t pixel)
{
    return static_cast<int32_t>((pixel >> 16) & 0xFF);
}
inline int32_t Green(uint32_t pixel)
{
    return static_cast<int32_t>((pixel >> 8) & 0xFF);
}
inline int32_t Blue(uint32_t pixel)
{
    return static_cast<int32_t>(pixel & 0xFF);
}
inline bool IsWhite(uint32_t pixel)
{
    return Red(pixel) > 0xC0 && Green(pixel) > 0xC0 && Blue(pixel) > 0xC0;
}

// Writes the picture as "<name>.ppm" into the folder the environment variable `folderVariable`
// names, for a person to look at; nothing when it is not set or the picture is empty.
inline void KeepPicture(const char* folderVariable, const Picture& picture, const std::string& name)
{
    const char* folder = std::getenv(folderVariable);
    if (!folder || picture.pixels.empty())
        return;
    std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    file << "P6 " << picture.width << " " << picture.height << " 255\n";
    for (uint32_t p : picture.pixels)
        file << static_cast<char>(Red(p)) << static_cast<char>(Green(p)) << static_cast<char>(Blue(p));
}

// The engine's screenshot: an uncompressed 32-bit TGA as a standard reader takes it, rows from the
// bottom unless the descriptor's origin bit (0x20) says the first row is the top. An empty
// picture when the bytes are no such file.
inline Picture ReadScreenshot(const std::vector<uint8_t>& bytes)
{
    Picture picture;
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32)
        return picture;
    const bool topFirst = (bytes[17] & 0x20) != 0;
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
            const size_t fileRow = static_cast<size_t>(topFirst ? row : picture.height - 1 - row);
            const uint8_t* p = &bytes[18 + (fileRow * picture.width + x) * 4];
            picture.pixels[static_cast<size_t>(row) * picture.width + x] =
                p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
    }
    return picture;
}
