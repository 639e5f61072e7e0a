// The one random generator of the program.
//
// Wherever game or engine code wants "rand()", it calls kxRand(): the 15-bit linear
// congruential generator of the Windows C library (state = state * 214013 + 2531011,
// result = (state >> 16) & 0x7FFF), seeded with 1 at start. Missions, AI picks and
// session ids depend on this exact sequence, so the C library's rand() is never used.
// Main-thread only, like the game logic that draws from it.
#pragma once

#include <cstdint>

constexpr int KX_RAND_MAX = 0x7FFF;

// Next value, 0 to KX_RAND_MAX.
int kxRand();

// Restarts the sequence (srand). Seed 1 gives the start-up sequence.
void kxSeedRand(uint32_t seed);
