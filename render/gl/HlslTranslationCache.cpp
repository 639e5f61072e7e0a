/*
 * Looks up a program's GLSL under a key built from everything its caller passes in, and calls the
 * translator only when no usable entry is found. TranslateHlslCached drives this: it asks the
 * installed cache through Find, and on a miss translates with a reader that records the includes,
 * then hands the result to Store. Each entry is held twice, as the decoded translation that Find
 * returns and as the exact bytes that Save writes back. The constructor loads the file through
 * Read, which takes over either the whole file or nothing. Changes reach the disk only when Save
 * is called.
 */
#include "render/gl/HlslTranslationCache.h"

#include "engine/core/Log.h"
#include "engine/files/CacheFile.h"

#include <string>
#include <utility>

namespace
{

// "KXSC", then the layout's version.
constexpr char kCacheMagic[8] = {'K', 'X', 'S', 'C', 0, 0, 0, 2};
// Limits that a count must keep before it sizes anything.
constexpr uint32_t kMaxTextBytes = 16u << 20;
constexpr uint32_t kMaxNameBytes = 4096;
constexpr uint32_t kMaxIncludes = 1024;
constexpr uint32_t kMaxConstants = 65536;
// The most vec4 registers a program's constants may take, and the stages a sampler may name:
// more than any OpenGL implementation gives a stage (Direct3D 9 gave 256 and 16).
constexpr int32_t kMaxRegisters = 4096;
constexpr int32_t kMaxSamplerStages = 4096;

// Not owned: whoever installs a cache keeps it alive, and the cache's destructor takes it out of
// here.
kxHlslTranslationCache* g_translationCache = nullptr;

// Packs the inputs into one byte string used as the map key. The defines go in as they are
// ordered, so the same defines in another order make another key and a second translation.
std::string KeyOf(HlslStage stage, const std::string& source,
                  const std::vector<std::pair<std::string, std::string>>& defines, const std::string& fileName)
{
    kxCacheWriter key;
    key.Put<uint8_t>(stage == HlslStage::Vertex ? 0 : 1);
    key.PutString(fileName);
    key.PutString(source);
    for (const auto& [name, value] : defines)
    {
        key.PutString(name);
        key.PutString(value);
    }
    return std::string(key.bytes.begin(), key.bytes.end());
}

// Takes the sampler types as one unbroken run of numbers. A sampler type numbered outside it would
// be treated as a value and refused by TableInRange.
bool IsKeptSampler(int32_t type)
{
    return type >= kxConst_Sampler1D && type <= kxConst_SamplerCube;
}

// The constant table hands on registers as the translator lays them out: the values one after
// another from register 0 up to the register count, each element at least one register, and
// every sampler a single stage. Anything else would size or index the registers wrongly.
bool TableInRange(const HlslTranslation& translation, std::string& why)
{
    if (translation.registerCount < 0 || translation.registerCount > kMaxRegisters)
    {
        why = "a program counts " + std::to_string(translation.registerCount) + " registers";
        return false;
    }
    // The first register not yet taken. A float4x4[3] at register 0 has 3 elements of 4 registers
    // and moves it to 12, so the next value must start at 12; if that is one float4, the register
    // count must be 13.
    int64_t next = 0;
    for (const HlslConstant& constant : translation.constants)
    {
        const bool sampler = IsKeptSampler(constant.type);
        if (!sampler && constant.type != kxConst_Bool && constant.type != kxConst_Int && constant.type != kxConst_Float)
        {
            why = "a constant is of no type a program has";
            return false;
        }
        // Samplers name a stage, not a register, so they leave next alone and may stand anywhere
        // in the list.
        if (sampler)
        {
            if (constant.elements != 1 || constant.elementRegisters != 1 || constant.firstRegister < 0 ||
                constant.firstRegister >= kMaxSamplerStages)
            {
                why = "a sampler's stage is out of range";
                return false;
            }
            continue;
        }
        // The product is taken in 64 bits, because two large int32 counts from a file could
        // overflow before the comparison. What is left of the registers cannot go below zero,
        // since each constant accepted before fitted in it.
        if (constant.elements < 1 || constant.elementRegisters < 1 || constant.firstRegister != next ||
            static_cast<int64_t>(constant.elements) * constant.elementRegisters > translation.registerCount - next)
        {
            why = "a constant's registers are not within the program's";
            return false;
        }
        next += static_cast<int64_t>(constant.elements) * constant.elementRegisters;
    }
    if (next != translation.registerCount)
    {
        why = "a program's constants do not fill its registers";
        return false;
    }
    return true;
}

// Decodes one entry in the order WriteEntry puts it out. The message is set first so that each
// early return already has a cause; it is still set on success, and the caller has to clear it.
bool ReadEntry(kxCacheReader& reader, kxHlslTranslationCache::Entry& entry, std::string& why)
{
    why = "an entry does not add up";
    const uint32_t includeCount = reader.Get<uint32_t>();
    if (!reader.ok || includeCount > kMaxIncludes)
        return false;
    entry.includes.resize(includeCount);
    for (kxHlslTranslationCache::Include& include : entry.includes)
    {
        reader.GetString(include.name, kMaxNameBytes);
        include.found = reader.Get<uint8_t>() != 0;
        include.hash = reader.Get<uint64_t>();
    }
    HlslTranslation& translation = entry.translation;
    // Not stored in the file: TranslateHlslCached stores only translations that succeeded.
    translation.ok = true;
    reader.GetString(translation.glsl, kMaxTextBytes);
    reader.GetString(translation.messages, kMaxTextBytes);
    const uint32_t constantCount = reader.Get<uint32_t>();
    // Bounds the count by the bytes that are left before resize allocates anything: with 200 bytes
    // left, at most 10 constants are accepted. The test of reader.ok also covers the includes and
    // the two texts read above.
    if (!reader.ok || constantCount > kMaxConstants || constantCount > reader.left / 20)
        return false;
    translation.constants.resize(constantCount);
    for (HlslConstant& constant : translation.constants)
    {
        reader.GetString(constant.name, kMaxNameBytes);
        constant.type = reader.Get<int32_t>();
        constant.firstRegister = reader.Get<int32_t>();
        constant.elements = reader.Get<int32_t>();
        constant.elementRegisters = reader.Get<int32_t>();
    }
    translation.registerCount = reader.Get<int32_t>();
    return reader.ok && TableInRange(translation, why);
}

// Must match ReadEntry field for field. A change to the layout belongs in both, together with the
// version in kCacheMagic.
void WriteEntry(kxCacheWriter& out, const kxHlslTranslationCache::Entry& entry)
{
    out.Put<uint32_t>(static_cast<uint32_t>(entry.includes.size()));
    for (const kxHlslTranslationCache::Include& include : entry.includes)
    {
        out.PutString(include.name);
        out.Put<uint8_t>(include.found ? 1 : 0);
        out.Put<uint64_t>(include.hash);
    }
    const HlslTranslation& translation = entry.translation;
    out.PutString(translation.glsl);
    out.PutString(translation.messages);
    out.Put<uint32_t>(static_cast<uint32_t>(translation.constants.size()));
    for (const HlslConstant& constant : translation.constants)
    {
        out.PutString(constant.name);
        out.Put<int32_t>(constant.type);
        out.Put<int32_t>(constant.firstRegister);
        out.Put<int32_t>(constant.elements);
        out.Put<int32_t>(constant.elementRegisters);
    }
    out.Put<int32_t>(translation.registerCount);
}

} // namespace

