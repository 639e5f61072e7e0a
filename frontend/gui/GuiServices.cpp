/*
 * Gives the toolkit its input, drawing, sound and time through free functions that look up the
 * front end's devices on each call and answer null, zero or false when a device is absent. Sound,
 * viewport and clock pass through the replaceable hooks of one shared kxGuiServices, whose
 * constructor installs the engine-backed defaults.
 */
#include "frontend/gui/GuiServices.h"

#include "engine/Font.h"
#include "engine/input/BufferedInput.h"
#include "engine/input/Input.h"
#include "engine/sound/Audio.h"
#include "frontend/Options.h"
#include "render/Overlay2D.h"
#include "render/Video.h"

#include <chrono>

namespace
{
float SteadySeconds()
{
    using Clock = std::chrono::steady_clock;
    // Set by the first call and kept, so readings start near 0, where a float still resolves small
    // time steps.
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<float>(Clock::now() - start).count();
}
} // namespace

kxGuiServices::kxGuiServices()
{
    // The device is fetched when the sound plays, not when the hook is installed, so the services
    // may be built before audio exists.
    playSound = [](const kxString& name, float volume) {
        if (kxAudio* audio = GetFrontEndDevices().audio)
            audio->PlaySound2D(name, volume, nullptr);
    };
    setViewport = [](const kxFloatRect& viewport) {
        // An overlay of another type, or none, fails the cast and the viewport stays as it was.
        if (auto* overlay = dynamic_cast<kxOverlay2D*>(GetFrontEndDevices().overlay))
            overlay->SetViewport(overlay, viewport, 0.0f, 1.0f);
    };
    clock = SteadySeconds;
}

kxGuiServices& GetGuiServices()
{
    // Built on first use and shared from then on, so a replaced hook affects all later calls.
    static kxGuiServices services;
    return services;
}

kxInput* GuiInput()
{
    return GetFrontEndDevices().input;
}

kxOverlay* GuiOverlay()
{
    return GetFrontEndDevices().overlay;
}

kxFont* GuiDefaultFont()
{
    return GetFrontEndDevices().font;
}

float GuiFrameTime()
{
    return FrontEndFrameTime();
}

float GuiClock()
{
    const kxGuiServices& services = GetGuiServices();
    // Calling an empty std::function would throw, hence the test before the call.
    return services.clock ? services.clock() : 0.0f;
}

kxVector2 GuiPointer()
{
    kxInput* input = GuiInput();
    if (input == nullptr)
        return {};
    const int32_t* position = input->GetMousePosition();
    kxVector2 pointer{static_cast<float>(position[0]), static_cast<float>(position[1])};
    // The window is 800 x 600 while the front end shows; a panel over the game screen sees a
    // window of the chosen display mode.
    kxVideo* video = GetFrontEndDevices().video;
    // With a 1600 x 1200 back buffer, position 800, 300 becomes 400, 150. The size test also
    // prevents a division by zero; without a usable size the raw position is returned.
    if (video != nullptr && video->GetBackBufferWidth() > 0 && video->GetBackBufferHeight() > 0)
    {
        pointer.x *= kxGuiScreenRect.x1 / static_cast<float>(video->GetBackBufferWidth());
        pointer.y *= kxGuiScreenRect.y1 / static_cast<float>(video->GetBackBufferHeight());
    }
    return pointer;
}

bool GuiIsDown(int32_t code)
{
    kxInput* input = GuiInput();
    return input != nullptr && input->IsDown(code);
}

bool GuiWasPressed(int32_t code)
{
    kxInput* input = GuiInput();
    return input != nullptr && input->WasPressed(code);
}

int32_t GuiPressCount(int32_t code)
{
    kxInput* input = GuiInput();
    // A buffered device can report several presses from one update, which lets a quick double
    // click survive a slow frame; other devices can show at most one.
    if (auto* buffered = dynamic_cast<kxBufferedInput*>(input))
        return buffered->PressCount(code);
    return input != nullptr && input->WasPressed(code) ? 1 : 0;
}

bool GuiWasReleased(int32_t code)
{
    kxInput* input = GuiInput();
    return input != nullptr && input->WasReleased(code);
}

bool GuiIsPressedRepeat(int32_t code, float delay, float interval)
{
    kxInput* input = GuiInput();
    return input != nullptr && input->IsPressedRepeat(code, delay, interval);
}

void PlayGuiSound(const kxString& name)
{
    const kxGuiServices& services = GetGuiServices();
    // An empty name returns before the sound group's volume is read.
    if (name.IsEmpty() || !services.playSound)
        return;
    services.playSound(name, GetSoundGroups().gui.GetVolume());
}

void SetGuiViewport(const kxFloatRect& viewport)
{
    const kxGuiServices& services = GetGuiServices();
    if (services.setViewport)
        services.setViewport(viewport);
}

kxTexture* LoadGuiTexture(const kxString& name)
{
    kxVideo* video = GetFrontEndDevices().video;
    return video != nullptr ? video->LoadTexture(name) : nullptr;
}

float GuiFontHeight(kxFont* font)
{
    return font != nullptr ? static_cast<float>(font->GetPointSize()) : 0.0f;
}
