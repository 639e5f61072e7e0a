// The guard: a sample mission on the demo town ("Scripts\Guard.kxScript") with a pedestrian
// that missions command.
//
// The player starts on the scooter, armed with rockets, a block south of a crossing that a
// police officer (a script pedestrian of the sample kind "COP_Officer") guards: he stands at
// his post playing his fidget, and the hero (the on-foot character "Player\Hero") waits on the
// pavement beside him. Now and then the guard walks to the corner and back to his post (the
// post and the corner are trigger targets). When the player's scooter comes within reach of
// the post he opens fire on it; when it leaves he walks back to his post. Killing him ends the
// game.
//
// The one thing to know: the mission uses the demo town's layout (tools/worldmaker/DemoCity.h),
// the sample vehicle "Scooter1", the sample pedestrian kind and the sample figure; its language
// texts are the keys below, which the sample language table holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace missionmaker
{

inline constexpr int32_t kGuardIntroText = 60110;
inline constexpr int32_t kGuardAlertText = 60111;
inline constexpr int32_t kGuardDownText = 60112;
// The reach of the guard's post, in world units.
inline constexpr float kGuardReach = 250.0f;
// Seconds between the guard's rounds to the corner and back.
inline constexpr float kGuardRoundTime = 15.0f;

std::vector<std::string> GuardMissionNames();

// Writes "Scripts/Guard.kxScript" under folder; false when it cannot.
bool WriteGuardMission(const std::string& folder);

} // namespace missionmaker
