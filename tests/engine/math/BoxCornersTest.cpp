/*
 * Checks the eight corners and twelve edges that GetBoxCorners writes for a box given by its
 * centre and half extents. The first test pins both tables entry by entry, so a change of order
 * fails here. The second shrinks the box to a point, and the third judges the edge list by
 * geometry rather than by a fixed table.
 */
#include "engine/math/BoxCorners.h"

#include <gtest/gtest.h>

TEST(BoxCornersTest, CornerTable)
{
    kxVector3 corners[8];
    int32_t edges[24];
    GetBoxCorners({1, 2, 3}, {0.5f, 1, 2}, corners, edges);
    const kxVector3 expected[8] = {
        {0.5f, 1, 1}, {1.5f, 1, 1}, {1.5f, 3, 1}, {0.5f, 3, 1}, {0.5f, 1, 5}, {1.5f, 1, 5}, {1.5f, 3, 5}, {0.5f, 3, 5},
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << "corner " << i;

    const int32_t expectedEdges[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6, 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(edges[i], expectedEdges[i]) << "index " << i;
}

TEST(BoxCornersTest, ZeroExtentsGiveEightEqualCorners)
{
    kxVector3 corners[8];
    int32_t edges[24];
    GetBoxCorners(4, -5, 6, 0, 0, 0, corners, edges);
    for (const kxVector3& corner : corners)
        EXPECT_EQ(corner, kxVector3(4, -5, 6));
}

TEST(BoxCornersTest, EdgesAreTheTwelveBoxEdges)
{
    kxVector3 corners[8];
    int32_t edges[24];
    GetBoxCorners(0, 0, 0, 1, 2, 3, corners, edges);

    // Three edges meet at each corner of a box, so the 24 edge ends have to share out as 3 for
    // each of the 8 corners.
    int ends[8] = {};
    for (int e = 0; e < 12; ++e)
    {
        const kxVector3 a = corners[edges[2 * e]], b = corners[edges[2 * e + 1]];
        // Each unequal coordinate adds 1, so the diagonal of a face would give 2.
        const int axesThatDiffer = (a.x != b.x) + (a.y != b.y) + (a.z != b.z);
        EXPECT_EQ(axesThatDiffer, 1) << "edge " << e << " runs along one axis";
        ++ends[edges[2 * e]];
        ++ends[edges[2 * e + 1]];
        // An edge listed backwards, 1-0 after 0-1, counts as a repeat too.
        for (int other = 0; other < e; ++other)
        {
            const bool same = (edges[2 * e] == edges[2 * other] && edges[2 * e + 1] == edges[2 * other + 1]) ||
                              (edges[2 * e] == edges[2 * other + 1] && edges[2 * e + 1] == edges[2 * other]);
            EXPECT_FALSE(same) << "edges " << other << " and " << e;
        }
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ends[i], 3) << "corner " << i;
    // The first loop is the four corners at y - b, the second those at y + b.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[edges[i]].y, -2.0f);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(corners[edges[i]].y, 2.0f);
}
