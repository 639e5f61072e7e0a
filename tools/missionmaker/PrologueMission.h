// The prologue: the mission a new player plays before the first mission of either kind
// ("Scripts\Prologue.kxScript", which the main menu's single-player and multiplayer entries
// start while the profile says it has not been played).
//
// The player's scooter stands in a street of the demo town under the day sky with a word of
// welcome; after a short ride the Rush end node pays the starting money, which marks the
// prologue as played and leads on to mission selection (or the multiplayer screens).
//
// The one thing to know: the end node must pay money: a profile left with none would end in the
// game-over script instead of the menus.
#pragma once

#include <cstdint>
#include <string>

namespace missionmaker
{

inline constexpr int32_t kPrologueWelcomeText = 60130;
inline constexpr float kPrologueSeconds = 12.0f;
inline constexpr int32_t kPrologueMoney = 500;

// Writes "Scripts/Prologue.kxScript" under folder; false when it cannot.
bool WritePrologueMission(const std::string& folder);

} // namespace missionmaker
