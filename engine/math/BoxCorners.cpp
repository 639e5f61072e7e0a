/*
 * Computes a box's corners by adding and subtracting the half extents, and copies out one fixed
 * edge table that relies on that corner numbering.
 */
#include "engine/math/BoxCorners.h"

// Pair 1, 5 joins two corners that differ only in z; renumbering the corners means rewriting this
// table.
const int32_t kxBoxEdges[24] = {
    0, 1, 1, 5, 5, 4, 4, 0, // the loop at y - b
    3, 2, 2, 6, 6, 7, 7, 3, // the loop at y + b
    3, 0, 2, 1, 6, 5, 7, 4, // the four edges joining them
};

void GetBoxCorners(float x, float y, float z, float a, float b, float c, kxVector3 corners[8], int32_t edges[24])
{
    corners[0] = {x - a, y - b, z - c};
    corners[1] = {x + a, y - b, z - c};
    corners[2] = {x + a, y + b, z - c};
    corners[3] = {x - a, y + b, z - c};
    corners[4] = {x - a, y - b, z + c};
    corners[5] = {x + a, y - b, z + c};
    corners[6] = {x + a, y + b, z + c};
    corners[7] = {x - a, y + b, z + c};
    for (int i = 0; i < 24; ++i)
        edges[i] = kxBoxEdges[i];
}

void GetBoxCorners(const kxVector3& centre, const kxVector3& halfExtents, kxVector3 corners[8], int32_t edges[24])
{
    GetBoxCorners(centre.x, centre.y, centre.z, halfExtents.x, halfExtents.y, halfExtents.z, corners, edges);
}
