// The input device: the key-code space, edges and held states across updates, repeats, names,
// mouse units and the inside test, joysticks, text entry; then the SDL device fed by real SDL
// events (keyboard, mouse, a virtual joystick).
#include "engine/Window.h"
#include "engine/core/Format.h"
#include "engine/core/TypeRecord.h"
#include "engine/files/Language.h"
#include "engine/input/BufferedInput.h"
#include "engine/input/KeyCodes.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SDLInput.h"
#include "engine/platform/SDLKeyCodes.h"
#include "tests/support/ScriptedInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

namespace
{
// 1/64 s keeps the summed frame times exact, so repeat boundaries fall on known updates.
constexpr float kStep = 1.0f / 64.0f;

class TestWindow : public kxWindow
{
public:
    TestWindow(int32_t width, int32_t height, bool full)
    {
        clientWidth = width;
        clientHeight = height;
        fullScreen = full;
    }
    void Show() override {}
    void PumpMessages() override {}
    bool IsForeground() const override { return true; }
};

// Language texts of the key names, each "T<key>" so a name shows which texts it was built from.
class KeyNameTexts
{
public:
    KeyNameTexts() : language(&texts)
    {
        for (int32_t key = 32768; key <= 32791; ++key)
            texts[key] = FormatWide("T%d", key);
        texts[32784] = u"Joy";
        texts[32791] = u"Button";
        texts[32769] = u"Key";
    }
    kxTextMap texts;
    kxLanguage language;
};

class ScriptedInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input.SetLanguage(&names.language);
        input.Init(nullptr, false);
    }

    KeyNameTexts names;
    kxScriptedInput input{{{u"Pad", 0x046D, 0xC218, nullptr}, {u"Wheel", 0x046D, 0xC294, nullptr}}};
};
} // namespace

TEST(KeyCodeTable, ScancodesGiveTheDirectInputCodes)
{
    struct Case
    {
        SDL_Scancode scancode;
        int32_t dik;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_NONUSHASH, 43},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
        {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PLUS, 78},
        {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_PAUSE, 197},
        {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_END, 207},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_RGUI, 220},
        {SDL_SCANCODE_APPLICATION, 221},
        {SDL_SCANCODE_F16, 0x67},
        {SDL_SCANCODE_HELP, 0},
        {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DikFromScancode(c.scancode), c.dik) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(DikFromScancode(static_cast<SDL_Scancode>(-5)), 0);
    EXPECT_EQ(DikFromScancode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), 0);
}

TEST(KeyCodeTable, EveryNamedCodeComesBackFromItsScancode)
{
    int named = 0;
    for (int32_t dik = 1; dik < 255; ++dik)
    {
        const SDL_Scancode scancode = ScancodeFromDik(dik);
        if (scancode == SDL_SCANCODE_UNKNOWN)
            continue;
        ++named;
        EXPECT_EQ(DikFromScancode(scancode), dik) << dik;
        EXPECT_NE(KeyboardKeyName(dik), nullptr) << dik;
    }
    // Every key of a full 105-key keyboard has a code.
    EXPECT_GE(named, 105);
}

TEST(KeyCodeSpace, CodesSplitIntoTheirDevices)
{
    struct Case
    {
        int32_t code;
        kxKeyKind kind;
        int32_t device;
        int32_t index;
    };
    const Case cases[] = {
        {-1, kxKeyKind::None, 0, 0},
        {0, kxKeyKind::Keyboard, 0, 0},
        {254, kxKeyKind::Keyboard, 0, 254},
        {255, kxKeyKind::MouseButton, 0, 0},
        {262, kxKeyKind::MouseButton, 0, 7},
        {263, kxKeyKind::MouseAxis, 0, 0},
        {268, kxKeyKind::MouseAxis, 0, 5},
        {269, kxKeyKind::JoystickButton, 0, 0},
        {269 + 127, kxKeyKind::JoystickButton, 0, 127},
        {269 + 128, kxKeyKind::JoystickAxis, 0, 128},
        {269 + 137, kxKeyKind::JoystickAxis, 0, 137},
        {269 + 138, kxKeyKind::JoystickButton, 1, 0},
        {269 + 138 * 3 + 5, kxKeyKind::JoystickButton, 3, 5},
    };
    for (const Case& c : cases)
    {
        const kxKeyCodeParts parts = SplitKeyCode(c.code);
        EXPECT_EQ(parts.kind, c.kind) << c.code;
        EXPECT_EQ(parts.device, c.device) << c.code;
        EXPECT_EQ(parts.index, c.index) << c.code;
    }
    EXPECT_EQ(kxKey::JoystickCode(2, 137), 269 + 138 * 2 + 137);
}

