/*
 * Draws the characters of one face, size and weight into texture atlases and answers glyph and
 * text-width questions from the map of their boxes. A rendering first lays the characters out,
 * then either uploads a cached picture that fits this layout or draws coverage, colours, softens
 * and outlines it, uploads it and stores it in the cache. Blur, outline and colours are baked into
 * the pixels, so they have to be set before characters are added. A character looked up later and
 * not found is rendered on the spot into an atlas of its own. The pixel buffers are shared by all
 * fonts of the process, so renderings have to run one at a time.
 */
#include "render/FontAtlas.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "render/FontAtlasCache.h"
#include "render/FontRasteriser.h"
#include "render/Video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace
{

// The buffers of a rendering are kept for the process: a fresh one would cost its page faults
// again at every rendering, most of what a start spends on its fonts.
// The coverage of one rendering, allocated once and cleared per rendering.
std::vector<uint8_t>& CoverageBuffer()
{
    static std::vector<uint8_t> buffer(static_cast<size_t>(kFontAtlasWidth) * kFontAtlasMaxHeight);
    return buffer;
}

// The working image of a rendering, room for the tallest atlas reserved once.
GlyphImage& WorkImage()
{
    static GlyphImage image = [] {
        GlyphImage reserved;
        reserved.pixels.reserve(static_cast<size_t>(kFontAtlasWidth) * kFontAtlasMaxHeight);
        return reserved;
    }();
    return image;
}

// The alphas of the image being outlined, which the outline reads while it writes the pixels.
std::vector<uint8_t>& OutlineAlphaBuffer()
{
    static std::vector<uint8_t> buffer;
    return buffer;
}

// Truncates, so 0.5 gives 127. The mask keeps a stray value from spilling into the neighbouring
// channel but does not clamp it: 1.5 becomes 382 & 0xFF = 126, so components belong in 0 to 1.
uint32_t ColourByte(float component)
{
    return static_cast<uint32_t>(TruncateToInt(component * 255.0f)) & 0xFFu;
}

// The colour's red, green and blue as ARGB bits, alpha 0.
uint32_t PackRgb(const kxColour& colour)
{
    return (ColourByte(colour.r) << 16) | (ColourByte(colour.g) << 8) | ColourByte(colour.b);
}

// The outline's strength at each offset within the radius, trunc(clamp(R - distance, 0, 1) x
// 255), worked out once per rendering rather than with a square root per pixel and neighbour;
// and per row of offsets the largest |dx| within the radius (-1 for a row outside it).
struct OutlineRing
{
    // For radius 1.5 the reach is 2 and the tables cover 5 x 5 offsets. The centre gets 255, an
    // offset of (1, 0) gets 127 and (1, 1) gets 21, as 1.5 - 1.414 leaves 0.086. The rows at dy -2
    // and 2 lie outside the radius and keep a half width of -1.
    explicit OutlineRing(float radius)
        : reach(static_cast<int32_t>(std::ceil(std::fabs(radius)))), side(2 * reach + 1),
          strengths(static_cast<size_t>(side) * side, uint8_t{0}), halfWidths(static_cast<size_t>(side), -1)
    {
        const float radiusSquared = radius * radius;
        for (int32_t dy = -reach; dy <= reach; ++dy)
        {
            for (int32_t dx = -reach; dx <= reach; ++dx)
            {
                const float distanceSquared = static_cast<float>(dx * dx + dy * dy);
                if (distanceSquared > radiusSquared)
                    continue;
                int32_t& half = halfWidths[static_cast<size_t>(dy + reach)];
                half = std::max(half, std::abs(dx));
                const float falloff = Clamp(radius - std::sqrt(distanceSquared), 0.0f, 1.0f);
                strengths[static_cast<size_t>(dy + reach) * side + (dx + reach)] =
                    static_cast<uint8_t>(TruncateToInt(falloff * 255.0f));
            }
        }
    }

    // The order of these members matters: they are initialised as declared, side from reach and
    // both tables from side.
    int32_t reach;
    int32_t side;
    std::vector<uint8_t> strengths; // side x side, row dy + reach, column dx + reach
    std::vector<int32_t> halfWidths;
};

// Gives GetGlyph something that outlives the call to return by reference when a character has no
// entry.
const FontGlyph& EmptyGlyph()
{
    static const FontGlyph empty;
    return empty;
}

} // namespace

