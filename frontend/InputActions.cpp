/*
 * Turns input codes into values from 0 to 1 and keeps the control bindings in step with the stored
 * sets. The queries read the working bindings in the options; the sets in the config hold the same
 * codes per device. PrepareBindingSets comes first: it installs the option reactions, matches sets
 * to the attached controllers and returns a device position. SelectControlDevice takes such a
 * position, makes its set current and loads it into the options. Later edits pass through the
 * reactions back into the current set.
 */
#include "frontend/InputActions.h"

#include "engine/input/Input.h"
#include "frontend/Config.h"
#include "frontend/Menu.h"
#include "frontend/Options.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// An analog deflection below this counts as not held; a key or button that is down gives 1 and
// passes.
constexpr float kActiveThreshold = 0.05f;
// A mouse motion of 4 gives 0.4, and 10 or more gives the full 1.
constexpr float kMouseScale = 0.1f;

kxInput* ActionInput()
{
    return GetFrontEndDevices().input;
}

// Without an input device no name can be looked up: an unbound code still reads "None", while a
// bound one comes back empty.
kxString CodeName(int32_t code)
{
    if (kxInput* input = ActionInput())
        return input->GetKeyName(code);
    return code < 0 ? kxString(u"None") : kxString();
}

// The value of one direction of an axis: `negative` answers the part below 0, else above.
float Direction(float value, bool negative)
{
    if (negative)
        return value < 0.0f ? -value : 0.0f;
    return value > 0.0f ? value : 0.0f;
}

bool ValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kxBindingPairCount;
}
}

bool WasActionPressed(int32_t code)
{
    kxInput* input = ActionInput();
    if (code < 0 || input == nullptr)
        return false;
    return input->WasPressed(code);
}

// The code ranges ascend, and each test below relies on the ones before it: anything held down
// gives 1 at once, then come plain keys that are up, the mouse axes and last the controllers.
float GetActionValue(int32_t code)
{
    kxInput* input = ActionInput();
    if (code < 0 || input == nullptr)
        return 0.0f;
    if (input->IsDown(code))
        return 1.0f;
    if (code < kxInputCode::MouseAxisFirst)
        return 0.0f;

    if (code < kxInputCode::ControllerFirst)
    {
        // Each mouse axis has two neighbouring codes, one per direction. The code's own lowest bit
        // picks the direction, odd for negative, so a motion of -5 gives 0.5 on the odd code and 0
        // on the even one.
        const int32_t axis = (code - kxInputCode::MouseAxisFirst) / 2;
        const float value = std::clamp(input->GetMouseMotion()[axis] * kMouseScale, -1.0f, 1.0f);
        return Direction(value, (code & 1) != 0);
    }

    // Every controller owns a block of ControllerStride codes: the quotient is the controller, the
    // remainder the place in its block. Places before the axes have had their answer from IsDown,
    // so reaching this point means 0. A code of a controller that is no longer attached reads as
    // idle too.
    const int32_t controller = (code - kxInputCode::ControllerFirst) / kxInputCode::ControllerStride;
    const int32_t k = (code - kxInputCode::ControllerFirst) % kxInputCode::ControllerStride;
    if (controller >= input->GetJoystickCount() || k < kxInputCode::ControllerMainAxes)
        return 0.0f;
    if (k < kxInputCode::ControllerFurtherAxes)
    {
        // Two codes per axis again, but here the even offset is the negative direction: offset 0
        // with axis 0 at -0.7 gives 0.7, and offset 5 reads the positive side of axis 2.
        const int32_t offset = k - kxInputCode::ControllerMainAxes;
        const float value = input->GetJoystickState(controller)[offset / 2];
        return Direction(value, (offset & 1) == 0);
    }
    const int32_t offset = k - kxInputCode::ControllerFurtherAxes;
    return Direction(input->GetJoystickAxis(controller, offset / 2), (offset & 1) == 0);
}

bool IsActionActive(int32_t code)
{
    return GetActionValue(code) >= kActiveThreshold;
}

bool IsBindingActive(int32_t slot)
{
    if (!ValidSlot(slot))
        return false;
    const kxBindingRecord& record = GetOptions().bindings[slot].value;
    // Each code is held against the threshold on its own: two deflections of 0.03 leave the
    // binding inactive, although GetBindingValue adds them up to 0.06.
    return IsActionActive(record.primary) || IsActionActive(record.secondary);
}

bool WasBindingPressed(int32_t slot)
{
    if (!ValidSlot(slot))
        return false;
    const kxBindingRecord& record = GetOptions().bindings[slot].value;
    return WasActionPressed(record.primary) || WasActionPressed(record.secondary);
}

float GetBindingValue(int32_t slot)
{
    if (!ValidSlot(slot))
        return 0.0f;
    const kxBindingRecord& record = GetOptions().bindings[slot].value;
    // Both codes add up, with the sum held at 1: a held key and a half-pushed stick give 1, not
    // 1.5.
    return std::clamp(GetActionValue(record.primary) + GetActionValue(record.secondary), 0.0f, 1.0f);
}