TEST_F(ScriptedInputTest, PressedHeldAndReleasedAcrossUpdates)
{
    input.Press(kxDik::A);
    input.Update(kStep);
    EXPECT_TRUE(input.WasPressed(kxDik::A));
    EXPECT_TRUE(input.IsDown(kxDik::A));
    EXPECT_FALSE(input.WasReleased(kxDik::A));

    input.Update(kStep);
    EXPECT_FALSE(input.WasPressed(kxDik::A));
    EXPECT_TRUE(input.IsDown(kxDik::A));
    EXPECT_TRUE(input.WasDown(kxDik::A));

    input.Release(kxDik::A);
    input.Update(kStep);
    EXPECT_TRUE(input.WasReleased(kxDik::A));
    EXPECT_FALSE(input.IsDown(kxDik::A));
    EXPECT_FALSE(input.IsDown(kxDik::S));
}

TEST_F(ScriptedInputTest, PressAndReleaseInOneUpdateAreBothSeen)
{
    const int32_t codes[] = {kxDik::Space, kxKey::FirstMouseButton + 1, kxKey::JoystickCode(1, 7)};
    for (int32_t code : codes)
    {
        input.Tap(code);
        input.Update(kStep);
        EXPECT_TRUE(input.WasPressed(code)) << code;
        EXPECT_TRUE(input.WasReleased(code)) << code;
        EXPECT_FALSE(input.IsDown(code)) << code;
        EXPECT_TRUE(input.WasDown(code)) << code << ": down for a moment of the update";
        input.Update(kStep);
        EXPECT_FALSE(input.WasPressed(code)) << code;
        EXPECT_FALSE(input.WasReleased(code)) << code;
        EXPECT_FALSE(input.WasDown(code)) << code;
    }
}

// At one frame a second the game still reads the keys at each of its 75 ticks: a key held for
// a while is down for that long of ticks, whether the press and the release came in one frame
// or in two, and what a frame's ticks did not reach comes with the next frame's first tick.
TEST_F(ScriptedInputTest, KeysWithTimesComeAtTheTicksOfTheirTimes)
{
    struct Hold
    {
        double press, release; // seconds after the frame's start
        int ticks;             // down at this many of the frame's ticks and the next one's
    };
    const Hold holds[] = {{0.105, 0.205, 7}, {0.205, 0.505, 23}, {0.105, 0.705, 45}, {0.805, 1.105, 22}};
    constexpr float kTick = 1.0f / 75.0f;
    double start = 100.0;
    input.BeginFrame(start);
    for (const Hold& hold : holds)
    {
        // The frame in which the press happened, then the next one.
        input.PostKeyAt(kxDik::Left, true, start + hold.press);
        if (hold.release < 1.0)
            input.PostKeyAt(kxDik::Left, false, start + hold.release);
        input.BeginFrame(start + 1.0);
        int down = 0;
        for (int tick = 0; tick < 75; ++tick)
        {
            input.Update(kTick);
            down += input.IsDown(kxDik::Left);
        }
        if (hold.release >= 1.0)
            input.PostKeyAt(kxDik::Left, false, start + hold.release);
        input.BeginFrame(start + 2.0);
        for (int tick = 0; tick < 75; ++tick)
        {
            input.Update(kTick);
            down += input.IsDown(kxDik::Left);
        }
        EXPECT_NEAR(down, hold.ticks, 1) << hold.press << " to " << hold.release;
        start += 2.0;
    }

    // A frame whose ticks cover a tenth of it (the game in slow motion): the rest is due at the
    // next frame's first tick, and a key posted without a time at the next tick.
    input.PostKeyAt(kxDik::A, true, start + 0.5);
    input.BeginFrame(start + 1.0);
    input.Update(0.1f);
    EXPECT_FALSE(input.IsDown(kxDik::A));
    input.PostKey(kxDik::B, true);
    input.BeginFrame(start + 2.0);
    input.Update(0.1f);
    EXPECT_TRUE(input.WasPressed(kxDik::A));
    EXPECT_TRUE(input.WasPressed(kxDik::B));
}

