// kxLightEffects: how the city's lamps and traffic signals reach the effects that draw their
// light, which sit above the world: the halo particle groups and the decal renderer.
//
// A lamp (kxLightDecal) or a traffic signal (kxTrafficSignal) keeps its halos and its ground
// lights as the plain records below and hands them over in each frame its world object passed
// the visibility test; a halo handed over is drawn once, in the next particle pass, and a
// ground light once, in the current frame's decals. The program hands the world one
// implementation (kxWorldServices::GetLightEffects) that reaches the effects' particle groups
// ("Halo02.KXT", "StreetHalo.KXT") and decal materials (the light maps with "kxDecal_Add.KXS",
// made once, on first use); without one, nothing is drawn.
//
// The one thing to know: the records are owned by the lamps and signals and live as long as
// the world; an implementation copies what it draws and keeps no pointer to them.
#pragma once

#include "engine/math/Math.h"

// The halo groups by texture.
inline constexpr const char* kTrafficLampHalo = "Halo02.KXT";
inline constexpr const char* kStreetLampHalo = "StreetHalo.KXT";
// The ground-light materials by texture, all drawn with the one shader.
inline constexpr const char* kLampLightMap = "Lightmap.KXT";
inline constexpr const char* kRedLightMap = "Lightmap_R.KXT";
inline constexpr const char* kGreenLightMap = "Lightmap_G.KXT";
inline constexpr const char* kGroundLightShader = "kxDecal_Add.KXS";

// A glow at a lamp: one screen-aligned quad {texture rectangle left, top, right, bottom; corner
// x, y; width, height} around its position; the alpha is its brightness.
struct kxHalo
{
    kxVector3 position;
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool groupColour = false; // drawn in the halo group's own colour instead
    float quad[8] = {0.0f, 0.0f, 1.0f, 1.0f, -10.0f, -10.0f, 20.0f, 20.0f};
};

// A patch of light on the ground, a decal: four corners with their texture coordinates; the
// colour's alpha is its brightness.
struct kxGroundLight
{
    kxVector3 corners[4];
    kxVector2 uv[4];
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The ground light under a lamp: a square of side 2s around the hit point in the surface's
// plane, s = (RandomRange(0, 25) + 50) x 3, corners (-s, -s) (-s, s) (s, -s) (s, s) with the
// texture corners (0, 0) (0, 1) (1, 0) (1, 1).
void LayOutGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface, kxGroundLight& light);

class kxLightEffects
{
public:
    virtual ~kxLightEffects() = default;

    // Draws the halo once from the halo group of that texture.
    virtual void ShowHalo(const char* groupTexture, const kxHalo& halo) = 0;
    // Draws the ground light in this frame with the material of that light map.
    virtual void QueueGroundLight(const char* lightMap, const kxGroundLight& light) = 0;
};
