// The range of box coordinates the mission view draws, hits and prints.
//
// A node box read from a mission file may hold any four int32 values. A box is put right side
// round when the document reads it, and the view and the boxes compute with a box
// clamped to +-kGraphCoordinateLimit and right side round, so sizes, centres, link ends, scroll
// sizes and printed pages stay far inside the int range; a box that is moved or resized is
// written back clamped.
#pragma once

#include "editor/GraphItem.h"

#include <algorithm>
#include <utility>

constexpr int32_t kGraphCoordinateLimit = 1 << 20;

// The box with its left side left of its right side and its top above its bottom.
inline GraphRect RightSideRound(GraphRect rect)
{
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    return rect;
}

inline GraphRect ClampGraphRect(GraphRect rect)
{
    for (int32_t* value : {&rect.left, &rect.top, &rect.right, &rect.bottom})
        *value = std::clamp(*value, -kGraphCoordinateLimit, kGraphCoordinateLimit);
    return RightSideRound(rect);
}
