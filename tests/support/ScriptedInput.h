// kxScriptedInput: an input device driven by a test script, and kxScriptedHaptics, a
// force-feedback motor that records what it is asked to do.
//
// The script posts key, mouse and joystick events by key code exactly as the SDL event pump
// would, and Update reads them through the same buffered path as the real device, so every rule
// of the device (edges, repeats, names, mouse inside test, joystick axes) holds here too.
// Joysticks are declared up front and appear at Init, as real ones are found once there.
#pragma once

#include "engine/input/BufferedInput.h"
#include "engine/input/ForceEffect.h"
#include "engine/input/KeyCodes.h"

#include <memory>
#include <string>
#include <vector>

class kxScriptedHaptics : public kxHapticDevice
{
public:
    struct Call
    {
        std::string operation; // "create", "update", "run", "stop", "destroy"
        int handle = -1;
        uint32_t iterations = 0;
        kxEffectDescription effect;
    };

    int CreateEffect(const kxEffectDescription& effect) override;
    bool UpdateEffect(int handle, const kxEffectDescription& effect) override;
    bool RunEffect(int handle, uint32_t iterations) override;
    void StopEffect(int handle) override;
    void DestroyEffect(int handle) override;

    // Kinds CreateEffect refuses, as a device without that effect would.
    std::vector<kxEffectKind> unsupported;
    std::vector<Call> calls;
    int liveEffects = 0;

private:
    int m_nextHandle = 0;
};

class kxScriptedInput : public kxBufferedInput
{
public:
    struct Joystick
    {
        kxString name;
        uint16_t vendor = 0;
        uint16_t product = 0;
        std::shared_ptr<kxHapticDevice> haptics;
    };

    explicit kxScriptedInput(std::vector<Joystick> joysticks = {});
    ~kxScriptedInput() override;

    // By key code: keys, mouse buttons (255..262) and joystick buttons (269 + 138 d + b).
    void Press(int32_t code);
    void Release(int32_t code);
    // A press and its release before the next update.
    void Tap(int32_t code);
    // A keyboard key that stays as it is told: pressed as it goes down, released as it comes up,
    // nothing posted while it stays down or up.
    void Hold(int32_t key, bool down);
    bool Held(int32_t key) const { return key >= 0 && key < kKeys && m_held[size_t(key)]; }
    // One step of a console command, called once per update with the step counted from 0: the
    // console key at step 0, the command's characters at 2 and Enter at 4.
    void ConsoleCommandStep(int step, const std::u16string& command)
    {
        if (step == 0)
            Tap(kxKey::Grave);
        if (step == 2)
            for (char16_t c : command)
                TypeChar(c);
        if (step == 4)
            Tap(kxKey::Enter);
    }
    void MoveMouse(int32_t dx, int32_t dy) { PostMouseMotion(dx, dy); }
    // Notches turned away from the user (negative: towards).
    void TurnWheel(int32_t notches) { PostMouseWheel(notches * 120); }
    // Windowed: where the cursor is, in client pixels, and whether it is over the window.
    void MoveCursor(int32_t x, int32_t y, bool inWindow = true);
    // Device units -1000..1000, read at each update.
    void SetStick(int32_t joystick, int32_t x, int32_t y, int32_t z, int32_t slider0 = 0, int32_t slider1 = 0);
    // The joystick stops answering (its reads fail) or answers again.
    void SetUnplugged(int32_t joystick, bool unplugged);

protected:
    void OpenDevices(bool fullScreen) override;
    void PollJoystick(int32_t joystick) override;
    bool JoystickDescription(int32_t joystick, kxString& name, std::array<uint8_t, 16>& productGuid,
                             std::array<uint8_t, 16>& instanceGuid) override;
    std::shared_ptr<kxHapticDevice> JoystickHaptics(int32_t joystick) override;

private:
    struct Values
    {
        int32_t axes[3] = {};
        int32_t sliders[2] = {};
        bool unplugged = false;
    };
    static constexpr int32_t kKeys = 256;
    std::vector<Joystick> m_setup;
    std::vector<Values> m_values;
    std::array<bool, kKeys> m_held{};
};