// A menu over a race that runs on: the engine's step for the menu and then each of the race's
// ticks update the keyboard. A held key's repeat clock runs with the time that passed, not once
// per update: Down held from a frame's start repeats after the menu's quarter of a second.
TEST_F(ScriptedInputTest, TheRepeatClockRunsWithTheTimeHoweverManyUpdatesAFrameHas)
{
    constexpr double kFrame = 0.1;
    constexpr float kTick = 1.0f / 75.0f;
    double now = 100.0;
    input.BeginFrame(now);
    input.PostKeyAt(kxDik::Down, true, now);
    std::vector<int> repeats; // the frames at which Down fired
    for (int frame = 0; frame < 5; ++frame)
    {
        now += kFrame;
        input.BeginFrame(now);
        bool fired = false;
        input.Update(static_cast<float>(kFrame)); // the engine's step
        fired |= input.IsPressedRepeat(kxDik::Down, 0.25f, 0.02f);
        for (int tick = 0; tick < 8; ++tick) // the race's ticks of the frame
        {
            input.Update(kTick);
            fired |= input.IsPressedRepeat(kxDik::Down, 0.25f, 0.02f);
        }
        if (fired)
            repeats.push_back(frame);
    }
    // The press, then held 0.1, 0.2, 0.3 and 0.4 s at the frames' first updates.
    EXPECT_EQ(repeats, (std::vector<int>{0, 3, 4}));
}

// Frames of a second, the keys read at every one of a frame's 75 ticks, and the window system's
// key times the times they were read at, at the end of a frame. A tap whose release is read a
// frame after its press looks held for that frame; its release has arrived, so it does not
// repeat. A key held on through the frames still repeats, every interval after the delay.
TEST_F(ScriptedInputTest, ATapReadAFrameApartRepeatsNotAndAHeldKeyDoes)
{
    constexpr float kTick = 1.0f / 75.0f;
    double start = 100.0;
    input.BeginFrame(start);
    const auto frame = [&](int& fired) {
        start += 1.0;
        input.BeginFrame(start);
        for (int tick = 0; tick < 75; ++tick)
        {
            input.Update(kTick);
            fired += input.IsPressedRepeat(kxDik::Down, 0.25f, 0.05f) ? 1 : 0;
        }
    };
    int tapped = 0;
    input.PostKeyAt(kxDik::Down, true, start + 0.99);
    frame(tapped);
    input.PostKeyAt(kxDik::Down, false, start + 0.99);
    frame(tapped);
    EXPECT_EQ(tapped, 1) << "the press only";
    EXPECT_FALSE(input.IsDown(kxDik::Down));

    int held = 0;
    input.PostKeyAt(kxDik::Down, true, start + 0.99);
    frame(held);
    frame(held);
    // The press, then every 0.05 s from 0.25 s on through the next frame.
    EXPECT_GE(held, 1 + 12);
    EXPECT_LE(held, 1 + 16);
}

TEST_F(ScriptedInputTest, MoreEventsThanOneBufferWaitForTheNextUpdate)
{
    for (int32_t key = 2; key < 22; ++key) // 40 records, 16 taps to a buffer
        input.Tap(key);
    input.Press(kxDik::C);
    input.Update(kStep);
    EXPECT_TRUE(input.WasPressed(17));
    EXPECT_FALSE(input.WasPressed(18));
    EXPECT_FALSE(input.WasPressed(kxDik::C));
    input.Update(kStep);
    EXPECT_TRUE(input.WasPressed(21));
    EXPECT_TRUE(input.WasPressed(kxDik::C));
    EXPECT_TRUE(input.IsDown(kxDik::C));
}

