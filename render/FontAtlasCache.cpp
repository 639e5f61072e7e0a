/*
 * Turns finished glyph renderings into bytes of a cache file and back, and decides at the end of a
 * run whether that file needs writing again. Reading passes a file through ever narrower checks:
 * its state, each entry's checksum, each number, then the pixel runs. Only when all of them hold
 * do the entries become visible to Find. Store sends a fresh rendering through the same writer and
 * reader, so stored and loaded entries have one form. Pixel data is never copied out of an entry:
 * the atlases point into its bytes, which therefore have to outlive them.
 */
#include "render/FontAtlasCache.h"

#include "engine/core/Log.h"
#include "engine/files/CacheFile.h"
#include "render/FontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

// "KXFC", then the layout's version. The numbers are written in the machine's own byte order,
// which the build id ties to the machine anyway.
constexpr char kCacheMagic[8] = {'K', 'X', 'F', 'C', 0, 0, 0, 2};
// Limits that a count must keep before it sizes or indexes anything.
constexpr uint32_t kMaxKeyBytes = 1u << 20;
constexpr uint32_t kMaxAtlasesPerRendering = 64;
constexpr uint32_t kMaxGlyphsPerAtlas = 65536;
// The top bit of a pixel header tells a run (one value follows) from a stretch (that many values
// follow); the lower 31 bits are the pixel count.
constexpr uint32_t kRunBit = 0x80000000u;
// The pixels of one band of rows handed to the texture at a time (512 KiB).
constexpr int32_t kBandPixels = 128 * 1024;
// The size of a glyph as WriteRendering puts it: a two-byte character and five floats, 22 bytes.
// It has to change together with the fields written there.
constexpr size_t kGlyphBytes = 2 + 5 * 4;

// Not owned: whoever installs a cache keeps it alive, and the cache's destructor takes it out of
// here.
kxFontAtlasCache* g_fontAtlasCache = nullptr;

// A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 & 999 is 992
// and is refused.
bool IsAtlasHeight(int32_t height)
{
    return height > 0 && height <= kFontAtlasMaxHeight && (height & (height - 1)) == 0;
}

