/*
 * Takes cache files apart into plain structs and writes them back with fresh checksums, so that a
 * test can change a field in between. StartCacheFile handles the container and treats entry bytes
 * as opaque; FontCacheEntry and ShaderCacheEntry read and write the contents of one entry. A round
 * trip goes through ReadWholeFile, the container's Parse, an entry's Parse, the change, that
 * entry's Bytes, Seal and WriteWholeFile. Each Parse and its writer must keep the same field order
 * and widths.
 */
#include "tests/support/StartCacheFiles.h"

#include "engine/files/CacheFile.h"

#include <fstream>
#include <iterator>

bool StartCacheFile::Parse(const std::vector<uint8_t>& file)
{
    // 8 bytes in front, 4 more and the closing 8-byte hash make 20, which also keeps the size
    // subtraction below from wrapping.
    if (file.size() < 8 + 4 + 8)
        return false;
    // Covers what lies between the first 8 and the last 8 bytes: 84 bytes from offset 8 in a file
    // of 100.
    kxCacheReader reader{file.data() + 8, file.size() - 8 - 8};
    std::string id;
    if (!reader.GetString(id, 256))
        return false;
    // The reader now stands just past the id, so head is the file's start up to there, kept byte
    // for byte for Seal.
    head.assign(file.data(), reader.at);
    entries.clear();
    const uint32_t count = reader.Get<uint32_t>();
    // Testing reader.ok each round ends the loop soon after the data runs out, however large the
    // stored count is.
    for (uint32_t e = 0; reader.ok && e < count; ++e)
    {
        Entry& entry = entries.emplace_back();
        reader.GetString(entry.key, 1u << 24);
        // The entry's stored hash is read past and not compared; Seal computes a new one.
        reader.Get<uint64_t>();
        const uint64_t bytes = reader.Get<uint64_t>();
        if (const uint8_t* at = reader.Take(static_cast<size_t>(bytes)))
            entry.bytes.assign(at, at + bytes);
    }
    // Bytes left over count as failure too: the entries must fill the space up to the closing hash
    // exactly.
    return reader.ok && reader.left == 0;
}

std::vector<uint8_t> StartCacheFile::Seal() const
{
    kxCacheWriter out;
    out.PutBytes(head.data(), head.size());
    out.Put<uint32_t>(static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries)
    {
        out.PutString(entry.key);
        out.Put<uint64_t>(HashCacheEntry(entry.bytes.data(), entry.bytes.size()));
        out.Put<uint64_t>(entry.bytes.size());
        out.PutBytes(entry.bytes.data(), entry.bytes.size());
    }
    // Has to come last: the hash covers everything written so far, head included, but not itself.
    out.Put<uint64_t>(HashBytes(out.bytes.data(), out.bytes.size()));
    // bytes is a member of a local, not a local itself, so without the move it would be copied.
    return std::move(out.bytes);
}

bool FontCacheEntry::Parse(const std::vector<uint8_t>& bytes)
{
    kxCacheReader reader{bytes.data(), bytes.size()};
    // The mask limits the resize to 255 atlases, whatever number the bytes hold.
    atlases.resize(reader.Get<uint32_t>() & 0xFF);
    for (Atlas& atlas : atlases)
    {
        atlas.height = reader.Get<int32_t>();
        atlas.pictureWidth = reader.Get<int32_t>();
        atlas.pictureHeight = reader.Get<int32_t>();
        atlas.glyphs.resize(reader.Get<uint32_t>() & 0xFFFF);
        for (Glyph& glyph : atlas.glyphs)
        {
            glyph.character = reader.Get<char16_t>();
            // The order of this list is the order in the file; Bytes repeats it.
            for (float* field : {&glyph.x0, &glyph.y0, &glyph.x1, &glyph.y1, &glyph.advance})
                *field = reader.Get<float>();
        }
        const uint64_t packed = reader.Get<uint64_t>();
        if (const uint8_t* at = reader.Take(static_cast<size_t>(packed)))
            atlas.packed.assign(at, at + packed);
    }
    return reader.ok && reader.left == 0;
}

std::vector<uint8_t> FontCacheEntry::Bytes() const
{
    kxCacheWriter out;
    out.Put<uint32_t>(static_cast<uint32_t>(atlases.size()));
    for (const Atlas& atlas : atlases)
    {
        out.Put<int32_t>(atlas.height);
        out.Put<int32_t>(atlas.pictureWidth);
        out.Put<int32_t>(atlas.pictureHeight);
        out.Put<uint32_t>(static_cast<uint32_t>(atlas.glyphs.size()));
        for (const Glyph& glyph : atlas.glyphs)
        {
            out.Put<char16_t>(glyph.character);
            for (float field : {glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.advance})
                out.Put<float>(field);
        }
        out.Put<uint64_t>(atlas.packed.size());
        out.PutBytes(atlas.packed.data(), atlas.packed.size());
    }
    return std::move(out.bytes);
}

std::vector<uint8_t> FontCacheEntry::OneRun(int32_t height, uint32_t pixel)
{
    kxCacheWriter out;
    // The top bit is set over the pixel count of rows 2048 wide: height 64 gives 131072 pixels, so
    // 0x80020000. The product is an int32_t, so height must stay below 1048576.
    out.Put<uint32_t>(0x80000000u | static_cast<uint32_t>(2048 * height));
    out.Put<uint32_t>(pixel);
    return std::move(out.bytes);
}

bool ShaderCacheEntry::Parse(const std::vector<uint8_t>& bytes)
{
    kxCacheReader reader{bytes.data(), bytes.size()};
    includes.resize(reader.Get<uint32_t>() & 0xFFF);
    for (Include& include : includes)
    {
        reader.GetString(include.name, 4096);
        // Kept as a raw byte, so values other than 0 and 1 survive the round trip.
        include.found = reader.Get<uint8_t>();
        include.hash = reader.Get<uint64_t>();
    }
    reader.GetString(glsl, 1u << 24);
    reader.GetString(messages, 1u << 24);
    constants.resize(reader.Get<uint32_t>() & 0xFFFF);
    for (Constant& constant : constants)
    {
        reader.GetString(constant.name, 4096);
        constant.type = reader.Get<int32_t>();
        constant.firstRegister = reader.Get<int32_t>();
        constant.elements = reader.Get<int32_t>();
        constant.elementRegisters = reader.Get<int32_t>();
    }
    registerCount = reader.Get<int32_t>();
    return reader.ok && reader.left == 0;
}

std::vector<uint8_t> ShaderCacheEntry::Bytes() const
{
    kxCacheWriter out;
    out.Put<uint32_t>(static_cast<uint32_t>(includes.size()));
    for (const Include& include : includes)
    {
        out.PutString(include.name);
        out.Put<uint8_t>(include.found);
        // Written as it stands in the struct, not computed anew as the hashes in Seal are.
        out.Put<uint64_t>(include.hash);
    }
    out.PutString(glsl);
    out.PutString(messages);
    out.Put<uint32_t>(static_cast<uint32_t>(constants.size()));
    for (const Constant& constant : constants)
    {
        out.PutString(constant.name);
        out.Put<int32_t>(constant.type);
        out.Put<int32_t>(constant.firstRegister);
        out.Put<int32_t>(constant.elements);
        out.Put<int32_t>(constant.elementRegisters);
    }
    out.Put<int32_t>(registerCount);
    return std::move(out.bytes);
}

std::vector<uint8_t> ReadWholeFile(const std::string& hostPath)
{
    std::ifstream file(hostPath, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which StartCacheFile::Parse refuses for
    // its size.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& hostPath, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
