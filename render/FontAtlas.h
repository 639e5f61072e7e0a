// kxFontAtlas: a font as the 2-D overlay draws it: glyphs rendered into 2048-pixel-wide atlas
// textures, each character with its atlas, texel rectangle and advance.
//
// The menus, the HUD, the console and the statistics lines use it through kxOverlay2D
// (render/Overlay2D.h); the engine sees it as its kxFont (engine/Font.h). A font renders its
// characters in lists: every rendering (the initial list, or one character asked for later
// that was not yet present) makes one new atlas texture, optionally softened (blur) and
// surrounded by an outline of another colour. The creators take the characters a screen needs
// up front so that drawing renders nothing.
//
// The one thing to know: widths and drawing follow the text colour codes: a caret and the
// character after it count as nothing, except that two carets stand for one caret, and a
// caret that ends the range is a caret. Main thread only; the font owns its atlas textures.
// A font's first rendering comes from the font atlas cache (render/FontAtlasCache.h) when one is
// installed and holds it, and goes into it otherwise.
#pragma once

#include "engine/Font.h"
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class kxTexture;
class kxVideo;
struct CachedAtlas;

// Where a character lies in its atlas.
struct FontGlyph
{
    kxTexture* texture = nullptr;                     // null when the device made no texture
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f; // texel rectangle
    float advance = 0.0f;                             // pen movement in pixels
};

// Character sets of CreateFont, by flag bit.
enum kxFontCharacterSet : int32_t
{
    kxFontSet_Lower = 1,       // a to z
    kxFontSet_Upper = 2,       // A to Z
    kxFontSet_Digits = 4,      // 0 to 9
    kxFontSet_Punctuation = 8, // blank and the ASCII punctuation
    kxFontSet_Extended = 16,   // the codes 127 to 287
};

// The atlas width, and the most rows an atlas may reach.
constexpr int32_t kFontAtlasWidth = 2048;
constexpr int32_t kFontAtlasMaxHeight = 2048;

class kxFontAtlas : public kxFont
{
public:
    kxFontAtlas(kxVideo* video, const kxString& face, int32_t pointSize, bool bold);
    ~kxFontAtlas() override;
    kxFontAtlas(const kxFontAtlas&) = delete;
    kxFontAtlas& operator=(const kxFontAtlas&) = delete;

    // Renders the characters with a margin of the outline radius around every glyph.
    virtual void AddCharacters(const kxArray<char16_t>& characters);
    // Renders the characters into one new atlas; withMargin pads every glyph by the outline.
    void Rasterise(const kxArray<char16_t>& characters, bool withMargin);

    // The character's glyph, rendered first when it is missing.
    const FontGlyph& GetGlyph(char16_t character);
    float GetAdvance(char16_t character) { return GetGlyph(character).advance; }

    // kxFont
    int32_t GetPointSize() const override { return m_pointSize; }
    float TextWidth(const kxString& text, int32_t start, int32_t count) override;
    int32_t IndexAtWidth(const kxString& text, float offset, int32_t start, int32_t count) override;

    const kxString& GetFaceName() const { return m_faceName; }
    bool IsBold() const { return m_bold; }
    float GetPadX() const { return m_padX; }
    float GetPadY() const { return m_padY; }
    float GetBlur() const { return m_blur; }
    float GetOutline() const { return m_outline; }
    void SetBlur(float blur) { m_blur = blur; }
    void SetOutline(float outline) { m_outline = outline; }
    void SetTextColour(const kxColour& colour) { m_textColour = colour; }
    void SetOutlineColour(const kxColour& colour) { m_outlineColour = colour; }
    const std::vector<kxTexture*>& GetAtlases() const { return m_atlases; }
    int32_t GlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
    bool HasGlyph(char16_t character) const { return m_glyphs.count(character) != 0; }

private:
    // The atlases of a rendering kept in the font atlas cache, with their glyphs.
    // False (why says why, nothing added) when their pixels are not what their sizes say.
    bool AddCachedAtlases(const std::vector<CachedAtlas>& cached, std::string& why);
    // A new atlas texture, named after the face and kept with the font; null (logged) when the
    // device makes none.
    kxTexture* CreateAtlas(int32_t width, int32_t height, int32_t pictureWidth, int32_t pictureHeight);
    // Gives the records the atlas and enters them; a character already present keeps its glyph.
    void AddGlyphs(kxTexture* atlas, std::vector<std::pair<char16_t, FontGlyph>>& records);
    // The key of a rendering in the font atlas cache, empty when the face has no identity.
    std::string CacheKey(const kxArray<char16_t>& characters, bool withMargin) const;

