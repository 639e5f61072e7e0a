// kxBindingRecord, kxBindingSet and kxInputBinding: how the player's twelve actions are bound to
// input codes.
//
// An input code is one int32 of the engine's key-code space (engine/input/Input.h): 0..254 keys,
// 255..262 mouse buttons, 263..268 mouse axis directions, 269 + 138 d + k for controller d;
// -1 is no code. A binding set holds the twelve (primary, secondary) code pairs of one input
// device; the settings store keeps one set per device it has seen. The twelve binding slots
// (kxInputBinding, frontend/Options.h) are what the Controls page shows and the human driver
// reads: slot k is pair k of the current set, with the names of its codes.
//
// The one thing to know: the codes of a controller set are relative to the controller's
// current number while the program runs; the settings file stores them relative to
// controller 0 (frontend/Config.h converts, frontend/InputActions.h shifts them back).
#pragma once

#include "engine/core/String.h"
#include "frontend/OptionValue.h"

#include <array>
#include <cstdint>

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

// A binding slot: an option whose value is a binding record. Its change reaction clears the
// proposed code from every other slot, takes the record, copies the slots into the current
// set and arms the settings save (frontend/InputActions.cpp).
class kxInputBinding : public kxOption<kxBindingRecord>
{
public:
    void OnChange(kxBindingRecord& proposed) override;
};
