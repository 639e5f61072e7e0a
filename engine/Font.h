// kxFont: what the engine's own text (the console, the statistics lines) needs of a font.
//
// The font proper (glyph atlases rendered with FreeType) lives in the render library, which the
// engine library does not link; it implements this interface. The engine owns the overlay font
// it is given (kxEngine::SetFont) and deletes it at shutdown.
//
// The one thing to know: widths follow the colour codes: a caret and the character after it
// count as nothing, two carets count as one caret, a caret that ends the range counts as a caret.
#pragma once

#include <cstdint>

#include "engine/core/String.h"

class kxFont
{
public:
    virtual ~kxFont() = default;

    // The point size; the console uses it as its line height.
    virtual int32_t GetPointSize() const = 0;
    // Width in pixels of the characters start .. start + count - 1.
    virtual float TextWidth(const kxString& text, int32_t start, int32_t count) = 0;
    float StringWidth(const kxString& text) { return TextWidth(text, 0, text.Length()); }
    // Index of the character that reaches the offset (walking the range as TextWidth does);
    // start + count when the whole range fits.
    virtual int32_t IndexAtWidth(const kxString& text, float offset, int32_t start, int32_t count) = 0;
};