// Taps that came together (one pump of the window system's events at a low frame rate) are
// each a press of their own: a key's second press waits for the next update, and what came
// after it waits behind it.
TEST_F(ScriptedInputTest, EachPressOfAKeyComesInAnUpdateOfItsOwn)
{
    for (int i = 0; i < 3; ++i)
        input.Tap(kxDik::B);
    input.Press(kxDik::C);
    std::vector<int32_t> presses;
    std::vector<bool> cDown;
    for (int update = 0; update < 4; ++update)
    {
        input.Update(kStep);
        presses.push_back(input.PressCount(kxDik::B));
        cDown.push_back(input.IsDown(kxDik::C));
        EXPECT_FALSE(input.IsDown(kxDik::B)) << "update " << update;
    }
    EXPECT_EQ(presses, (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(cDown, (std::vector<bool>{false, false, true, true}));
}

TEST_F(ScriptedInputTest, PressedRepeatFiresOnThePressThenEveryIntervalAfterTheDelay)
{
    // delay 0.25 s = 16 updates, interval 0.0625 s = 4 updates.
    input.Update(kStep);
    input.Press(kxDik::Down);
    std::vector<int> fired;
    for (int update = 1; update <= 32; ++update)
    {
        input.Update(kStep);
        if (input.IsPressedRepeat(kxDik::Down, 0.25f, 0.0625f))
            fired.push_back(update);
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 17, 21, 25, 29}));

    input.Release(kxDik::Down);
    input.Update(kStep);
    EXPECT_FALSE(input.IsPressedRepeat(kxDik::Down, 0.25f, 0.0625f));
}

TEST_F(ScriptedInputTest, PressedRepeatWithoutIntervalRepeatsEveryUpdateAfterTheDelay)
{
    input.Update(kStep);
    input.Press(kxDik::Up);
    int fired = 0;
    for (int update = 1; update <= 8; ++update)
    {
        input.Update(kStep);
        fired += input.IsPressedRepeat(kxDik::Up, 4 * kStep, 0.0f) ? 1 : 0;
    }
    // The press, then updates 5 to 8.
    EXPECT_EQ(fired, 5);
}

TEST_F(ScriptedInputTest, OnlyTheFirstPressOfAnUpdateBecomesTheRepeatKey)
{
    input.Update(kStep);
    input.Press(kxDik::Q);
    input.Press(kxDik::W);
    input.Update(kStep);
    EXPECT_EQ(input.GetKeyboardRepeatKey(), kxDik::Q);
    for (int i = 0; i < 20; ++i)
        input.Update(kStep);
    EXPECT_TRUE(input.IsHeld(kxDik::Q, 0.25f));
    EXPECT_FALSE(input.IsHeld(kxDik::W, 0.25f));
    EXPECT_FALSE(input.IsPressedRepeat(kxDik::W, 0.0f, 0.1f));
}

TEST_F(ScriptedInputTest, HeldCountsFromThePress)
{
    input.Update(kStep);
    input.Press(kxDik::Return);
    input.Update(kStep);
    EXPECT_TRUE(input.IsHeld(kxDik::Return, 1.0f)); // pressed in this update
    input.Update(kStep);
    EXPECT_FALSE(input.IsHeld(kxDik::Return, 2 * kStep));
    input.Update(kStep);
    EXPECT_TRUE(input.IsHeld(kxDik::Return, 2 * kStep));
}

TEST_F(ScriptedInputTest, AxisDirectionsAndMissingDevicesAreNeverDown)
{
    for (int32_t code = kxKey::FirstMouseAxis; code < kxKey::FirstJoystick; ++code)
        input.Press(code);
    input.Press(kxKey::JoystickCode(0, 130));
    input.Press(kxKey::JoystickCode(5, 0));
    input.Update(kStep);
    const int32_t codes[] = {-1,
                             -500,
                             263,
                             266,
                             268,
                             kxKey::JoystickCode(0, 128),
                             kxKey::JoystickCode(0, 130),
                             kxKey::JoystickCode(0, 137),
                             kxKey::JoystickCode(5, 0)};
    for (int32_t code : codes)
    {
        EXPECT_FALSE(input.IsDown(code)) << code;
        EXPECT_FALSE(input.WasPressed(code)) << code;
        EXPECT_FALSE(input.WasReleased(code)) << code;
        EXPECT_FALSE(input.IsPressedRepeat(code, 0.0f, 0.0f)) << code;
        EXPECT_FALSE(input.IsHeld(code, 0.0f)) << code;
    }
}

