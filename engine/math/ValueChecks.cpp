#include "engine/math/ValueChecks.h"

#include <algorithm>
#include <cmath>

bool IsFinite(const kxVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const kxQuaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool IsWithin(const kxVector3& v, float limit)
{
    return IsFinite(v) && std::abs(v.x) <= limit && std::abs(v.y) <= limit && std::abs(v.z) <= limit;
}

bool IsUnitQuaternion(const kxQuaternion& q)
{
    if (!IsFinite(q))
        return false;
    // In double: the squares of huge components would overflow a float to infinity.
    const double lengthSquared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    return std::abs(std::sqrt(lengthSquared) - 1.0) <= 1e-3;
}

bool NormalizeDirection(kxVector3& v)
{
    if (!IsFinite(v))
        return false;
    // Scaled by the largest component first, so the squares neither overflow nor vanish.
    const float largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    if (largest == 0.0f)
        return false;
    const kxVector3 scaled{v.x / largest, v.y / largest, v.z / largest};
    const float length = std::sqrt(scaled.LengthSquared());
    v = {scaled.x / length, scaled.y / length, scaled.z / length};
    return true;
}
