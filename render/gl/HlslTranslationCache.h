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
// CacheFile.h) and every count in it before it sizes anything; a file that fails is not used
// (logged) and the next Save writes a new one. Only translations that succeeded are kept.
// Main thread only.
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

    // Writes the file when something was stored since it was read; false when that failed.
    bool Save();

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
    };
    // The translation stored under the key whose includes still read the same, or null.
    const HlslTranslation* Find(const std::string& key, const HlslIncludeReader& include) const;
    void Store(const std::string& key, Entry entry);

private:
    bool Read();

    std::string m_path;
    std::string m_name;
    std::string m_buildId;
    std::map<std::string, Entry> m_entries;
    bool m_changed = false;
};

// TranslateHlsl through the installed cache: a translation made before comes from it, a new
// one that succeeds goes into it. Without a cache, TranslateHlsl.
HlslTranslation TranslateHlslCached(HlslStage stage, const std::string& source,
                                    const std::vector<std::pair<std::string, std::string>>& defines,
                                    const std::string& fileName, const HlslIncludeReader& include);

// The cache the OpenGL programs use, or null (the default: every program is translated).
kxHlslTranslationCache* GetHlslTranslationCache();
void SetHlslTranslationCache(kxHlslTranslationCache* cache);
