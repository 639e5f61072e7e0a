/*
 * Answers the human driver's questions about actions by looking up their key codes in one table
 * and asking the engine's input device about each. Everything funnels through GetDriverControls,
 * which picks the implementation set last or the keyboard object kept here. The device is fetched
 * anew on each query, and without one the keyboard reads as untouched.
 */
#include "vehicles/drivers/DriverControls.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <array>

namespace
{
kxInput* Input()
{
    return kxEngine::Get().GetInput();
}

kxKeyboardDriverControls g_keyboardControls;
kxDriverControls* g_controls = nullptr;
} // namespace

const kxDefaultKeyCodes& DefaultKeyCodes()
{
    // The action number is the row index, so the rows must stay in the order of kxControlAction.
    static constexpr kxDefaultKeyCodes codes = {{
        {200, -1},
        {208, -1},
        {203, -1},
        {205, -1},
        {57, 56},
        {29, 157},
        {30, -1},
        {44, -1},
        {35, -1},
        {38, -1},
        {46, -1},
        {48, -1},
    }};
    return codes;
}

bool kxKeyboardDriverControls::IsHeld(int32_t action)
{
    return Value(action) >= 0.05f;
}

bool kxKeyboardDriverControls::WasPressed(int32_t action)
{
    kxInput* input = Input();
    if (!input || action < 0 || action >= kxAction_Count)
        return false;
    // A -1 slot is skipped, so it never reaches the device as a code.
    for (int32_t code : DefaultKeyCodes()[size_t(action)])
        if (code >= 0 && input->WasPressed(code))
            return true;
    return false;
}

float kxKeyboardDriverControls::Value(int32_t action)
{
    kxInput* input = Input();
    if (!input || action < 0 || action >= kxAction_Count)
        return 0.0f;
    float sum = 0.0f;
    for (int32_t code : DefaultKeyCodes()[size_t(action)])
        if (code >= 0 && input->IsDown(code))
            sum += 1.0f;
    // With both handbrake keys down the sum is 2, which the clamp brings back to 1.
    return std::clamp(sum, 0.0f, 1.0f);
}

bool kxKeyboardDriverControls::IsKeyDown(int32_t code)
{
    kxInput* input = Input();
    return input && input->IsDown(code);
}

bool kxKeyboardDriverControls::WasKeyPressed(int32_t code)
{
    kxInput* input = Input();
    return input && input->WasPressed(code);
}

kxDriverControls& GetDriverControls()
{
    return g_controls ? *g_controls : g_keyboardControls;
}

void SetDriverControls(kxDriverControls* controls)
{
    g_controls = controls;
}
