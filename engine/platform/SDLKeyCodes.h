// SDL scancodes to DirectInput key codes and back.
//
// The SDL input device turns every key event into the DirectInput key code (engine/input/KeyCodes.h)
// of the same physical key, because key bindings are stored by those numbers. Scancodes name
// physical positions, not letters, exactly as DirectInput codes do, so a binding survives a
// change of keyboard layout. Keys DirectInput has no code for give 0 and are ignored.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

// The DirectInput key code of a scancode; 0 when there is none.
int32_t DikFromScancode(SDL_Scancode scancode);
// The scancode of a DirectInput key code (the first one when several share it);
// SDL_SCANCODE_UNKNOWN for a code no key gives.
SDL_Scancode ScancodeFromDik(int32_t dik);
