// Writes force-feedback effect files (".FFE"): the RIFF form "FORC" that engine/input/ForceEffect.h
// reads, one "efct" list per effect.
//
// Used by the kx_make_effects command and by the tests for their fixtures. The writer lays out
// exactly what it is given (the direction list sets the axis count), so a test can also write
// a file that is whole but wrong and see the reader refuse it.
#pragma once

#include "engine/input/ForceEffect.h"

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a file holding these effects, in order.
std::vector<uint8_t> BuildEffectFile(const std::vector<kxEffectDescription>& effects);

// Writes the file at a real (host) path; false when it cannot be written.
bool WriteEffectFile(const std::string& path, const std::vector<kxEffectDescription>& effects);
