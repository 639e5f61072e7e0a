/*
 * Places a lamp's halos and its patch of ground light, and hands them to the light effects
 * whenever the lamp's object is shown. Positions are worked out beforehand, so showing the lamp
 * only tests its switches and passes the stored records on.
 */
#include "world/LightDecal.h"

void LayOutGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface, kxGroundLight& light)
{
    // Ranges from 50 x 3 = 150 to 75 x 3 = 225, so a patch is 300 to 450 units wide.
    const float s = (RandomRange(0.0f, 25.0f) + 50.0f) * 3.0f;
    const kxVector3 local[4] = {{-s, 0.0f, -s}, {-s, 0.0f, s}, {s, 0.0f, -s}, {s, 0.0f, s}};
    const kxVector2 uv[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        light.corners[i] = hitPoint + local[i].Transform(surface);
        light.uv[i] = uv[i];
    }
}

void kxLightDecal::Attach(kxDynamicObject* target, bool halos)
{
    object = target;
    withHalos = halos;
    target->Attach(this);
    if (!halos)
        return;
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, target->GetOrientation());
    const kxVector3 origin = target->GetPosition();
    // Runs once, so the entries must be filled before Attach, and a later move of the object does
    // not carry the halos along.
    for (Entry& entry : entries)
    {
        entry.halo.position = origin + entry.offset.Rotated(rotation);
        entry.halo.groupColour = true;
    }
}

void kxLightDecal::PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface)
{
    hasGroundLight = 1;
    LayOutGroundLight(hitPoint, surface, groundLight);
}

void kxLightDecal::OnShown()
{
    if (off || !effects)
        return;
    if (withHalos)
        for (const Entry& entry : entries)
            effects->ShowHalo(kStreetLampHalo, entry.halo);
    if (hasGroundLight && groundLightOn)
        effects->QueueGroundLight(kLampLightMap, groundLight);
}
