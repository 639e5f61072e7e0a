// kxGuiText: the text element of the GUI toolkit: one line in a font, with a colour that can
// pulse or fade back in, an offset from the position its owner draws it at, and an optional
// drop shadow. Buttons, images, text fields, list rows, table cells and headers hold them; it
// is no item (no placement, region or id). kxGuiWordWrap splits a text into lines for a width.
//
// Texts are UTF-16 and may carry the overlay's colour codes ("^" and a digit); widths come from
// the font (the render layer's glyph advances in the game). Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <vector>

class kxFont;

class kxGuiText
{
public:
    // White, in the front end's default font (none when the front end has no font yet).
    kxGuiText();
    explicit kxGuiText(const kxString& text, kxFont* font = nullptr);

    void SetText(const kxString& text) { m_text = text; }
    const kxString& GetText() const { return m_text; }
    void SetFont(kxFont* font) { m_font = font; }
    kxFont* GetFont() const { return m_font; }
    // Sets the base and the current colour.
    void SetColour(float r, float g, float b, float a);
    const kxColour& GetBaseColour() const { return m_baseColour; }
    const kxColour& GetCurrentColour() const { return m_currentColour; }
    void SetPulsing(bool on) { m_pulsing = on; }
    bool IsPulsing() const { return m_pulsing; }
    void SetVisible(bool on) { m_visible = on; }
    bool IsVisible() const { return m_visible; }
    void SetShadow(bool on) { m_shadow = on; }
    void SetOffset(float x, float y) { m_offset = {x, y}; }
    // x, and y moved down by a quarter of what the box is taller than the font (whole pixels).
    void SetOffsetCentred(float x, float y, float boxHeight);
    const kxVector2& GetOffset() const { return m_offset; }
    // The text's width in its font; 0 without one.
    float GetWidth() const;

    // Updates the current colour (pulse, fade-in) and draws at position + offset, top-left.
    void Render(const kxVector2& position);

private:
    kxColour m_baseColour{1.0f, 1.0f, 1.0f, 1.0f};
    float m_pulseSpeed = 4.0f;
    float m_pulseMinimum = 0.3f;
    float m_pulseMaximum = 1.0f;
    bool m_pulsing = false;
    bool m_visible = true;
    kxString m_text;
    kxFont* m_font = nullptr;
    bool m_shadow = false;
    kxVector2 m_offset;
    kxColour m_currentColour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The lines of the text for the width: at the last blank that lets the line fit, else (a word
// wider than the width) the longest part that fits, at least one character. The cut character
// starts the next line; blanks at cuts are dropped. An empty text has no lines.
std::vector<kxString> kxGuiWordWrap(const kxString& text, float width, kxFont* font);