// --- Image passes ---

int32_t FontAtlasHeight(int32_t needed)
{
    // The loop below looks for a power of two strictly above the need, so 100 gives 128 but 128
    // gives 256. From 1024 on the answer would pass 1024, and the tallest atlas is used directly.
    if (needed >= 1024)
        return kFontAtlasMaxHeight;
    int32_t height = 1;
    while (height <= needed)
        height *= 2;
    return height;
}

std::vector<float> FontBlurPasses(float blur)
{
    std::vector<float> passes;
    // Rounds up to whole passes: a blur of 2.5 gives 3 passes of strength 1, 1 and 0.5. A blur of
    // 0 or less gives none, and so does one below about 0.01.
    const int32_t count = TruncateToInt(blur + 0.99f);
    float remaining = blur;
    for (int32_t pass = 0; pass < count; ++pass)
    {
        const float strength = std::min(remaining, 1.0f);
        passes.push_back(strength);
        remaining -= strength;
    }
    return passes;
}

// Replaces each alpha by a weighted mean of itself (weight 1) and its four direct neighbours
// (weight strength each). At strength 1 a lone 255 becomes 255 / 5 = 51, and the pixel to its
// right, which then reads that 51, becomes 10. The pass therefore depends on its scan order and
// cannot be split or reversed without changing the pictures.
void SoftenGlyphImage(GlyphImage& image, float strength)
{
    const int32_t width = image.width, height = image.height;
    if (width <= 0 || height <= 0)
        return;
    const float divisor = 4.0f * strength + 1.0f;
    // Coordinates outside the image are pulled back to its edge, so a border pixel counts its own
    // alpha again in place of a missing neighbour.
    auto alpha = [&](int32_t x, int32_t y) {
        x = ClampInt(x, 0, width - 1);
        y = ClampInt(y, 0, height - 1);
        return static_cast<int32_t>(image.pixels[static_cast<size_t>(y) * width + x] >> 24);
    };
    // In place: the pixels above and to the left are already softened when a pixel is reached.
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const int32_t sum = alpha(x, y - 1) + alpha(x, y + 1) + alpha(x - 1, y) + alpha(x + 1, y);
            const int32_t numerator =
                TruncateToInt(strength * static_cast<float>(sum) + static_cast<float>(alpha(x, y)));
            // The weighted sum was already cut to a whole number before this division, so there
            // are two truncations; merging them could change a result by one.
            const uint32_t value =
                static_cast<uint32_t>(TruncateToInt(static_cast<float>(numerator) / divisor)) & 0xFFu;
            uint32_t& pixel = image.pixels[static_cast<size_t>(y) * width + x];
            // Only the alpha moves. The colour stays the text colour that was laid over the whole
            // image.
            pixel = (pixel & 0x00FFFFFFu) | (value << 24);
        }
    }
}

