/*
 * Steps one shared 32-bit state, which wraps on overflow; seeding replaces it outright.
 */
#include "engine/core/Random.h"

namespace
{
uint32_t g_randState = 1;
}

int kxRand()
{
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

void kxSeedRand(uint32_t seed)
{
    g_randState = seed;
}
