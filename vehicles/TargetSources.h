// The target sources of computer drivers and the helicopter boss: ids of mission nodes or of
// entities, given by the mission.
//
// A node answers kxGetTriggerTarget with its subjects (the cars a create-car node made, the boss
// a spawner made); an entity that does not answer it stands for itself. Each candidate is then
// asked with kxTargetMessage by the one choosing.
#pragma once

#include <cstdint>
#include <vector>

class kxScene;

// The subjects the source answers, or the source itself when it does not answer; none when no
// entity holds the id.
std::vector<int32_t> GetTargetCandidates(kxScene* scene, int32_t sourceId);
