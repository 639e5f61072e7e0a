// The range of box coordinates the mission view draws, hits and prints.
//
// A node box read from a mission file may hold any four int32 values. The view and the boxes
// compute with a box clamped to +-kGraphCoordinateLimit, so sizes, centres, link ends, scroll
// sizes and printed pages stay far inside the int range; a box that is moved or resized is
// written back clamped.
#pragma once

#include "editor/GraphItem.h"

#include <algorithm>

constexpr int32_t kGraphCoordinateLimit = 1 << 20;

inline GraphRect ClampGraphRect(GraphRect rect)
{
    for (int32_t* value : {&rect.left, &rect.top, &rect.right, &rect.bottom})
        *value = std::clamp(*value, -kGraphCoordinateLimit, kGraphCoordinateLimit);
    return rect;
}
