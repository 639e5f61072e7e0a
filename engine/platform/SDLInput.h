// kxSDLInput: the input device over SDL2 events, joysticks and haptics.
//
// The event pump (PumpPlatformEvents) hands every SDL event to the device that was initialised
// last; key events become DirectInput key codes (SDLKeyCodes.h), mouse buttons follow DirectInput's
// order (0 left, 1 right, 2 middle, 3 and 4 the side buttons), wheel notches become 120 units each.
// Full screen puts the mouse in relative mode (motion only, the cursor hidden), as the exclusive
// mouse did. Losing the window focus counts as lost keyboard and mouse: their held states clear.
//
// Joysticks are opened once, in Init, in SDL's enumeration order. SDL axes 0, 1, 2 are X, Y and Z,
// axes 3 and 4 the two sliders; values are scaled to -1000..1000 device units. Hats are ignored.
// The product GUID is DirectInput's vendor/product form ("PIDVID"), so product ids match across
// runs and machines; the instance GUID adds the device's rank among identical devices.
//
// The one thing to know: the device reads what the pump delivered; Update itself never polls the
// SDL event queue. Main thread only.
#pragma once

#include "engine/input/BufferedInput.h"

#include <SDL_events.h>
#include <SDL_joystick.h>

#include <memory>
#include <vector>

class kxSDLHaptics;

class kxSDLInput : public kxBufferedInput
{
public:
    kxSDLInput();
    ~kxSDLInput() override;

    // One event off the SDL queue.
    void HandleEvent(const SDL_Event& event);

    // The device the pump feeds, or null.
    static kxSDLInput* Active();

    // DirectInput's mouse button number of an SDL button (1 left, 2 middle, 3 right, 4 and 5 the
    // side buttons, 6.. more); -1 for none.
    static int32_t MouseButtonFromSDL(uint8_t button);
    // An SDL axis value in device units -1000..1000.
    static int32_t AxisFromSDL(int16_t value);

protected:
    void OpenDevices(bool fullScreen) override;
    void ReleaseDevices() override;
    void PollJoystick(int32_t joystick) override;
    bool KeyboardName(int32_t dik, kxString& name) override;
    bool JoystickDescription(int32_t joystick, kxString& name, std::array<uint8_t, 16>& productGuid,
                             std::array<uint8_t, 16>& instanceGuid) override;
    std::shared_ptr<kxHapticDevice> JoystickHaptics(int32_t joystick) override;

private:
    struct Stick
    {
        SDL_Joystick* joystick = nullptr;
        SDL_JoystickID id = -1;
        kxString name;
        std::array<uint8_t, 16> productGuid{};
        std::array<uint8_t, 16> instanceGuid{};
        std::shared_ptr<kxSDLHaptics> haptics;
    };

    int32_t StickIndex(SDL_JoystickID id) const;

    std::vector<Stick> m_sticks;
    bool m_joystickSystem = false;
    bool m_hapticSystem = false;
    bool m_relativeMouse = false;
};
