// The race HUD's minimap picture, "Textures\Map.KXT", made from the program's own top-down bake
// of the town (the testers' map bake, kxGameScreen::RenderTopDown).
//
// The bake looks straight down on the world's box: its width runs along the world's z axis, its
// height along x (column 0 at the box's high z, row 0 at its high x). The minimap reads its picture
// the other way round: pixel u = W/2 (1 + (x - centre x) / half x), v = H/2 (1 - (z - centre z) /
// half z) over the same box (kxGameScreen::FrameMinimapOnWorld, MinimapPixel), so the picture is
// the bake turned a quarter and shrunk to kMinimapSize square.
//
// The bake shows the town in its own colours: dark asphalt between light pavements and roofs.
// A map wants the streets to stand out, so each bake pixel is sorted by its colour: the streets'
// colour (what the bake shows where the road graph runs), the clear colour outside the town, or
// anything else (a block: its pavement and roofs). Streets become a light grey, blocks keep a
// darkened colour of their roofs and pavements, the outside is near black.
#pragma once

#include "tools/texturemaker/TextureWriter.h"

#include <cstdint>
#include <vector>

namespace playdata
{

// The picture's side in pixels (a power of two): 12 world units a pixel for the demo town, so a
// street is some 10 pixels wide in the HUD's 116-pixel window.
inline constexpr int32_t kMinimapSize = 256;

// The colours the picture is drawn in (0xAARRGGBB).
inline constexpr uint32_t kMapStreet = 0xFFB8B8B4u;
inline constexpr uint32_t kMapOutside = 0xFF101418u;

// The map bake as read back: pixels 0xAARRGGBB, top row first.
struct TopDownBake
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// A point of the world's box in map units: a = (x - centre x) / half x, b = (z - centre z) /
// half z, both -1 .. 1 over the box.
struct MapPoint
{
    float a = 0.0f;
    float b = 0.0f;
};

// The bake's pixel at a point of the box (clamped to the image).
uint32_t BakePixelAt(const TopDownBake& bake, const MapPoint& point);

// The minimap picture (kMinimapSize square, row 0 at the top) from the bake and points known to
// lie on streets (the road graph's nodes and links). An empty image when the bake is empty or no
// street point shows a colour other than the clear colour.
TextureWriterImage MinimapFromBake(const TopDownBake& bake, const std::vector<MapPoint>& streetPoints);

} // namespace playdata
