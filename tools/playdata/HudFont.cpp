/*
 * Rebuilds a TrueType font in memory: the source is split into tables, two of them are edited, and
 * a new directory and file are laid out around them. The checksum adjustment in 'head' is zeroed
 * before any sum is taken and filled in last, because it depends on every other byte of the
 * finished file. An empty vector stands for failure throughout, and WriteHudFont checks for it
 * before it opens the target. The helpers at the top read and write the format's big-endian
 * numbers.
 */
#include "tools/playdata/HudFont.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

namespace playdata
{

namespace
{

// Does no bounds check: callers must have made sure that the bytes are there. 0x01 0x02 reads as
// 0x0102.
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(Read16(bytes, at)) << 16 | Read16(bytes, at + 2);
}
// Overwrites bytes that already exist and keeps only the low 16 bits of value; the Append
// functions grow the vector instead.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value >> 16);
    Put16(bytes, at + 2, value & 0xFFFF);
}
void Append16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}
void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    Append16(bytes, value >> 16);
    Append16(bytes, value & 0xFFFF);
}

// The table checksum: the sum of its big-endian 32-bit words, the last one padded with zeros.
uint32_t Checksum(const std::vector<uint8_t>& bytes)
{
    // Wraps modulo 2^32, as the format expects. Five bytes make two words, the second holding the
    // fifth byte in its top 8 bits.
    uint32_t sum = 0;
    for (size_t at = 0; at < bytes.size(); at += 4)
    {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i)
            word = word << 8 | (at + i < bytes.size() ? bytes[at + i] : 0u);
        sum += word;
    }
    return sum;
}

// Packs a table name as the directory stores it: "head" becomes 0x68656164. The array type admits
// only four letters and the terminator.
uint32_t Tag(const char (&name)[5])
{
    return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
           static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}

// The name records that say which family and face this is; the others (copyright, licence,
// designer) are kept.
bool NamesTheFamily(uint16_t nameId)
{
    // Ids 16, 17, 18, 21 and 22 are dropped without a replacement; left in, they would still give
    // the old family to programs that prefer them.
    return nameId == 1 || nameId == 2 || nameId == 3 || nameId == 4 || nameId == 6 || nameId == 16 ||
           nameId == 17 || nameId == 18 || nameId == 21 || nameId == 22;
}

// Holds its own copy of the string, because offsets into the old storage mean nothing once records
// are dropped and added.
struct NameRecord
{
    uint16_t platform, encoding, language, nameId;
    std::vector<uint8_t> text;
};

// The 'name' table with the family records replaced by the new family's; empty when the old
// table does not read.
std::vector<uint8_t> RenamedNameTable(const std::vector<uint8_t>& table, const std::string& family)
{
    if (table.size() < 6)
        return {};
    const size_t count = Read16(table, 2), storage = Read16(table, 4);
    // The header takes 6 bytes and each record 12; this check lets the loop read the records
    // without further tests.
    if (6 + count * 12 > table.size() || storage > table.size())
        return {};
    std::vector<NameRecord> records;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = 6 + i * 12;
        NameRecord record{Read16(table, at), Read16(table, at + 2), Read16(table, at + 4), Read16(table, at + 6), {}};
        const size_t length = Read16(table, at + 8), offset = storage + Read16(table, at + 10);
        // Tested before the skip below, so a broken string fails the table even if its record
        // would be dropped.
        if (offset + length > table.size())
            return {};
        if (NamesTheFamily(record.nameId))
            continue;
        record.text.assign(table.begin() + static_cast<ptrdiff_t>(offset),
                           table.begin() + static_cast<ptrdiff_t>(offset + length));
        records.push_back(std::move(record));
    }
    // A PostScript name may hold no spaces: "Kerbside HUD" gives "KerbsideHUD-Book".
    std::string postScript;
    for (char c : family)
        if (c != ' ')
            postScript += c;
    const std::pair<uint16_t, std::string> names[] = {
        {1, family}, {2, "Book"}, {3, family + " Book"}, {4, family}, {6, postScript + "-Book"}};
    for (const auto& [nameId, text] : names)
    {
        // Macintosh Roman (ASCII here) and Windows Unicode, US English.
        records.push_back({1, 0, 0, nameId, std::vector<uint8_t>(text.begin(), text.end())});
        // The Windows text is UTF-16 with the high byte first. A zero before each character is
        // right for ASCII only, so the family name must be ASCII.
        NameRecord wide{3, 1, 0x409, nameId, {}};
        for (char c : text)
        {
            wide.text.push_back(0);
            wide.text.push_back(static_cast<uint8_t>(c));
        }
        records.push_back(std::move(wide));
    }
    // The format wants the records in this order, and the new ones were appended after the kept
    // ones.
    std::sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& b) {
        return std::tie(a.platform, a.encoding, a.language, a.nameId) <
               std::tie(b.platform, b.encoding, b.language, b.nameId);
    });

    std::vector<uint8_t> renamed;
    Append16(renamed, 0);
    Append16(renamed, static_cast<uint32_t>(records.size()));
    // Where the strings start: after the header and records, so 162 for 13 records.
    Append16(renamed, static_cast<uint32_t>(6 + records.size() * 12));
    std::vector<uint8_t> strings;
    for (const NameRecord& record : records)
    {
        // String offsets and lengths are 16-bit fields, so a larger storage could not be
        // addressed.
        if (strings.size() + record.text.size() > 0xFFFF)
            return {};
        Append16(renamed, record.platform);
        Append16(renamed, record.encoding);
        Append16(renamed, record.language);
        Append16(renamed, record.nameId);
        Append16(renamed, static_cast<uint32_t>(record.text.size()));
        // The storage's size before this string is added is the string's offset.
        Append16(renamed, static_cast<uint32_t>(strings.size()));
        strings.insert(strings.end(), record.text.begin(), record.text.end());
    }
    renamed.insert(renamed.end(), strings.begin(), strings.end());
    return renamed;
}

} // namespace

