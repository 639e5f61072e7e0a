// kxGuiVisual: the look of a GUI toolkit item: a rectangle filled with a colour (which may
// pulse) or covered by a texture.
//
// Items are copied freely, so a visual shares its texture with its copies: the texture goes
// when the last visual that holds it goes (or never, for a texture the visual does not own).
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <memory>

class kxTexture;

class kxGuiVisual
{
public:
    kxGuiVisual() = default;
    explicit kxGuiVisual(const kxColour& colour) : m_colour(colour) {}

    void SetColour(float r, float g, float b, float a) { m_colour = {r, g, b, a}; }
    const kxColour& GetColour() const { return m_colour; }
    // Loads the file through the front end's video device.
    void SetTexture(const kxString& fileName);
    // A texture made elsewhere; with owns it is deleted with the last visual holding it.
    void SetTexture(kxTexture* texture, bool owns);
    kxTexture* GetTexture() const { return m_texture.get(); }
    void SetVisible(bool on) { m_visible = on; }
    bool IsVisible() const { return m_visible; }
    void SetPulsing(bool on) { m_pulsing = on; }
    bool IsPulsing() const { return m_pulsing; }
    float GetPulseSpeed() const { return m_pulseSpeed; }

    // The colour a fill is drawn in now: the alpha follows the pulse while pulsing.
    kxColour DrawnColour() const;
    // The texture scaled onto the rectangle in white, or the rectangle filled.
    void Render(const kxVector2& position, const kxVector2& size) const;

private:
    kxColour m_colour{1.0f, 1.0f, 1.0f, 1.0f};
    float m_pulseSpeed = 4.0f;
    float m_pulseMinimum = 0.3f;
    float m_pulseMaximum = 1.0f;
    bool m_pulsing = false;
    bool m_visible = true;
    std::shared_ptr<kxTexture> m_texture;
};

// |sin(speed x clock)| limited to minimum..maximum: the alpha of everything that pulses.
float GuiPulseAlpha(float speed, float minimum, float maximum);