TEST_F(ScriptedInputTest, EveryCodeHasAName)
{
    struct Case
    {
        int32_t code;
        const char16_t* name;
    };
    const Case cases[] = {
        {-1, u"T32768"},
        {-77, u"T32768"},
        {kxDik::Escape, u"Esc"},
        {kxDik::Return, u"Enter"},
        {kxDik::NumpadEnter, u"Num Enter"},
        {kxDik::SysRq, u"Prnt Scrn"},
        {kxDik::Up, u"Up"},
        {0x54, u"Key 84"},
        {255, u"T32770"},
        {262, u"T32777"},
        {263, u"T32778"},
        {268, u"T32783"},
        {kxKey::JoystickCode(0, 0), u"Joy1 Button 1"},
        {kxKey::JoystickCode(1, 127), u"Joy2 Button 128"},
        {kxKey::JoystickCode(0, 128), u"Joy1 T32785"},
        {kxKey::JoystickCode(0, 133), u"Joy1 T32790"},
        // The slider directions reuse the texts of the Y and Z axis directions.
        {kxKey::JoystickCode(0, 134), u"Joy1 T32787"},
        {kxKey::JoystickCode(3, 137), u"Joy4 T32790"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input.GetKeyName(c.code), kxString(c.name)) << c.code;
}

TEST_F(ScriptedInputTest, WheelNotchesAre120UnitsNegatedInTheMotion)
{
    input.TurnWheel(1);
    input.MoveMouse(5, -3);
    input.MoveMouse(2, 0);
    input.Update(kStep);
    const float* motion = input.GetMouseMotion();
    EXPECT_EQ(motion[0], 7.0f);
    EXPECT_EQ(motion[1], -3.0f);
    EXPECT_EQ(motion[2], -120.0f);

    input.TurnWheel(-2);
    input.Update(kStep);
    EXPECT_EQ(input.GetMouseMotion()[0], 0.0f);
    EXPECT_EQ(input.GetMouseMotion()[2], 240.0f);
}

TEST_F(ScriptedInputTest, ClicksOutsideTheWindowAreNotSeen)
{
    TestWindow window(800, 600, false);
    input.Init(&window, false);
    struct Case
    {
        int32_t x, y;
        bool inWindow;
        bool seen;
    };
    const Case cases[] = {
        {10, 10, true, true},   {0, 0, true, true},    {799, 599, true, true}, {800, 10, true, false},
        {10, 600, true, false}, {-1, 10, true, false}, {10, 10, false, false},
    };
    const int32_t left = kxKey::FirstMouseButton;
    for (const Case& c : cases)
    {
        input.MoveCursor(c.x, c.y, c.inWindow);
        input.Press(left);
        input.Update(kStep);
        EXPECT_EQ(input.WasPressed(left), c.seen) << c.x << "," << c.y;
        EXPECT_EQ(input.IsDown(left), c.seen) << c.x << "," << c.y;
        EXPECT_EQ(input.IsMouseInside(), c.seen) << c.x << "," << c.y;
        input.Release(left);
        input.Update(kStep);
    }
    input.MoveCursor(900, -40);
    input.Update(kStep);
    EXPECT_EQ(input.GetMousePosition()[0], 799);
    EXPECT_EQ(input.GetMousePosition()[1], 0);
}

TEST_F(ScriptedInputTest, FullScreenPositionFollowsTheMotionWithinTheScreen)
{
    TestWindow window(800, 600, true);
    input.Init(&window, true);
    input.SetMousePosition(400, 300);
    input.MoveMouse(50, -20);
    input.Update(kStep);
    EXPECT_EQ(input.GetMousePosition()[0], 450);
    EXPECT_EQ(input.GetMousePosition()[1], 280);
    input.MoveMouse(-5000, 5000);
    input.Press(kxKey::FirstMouseButton);
    input.Update(kStep);
    EXPECT_EQ(input.GetMousePosition()[0], 0);
    EXPECT_EQ(input.GetMousePosition()[1], 599);
    EXPECT_TRUE(input.IsDown(kxKey::FirstMouseButton));
}

// Full screen at a desktop of 1280 x 1024 shows the 800 x 600 picture 1280 x 960 from y = 32:
// the pointer counts in the picture's pixels, wherever it is on the screen.
TEST_F(ScriptedInputTest, FullScreenPointerIsMappedIntoTheScaledPicture)
{
    EXPECT_EQ(FitPicture(800, 600, 1280, 1024).top, 32.0f);
    EXPECT_EQ(FitPicture(800, 600, 1280, 1024).width, 1280.0f);
    EXPECT_EQ(FitPicture(800, 600, 1920, 1080).left, 240.0f);
    EXPECT_EQ(FitPicture(0, 0, 640, 480).width, 640.0f) << "no picture size: the client area";

    TestWindow window(1280, 1024, true);
    window.pictureWidth = 800;
    window.pictureHeight = 600;
    input.Init(&window, true);
    input.SetMousePosition(400, 300);
    input.Update(kStep);
    EXPECT_EQ(input.GetMousePosition()[0], 400);
    EXPECT_EQ(input.GetMousePosition()[1], 300);
    // 160 screen pixels right are 100 picture pixels; the black band above the picture is its top row.
    input.MoveMouse(160, -5000);
    input.Update(kStep);
    EXPECT_EQ(input.GetMousePosition()[0], 500);
    EXPECT_EQ(input.GetMousePosition()[1], 0);
    input.MoveMouse(5000, 5000);
    input.Update(kStep);
    EXPECT_EQ(input.GetMousePosition()[0], 799);
    EXPECT_EQ(input.GetMousePosition()[1], 599);
}

TEST_F(ScriptedInputTest, LostKeyboardClearsHeldKeys)
{
    input.Press(kxDik::LeftShift);
    input.Update(kStep);
    ASSERT_TRUE(input.IsDown(kxDik::LeftShift));
    input.SetKeyboardLost(true);
    input.Press(kxDik::X);
    input.Update(kStep);
    EXPECT_FALSE(input.IsDown(kxDik::LeftShift));
    input.SetKeyboardLost(false);
    input.Update(kStep);
    EXPECT_FALSE(input.WasPressed(kxDik::X));
}

TEST_F(ScriptedInputTest, JoystickAxesSlidersAndButtons)
{
    ASSERT_EQ(input.GetJoystickCount(), 2);
    input.SetStick(1, 500, -1000, 250, 1000, -500);
    input.Press(kxKey::JoystickCode(1, 3));
    input.Update(kStep);
    const float* axes = input.GetJoystickState(1);
    EXPECT_FLOAT_EQ(axes[0], 0.5f);
    EXPECT_FLOAT_EQ(axes[1], -1.0f);
    EXPECT_FLOAT_EQ(axes[2], 0.25f);
    EXPECT_FLOAT_EQ(input.GetJoystickAxis(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(input.GetJoystickAxis(1, 1), -0.5f);
    EXPECT_TRUE(input.IsDown(kxKey::JoystickCode(1, 3)));
    EXPECT_FALSE(input.IsDown(kxKey::JoystickCode(0, 3)));

    for (int32_t index : {-1, 2, 1000})
    {
        const float* none = input.GetJoystickState(index);
        EXPECT_EQ(none[0], 0.0f);
        EXPECT_EQ(none[1], 0.0f);
        EXPECT_EQ(none[2], 0.0f);
        EXPECT_EQ(input.GetJoystickAxis(index, 0), 0.0f);
    }
    EXPECT_EQ(input.GetJoystickAxis(1, 2), 0.0f);

    input.SetUnplugged(1, true);
    input.Update(kStep);
    EXPECT_EQ(input.GetJoystickState(1)[0], 0.0f);
    EXPECT_FALSE(input.IsDown(kxKey::JoystickCode(1, 3)));
}

TEST_F(ScriptedInputTest, JoystickIdsAreTheGuidChecksumXor16)
{
    kxString name;
    int32_t product = 0, instance = 0;
    ASSERT_TRUE(input.GetJoystickInfo(0, name, product, instance));
    EXPECT_EQ(name, kxString(u"Pad"));

    std::array<uint8_t, 16> guid{0x6D, 0x04, 0x18, 0xC2};
    EXPECT_EQ(product, JoystickIdFromGuid(guid));
    // The checksum is the type-name hash of the sixteen bytes whenever the hash needs no retry.
    ASSERT_GT(product, 0);
    EXPECT_EQ(product, HashTypeName(std::string_view(reinterpret_cast<const char*>(guid.data()), 16)));

    int32_t product1 = 0, instance1 = 0;
    ASSERT_TRUE(input.GetJoystickInfo(1, name, product1, instance1));
    EXPECT_NE(product1, product);
    EXPECT_NE(instance1, instance);
    EXPECT_FALSE(input.GetJoystickInfo(2, name, product, instance));
    EXPECT_FALSE(input.GetJoystickInfo(-1, name, product, instance));
}

TEST(JoystickIds, MatchTheTableCrc)
{
    // CRC-32 (MSB first, polynomial 0x04C11DB7, start 0) of sixteen zero bytes is 0.
    EXPECT_EQ(JoystickIdFromGuid({}), 16);
    // One byte of 1 followed by fifteen zeros: the table entry for 1 pushed through 15 zero bytes.
    std::array<uint8_t, 16> guid{1};
    EXPECT_EQ(static_cast<uint32_t>(JoystickIdFromGuid(guid)), kxTypeHashDetail::RunZeros(0x04C11DB7u, 15) ^ 16u);
}

TEST_F(ScriptedInputTest, TypedCharactersGoToTheNewestTarget)
{
    kxTextTarget console, field;
    input.TypeChar(u'x'); // no target: dropped
    input.PushTextTarget(&field);
    input.PushTextTarget(&console);
    for (char16_t c : std::u16string_view(u"ab"))
        input.TypeChar(c);
    EXPECT_EQ(console.text, kxString(u"ab"));
    EXPECT_EQ(console.cursor, 2);
    EXPECT_TRUE(field.text.IsEmpty());

    input.RemoveTextTarget(&console);
    input.TypeChar(u'c');
    EXPECT_EQ(field.text, kxString(u"c"));
}

TEST_F(ScriptedInputTest, BackspaceRemovesOneCharacter)
{
    struct Case
    {
        const char16_t* text;
        int32_t cursor;
        const char16_t* afterText;
        int32_t afterCursor;
    };
    const Case cases[] = {
        {u"", 0, u"", 0},
        {u"", 3, u"", 2},
        {u"abc", 3, u"ab", 2},
        {u"a\xD83D\xDE00", 3, u"a", 1}, // a character beyond the basic plane goes whole
    };
    for (const Case& c : cases)
    {
        kxTextTarget target{kxString(c.text), c.cursor};
        input.PushTextTarget(&target);
        input.TypeChar(8);
        input.RemoveTextTarget(&target);
        EXPECT_EQ(target.text, kxString(c.afterText)) << kxString(c.text).ToUtf8();
        EXPECT_EQ(target.cursor, c.afterCursor) << kxString(c.text).ToUtf8();
    }
    // Backspace also cuts the text at a 0 inside it.
    kxTextTarget target{kxString(u"ab\0cd", 5), 5};
    input.PushTextTarget(&target);
    input.TypeChar(8);
    EXPECT_EQ(target.text, kxString(u"ab"));
}

TEST_F(ScriptedInputTest, InitAgainReleasesEverything)
{
    kxTextTarget target;
    input.PushTextTarget(&target);
    input.Press(kxDik::A);
    input.Update(kStep);
    input.Init(nullptr, false);
    EXPECT_TRUE(input.GetTextTargets().empty());
    EXPECT_FALSE(input.IsDown(kxDik::A));
    EXPECT_EQ(input.GetJoystickCount(), 2);
}

// --- The SDL device, fed through the real event pump ---

namespace
{
class SDLInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0)
            GTEST_SKIP() << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        input->SetLanguage(&names.language);
    }
    void TearDown() override
    {
        input.reset();
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    }

    void Push(SDL_Event event)
    {
        event.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Key(SDL_Scancode scancode, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        Push(event);
    }
    void Step()
    {
        PumpPlatformEvents();
        input->Update(kStep);
    }

    KeyNameTexts names;
    std::unique_ptr<kxSDLInput> input = std::make_unique<kxSDLInput>();
};
} // namespace

TEST_F(SDLInputTest, KeysArriveAsDirectInputCodes)
{
    input->Init(nullptr, false);
    Key(SDL_SCANCODE_KP_ENTER, true);
    Key(SDL_SCANCODE_GRAVE, true);
    Key(SDL_SCANCODE_GRAVE, false);
    Step();
    EXPECT_TRUE(input->WasPressed(kxDik::NumpadEnter));
    EXPECT_TRUE(input->IsDown(kxDik::NumpadEnter));
    EXPECT_TRUE(input->WasPressed(kxDik::Grave));
    EXPECT_TRUE(input->WasReleased(kxDik::Grave));

    // The keyboard's own repeats are no new presses.
    Key(SDL_SCANCODE_KP_ENTER, true, true);
    Step();
    EXPECT_FALSE(input->WasPressed(kxDik::NumpadEnter));
    EXPECT_TRUE(input->IsDown(kxDik::NumpadEnter));
    EXPECT_EQ(input->GetKeyName(kxDik::Q), kxString(u"Q"));
}

// The event pump starts each frame on SDL's clock and the keys keep the times SDL gave them: a
// hold of a tenth of a second that began and ended between two frames is down for a tenth of a
// second of the next frame's ticks, not for none of them.
TEST_F(SDLInputTest, AHoldBetweenTwoFramesIsDownForItsTimeOfTheTicks)
{
    constexpr float kTick = 1.0f / 75.0f;
    input->Init(nullptr, false);
    Step();
    SDL_Delay(20);
    Key(SDL_SCANCODE_LEFT, true);
    const uint32_t pressedAt = SDL_GetTicks();
    SDL_Delay(100);
    Key(SDL_SCANCODE_LEFT, false);
    const uint32_t releasedAt = SDL_GetTicks();
    SDL_Delay(20);
    PumpPlatformEvents();
    int down = 0;
    for (int tick = 0; tick < 75; ++tick)
    {
        input->Update(kTick);
        down += input->IsDown(kxDik::Left) ? 1 : 0;
    }
    EXPECT_NEAR(down, (releasedAt - pressedAt) / 1000.0 / kTick, 2);
}

TEST_F(SDLInputTest, MouseButtonsFollowDirectInputOrderAndTheWheelCounts120)
{
    input->Init(nullptr, false);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.state = SDL_PRESSED;
    Push(button);
    button.button.button = SDL_BUTTON_X1;
    Push(button);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(wheel);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    motion.motion.xrel = 3;
    motion.motion.yrel = 4;
    Push(motion);
    Step();
    EXPECT_TRUE(input->IsDown(kxKey::FirstMouseButton + 1));
    EXPECT_TRUE(input->IsDown(kxKey::FirstMouseButton + 3));
    EXPECT_FALSE(input->IsDown(kxKey::FirstMouseButton));
    EXPECT_EQ(input->GetMouseMotion()[0], 3.0f);
    EXPECT_EQ(input->GetMouseMotion()[1], 4.0f);
    EXPECT_EQ(input->GetMouseMotion()[2], -240.0f);
    EXPECT_EQ(input->GetMousePosition()[0], 30);
    EXPECT_EQ(input->GetMousePosition()[1], 40);

    const struct
    {
        uint8_t sdl;
        int32_t button;
    } buttons[] = {{SDL_BUTTON_LEFT, 0},
                   {SDL_BUTTON_RIGHT, 1},
                   {SDL_BUTTON_MIDDLE, 2},
                   {SDL_BUTTON_X1, 3},
                   {SDL_BUTTON_X2, 4},
                   {8, 7},
                   {9, -1}};
    for (const auto& b : buttons)
        EXPECT_EQ(kxSDLInput::MouseButtonFromSDL(b.sdl), b.button) << int(b.sdl);
}

TEST_F(SDLInputTest, FocusLossClearsTheKeys)
{
    input->Init(nullptr, false);
    Key(SDL_SCANCODE_LSHIFT, true);
    Step();
    ASSERT_TRUE(input->IsDown(kxDik::LeftShift));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);
    Step();
    EXPECT_FALSE(input->IsDown(kxDik::LeftShift));
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(focus);
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_TRUE(input->WasPressed(kxDik::A));
}