bool Within(float value, float low, float high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// The box lies in the atlas (its margin may reach a glyph's pad beyond the edge, no further) and
// the advance is no wider than the atlas.
bool GlyphFits(const CachedGlyph& glyph, int32_t height)
{
    constexpr float kWidth = static_cast<float>(kFontAtlasWidth);
    const float rows = static_cast<float>(height);
    // The order matters: x0 and y0 have to be known finite before they serve as the lower bounds
    // of x1 and y1. A box may be empty but not inverted. In numbers, x0 may lie from -2048 to 2048
    // and x1 from x0 to 4096.
    return Within(glyph.x0, -kWidth, kWidth) && Within(glyph.x1, glyph.x0, 2.0f * kWidth) &&
           Within(glyph.y0, -rows, rows) && Within(glyph.y1, glyph.y0, 2.0f * rows) &&
           Within(glyph.advance, 0.0f, kWidth);
}

// Walks the packed pixels' headers: they must fill width x height pixels exactly.
bool PackedFills(const uint8_t* packed, size_t bytes, size_t pixels)
{
    kxCacheReader reader{packed, bytes};
    size_t filled = 0;
    while (reader.ok && reader.left > 0)
    {
        const uint32_t header = reader.Get<uint32_t>();
        const size_t count = header & ~kRunBit;
        // A zero count is refused because the packer never writes one. As filled never passes
        // pixels, the subtraction cannot wrap, and comparing this way round avoids a sum that
        // could.
        if (count == 0 || count > pixels - filled)
            return false;
        reader.Take((header & kRunBit) ? 4 : count * 4);
        filled += count;
    }
    // Both tests are needed: the last header can promise the right number of pixels and still have
    // too few bytes behind it.
    return reader.ok && filled == pixels;
}

// Reads one rendering in the field order of WriteRendering, checking every count before it sizes a
// vector. On false, why is set and the rendering is left half filled, so callers discard it. On
// true, each atlas's packed pointer refers to the reader's own bytes.
bool ReadRendering(kxCacheReader& reader, CachedRendering& rendering, std::string& why)
{
    const uint32_t atlasCount = reader.Get<uint32_t>();
    if (!reader.ok || atlasCount == 0 || atlasCount > kMaxAtlasesPerRendering)
    {
        why = "an entry counts " + std::to_string(atlasCount) + " atlases";
        return false;
    }
    rendering.resize(atlasCount);
    for (CachedAtlas& atlas : rendering)
    {
        atlas.height = reader.Get<int32_t>();
        atlas.pictureWidth = reader.Get<int32_t>();
        atlas.pictureHeight = reader.Get<int32_t>();
        const uint32_t glyphCount = reader.Get<uint32_t>();
        // The glyph count is also held against the bytes left, so that a wrong count cannot cause
        // a large allocation: with 100 bytes left, at most 100 / 22 = 4 glyphs are accepted.
        if (!reader.ok || !IsAtlasHeight(atlas.height) || atlas.pictureWidth < 0 ||
            atlas.pictureWidth >= kFontAtlasWidth || atlas.pictureHeight < 0 || atlas.pictureHeight >= atlas.height ||
            glyphCount > kMaxGlyphsPerAtlas || glyphCount > reader.left / kGlyphBytes)
        {
            why = "an atlas has a size or glyph count out of range";
            return false;
        }
        // Every atlas but a rendering's only one holds a glyph: a further atlas is begun only
        // for a character that did not fit.
        if (glyphCount == 0 && atlasCount > 1)
        {
            why = "an atlas of several holds no glyph";
            return false;
        }
        atlas.glyphs.resize(glyphCount);
        for (CachedGlyph& glyph : atlas.glyphs)
        {
            glyph.character = reader.Get<char16_t>();
            glyph.x0 = reader.Get<float>();
            glyph.y0 = reader.Get<float>();
            glyph.x1 = reader.Get<float>();
            glyph.y1 = reader.Get<float>();
            glyph.advance = reader.Get<float>();
            if (!GlyphFits(glyph, atlas.height))
            {
                why = "a glyph's box or advance is out of its atlas";
                return false;
            }
        }
        const uint64_t packedBytes = reader.Get<uint64_t>();
        // Compared while still 64 bits wide, so the narrowing to size_t below cannot lose
        // anything.
        if (!reader.ok || packedBytes > reader.left)
        {
            why = "an atlas's pixels reach past the end";
            return false;
        }
        atlas.packed = reader.Take(static_cast<size_t>(packedBytes));
        atlas.packedBytes = static_cast<size_t>(packedBytes);
        if (!PackedFills(atlas.packed, atlas.packedBytes, static_cast<size_t>(kFontAtlasWidth) * atlas.height))
        {
            why = "an atlas's pixels do not fill it";
            return false;
        }
    }
    return true;
}

// Has to mirror ReadRendering field by field; a change of layout needs a new version in
// kCacheMagic. The pixels come from packed, not ownPacked, so a fresh rendering must have packed
// pointing at its bytes before it is stored.
void WriteRendering(kxCacheWriter& out, const CachedRendering& rendering)
{
    out.Put<uint32_t>(static_cast<uint32_t>(rendering.size()));
    for (const CachedAtlas& atlas : rendering)
    {
        out.Put<int32_t>(atlas.height);
        out.Put<int32_t>(atlas.pictureWidth);
        out.Put<int32_t>(atlas.pictureHeight);
        out.Put<uint32_t>(static_cast<uint32_t>(atlas.glyphs.size()));
        for (const CachedGlyph& glyph : atlas.glyphs)
        {
            out.Put<char16_t>(glyph.character);
            for (float field : {glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.advance})
                out.Put<float>(field);
        }
        out.Put<uint64_t>(atlas.packedBytes);
        out.PutBytes(atlas.packed, atlas.packedBytes);
    }
}

} // namespace

