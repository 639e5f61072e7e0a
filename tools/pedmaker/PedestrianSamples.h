// The sample pedestrian kinds: the humanoid figure (tools/figuremaker/Humanoid.h) written as the
// "Pedestrians\<kind>\" folders the game reads, each with its own colours and proportions.
//
// A kind folder holds "Body.KXM", "Body.KXSK", "Body.KXT", the named motions (Walk, Run, Jump,
// Hit, die_front, die_back, Idle, Wave, Pray, Show1, Show2, Launch, StandShoot, WalkFShoot,
// RunFShoot, WalkLShoot, WalkRShoot), the attack moves "AttackH1.KXA" (a punch) and
// "AttackL1.KXA" (a kick) with their sounds, and the voices "Hit1.WAV", "Die1.WAV",
// "Scream1.WAV", "Pray1.WAV" and, for armed kinds, "Shout1.WAV" and "gun_fire1.WAV". An armed
// kind's skeleton carries a marker bone ("GUNPOS_Arm2_Hand", "PISTOLPOS_..." or
// "BAZOOKAPOS_...") at the right hand, pointing along the arm, which the firing motions hold
// forward.
//
// The one thing to know: a pedestrian's model origin is 10 model units above its feet, so the
// figure, its skeleton and every motion are moved down by 10 units (the motions' root keeps no
// forward movement: a pedestrian moves itself).
#pragma once

#include "tools/figuremaker/Humanoid.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pedmaker
{

enum class PedWeapon
{
    None,
    Gun,
    Pistol,
    Bazooka,
};

struct PedKindLook
{
    figuremaker::HumanoidLook figure;
    PedWeapon weapon = PedWeapon::None;
    float voicePitch = 1.0f; // the voices' frequency against the usual
};

// The figure's height in model units: it stands 17.5 units tall at the pedestrians' scale.
inline constexpr float kPedFigureHeight = 16.2f;
inline constexpr float kModelOriginHeight = 10.0f;

// Adds "Pedestrians/<name>/..." (data paths with '/') to files.
void AddPedestrianKind(std::map<std::string, std::vector<uint8_t>>& files, const std::string& name,
                       const PedKindLook& look);

// The sample kinds: "Walker" and "Shopper" (ordinary), "HOOKER_Rose", "COP_Officer" (a machine
// gun) and "TERRORIST_Bomber" (a bazooka).
void AddPedestrianSamples(std::map<std::string, std::vector<uint8_t>>& files);
bool WritePedestrianSamples(const std::string& folder);

} // namespace pedmaker
