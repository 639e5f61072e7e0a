// GetBoxCorners: the eight corners and twelve edges of an axis-aligned box, for drawing its
// outline (the visibility tools draw their blocks with it).
//
// Corners 0 to 3 are the face at z - c and 4 to 7 the face at z + c, each going round the
// same way; the edges are 24 corner indices, two per edge: first the loop of the four corners
// at y - b, then the loop at y + b, then the four edges joining them.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>

// The 24 corner indices of the 12 edges, in drawing order.
extern const int32_t kxBoxEdges[24];

// Box with centre (x, y, z) and half extents (a, b, c).
void GetBoxCorners(float x, float y, float z, float a, float b, float c, kxVector3 corners[8], int32_t edges[24]);
void GetBoxCorners(const kxVector3& centre, const kxVector3& halfExtents, kxVector3 corners[8], int32_t edges[24]);