// Scans for runs of equal pixels and leaves everything between them pending from literalStart.
// Pixels A A A A B C become a run header of 4 with A (8 bytes), then a stretch header of 2 with B
// and C (12 bytes). An image without pixels packs to no bytes.
std::vector<uint8_t> PackGlyphImage(const GlyphImage& image)
{
    kxCacheWriter out;
    const uint32_t* pixels = image.pixels.data();
    const size_t count = image.pixels.size();
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t end) {
        for (size_t from = literalStart; from < end;)
        {
            // A stretch longer than 31 bits can count is split, or its length would spill into the
            // run bit.
            const size_t stretch = std::min<size_t>(end - from, ~kRunBit);
            out.Put<uint32_t>(static_cast<uint32_t>(stretch));
            out.PutBytes(pixels + from, stretch * 4);
            from += stretch;
        }
    };
    size_t i = 0;
    while (i < count)
    {
        size_t run = 1;
        while (i + run < count && pixels[i + run] == pixels[i] && run < ~kRunBit)
            ++run;
        // A run shorter than three pixels costs more as a run than inside a stretch.
        if (run < 3)
        {
            // literalStart stays where it is, so these pixels join the pending stretch.
            i += run;
            continue;
        }
        // The pending stretch lies before the run in the image, so it has to go out first.
        flushLiteral(i);
        out.Put<uint32_t>(static_cast<uint32_t>(run) | kRunBit);
        out.Put<uint32_t>(pixels[i]);
        i += run;
        literalStart = i;
    }
    // Pixels after the last run are still pending here.
    flushLiteral(count);
    return std::move(out.bytes);
}

bool UnpackGlyphBands(const uint8_t* packed, size_t bytes, int32_t width, int32_t height, const GlyphBandFn& band)
{
    if (width <= 0 || height <= 0)
        return false;
    const size_t pixels = static_cast<size_t>(width) * height;
    // The whole stream is walked before the first band goes out. This is what lets the loop below
    // read headers and literals without checking each one.
    if (!PackedFills(packed, bytes, pixels))
        return false;
    // The band buffer is kept for the process, as the fonts' other working buffers are.
    static std::vector<uint32_t> buffer;
    // At the atlas width of 2048 a band is 131072 / 2048 = 64 rows. The clamp gives an image wider
    // than kBandPixels one row at a time, and a low image no more rows than it has.
    const int32_t bandRows = std::clamp(kBandPixels / width, 1, height);
    buffer.resize(static_cast<size_t>(width) * bandRows);
    size_t filled = 0;
    int32_t top = 0;
    kxCacheReader reader{packed, bytes};
    while (reader.left > 0)
    {
        const uint32_t header = reader.Get<uint32_t>();
        size_t count = header & ~kRunBit;
        const bool run = (header & kRunBit) != 0;
        const uint32_t value = run ? reader.Get<uint32_t>() : 0u;
        const uint8_t* literal = run ? nullptr : reader.Take(count * 4);
        while (count > 0)
        {
            // A run or stretch may cross bands: a run of 200000 pixels starting in an empty
            // 131072-pixel buffer fills it, and the other 68928 go into the next band.
            const size_t part = std::min(count, buffer.size() - filled);
            if (run)
            {
                std::fill_n(buffer.data() + filled, part, value);
            }
            else
            {
                std::memcpy(buffer.data() + filled, literal, part * 4);
                literal += part * 4;
            }
            filled += part;
            count -= part;
            // Bands are whole rows, and the image is: the last band ends on a row too.
            if (filled == buffer.size() || (reader.left == 0 && count == 0))
            {
                const int32_t rows = static_cast<int32_t>(filled / static_cast<size_t>(width));
                // The buffer is shared by all calls and overwritten by the next band, so the
                // function must use or copy the pixels before it returns and must not start
                // another unpacking.
                band(top, rows, buffer.data());
                top += rows;
                filled = 0;
            }
        }
    }
    return true;
}

bool UnpackGlyphImage(const uint8_t* packed, size_t bytes, GlyphImage& image)
{
    // A negative size counts as no pixels here, which avoids a huge resize; UnpackGlyphBands then
    // refuses it.
    const size_t pixels = static_cast<size_t>(std::max(image.width, 0)) * std::max(image.height, 0);
    image.pixels.resize(pixels);
    return UnpackGlyphBands(packed, bytes, image.width, image.height,
                            [&image](int32_t top, int32_t rows, const uint32_t* band) {
                                std::copy_n(band, static_cast<size_t>(rows) * image.width,
                                            image.pixels.begin() + static_cast<ptrdiff_t>(top) * image.width);
                            });
}