    kxVideo* m_video;
    std::map<char16_t, FontGlyph> m_glyphs;
    kxString m_faceName;
    int32_t m_pointSize;
    bool m_bold;
    float m_padX = 0.0f;
    float m_padY = 0.0f;
    std::vector<kxTexture*> m_atlases;
    float m_blur = 0.0f;
    float m_outline = 0.0f;
    kxColour m_textColour = kxColour::White;
    kxColour m_outlineColour = kxColour::Black;
};

// --- Creators (the caller owns the font) ---

// A font with the blur and outline set, then AddCharacters(characters).
kxFontAtlas* CreateFontFromSet(kxVideo* video, const kxArray<char16_t>& characters, const kxString& face,
                               int32_t pointSize, bool bold, float blur, float outline, const kxColour& textColour,
                               const kxColour& outlineColour);
// A font with blur 1.0 and the outline, the characters of the text rendered without margin.
kxFontAtlas* CreateFontWithCharacters(kxVideo* video, const kxString& characters, const kxString& face,
                                      int32_t pointSize, bool bold, float outline, const kxColour& textColour,
                                      const kxColour& outlineColour);
// CreateFontFromSet with the characters of the set flags (kxFontCharacterSet), in flag order.
kxFontAtlas* CreateFont(kxVideo* video, int32_t flags, const kxString& face, int32_t pointSize, bool bold, float blur,
                        float outline, const kxColour& textColour, const kxColour& outlineColour);
// The characters of the set flags, in the order CreateFont renders them.
kxArray<char16_t> FontCharacterSet(int32_t flags);

// --- The image passes of a rendering (exposed for tests) ---

// A rendered atlas image: ARGB pixels (bytes B, G, R, A in memory), rows top first.
struct GlyphImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t Alpha(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x] >> 24; }
};

// The atlas height for the rows used: 2048 from 1024 on, else the power of two h with
// h / 2 <= needed < h.
int32_t FontAtlasHeight(int32_t needed);
// The strengths of the softening passes for a blur value (1.5 gives 1.0 and 0.5).
std::vector<float> FontBlurPasses(float blur);
// One softening pass of the given strength over the alphas, in place, row by row.
void SoftenGlyphImage(GlyphImage& image, float strength);
// Surrounds the glyphs with the outline colour out to the radius, opaque glyph pixels taking
// a ramp from the outline colour to the text colour by their coverage.
void OutlineGlyphImage(GlyphImage& image, float radius, const kxColour& textColour, const kxColour& outlineColour);

// --- The colour-code walk shared by the font's widths and the overlay's text ---

// The colour of code 0..7: black, red, green, yellow, blue, cyan, magenta, white.
kxColour TextCodeColour(int32_t code);

// Walks the characters start .. start + count - 1 of the text (clipped to the text), calling
// character(index, c) for every character that is drawn, with index where its sequence starts,
// and code(digit) for every colour code. Stops at a NUL when stopAtNul.
template <class CharacterFn, class CodeFn>
void WalkColourCodes(const kxString& text, int32_t start, int32_t count, bool stopAtNul, CharacterFn&& character,
                     CodeFn&& code)
{
    if (count <= 0 || start >= text.Length())
        return;
    const int32_t first = start < 0 ? 0 : start;
    const int64_t wantedEnd = static_cast<int64_t>(start) + count;
    const int32_t end = wantedEnd < text.Length() ? static_cast<int32_t>(wantedEnd) : text.Length();
    for (int32_t i = first; i < end; ++i)
    {
        const char16_t c = text[i];
        if (c == 0 && stopAtNul)
            return;
        if (c != u'^' || i + 1 >= end)
        {
            character(i, c);
            continue;
        }
        const char16_t next = text[i + 1];
        if (next == u'^')
            character(i, u'^');
        else if (next >= u'0' && next <= u'7')
            code(static_cast<int32_t>(next - u'0'));
        ++i;
    }
}
