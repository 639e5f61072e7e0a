// The game's six force-feedback effects, as the sample data ships them: the steering spring, the
// boost rumble and the four collision knocks (left, right, front, back).
#pragma once

#include "engine/input/ForceEffect.h"

#include <string>
#include <vector>

struct kxSampleEffectFile
{
    const char* path; // relative to the data folder, as the vehicle code names it
    std::vector<kxEffectDescription> effects;
};

std::vector<kxSampleEffectFile> SampleEffectFiles();

// Writes every sample file under folder (creating "Misc"); false on the first failure.
bool WriteSampleEffects(const std::string& folder);
