// The thirteen text styles the game screen builds at every start (world/game/GameScreen.cpp),
// on DejaVu Sans as the sample data's faces resolve: each style's full character set rendered,
// placed and softened as the font does, then outlined twice in the same run, by
// OutlineGlyphImage and by the long way the font once took (every pixel within the radius of
// every covered pixel, with a square root each). Counters: the milliseconds of each over the
// thirteen atlases, their ratio (new / old), the pixels of the atlases that differ between the
// two (0 when the pictures are unchanged), and the milliseconds of building the thirteen fonts
// whole as the game does (rendering, softening, outline; no device). Times are the thread's
// processor time.
#include "render/FontAtlas.h"
#include "render/FontRasteriser.h"
#include "tests/render/OutlineReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

// The thread's own processor time: the outline runs on one thread, and a busy machine's waits
// are not its cost.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct TextStyleSpec
{
    int32_t points;
    bool bold;
    float blur, outline;
    bool digitsOnly;
};

// The game screen's styles, in its order.
const TextStyleSpec kGameTextStyles[] = {
    {14, false, 0.0f, 0.0f, false},  {22, false, 0.0f, 3.0f, true},  {10, false, 0.0f, 2.0f, false},
    {9, false, 0.0f, 2.0f, false},   {27, false, 0.0f, 4.0f, false}, {19, false, 0.0f, 3.0f, false},
    {45, true, 0.0f, 5.0f, false},   {100, true, 0.0f, 10.0f, false}, {8, true, 0.25f, 2.0f, false},
    {10, true, 0.5f, 2.0f, false},   {12, true, 0.25f, 2.0f, false}, {15, true, 1.0f, 3.0f, false},
    {20, true, 1.0f, 4.0f, false}};

constexpr const char16_t* kFace = u"DejaVu Sans";
constexpr int32_t kAllCharacters = 31;

kxFontAtlas* BuildStyle(const TextStyleSpec& style)
{
    return CreateFont(nullptr, style.digitsOnly ? kxFontSet_Digits : kAllCharacters, kFace, style.points, style.bold,
                      style.blur, style.outline, kxColour::White, kxColour::Black);
}

// The style's atlas before its outline: the glyphs drawn where the font placed them, softened.
GlyphImage UnoutlinedAtlas(const TextStyleSpec& style)
{
    std::unique_ptr<kxFontAtlas> font(BuildStyle(style));
    const kxArray<char16_t> characters = FontCharacterSet(style.digitsOnly ? kxFontSet_Digits : kAllCharacters);
    std::unique_ptr<kxFontRasteriser> rasteriser = OpenFontRasteriser(kFace, style.points, style.bold);
    std::vector<uint8_t> coverage(static_cast<size_t>(kFontAtlasWidth) * kFontAtlasMaxHeight, 0);
    float lastRow = 0.0f;
    for (char16_t c : characters)
    {
        const FontGlyph glyph = font->GetGlyph(c);
        lastRow = std::max(lastRow, glyph.y0 + font->GetPadY());
        rasteriser->Draw(c, TruncateToInt(glyph.x0 + font->GetPadX()), TruncateToInt(glyph.y0 + font->GetPadY()),
                         coverage.data(), kFontAtlasWidth, kFontAtlasMaxHeight);
    }
    GlyphImage image;
    image.width = kFontAtlasWidth;
    image.height =
        FontAtlasHeight(TruncateToInt(lastRow + style.outline + static_cast<float>(rasteriser->CharacterHeight())));
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0x00FFFFFFu | static_cast<uint32_t>(coverage[i]) << 24;
    for (float strength : FontBlurPasses(style.blur))
        SoftenGlyphImage(image, strength);
    return image;
}

void BM_TextStyleOutlines(benchmark::State& state)
{
    std::vector<GlyphImage> atlases;
    for (const TextStyleSpec& style : kGameTextStyles)
        atlases.push_back(UnoutlinedAtlas(style));
    double newSeconds = 0.0, oldSeconds = 0.0, buildSeconds = 0.0;
    int64_t differing = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < atlases.size(); ++k)
        {
            const TextStyleSpec& style = kGameTextStyles[k];
            if (style.outline == 0.0f)
                continue;
            GlyphImage quick = atlases[k], slow = atlases[k];
            const double t0 = ThreadSeconds();
            OutlineGlyphImage(quick, style.outline, kxColour::White, kxColour::Black);
            const double t1 = ThreadSeconds();
            OutlineGlyphImageByEveryNeighbour(slow, style.outline, kxColour::White, kxColour::Black);
            const double t2 = ThreadSeconds();
            newSeconds += t1 - t0;
            oldSeconds += t2 - t1;
            for (size_t i = 0; i < quick.pixels.size(); ++i)
                differing += quick.pixels[i] != slow.pixels[i] ? 1 : 0;
        }
        const double t3 = ThreadSeconds();
        for (const TextStyleSpec& style : kGameTextStyles)
            delete BuildStyle(style);
        buildSeconds += ThreadSeconds() - t3;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["new_ms"] = 1000.0 * newSeconds / rounds;
    state.counters["old_ms"] = 1000.0 * oldSeconds / rounds;
    state.counters["ratio"] = oldSeconds > 0.0 ? newSeconds / oldSeconds : 0.0;
    state.counters["differing_pixels"] = static_cast<double>(differing);
    state.counters["styles_ms"] = 1000.0 * buildSeconds / rounds;
}

} // namespace

BENCHMARK(BM_TextStyleOutlines)->Unit(benchmark::kMillisecond)->Iterations(3);
