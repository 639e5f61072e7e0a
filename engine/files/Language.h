// kxLanguage and ReadLanguageTable: the texts the player sees, looked up by integer key.
//
// The tables are the files "Misc\*.KXL": "KX2", two unused int32, the variant (0 = 8-bit
// texts, 1 = UTF-16 texts, anything else = nothing to read), the entry count, then entries
// {int32 key; length-prefixed string}. The stored texts are scrambled by a reversible transform
// of our own (below); the sample data builder writes them, the engine only unscrambles.
//
// The text map belongs to the engine object; a kxLanguage only points at it. Reading a table
// adds the keys it does not have yet (the first text for a key wins, also across tables), so
// a table never replaces texts already shown. GetString never fails: a missing key logs once
// and yields "Undefined key ^1<key>^7", which is stored under that key. Main thread only.
#pragma once

#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>
#include <map>

using kxTextMap = std::map<int32_t, kxString>;

class kxLanguage
{
public:
    explicit kxLanguage(kxTextMap* texts = nullptr);

    // The text stored for the key, or the placeholder (stored under the key from then on).
    const kxString& GetString(int32_t key);

    // Every distinct character of 256 or above in the texts of the last wide table read, in
    // the order first met; the fonts prepare their glyphs from it.
    kxArray<char16_t> extraCharacters;
    kxTextMap* texts = nullptr; // not owned
    kxString name;
};

// Reads a table into texts. The result carries the extra characters and the map pointer, with
// an empty name. A file that does not start with "KX2" logs "<path> is NOT a KXL File"; a
// damaged one (an unknown variant, a negative count, counts or lengths beyond the end) logs
// "<path> contains errors"; both leave the map as it was. A count of 0 is an empty table.
kxLanguage ReadLanguageTable(const kxString& path, kxTextMap* texts);

// The table variants.
constexpr int32_t KX_LANGUAGE_NARROW = 0;
constexpr int32_t KX_LANGUAGE_WIDE = 1;

// The two transforms of the stored texts, each the inverse of its partner. Every character
// of the result depends on the stored character, its position and the characters before it;
// the length never changes and an empty text stays empty. The narrow pair works on the low
// byte of each character (codes 0 to 255).
kxString ScrambleNarrowText(const kxString& plain);
kxString UnscrambleNarrowText(const kxString& stored);
kxString ScrambleWideText(const kxString& plain);
kxString UnscrambleWideText(const kxString& stored);
