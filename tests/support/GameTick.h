// The fixed step, in game seconds, at which the game screen updates its scene.
#pragma once

inline constexpr float kTick = 1.0f / 75.0f;