// The members are initialised in the order they are declared, so m_path already holds the path
// when an empty name falls back to it; hostPath has been moved from by then. Read needs all three
// and runs last.
kxHlslTranslationCache::kxHlslTranslationCache(std::string hostPath, std::string name, std::string buildId)
    : m_path(std::move(hostPath)), m_name(name.empty() ? m_path : std::move(name)),
      m_buildId(buildId.empty() ? ProgramBuildId() : std::move(buildId))
{
    m_fileUsable = Read();
}

kxHlslTranslationCache::~kxHlslTranslationCache()
{
    // A cache that was replaced by another must not uninstall its successor. Entries not yet saved
    // are lost here, as the destructor does not call Save.
    if (g_translationCache == this)
        g_translationCache = nullptr;
}

void kxHlslTranslationCache::LogNotUsed(const std::string& why)
{
    kxLog::Print("Shader cache: %hs is not used (%hs): the shader programs are translated again", m_name.c_str(),
                 why.c_str());
}

bool kxHlslTranslationCache::Read()
{
    const kxCacheFile file(m_path, kCacheMagic, m_buildId);
    switch (file.GetState())
    {
    case kxCacheFile::State::Usable:
        break;
    case kxCacheFile::State::Missing:
        kxLog::Print("Shader cache: no %hs yet: the shader programs are translated and kept in it", m_name.c_str());
        return false;
    case kxCacheFile::State::Folder:
        kxLog::Print("Shader cache: %hs is a folder, not a file: the shader programs are translated and not kept",
                     m_name.c_str());
        // Makes Save return early, so it does not try to write over the folder.
        m_keepable = false;
        return false;
    case kxCacheFile::State::Unreadable:
        LogNotUsed("it cannot be read: " + file.Reason());
        return false;
    case kxCacheFile::State::Damaged:
        LogNotUsed("its checksum or length does not match: it is damaged or cut short");
        return false;
    case kxCacheFile::State::AnotherBuild:
        kxLog::Print("Shader cache: %hs was made by another build of the program: the shader programs are "
                     "translated again",
                     m_name.c_str());
        return false;
    }
    std::string why;
    // Filled apart from m_entries, so a file that fails at its last entry leaves none of its
    // earlier ones behind.
    std::map<std::string, Entry> entries;
    kxCacheReader reader{file.Body(), file.BodyBytes()};
    const uint32_t entryCount = reader.Get<uint32_t>();
    // The entry count needs no limit, since nothing is sized by it: a count that is too high fails
    // at the first entry that runs past the end.
    for (uint32_t e = 0; why.empty() && e < entryCount; ++e)
    {
        std::string key;
        Entry entry;
        const bool keyed = reader.GetString(key, kMaxTextBytes);
        entry.sum = reader.Get<uint64_t>();
        const uint64_t byteCount = reader.Get<uint64_t>();
        if (!keyed || !reader.ok || byteCount > reader.left)
        {
            why = "an entry reaches past the end";
            break;
        }
        const uint8_t* bytes = reader.Take(static_cast<size_t>(byteCount));
        // Checked before the bytes are decoded, so ReadEntry sees only what matches its checksum.
        if (HashCacheEntry(bytes, static_cast<size_t>(byteCount)) != entry.sum)
        {
            why = "an entry's program does not match its own checksum";
            break;
        }
        // A reader over this entry's bytes alone, so a wrong length inside it cannot run on into
        // the next entry.
        kxCacheReader inner{bytes, static_cast<size_t>(byteCount)};
        if (!ReadEntry(inner, entry, why))
            break;
        if (inner.left != 0)
        {
            why = "an entry does not add up";
            break;
        }
        // Removes the message ReadEntry leaves on success; otherwise the loop would stop after one
        // entry and the file would be refused.
        why.clear();
        entry.bytes.assign(bytes, bytes + byteCount);
        if (!entries.emplace(std::move(key), std::move(entry)).second)
            why = "an entry is there twice";
    }
    if (why.empty() && (!reader.ok || reader.left != 0))
        why = "its entries do not fill it";
    if (!why.empty())
    {
        LogNotUsed(why);
        return false;
    }
    m_entries = std::move(entries);
    return true;
}

