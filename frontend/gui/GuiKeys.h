// The input codes and key-repeat timing the widgets and menus share.
#pragma once

#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"

#include <cstdint>

inline constexpr int32_t kMouseLeft = kxKey::FirstMouseButton;
inline constexpr int32_t kUp = kxDik::Up;
inline constexpr int32_t kDown = kxDik::Down;
// A held key repeats after this many seconds, then every kRepeatInterval seconds.
inline constexpr float kRepeatDelay = 0.25f;
inline constexpr float kRepeatInterval = 0.05f;
