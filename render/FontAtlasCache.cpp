#include "render/FontAtlasCache.h"

#include "engine/core/Log.h"
#include "render/FontAtlas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// "KXFC", then the layout's version. The numbers are written in the machine's own byte order,
// which the build id ties to the machine anyway.
constexpr char kCacheMagic[8] = {'K', 'X', 'F', 'C', 0, 0, 0, 1};
// Limits that a count must keep before it sizes or indexes anything.
constexpr uint32_t kMaxBuildIdBytes = 256;
constexpr uint32_t kMaxKeyBytes = 1u << 20;
constexpr uint32_t kMaxAtlasesPerRendering = 64;
constexpr uint32_t kMaxGlyphsPerAtlas = 65536;
constexpr uint32_t kRunBit = 0x80000000u;
constexpr size_t kGlyphBytes = 2 + 5 * 4;

kxFontAtlasCache* g_fontAtlasCache = nullptr;

// Reads the file's fields in order; any read past the end clears ok and gives zeros.
struct FieldReader
{
    const uint8_t* at;
    size_t left;
    bool ok = true;

    const uint8_t* Take(size_t bytes)
    {
        if (!ok || bytes > left)
        {
            ok = false;
            return nullptr;
        }
        const uint8_t* taken = at;
        at += bytes;
        left -= bytes;
        return taken;
    }
    template <class T>
    T Get()
    {
        T value{};
        if (const uint8_t* bytes = Take(sizeof(T)))
            std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

template <class T>
void Put(std::vector<uint8_t>& out, T value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const auto* from = static_cast<const uint8_t*>(data);
    out.insert(out.end(), from, from + bytes);
}

bool IsAtlasHeight(int32_t height)
{
    return height > 0 && height <= kFontAtlasMaxHeight && (height & (height - 1)) == 0;
}

// Walks the packed pixels' headers: they must fill width x height pixels exactly.
bool PackedFills(const uint8_t* packed, size_t bytes, size_t pixels)
{
    FieldReader reader{packed, bytes};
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

bool ReadRendering(FieldReader& reader, CachedRendering& rendering, std::string& why)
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

void WriteRendering(std::vector<uint8_t>& out, const CachedRendering& rendering)
{
    Put<uint32_t>(out, static_cast<uint32_t>(rendering.size()));
    for (const CachedAtlas& atlas : rendering)
    {
        Put<int32_t>(out, atlas.height);
        Put<int32_t>(out, atlas.pictureWidth);
        Put<int32_t>(out, atlas.pictureHeight);
        Put<uint32_t>(out, static_cast<uint32_t>(atlas.glyphs.size()));
        for (const CachedGlyph& glyph : atlas.glyphs)
        {
            Put<char16_t>(out, glyph.character);
            for (float field : {glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.advance})
                Put<float>(out, field);
        }
        Put<uint64_t>(out, atlas.packedBytes);
        PutBytes(out, atlas.packed, atlas.packedBytes);
    }
}

int FindBuildIdNote(dl_phdr_info* info, size_t, void* result)
{
    // The first object listed is the program itself.
    auto* hex = static_cast<std::string*>(result);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
        size_t left = header.p_memsz;
        while (left >= sizeof(ElfW(Nhdr)))
        {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof(note));
            const size_t nameBytes = (note.n_namesz + 3) & ~size_t{3};
            const size_t descBytes = (note.n_descsz + 3) & ~size_t{3};
            if (sizeof(note) + nameBytes + descBytes > left)
                break;
            const uint8_t* name = at + sizeof(note);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
            {
                const uint8_t* id = name + nameBytes;
                for (size_t b = 0; b < note.n_descsz; ++b)
                {
                    char digits[3];
                    std::snprintf(digits, sizeof(digits), "%02x", id[b]);
                    *hex += digits;
                }
                return 1;
            }
            at += sizeof(note) + nameBytes + descBytes;
            left -= sizeof(note) + nameBytes + descBytes;
        }
    }
    return 1;
}

} // namespace

uint64_t HashBytes(const void* data, size_t bytes, uint64_t seed)
{
    // Four independent lanes of multiply and mix over 32-byte blocks, folded at the end: quick
    // enough to check tens of megabytes at a start.
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    const auto* at = static_cast<const uint8_t*>(data);
    uint64_t lanes[4] = {seed ^ 0x243F6A8885A308D3ull, seed ^ 0x13198A2E03707344ull, seed ^ 0xA4093822299F31D0ull,
                         seed ^ 0x082EFA98EC4E6C89ull};
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            uint64_t word;
            std::memcpy(&word, at + i + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    uint64_t hash = bytes * kPrime;
    for (uint64_t lane : lanes)
        hash = ((hash ^ lane) * kPrime) ^ (hash >> 31);
    for (; i < bytes; i += 8)
    {
        uint64_t word = 0;
        std::memcpy(&word, at + i, std::min<size_t>(8, bytes - i));
        hash = (hash ^ word) * kPrime;
        hash ^= hash >> 29;
    }
    return hash;
}

std::vector<uint8_t> PackGlyphImage(const GlyphImage& image)
{
    std::vector<uint8_t> out;
    const uint32_t* pixels = image.pixels.data();
    const size_t count = image.pixels.size();
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t end) {
        for (size_t from = literalStart; from < end;)
        {
            const size_t stretch = std::min<size_t>(end - from, ~kRunBit);
            Put<uint32_t>(out, static_cast<uint32_t>(stretch));
            PutBytes(out, pixels + from, stretch * 4);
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
        Put<uint32_t>(out, static_cast<uint32_t>(run) | kRunBit);
        Put<uint32_t>(out, pixels[i]);
        i += run;
        literalStart = i;
    }
    flushLiteral(count);
    return out;
}

bool UnpackGlyphImage(const uint8_t* packed, size_t bytes, GlyphImage& image)
{
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    if (!PackedFills(packed, bytes, pixels))
        return false;
    image.pixels.resize(pixels);
    uint32_t* to = image.pixels.data();
    FieldReader reader{packed, bytes};
    while (reader.left > 0)
    {
        const uint32_t header = reader.Get<uint32_t>();
        const size_t count = header & ~kRunBit;
        if (header & kRunBit)
        {
            std::fill(to, to + count, reader.Get<uint32_t>());
        }
        else
        {
            std::memcpy(to, reader.Take(count * 4), count * 4);
        }
        to += count;
    }
    return true;
}

std::string ProgramBuildId()
{
    std::string id;
    dl_iterate_phdr(FindBuildIdNote, &id);
    if (!id.empty())
        return id;
    struct stat status
    {
    };
    if (stat("/proc/self/exe", &status) != 0)
        return "unknown";
    return std::to_string(status.st_size) + '.' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec);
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
    m_fileUsable = Read();
}

