// The sample figures: the humanoid (tools/figuremaker/Humanoid.h) written as the folders the
// game reads.
//
// - An on-foot character, "Player\<name>\": "Body.KXM", "Body.KXSK", "Body.KXT", the
//   character's animations ("Idle", "Idle_Idle", "Idle_Fire", "RunF", "RunF_Fire", "RunB",
//   "RunB_Fire", "RunL", "RunR", "JumpF", "JumpB", "JumpL", "JumpR", "HitH", "HitL", "DieF",
//   "DieB", plus "Walk" and "Wave"), its attacks "Attack1.KXA"/"Attack1.WAV" (a punch) and
//   "Attack2" (a kick), the sounds "RunF.WAV", "RunB.WAV", "RunLR.WAV", "Jump.WAV", "Hit1.WAV",
//   "Hit2.WAV", and the camera setup "1.CAM".
// - A player body, "Players\<name>\" and "Players\<name>.KXC": the same files for a figure that
//   faces -Z (a rider), the steering poses "SlowSteer", "Steer" and "JumpSteer", the car
//   driver's seated pose "CarSteer", the falls "Fall1.WAV" and "Fall2.WAV", the body file
//   (version 2: joint limits for every bone pair and two melee moves) and the moves
//   "Punch.XML" and "Kick.XML" (each naming the other as its combo).
//
// The samples: the character and body "Hero", and the helmeted rider body "Scooter1" for the
// scooter of the same name.
//
// The one thing to know: an on-foot character draws its model 1.61 times enlarged, a rider
// at its own size, so AddPlayerFigure makes its figure 1.61 times smaller than the look says:
// both stand look.height units tall in the world.
#pragma once

#include "tools/figuremaker/BodyFileWriter.h"
#include "tools/figuremaker/Humanoid.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace figuremaker
{

// The scale at which an on-foot character draws its model.
inline constexpr float kCharacterModelScale = 1.61f;

// The file maps take data paths with '/' between folders.
void AddPlayerFigure(std::map<std::string, std::vector<uint8_t>>& files, const std::string& name, HumanoidLook look);
void AddPlayerBody(std::map<std::string, std::vector<uint8_t>>& files, const std::string& name, HumanoidLook look);

// The body file of a figure: one entry per parent and child bone with the limits of a human
// joint, and the move files named.
BodyFile HumanoidBodyFile(const std::vector<std::string>& moveFiles);

HumanoidLook HeroLook();
HumanoidLook ScooterRiderLook();

// "Player\Hero", "Players\Hero" and "Players\Scooter1".
void AddFigureSamples(std::map<std::string, std::vector<uint8_t>>& files);
// Writes them into a data folder; false when a file cannot be written.
bool WriteFigureSamples(const std::string& folder);

} // namespace figuremaker
