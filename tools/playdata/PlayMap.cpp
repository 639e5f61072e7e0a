#include "tools/playdata/PlayMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace playdata
{
namespace
{

// The map bake's clear colour, blue, where nothing was drawn.
constexpr uint32_t kBakeClear = 0x0000FFu;
// Sub-samples of the bake per picture pixel, each way.
constexpr int32_t kSamples = 8;

int32_t Channel(uint32_t argb, int32_t shift)
{
    return static_cast<int32_t>((argb >> shift) & 0xFFu);
}

// The largest difference of the red, green and blue channels.
int32_t Difference(uint32_t p, uint32_t q)
{
    int32_t largest = 0;
    for (int32_t shift : {0, 8, 16})
        largest = std::max(largest, std::abs(Channel(p, shift) - Channel(q, shift)));
    return largest;
}

bool IsClear(uint32_t argb)
{
    return (argb & 0xFFFFFFu) == kBakeClear;
}

} // namespace

uint32_t BakePixelAt(const TopDownBake& bake, const MapPoint& point)
{
    // Columns run along z from the box's high z, rows along x from its high x.
    const float column = (1.0f - point.b) * 0.5f * static_cast<float>(bake.width);
    const float row = (1.0f - point.a) * 0.5f * static_cast<float>(bake.height);
    const int32_t c = std::clamp(static_cast<int32_t>(std::floor(column)), 0, bake.width - 1);
    const int32_t r = std::clamp(static_cast<int32_t>(std::floor(row)), 0, bake.height - 1);
    return bake.pixels[static_cast<size_t>(r) * static_cast<size_t>(bake.width) + static_cast<size_t>(c)];
}

TextureWriterImage MinimapFromBake(const TopDownBake& bake, const std::vector<MapPoint>& streetPoints)
{
    TextureWriterImage image;
    if (bake.width <= 0 || bake.height <= 0 ||
        bake.pixels.size() != static_cast<size_t>(bake.width) * static_cast<size_t>(bake.height))
        return image;

    // The streets' colour: the middle of what the bake shows along the road graph, per channel,
    // and how far the street pixels stray from it (the asphalt's pattern, the fog).
    std::array<std::vector<int32_t>, 3> channels;
    std::vector<uint32_t> street;
    for (const MapPoint& point : streetPoints)
    {
        const uint32_t p = BakePixelAt(bake, point);
        if (IsClear(p))
            continue;
        street.push_back(p);
        for (int32_t i = 0; i < 3; ++i)
            channels[static_cast<size_t>(i)].push_back(Channel(p, 8 * i));
    }
    if (street.empty())
        return image;
    uint32_t reference = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        std::vector<int32_t>& values = channels[static_cast<size_t>(i)];
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        reference |= static_cast<uint32_t>(values[values.size() / 2]) << (8 * i);
    }
    // A street point may fall on a car or a lamp; the spread is that of the nearest nine tenths.
    std::vector<int32_t> spreads;
    for (uint32_t p : street)
        spreads.push_back(Difference(p, reference));
    std::sort(spreads.begin(), spreads.end());
    const int32_t tolerance = spreads[spreads.size() * 9 / 10] + 10;

    image.width = image.height = kMinimapSize;
    image.bgra.resize(static_cast<size_t>(kMinimapSize) * kMinimapSize * 4);
    const float step = 2.0f / static_cast<float>(kMinimapSize);
    for (int32_t v = 0; v < kMinimapSize; ++v)
    {
        for (int32_t u = 0; u < kMinimapSize; ++u)
        {
            int32_t streets = 0, outside = 0, blocks = 0;
            int32_t sum[3] = {0, 0, 0};
            for (int32_t j = 0; j < kSamples; ++j)
            {
                for (int32_t i = 0; i < kSamples; ++i)
                {
                    // Pixel u covers a from -1 + u step to -1 + (u + 1) step; row v covers b
                    // from 1 - v step downwards.
                    const MapPoint point{-1.0f + step * (static_cast<float>(u) + (i + 0.5f) / kSamples),
                                         1.0f - step * (static_cast<float>(v) + (j + 0.5f) / kSamples)};
                    const uint32_t p = BakePixelAt(bake, point);
                    if (IsClear(p))
                        ++outside;
                    else if (Difference(p, reference) <= tolerance)
                        ++streets;
                    else
                    {
                        ++blocks;
                        for (int32_t c = 0; c < 3; ++c)
                            sum[c] += Channel(p, 8 * c);
                    }
                }
            }
            uint32_t colour = kMapOutside;
            if (streets >= blocks && streets >= outside)
                colour = kMapStreet;
            else if (blocks >= outside)
            {
                // The blocks' own colour at about half its brightness, so that even the lightest
                // roof stays well below the streets' grey.
                colour = 0xFF000000u;
                for (int32_t c = 0; c < 3; ++c)
                    colour |= static_cast<uint32_t>(0x10 + sum[c] / blocks * 2 / 5) << (8 * c);
            }
            uint8_t* pixel = &image.bgra[(static_cast<size_t>(v) * kMinimapSize + static_cast<size_t>(u)) * 4];
            pixel[0] = static_cast<uint8_t>(colour);
            pixel[1] = static_cast<uint8_t>(colour >> 8);
            pixel[2] = static_cast<uint8_t>(colour >> 16);
            pixel[3] = 0xFF;
        }
    }
    return image;
}

} // namespace playdata
