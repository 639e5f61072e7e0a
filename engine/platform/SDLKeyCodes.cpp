/*
 * Translates key positions both ways between SDL and DirectInput from a single table of pairs. The
 * first lookup expands that table into two arrays, one indexed by scancode and one by key code,
 * and from then on each public function is a range check and one array read. The arrays are not
 * changed after they are built. A new key needs only a new row, but the order of rows matters
 * where two of them share a key code.
 */
#include "engine/platform/SDLKeyCodes.h"

#include "engine/input/KeyCodes.h"

#include <array>

namespace
{
// One row of the table. The key code must lie in 0..255, because Lookup narrows it to a byte and
// also uses it, unchecked, as an index into a 256-entry array. A row with code 0 would be
// indistinguishable from a key that has no code.
struct ScancodeDik
{
    SDL_Scancode scancode;
    int32_t dik;
};

// Every key DirectInput names. Where two scancodes stand for one key position (the ISO hash key
// beside Enter and the ANSI backslash; Print Screen and SysRq; the two web-home keys) both map
// to the one code; the first entry is the one ScancodeFromDik gives back.
constexpr ScancodeDik kScancodeTable[] = {
    {SDL_SCANCODE_ESCAPE, kxDik::Escape},
    {SDL_SCANCODE_1, kxDik::Key1},
    {SDL_SCANCODE_2, kxDik::Key2},
    {SDL_SCANCODE_3, kxDik::Key3},
    {SDL_SCANCODE_4, kxDik::Key4},
    {SDL_SCANCODE_5, kxDik::Key5},
    {SDL_SCANCODE_6, kxDik::Key6},
    {SDL_SCANCODE_7, kxDik::Key7},
    {SDL_SCANCODE_8, kxDik::Key8},
    {SDL_SCANCODE_9, kxDik::Key9},
    {SDL_SCANCODE_0, kxDik::Key0},
    {SDL_SCANCODE_MINUS, kxDik::Minus},
    {SDL_SCANCODE_EQUALS, kxDik::Equals},
    {SDL_SCANCODE_BACKSPACE, kxDik::Back},
    {SDL_SCANCODE_TAB, kxDik::Tab},
    {SDL_SCANCODE_Q, kxDik::Q},
    {SDL_SCANCODE_W, kxDik::W},
    {SDL_SCANCODE_E, kxDik::E},
    {SDL_SCANCODE_R, kxDik::R},
    {SDL_SCANCODE_T, kxDik::T},
    {SDL_SCANCODE_Y, kxDik::Y},
    {SDL_SCANCODE_U, kxDik::U},
    {SDL_SCANCODE_I, kxDik::I},
    {SDL_SCANCODE_O, kxDik::O},
    {SDL_SCANCODE_P, kxDik::P},
    {SDL_SCANCODE_LEFTBRACKET, kxDik::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, kxDik::RightBracket},
    {SDL_SCANCODE_RETURN, kxDik::Return},
    {SDL_SCANCODE_LCTRL, kxDik::LeftControl},
    {SDL_SCANCODE_A, kxDik::A},
    {SDL_SCANCODE_S, kxDik::S},
    {SDL_SCANCODE_D, kxDik::D},
    {SDL_SCANCODE_F, kxDik::F},
    {SDL_SCANCODE_G, kxDik::G},
    {SDL_SCANCODE_H, kxDik::H},
    {SDL_SCANCODE_J, kxDik::J},
    {SDL_SCANCODE_K, kxDik::K},
    {SDL_SCANCODE_L, kxDik::L},
    {SDL_SCANCODE_SEMICOLON, kxDik::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, kxDik::Apostrophe},
    {SDL_SCANCODE_GRAVE, kxDik::Grave},
    {SDL_SCANCODE_LSHIFT, kxDik::LeftShift},
    {SDL_SCANCODE_BACKSLASH, kxDik::Backslash},
    {SDL_SCANCODE_NONUSHASH, kxDik::Backslash},
    {SDL_SCANCODE_Z, kxDik::Z},
    {SDL_SCANCODE_X, kxDik::X},
    {SDL_SCANCODE_C, kxDik::C},
    {SDL_SCANCODE_V, kxDik::V},
    {SDL_SCANCODE_B, kxDik::B},
    {SDL_SCANCODE_N, kxDik::N},
    {SDL_SCANCODE_M, kxDik::M},
    {SDL_SCANCODE_COMMA, kxDik::Comma},
    {SDL_SCANCODE_PERIOD, kxDik::Period},
    {SDL_SCANCODE_SLASH, kxDik::Slash},
    {SDL_SCANCODE_RSHIFT, kxDik::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, kxDik::Multiply},
    {SDL_SCANCODE_LALT, kxDik::LeftAlt},
    {SDL_SCANCODE_SPACE, kxDik::Space},
    {SDL_SCANCODE_CAPSLOCK, kxDik::CapsLock},
    {SDL_SCANCODE_F1, kxDik::F1},
    {SDL_SCANCODE_F2, kxDik::F2},
    {SDL_SCANCODE_F3, kxDik::F3},
    {SDL_SCANCODE_F4, kxDik::F4},
    {SDL_SCANCODE_F5, kxDik::F5},
    {SDL_SCANCODE_F6, kxDik::F6},
    {SDL_SCANCODE_F7, kxDik::F7},
    {SDL_SCANCODE_F8, kxDik::F8},
    {SDL_SCANCODE_F9, kxDik::F9},
    {SDL_SCANCODE_F10, kxDik::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, kxDik::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, kxDik::ScrollLock},
    {SDL_SCANCODE_KP_7, kxDik::Numpad7},
    {SDL_SCANCODE_KP_8, kxDik::Numpad8},
    {SDL_SCANCODE_KP_9, kxDik::Numpad9},
    {SDL_SCANCODE_KP_MINUS, kxDik::Subtract},
    {SDL_SCANCODE_KP_4, kxDik::Numpad4},
    {SDL_SCANCODE_KP_5, kxDik::Numpad5},
    {SDL_SCANCODE_KP_6, kxDik::Numpad6},
    {SDL_SCANCODE_KP_PLUS, kxDik::Add},
    {SDL_SCANCODE_KP_1, kxDik::Numpad1},
    {SDL_SCANCODE_KP_2, kxDik::Numpad2},
    {SDL_SCANCODE_KP_3, kxDik::Numpad3},
    {SDL_SCANCODE_KP_0, kxDik::Numpad0},
    {SDL_SCANCODE_KP_PERIOD, kxDik::Decimal},
    {SDL_SCANCODE_NONUSBACKSLASH, kxDik::Oem102},
    {SDL_SCANCODE_F11, kxDik::F11},
    {SDL_SCANCODE_F12, kxDik::F12},
    {SDL_SCANCODE_F13, kxDik::F13},
    {SDL_SCANCODE_F14, kxDik::F14},
    {SDL_SCANCODE_F15, kxDik::F15},
    // F16 to F24 have no DirectInput names; these are their scan codes.
    {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A},
    {SDL_SCANCODE_F20, 0x6B},
    {SDL_SCANCODE_F21, 0x6C},
    {SDL_SCANCODE_F22, 0x6D},
    {SDL_SCANCODE_F23, 0x6E},
    {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL2, kxDik::Kana},
    {SDL_SCANCODE_INTERNATIONAL1, kxDik::AbntC1},
    {SDL_SCANCODE_INTERNATIONAL4, kxDik::Convert},
    {SDL_SCANCODE_INTERNATIONAL5, kxDik::NoConvert},
    {SDL_SCANCODE_INTERNATIONAL3, kxDik::Yen},
    {SDL_SCANCODE_KP_EQUALS, kxDik::NumpadEquals},
    {SDL_SCANCODE_AUDIOPREV, kxDik::PrevTrack},
    {SDL_SCANCODE_STOP, kxDik::Stop},
    {SDL_SCANCODE_AUDIONEXT, kxDik::NextTrack},
    {SDL_SCANCODE_KP_ENTER, kxDik::NumpadEnter},
    {SDL_SCANCODE_RCTRL, kxDik::RightControl},
    {SDL_SCANCODE_MUTE, kxDik::Mute},
    {SDL_SCANCODE_AUDIOMUTE, kxDik::Mute},
    {SDL_SCANCODE_CALCULATOR, kxDik::Calculator},
    {SDL_SCANCODE_AUDIOPLAY, kxDik::PlayPause},
    {SDL_SCANCODE_AUDIOSTOP, kxDik::MediaStop},
    {SDL_SCANCODE_VOLUMEDOWN, kxDik::VolumeDown},
    {SDL_SCANCODE_VOLUMEUP, kxDik::VolumeUp},
    {SDL_SCANCODE_AC_HOME, kxDik::WebHome},
    {SDL_SCANCODE_WWW, kxDik::WebHome},
    {SDL_SCANCODE_KP_COMMA, kxDik::NumpadComma},
    {SDL_SCANCODE_KP_DIVIDE, kxDik::Divide},
    {SDL_SCANCODE_PRINTSCREEN, kxDik::SysRq},
    {SDL_SCANCODE_SYSREQ, kxDik::SysRq},
    {SDL_SCANCODE_RALT, kxDik::RightAlt},
    {SDL_SCANCODE_PAUSE, kxDik::Pause},
    {SDL_SCANCODE_HOME, kxDik::Home},
    {SDL_SCANCODE_UP, kxDik::Up},
    {SDL_SCANCODE_PAGEUP, kxDik::PageUp},
    {SDL_SCANCODE_LEFT, kxDik::Left},
    {SDL_SCANCODE_RIGHT, kxDik::Right},
    {SDL_SCANCODE_END, kxDik::End},
    {SDL_SCANCODE_DOWN, kxDik::Down},
    {SDL_SCANCODE_PAGEDOWN, kxDik::PageDown},
    {SDL_SCANCODE_INSERT, kxDik::Insert},
    {SDL_SCANCODE_DELETE, kxDik::Delete},
    {SDL_SCANCODE_LGUI, kxDik::LeftWindows},
    {SDL_SCANCODE_RGUI, kxDik::RightWindows},
    {SDL_SCANCODE_APPLICATION, kxDik::Apps},
    {SDL_SCANCODE_POWER, kxDik::Power},
    {SDL_SCANCODE_SLEEP, kxDik::Sleep},
    {SDL_SCANCODE_AC_SEARCH, kxDik::WebSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, kxDik::WebFavorites},
    {SDL_SCANCODE_AC_REFRESH, kxDik::WebRefresh},
    {SDL_SCANCODE_AC_STOP, kxDik::WebStop},
    {SDL_SCANCODE_AC_FORWARD, kxDik::WebForward},
    {SDL_SCANCODE_AC_BACK, kxDik::WebBack},
    {SDL_SCANCODE_COMPUTER, kxDik::MyComputer},
    {SDL_SCANCODE_MAIL, kxDik::Mail},
    {SDL_SCANCODE_MEDIASELECT, kxDik::MediaSelect},
};

// The table unrolled for direct indexing. Several scancodes may lead to one key code, but a key
// code leads back to one scancode only, so going there and back does not always return the
// scancode it began with.
struct Lookup
{
    // Zeroed at the start, so a scancode without a row reads as 0, the "no code" answer of
    // DikFromScancode. The bytes are unsigned because codes with bit 0x80 set must come back as
    // positive numbers.
    std::array<uint8_t, SDL_NUM_SCANCODES> dikOf{};
    // Has 256 entries, one for each value a byte-sized key code can take.
    std::array<SDL_Scancode, 256> scancodeOf{};

