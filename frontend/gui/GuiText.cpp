/*
 * Draws a line of text whose colour may change over time, and breaks longer texts into lines. The
 * base colour is the target, while the current colour is what gets drawn and is advanced by
 * Render, so pulses and fades move only while the text is being rendered. Word wrapping is a free
 * function that relies on the font's measurements alone.
 */
#include "frontend/gui/GuiText.h"

#include "engine/Font.h"
#include "engine/Overlay.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/GuiVisual.h"

#include <algorithm>

namespace
{
constexpr int32_t kAlignTopLeft = 9;

// The first half of a UTF-16 pair, which must not be parted from the unit after it.
bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
} // namespace

kxGuiText::kxGuiText() : m_font(GuiDefaultFont()) {}

kxGuiText::kxGuiText(const kxString& text, kxFont* font) : m_text(text), m_font(font ? font : GuiDefaultFont()) {}

void kxGuiText::SetColour(float r, float g, float b, float a)
{
    m_baseColour = {r, g, b, a};
    m_currentColour = m_baseColour;
}

void kxGuiText::SetOffsetCentred(float x, float y, float boxHeight)
{
    // A box of 30 with a font height of 14 leaves 16, so the text moves down by 4. The cast drops
    // fractions, keeping the shift on whole pixels.
    const float slack = (boxHeight - GuiFontHeight(m_font)) * 0.25f;
    m_offset = {x, y + static_cast<float>(static_cast<int32_t>(slack))};
}

float kxGuiText::GetWidth() const
{
    return m_font != nullptr ? m_font->StringWidth(m_text) : 0.0f;
}

void kxGuiText::Render(const kxVector2& position)
{
    if (!m_visible)
        return;
    // The pulse writes the current alpha alone. Once it is switched off, the other branch raises
    // the alpha by 0.5 a second: from 0.3 back to 1.0 takes 1.4 s.
    if (m_pulsing)
    {
        m_currentColour = m_baseColour;
        m_currentColour.a = GuiPulseAlpha(m_pulseSpeed, m_pulseMinimum, m_pulseMaximum);
    }
    else if (m_currentColour.a < m_baseColour.a)
    {
        m_currentColour.a = std::min(m_currentColour.a + GuiFrameTime() * 0.5f, m_baseColour.a);
    }
    kxOverlay* overlay = GuiOverlay();
    if (m_font == nullptr || overlay == nullptr)
        return;
    overlay->DrawStringAligned(m_text, m_font, {position.x + m_offset.x, position.y + m_offset.y}, kAlignTopLeft,
                               m_currentColour, overlay->GetAlphaShader(), m_shadow);
}

std::vector<kxString> kxGuiWordWrap(const kxString& text, float width, kxFont* font)
{
    std::vector<kxString> lines;
    if (font == nullptr)
    {
        if (!text.IsEmpty())
            lines.push_back(text);
        return lines;
    }
    kxString rest = text;
    while (!rest.IsEmpty())
    {
        // The comparison is strict, so a text exactly as wide as the limit is still broken.
        if (font->StringWidth(rest) < width)
        {
            lines.push_back(rest);
            break;
        }
        bool cut = false;
        // Blanks are tried from the end backwards, so the first fit is the longest. In "one two
        // three", if "one two" fits, the cut is at 7 and "three" remains.
        for (int32_t n = 1;; ++n)
        {
            const int32_t blank = rest.ReverseFindChar(u' ', n);
            if (blank < 0)
                break;
            if (font->TextWidth(rest, 0, blank) < width)
            {
                lines.push_back(rest.Mid(0, blank));
                rest = rest.MidToEnd(blank + 1);
                cut = true;
                break;
            }
        }
        if (cut)
            continue;
        // One word wider than the width: the longest part that fits, never less than one
        // character (nor half of a surrogate pair), so that every pass shortens the text.
        int32_t count = rest.Length() - 1;
        // The whole text is known not to fit, so the search starts one unit shorter.
        while (count > 1 && font->TextWidth(rest, 0, count) >= width)
            --count;
        count = std::max(count, 1);
        // A cut inside a pair moves back one unit; at a count of 1 it moves forward instead, since
        // an empty line would never shorten the text.
        if (count < rest.Length() && IsHighSurrogate(rest[count - 1]))
            count = count > 1 ? count - 1 : count + 1;
        lines.push_back(rest.Mid(0, count));
        rest = rest.MidToEnd(count);
    }
    return lines;
}
