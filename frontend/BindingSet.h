// kxBindingRecord, kxBindingSet and kxInputBinding: how the player's twelve actions are bound to
// input codes.
//
// An input code is one int32 of the engine's key-code space (engine/input/Input.h): 0..254 keys,
// 255..262 mouse buttons, 263..268 mouse axis directions, 269 + 138 d + k for controller d;
// -1 is no code. A binding set holds the twelve (primary, secondary) code pairs of one input
// device; the settings store keeps one set per device it has seen. The twelve binding slots
// (kxInputBinding, frontend/Options.h) are what the Controls page shows and the human driver
// reads: slot k is pair k of the current set, with the names of its codes. kxInputCode names the
// parts of the code space the bindings use.
//
// The one thing to know: the codes of a controller set are relative to the controller's
// current number while the program runs; the settings file stores them relative to
// controller 0 (frontend/Config.h converts, frontend/InputActions.h shifts them back).
#pragma once

#include "engine/core/String.h"
#include "engine/input/Input.h"
#include "frontend/OptionValue.h"

#include <array>
#include <cstdint>

namespace kxInputCode
{
constexpr int32_t MouseAxisFirst = kxKey::FirstMouseAxis;
constexpr int32_t ControllerFirst = kxKey::FirstJoystick;
constexpr int32_t ControllerStride = kxKey::JoystickStride;
constexpr int32_t ControllerMainAxes = kxKey::JoystickButtons; // k 128..133: main axes x, y, z, two directions
constexpr int32_t ControllerFurtherAxes = 134;                 // k 134..137: further axes 0, 1
// Controller numbers a code may name (stored files and new sets are kept below this).
constexpr int32_t MaxControllers = 16;
constexpr int32_t End = ControllerFirst + ControllerStride * MaxControllers;
}

// Every binding set holds exactly this many pairs, one per action.
constexpr int32_t kxBindingPairCount = 12;

// What a binding slot shows: two codes with their readable names.
struct kxBindingRecord
{
    int32_t primary = -1;
    kxString primaryName = u"None";
    int32_t secondary = -1;
    kxString secondaryName = u"None";

    friend bool operator==(const kxBindingRecord&, const kxBindingRecord&) = default;
};

struct kxBindingPair
{
    int32_t primary = -1;
    int32_t secondary = -1;

    friend bool operator==(const kxBindingPair&, const kxBindingPair&) = default;
};

// The bindings of one input device.
struct kxBindingSet
{
    // -1 for the keyboard and mouse; a controller's product id otherwise.
    int32_t deviceId = -1;
    std::array<kxBindingPair, kxBindingPairCount> pairs{};
    uint8_t invert = 0;
    float sensitivity = 0.0f;
    // 1 for controller sets: the invert and sensitivity items apply. Not stored in the file.
    uint8_t analog = 1;
    // Position in the device list: 0 keyboard, 1 + i controller i, -1 not attached. Not stored.
    int32_t deviceSlot = -1;

    friend bool operator==(const kxBindingSet&, const kxBindingSet&) = default;
};

// A binding slot: an option whose value is a binding record. Its change reaction
// (kxInputBinding::OnChange) clears the proposed code from every other slot,
// takes the record, copies the slots into the current set and arms the settings save; the input
// actions install it (PrepareBindingSets, frontend/InputActions.h).
using kxInputBinding = kxOption<kxBindingRecord>;
