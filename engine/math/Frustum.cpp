#include "engine/math/Frustum.h"

#include <cmath>

namespace
{

// Column j of the 3 x 3 part and its translation-row element, as a plane (normal; -element).
struct PlaneTerms
{
    kxVector3 normal;
    float w;
};

PlaneTerms Column(const kxMatrix4& m, int j)
{
    return {{m.m[0][j], m.m[1][j], m.m[2][j]}, m.m[3][j]};
}

PlaneTerms Plus(const PlaneTerms& a, const PlaneTerms& b)
{
    return {a.normal + b.normal, a.w + b.w};
}
PlaneTerms Minus(const PlaneTerms& a, const PlaneTerms& b)
{
    return {a.normal - b.normal, a.w - b.w};
}

} // namespace

void kxFrustum::Build(const kxMatrix4& view, const kxMatrix4& projection)
{
    kxMatrix4 m;
    MatrixMultiply(m, view, projection);

    const PlaneTerms x = Column(m, 0), y = Column(m, 1), z = Column(m, 2), w = Column(m, 3);
    const PlaneTerms terms[PlaneCount] = {
        z,           // near: depth >= 0
        Minus(w, z), // far: depth <= w
        Plus(w, x),  // left
        Minus(w, x), // right
        Minus(w, y), // top
        Plus(w, y),  // bottom
    };

    for (int i = 0; i < PlaneCount; ++i)
    {
        const float scale = 1.0f / VectorLength(terms[i].normal);
        planes[i].normal = terms[i].normal * scale;
        planes[i].d = -terms[i].w * scale;
    }
    for (kxFrustumPlane& plane : planes)
        plane.absNormal = {std::fabs(plane.normal.x), std::fabs(plane.normal.y), std::fabs(plane.normal.z)};
}

bool kxFrustum::TestBox(const kxBox& box) const
{
    for (const kxFrustumPlane& plane : planes)
    {
        const float distance = plane.normal.Dot(box.centre) - plane.d;
        const float reach = plane.absNormal.Dot(box.halfExtents);
        // Written as "not inside" so that a NaN comparison also counts as outside.
        if (!(distance > -reach))
            return false;
    }
    return true;
}