// Turns a coverage image into an opaque glyph with an outline around it. Covered pixels take a
// colour from the ramp, and each of them then spreads outline alpha onto the empty pixels within
// the radius, weakened by distance and by its own coverage.
void OutlineGlyphImage(GlyphImage& image, float radius, const kxColour& textColour, const kxColour& outlineColour)
{
    const int32_t width = image.width, height = image.height;
    // Indexed by coverage: 0 is the outline colour, 255 the text colour, all opaque. A
    // half-covered edge pixel so blends into the outline instead of letting the background
    // through.
    uint32_t ramp[256];
    for (int32_t i = 0; i < 256; ++i)
    {
        kxColour entry = kxColour::Lerp(outlineColour, textColour, static_cast<float>(i) / 255.0f);
        entry.a = 1.0f;
        ramp[i] = entry.ToARGB();
    }
    const uint32_t outlineRgb = PackRgb(outlineColour);
    const OutlineRing ring(radius);
    const int32_t reach = ring.reach;

    // The glyph pixels take their ramp entries and the rest starts empty, in place; the
    // alphas they had are read from a copy.
    std::vector<uint8_t>& alphas = OutlineAlphaBuffer();
    // Resized and filled completely for each image, so nothing from an earlier glyph image is
    // read.
    alphas.resize(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i)
    {
        const uint32_t a = image.pixels[i] >> 24;
        alphas[i] = static_cast<uint8_t>(a);
        image.pixels[i] = a != 0 ? ramp[a] : 0u;
    }
    const auto alphaAt = [&](int32_t x, int32_t y) { return alphas[static_cast<size_t>(y) * width + x]; };
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t a = alphaAt(x, y);
            if (a == 0)
                continue;
            // A neighbour at least as covered is nearer than this pixel to every pixel on its
            // side, so it gives each of them at least as much outline: this pixel reaches only
            // the sides where no such neighbour stands.
            const int32_t left = x > 0 && alphaAt(x - 1, y) >= a ? 0 : -reach;
            const int32_t right = x + 1 < width && alphaAt(x + 1, y) >= a ? 0 : reach;
            const int32_t up = y > 0 && alphaAt(x, y - 1) >= a ? 0 : -reach;
            const int32_t down = y + 1 < height && alphaAt(x, y + 1) >= a ? 0 : reach;
            // The row range is cut to the image here and the column range below, so the inner loop
            // needs no bounds checks.
            for (int32_t dy = std::max(up, -y); dy <= std::min(down, height - 1 - y); ++dy)
            {
                // A row outside the radius has -1 here, which makes from at least 1 and to at most
                // -1, and the loop over dx does not run.
                const int32_t half = ring.halfWidths[static_cast<size_t>(dy + reach)];
                const int32_t from = std::max({left, -half, -x}), to = std::min({right, half, width - 1 - x});
                const size_t row = static_cast<size_t>(y + dy) * width;
                // Points at the column of dx 0, so the negative offsets index backwards within the
                // same row of the table.
                const uint8_t* strengths = &ring.strengths[static_cast<size_t>(dy + reach) * ring.side + reach];
                for (int32_t dx = from; dx <= to; ++dx)
                {
                    const size_t at = row + static_cast<size_t>(x + dx);
                    // Tested against the saved alphas and not the pixels, since the pixels around
                    // already carry outline from earlier steps. Glyph pixels keep their ramp
                    // colour.
                    if (alphas[at] != 0)
                        continue;
                    uint32_t& target = image.pixels[at];
                    // Strength 127 from a pixel of coverage 128 gives 127 * 128 / 255 = 63.
                    const uint32_t edge = strengths[dx] * a / 255u;
                    // Where several glyph pixels reach the same spot the strongest wins, so the
                    // outcome does not depend on the order they are visited in and overlaps do not
                    // add up.
                    target = outlineRgb | (std::max(target >> 24, edge) << 24);
                }
            }
        }
    }
}

kxColour TextCodeColour(int32_t code)
{
    static const kxColour colours[8] = {kxColour::Black, kxColour::Red,  kxColour::Green,   kxColour::Yellow,
                                        kxColour::Blue,  kxColour::Cyan, kxColour::Magenta, kxColour::White};
    // Codes out of range take the nearest end: below 0 is black, above 7 is white.
    return colours[ClampInt(code, 0, 7)];
}

// --- The font ---

kxFontAtlas::kxFontAtlas(kxVideo* video, const kxString& face, int32_t pointSize, bool bold)
    : m_video(video), m_faceName(face), m_pointSize(pointSize), m_bold(bold)
{
}

// The atlases belong to the font. The glyphs point into them without owning them, so a glyph must
// not be used for drawing once its font is gone.
kxFontAtlas::~kxFontAtlas()
{
    for (kxTexture* atlas : m_atlases)
        delete atlas;
}

// Makes one more rendering with new atlases. Characters that already have a glyph are not filtered
// out here; they are drawn again, but AddGlyphs keeps their first entry.
void kxFontAtlas::AddCharacters(const kxArray<char16_t>& characters)
{
    Rasterise(characters, true);
}