// The pointer leads into the map and holds until the entry is replaced or dropped, so callers copy
// what they want to keep.
const HlslTranslation* kxHlslTranslationCache::Find(const std::string& key, const HlslIncludeReader& include) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // An include that was missing must still be missing: if it has turned up since, the
    // translation could come out differently. Without a reader each include counts as missing.
    for (const Include& read : found->second.includes)
    {
        std::string text;
        const bool there = include && include(read.name, text);
        if (there != read.found || (there && HashBytes(text.data(), text.size()) != read.hash))
            return nullptr;
    }
    return &found->second.translation;
}

void kxHlslTranslationCache::Store(const std::string& key, Entry entry)
{
    // A translation the reader would refuse is not kept: it would cost the whole file.
    std::string why;
    if (!TableInRange(entry.translation, why))
        return;
    kxCacheWriter out;
    WriteEntry(out, entry);
    entry.bytes = std::move(out.bytes);
    entry.sum = HashCacheEntry(entry.bytes.data(), entry.bytes.size());
    // Replaces an older entry under the same key, which is what happens when an include has
    // changed since it was made.
    m_entries[key] = std::move(entry);
    m_changed = true;
}

void kxHlslTranslationCache::Drop(const std::string& why)
{
    // m_fileUsable is cleared just below, so a second Drop logs nothing.
    if (m_fileUsable)
        LogNotUsed(why);
    m_fileUsable = false;
    m_entries.clear();
    // Set even though the map is now empty, so that Save replaces the rejected file.
    m_changed = true;
}

