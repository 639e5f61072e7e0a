#include "render/FontAtlasCache.h"

#include "engine/core/Log.h"
#include "engine/files/CacheFile.h"
#include "render/FontAtlas.h"

#include <algorithm>
#include <cstring>

namespace
{

// "KXFC", then the layout's version. The numbers are written in the machine's own byte order,
// which the build id ties to the machine anyway.
constexpr char kCacheMagic[8] = {'K', 'X', 'F', 'C', 0, 0, 0, 1};
// Limits that a count must keep before it sizes or indexes anything.
constexpr uint32_t kMaxKeyBytes = 1u << 20;
constexpr uint32_t kMaxAtlasesPerRendering = 64;
constexpr uint32_t kMaxGlyphsPerAtlas = 65536;
constexpr uint32_t kRunBit = 0x80000000u;
// The pixels of one band of rows handed to the texture at a time (512 KiB).
constexpr int32_t kBandPixels = 128 * 1024;
constexpr size_t kGlyphBytes = 2 + 5 * 4;

kxFontAtlasCache* g_fontAtlasCache = nullptr;

bool IsAtlasHeight(int32_t height)
{
    return height > 0 && height <= kFontAtlasMaxHeight && (height & (height - 1)) == 0;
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
        if (count == 0 || count > pixels - filled)
            return false;
        reader.Take((header & kRunBit) ? 4 : count * 4);
        filled += count;
    }
    return reader.ok && filled == pixels;
}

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
        if (!reader.ok || !IsAtlasHeight(atlas.height) || atlas.pictureWidth < 0 ||
            atlas.pictureWidth >= kFontAtlasWidth || atlas.pictureHeight < 0 || atlas.pictureHeight >= atlas.height ||
            glyphCount > kMaxGlyphsPerAtlas || glyphCount > reader.left / kGlyphBytes)
        {
            why = "an atlas has a size or glyph count out of range";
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
        }
        const uint64_t packedBytes = reader.Get<uint64_t>();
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

std::vector<uint8_t> PackGlyphImage(const GlyphImage& image)
{
    kxCacheWriter out;
    const uint32_t* pixels = image.pixels.data();
    const size_t count = image.pixels.size();
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t end) {
        for (size_t from = literalStart; from < end;)
        {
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
            i += run;
            continue;
        }
        flushLiteral(i);
        out.Put<uint32_t>(static_cast<uint32_t>(run) | kRunBit);
        out.Put<uint32_t>(pixels[i]);
        i += run;
        literalStart = i;
    }
    flushLiteral(count);
    return std::move(out.bytes);
}

bool UnpackGlyphBands(const uint8_t* packed, size_t bytes, int32_t width, int32_t height, const GlyphBandFn& band)
{
    if (width <= 0 || height <= 0)
        return false;
    const size_t pixels = static_cast<size_t>(width) * height;
    if (!PackedFills(packed, bytes, pixels))
        return false;
    // The band buffer is kept for the process, as the fonts' other working buffers are.
    static std::vector<uint32_t> buffer;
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
    m_file = std::make_unique<kxCacheFile>(m_path, kCacheMagic, m_buildId);
    m_fileUsable = Read();
}

kxFontAtlasCache::~kxFontAtlasCache()
{
    if (g_fontAtlasCache == this)
        g_fontAtlasCache = nullptr;
}

bool kxFontAtlasCache::Read()
{
    std::string why;
    if (m_file->Why() == "missing")
        kxLog::Print("Font cache: no %hs yet: the font atlases are rendered and kept in it", m_name.c_str());
    else if (m_file->Why() == "another build")
        kxLog::Print("Font cache: %hs was made by another build of the program: the font atlases are rendered again",
                     m_name.c_str());
    else if (!m_file->IsUsable())
        why = m_file->Why() == "damaged" ? "its checksum or length does not match: it is damaged or cut short"
                                         : "it cannot be read";
    if (!m_file->IsUsable() && why.empty())
        return false;

    std::map<std::string, CachedRendering> entries;
    kxCacheReader reader{m_file->Body(), m_file->BodyBytes()};
    const uint32_t entryCount = m_file->IsUsable() ? reader.Get<uint32_t>() : 0;
    for (uint32_t e = 0; why.empty() && e < entryCount; ++e)
    {
        std::string key;
        CachedRendering rendering;
        if (!reader.GetString(key, kMaxKeyBytes))
            why = "an entry's key reaches past the end";
        else if (ReadRendering(reader, rendering, why))
            entries[key] = std::move(rendering);
    }
    if (why.empty() && (!reader.ok || reader.left != 0))
        why = "its entries do not fill it";
    if (!why.empty())
    {
        kxLog::Print("Font cache: %hs is not used (%hs): the font atlases are rendered again", m_name.c_str(),
                     why.c_str());
        return false;
    }
    m_entries = std::move(entries);
    return true;
}

const CachedRendering* kxFontAtlasCache::Find(const std::string& key, const std::string& what)
{
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        return &found->second;
    if (m_fileUsable)
        kxLog::Print("Font cache: %hs holds no atlas of %hs as it is now: it is rendered and kept", m_name.c_str(),
                     what.c_str());
    return nullptr;
}

void kxFontAtlasCache::Store(const std::string& key, CachedRendering rendering)
{
    for (CachedAtlas& atlas : rendering)
    {
        if (atlas.packed != atlas.ownPacked.data())
            atlas.ownPacked.assign(atlas.packed, atlas.packed + atlas.packedBytes);
        atlas.packed = atlas.ownPacked.data();
        atlas.packedBytes = atlas.ownPacked.size();
    }
    m_entries[key] = std::move(rendering);
    m_changed = true;
}

bool kxFontAtlasCache::Save()
{
    if (!m_changed || m_path.empty())
        return true;
    kxCacheWriter out;
    out.Put<uint32_t>(static_cast<uint32_t>(m_entries.size()));
    for (const auto& [key, rendering] : m_entries)
    {
        out.PutString(key);
        WriteRendering(out, rendering);
    }
    if (!kxCacheFile::Write(m_path, kCacheMagic, m_buildId, out.bytes))
    {
        kxLog::Print("Font cache: %hs cannot be written", m_name.c_str());
        return false;
    }
    m_changed = false;
    kxLog::Print("Font cache: wrote %hs (%d font renderings, %d KB)", m_name.c_str(),
                 static_cast<int32_t>(m_entries.size()), static_cast<int32_t>(out.bytes.size() / 1024));
    return true;
}
