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
// checked, every entry's own checksum (kept beside its key, written when it was rendered and
// never made again from what was read) and every number in it is in range: sizes, counts and
// glyph boxes the atlases can hold. A font checks more when it takes an entry (its glyphs laid
// out as a fresh rendering lays them out, its pixels reaching as far as its picture size says)
// and calls Drop when something is wrong. A file that fails anywhere is not used at all
// (logged once), and the next save writes a new one. The file is read into memory once, when
// the cache is made: what happens to it afterwards changes nothing here. Save replaces the file
// whole (written aside, then renamed over it) with the entries this start used, and only when
// they are not what the file holds already. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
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
// (PackGlyphImage), which lie in the bytes the cache keeps of its entry.
struct CachedAtlas
{
    int32_t height = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    std::vector<CachedGlyph> glyphs;
    const uint8_t* packed = nullptr;
    size_t packedBytes = 0;
    std::vector<uint8_t> ownPacked; // a fresh rendering's, before the cache keeps it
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

    // The rendering stored under the key, or null (logged when the file was read). A rendering
    // found counts as used by this start.
    const CachedRendering* Find(const std::string& key, const std::string& what);
    void Store(const std::string& key, const CachedRendering& rendering);
    // Something taken from the cache was found wrong: nothing more of it is used (every entry
    // goes, the cause is logged once) and the next Save writes what is rendered from now on.
    void Drop(const std::string& why);
    // Writes the file with the renderings this start used, when they are not what it holds;
    // false when that failed.
    bool Save();

    size_t EntryCount() const { return m_entries.size(); }
    bool HasUnsavedEntries() const;

private:
    struct Entry
    {
        CachedRendering rendering;
        uint64_t sum = 0;               // the checksum of its bytes, as written when rendered
        const uint8_t* bytes = nullptr; // in the file read, or in own
        size_t byteCount = 0;
        std::vector<uint8_t> own;
    };

    bool Read();
    void LogNotUsed(const std::string& why);

    std::string m_path;
    std::string m_name;
    std::string m_buildId;
    std::map<std::string, Entry> m_entries;
    std::set<std::string> m_used;   // the keys this start found or stored
    std::set<std::string> m_onDisk; // the keys the file holds
    bool m_changed = false;         // stored or dropped since the file was read or written
    bool m_fileUsable = false;      // the file was read, is of this build and is not dropped
    bool m_keepable = true;         // false when a folder stands where the file should be
    bool m_writeFailureLogged = false;
    std::unique_ptr<kxCacheFile> m_file; // the bytes of the entries read lie in it
};

// The cache fonts use, or null (the default: every rendering is made).
kxFontAtlasCache* GetFontAtlasCache();
void SetFontAtlasCache(kxFontAtlasCache* cache);
