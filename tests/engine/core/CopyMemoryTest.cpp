// The streaming copy: the same bytes as memcpy for whole 128-byte blocks at any alignment, and
// nothing for counts that are not.
#include "engine/core/CopyMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(CopyMemoryTest, CopiesWholeBlocksAndRefusesOtherCounts)
{
    struct Case
    {
        size_t bytes;
        size_t offset; // of both areas, to try unaligned ones
        bool copies;
    };
    for (const Case& c : {Case{128, 0, true}, Case{128 * 37, 0, true}, Case{256, 3, true}, Case{0, 0, false},
                          Case{100, 0, false}, Case{129, 0, false}})
    {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> source(c.bytes + c.offset + 8);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> destination(source.size(), 0);

        CopyMemoryNonTemporal(destination.data() + c.offset, source.data() + c.offset, c.bytes);

        for (size_t i = 0; i < destination.size(); ++i)
        {
            const bool inside = i >= c.offset && i < c.offset + c.bytes;
            ASSERT_EQ(destination[i], inside && c.copies ? source[i] : 0) << i;
        }
    }
}
