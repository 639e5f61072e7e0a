// ProjectToMinimap: where a world position shows on the minimap in the lower right corner of
// the 800 x 600 overlay; and IsConfirmKeyDown, the front end's confirm-key test.
//
// The checkpoint markers, the Rush racers' dots and the HUD links draw at the projected point.
// The map turns with the game camera's heading (up on the map is where the camera looks) and
// is centred on the camera; points further out than 58 overlay units in x or y sit on the edge
// of that square.
//
// The one thing to know: the projection reads the current game's map and mask texture sizes,
// the game camera and the game screen's minimap frame; without a game, camera or textures it
// answers the centre computed from what there is (sizes 0, camera at the origin). Main thread
// only.
#pragma once

#include "engine/math/Math.h"

class kxInput;
struct kxMinimapFrame;

struct kxMinimapView
{
    float maskWidth = 0.0f, maskHeight = 0.0f; // "MapMask.KXT" in pixels
    float mapWidth = 0.0f, mapHeight = 0.0f;   // "Map.KXT" in pixels
    kxVector3 cameraPosition;
    kxQuaternion cameraRotation;
    float originX = 0.0f, originZ = 0.0f, scaleX = 1.0f, scaleZ = 1.0f;
};

// The point of the overlay (x, y) where p shows on the minimap seen as view describes.
void ProjectToMinimap(const kxMinimapView& view, const kxVector3& p, float& x, float& y);
// The same with what the running game shows.
void ProjectToMinimap(const kxVector3& p, float& x, float& y);
// The view of the running game.
kxMinimapView CurrentMinimapView();

// A fresh press of keypad Enter, Enter or Space (a held key is not a press).
bool IsConfirmKeyDown(kxInput& input);