kxFontAtlasCache::~kxFontAtlasCache()
{
    if (g_fontAtlasCache == this)
        g_fontAtlasCache = nullptr;
    m_entries.clear();
    if (m_mapping)
        munmap(m_mapping, m_mappingBytes);
}

bool kxFontAtlasCache::Read()
{
    const int file = m_path.empty() ? -1 : open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
    {
        kxLog::Print("Font cache: no %hs yet: the font atlases are rendered and kept in it", m_name.c_str());
        return false;
    }
    struct stat status
    {
    };
    const bool sized = fstat(file, &status) == 0 && status.st_size > 0;
    void* mapping =
        sized ? mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0)
              : MAP_FAILED;
    close(file);
    if (mapping == MAP_FAILED)
    {
        kxLog::Print("Font cache: %hs cannot be read: the font atlases are rendered again", m_name.c_str());
        return false;
    }
    m_mapping = mapping;
    m_mappingBytes = static_cast<size_t>(status.st_size);

    const auto* bytes = static_cast<const uint8_t*>(mapping);
    std::string why;
    std::map<std::string, CachedRendering> entries;
    FieldReader reader{bytes, m_mappingBytes};
    const uint8_t* magic = reader.Take(sizeof(kCacheMagic));
    uint64_t stored = 0;
    if (m_mappingBytes >= sizeof(kCacheMagic) + sizeof(stored))
        std::memcpy(&stored, bytes + m_mappingBytes - sizeof(stored), sizeof(stored));
    if (!magic || std::memcmp(magic, kCacheMagic, sizeof(kCacheMagic)) != 0)
        why = "it is not a font cache of this layout";
    else if (m_mappingBytes < sizeof(kCacheMagic) + sizeof(stored) ||
             HashBytes(bytes, m_mappingBytes - sizeof(stored)) != stored)
        why = "its checksum does not match: it is damaged or cut short";
    if (why.empty())
    {
        reader.left -= sizeof(stored);
        const uint32_t idBytes = reader.Get<uint32_t>();
        const uint8_t* id = idBytes <= kMaxBuildIdBytes ? reader.Take(idBytes) : nullptr;
        if (!id || std::string(reinterpret_cast<const char*>(id), idBytes) != m_buildId)
        {
            kxLog::Print("Font cache: %hs was made by another build of the program: the font atlases are rendered "
                         "again",
                         m_name.c_str());
            return false;
        }
        const uint32_t entryCount = reader.Get<uint32_t>();
        for (uint32_t e = 0; reader.ok && e < entryCount && why.empty(); ++e)
        {
            const uint32_t keyBytes = reader.Get<uint32_t>();
            const uint8_t* key = keyBytes <= kMaxKeyBytes ? reader.Take(keyBytes) : nullptr;
            if (!key)
            {
                why = "an entry's key reaches past the end";
                break;
            }
            CachedRendering rendering;
            if (ReadRendering(reader, rendering, why))
                entries[std::string(reinterpret_cast<const char*>(key), keyBytes)] = std::move(rendering);
        }
        if (why.empty() && (!reader.ok || reader.left != 0))
            why = "its entries do not fill it";
    }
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
    std::vector<uint8_t> out;
    PutBytes(out, kCacheMagic, sizeof(kCacheMagic));
    Put<uint32_t>(out, static_cast<uint32_t>(m_buildId.size()));
    PutBytes(out, m_buildId.data(), m_buildId.size());
    Put<uint32_t>(out, static_cast<uint32_t>(m_entries.size()));
    for (const auto& [key, rendering] : m_entries)
    {
        Put<uint32_t>(out, static_cast<uint32_t>(key.size()));
        PutBytes(out, key.data(), key.size());
        WriteRendering(out, rendering);
    }
    Put<uint64_t>(out, HashBytes(out.data(), out.size()));

    // Written aside and renamed over the file, so a reader sees the old file or the new one.
    const std::string temporary = m_path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    written = file && std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), m_path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        kxLog::Print("Font cache: %hs cannot be written", m_name.c_str());
        return false;
    }
    m_changed = false;
    kxLog::Print("Font cache: wrote %hs (%d font renderings, %d KB)", m_name.c_str(),
                 static_cast<int32_t>(m_entries.size()), static_cast<int32_t>(out.size() / 1024));
    return true;
}
