/*
 * Looks up texts by key and reads the scrambled tables that supply them. ReadLanguageTable opens a
 * stream through the file sources, checks the header, unscrambles the entries into a temporary
 * list and merges them into the caller's map only once the last one has been read. GetString then
 * serves from that same map and adds placeholders to it, so tables should be read before their
 * keys are asked for: a stored placeholder is not replaced later.
 */
#include "engine/files/Language.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{

// Both transforms XOR each character with a key drawn from a running state; the state
// advances with the plain character, so unscrambling feeds back what it has just recovered.
struct NarrowKeys
{
    // The mask in Advance keeps the state within 0 to 255. At position 0 the key is 0x5A + 0x3B =
    // 0x95, so 'A' (0x41) is stored as 0xD4; the state then becomes (90 * 31 + 65 + 7) & 0xFF =
    // 0x2E.
    uint32_t state = 0x5A;
    uint8_t KeyAt(int position) const { return static_cast<uint8_t>(state + position * 29u + 0x3Bu); }
    void Advance(uint8_t plain) { state = (state * 31u + plain + 7u) & 0xFFu; }
};

struct WideKeys
{
    // The same scheme modulo 65536: the first key is 0xA55A + 0x3B1 = 0xA90B.
    uint32_t state = 0xA55A;
    char16_t KeyAt(int position) const { return static_cast<char16_t>(state + position * 0x9E3u + 0x3B1u); }
    void Advance(char16_t plain) { state = (state * 31u + plain + 7u) & 0xFFFFu; }
};

struct Entry
{
    int32_t key;
    kxString text;
};

} // namespace

kxString ScrambleNarrowText(const kxString& plain)
{
    kxString stored = plain;
    NarrowKeys keys;
    for (int i = 0; i < plain.Length(); ++i)
    {
        // The high byte is lost here, so only codes up to 255 survive the round trip.
        uint8_t byte = static_cast<uint8_t>(plain[i] & 0xFF);
        stored[i] = static_cast<char16_t>(byte ^ keys.KeyAt(i));
        keys.Advance(byte);
    }
    return stored;
}

kxString UnscrambleNarrowText(const kxString& stored)
{
    kxString plain = stored;
    NarrowKeys keys;
    for (int i = 0; i < stored.Length(); ++i)
    {
        uint8_t byte = static_cast<uint8_t>((stored[i] & 0xFF) ^ keys.KeyAt(i));
        plain[i] = static_cast<char16_t>(byte);
        // Must be fed the recovered byte, not the stored one, and only after KeyAt: that repeats
        // the states the scrambling went through.
        keys.Advance(byte);
    }
    return plain;
}

kxString ScrambleWideText(const kxString& plain)
{
    kxString stored = plain;
    WideKeys keys;
    for (int i = 0; i < plain.Length(); ++i)
    {
        stored[i] = static_cast<char16_t>(plain[i] ^ keys.KeyAt(i));
        keys.Advance(plain[i]);
    }
    return stored;
}

kxString UnscrambleWideText(const kxString& stored)
{
    kxString plain = stored;
    WideKeys keys;
    for (int i = 0; i < stored.Length(); ++i)
    {
        plain[i] = static_cast<char16_t>(stored[i] ^ keys.KeyAt(i));
        keys.Advance(plain[i]);
    }
    return plain;
}

kxLanguage::kxLanguage(kxTextMap* texts) : texts(texts), name("None") {}

const kxString& kxLanguage::GetString(int32_t key)
{
    if (!texts)
    {
        // No map to keep the placeholder in: hand out one per thread.
        thread_local kxString placeholder;
        // The next call on this thread overwrites the text, so a caller that keeps it must copy
        // it.
        placeholder = FormatWide("Undefined key ^1%d^7", key);
        return placeholder;
    }
    auto found = texts->find(key);
    if (found != texts->end())
        return found->second;
    kxLog::Info("kxEngine: Requested key %d is not in language", key);
    // The returned reference stays good when more keys are added, since a std::map does not move
    // its elements.
    return texts->emplace(key, FormatWide("Undefined key ^1%d^7", key)).first->second;
}

kxLanguage ReadLanguageTable(const kxString& path, kxTextMap* texts)
{
    kxLanguage language(texts);
    language.name = kxString();

    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (!ReadKX2Magic(*stream))
    {
        kxLog::Print("%s is NOT a KXL File", path);
        return language;
    }
    // These two fields are read only to step past them.
    stream->ReadInt32();
    stream->ReadInt32();
    int32_t variant = stream->ReadInt32();
    int32_t count = stream->ReadInt32();
    if (count == 0)
        return language;
    // A table no reader could have written: say which file, or the player only sees every
    // text as "Undefined key".
    if (count < 0 || (variant != KX_LANGUAGE_NARROW && variant != KX_LANGUAGE_WIDE))
    {
        stream->Fail();
        return language;
    }
    // Every entry takes at least its key and its length.
    if (!stream->CheckCount(count, 8))
        return language;

    // The whole table is read before anything is kept, so a damaged file changes nothing.
    std::vector<Entry> entries;
    // Reserved only after CheckCount has accepted the count, so a false count from the file does
    // not set the size.
    entries.reserve(static_cast<size_t>(count));
    std::vector<char16_t> extra;
    std::unordered_set<char16_t> met;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t key = stream->ReadInt32();
        kxString text = variant == KX_LANGUAGE_NARROW ? UnscrambleNarrowText(stream->ReadString())
                                                      : UnscrambleWideText(stream->ReadWideString());
        if (stream->Failed())
        {
            stream->Fail();
            return language;
        }
        // Trimmed before the scan below, so characters cut from the end add nothing to the extra
        // ones.
        text = text.TrimRight();
        if (variant == KX_LANGUAGE_WIDE)
        {
            for (int k = 0; k < text.Length(); ++k)
            {
                // insert reports true only the first time a character is met; the set drops
                // repeats while the vector keeps the order.
                if (text[k] >= 256 && met.insert(text[k]).second)
                    extra.push_back(text[k]);
            }
        }
        entries.push_back({key, std::move(text)});
    }

    // Without a map the texts are dropped, but the extra characters are still returned.
    if (texts)
    {
        // emplace leaves an existing key alone, so the first of two equal keys within one table
        // wins as well.
        for (Entry& entry : entries)
            texts->emplace(entry.key, std::move(entry.text));
    }
    language.extraCharacters.Resize(static_cast<int32_t>(extra.size()), 0);
    for (size_t k = 0; k < extra.size(); ++k)
        language.extraCharacters[static_cast<int32_t>(k)] = extra[k];
    return language;
}
