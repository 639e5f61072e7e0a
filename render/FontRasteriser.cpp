/*
 * Turns a font family name, point size and weight into an object that measures and draws single
 * characters. A request goes first to a replacement factory, if one is set. Otherwise the name is
 * resolved to a font file, the file is opened as a FreeType face, and a rasteriser takes ownership
 * of that face. Resolution tries the registered fonts, then fontconfig's remembered answers, then
 * a fixed path. The library handle, font list, factory and answer cache are shared statics used
 * without locks, so callers must stay on one thread.
 */
#include "render/FontRasteriser.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "engine/files/CacheFile.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace
{

// The face used when fontconfig has no answer at all.
constexpr const char* kFallbackFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Font files larger than this are not read into memory.
constexpr int64_t kMaxFontFileBytes = 64 * 1024 * 1024;
// Sizes beyond what fits an atlas are not asked of FreeType.
constexpr int32_t kMaxPixelSize = 1024;

// The FreeType library, made on first use and kept until the process ends.
FT_Library FreeType()
{
    // The constructor runs once, on the first call. If FreeType fails to start, the null handle is
    // kept as well, so later calls return null without another attempt and callers have to check
    // for it.
    struct Holder
    {
        FT_Library library = nullptr;
        Holder()
        {
            if (FT_Init_FreeType(&library) != 0)
            {
                library = nullptr;
                kxLog::Print("Font: FreeType could not be started");
            }
        }
        ~Holder()
        {
            if (library)
                FT_Done_FreeType(library);
        }
    };
    static Holder holder;
    return holder.library;
}

// A font file registered by the program: its bytes stay in memory for FreeType.
struct RegisteredFont
{
    // Together with index, this is the key by which OpenFace and FontFaceIdentity find the entry
    // again from a FontFaceLocation.
    kxString path;
    kxString family;
    bool bold = false;
    int32_t index = 0;
    // FT_New_Memory_Face does not copy its input, so this buffer must stay unchanged for as long
    // as a face opened from it lives.
    std::vector<uint8_t> bytes;
    uint64_t bytesHash = 0; // of the bytes, for FontFaceIdentity
};

std::vector<std::unique_ptr<RegisteredFont>>& RegisteredFonts()
{
    static std::vector<std::unique_ptr<RegisteredFont>> fonts;
    return fonts;
}

// A default-constructed std::function tests false, which selects the FreeType path.
FontRasteriserFactory& Factory()
{
    static FontRasteriserFactory factory;
    return factory;
}

// Face names compare as GDI compares them: ASCII letters without regard to case.
bool SameFamily(const kxString& a, const kxString& b)
{
    kxString upperA = a, upperB = b;
    upperA.MakeUpper();
    upperB.MakeUpper();
    return upperA == upperB;
}

// Appends to bytes, so the caller passes an empty vector. A file of exactly kMaxFontFileBytes is
// accepted; a larger one gives false and leaves the part read so far in the vector. An empty file
// gives false too.
bool ReadWholeFile(const kxString& path, std::vector<uint8_t>& bytes)
{
    if (!FileExists(path))
        return false;
    std::unique_ptr<kxStream> stream = OpenStream(path);
    uint8_t chunk[65536];
    for (;;)
    {
        const int32_t got = stream->Read(chunk, static_cast<int32_t>(sizeof(chunk)));
        if (got <= 0)
            break;
        if (static_cast<int64_t>(bytes.size()) + got > kMaxFontFileBytes)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return !bytes.empty();
}

kxString FamilyOf(FT_Face face)
{
    return face->family_name ? kxString::FromUtf8(face->family_name) : kxString();
}

bool IsBoldFace(FT_Face face)
{
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

// With a regular file registered first and a bold one second, a request for bold takes the first
// and then replaces it with the second. A third file changes nothing, because the weight already
// matches. If no file has the asked weight, the first one stays.
FontFaceLocation FindRegistered(const kxString& face, bool bold)
{
    FontFaceLocation found;
    for (const auto& font : RegisteredFonts())
    {
        if (!SameFamily(font->family, face))
            continue;
        // The first file of the family, unless a later one has the asked weight.
        if (found.source == FontFaceLocation::None || (font->bold == bold && found.bold != bold))
        {
            found.source = FontFaceLocation::Registered;
            found.file = font->path.ToUtf8();
            found.index = font->index;
            found.family = font->family;
            found.bold = font->bold;
        }
    }
    return found;
}

// Builds a query for an upright, scalable face of the family and weight, and reads file, index,
// weight and family from the best match. The match may belong to another family than the one asked
// for. Without a file name in it, the source stays None.
FontFaceLocation FindWithFontconfig(const kxString& face, bool bold)
{
    FontFaceLocation found;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return found;
    const std::string family = face.ToUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: the first applies the configured aliases and
    // rules, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match)
    {
        // These strings belong to the match pattern, so they are copied into found before the
        // pattern is destroyed.
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        {
            found.source = FontFaceLocation::System;
            found.file = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
                found.index = index;
            // Weights from demibold up count as bold, so such a face is not reported as needing a
            // synthetic one.
            if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
                found.bold = weight >= FC_WEIGHT_DEMIBOLD;
            if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily)
                found.family = kxString::FromUtf8(reinterpret_cast<const char*>(matchedFamily));
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

// An opened FreeType face at one pixel size.
class kxFreeTypeRasteriser : public kxFontRasteriser
{
public:
    // Takes ownership of the face, which must be open and scalable; the destructor closes it.
    kxFreeTypeRasteriser(FT_Face face, int32_t pixelSize, bool emboldenGlyphs)
        : m_face(face), m_embolden(emboldenGlyphs)
    {
        // A width of 0 tells FreeType to use the same value as the height.
        FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixelSize));
        // Metrics are in 1/64 pixel and both parts are rounded up, so that the cell does not cut
        // into the glyphs. An ascender of 976 (15.25 pixels) gives (976 + 63) >> 6 = 16. The
        // descender is negative below the baseline, hence the sign change: -224 gives (224 + 63)
        // >> 6 = 4, for a height of 20.
        m_ascent = static_cast<int32_t>((m_face->size->metrics.ascender + 63) >> 6);
        const int32_t descent = static_cast<int32_t>((-m_face->size->metrics.descender + 63) >> 6);
        m_height = std::max(1, m_ascent + descent);
    }
    ~kxFreeTypeRasteriser() override { FT_Done_Face(m_face); }

    int32_t CharacterHeight() override { return m_height; }

    void Measure(char16_t character, int32_t& cx, int32_t& cy) override
    {
        cy = m_height;
        // The advance is rounded to the nearest pixel: 608 (9.5 pixels) gives (608 + 32) >> 6 =
        // 10. A character that cannot be loaded takes no width.
        cx = LoadOutline(character) ? static_cast<int32_t>((m_face->glyph->advance.x + 32) >> 6) : 0;
    }

    // Loads the glyph through LoadOutline, as Measure does, so that the drawn shape and the
    // measured advance include the same emboldening. If loading or rendering fails, the image is
    // left as it was.
    void Draw(char16_t character, int32_t x, int32_t y, uint8_t* coverage, int32_t width, int32_t height) override
    {
        if (!LoadOutline(character) || FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return;
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The loop below reads one byte per pixel, which holds only for the grey mode. A glyph
        // without ink, such as a space, can come back without a buffer.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr)
            return;
        const int32_t left = x + slot->bitmap_left;
        // The baseline lies m_ascent below the cell top, and bitmap_top counts upwards from the
        // baseline. With y = 10, an ascent of 16 and a bitmap_top of 12, the first row lands on
        // 14.
        const int32_t top = y + m_ascent - slot->bitmap_top;
        for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); ++row)
        {
            const int32_t targetY = top + row;
            if (targetY < 0 || targetY >= height)
                continue;
            // Source rows are pitch bytes apart, which can differ from the bitmap's width; target
            // rows are exactly width bytes apart.
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* target = coverage + static_cast<size_t>(targetY) * width;
            for (int32_t column = 0; column < static_cast<int32_t>(bitmap.width); ++column)
            {
                const int32_t targetX = left + column;
                if (targetX >= 0 && targetX < width)
                    target[targetX] = std::max(target[targetX], source[column]);
            }
        }
    }

private:
    // Loads into the face's single glyph slot, so each call replaces the glyph of the call before.
    // Results must be read from the slot before the next load.
    bool LoadOutline(char16_t character)
    {
        if (FT_Load_Char(m_face, character, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
            return false;
        // Must come before rendering, since it thickens the outline and also widens the advance
        // that Measure reads.
        if (m_embolden)
            FT_GlyphSlot_Embolden(m_face->glyph);
        return true;
    }

    FT_Face m_face;
    bool m_embolden;
    // Distance in pixels from the top of the cell to the baseline.
    int32_t m_ascent = 0;
    int32_t m_height = 1;
};

// What an unusable face draws: nothing, with a cell of the asked size.
class kxEmptyRasteriser : public kxFontRasteriser
{
public:
    // The height is the pixel size, which is at least 1, so layout code still gets a usable line
    // height.
    explicit kxEmptyRasteriser(int32_t height) : m_height(height) {}
    int32_t CharacterHeight() override { return m_height; }
    void Measure(char16_t, int32_t& cx, int32_t& cy) override
    {
        cx = 0;
        cy = m_height;
    }
    void Draw(char16_t, int32_t, int32_t, uint8_t*, int32_t, int32_t) override {}

private:
    int32_t m_height;
};

// Returns a face that the caller must close, or null. A registered location is looked up again by
// path and index and opened from memory, because its path need not exist on disk; other sources
// are opened by file name.
FT_Face OpenFace(const FontFaceLocation& location)
{
    FT_Library library = FreeType();
    if (!library)
        return nullptr;
    FT_Face face = nullptr;
    if (location.source == FontFaceLocation::Registered)
    {
        for (const auto& font : RegisteredFonts())
        {
            if (font->path.ToUtf8() == location.file && font->index == location.index)
            {
                if (FT_New_Memory_Face(library, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()),
                                       font->index, &face) != 0)
                    face = nullptr;
                break;
            }
        }
    }
    else if (!location.file.empty())
    {
        if (FT_New_Face(library, location.file.c_str(), location.index, &face) != 0)
            face = nullptr;
    }
    // Bitmap-only faces are turned down because the rasteriser sets arbitrary pixel sizes and
    // loads with FT_LOAD_NO_BITMAP.
    if (face && !FT_IS_SCALABLE(face))
    {
        FT_Done_Face(face);
        face = nullptr;
    }
    return face;
}

// Adding 36 before dividing by 72 rounds to the nearest pixel: 12 points give 1188 / 72 = 16, and
// 11 points (14.67) give 1092 / 72 = 15. Point sizes below 1 count as 1.
std::unique_ptr<kxFontRasteriser> OpenFreeTypeRasteriser(const kxString& face, int32_t pointSize, bool bold)
{
    // GDI's negative height: the em square is the point size at 96 pixels per inch.
    const int32_t pixelSize = std::clamp((std::max(pointSize, 1) * 96 + 36) / 72, 1, kMaxPixelSize);
    const FontFaceLocation location = FindFontFace(face, bold);
    FT_Face opened = OpenFace(location);
    if (!opened)
    {
        kxLog::Print("Font: no usable face for '%s'", face);
        return std::make_unique<kxEmptyRasteriser>(pixelSize);
    }
    // Emboldening is synthesised only if the opened face is not bold itself; otherwise the strokes
    // would be thickened twice.
    return std::make_unique<kxFreeTypeRasteriser>(opened, pixelSize, bold && !IsBoldFace(opened));
}

} // namespace

std::unique_ptr<kxFontRasteriser> OpenFontRasteriser(const kxString& face, int32_t pointSize, bool bold)
{
    if (Factory())
    {
        // A factory may return null for a face it does not handle, and the request then goes on to
        // FreeType.
        std::unique_ptr<kxFontRasteriser> rasteriser = Factory()(face, pointSize, bold);
        if (rasteriser)
            return rasteriser;
    }
    return OpenFreeTypeRasteriser(face, pointSize, bold);
}

void SetFontRasteriserFactory(FontRasteriserFactory factory)
{
    Factory() = std::move(factory);
}

// Opens the font once to read its family and weight, then closes it again. Only face 0 is
// registered, so further faces of a collection are not found by name. The entry joins the list
// after all checks have passed, so a failure leaves the list as it was.
bool RegisterFontFile(const kxString& path)
{
    FT_Library library = FreeType();
    if (!library)
        return false;
    auto font = std::make_unique<RegisteredFont>();
    if (!ReadWholeFile(path, font->bytes))
    {
        kxLog::Print("Font: cannot read font file %s", path);
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()), 0, &face) != 0)
    {
        kxLog::Print("Font: %s is not a font file", path);
        return false;
    }
    font->path = path;
    font->family = FamilyOf(face);
    font->bold = IsBoldFace(face);
    // Computed once here, so FontFaceIdentity need not go through the bytes at each call.
    font->bytesHash = HashBytes(font->bytes.data(), font->bytes.size());
    FT_Done_Face(face);
    if (font->family.IsEmpty())
    {
        kxLog::Print("Font: %s names no family", path);
        return false;
    }
    RegisteredFonts().push_back(std::move(font));
    return true;
}

