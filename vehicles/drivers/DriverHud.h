// The human driver's HUD: what it shows (kxHudReadout, worked out from the car, the damage flash
// and the language texts) and how it is drawn in render pass 29 (DrawDriverHud).
//
// kxHumanDriver builds a readout every frame and draws it; nothing here keeps state. Positions
// are on the virtual 800 x 600 screen, measured from its bottom-left corner with y growing
// downwards (so y is negative above the bottom edge).
//
// The one thing to know: the damage flash shows even while the HUD is toggled off; everything
// else only while it is on. Fonts or textures that are missing are skipped. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>

class kxFont;
class kxOverlay;
class kxShader;
class kxTexture;

struct kxHudReadout
{
    float flashAlpha = 0.0f; // red over the whole viewport; 0 for none
    kxString speedText;      // km/h
    kxString gearText;
    kxString gearSuffix;  // after forward gears only
    bool gearRed = false; // a forward gear the automatic box would not choose
    float needleAngle = 0.0f;
    float healthFraction = 1.0f; // the part of the damage gauge shown, from the bottom
};

// The language texts of the gear display: 60040 reverse, 60041 neutral, 60041 + min(gear, 4)
// the suffix of a forward gear.
constexpr int32_t kxReverseGearText = 60040;
constexpr int32_t kxNeutralGearText = 60041;

// speed in world units per second; rpm the engine's revolutions per minute.
kxHudReadout ReadDriverHud(float speed, int32_t gear, int32_t automaticGear, float rpm, float health, float maxHealth,
                           float flashLevel, const std::function<kxString(int32_t)>& languageText);

// The minimap's turn: the screen offset of a map feature is its offset in map pixels from the
// centre feature turned by this angle (radians, clockwise on the screen), so the map turns with
// the camera's heading as the race markers projected onto it do. A camera looking straight
// down counts as heading along +z.
float MinimapTurn(const kxQuaternion& cameraRotation);
// Where a world position lies on the map texture, in pixels, for the map frame (origin and
// scale per axis give map units of -1 .. 1 across the texture; z grows up the picture).
kxVector2 MinimapPixel(const kxVector3& position, float originX, float originZ, float scaleX, float scaleZ,
                       float mapWidth, float mapHeight);
// The minimap in the lower right corner: a window of the mask's size onto the map, centred on
// the map pixel of the camera's target, the map turned under it; the player marker and the
// frame over it, and a small black square at the centre. Without a map texture there is no
// minimap.
struct kxHudMinimap
{
    kxTexture* map = nullptr;
    kxTexture* marker = nullptr;
    kxTexture* frame = nullptr;
    kxShader* mapShader = nullptr; // none: the overlay's alpha shader
    kxVector2 centrePixel;         // of the map texture
    float turn = 0.0f;
    float width = 116.0f, height = 116.0f; // of the window onto the map (the mask's size)
};

struct kxHudImages
{
    kxTexture* dashboard = nullptr;
    kxTexture* needle = nullptr;
    kxTexture* damage = nullptr;
    kxFont* speedFont = nullptr;
    kxFont* gearFont = nullptr;
    kxFont* suffixFont = nullptr;
    kxHudMinimap minimap;
};

// Draws the readout: the flash over the viewport (width x height in overlay units), then, when the
// HUD is visible, the dashboard, the needle, the speed and gear texts and the damage gauge at the
// bottom left and the minimap at the bottom right of an 800 x 600 screen of which the overlay
// shows screenHeight units.
void DrawDriverHud(kxOverlay& overlay, const kxHudReadout& readout, const kxHudImages& images, bool hudVisible,
                   float viewportWidth, float viewportHeight, float screenHeight);