kxFontAtlasCache* GetFontAtlasCache()
{
    return g_fontAtlasCache;
}

void SetFontAtlasCache(kxFontAtlasCache* cache)
{
    g_fontAtlasCache = cache;
}

// --- kxFontAtlasCache ---

kxFontAtlasCache::kxFontAtlasCache(std::string hostPath, std::string name, std::string buildId)
    : m_path(std::move(hostPath)), m_name(name.empty() ? m_path : std::move(name)),
      m_buildId(buildId.empty() ? ProgramBuildId() : std::move(buildId))
{
    // The initialisers above depend on m_path being declared before m_name: an empty name falls
    // back to m_path, as hostPath has already been moved from.
    m_file = std::make_unique<kxCacheFile>(m_path, kCacheMagic, m_buildId);
    m_fileUsable = Read();
}

kxFontAtlasCache::~kxFontAtlasCache()
{
    // Keeps fonts from reaching a destroyed cache through GetFontAtlasCache. Save is not called
    // here, so unsaved renderings are lost unless the owner saved first.
    if (g_fontAtlasCache == this)
        g_fontAtlasCache = nullptr;
}

void kxFontAtlasCache::LogNotUsed(const std::string& why)
{
    kxLog::Print("Font cache: %hs is not used (%hs): the font atlases are rendered again", m_name.c_str(), why.c_str());
}

// Fills m_entries from the opened file, all or nothing. The result becomes m_fileUsable, which
// also decides whether later misses are logged.
bool kxFontAtlasCache::Read()
{
    switch (m_file->GetState())
    {
    case kxCacheFile::State::Usable:
        break;
    case kxCacheFile::State::Missing:
        kxLog::Print("Font cache: no %hs yet: the font atlases are rendered and kept in it", m_name.c_str());
        return false;
    case kxCacheFile::State::Folder:
        kxLog::Print("Font cache: %hs is a folder, not a file: the font atlases are rendered and not kept",
                     m_name.c_str());
        // With this false HasUnsavedEntries stays false, so Save never tries to replace the
        // folder. The other failures leave it true, and the next Save may write a new file.
        m_keepable = false;
        return false;
    case kxCacheFile::State::Unreadable:
        LogNotUsed("it cannot be read: " + m_file->Reason());
        return false;
    case kxCacheFile::State::Damaged:
        LogNotUsed("its checksum or length does not match: it is damaged or cut short");
        return false;
    case kxCacheFile::State::AnotherBuild:
        kxLog::Print("Font cache: %hs was made by another build of the program: the font atlases are rendered again",
                     m_name.c_str());
        return false;
    }

    std::string why;
    // Entries collect in a local map, so a fault in the last one leaves m_entries empty rather
    // than partly filled.
    std::map<std::string, Entry> entries;
    kxCacheReader reader{m_file->Body(), m_file->BodyBytes()};
    const uint32_t entryCount = reader.Get<uint32_t>();
    // The entry count needs no limit of its own: it sizes nothing, and a count too high ends at
    // the first entry that reaches past the end.
    for (uint32_t e = 0; why.empty() && e < entryCount; ++e)
    {
        std::string key;
        Entry entry;
        const bool keyed = reader.GetString(key, kMaxKeyBytes);
        entry.sum = reader.Get<uint64_t>();
        const uint64_t byteCount = reader.Get<uint64_t>();
        if (!keyed || !reader.ok || byteCount > reader.left)
        {
            why = "an entry reaches past the end";
            break;
        }
        entry.byteCount = static_cast<size_t>(byteCount);
        entry.bytes = reader.Take(entry.byteCount);
        if (HashCacheEntry(entry.bytes, entry.byteCount) != entry.sum)
        {
            why = "an entry's glyphs or pixels do not match its own checksum";
            break;
        }
        kxCacheReader inner{entry.bytes, entry.byteCount};
        if (!ReadRendering(inner, entry.rendering, why))
            break;
        // Bytes left over mean that the entry's length and its contents disagree, even though its
        // checksum matched.
        if (!inner.ok || inner.left != 0)
            why = "an entry's atlases do not fill it";
        else if (!entries.emplace(key, std::move(entry)).second)
            why = "an entry is there twice";
    }
    // Also catches a body too short for the entry count. A count of zero with nothing after it
    // passes, as a usable file without entries.
    if (why.empty() && (!reader.ok || reader.left != 0))
        why = "its entries do not fill it";
    if (!why.empty())
    {
        LogNotUsed(why);
        return false;
    }
    m_entries = std::move(entries);
    for (const auto& [key, entry] : m_entries)
        m_onDisk.insert(key);
    return true;
}

