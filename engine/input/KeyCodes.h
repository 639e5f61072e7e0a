// Keyboard key codes: the DirectInput key numbers, their readable names, and the arithmetic of
// the one key-code space shared by keyboard, mouse and joysticks.
//
// Used by the input devices (engine/input/BufferedInput.h and the SDL backend), the key bindings of
// the settings file and the tests. The numbers are the classic set-1 scan codes DirectInput
// uses (extended keys with bit 7 set: 156 keypad Enter, 183 Print Screen, 200 up arrow ...).
// They are stored in settings files, so they never change. Code space (see engine/input/Input.h):
// 0..254 keys, 255..262 mouse buttons, 263..268 mouse axis directions, 269 + 138 d + b joystick.
#pragma once

#include <cstdint>

namespace kxDik
{
constexpr int32_t Escape = 0x01;
constexpr int32_t Key1 = 0x02;
constexpr int32_t Key2 = 0x03;
constexpr int32_t Key3 = 0x04;
constexpr int32_t Key4 = 0x05;
constexpr int32_t Key5 = 0x06;
constexpr int32_t Key6 = 0x07;
constexpr int32_t Key7 = 0x08;
constexpr int32_t Key8 = 0x09;
constexpr int32_t Key9 = 0x0A;
constexpr int32_t Key0 = 0x0B;
constexpr int32_t Minus = 0x0C;
constexpr int32_t Equals = 0x0D;
constexpr int32_t Back = 0x0E;
constexpr int32_t Tab = 0x0F;
constexpr int32_t Q = 0x10;
constexpr int32_t W = 0x11;
constexpr int32_t E = 0x12;
constexpr int32_t R = 0x13;
constexpr int32_t T = 0x14;
constexpr int32_t Y = 0x15;
constexpr int32_t U = 0x16;
constexpr int32_t I = 0x17;
constexpr int32_t O = 0x18;
constexpr int32_t P = 0x19;
constexpr int32_t LeftBracket = 0x1A;
constexpr int32_t RightBracket = 0x1B;
constexpr int32_t Return = 0x1C;
constexpr int32_t LeftControl = 0x1D;
constexpr int32_t A = 0x1E;
constexpr int32_t S = 0x1F;
constexpr int32_t D = 0x20;
constexpr int32_t F = 0x21;
constexpr int32_t G = 0x22;
constexpr int32_t H = 0x23;
constexpr int32_t J = 0x24;
constexpr int32_t K = 0x25;
constexpr int32_t L = 0x26;
constexpr int32_t Semicolon = 0x27;
constexpr int32_t Apostrophe = 0x28;
constexpr int32_t Grave = 0x29;
constexpr int32_t LeftShift = 0x2A;
constexpr int32_t Backslash = 0x2B;
constexpr int32_t Z = 0x2C;
constexpr int32_t X = 0x2D;
constexpr int32_t C = 0x2E;
constexpr int32_t V = 0x2F;
constexpr int32_t B = 0x30;
constexpr int32_t N = 0x31;
constexpr int32_t M = 0x32;
constexpr int32_t Comma = 0x33;
constexpr int32_t Period = 0x34;
constexpr int32_t Slash = 0x35;
constexpr int32_t RightShift = 0x36;
constexpr int32_t Multiply = 0x37; // keypad *
constexpr int32_t LeftAlt = 0x38;
constexpr int32_t Space = 0x39;
constexpr int32_t CapsLock = 0x3A;
constexpr int32_t F1 = 0x3B;
constexpr int32_t F2 = 0x3C;
constexpr int32_t F3 = 0x3D;
constexpr int32_t F4 = 0x3E;
constexpr int32_t F5 = 0x3F;
constexpr int32_t F6 = 0x40;
constexpr int32_t F7 = 0x41;
constexpr int32_t F8 = 0x42;
constexpr int32_t F9 = 0x43;
constexpr int32_t F10 = 0x44;
constexpr int32_t NumLock = 0x45;
constexpr int32_t ScrollLock = 0x46;
constexpr int32_t Numpad7 = 0x47;
constexpr int32_t Numpad8 = 0x48;
constexpr int32_t Numpad9 = 0x49;
constexpr int32_t Subtract = 0x4A; // keypad -
constexpr int32_t Numpad4 = 0x4B;
constexpr int32_t Numpad5 = 0x4C;
constexpr int32_t Numpad6 = 0x4D;
constexpr int32_t Add = 0x4E; // keypad +
constexpr int32_t Numpad1 = 0x4F;
constexpr int32_t Numpad2 = 0x50;
constexpr int32_t Numpad3 = 0x51;
constexpr int32_t Numpad0 = 0x52;
constexpr int32_t Decimal = 0x53; // keypad .
constexpr int32_t Oem102 = 0x56;  // the extra key left of Z on ISO keyboards
constexpr int32_t F11 = 0x57;
constexpr int32_t F12 = 0x58;
constexpr int32_t F13 = 0x64;
constexpr int32_t F14 = 0x65;
constexpr int32_t F15 = 0x66;
constexpr int32_t Kana = 0x70;
constexpr int32_t AbntC1 = 0x73; // Brazilian / and ?, Japanese Ro
constexpr int32_t Convert = 0x79;
constexpr int32_t NoConvert = 0x7B;
constexpr int32_t Yen = 0x7D;
constexpr int32_t AbntC2 = 0x7E; // Brazilian keypad .
constexpr int32_t NumpadEquals = 0x8D;
constexpr int32_t PrevTrack = 0x90;
constexpr int32_t At = 0x91;
constexpr int32_t Colon = 0x92;
constexpr int32_t Underline = 0x93;
constexpr int32_t Kanji = 0x94;
constexpr int32_t Stop = 0x95;
constexpr int32_t Ax = 0x96;
constexpr int32_t Unlabeled = 0x97;
constexpr int32_t NextTrack = 0x99;
constexpr int32_t NumpadEnter = 0x9C;
constexpr int32_t RightControl = 0x9D;
constexpr int32_t Mute = 0xA0;
constexpr int32_t Calculator = 0xA1;
constexpr int32_t PlayPause = 0xA2;
constexpr int32_t MediaStop = 0xA4;
constexpr int32_t VolumeDown = 0xAE;
constexpr int32_t VolumeUp = 0xB0;
constexpr int32_t WebHome = 0xB2;
constexpr int32_t NumpadComma = 0xB3;
constexpr int32_t Divide = 0xB5; // keypad /
constexpr int32_t SysRq = 0xB7;  // Print Screen
constexpr int32_t RightAlt = 0xB8;
constexpr int32_t Pause = 0xC5;
constexpr int32_t Home = 0xC7;
constexpr int32_t Up = 0xC8;
constexpr int32_t PageUp = 0xC9;
constexpr int32_t Left = 0xCB;
constexpr int32_t Right = 0xCD;
constexpr int32_t End = 0xCF;
constexpr int32_t Down = 0xD0;
constexpr int32_t PageDown = 0xD1;
constexpr int32_t Insert = 0xD2;
constexpr int32_t Delete = 0xD3;
constexpr int32_t LeftWindows = 0xDB;
constexpr int32_t RightWindows = 0xDC;
constexpr int32_t Apps = 0xDD; // the context-menu key
constexpr int32_t Power = 0xDE;
constexpr int32_t Sleep = 0xDF;
constexpr int32_t Wake = 0xE3;
constexpr int32_t WebSearch = 0xE5;
constexpr int32_t WebFavorites = 0xE6;
constexpr int32_t WebRefresh = 0xE7;
constexpr int32_t WebStop = 0xE8;
constexpr int32_t WebForward = 0xE9;
constexpr int32_t WebBack = 0xEA;
constexpr int32_t MyComputer = 0xEB;
constexpr int32_t Mail = 0xEC;
constexpr int32_t MediaSelect = 0xED;
} // namespace kxDik

// Which device a key code belongs to, and where within it.
enum class kxKeyKind
{
    None,           // negative or beyond every device
    Keyboard,       // index = DirectInput key code 0..254
    MouseButton,    // index = button 0..7
    MouseAxis,      // index = 0..5 (x, y and wheel, two directions each)
    JoystickButton, // device = joystick, index = button 0..127
    JoystickAxis,   // device = joystick, index = 128..137
};

struct kxKeyCodeParts
{
    kxKeyKind kind = kxKeyKind::None;
    int32_t device = 0;
    int32_t index = 0;
};

kxKeyCodeParts SplitKeyCode(int32_t code);

// The English name of a keyboard key as a keyboard reports it ("Esc", "Num Enter", "Prnt Scrn");
// null for a code no keyboard has.
const char* KeyboardKeyName(int32_t dik);