TEST_F(SDLInputTest, VirtualJoystickButtonsAxesAndIds)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 5;
    desc.nbuttons = 16;
    desc.vendor_id = 0x046D;
    desc.product_id = 0xC294;
    desc.name = "Test Wheel";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    if (device < 0)
        GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();

    input->Init(nullptr, false);
    ASSERT_EQ(input->GetJoystickCount(), 1);
    kxString name;
    int32_t product = 0, instance = 0;
    ASSERT_TRUE(input->GetJoystickInfo(0, name, product, instance));
    EXPECT_EQ(name, kxString(u"Test Wheel"));
    // DirectInput's product GUID of vendor 046D, product C294: {C294046D-0000-0000-0000-504944564944}.
    const std::array<uint8_t, 16> pidvid{0x6D, 0x04, 0x94, 0xC2, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    EXPECT_EQ(product, JoystickIdFromGuid(pidvid));
    EXPECT_NE(instance, product);

    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, 5, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    SDL_JoystickSetVirtualAxis(stick, 3, 16384);
    SDL_JoystickUpdate();
    Step();
    EXPECT_TRUE(input->IsDown(kxKey::JoystickCode(0, 5)));
    EXPECT_TRUE(input->WasPressed(kxKey::JoystickCode(0, 5)));
    EXPECT_FLOAT_EQ(input->GetJoystickState(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickState(0)[1], -1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(0, 0), 0.5f);

    input.reset();
    SDL_JoystickDetachVirtual(device);
}