// Marks the key as used, which is what makes Save carry the entry over. The returned pointer holds
// until Drop, or until Store replaces the same key. A miss is silent when the file is not in use,
// since that was logged already.
const CachedRendering* kxFontAtlasCache::Find(const std::string& key, const std::string& what)
{
    auto found = m_entries.find(key);
    if (found != m_entries.end())
    {
        m_used.insert(key);
        return &found->second.rendering;
    }
    if (m_fileUsable)
        kxLog::Print("Font cache: %hs holds no atlas of %hs as it is now: it is rendered and kept", m_name.c_str(),
                     what.c_str());
    return nullptr;
}

void kxFontAtlasCache::Store(const std::string& key, const CachedRendering& rendering)
{
    // The entry keeps its bytes as they will be written, their checksum made now, from the
    // rendering itself; its atlases are read back from those bytes as a file's are.
    Entry entry;
    kxCacheWriter out;
    WriteRendering(out, rendering);
    entry.own = std::move(out.bytes);
    entry.bytes = entry.own.data();
    entry.byteCount = entry.own.size();
    entry.sum = HashCacheEntry(entry.bytes, entry.byteCount);
    kxCacheReader reader{entry.bytes, entry.byteCount};
    std::string why;
    // A rendering that the reader would refuse is not kept, as it would make the whole file
    // unusable at the next start.
    if (!ReadRendering(reader, entry.rendering, why))
        return;
    // The entry must be moved, not copied: moving the vector keeps its buffer, so bytes and the
    // atlases' packed pointers stay valid, while a copy would still point into the old one.
    m_entries[key] = std::move(entry);
    m_used.insert(key);
    m_changed = true;
}

// Clears renderings stored in this run as well as those read, so pointers from Find are invalid
// afterwards. Setting m_changed makes the next Save replace the file even if nothing is stored in
// between.
void kxFontAtlasCache::Drop(const std::string& why)
{
    if (m_fileUsable)
        LogNotUsed(why);
    m_fileUsable = false;
    m_entries.clear();
    m_used.clear();
    m_changed = true;
}

bool kxFontAtlasCache::HasUnsavedEntries() const
{
    // A run that used nothing (it made no font) leaves the file as it is.
    return m_keepable && (m_changed || (!m_used.empty() && m_used != m_onDisk));
}

bool kxFontAtlasCache::Save()
{
    if (!HasUnsavedEntries() || m_path.empty())
        return true;
    // What was read goes back as it was read, under the checksum it came with.
    kxCacheWriter out;
    out.Put<uint32_t>(static_cast<uint32_t>(m_used.size()));
    for (const std::string& key : m_used)
    {
        // Every key in m_used has an entry: Find adds only keys it found, Store adds both, and
        // Drop clears both.
        const Entry& entry = m_entries.at(key);
        out.PutString(key);
        out.Put<uint64_t>(entry.sum);
        out.Put<uint64_t>(entry.byteCount);
        out.PutBytes(entry.bytes, entry.byteCount);
    }
    std::string why;
    if (!kxCacheFile::Write(m_path, kCacheMagic, m_buildId, out.bytes, &why))
    {
        // Only the first failure is logged. The state stays as it was, so a later Save tries
        // again.
        if (!std::exchange(m_writeFailureLogged, true))
            kxLog::Print(
                "Font cache: %hs cannot be written (%hs): the font atlases are rendered again at the next start",
                m_name.c_str(), why.c_str());
        return false;
    }
    m_changed = false;
    // Unused entries are gone from the file but remain in m_entries; finding one later makes the
    // sets differ and calls for another save.
    m_onDisk = m_used;
    kxLog::Print("Font cache: wrote %hs (%d font renderings, %d KB)", m_name.c_str(),
                 static_cast<int32_t>(m_used.size()), static_cast<int32_t>(out.bytes.size() / 1024));
    return true;
}