void ChangeBinding(int32_t slot, kxBindingRecord& proposed)
{
    if (!ValidSlot(slot))
        return;
    kxOptions& options = GetOptions();
    // The newly chosen code is taken from whichever slot held it before the proposal is stored.
    // The other way round, this would wipe the new binding as well.
    ClearCodeFromBindings(options.chosenColumn == 0 ? proposed.primary : proposed.secondary);
    options.bindings[slot].value = proposed;
    // The config holds the sets, not the working bindings, so the copy into the set comes before
    // the delayed save is armed.
    StoreBindingsInSet();
    GetConfig().ArmSaveDelay();
}

void ClearCodeFromBindings(int32_t code)
{
    // Removing a binding brings -1 here. Unbound entries share that value, so there is nothing to
    // take away.
    if (code < 0)
        return;
    for (kxInputBinding& slot : GetOptions().bindings)
    {
        kxBindingRecord& record = slot.value;
        if (record.primary == code)
        {
            record.primary = -1;
            record.primaryName = CodeName(-1);
        }
        if (record.secondary == code)
        {
            record.secondary = -1;
            record.secondaryName = CodeName(-1);
        }
    }
}

// Copies codes without their names, which SelectControlDevice looks up again on loading. With no
// current set, as between PrepareBindingSets and the first selection, nothing is stored.
void StoreBindingsInSet()
{
    kxBindingSet* set = GetConfig().CurrentBindingSet();
    if (set == nullptr)
        return;
    kxOptions& options = GetOptions();
    for (int32_t k = 0; k < kxBindingPairCount; ++k)
        set->pairs[k] = {options.bindings[k].value.primary, options.bindings[k].value.secondary};
    set->invert = options.invert.value != 0 ? 1 : 0;
    set->sensitivity = options.sensitivity.value;
}

void SelectControlDevice(int32_t devicePosition)
{
    kxConfig& config = GetConfig();
    if (config.bindingSets.empty())
        return;
    // The working bindings belong to the set being left, so they go back before the index changes;
    // afterwards they would land in the new device's set. On the first selection there is no
    // current set, and the stored sets are not overwritten by options that have not been loaded
    // yet.
    if (config.CurrentBindingSet() != nullptr)
        StoreBindingsInSet();

    for (size_t i = 0; i < config.bindingSets.size(); ++i)
    {
        if (config.bindingSets[i].deviceSlot == devicePosition)
        {
            config.currentBindingSet = static_cast<int32_t>(i);
            break;
        }
    }
    // A position that no set has keeps the set that was current.
    const kxBindingSet* set = config.CurrentBindingSet();
    if (set == nullptr)
        return;
    // A change of device is saved at once, while edits to bindings wait for the save delay.
    config.Save();

    kxOptions& options = GetOptions();
    for (int32_t k = 0; k < kxBindingPairCount; ++k)
    {
        const kxBindingPair& pair = set->pairs[k];
        options.bindings[k].value = {pair.primary, CodeName(pair.primary), pair.secondary, CodeName(pair.secondary)};
    }
    options.invert.value = set->invert;
    options.sensitivity.value = set->sensitivity;
    // Only a device with axes has anything to invert or to make more sensitive.
    const bool analog = set->analog == 1;
    for (kxOptionValue* option : std::initializer_list<kxOptionValue*>{&options.invert, &options.sensitivity})
        if (option->widget != nullptr)
            option->widget->SetEnabled(analog);
}

// The tables are indexed by binding slot, and the result fills the primary column only; every
// secondary code is -1. The codes already belong to the given controller's block, so they need no
// further shift.
std::array<kxBindingPair, kxBindingPairCount> DefaultControllerPairs(int32_t deviceId, int32_t controller)
{
    // Per controller model: offsets from the controller's first code; negative entries are
    // keyboard codes, used as they are.
    static constexpr int32_t kModelA[kxBindingPairCount] = {134, 135, 128, 129, 0, 1, 9, 8, 2, 4, 3, 5};
    static constexpr int32_t kModelB[kxBindingPairCount] = {130, 131, 128, 129, 0, 1, 7, 6, 4, 2, 3, 5};
    static constexpr int32_t kModelC[kxBindingPairCount] = {134, 135, 128, 129, 2, 3, 1, 0, -35, -38, 5, 4};
    static constexpr int32_t kOther[kxBindingPairCount] = {130, 131, 128, 129, 3, 2, 5, 4, 7, 6, 0, 1};

    // Stays in force for a device id that has no case below.
    const int32_t* table = kOther;
    switch (static_cast<uint32_t>(deviceId))
    {
    case 0x17d650dbu:
        table = kModelA;
        break;
    case 0x334d7d82u:
        table = kModelB;
        break;
    case 0x4e4cda83u:
        table = kModelC;
        break;
    default:
        break;
    }

    // With kModelC and controller 1, slot 4 holds 2 and becomes ControllerFirst + ControllerStride
    // + 2, while slot 8 holds -35 and becomes the keyboard code 35.
    const int32_t first = kxInputCode::ControllerFirst + kxInputCode::ControllerStride * controller;
    std::array<kxBindingPair, kxBindingPairCount> pairs{};
    for (int32_t k = 0; k < kxBindingPairCount; ++k)
        pairs[k] = {table[k] < 0 ? -table[k] : first + table[k], -1};
    return pairs;
}

