// The sample HUD font: a free TrueType face made compact for the front end's tight rows.
//
// The menus place their lines 12 to 18 pixels apart in fonts of 10 to 20 points, which the
// program renders at 96 pixels per inch (a 15-point font has a 20-pixel em). A display face
// whose letters fill only part of the em fits those rows; a book face such as DejaVu Sans fills
// nearly all of it. So the sample data's "Fonts\HUD Font.TTF" is that book face with a larger
// em square (the glyphs themselves untouched), which draws every letter at the given fraction
// of its old size, under a family name of its own (the font's licence asks a changed font to
// take another name). The language tables name that family for the interface fonts.
//
// The one thing to know: only the 'head' and 'name' tables change; the other tables are copied
// byte for byte and the file's checksums are computed anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace playdata
{

// The family name of the sample HUD font.
inline constexpr const char* kHudFontFamily = "Kerbside HUD";
// The size of its letters against the source face's at the same point size.
inline constexpr double kHudFontScale = 0.75;

// The font file's bytes with the em square enlarged by 1 / scale and the family renamed; empty
// when the source is no TrueType font this can read (scale must lie in (0, 1]).
std::vector<uint8_t> MakeCompactFont(const std::vector<uint8_t>& source, double scale, const std::string& family);

// Reads the source font file and writes the compact HUD font to target. False on any failure.
bool WriteHudFont(const std::string& sourceFile, const std::string& targetFile);

} // namespace playdata
