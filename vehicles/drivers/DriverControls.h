// kxDriverControls: the twelve control actions as the human driver reads them, and the few keys
// and settings it reads besides.
//
// The actions and their bindings belong to the front end's settings store, which sits above the
// vehicles; the program hands the vehicles one implementation over the bound codes with
// SetDriverControls, and that one answers every operation. Without one, kxKeyboardDriverControls
// reads the engine's input device with the keyboard defaults of the settings store, so a driver
// works headless and before the front end exists.
//
// The one thing to know: actions are numbered 0 to 11 in the settings store's order (below); an
// action is held when its value is at least 0.05. Main thread only.
#pragma once

#include "engine/core/String.h"

#include <array>
#include <cstdint>
#include <memory>

#include "engine/input/Input.h"

enum kxControlAction : int32_t
{
    kxAction_Accelerate,
    kxAction_Brake,
    kxAction_SteerLeft,
    kxAction_SteerRight,
    kxAction_Handbrake,
    kxAction_Boost,
    kxAction_GearUp,
    kxAction_GearDown,
    kxAction_Horn,
    kxAction_Lights,
    kxAction_NextCamera,
    kxAction_LookBack,
    kxAction_Count
};

class kxDriverControls
{
public:
    virtual ~kxDriverControls() = default;

    // Either code of the action active / pressed in this input step.
    virtual bool IsHeld(int32_t action) = 0;
    virtual bool WasPressed(int32_t action) = 0;
    // The sum of both codes' values clamped to 0..1.
    virtual float Value(int32_t action) = 0;
    // A key by DirectInput code (the camera keys F1 to F4, Scroll Lock).
    virtual bool IsKeyDown(int32_t code) = 0;
    virtual bool WasKeyPressed(int32_t code) = 0;

    // The current control set's direct-steering flag and force-feedback strength, and the
    // joystick it uses (-1 for the keyboard).
    virtual bool DirectSteering() = 0;
    virtual float ForceFeedbackStrength() = 0;
    virtual int32_t Joystick() = 0;
    // The joystick's main x axis, -1..1.
    virtual float JoystickX() = 0;
    // A force-feedback effect from an effect file for the control set's joystick; none without
    // one (the driver then gives no force feedback).
    virtual std::unique_ptr<kxForceEffect> CreateForceEffect(const kxString& fileName) = 0;
};

// The keyboard's default codes, two per action (-1 none): the settings store's first binding
// set and kxKeyboardDriverControls.
using kxDefaultKeyCodes = std::array<std::array<int32_t, 2>, kxAction_Count>;
const kxDefaultKeyCodes& DefaultKeyCodes();

// The keyboard defaults of the settings store over the engine's input device: no joystick, so
// no direct steering and no force feedback.
class kxKeyboardDriverControls : public kxDriverControls
{
public:
    bool IsHeld(int32_t action) override;
    bool WasPressed(int32_t action) override;
    float Value(int32_t action) override;
    bool IsKeyDown(int32_t code) override;
    bool WasKeyPressed(int32_t code) override;
    bool DirectSteering() override { return false; }
    float ForceFeedbackStrength() override { return 1.0f; }
    int32_t Joystick() override { return -1; }
    float JoystickX() override { return 0.0f; }
    std::unique_ptr<kxForceEffect> CreateForceEffect(const kxString&) override { return nullptr; }
};

// The controls set last, or the keyboard controls.
kxDriverControls& GetDriverControls();
// Borrows the controls (null goes back to the default); whoever sets them clears them.
void SetDriverControls(kxDriverControls* controls);
