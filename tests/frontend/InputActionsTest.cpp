// The input actions read through the binding slots and sets: keys, mouse buttons and axes,
// controller axes, rebinding, and how stored sets follow the attached controllers.
#include "tests/frontend/FrontEndTestSupport.h"

#include "tests/frontend/TestKeys.h"
#include "tests/support/ScriptedInput.h"

namespace
{

// Feeds scripted key, mouse and controller input to the front end and checks what the action and
// binding functions report for it. The fixture installs its own device in the shared front end
// devices. A test sets up input, calls Step so that the device takes it in, and then reads it by
// code or through a binding slot. The later tests let PrepareBindingSets match stored sets to the
// attached controllers and pick one through the control device option, which copies that set into
// the option slots the binding functions read.
class InputActionsTest : public FrontEndTest
{
protected:
    explicit InputActionsTest(std::vector<kxScriptedInput::Joystick> joysticks = {}) : input(std::move(joysticks))
    {
        input.SetLanguage(&language);
        input.Init(nullptr, false);
        GetFrontEndDevices().input = &input;
    }

    // The shared pointer is cleared in the destructor body, which runs before the input member is
    // destroyed and before the base class tears down.
    ~InputActionsTest() override { GetFrontEndDevices().input = nullptr; }

    void Step() { input.Update(0.01f); }

    // Asks the device for the id it reports instead of repeating a number here, so stored sets can
    // be matched against the same value. A failed lookup fails the test and returns 0.
    int32_t ProductId(int32_t joystick)
    {
        kxString name;
        int32_t productId = 0, instanceId = 0;
        EXPECT_TRUE(input.GetJoystickInfo(joystick, name, productId, instanceId));
        return productId;
    }

    kxScriptedInput input;
};

class OnePadTest : public InputActionsTest
{
protected:
    OnePadTest() : InputActionsTest({{"Pad A", 0x045e, 0x028e, nullptr}}) {}
};

class TwoPadTest : public InputActionsTest
{
protected:
    // The two pads differ in their numbers, so a stored set can be matched to one and not the
    // other.
    TwoPadTest() : InputActionsTest({{"Pad A", 0x045e, 0x028e, nullptr}, {"Pad B", 0x054c, 0x05c4, nullptr}}) {}
};
}

TEST_F(InputActionsTest, KeysAndMouseButtonsArePressedAndDown)
{
    struct Case
    {
        const char* name;
        int32_t code;
    };
    for (const Case& c : {Case{"Space", 57}, Case{"left mouse button", 255}, Case{"fourth mouse button", 258}})
    {
        SCOPED_TRACE(c.name);
        input.Press(c.code);
        Step();
        EXPECT_TRUE(WasActionPressed(c.code));
        EXPECT_FLOAT_EQ(GetActionValue(c.code), 1.0f);
        EXPECT_TRUE(IsActionActive(c.code));
        // A second update with no new input separates the two questions: the press lasts one
        // update, the held state lasts until the release.
        Step();
        EXPECT_FALSE(WasActionPressed(c.code)); // held, no longer pressed this frame
        EXPECT_TRUE(IsActionActive(c.code));
        input.Release(c.code);
        Step();
        EXPECT_FALSE(IsActionActive(c.code));
    }
    // Negative codes are valid questions, since -1 is what an empty binding column holds. They
    // must read as nothing.
    for (int32_t code : {-1, -2, -1000})
    {
        EXPECT_FALSE(WasActionPressed(code));
        EXPECT_EQ(GetActionValue(code), 0.0f);
    }
}