int32_t PrepareBindingSets(kxConfig& config)
{
    // The stored choice is set aside and the current index cleared, so that the first
    // SelectControlDevice does not write unloaded options over a stored set.
    int32_t remembered = config.currentBindingSet;
    config.currentBindingSet = -1;

    kxOptions& options = GetOptions();
    options.controlDevice.reaction = [](int32_t& position) { SelectControlDevice(position); };
    // The slot number is captured by value, because the reaction runs long after the loop counter
    // is gone.
    for (int32_t k = 0; k < kxBindingPairCount; ++k)
        options.bindings[k].reaction = [k](kxBindingRecord& proposed) { ChangeBinding(k, proposed); };
    // Invert and sensitivity belong to the current device's set: a change goes into the set and
    // is saved with it, or the next start would show the set's old values again.
    options.invert.reaction = [](int32_t& invert) {
        if (kxBindingSet* set = GetConfig().CurrentBindingSet())
            set->invert = invert != 0 ? 1 : 0;
        GetConfig().ArmSaveDelay();
    };
    options.sensitivity.reaction = [](float& sensitivity) {
        if (kxBindingSet* set = GetConfig().CurrentBindingSet())
            set->sensitivity = sensitivity;
        GetConfig().ArmSaveDelay();
    };
    // Starts the list again with one name for position 0, so a repeated call does not add the
    // controllers twice.
    options.deviceNames.assign(1, FrontEndText(170));
    if (config.bindingSets.empty())
        config.bindingSets.push_back(DefaultKeyboardSet());
    // Positions from an earlier run say nothing about what is attached now. The -1 marks a set as
    // free, which the search below tests for.
    for (kxBindingSet& set : config.bindingSets)
        set.deviceSlot = -1;
    // The first set always takes position 0 and counts as having no axes. The controller search
    // therefore starts at the second set.
    config.bindingSets[0].deviceSlot = 0;
    config.bindingSets[0].analog = 0;

    kxInput* input = ActionInput();
    // Without an input device the count is 0, so the loop below never reaches the null pointer.
    const int32_t controllers = input != nullptr ? std::min(input->GetJoystickCount(), kxInputCode::MaxControllers) : 0;
    for (int32_t i = 0; i < controllers; ++i)
    {
        kxString name;
        int32_t productId = 0;
        int32_t instanceId = 0;
        if (!input->GetJoystickInfo(i, name, productId, instanceId))
            continue;
        options.deviceNames.push_back(name);

        // A set not yet given to an attached controller (two controllers of one model get a set
        // each, and no set is shifted twice).
        auto stored =
            std::find_if(config.bindingSets.begin() + 1, config.bindingSets.end(),
                         [&](const kxBindingSet& set) { return set.deviceId == productId && set.deviceSlot == -1; });
        if (stored != config.bindingSets.end())
        {
            stored->deviceSlot = i + 1;
            // Controller codes move up by i blocks: for i = 2, ControllerFirst + 5 becomes
            // ControllerFirst + 2 * ControllerStride + 5. Lower codes, including -1, stay as they
            // are.
            for (kxBindingPair& pair : stored->pairs)
            {
                if (pair.primary >= kxInputCode::ControllerFirst)
                    pair.primary += kxInputCode::ControllerStride * i;
                if (pair.secondary >= kxInputCode::ControllerFirst)
                    pair.secondary += kxInputCode::ControllerStride * i;
            }
            continue;
        }

        // No free set matches this product id, so one is made from the defaults; the id stored in
        // it is what a later search compares.
        kxBindingSet set;
        set.deviceId = productId;
        set.pairs = DefaultControllerPairs(productId, i);
        set.invert = 1;
        set.sensitivity = 1.0f;
        set.analog = 1;
        set.deviceSlot = i + 1;
        config.bindingSets.push_back(set);
        // A first controller that needed a new set becomes the choice in place of the remembered
        // one. New sets for further controllers just join the list.
        if (i == 0)
            remembered = static_cast<int32_t>(config.bindingSets.size()) - 1;
    }

    if (remembered < 0 || remembered >= static_cast<int32_t>(config.bindingSets.size()))
        remembered = 0;
    // An unattached set anywhere up to the remembered one, not just that one, sends the choice
    // back to set 0: positions 0, -1, 1 with 2 remembered give 0.
    for (int32_t k = 0; k <= remembered; ++k)
    {
        if (config.bindingSets[k].deviceSlot == -1)
        {
            remembered = 0;
            break;
        }
    }
    // Returns the device position, not the set's index; the two can differ. It is never -1,
    // because set 0 has position 0 and any other choice has passed the loop above. The current
    // index stays cleared until SelectControlDevice is given a position.
    return config.bindingSets[remembered].deviceSlot;
}
