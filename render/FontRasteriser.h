// kxFontRasteriser: one font face at one size, turning characters into white-on-black coverage
// for the glyph atlases of kxFontAtlas (render/FontAtlas.h); and the face lookup behind it.
//
// Faces are found by family name ("Arial", "DejaVu Sans"): first among the font files the
// program registered itself (RegisterFontFile, e.g. "Fonts\HUD Font.TTF" from the data
// folders), then through fontconfig, which always answers with its closest match, and last a
// fixed fallback file. The FreeType rasteriser sizes the em square at MulDiv(points, 96, 72)
// pixels and reports the cell height as ascent + descent, as the classic GDI metrics do.
//
// The one thing to know: rasterisers are opened for one rendering and dropped after it; tests
// swap the FreeType one for a rasteriser with fixed metrics (SetFontRasteriserFactory).
// Main thread only.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class kxFontRasteriser
{
public:
    virtual ~kxFontRasteriser() = default;

    // The height of a character cell in pixels (ascent + descent).
    virtual int32_t CharacterHeight() = 0;
    // The advance of the character in whole pixels (cx) and the cell height (cy).
    virtual void Measure(char16_t character, int32_t& cx, int32_t& cy) = 0;
    // Draws the character's coverage with its cell's top-left corner at (x, y) into an 8-bit
    // image of width x height (row pitch = width), keeping the larger value where glyphs meet.
    // Whatever falls outside the image is clipped.
    virtual void Draw(char16_t character, int32_t x, int32_t y, uint8_t* coverage, int32_t width, int32_t height) = 0;
};

using FontRasteriserFactory =
    std::function<std::unique_ptr<kxFontRasteriser>(const kxString& face, int32_t pointSize, bool bold)>;

// A rasteriser for the face (never null: an unusable face gives one with empty glyphs, logged).
std::unique_ptr<kxFontRasteriser> OpenFontRasteriser(const kxString& face, int32_t pointSize, bool bold);
// Replaces the FreeType rasteriser (tests); an empty factory restores it.
void SetFontRasteriserFactory(FontRasteriserFactory factory);

// Registers a font file from the data folders (or the packed archive) under its family name
// for the rest of the process. False when the file is missing or not a font FreeType reads.
bool RegisterFontFile(const kxString& path);

// Where a face was found.
struct FontFaceLocation
{
    enum Source
    {
        None,       // nothing usable (no fontconfig match and no fallback file)
        Registered, // a file given to RegisterFontFile
        System,     // fontconfig's answer
        Fallback,   // the fixed fallback file
    };
    Source source = None;
    std::string file;  // the file on disk (System, Fallback) or the registered data path
    int32_t index = 0; // face index inside the file
    kxString family;   // the family name the file itself gives
    bool bold = false; // the face is a bold one (otherwise bold is synthesised)
};

// The file for a family name and weight, as OpenFontRasteriser looks it up.
FontFaceLocation FindFontFace(const kxString& face, bool bold);
// What the glyphs of the face depend on beyond the program itself: the file found for it, with
// the registered file's length and checksum or the system file's length and modification time.
// Empty while a test rasteriser stands in (its glyphs come from no file).
std::string FontFaceIdentity(const kxString& face, bool bold);
