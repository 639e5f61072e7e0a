// kxHlslTranslationCache: the GLSL of the game's HLSL programs as earlier starts translated it,
// kept in a file beside the settings ("Misc\Shaders.KXC") so that a start does not bring up
// glslang (its built-in symbol tables alone are a good part of a start) for programs it has
// translated before.
//
// The OpenGL programs (render/gl/GLProgram.cpp) translate through TranslateHlslCached, which asks
// the cache installed with SetHlslTranslationCache. An entry is found by the stage, the file
// name, the source text and the defines, and is taken only when every include the translation
// read still reads the same (found or not, and a checksum of its text). The file belongs to one
// build of the program: the translator's rules live in the program.
//
// What a reader must know: the file is checked as kxCacheFile checks it (engine/files/
// CacheFile.h), every entry against its own checksum (kept beside its key, made when it was
// translated and never made again from what was read), and every number an entry hands on
// against what the programs take: the constants lie in the registers one after another as the
// translator lays them out, a sampler's stage is a stage. A kept program whose text does not
// build is found when the program is made: the maker calls Drop and translates it anew. A file
// that fails anywhere is not used at all (logged once) and the next Save writes a new one. The
// file is read into memory once. Only translations that succeeded are kept. Main thread only.
#pragma once

#include "render/gl/HlslTranslator.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class kxHlslTranslationCache
{
public:
    // Reads the file at the host path when it is there and of this build; logs why it is not
    // used otherwise, under the name (the host path when empty). buildId empty: the program's.
    explicit kxHlslTranslationCache(std::string hostPath, std::string name = {}, std::string buildId = {});
    ~kxHlslTranslationCache();
    kxHlslTranslationCache(const kxHlslTranslationCache&) = delete;
    kxHlslTranslationCache& operator=(const kxHlslTranslationCache&) = delete;

    // Writes the file when something was stored or dropped since it was read; false when that
    // failed.
    bool Save();
    // Something taken from the cache was found wrong: nothing more of it is used (every entry
    // goes, the cause is logged once) and the next Save writes what is translated from now on.
    void Drop(const std::string& why);

    size_t EntryCount() const { return m_entries.size(); }
    bool HasUnsavedEntries() const { return m_changed; }

    // An include a translation read: its name, whether it was found, a checksum of its text.
    struct Include
    {
        std::string name;
        bool found = false;
        uint64_t hash = 0;
    };
    struct Entry
    {
        std::vector<Include> includes;
        HlslTranslation translation;
        uint64_t sum = 0; // the checksum of its bytes as written, made when it was translated
        std::vector<uint8_t> bytes;
    };
    // The translation stored under the key whose includes still read the same, or null.
    const HlslTranslation* Find(const std::string& key, const HlslIncludeReader& include) const;
    void Store(const std::string& key, Entry entry);

private:
    bool Read();
    void LogNotUsed(const std::string& why);

    std::string m_path;
    std::string m_name;
    std::string m_buildId;
    std::map<std::string, Entry> m_entries;
    bool m_changed = false;
    bool m_fileUsable = false; // read, of this build, not dropped
    bool m_keepable = true;    // false when a folder stands where the file should be
    bool m_writeFailureLogged = false;
};

// TranslateHlsl through the installed cache: a translation made before comes from it (and
// fromCache, when given, is set), a new one that succeeds goes into it. Without a cache,
// TranslateHlsl.
HlslTranslation TranslateHlslCached(HlslStage stage, const std::string& source,
                                    const std::vector<std::pair<std::string, std::string>>& defines,
                                    const std::string& fileName, const HlslIncludeReader& include,
                                    bool* fromCache = nullptr);

// The cache the OpenGL programs use, or null (the default: every program is translated).
kxHlslTranslationCache* GetHlslTranslationCache();
void SetHlslTranslationCache(kxHlslTranslationCache* cache);
