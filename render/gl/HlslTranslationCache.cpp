#include "render/gl/HlslTranslationCache.h"

#include "engine/core/Log.h"
#include "engine/files/CacheFile.h"

#include <utility>

namespace
{

// "KXSC", then the layout's version.
constexpr char kCacheMagic[8] = {'K', 'X', 'S', 'C', 0, 0, 0, 1};
// Limits that a count must keep before it sizes anything.
constexpr uint32_t kMaxTextBytes = 16u << 20;
constexpr uint32_t kMaxNameBytes = 4096;
constexpr uint32_t kMaxIncludes = 1024;
constexpr uint32_t kMaxConstants = 65536;

kxHlslTranslationCache* g_translationCache = nullptr;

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

bool ReadEntry(kxCacheReader& reader, kxHlslTranslationCache::Entry& entry)
{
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
    translation.ok = true;
    reader.GetString(translation.glsl, kMaxTextBytes);
    reader.GetString(translation.messages, kMaxTextBytes);
    const uint32_t constantCount = reader.Get<uint32_t>();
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
    return reader.ok;
}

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

kxHlslTranslationCache::kxHlslTranslationCache(std::string hostPath, std::string name, std::string buildId)
    : m_path(std::move(hostPath)), m_name(name.empty() ? m_path : std::move(name)),
      m_buildId(buildId.empty() ? ProgramBuildId() : std::move(buildId))
{
    Read();
}

kxHlslTranslationCache::~kxHlslTranslationCache()
{
    if (g_translationCache == this)
        g_translationCache = nullptr;
}

bool kxHlslTranslationCache::Read()
{
    const kxCacheFile file(m_path, kCacheMagic, m_buildId);
    if (file.Why() == "missing")
    {
        kxLog::Print("Shader cache: no %hs yet: the shader programs are translated and kept in it", m_name.c_str());
        return false;
    }
    if (file.Why() == "another build")
    {
        kxLog::Print("Shader cache: %hs was made by another build of the program: the shader programs are "
                     "translated again",
                     m_name.c_str());
        return false;
    }
    bool whole = file.IsUsable();
    std::map<std::string, Entry> entries;
    kxCacheReader reader{file.Body(), file.BodyBytes()};
    const uint32_t entryCount = whole ? reader.Get<uint32_t>() : 0;
    for (uint32_t e = 0; whole && e < entryCount; ++e)
    {
        std::string key;
        Entry entry;
        whole = reader.GetString(key, kMaxTextBytes) && ReadEntry(reader, entry);
        entries[std::move(key)] = std::move(entry);
    }
    if (!whole || !reader.ok || reader.left != 0)
    {
        kxLog::Print("Shader cache: %hs is not used (%hs): the shader programs are translated again", m_name.c_str(),
                     file.IsUsable() ? "its entries do not add up" : "it is damaged or cut short");
        return false;
    }
    m_entries = std::move(entries);
    return true;
}

const HlslTranslation* kxHlslTranslationCache::Find(const std::string& key, const HlslIncludeReader& include) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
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
    m_entries[key] = std::move(entry);
    m_changed = true;
}

bool kxHlslTranslationCache::Save()
{
    if (!m_changed || m_path.empty())
        return true;
    kxCacheWriter out;
    out.Put<uint32_t>(static_cast<uint32_t>(m_entries.size()));
    for (const auto& [key, entry] : m_entries)
    {
        out.PutString(key);
        WriteEntry(out, entry);
    }
    if (!kxCacheFile::Write(m_path, kCacheMagic, m_buildId, out.bytes))
    {
        kxLog::Print("Shader cache: %hs cannot be written", m_name.c_str());
        return false;
    }
    m_changed = false;
    kxLog::Print("Shader cache: wrote %hs (%d translated programs)", m_name.c_str(),
                 static_cast<int32_t>(m_entries.size()));
    return true;
}

HlslTranslation TranslateHlslCached(HlslStage stage, const std::string& source,
                                    const std::vector<std::pair<std::string, std::string>>& defines,
                                    const std::string& fileName, const HlslIncludeReader& include)
{
    kxHlslTranslationCache* cache = g_translationCache;
    if (!cache)
        return TranslateHlsl(stage, source, defines, fileName, include);
    const std::string key = KeyOf(stage, source, defines, fileName);
    if (const HlslTranslation* cached = cache->Find(key, include))
        return *cached;

    // The includes the translation reads are what the entry depends on beside its key.
    kxHlslTranslationCache::Entry entry;
    const HlslIncludeReader recording = [&](const std::string& name, std::string& text) {
        const bool found = include && include(name, text);
        entry.includes.push_back({name, found, found ? HashBytes(text.data(), text.size()) : 0});
        return found;
    };
    entry.translation = TranslateHlsl(stage, source, defines, fileName, recording);
    if (entry.translation.ok)
        cache->Store(key, entry);
    return entry.translation;
}

kxHlslTranslationCache* GetHlslTranslationCache()
{
    return g_translationCache;
}

void SetHlslTranslationCache(kxHlslTranslationCache* cache)
{
    g_translationCache = cache;
}