// Registered fonts are searched at each call, outside the cache, so a font registered later takes
// precedence over a fontconfig answer already stored.
FontFaceLocation FindFontFace(const kxString& face, bool bold)
{
    FontFaceLocation found = FindRegistered(face, bold);
    if (found.source != FontFaceLocation::None)
        return found;

    // fontconfig is asked once per name and weight.
    static std::map<std::pair<std::u16string, bool>, FontFaceLocation> systemAnswers;
    // The key is the name as spelled, so "Arial" and "arial" have separate entries. An answer
    // without a match is stored too and is not asked for again.
    const auto key = std::make_pair(face.Std(), bold);
    auto cached = systemAnswers.find(key);
    if (cached == systemAnswers.end())
        cached = systemAnswers.emplace(key, FindWithFontconfig(face, bold)).first;
    if (cached->second.source != FontFaceLocation::None)
        return cached->second;

    // The path is returned without checking that the file exists; OpenFace finds that out when it
    // opens it. Family stays empty and bold stays false.
    found.source = FontFaceLocation::Fallback;
    found.file = kFallbackFontFile;
    return found;
}

// Joins source, file and index with '|', then adds what changes along with the file's content. A
// registered 40000-byte file could give "1|Fonts/A.ttf|0|40000|123", the last number being its
// hash.
std::string FontFaceIdentity(const kxString& face, bool bold)
{
    if (Factory())
        return {};
    const FontFaceLocation location = FindFontFace(face, bold);
    std::string identity = std::to_string(static_cast<int>(location.source)) + '|' + location.file + '|' +
                           std::to_string(location.index) + '|';
    if (location.source == FontFaceLocation::Registered)
    {
        for (const auto& font : RegisteredFonts())
            if (font->path.ToUtf8() == location.file && font->index == location.index)
                return identity + std::to_string(font->bytes.size()) + '|' + std::to_string(font->bytesHash);
        return {};
    }
    struct stat status
    {
    };
    if (location.file.empty() || stat(location.file.c_str(), &status) != 0)
        return identity + "missing";
    // The nanoseconds tell apart two writes of the same length within one second, where the file
    // system records them.
    return identity + std::to_string(status.st_size) + '|' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec);
}
