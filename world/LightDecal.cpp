#include "world/LightDecal.h"

void LayOutGroundLightSquare(const kxVector3& hitPoint, const kxMatrix4& surface, kxVector3 corners[4])
{
    const float s = (RandomRange(0.0f, 25.0f) + 50.0f) * 3.0f;
    const kxVector3 local[4] = {{-s, 0.0f, -s}, {-s, 0.0f, s}, {s, 0.0f, -s}, {s, 0.0f, s}};
    for (int i = 0; i < 4; ++i)
        corners[i] = hitPoint + local[i].Transform(surface);
}

void kxLightDecal::Attach(kxDynamicObject* target, bool halos)
{
    object = target;
    withHalos = halos;
    target->Attach(this);
}

void kxLightDecal::PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface)
{
    hasGroundLight = 1;
    LayOutGroundLightSquare(hitPoint, surface, groundCorners);
}
