// The start caches' files ("Misc\Fonts.KXC", "Misc\Shaders.KXC") taken apart and put together
// again, as another program that writes them would: every entry's own checksum and the file's
// made right, whatever the entries hold. Tests change what an entry hands on and see the
// program refuse it for its numbers, not for its checksums.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A cache file: its head (magic and build id) and its entries, each a key and its bytes.
struct StartCacheFile
{
    struct Entry
    {
        std::string key;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> head;
    std::vector<Entry> entries;

    // False when the bytes are not a cache file of this layout.
    bool Parse(const std::vector<uint8_t>& file);
    // The file, every checksum made right.
    std::vector<uint8_t> Seal() const;
};

// One entry of the font cache: the atlases of a rendering.
struct FontCacheEntry
{
    struct Glyph
    {
        char16_t character = 0;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0;
    };
    struct Atlas
    {
        int32_t height = 0, pictureWidth = 0, pictureHeight = 0;
        std::vector<Glyph> glyphs;
        std::vector<uint8_t> packed;
    };
    std::vector<Atlas> atlases;

    bool Parse(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Bytes() const;
    // Packed pixels of one value for a whole atlas of the height.
    static std::vector<uint8_t> OneRun(int32_t height, uint32_t pixel);
};

// One entry of the shader cache: a translated program with its constant table.
struct ShaderCacheEntry
{
    struct Include
    {
        std::string name;
        uint8_t found = 0;
        uint64_t hash = 0;
    };
    struct Constant
    {
        std::string name;
        int32_t type = 0, firstRegister = 0, elements = 0, elementRegisters = 0;
    };
    std::vector<Include> includes;
    std::string glsl, messages;
    std::vector<Constant> constants;
    int32_t registerCount = 0;

    bool Parse(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Bytes() const;
};

std::vector<uint8_t> ReadWholeFile(const std::string& hostPath);
void WriteWholeFile(const std::string& hostPath, const std::vector<uint8_t>& bytes);
