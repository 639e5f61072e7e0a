// kxLightDecal: the light of a street lamp or light fitting of the city: a halo at the bulb,
// and for lamps over a street a patch of light on the ground below.
//
// The world loading makes one per lamp object ("BULB" names, "-LIGHTDECAL" and "-LIGHTFLARE"
// second names) with one light entry, attaches it to its kxDynamicObject, places the ground
// light where a ray from the entry meets the streets, and thins the ground lights of crowded
// lamps. In every frame its object is seen (OnShown) it hands its halos and ground light to
// the light effects (world/LightEffects.h); knocked over, it shows nothing more.
//
// The one thing to know: a lamp draws its ground light only while both hasGroundLight
// (placed) and groundLightOn (not thinned out) are set; placing it leaves the object's box
// alone (the world renderer widens the boxes of objects that carry ground lights).
#pragma once

#include "world/LightEffects.h"
#include "world/WorldObject.h"

#include <vector>

class kxLightDecal : public kxObjectAttachment
{
public:
    struct Entry
    {
        kxVector3 offset; // in the object's space
        kxHalo halo;
    };

    kxLightDecal() : kxObjectAttachment(false) {}

    // Remembers the object and joins its attachment chain; with halos, each entry's halo sits
    // at the entry's offset from the object, in the halo group's colour.
    void Attach(kxDynamicObject* object, bool withHalos);
    // The ground light around the hit point in the surface's plane.
    void PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface);

    void OnShown() override;
    void SwitchOff() override { off = 1; }
    void SwitchOn() override { off = 0; }

    kxDynamicObject* object = nullptr;
    kxLightEffects* effects = nullptr; // none: nothing is drawn
    std::vector<Entry> entries;
    bool withHalos = false;
    uint8_t off = 0;
    uint8_t hasGroundLight = 0;
    uint8_t groundLightOn = 1;
    kxGroundLight groundLight;
};