std::vector<uint8_t> MakeCompactFont(const std::vector<uint8_t>& source, double scale, const std::string& family)
{
    // Written as a negation so that a NaN scale is refused too.
    if (!(scale > 0.0 && scale <= 1.0) || source.size() < 12)
        return {};
    const uint32_t version = Read32(source, 0);
    // Accepts the two marks of a plain TrueType file; fonts with CFF outlines ("OTTO") and
    // collections ("ttcf") are refused.
    if (version != 0x00010000u && version != Tag("true"))
        return {};
    const size_t tableCount = Read16(source, 4);
    if (12 + tableCount * 16 > source.size())
        return {};
    std::map<uint32_t, std::vector<uint8_t>> tables; // by tag, the order the directory wants
    for (size_t i = 0; i < tableCount; ++i)
    {
        const size_t at = 12 + i * 16;
        const size_t offset = Read32(source, at + 8), length = Read32(source, at + 12);
        // Compared by subtraction, since offset + length could overflow where size_t has 32 bits.
        if (offset > source.size() || length > source.size() - offset)
            return {};
        tables[Read32(source, at)].assign(source.begin() + static_cast<ptrdiff_t>(offset),
                                          source.begin() + static_cast<ptrdiff_t>(offset + length));
    }

    // The em square grows; every outline, metric and hint in font units stays, so letters,
    // advances, ascent and descent all shrink alike.
    auto head = tables.find(Tag("head"));
    auto name = tables.find(Tag("name"));
    // 54 bytes is the full 'head' table, which covers the fields changed at 8 and 18.
    if (head == tables.end() || head->second.size() < 54 || name == tables.end())
        return {};
    // For an em of 2048 and a scale of 0.75 this is 2731. The limits below are the format's own
    // range for the field.
    const double em = std::round(Read16(head->second, 18) / scale);
    if (em < 16.0 || em > 16384.0)
        return {};
    Put16(head->second, 18, static_cast<uint32_t>(em));
    Put32(head->second, 8, 0); // the file's checksum adjustment, set below
    name->second = RenamedNameTable(name->second, family);
    if (name->second.empty())
        return {};

    std::vector<uint8_t> font;
    Append32(font, version);
    Append16(font, static_cast<uint32_t>(tables.size()));
    // The directory's binary search fields, from the largest power of two not above the table
    // count. With 17 tables: power 16, log 4, and the three fields are 256, 4 and 16.
    uint32_t power = 1, log = 0;
    while (power * 2 <= tables.size())
    {
        power *= 2;
        ++log;
    }
    Append16(font, power * 16);
    Append16(font, log);
    Append16(font, static_cast<uint32_t>(tables.size()) * 16 - power * 16);
    size_t offset = 12 + tables.size() * 16;
    size_t headOffset = 0;
    for (const auto& [tag, bytes] : tables)
    {
        Append32(font, tag);
        // For 'head' this sum is taken with the adjustment at zero, as the format requires.
        Append32(font, Checksum(bytes));
        Append32(font, static_cast<uint32_t>(offset));
        Append32(font, static_cast<uint32_t>(bytes.size()));
        if (tag == Tag("head"))
            headOffset = offset;
        // Tables start on 4-byte boundaries, so 54 bytes take up 56; the length recorded above
        // stays unpadded.
        offset += (bytes.size() + 3) / 4 * 4;
    }
    // Must keep the order and padding of the loop above, or the offsets already written would
    // point at the wrong bytes.
    for (const auto& [tag, bytes] : tables)
    {
        font.insert(font.end(), bytes.begin(), bytes.end());
        font.resize((font.size() + 3) / 4 * 4, 0);
    }
    // Makes the words of the whole file add up to 0xB1B0AFBA. The field sits on a 4-byte boundary,
    // so it enters the sum as one whole word.
    Put32(font, headOffset + 8, 0xB1B0AFBAu - Checksum(font));
    return font;
}

bool WriteHudFont(const std::string& sourceFile, const std::string& targetFile)
{
    std::ifstream in(sourceFile, std::ios::binary);
    if (!in)
        return false;
    const std::vector<uint8_t> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> font = MakeCompactFont(source, kHudFontScale, kHudFontFamily);
    // Returns before the target is opened, so a source that cannot be converted leaves an existing
    // target as it was.
    if (font.empty())
        return false;
    std::ofstream out(targetFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
    // A disk that refuses the buffered bytes says so only when they go out.
    out.close();
    return !out.fail();
}

} // namespace playdata
