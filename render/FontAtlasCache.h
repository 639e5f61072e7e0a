// kxFontAtlasCache: the finished atlas images of the fonts' renderings, kept in a file beside the
// settings ("Misc\Fonts.KXC") so that a start uploads them instead of rendering, softening and
// outlining thirteen fonts again.
//
// kxFontAtlas (render/FontAtlas.h) asks the cache installed with SetFontAtlasCache for the
// rendering of its initial character list before it renders one, and stores what it rendered
// when the cache had none. An entry is found by its key, which names everything the pictures
// depend on: the face's file (its length and checksum, or length and modification time), the
// size, weight, blur, outline and colours, the margin and the characters. The file as a whole
// belongs to one build of the program (its GNU build id): another build's file is not read.
//
// What a reader must know: nothing in the file is trusted before its length and checksum are
// checked and every count in it is checked against what is left; a file that fails is not used
// at all (logged), and the next save writes a new one. The file is read once, mapped, when the
// cache is made; entries stored later are written by Save, which replaces the file whole
// (written aside, then renamed over it). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class kxCacheFile;
struct GlyphImage;

// One glyph of a cached atlas: as FontGlyph, without the texture.
struct CachedGlyph
{
    char16_t character = 0;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float advance = 0.0f;
};

// One atlas of a cached rendering: its size, the picture size, its glyphs and its packed pixels
// (PackGlyphImage), which lie in the mapped file or in the entry's own bytes.
struct CachedAtlas
{
    int32_t height = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    std::vector<CachedGlyph> glyphs;
    const uint8_t* packed = nullptr;
    size_t packedBytes = 0;
    std::vector<uint8_t> ownPacked;
};

using CachedRendering = std::vector<CachedAtlas>;

// Packs the image's pixels: runs of one pixel value and stretches of differing ones.
std::vector<uint8_t> PackGlyphImage(const GlyphImage& image);
// Unpacks an image of width x height in bands of whole rows, handing each band (its first row,
// its row count and its pixels) to the function, top band first: a band is small enough to
// stay in the processor's cache, where the whole image (up to 16 MiB) would be fresh memory.
// False, and no band handed on, when the bytes do not fill the image exactly.
using GlyphBandFn = std::function<void(int32_t top, int32_t rows, const uint32_t* pixels)>;
bool UnpackGlyphBands(const uint8_t* packed, size_t bytes, int32_t width, int32_t height, const GlyphBandFn& band);
// Unpacks into the image, whose width and height are set; false (the image undefined) when the
// bytes do not fill it exactly.
bool UnpackGlyphImage(const uint8_t* packed, size_t bytes, GlyphImage& image);

class kxFontAtlasCache
{
public:
    // Reads the file at the host path when it is there and of this build; logs why it is not
    // used otherwise, under the name (the host path when empty). buildId empty: the program's
    // own (ProgramBuildId, engine/files/CacheFile.h).
    explicit kxFontAtlasCache(std::string hostPath, std::string name = {}, std::string buildId = {});
    ~kxFontAtlasCache();
    kxFontAtlasCache(const kxFontAtlasCache&) = delete;
    kxFontAtlasCache& operator=(const kxFontAtlasCache&) = delete;

    // The rendering stored under the key, or null (logged when the file was read).
    const CachedRendering* Find(const std::string& key, const std::string& what);
    void Store(const std::string& key, CachedRendering rendering);
    // Writes the file when something was stored since it was read; false when that failed.
    bool Save();

    size_t EntryCount() const { return m_entries.size(); }
    bool HasUnsavedEntries() const { return m_changed; }

private:
    bool Read();

    std::string m_path;
    std::string m_name;
    std::string m_buildId;
    std::map<std::string, CachedRendering> m_entries;
    bool m_changed = false;
    bool m_fileUsable = false;           // the file was read and is of this build
    std::unique_ptr<kxCacheFile> m_file; // the packed pixels of the entries read lie in it
};

// The cache fonts use, or null (the default: every rendering is made).
kxFontAtlasCache* GetFontAtlasCache();
void SetFontAtlasCache(kxFontAtlasCache* cache);
