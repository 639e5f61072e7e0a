// Little-endian 32-bit integers, as the network's records and the lobby's records carry them
// whatever the machine's own byte order.
#pragma once

#include <cstdint>

inline int32_t ReadWireInt32(const uint8_t* in)
{
    const uint32_t bits = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                          static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    return static_cast<int32_t>(bits);
}

inline void WriteWireInt32(uint8_t* out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}
