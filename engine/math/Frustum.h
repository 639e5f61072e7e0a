// kxFrustum: the eye point and the six planes of a camera's view volume, for culling boxes.
//
// The camera (kxCamera) fills it on every kxCamera::Update; renderers and game objects test
// their bounding boxes against it and read its position as the camera position. The one
// thing to know: a point p is inside a plane when normal . p - d >= 0, and the planes are
// built from view x projection in Direct3D conventions (depth 0..1 at near..far).
#pragma once

#include "engine/math/Math.h"

struct kxFrustumPlane
{
    kxVector3 normal;
    float d = 0.0f;
    kxVector3 absNormal; // (|normal.x|, |normal.y|, |normal.z|)
};

struct kxFrustum
{
    enum PlaneIndex
    {
        Near,
        Far,
        Left,
        Right,
        Top,
        Bottom,
        PlaneCount
    };

    kxVector3 position;
    kxFrustumPlane planes[PlaneCount];

    // The six planes of view x projection, each scaled to a unit normal.
    void Build(const kxMatrix4& view, const kxMatrix4& projection);
    // False when the box lies wholly outside one plane (touching it from outside counts as
    // outside, and so does a NaN comparison); true otherwise.
    bool TestBox(const kxBox& box) const;
};