    // Walks the table once, top to bottom, and fills both directions in the same pass.
    Lookup()
    {
        // Must come before the loop, which takes SDL_SCANCODE_UNKNOWN to mean that no row has
        // claimed this key code yet.
        scancodeOf.fill(SDL_SCANCODE_UNKNOWN);
        for (const ScancodeDik& entry : kScancodeTable)
        {
            // Written without a check, so if a scancode were listed twice, the later row would win
            // here, the opposite of the reverse direction below.
            dikOf[entry.scancode] = static_cast<uint8_t>(entry.dik);
            // Only the first row of a shared code is kept. Mute shows it: SDL_SCANCODE_MUTE comes
            // before SDL_SCANCODE_AUDIOMUTE, so both give kxDik::Mute, while kxDik::Mute gives
            // back SDL_SCANCODE_MUTE.
            if (scancodeOf[entry.dik] == SDL_SCANCODE_UNKNOWN)
                scancodeOf[entry.dik] = entry.scancode;
        }
    }
};

// Builds the arrays on the first call, which also makes a lookup from another static object's
// constructor work, whatever the order in which static objects are initialised.
const Lookup& GetLookup()
{
    static const Lookup lookup;
    return lookup;
}
} // namespace

// SDL_SCANCODE_F24, for instance, gives 0x76. The window code splits the result into its low seven
// bits and bit 0x80, the extended flag of the key message, so the value has to stay within a byte.
int32_t DikFromScancode(SDL_Scancode scancode)
{
    // The scancode comes straight from an event and the array read is unchecked. SDL_NUM_SCANCODES
    // is the array's size, so it is itself already out of range.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return GetLookup().dikOf[scancode];
}

// Reverses DikFromScancode exactly only for codes that a single row uses; for shared codes the
// order of the table decides.
SDL_Scancode ScancodeFromDik(int32_t dik)
{
    // Tested while the value is still signed: the cast to size_t below would turn -1 into a huge
    // index.
    if (dik < 0 || dik > 255)
        return SDL_SCANCODE_UNKNOWN;
    return GetLookup().scancodeOf[static_cast<size_t>(dik)];
}
