// The files the game screen and its world scene load when they are made: the four textures the
// world's shaders share ("Shadow.KXT", "Detail.KXT", "Shiny.KXT", "RockEffect.KXT") and the unit
// box and unit sphere models of the debug views and the visibility compile. The sample data
// builder packs them beside the demo city.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace worldmaker
{
void AddGameScreenSamples(std::map<std::string, std::vector<uint8_t>>& files);
} // namespace worldmaker
