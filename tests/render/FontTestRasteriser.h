// A font rasteriser with fixed metrics for the font and overlay tests, installed for the life of
// a FixedFontMetrics object: every cell is `height` pixels high, advances come from a table
// (default 9 pixels), and each glyph is drawn as a solid block of its advance x height.
#pragma once

#include "render/FontRasteriser.h"

#include <map>
#include <memory>

class FixedMetricsRasteriser : public kxFontRasteriser
{
public:
    FixedMetricsRasteriser(int32_t height, std::map<char16_t, int32_t> advances, int32_t fallbackAdvance)
        : m_height(height), m_advances(std::move(advances)), m_fallback(fallbackAdvance)
    {
    }

    int32_t CharacterHeight() override { return m_height; }
    void Measure(char16_t character, int32_t& cx, int32_t& cy) override
    {
        cx = Advance(character);
        cy = m_height;
    }
    void Draw(char16_t character, int32_t x, int32_t y, uint8_t* coverage, int32_t width, int32_t height) override
    {
        for (int32_t row = y; row < y + m_height && row < height; ++row)
            for (int32_t column = x; column < x + Advance(character) && column < width; ++column)
                if (row >= 0 && column >= 0)
                    coverage[static_cast<size_t>(row) * width + column] = 255;
    }

private:
    int32_t Advance(char16_t character) const
    {
        auto found = m_advances.find(character);
        return found == m_advances.end() ? m_fallback : found->second;
    }

    int32_t m_height;
    std::map<char16_t, int32_t> m_advances;
    int32_t m_fallback;
};

struct FixedFontMetrics
{
    explicit FixedFontMetrics(int32_t height = 20,
                              std::map<char16_t, int32_t> advances = {{u'A', 10}, {u'B', 12}, {u'^', 7}},
                              int32_t fallbackAdvance = 9)
    {
        SetFontRasteriserFactory([=](const kxString&, int32_t, bool) {
            return std::make_unique<FixedMetricsRasteriser>(height, advances, fallbackAdvance);
        });
    }
    ~FixedFontMetrics() { SetFontRasteriserFactory(nullptr); }
};
