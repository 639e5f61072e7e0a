// Canvas: a picture painted by code for the sample data: fills, gradients, frames and a small
// block font. The menus' and the select screen's pictures are painted with it, the same bytes
// every time.
#pragma once

#include "tools/texturemaker/TextureWriter.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace datamaker
{

struct Canvas
{
    TextureWriterImage image;

    Canvas(int32_t width, int32_t height, uint32_t argb) : image(SolidImage(width, height, argb)) {}

    void Put(int32_t x, int32_t y, uint32_t argb)
    {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return;
        uint8_t* pixel = &image.bgra[(static_cast<size_t>(y) * image.width + x) * 4];
        pixel[0] = static_cast<uint8_t>(argb);
        pixel[1] = static_cast<uint8_t>(argb >> 8);
        pixel[2] = static_cast<uint8_t>(argb >> 16);
        pixel[3] = static_cast<uint8_t>(argb >> 24);
    }

    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb)
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Put(x, y, argb);
    }

    // Rows blend from the top colour to the bottom one.
    void VerticalGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t top, uint32_t bottom)
    {
        for (int32_t y = y0; y < y1; ++y)
        {
            const float t = y1 - y0 > 1 ? static_cast<float>(y - y0) / static_cast<float>(y1 - y0 - 1) : 0.0f;
            uint32_t argb = 0;
            for (int32_t shift = 0; shift < 32; shift += 8)
            {
                const float a = static_cast<float>((top >> shift) & 0xFF);
                const float b = static_cast<float>((bottom >> shift) & 0xFF);
                argb |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
            }
            for (int32_t x = x0; x < x1; ++x)
                Put(x, y, argb);
        }
    }

    // Block letters (A-Z, 0-9 and a few signs; others leave a gap) of scale x scale pixels
    // from the top-left corner; returns the width.
    int32_t Text(const std::string& text, int32_t x, int32_t y, int32_t scale, uint32_t argb);

    static int32_t TextWidth(const std::string& text, int32_t scale)
    {
        return static_cast<int32_t>(text.size()) * 6 * scale - scale;
    }

    void CentredText(const std::string& text, int32_t y, int32_t scale, uint32_t argb)
    {
        Text(text, (image.width - TextWidth(text, scale)) / 2, y, scale, argb);
    }

    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t argb)
    {
        Fill(x0, y0, x1, y0 + width, argb);
        Fill(x0, y1 - width, x1, y1, argb);
        Fill(x0, y0, x0 + width, y1, argb);
        Fill(x1 - width, y0, x1, y1, argb);
    }
};

} // namespace datamaker