bool kxHlslTranslationCache::Save()
{
    // Having nothing to write, or nowhere to write it, counts as success.
    if (!m_changed || m_path.empty() || !m_keepable)
        return true;
    // What was read goes back as it was read, under the checksum it came with.
    kxCacheWriter out;
    out.Put<uint32_t>(static_cast<uint32_t>(m_entries.size()));
    for (const auto& [key, entry] : m_entries)
    {
        out.PutString(key);
        out.Put<uint64_t>(entry.sum);
        out.Put<uint64_t>(entry.bytes.size());
        out.PutBytes(entry.bytes.data(), entry.bytes.size());
    }
    std::string why;
    if (!kxCacheFile::Write(m_path, kCacheMagic, m_buildId, out.bytes, &why))
    {
        // m_changed stays set after a failure, so each later Save tries again, but only the first
        // failure is logged.
        if (!std::exchange(m_writeFailureLogged, true))
            kxLog::Print("Shader cache: %hs cannot be written (%hs): the shader programs are translated again at the "
                         "next start",
                         m_name.c_str(), why.c_str());
        return false;
    }
    m_changed = false;
    kxLog::Print("Shader cache: wrote %hs (%d translated programs)", m_name.c_str(),
                 static_cast<int32_t>(m_entries.size()));
    return true;
}

HlslTranslation TranslateHlslCached(HlslStage stage, const std::string& source,
                                    const std::vector<std::pair<std::string, std::string>>& defines,
                                    const std::string& fileName, const HlslIncludeReader& include, bool* fromCache)
{
    if (fromCache)
        *fromCache = false;
    kxHlslTranslationCache* cache = g_translationCache;
    if (!cache)
        return TranslateHlsl(stage, source, defines, fileName, include);
    const std::string key = KeyOf(stage, source, defines, fileName);
    if (const HlslTranslation* cached = cache->Find(key, include))
    {
        if (fromCache)
            *fromCache = true;
        return *cached;
    }

    // The includes the translation reads are what the entry depends on beside its key.
    kxHlslTranslationCache::Entry entry;
    const HlslIncludeReader recording = [&](const std::string& name, std::string& text) {
        const bool found = include && include(name, text);
        // Misses are recorded too, with a hash of 0, because Find compares them as well.
        entry.includes.push_back({name, found, found ? HashBytes(text.data(), text.size()) : 0});
        return found;
    };
    entry.translation = TranslateHlsl(stage, source, defines, fileName, recording);
    // Stores a copy, since the translation is still returned below. A failed one is not kept and
    // is tried again on the next call.
    if (entry.translation.ok)
        cache->Store(key, entry);
    return entry.translation;
}

kxHlslTranslationCache* GetHlslTranslationCache()
{
    return g_translationCache;
}

// The cache installed before is neither saved nor deleted.
void SetHlslTranslationCache(kxHlslTranslationCache* cache)
{
    g_translationCache = cache;
}
