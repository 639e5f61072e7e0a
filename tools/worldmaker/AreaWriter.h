// The area writers: the four ".RVS" settings files of a sky area ("Flare.RVS", "Lighting.RVS",
// "DynamicLighting.RVS", "CarLights.RVS"), the shared sky model "Models\Sky.KXM" with its
// shader, and the demo city's two areas, "Skies\Day1" and "Skies\Evening1".
//
// The sample data builder ships the areas; the environment tests write their fixtures with the
// same functions. Each area folder holds its own "Sky.KXT", which the sky model finds because
// the game adds the area folder to the texture search folders while the sky loads.
//
// The one thing to know: the byte layouts are written field by field here, independently of
// the game's reader, so a round trip through both checks the layout. Lighting.RVS is written
// as version 1 (fog included), 235 bytes.
#pragma once

#include "engine/math/Math.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace worldmaker
{

struct AreaLight
{
    kxQuaternion orientation;
    float intensity = 1.0f;
    kxColour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    kxColour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    kxColour specular{1.0f, 1.0f, 1.0f, 1.0f};
};

struct AreaSettings
{
    kxVector3 flareDirection{0.0f, 0.0f, -1.0f};
    std::array<AreaLight, 3> staticLights;
    std::array<AreaLight, 3> dynamicLights;
    float fogRange = 1.0f;
    kxColour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float fogIntensity = 1.0f;
    bool carLights = false;
    // The sky texture: a vertical gradient from the top colour to the horizon colour (ARGB).
    uint32_t skyTop = 0xFF3070C0u;
    uint32_t skyHorizon = 0xFFB0D0F0u;
};

std::vector<uint8_t> MakeFlareFile(const kxVector3& direction);
// version 0 leaves the fog out.
std::vector<uint8_t> MakeLightingFile(const AreaSettings& area, int32_t version = 1);
std::vector<uint8_t> MakeDynamicLightingFile(const AreaSettings& area);
std::vector<uint8_t> MakeCarLightsFile();

// Adds the area's settings files and its "Sky.KXT" under folder ("Skies/Day1", '/' separators).
// CarLights.RVS only when the area turns the car lights on.
void AddAreaFiles(std::map<std::string, std::vector<uint8_t>>& files, const std::string& folder,
                  const AreaSettings& area);

// The demo city's areas.
AreaSettings DayArea();
AreaSettings EveningArea();

// "Models/Sky.KXM", "Shaders/kxSky.KXS" with its programs, and the two areas.
void AddAreaSamples(std::map<std::string, std::vector<uint8_t>>& files);

} // namespace worldmaker
