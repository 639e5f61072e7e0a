// kxInput: the engine's input device, as the engine and the game see it.
//
// Keyboard, mouse and any number of joysticks behind ONE int32 key-code space (the codes are
// persisted by the key bindings in the settings file, so they are exact and never renumbered):
//   0 .. 254                 keyboard keys by DirectInput key code (1 Escape, 28 Enter, 41 grave,
//                            156 keypad Enter, 183 Print Screen, 200 up, 208 down ...)
//   255 .. 262               mouse buttons 0 .. 7
//   263 .. 268               mouse axis directions (named, never down/pressed/released)
//   269 + 138 d + b          joystick d: b 0..127 buttons, b 128..137 axis/slider directions
//                            (named only)
//   negative                 no key
//
// The device is updated once per input step by the engine (kxEngine::StepInput) with that step's
// frame time; WasPressed/WasReleased answer for the presses/releases that arrived in that update.
// Typed characters reach the first registered text target (kxTextTarget) through TypeChar, which
// the window's character hook calls. The real device lives in engine/platform/ (SDL); a null one
// for tests is in tests/support/. Main thread only. No operation throws.
#pragma once

#include <cstdint>

#include "engine/core/String.h"

class kxWindow;

namespace kxKey
{
constexpr int32_t None = -1;
constexpr int32_t Escape = 1;
constexpr int32_t Backspace = 14;
constexpr int32_t Enter = 28;
constexpr int32_t Grave = 41;
constexpr int32_t Space = 57;
constexpr int32_t KeypadEnter = 156;
constexpr int32_t PrintScreen = 183;
constexpr int32_t Up = 200;
constexpr int32_t Down = 208;
constexpr int32_t FirstMouseButton = 255; // 255 + button (0..7)
constexpr int32_t FirstMouseAxis = 263;   // 263 .. 268, named only
constexpr int32_t FirstJoystick = 269;    // 269 + 138 d + b
constexpr int32_t JoystickStride = 138;
constexpr int32_t JoystickButtons = 128; // b below this is a button, from it an axis direction

constexpr int32_t JoystickCode(int32_t joystick, int32_t b)
{
    return FirstJoystick + JoystickStride * joystick + b;
}
}

// A text field that typed characters go to: the text and the cursor count are edited together
// (a character appends and raises the count; backspace removes the last character and lowers the
// count unless it is 0). Owned by whoever registers it (e.g. the console's input line).
struct kxTextTarget
{
    kxString text;
    int32_t cursor = 0;
};

// A force-feedback effect loaded from an effect file; created by kxInput::CreateForceEffect and
// owned by the caller. Without a joystick every operation does nothing.
class kxForceEffect
{
public:
    virtual ~kxForceEffect() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // value x 10000 clamped to -10000..10000; keep = false restarts the effect.
    virtual void SetMagnitude(float value, bool keep) = 0;
    // value x 10000 clamped to 0..10000; keep = false restarts the effect.
    virtual void SetGain(float value, bool keep) = 0;
};

class kxInput
{
public:
    // Releases every device.
    virtual ~kxInput() = default;

    virtual void Init(kxWindow* window, bool fullScreen) = 0;
    // Reads the buffered events of keyboard, mouse and joysticks (in that order) for this step.
    virtual void Update(float frameTime) = 0;

    virtual bool WasReleased(int32_t code) = 0;
    virtual bool IsDown(int32_t code) = 0;
    virtual bool WasPressed(int32_t code) = 0;
    // Down at some moment of the last update: down now, or pressed in it and released again
    // before its end. The window system's events come at each pump, so at a low frame rate a
    // short tap arrives as a press and its release together; the keys that act while held read
    // this, so such a tap still acts once.
    bool WasDown(int32_t code) { return IsDown(code) || WasPressed(code); }
    // True on the press, then after `delay` seconds of holding every `interval` seconds
    // (an interval of 0 or less repeats on every update once the delay has passed).
    virtual bool IsPressedRepeat(int32_t code, float delay, float interval) = 0;
    // Pressed in the last update, or held as its device's repeat code for at least `seconds`.
    virtual bool IsHeld(int32_t code, float seconds) = 0;
    // Readable name from the language texts; "no key" for negative codes.
    virtual kxString GetKeyName(int32_t code) = 0;

    // Text entry: the first target in the list receives the typed characters.
    virtual void PushTextTarget(kxTextTarget* target) = 0;
    virtual void RemoveTextTarget(kxTextTarget* target) = 0;

    // x change, y change, wheel change (negated), summed over the last update.
    virtual const float* GetMouseMotion() = 0;
    // x, y in window client pixels.
    virtual const int32_t* GetMousePosition() = 0;
    virtual void SetMousePosition(int32_t x, int32_t y) = 0;

    virtual int32_t GetJoystickCount() = 0;
    // File name relative to the working directory; never returns null.
    virtual kxForceEffect* CreateForceEffect(int32_t joystick, const kxString& fileName) = 0;
    virtual bool GetJoystickInfo(int32_t joystick, kxString& name, int32_t& productId, int32_t& instanceId) = 0;
    // Three main axes (-1..1); an all-zero triple for an index that is not a joystick.
    virtual const float* GetJoystickState(int32_t joystick) = 0;
    // Slider 0 or 1 (-1..1); 0 for an index that is not a joystick.
    virtual float GetJoystickAxis(int32_t joystick, int32_t slider) = 0;

    // A typed character (from the window's character hook) for the first text target;
    // 8 is backspace. Dropped when there is no target.
    virtual void TypeChar(char16_t character) = 0;
};