namespace
{

// Where a rendering puts its characters: per atlas, every glyph with the pen position it is
// drawn at, and the atlas's height.
struct LaidOutGlyph
{
    char16_t character = 0;
    FontGlyph glyph;
    int32_t penX = 0, penY = 0;
};
struct AtlasLayout
{
    std::vector<LaidOutGlyph> glyphs;
    int32_t height = 0;
};

// Lays the characters out in rows of the atlas width. One atlas holds the list; a list too long
// for 2048 rows goes on in a further atlas rather than running off the image.
std::vector<AtlasLayout> LayOutCharacters(kxFontRasteriser& rasteriser, const kxArray<char16_t>& characters, float pad,
                                          float outline)
{
    // The loop runs at least once, so an empty list still yields one atlas, without glyphs.
    std::vector<AtlasLayout> atlases;
    int32_t next = 0;
    do
    {
        AtlasLayout& atlas = atlases.emplace_back();
        float penX = outline, penY = outline;
        const int32_t first = next;
        for (; next < characters.Count(); ++next)
        {
            const char16_t character = characters[next];
            int32_t cx = 0, cy = 0;
            rasteriser.Measure(character, cx, cy);
            // The 2 keeps a little room at the right edge. A character that does not fit opens a
            // new row, stepped down by its own height, the pad and a gap of 4.
            if (static_cast<float>(cx) + penX + pad + 2.0f > static_cast<float>(kFontAtlasWidth))
            {
                penY += static_cast<float>(cy) + 4.0f + pad;
                penX = pad;
            }
            // The first character of an atlas is placed whatever its height. Without that
            // condition a character too tall for any atlas would open new ones forever.
            if (next > first && penY + static_cast<float>(cy) + pad > static_cast<float>(kFontAtlasMaxHeight))
                break;
            LaidOutGlyph& laid = atlas.glyphs.emplace_back();
            laid.character = character;
            // The ink is drawn at whole pixels, while the box keeps the fraction of the pen
            // position.
            laid.penX = TruncateToInt(penX);
            laid.penY = TruncateToInt(penY);
            FontGlyph& glyph = laid.glyph;
            glyph.x0 = penX - pad;
            glyph.y0 = penY - pad;
            // The box has the pad on both sides, the advance has not. With a pad of 2 and a pen at
            // 2, a character 10 wide gets the box 0 to 14 and the advance 10; the next pen is 2 +
            // 14 + 4 = 20 and its box starts at 18, leaving 4 pixels between them for blur and
            // filtering.
            glyph.x1 = glyph.x0 + static_cast<float>(cx) + 2.0f * pad;
            glyph.y1 = glyph.y0 + static_cast<float>(cy) + 2.0f * pad;
            glyph.advance = static_cast<float>(cx);
            penX += (glyph.x1 - glyph.x0) + 4.0f;
        }
        // penY is the top of the last row, so adding one character height and the outline reaches
        // the bottom of its ink and margin.
        atlas.height =
            FontAtlasHeight(TruncateToInt(penY + outline + static_cast<float>(rasteriser.CharacterHeight())));
    } while (next < characters.Count());
    return atlases;
}

// A cached rendering is taken only when its glyphs are the ones a fresh rendering lays out, in
// the same atlases of the same heights: then no number of it reaches anything a fresh one would
// not. Its pixels are checked as they go up (AddCachedAtlases).
bool MatchesLayout(const CachedRendering& cached, const std::vector<AtlasLayout>& layout, std::string& why)
{
    // The counts are compared before the contents, since the loops below index both sides by the
    // sizes of the fresh layout. Each failing path fills why, which the caller passes on to the
    // cache.
    if (cached.size() != layout.size())
    {
        why = "an entry has " + std::to_string(cached.size()) + " atlases where its characters take " +
              std::to_string(layout.size());
        return false;
    }
    for (size_t a = 0; a < layout.size(); ++a)
    {
        const CachedAtlas& atlas = cached[a];
        const AtlasLayout& fresh = layout[a];
        if (atlas.height != fresh.height || atlas.glyphs.size() != fresh.glyphs.size())
        {
            why = "an atlas's height or glyphs are not those of its characters";
            return false;
        }
        for (size_t g = 0; g < fresh.glyphs.size(); ++g)
        {
            const CachedGlyph& glyph = atlas.glyphs[g];
            const LaidOutGlyph& laid = fresh.glyphs[g];
            // Floats are compared exactly on purpose: an entry stores the numbers this layout code
            // produced, so an entry that fits has equal values and no tolerance is needed.
            if (glyph.character != laid.character || glyph.x0 != laid.glyph.x0 || glyph.y0 != laid.glyph.y0 ||
                glyph.x1 != laid.glyph.x1 || glyph.y1 != laid.glyph.y1 || glyph.advance != laid.glyph.advance)
            {
                why = "a glyph's box or advance is not where its character lies";
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Renders one list of characters, from the cache if possible. withMargin widens each glyph's box
// by the outline on all sides; without it the boxes hug the measured character. The pad is also
// kept in m_padX and m_padY, which the text measuring uses.
void kxFontAtlas::Rasterise(const kxArray<char16_t>& characters, bool withMargin)
{
    const float pad = withMargin ? m_outline : 0.0f;
    m_padX = m_padY = pad;

    std::unique_ptr<kxFontRasteriser> rasteriser = OpenFontRasteriser(m_faceName, m_pointSize, m_bold);
    // Laid out even when the cache may hold the picture, because a cached entry is judged against
    // this layout.
    const std::vector<AtlasLayout> layout = LayOutCharacters(*rasteriser, characters, pad, m_outline);

    // A font's first rendering, its creator's list, may come from the cache; a character asked
    // for later is rendered alone.
    kxFontAtlasCache* cache = m_glyphs.empty() ? GetFontAtlasCache() : nullptr;
    // An empty key stands for "do not cache", either because no cache applies or because CacheKey
    // found no identity for the face. The steps below test the key alone.
    const std::string key = cache ? CacheKey(characters, withMargin) : std::string();
    if (!key.empty())
    {
        const std::string what = FormatWide("'%s' %d pt%hs", m_faceName, m_pointSize, m_bold ? " bold" : "").ToUtf8();
        if (const CachedRendering* cached = cache->Find(key, what))
        {
            // Both checks have to pass. If the second one fails it has already removed its own
            // atlases, so the fresh rendering below starts from the state the font had before, and
            // the rejected entry is dropped.
            std::string why;
            if (MatchesLayout(*cached, layout, why) && AddCachedAtlases(*cached, why))
                return;
            cache->Drop(why);
        }
    }

    std::vector<uint8_t>& coverage = CoverageBuffer();
    CachedRendering rendering;
    for (const AtlasLayout& laidOut : layout)
    {
        // The buffer still holds the ink of the last atlas, which would show up in this one.
        std::fill(coverage.begin(), coverage.end(), uint8_t{0});
        std::vector<std::pair<char16_t, FontGlyph>> records;
        for (const LaidOutGlyph& laid : laidOut.glyphs)
        {
            rasteriser->Draw(laid.character, laid.penX, laid.penY, coverage.data(), kFontAtlasWidth,
                             kFontAtlasMaxHeight);
            records.emplace_back(laid.character, laid.glyph);
        }

        GlyphImage& image = WorkImage();
        image.width = kFontAtlasWidth;
        image.height = laidOut.height;
        image.pixels.resize(static_cast<size_t>(image.width) * image.height);
        const uint32_t textRgb = PackRgb(m_textColour);
        // Coverage and image have the same width, so one index serves both; the coverage buffer
        // merely has rows to spare below. Uncovered pixels get the text colour too, with alpha 0.
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = textRgb | (static_cast<uint32_t>(coverage[i]) << 24);

        // Softening comes before outlining because the outline grows from the softened alphas. In
        // the other order the blur would eat into the finished outline.
        for (float strength : FontBlurPasses(m_blur))
            SoftenGlyphImage(image, strength);
        if (m_outline != 0.0f)
            OutlineGlyphImage(image, m_outline, m_textColour, m_outlineColour);

        // These are the largest column and row that hold ink, not counts: ink up to column 99
        // gives 99, and a blank image gives 0. AddCachedAtlases measures in the same way, so the
        // two have to change together.
        int32_t pictureWidth = 0, pictureHeight = 0;
        for (int32_t y = 0; y < image.height; ++y)
        {
            for (int32_t x = 0; x < image.width; ++x)
            {
                if (image.Alpha(x, y) > 0)
                {
                    pictureWidth = std::max(pictureWidth, x);
                    pictureHeight = std::max(pictureHeight, y);
                }
            }
        }

        // The entry takes the finished pixels, after blur and outline, so a later hit needs no
        // image passes. packed points into the atlas's own ownPacked and holds only as long as
        // those bytes do.
        if (!key.empty())
        {
            CachedAtlas& atlas = rendering.emplace_back();
            atlas.height = image.height;
            atlas.pictureWidth = pictureWidth;
            atlas.pictureHeight = pictureHeight;
            for (const auto& [character, glyph] : records)
                atlas.glyphs.push_back({character, glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.advance});
            atlas.ownPacked = PackGlyphImage(image);
            atlas.packed = atlas.ownPacked.data();
            atlas.packedBytes = atlas.ownPacked.size();
        }
        // May be null, without a device or when the texture cannot be made. The glyphs are
        // recorded all the same, with no texture, so text can still be measured.
        kxTexture* atlas = CreateAtlas(image.width, image.height, pictureWidth, pictureHeight);
        if (atlas)
            atlas->CopyFromImage(TextureRect{0, 0, image.width, image.height}, 0,
                                 TextureImage{image.pixels.data(), image.width * 4}, kxFormat_A8R8G8B8);
        AddGlyphs(atlas, records);
    }
    // Stored once, after the last atlas, so an entry covers the whole list.
    if (!key.empty())
        cache->Store(key, rendering);
}

// Takes over a cached rendering completely or not at all. On failure the font has the atlases it
// had before, no glyph was added, and why tells the reason.
bool kxFontAtlas::AddCachedAtlases(const std::vector<CachedAtlas>& cached, std::string& why)
{
    // Every atlas goes up band by band as it is unpacked, and its pixels must reach exactly as
    // far as its picture size says (a rendering finds the picture size from the pixels): an
    // atlas of zeroed or shifted pixels is not shown. The glyphs go in once every atlas passed.
    const size_t atlasesBefore = m_atlases.size();
    std::vector<std::pair<kxTexture*, const CachedAtlas*>> made;
    for (const CachedAtlas& cachedAtlas : cached)
    {
        // CreateAtlas appends to m_atlases straight away, so a later failure has to undo that by
        // the count saved above.
        kxTexture* atlas =
            CreateAtlas(kFontAtlasWidth, cachedAtlas.height, cachedAtlas.pictureWidth, cachedAtlas.pictureHeight);
        int32_t inkRight = 0, inkBottom = 0;
        const bool unpacked =
            UnpackGlyphBands(cachedAtlas.packed, cachedAtlas.packedBytes, kFontAtlasWidth, cachedAtlas.height,
                             [&](int32_t top, int32_t rows, const uint32_t* pixels) {
                                 for (int32_t row = 0; row < rows; ++row)
                                 {
                                     const uint32_t* line = pixels + static_cast<size_t>(row) * kFontAtlasWidth;
                                     // Searching from the right, the first pixel with ink is the
                                     // furthest one of its row, so the rest of the row can be
                                     // skipped.
                                     for (int32_t x = kFontAtlasWidth - 1; x >= 0; --x)
                                     {
                                         if ((line[x] >> 24) != 0)
                                         {
                                             inkRight = std::max(inkRight, x);
                                             // Set without a maximum, which relies on the bands
                                             // arriving from top to bottom: the last row with ink
                                             // then wins.
                                             inkBottom = top + row;
                                             break;
                                         }
                                     }
                                 }
                                 // Without a texture the bands are still unpacked and measured, so
                                 // an entry is judged the same with or without a device.
                                 if (atlas)
                                     atlas->CopyRowsFromImage(0, top, rows, TextureImage{pixels, kFontAtlasWidth * 4},
                                                              kxFormat_A8R8G8B8);
                             });
        if (!unpacked || inkRight != cachedAtlas.pictureWidth || inkBottom != cachedAtlas.pictureHeight)
        {
            why = "an atlas's pixels do not reach as far as its picture size says";
            // Removes each atlas made in this call, including the one that just failed, and leaves
            // older atlases alone.
            for (size_t i = atlasesBefore; i < m_atlases.size(); ++i)
                delete m_atlases[i];
            m_atlases.resize(atlasesBefore);
            return false;
        }
        made.emplace_back(atlas, &cachedAtlas);
    }
    // Adding glyphs only now means none can point at an atlas deleted by the failure path.
    for (const auto& [atlas, cachedAtlas] : made)
    {
        std::vector<std::pair<char16_t, FontGlyph>> records;
        for (const CachedGlyph& glyph : cachedAtlas->glyphs)
            records.emplace_back(glyph.character,
                                 FontGlyph{nullptr, glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.advance});
        AddGlyphs(atlas, records);
    }
    return true;
}

// Creates a single-level texture and hands it to m_atlases, which owns it from then on. The caller
// gets a borrowed pointer, or null after a line in the log. The full atlas size and the size of
// the inked picture are passed to the device separately.
kxTexture* kxFontAtlas::CreateAtlas(int32_t width, int32_t height, int32_t pictureWidth, int32_t pictureHeight)
{
    kxTexture* atlas = nullptr;
    if (m_video)
    {
        TextureDesc desc;
        desc.format = kxFormat_A8R8G8B8;
        desc.kind = kxTexture_2D;
        desc.imageWidth = pictureWidth;
        desc.imageHeight = pictureHeight;
        desc.width = width;
        desc.height = height;
        desc.levels = 1;
        atlas = m_video->CreateTexture(desc);
    }
    if (atlas)
    {
        atlas->SetName(m_faceName);
        m_atlases.push_back(atlas);
    }
    else
    {
        kxLog::Print("Font: no atlas texture for '%s'", m_faceName);
    }
    return atlas;
}

void kxFontAtlas::AddGlyphs(kxTexture* atlas, std::vector<std::pair<char16_t, FontGlyph>>& records)
{
    for (auto& [character, glyph] : records)
    {
        glyph.texture = atlas;
        // emplace does not replace an existing entry, so a character listed twice or rendered
        // again keeps its first glyph and texture.
        m_glyphs.emplace(character, glyph);
    }
}

// Builds a binary key from the font's identity, its settings and the characters. Anything new that
// changes the pixels or boxes has to be appended here, or the cache would return pictures made
// with other settings.
std::string kxFontAtlas::CacheKey(const kxArray<char16_t>& characters, bool withMargin) const
{
    const std::string face = FontFaceIdentity(m_faceName, m_bold);
    // Without an identity for the face its pictures could not be told from those of another font
    // of the same name, so the empty key turns caching off.
    if (face.empty())
        return {};
    // Everything the pictures depend on beside the program, the floats by their bits.
    std::string key = face + '|' + m_faceName.ToUtf8() + '|';
    const auto append = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    append(m_pointSize);
    append(m_bold);
    append(withMargin);
    for (float value : {m_blur, m_outline, m_textColour.r, m_textColour.g, m_textColour.b, m_textColour.a,
                        m_outlineColour.r, m_outlineColour.g, m_outlineColour.b, m_outlineColour.a})
        append(value);
    // The order counts: the same characters in another order lie elsewhere in the atlas and need a
    // key of their own.
    for (char16_t character : characters)
        append(character);
    return key;
}

// A miss renders the character at once, so a mere lookup or measurement can create a texture.
// Listing the expected characters at creation avoids many small atlases and repeated rendering.
const FontGlyph& kxFontAtlas::GetGlyph(char16_t character)
{
    auto found = m_glyphs.find(character);
    if (found == m_glyphs.end())
    {
        kxArray<char16_t> single;
        single.Assign(1, character);
        AddCharacters(single);
        found = m_glyphs.find(character);
        if (found == m_glyphs.end())
            return EmptyGlyph();
    }
    return found->second;
}

float kxFontAtlas::TextWidth(const kxString& text, int32_t start, int32_t count)
{
    // Starts below zero by the pad, so an empty range measures -m_padX. With a pad of 2 and
    // advances of 10 and 12 the result is 20. The last callback is empty, so what it reports adds
    // no width.
    float width = -m_padX;
    WalkColourCodes(
        text, start, count, false, [&](int32_t, char16_t c) { width += GetAdvance(c); }, [](int32_t) {});
    return width;
}

int32_t kxFontAtlas::IndexAtWidth(const kxString& text, float offset, int32_t start, int32_t count)
{
    // The inverse of TextWidth, so the pad it subtracts is added back. With a pad of 2, advances
    // of 10 and 12 and an offset of 9, rest goes from 11 to 1 to -11 and the second character is
    // found; an offset of 8 reaches exactly 0 at the first.
    float rest = offset + m_padX;
    int32_t found = -1;
    WalkColourCodes(
        text, start, count, false,
        [&](int32_t index, char16_t c) {
            // The walk goes on to its end whatever is found, so later characters are ignored here.
            if (found >= 0)
                return;
            rest -= GetAdvance(c);
            if (rest <= 0.0f)
                found = index;
        },
        [](int32_t) {});
    // An offset beyond the text gives the position just after the range.
    return found >= 0 ? found : start + count;
}

// --- Creators ---

kxArray<char16_t> FontCharacterSet(int32_t flags)
{
    // The ranges do not overlap, so no character is listed twice. They are added in a fixed order,
    // which gives equal flags the same list and so the same cache key.
    std::vector<char16_t> list;
    auto addRange = [&](int32_t from, int32_t to) {
        for (int32_t c = from; c <= to; ++c)
            list.push_back(static_cast<char16_t>(c));
    };
    if (flags & kxFontSet_Lower)
        addRange('a', 'z');
    if (flags & kxFontSet_Upper)
        addRange('A', 'Z');
    if (flags & kxFontSet_Digits)
        addRange('0', '9');
    if (flags & kxFontSet_Punctuation)
    {
        // These four ranges are the printable ASCII characters between the digits and letters,
        // with the space (32) among them.
        addRange(32, 47);
        addRange(58, 64);
        addRange(91, 96);
        addRange(123, 126);
    }
    if (flags & kxFontSet_Extended)
        addRange(127, 287);
    kxArray<char16_t> characters;
    // Assign gives the array its size first, since the copy below only overwrites elements.
    characters.Assign(static_cast<int32_t>(list.size()), u'\0');
    std::copy(list.begin(), list.end(), characters.begin());
    return characters;
}

kxFontAtlas* CreateFontFromSet(kxVideo* video, const kxArray<char16_t>& characters, const kxString& face,
                               int32_t pointSize, bool bold, float blur, float outline, const kxColour& textColour,
                               const kxColour& outlineColour)
{
    // The caller owns the font returned. All setters have to come before AddCharacters, which
    // draws at once with the values it finds.
    auto* font = new kxFontAtlas(video, face, pointSize, bold);
    font->SetBlur(blur);
    font->SetOutline(outline);
    font->SetTextColour(textColour);
    font->SetOutlineColour(outlineColour);
    font->AddCharacters(characters);
    return font;
}

kxFontAtlas* CreateFontWithCharacters(kxVideo* video, const kxString& characters, const kxString& face,
                                      int32_t pointSize, bool bold, float outline, const kxColour& textColour,
                                      const kxColour& outlineColour)
{
    auto* font = new kxFontAtlas(video, face, pointSize, bold);
    // The blur is fixed at one full-strength pass here, unlike in the other creators.
    font->SetBlur(1.0f);
    font->SetOutline(outline);
    font->SetTextColour(textColour);
    font->SetOutlineColour(outlineColour);
    kxArray<char16_t> list;
    list.Assign(characters.Length(), u'\0');
    std::copy(characters.CStr(), characters.CStr() + characters.Length(), list.begin());
    // Calls Rasterise directly because AddCharacters would widen the boxes by the outline. The
    // list is taken as it stands, repeated characters included.
    font->Rasterise(list, false);
    return font;
}

kxFontAtlas* CreateFont(kxVideo* video, int32_t flags, const kxString& face, int32_t pointSize, bool bold, float blur,
                        float outline, const kxColour& textColour, const kxColour& outlineColour)
{
    // Flags that select nothing give an empty list; the font then starts without glyphs and
    // renders each character when it is first looked up.
    return CreateFontFromSet(video, FontCharacterSet(flags), face, pointSize, bold, blur, outline, textColour,
                             outlineColour);
}
