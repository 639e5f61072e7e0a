// The writer of the language tables "Misc\*.KXL".
//
// The engine has only the reader; the tables are made here. Texts are scrambled with the
// engine's own transform (engine/files/Language.h) so the reader's unscrambling gets them back.
#pragma once

#include "engine/core/String.h"
#include "engine/files/Language.h"

#include <cstdint>
#include <vector>

namespace datamaker
{

struct LanguageEntry
{
    int32_t key;
    kxString text;
};

// A whole table file: "KX2", two unused int32 (0), the variant (KX_LANGUAGE_NARROW or
// KX_LANGUAGE_WIDE), the entry count, then {key, scrambled string} per entry in the given
// order. Narrow texts keep the low byte of each character.
std::vector<uint8_t> BuildLanguageTable(const std::vector<LanguageEntry>& entries, int32_t variant);

// Byte offset of the entry count in a table file (tests damage it there).
constexpr size_t LANGUAGE_COUNT_OFFSET = 15;

} // namespace datamaker
