// The glyph outline worked out the long way, as the font once made it: every covered pixel
// visits every pixel within the radius with a square root each. The font tests and the font
// benchmark hold OutlineGlyphImage (render/FontAtlas.h) to it, pixel for pixel.
#pragma once

#include "render/FontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// Recolours a glyph by its coverage and spreads an outline from its covered pixels into the empty
// ones around them. Coverage is read from the untouched image while results go to a second buffer,
// which replaces the pixels at the end. Where several covered pixels reach one empty pixel the
// strongest alpha stays, so the visiting order doesn't matter.
inline void OutlineGlyphImageByEveryNeighbour(GlyphImage& image, float radius, const kxColour& textColour,
                                              const kxColour& outlineColour)
{
    const int32_t width = image.width, height = image.height;
    uint32_t ramp[256];
    for (int32_t i = 0; i < 256; ++i)
    {
        kxColour entry = kxColour::Lerp(outlineColour, textColour, static_cast<float>(i) / 255.0f);
        entry.a = 1.0f;
        ramp[i] = entry.ToARGB();
    }
    const uint32_t outlineRgb = outlineColour.ToARGB() & 0x00FFFFFFu;
    const int32_t reach = static_cast<int32_t>(std::ceil(std::fabs(radius)));
    const float radiusSquared = radius * radius;

    // Writing in place would make fresh outline pixels count as covered and spread further.
    std::vector<uint32_t> outlined(image.pixels.size(), 0u);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t a = image.Alpha(x, y);
            if (a == 0)
                continue;
            outlined[static_cast<size_t>(y) * width + x] = ramp[a];
            for (int32_t dy = -reach; dy <= reach; ++dy)
            {
                const int32_t py = y + dy;
                if (py < 0 || py >= height)
                    continue;
                for (int32_t dx = -reach; dx <= reach; ++dx)
                {
                    const int32_t px = x + dx;
                    const float distanceSquared = static_cast<float>(dx * dx + dy * dy);
                    // The bounds tests come first, so Alpha is asked only about pixels inside the
                    // image.
                    if (px < 0 || px >= width || distanceSquared > radiusSquared || image.Alpha(px, py) != 0)
                        continue;
                    uint32_t& target = outlined[static_cast<size_t>(py) * width + px];
                    const uint32_t current = target >> 24;
                    if (current == 255)
                        continue;
                    const float falloff = Clamp(radius - std::sqrt(distanceSquared), 0.0f, 1.0f);
                    // With radius 1.5, distance 1 and a = 128, falloff 0.5 gives 127, then 127 *
                    // 128 / 255 = 63.
                    const uint32_t edge = static_cast<uint32_t>(TruncateToInt(falloff * 255.0f)) * a / 255u;
                    // At exactly the radius the alpha added is 0, yet the pixel still takes the
                    // outline's RGB, unlike unreached pixels, which stay 0.
                    target = outlineRgb | (std::max(current, edge) << 24);
                }
            }
        }
    }
    image.pixels = std::move(outlined);
}
