// The input actions: what the drivers and menus ask of a bound input code, and how binding sets
// follow the attached devices.
//
// A code (engine/input/Input.h) is asked three questions: was it pressed this frame, how far is it
// pushed (0..1 for a direction of an axis, 0 or 1 for keys and buttons), and is it active
// (pushed at least 0.05). The human driver asks them of both codes of each binding slot
// (kxBindingSlotActive and friends). Mouse motion counts 0.1 per DirectInput unit of one update,
// clamped to 1; controller axes are taken as they are.
//
// The binding slots (GetOptions().bindings) show the current binding set of the settings store
// (kxConfig::currentBindingSet); SelectControlDevice switches the set, StoreBindingsInSet copies
// the slots back. PrepareBindingSets runs once at start-up after the settings are loaded: it
// gives every attached controller its set (found by the controller's product id, codes shifted
// to the controller's number) or a new one with its model's defaults.
//
// Every function reads the input device from GetFrontEndDevices(); without one, nothing is
// pressed. The input actions sit above the settings store and the options (frontend/Config.h,
// frontend/Options.h), which never call back into them. Main thread only.
#pragma once

#include "frontend/BindingSet.h"

#include <array>
#include <cstdint>

class kxConfig;

// False for -1 (and any negative code), else the input device's WasPressed.
bool WasActionPressed(int32_t code);
float GetActionValue(int32_t code);
// GetActionValue(code) >= 0.05.
bool IsActionActive(int32_t code);

// The human driver's questions of binding slot k (0..11): either code active / pressed, and the
// sum of both values clamped to 0..1.
bool IsBindingActive(int32_t slot);
bool WasBindingPressed(int32_t slot);
float GetBindingValue(int32_t slot);

// Every slot column holding the code becomes -1 with the device's name for -1.
void ClearCodeFromBindings(int32_t code);
// Pair k of the current set becomes slot k, invert and sensitivity come from their options.
// Nothing when no set is current.
void StoreBindingsInSet();
// Makes the set of the device at this position of the device list current (saving the slots
// into the previous one first), saves the settings, and shows the set in the slots. A position
// that no set has keeps the current set.
void SelectControlDevice(int32_t devicePosition);

// The pairs a new controller set starts with, by product id, for the controller's number.
std::array<kxBindingPair, kxBindingPairCount> DefaultControllerPairs(int32_t deviceId, int32_t controller);

// Start-up matching of the stored sets to the attached devices (see above). Fills the device
// list, installs the change reactions of the device choice (SelectControlDevice) and of the
// binding slots, and returns the device position to pass to SelectControlDevice once the
// Controls page exists.
int32_t PrepareBindingSets(kxConfig& config);

// The binding slot's change reaction: the proposed code leaves every other slot, the slot takes
// the record, the slots go into the current set, and the settings save is armed.
void ChangeBinding(int32_t slot, kxBindingRecord& proposed);
