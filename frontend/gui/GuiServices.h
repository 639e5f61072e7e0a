// kxGuiServices: what the GUI toolkit reaches of the engine beside the front end's devices.
//
// The toolkit reads the input device, the overlay, the default font, the video device (for
// textures) and the frame time from GetFrontEndDevices() (frontend/Options.h). Three more
// things go through this seam so that the toolkit runs headless in tests: how a GUI sound
// plays (by default a 2-D one-shot on the front end's sound device at the GUI sound group's
// volume), how a clip viewport is set (by default kxOverlay2D::SetViewport on the overlay,
// in the overlay's units, which are those of the 800 x 600 front-end screen while the owning
// screen has set that virtual resolution) and the clock that pulsing colours follow (by
// default seconds of a steady clock since the first reading).
//
// The one thing to know: every hook may be replaced (tests do); an empty hook does nothing
// (the clock then reads 0). Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <functional>

class kxFont;
class kxInput;
class kxOverlay;
class kxTexture;

struct kxGuiServices
{
    kxGuiServices();

    std::function<void(const kxString& name, float volume)> playSound;
    std::function<void(const kxFloatRect& viewport)> setViewport;
    std::function<float()> clock;
};

kxGuiServices& GetGuiServices();

// The whole front-end screen, the clip rectangle of a window without a container.
inline constexpr kxFloatRect kxGuiScreenRect{0.0f, 0.0f, 800.0f, 600.0f};

// Shorthands over the front end's devices; each may answer null (or 0).
kxInput* GuiInput();
kxOverlay* GuiOverlay();
kxFont* GuiDefaultFont();
float GuiFrameTime();
float GuiClock();
// The pointer in pixels of the 800 x 600 front-end screen, scaled from the window's back
// buffer; 0, 0 without an input device.
kxVector2 GuiPointer();
bool GuiIsDown(int32_t code);
bool GuiWasPressed(int32_t code);
// How many presses of the key reached the last input update (0 without one).
int32_t GuiPressCount(int32_t code);
bool GuiWasReleased(int32_t code);
bool GuiIsPressedRepeat(int32_t code, float delay, float interval);
// A one-shot at the GUI sound group's volume; nothing for an empty name.
void PlayGuiSound(const kxString& name);
void SetGuiViewport(const kxFloatRect& viewport);
// A texture through the front end's video device (the checkerboard for a missing file); null
// without a device. The caller owns it.
kxTexture* LoadGuiTexture(const kxString& name);
// The text height the toolkit lays out with: the font's point size, 0 without a font.
float GuiFontHeight(kxFont* font);
