/*
 * Draws a GUI item's look through the overlay. Render prefers the texture, and the colour and
 * pulse then play no part; without one it fills the rectangle with DrawnColour, whose alpha comes
 * from GuiPulseAlpha while pulsing.
 */
#include "frontend/gui/GuiVisual.h"

#include "engine/Overlay.h"
#include "frontend/gui/GuiServices.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

// The sine is cut off, not rescaled: with limits 0.3 and 1.0, 0.1 becomes 0.3 but 0.6 stays 0.6.
// The minimum must not exceed the maximum, as std::clamp requires.
float GuiPulseAlpha(float speed, float minimum, float maximum)
{
    return std::clamp(std::fabs(std::sin(speed * GuiClock())), minimum, maximum);
}

void kxGuiVisual::SetTexture(const kxString& fileName)
{
    SetTexture(LoadGuiTexture(fileName), true);
}

void kxGuiVisual::SetTexture(kxTexture* texture, bool owns)
{
    // The empty deleter leaves an unowned texture to its maker, who must keep it alive while
    // visuals hold it.
    if (texture == nullptr)
        m_texture.reset();
    else if (owns)
        m_texture.reset(texture);
    else
        m_texture.reset(texture, [](kxTexture*) {});
}

kxColour kxGuiVisual::DrawnColour() const
{
    kxColour colour = m_colour;
    if (m_pulsing)
        colour.a = GuiPulseAlpha(m_pulseSpeed, m_pulseMinimum, m_pulseMaximum);
    return colour;
}

void kxGuiVisual::Render(const kxVector2& position, const kxVector2& size) const
{
    kxOverlay* overlay = GuiOverlay();
    if (!m_visible || overlay == nullptr)
        return;
    const kxFloatRect destination = RectFromPositionSize(position, size);
    if (m_texture)
    {
        const TextureSize image = m_texture->GetImageSize();
        overlay->DrawImageScaled(m_texture.get(), {0.0f, 0.0f, image.width, image.height}, destination,
                                 kxColour(1.0f, 1.0f, 1.0f, 1.0f), overlay->GetAlphaShader());
        return;
    }
    overlay->FillRect(destination, DrawnColour(), overlay->GetAlphaShader());
}
