// kxLightDecal: the lamp light attached to a street lamp or light fitting of the city.
//
// The world loading makes one per lamp object ("BULB" names, "-LIGHTDECAL" and "-LIGHTFLARE"
// second names), attaches it to its kxDynamicObject with one light entry, places the ground
// light where a ray from the entry meets the streets, and thins the ground lights of crowded
// lamps. The halos and the drawing of the ground light come with the decal renderer.
//
// The one thing to know: a lamp draws its ground light only while both hasGroundLight
// (placed) and groundLightOn (not thinned out) are set.
#pragma once

#include "world/WorldObject.h"

#include <vector>

class kxLightDecal : public kxObjectAttachment
{
public:
    struct Entry
    {
        kxVector3 offset; // in the object's space
    };

    kxLightDecal() : kxObjectAttachment(false) {}

    // Remembers the object and joins its attachment chain.
    void Attach(kxDynamicObject* object, bool withHalos);
    // The ground light as a square of side 2s around the hit point in the surface's plane,
    // s = (RandomRange(0, 25) + 50) x 3.
    void PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface);

    void SwitchOff() override { off = 1; }
    void SwitchOn() override { off = 0; }

    kxDynamicObject* object = nullptr;
    std::vector<Entry> entries;
    bool withHalos = false;
    uint8_t off = 0;
    uint8_t hasGroundLight = 0;
    uint8_t groundLightOn = 1;
    kxVector3 groundCorners[4];
};

// The ground-light square of lamps and traffic signals: side 2s around the hit point in the
// surface's plane, s = (RandomRange(0, 25) + 50) x 3; corners (-s, -s), (-s, s), (s, -s), (s, s).
void LayOutGroundLightSquare(const kxVector3& hitPoint, const kxMatrix4& surface, kxVector3 corners[4]);
