/*
 * Turns a test's calls into input events and joystick readings, and logs force-feedback requests
 * instead of driving a motor. Press and Release split a key code and post the matching event at
 * once, while SetStick and SetUnplugged only store values that PollJoystick hands on later.
 * OpenDevices creates those stored values from the joysticks given to the constructor, so stick
 * calls made before it have no effect.
 */
#include "tests/support/ScriptedInput.h"

#include "engine/input/KeyCodes.h"

#include <algorithm>

int kxScriptedHaptics::CreateEffect(const kxEffectDescription& effect)
{
    // A refused kind leaves before a handle is used up or a call logged, so "create" entries stand
    // only for effects that exist.
    if (std::find(unsupported.begin(), unsupported.end(), effect.kind) != unsupported.end())
        return -1;
    // Handles count up from 0 and are not reused after a destroy, so one handle in the log means
    // one effect.
    const int handle = m_nextHandle++;
    ++liveEffects;
    calls.push_back({"create", handle, 0, effect});
    return handle;
}

bool kxScriptedHaptics::UpdateEffect(int handle, const kxEffectDescription& effect)
{
    calls.push_back({"update", handle, 0, effect});
    return true;
}

bool kxScriptedHaptics::RunEffect(int handle, uint32_t iterations)
{
    calls.push_back({"run", handle, iterations, {}});
    return true;
}

void kxScriptedHaptics::StopEffect(int handle)
{
    calls.push_back({"stop", handle, 0, {}});
}

void kxScriptedHaptics::DestroyEffect(int handle)
{
    --liveEffects;
    calls.push_back({"destroy", handle, 0, {}});
}

kxScriptedInput::kxScriptedInput(std::vector<Joystick> joysticks) : m_setup(std::move(joysticks)) {}

kxScriptedInput::~kxScriptedInput()
{
    // Done in this destructor because virtual calls from a base destructor would no longer reach
    // this class.
    ReleaseAll();
}

void kxScriptedInput::OpenDevices(bool)
{
    SetJoystickCount(static_cast<int32_t>(m_setup.size()));
    // Same length as the count just set, so one index fits both m_setup and m_values. Opening
    // again centres every stick and plugs every joystick back in.
    m_values.assign(m_setup.size(), Values{});
}

void kxScriptedInput::Press(int32_t code)
{
    const kxKeyCodeParts parts = SplitKeyCode(code);
    if (parts.kind == kxKeyKind::Keyboard)
        PostKey(parts.index, true);
    else if (parts.kind == kxKeyKind::MouseButton)
        PostMouseButton(parts.index, true);
    else if (parts.kind == kxKeyKind::JoystickButton)
        PostJoystickButton(parts.device, parts.index, true);
}

void kxScriptedInput::Release(int32_t code)
{
    const kxKeyCodeParts parts = SplitKeyCode(code);
    if (parts.kind == kxKeyKind::Keyboard)
        PostKey(parts.index, false);
    else if (parts.kind == kxKeyKind::MouseButton)
        PostMouseButton(parts.index, false);
    else if (parts.kind == kxKeyKind::JoystickButton)
        PostJoystickButton(parts.device, parts.index, false);
}

void kxScriptedInput::Hold(int32_t key, bool down)
{
    // The range test must come before the index. Only Hold writes m_held, so a Press or Tap of the
    // same key does not show in Held.
    if (key < 0 || key >= kKeys || m_held[size_t(key)] == down)
        return;
    if (down)
        Press(key);
    else
        Release(key);
    m_held[size_t(key)] = down;
}

void kxScriptedInput::Tap(int32_t code)
{
    Press(code);
    Release(code);
}

void kxScriptedInput::MoveCursor(int32_t x, int32_t y, bool inWindow)
{
    PostCursor(x, y);
    SetCursorInWindow(inWindow);
}

void kxScriptedInput::SetStick(int32_t joystick, int32_t x, int32_t y, int32_t z, int32_t slider0, int32_t slider1)
{
    if (joystick < 0 || joystick >= static_cast<int32_t>(m_values.size()))
        return;
    Values& values = m_values[static_cast<size_t>(joystick)];
    values.axes[0] = x;
    values.axes[1] = y;
    values.axes[2] = z;
    values.sliders[0] = slider0;
    values.sliders[1] = slider1;
}

void kxScriptedInput::SetUnplugged(int32_t joystick, bool unplugged)
{
    if (joystick >= 0 && joystick < static_cast<int32_t>(m_values.size()))
        m_values[static_cast<size_t>(joystick)].unplugged = unplugged;
}

void kxScriptedInput::PollJoystick(int32_t joystick)
{
    // The index is not tested here: it has to be below the count set in OpenDevices.
    const Values& values = m_values[static_cast<size_t>(joystick)];
    SetJoystickValues(joystick, values.axes, values.sliders, !values.unplugged);
}

bool kxScriptedInput::JoystickDescription(int32_t joystick, kxString& name, std::array<uint8_t, 16>& productGuid,
                                          std::array<uint8_t, 16>& instanceGuid)
{
    const Joystick& setup = m_setup[static_cast<size_t>(joystick)];
    name = setup.name;
    productGuid = {};
    // Vendor in the low half, product in the high half, then written low byte first: vendor 0x1234
    // and product 0x5678 give 34 12 78 56. The cast comes before the shift so a product of 0x8000
    // or more does not land in an int's sign bit.
    const uint32_t ids = static_cast<uint32_t>(setup.product) << 16 | setup.vendor;
    for (int i = 0; i < 4; ++i)
        productGuid[static_cast<size_t>(i)] = static_cast<uint8_t>(ids >> (8 * i));
    instanceGuid = productGuid;
    // Two joysticks of one model share the product GUID; their index in byte 4 keeps the instances
    // apart.
    instanceGuid[4] = static_cast<uint8_t>(joystick);
    return true;
}

std::shared_ptr<kxHapticDevice> kxScriptedInput::JoystickHaptics(int32_t joystick)
{
    return m_setup[static_cast<size_t>(joystick)].haptics;
}
