/*
 * Serialises language entries into one table in memory; the header's count and the loop use the
 * same vector, so they agree, and the variant picks the string form for every entry.
 */
#include "tools/datamaker/LanguageWriter.h"

#include "tools/datamaker/Kx2FileBuilder.h"

namespace datamaker
{

std::vector<uint8_t> BuildLanguageTable(const std::vector<LanguageEntry>& entries, int32_t variant)
{
    Kx2FileBuilder file({0, 0, variant, static_cast<int32_t>(entries.size())});
    for (const LanguageEntry& entry : entries)
    {
        file.WriteInt32(entry.key);
        if (variant == KX_LANGUAGE_WIDE)
            file.WriteWideString(ScrambleWideText(entry.text));
        else
            file.WriteString(ScrambleNarrowText(entry.text));
    }
    return file.Bytes();
}

} // namespace datamaker
