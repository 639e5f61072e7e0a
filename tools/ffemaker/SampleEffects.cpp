/*
 * Describes the sample effects in code and writes each one to a file of its own. Small functions
 * each fill in one description, leaving the fields they don't set at their defaults.
 * SampleEffectFiles pairs the descriptions with relative paths, and WriteSampleEffects creates the
 * folder before passing each pair to WriteEffectFile.
 */
#include "tools/ffemaker/SampleEffects.h"

#include "tools/ffemaker/EffectFileWriter.h"

#include <filesystem>

namespace
{
kxEffectDescription Spring()
{
    kxEffectDescription effect;
    effect.kind = kxEffectKind::Spring;
    effect.name = "Steering spring";
    effect.directions = {0};
    // Centred, equally stiff both ways, full saturation, no dead band.
    effect.parameters = {0, 6000, 6000, 10000, 10000, 0};
    return effect;
}

kxEffectDescription Boost()
{
    kxEffectDescription effect;
    effect.kind = kxEffectKind::Sine;
    effect.name = "Boost rumble";
    effect.directions = {0};
    effect.parameters = {4000, 0, 0, 40000}; // magnitude, offset, phase, 40 ms period
    return effect;
}

// The four knocks differ only in name and in the signs of x and y. Two directions make this a
// two-axis effect, where the spring and the rumble have one.
kxEffectDescription Knock(const char* name, int32_t x, int32_t y)
{
    kxEffectDescription effect;
    effect.kind = kxEffectKind::Constant;
    effect.name = name;
    // In microseconds: of the 150 ms, the fade takes the last 100, which leaves 50 at full level.
    effect.duration = 150000;
    effect.directions = {x, y};
    effect.hasEnvelope = true;
    effect.envelope = {10000, 0, 0, 100000}; // full at once, fading out over 100 ms
    effect.parameters = {10000};
    return effect;
}
} // namespace

std::vector<kxSampleEffectFile> SampleEffectFiles()
{
    return {
        {"Misc/SteerSpring.FFE", {Spring()}},
        {"Misc/Boost.FFE", {Boost()}},
        {"Misc/CollisionL.FFE", {Knock("Collision left", -1, 0)}},
        {"Misc/CollisionR.FFE", {Knock("Collision right", 1, 0)}},
        {"Misc/CollisionF.FFE", {Knock("Collision front", 0, -1)}},
        {"Misc/CollisionB.FFE", {Knock("Collision back", 0, 1)}},
    };
}

bool WriteSampleEffects(const std::string& folder)
{
    std::error_code error;
    // With an error code the call reports failure instead of throwing, and a folder that already
    // exists is no error.
    std::filesystem::create_directories(std::filesystem::path(folder) / "Misc", error);
    if (error)
        return false;
    for (const kxSampleEffectFile& file : SampleEffectFiles())
        if (!WriteEffectFile((std::filesystem::path(folder) / file.path).string(), file.effects))
            return false;
    return true;
}
