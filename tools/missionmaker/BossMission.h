// The boss mission the play data ships, and the bosses' models, textures and sounds.
//
// "Scripts\Boss.kxScript" puts the player's scooter (with the rocket launcher) on a street of the
// demo city, facing down it. A helicopter boss comes in from ahead and to the side and hunts the
// scooter with rocket salvos; three seconds in, a boulder drops onto the top of the town's wall
// at the far end of the street behind the player, rolls off it and thunders down the street.
// The player fights the helicopter and flees the boulder.
//
// The helicopter's model "Models\Chopper.KXM" has its rotors as the nodes "Heli blades [main]"
// (turning about its vertical axis) and "Heli blades [back]" (about its sideways axis); the
// boulder's "Models\Boulder.KXM" is a ball of radius kxRockBoss::kFallbackRadius.
//
// The one thing to know: the boulder rolls because it lands on the wall's inner edge; the
// mission's tests read the drop point and the street from here.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace missionmaker
{

// The street the mission plays on runs along +Z at this x.
float BossStreetX();
// Where the scooter starts (facing +Z), where the helicopter appears and where the boulder is
// dropped (just inside the wall at the street's -Z end, above it).
kxVector3 BossPlayerStart();
kxVector3 BossChopperStart();
kxVector3 BossBoulderDrop();
// Seconds from the mission's start to the boulder's drop.
inline constexpr float kBoulderDelay = 3.0f;
// The mission's message at its start: what the player is up against.
inline constexpr int32_t kBossIntroText = 60120;

std::vector<uint8_t> ChopperModelBytes();
std::vector<uint8_t> BoulderModelBytes();

// Writes "Scripts/Boss.kxScript", the two models, their textures ("Textures/Chopper.KXT",
// "Textures/Boulder.KXT") and the bosses' sounds under folder; false when it cannot.
bool WriteBossMission(const std::string& folder);

} // namespace missionmaker
