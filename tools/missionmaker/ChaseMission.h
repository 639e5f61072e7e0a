// The chase: a sample mission on the demo town ("Scripts\Chase.kxScript").
//
// A camera flies in over the town and settles behind the player's scooter; then the player
// drives, armed with rockets. A muscle car, boosting, races for its hideout (a trigger target
// at a far junction) with a police car, siren wailing, on its tail. A volume at the hideout
// reports who arrives: the compare node tells the muscle car (it got away: it vanishes and the
// game ends) from the player (the countdown stops: wait for it there). Killing the muscle car
// ends the game too, and so does the two-minute countdown. Text messages tell each turn; an
// alarm sounds at the hideout when someone drives off from it.
//
// The one thing to know: the mission uses the demo town's layout (tools/worldmaker/DemoCity.h)
// and the sample vehicles "Scooter1", "Muscle" and "Police"; its language texts are the keys
// below, which the sample language table holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace missionmaker
{

inline constexpr int32_t kChaseIntroText = 60100;
inline constexpr int32_t kChaseGotAwayText = 60101;
inline constexpr int32_t kChaseHideoutText = 60102;
inline constexpr int32_t kChaseCaughtText = 60103;
// Seconds the player has to stop the muscle car.
inline constexpr float kChaseTimeLimit = 120.0f;
// The fly-in's length in seconds.
inline constexpr float kChaseFlyInTime = 4.0f;

// The mission files this writer ships, as "Scripts\<name>.kxScript" names.
std::vector<std::string> ChaseMissionNames();

// Writes "Scripts/Chase.kxScript" and its alarm sounds ("Audio/Mission/Alarm*.WAV") under
// folder; false when it cannot.
bool WriteChaseMission(const std::string& folder);

} // namespace missionmaker