TEST_F(InputActionsTest, MouseMotionCountsATenthPerUnitClampedToOne)
{
    struct Case
    {
        int32_t dx, dy;
        int32_t code;
        float value;
    };
    // Each direction has its own code, and the one against the motion reads 0 instead of a
    // negative value. 3 units give 0.3, while 25 would give 2.5 and is clamped to 1.
    const Case cases[] = {
        {3, 0, 264, 0.3f},  {25, 0, 264, 1.0f}, {3, 0, 263, 0.0f},   {25, 0, 263, 0.0f},
        {0, -4, 265, 0.4f}, {0, -4, 266, 0.0f}, {-30, 0, 263, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // The cases share one device, so motion has to last a single update. Summed up, the x
        // motion would be 3 + 25 + 3 + 25 - 30 = 26, and the last case would read 0 instead of 1.
        input.MoveMouse(c.dx, c.dy);
        Step();
        EXPECT_NEAR(GetActionValue(c.code), c.value, 1e-6f);
        EXPECT_FALSE(WasActionPressed(c.code));
    }
    input.TurnWheel(1);
    Step();
    // The sum leaves open which of the two codes belongs to this direction, yet still shows that
    // one of them is clamped to 1 while the other stays 0.
    EXPECT_FLOAT_EQ(GetActionValue(267) + GetActionValue(268), 1.0f); // 120 units, one direction
}

TEST_F(OnePadTest, ControllerAxesAndButtons)
{
    // Stick positions run in thousandths, so -500 reads as 0.5 on the code of the negative
    // direction and 0 on its positive partner.
    input.SetStick(0, -500, 250, 0, 1000, -1000);
    input.Press(kPad0 + 3);
    Step();
    EXPECT_NEAR(GetActionValue(kPad0 + 128), 0.5f, 1e-6f); // x, negative direction
    EXPECT_EQ(GetActionValue(kPad0 + 129), 0.0f);
    EXPECT_NEAR(GetActionValue(kPad0 + 131), 0.25f, 1e-6f); // y, positive
    EXPECT_EQ(GetActionValue(kPad0 + 130), 0.0f);
    EXPECT_NEAR(GetActionValue(kPad0 + 135), 1.0f, 1e-6f); // further axis 0, positive
    EXPECT_NEAR(GetActionValue(kPad0 + 136), 1.0f, 1e-6f); // further axis 1, negative
    EXPECT_TRUE(WasActionPressed(kPad0 + 3));
    EXPECT_EQ(GetActionValue(kPad0 + 3), 1.0f);
    EXPECT_EQ(GetActionValue(kPad0 + 4), 0.0f);

    // Active from 0.05 on.
    input.SetStick(0, -49, -50, 0);
    Step();
    // -49 gives 0.049 and stays below the threshold; -50 gives exactly 0.05 and counts, so the
    // limit itself is included.
    EXPECT_FALSE(IsActionActive(kPad0 + 128));
    EXPECT_TRUE(IsActionActive(kPad0 + 130));

    // A controller that is not attached answers nothing.
    EXPECT_EQ(GetActionValue(kPad1 + 130), 0.0f);
    EXPECT_EQ(GetActionValue(kPad1 + 3), 0.0f);
}

TEST_F(OnePadTest, BindingSlotsReadBothCodes)
{
    kxOptions& options = GetOptions();
    // Assigned to the value directly, not through Set, so no other slot is searched for the same
    // codes and no stored set changes.
    options.bindings[0].value = {200, "Up", kPad0 + 129, "Pad right"};
    input.SetStick(0, 700, 0, 0);
    Step();
    EXPECT_NEAR(GetBindingValue(0), 0.7f, 1e-6f);
    EXPECT_TRUE(IsBindingActive(0));
    // An axis gives a slot a value and makes it active, but it does not count as a press; the key
    // added below does.
    EXPECT_FALSE(WasBindingPressed(0));
    input.Press(200);
    Step();
    EXPECT_TRUE(WasBindingPressed(0));
    EXPECT_FLOAT_EQ(GetBindingValue(0), 1.0f); // 1 + 0.7, clamped
    EXPECT_EQ(GetBindingValue(12), 0.0f);
    EXPECT_FALSE(IsBindingActive(-1));
}

TEST_F(InputActionsTest, BindingAUsedCodeTakesItFromTheOtherAction)
{
    kxConfig& config = GetConfig();
    // Choosing the device fills the option slots from the keyboard set. Without it slot 6 would
    // not hold the code that is taken away below.
    GetOptions().controlDevice.Set(PrepareBindingSets(config));
    kxOptions& options = GetOptions();
    ASSERT_EQ(options.bindings[6].value.primary, 30); // A
    // The chosen column tells Set which of the two codes is being bound: 0 for the primary, 1 for
    // the secondary.
    options.chosenColumn = 0;
    options.bindings[0].Set({30, "A", -1, "None"});

    EXPECT_EQ(options.bindings[0].value.primary, 30);
    EXPECT_EQ(options.bindings[6].value.primary, -1);
    EXPECT_EQ(options.bindings[6].value.primaryName, input.GetKeyName(-1));
    // The change reaches the current stored set for both slots, the one that gained the code and
    // the one that lost it. The file is not written yet; a delay of 0.1 s is armed.
    EXPECT_EQ(config.bindingSets[0].pairs[0], (kxBindingPair{30, -1}));
    EXPECT_EQ(config.bindingSets[0].pairs[6], (kxBindingPair{-1, -1}));
    EXPECT_FLOAT_EQ(config.saveDelay, 0.1f);

    // The secondary column clears only the secondary code it binds.
    options.chosenColumn = 1;
    options.bindings[1].Set({208, "Down", 56, "Alt"});
    EXPECT_EQ(options.bindings[4].value.primary, 57);
    EXPECT_EQ(options.bindings[4].value.secondary, -1);
}

TEST_F(OnePadTest, FirstStartWithAControllerMakesItsNewSetCurrent)
{
    kxConfig& config = GetConfig();
    const int32_t position = PrepareBindingSets(config);
    EXPECT_EQ(position, 1);
    ASSERT_EQ(config.bindingSets.size(), 2u);
    const kxBindingSet& pad = config.bindingSets[1];
    EXPECT_EQ(pad.deviceId, ProductId(0));
    // The slot is the position in the list of device names: the keyboard is 0 and the first
    // controller 1.
    EXPECT_EQ(pad.deviceSlot, 1);
    EXPECT_EQ(pad.invert, 1);
    EXPECT_EQ(pad.sensitivity, 1.0f);
    EXPECT_EQ(config.bindingSets[0].deviceSlot, 0);
    EXPECT_EQ(config.bindingSets[0].analog, 0);
    EXPECT_EQ(GetOptions().deviceNames, (std::vector<kxString>{"Keyboard", "Pad A"}));

    GetOptions().controlDevice.Set(position);
    EXPECT_EQ(config.currentBindingSet, 1);
    EXPECT_TRUE(SettingsExist());                                 // the device choice saves at once
    EXPECT_EQ(GetOptions().bindings[4].value.primary, kPad0 + 3); // the other models' default
    EXPECT_EQ(GetOptions().invert.value, 1);

    // An action read through the set: the bound button of slot 4.
    input.Press(kPad0 + 3);
    Step();
    EXPECT_TRUE(WasBindingPressed(4));
}

TEST_F(TwoPadTest, StoredSetFollowsItsControllerToAnotherNumber)
{
    kxConfig& config = GetConfig();
    kxBindingSet stored;
    stored.deviceId = ProductId(1); // stored relative to controller 0
    stored.pairs = DefaultControllerPairs(stored.deviceId, 0);
    // One controller code and one key: following the controller must shift the first and leave the
    // second as it is.
    stored.pairs[0] = {kPad0 + 130, 57};
    stored.invert = 0;
    stored.sensitivity = 0.3f;
    config.bindingSets.push_back(stored);
    config.currentBindingSet = 1;

    const int32_t position = PrepareBindingSets(config);
    ASSERT_EQ(config.bindingSets.size(), 3u); // pad A got a new set
    const kxBindingSet& pad = config.bindingSets[1];
    // Pad B is controller 1, which comes third in the device list after the keyboard and pad A.
    EXPECT_EQ(pad.deviceSlot, 2);
    EXPECT_EQ(pad.pairs[0], (kxBindingPair{kPad1 + 130, 57}));
    EXPECT_EQ(config.bindingSets[2].deviceId, ProductId(0));
    EXPECT_EQ(position, 1); // the new set of controller 0 is taken at the first start with it

    // Shown and read through controller 1, saved relative to controller 0 again.
    GetOptions().controlDevice.Set(2);
    // The option holds a device position, not an index into the sets: position 2 leads to set 1,
    // whose device slot is 2.
    EXPECT_EQ(config.currentBindingSet, 1);
    EXPECT_EQ(GetOptions().bindings[0].value.primary, kPad1 + 130);
    EXPECT_FLOAT_EQ(GetOptions().sensitivity.value, 0.3f);
    input.SetStick(1, 0, -600, 0);
    Step();
    EXPECT_NEAR(GetBindingValue(0), 0.6f, 1e-6f);

    ResetFrontEnd();
    GetConfig().LoadOrDefaults();
    // Read back from what was saved, the code is relative to controller 0 again, so the file does
    // not depend on the number the controller had.
    EXPECT_EQ(GetConfig().bindingSets[1].pairs[0], (kxBindingPair{kPad0 + 130, 57}));
}

TEST_F(OnePadTest, RememberedSetOfAMissingControllerFallsBackToTheKeyboard)
{
    kxConfig& config = GetConfig();
    kxBindingSet absent;
    absent.deviceId = 0x12345;
    absent.pairs = DefaultControllerPairs(absent.deviceId, 0);
    kxBindingSet present;
    present.deviceId = ProductId(0);
    present.pairs = DefaultControllerPairs(present.deviceId, 0);
    config.bindingSets = {DefaultKeyboardSet(), absent, present};
    config.currentBindingSet = 2;

    EXPECT_EQ(PrepareBindingSets(config), 0);
    // A set whose controller is not attached gets slot -1 and takes no place in the device list,
    // so the set behind it has slot 1 although its index is 2.
    EXPECT_EQ(config.bindingSets[1].deviceSlot, -1);
    EXPECT_EQ(config.bindingSets[2].deviceSlot, 1);

    // A position that no set has keeps the current set.
    GetOptions().controlDevice.Set(0);
    GetOptions().controlDevice.Set(5);
    EXPECT_EQ(config.currentBindingSet, 0);
    EXPECT_EQ(GetOptions().bindings[0].value.primary, 200);
}

TEST(DefaultControllerPairsTest, ModelTablesForTheControllerNumber)
{
    struct Case
    {
        // Unsigned because 0xc4d0252b does not fit a signed 32-bit value and could not stand in
        // the braces below; the cast at the call turns it into the signed id.
        uint32_t deviceId;
        int32_t controller;
        int32_t slot;
        int32_t code;
    };
    // Controller codes move by 138 for each controller number: 399 becomes 399 + 138 for
    // controller 1, and 273 becomes 273 + 276 for controller 2. The entries 35 and 38 stay
    // unshifted for controller 2.
    const Case cases[] = {
        {0x17d650dbu, 0, 0, 403},       {0x17d650dbu, 1, 6, 278 + 138},
        {0x334d7d82u, 0, 8, 273},       {0x4e4cda83u, 2, 8, 35},
        {0x4e4cda83u, 2, 9, 38},        {0x4e4cda83u, 2, 11, 273 + 276},
        {0xc4d0252bu, 0, 10, 269},      {0x1u, 0, 4, 272},
        {0xc4d0252bu, 1, 0, 399 + 138},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        const auto pairs = DefaultControllerPairs(static_cast<int32_t>(c.deviceId), c.controller);
        EXPECT_EQ(pairs[c.slot].primary, c.code);
        EXPECT_EQ(pairs[c.slot].secondary, -1);
    }
}
