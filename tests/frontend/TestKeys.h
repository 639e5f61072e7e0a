// The key codes the front-end tests press.
#pragma once

#include "engine/input/KeyCodes.h"

#include <cstdint>

inline constexpr int32_t kEscape = kxDik::Escape;
inline constexpr int32_t kEnter = kxDik::Return;
inline constexpr int32_t kUp = kxDik::Up;
inline constexpr int32_t kDown = kxDik::Down;
inline constexpr int32_t kLeft = kxDik::Left;
inline constexpr int32_t kRight = kxDik::Right;
// The first codes of controllers 0 and 1 in the one key-code space.
inline constexpr int32_t kPad0 = 269;
inline constexpr int32_t kPad1 = 269 + 138;
