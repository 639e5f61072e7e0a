/*
 * Checks that kxRand gives the Windows C library's sequence for seed 1, and that seeding again
 * with the same value restarts the sequence.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SequenceFromSeedOneMatchesTheWindowsLibrary)
{
    kxSeedRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(kxRand(), value);
}

TEST(RandomTest, ReseedingRestartsTheSequence)
{
    kxSeedRand(7);
    const int first = kxRand();
    kxRand();
    kxSeedRand(7);
    EXPECT_EQ(kxRand(), first);
}
