// Deep recursion through CallWithStackRoom: far deeper than the thread's stack, with exceptions
// coming back out through the stacks it made.
#include "engine/core/StackRoom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace
{

// Each level holds 32 KiB of its own, so 2 000 levels need 64 MiB: eight times a thread's stack.
constexpr int kStackHungryLevels = 2000;

int Descend(int level, int throwAt)
{
    volatile char frame[32 * 1024];
    std::memset(const_cast<char*>(frame), level & 0xFF, sizeof(frame));
    if (level == throwAt)
        throw std::runtime_error("deepest");
    int below = level;
    if (level + 1 < kStackHungryLevels)
        CallWithStackRoom([&] { below = Descend(level + 1, throwAt); });
    // The frame is intact after the levels below it ran, wherever they ran.
    for (size_t i = 0; i < sizeof(frame); i += 4096)
        if (frame[i] != static_cast<char>(level & 0xFF))
            return -1;
    return below;
}

TEST(StackRoomTest, RecursionGoesDeeperThanTheThreadStack)
{
    EXPECT_EQ(Descend(0, -1), kStackHungryLevels - 1);
    // What the thread's own stack cannot hold runs on fresh stacks of 4 MiB, which it keeps.
    const size_t kept = FreshStacksKept();
    EXPECT_GT(kept, 0u);
    // Done twice: the second descent runs on the stacks the first one made.
    EXPECT_EQ(Descend(0, -1), kStackHungryLevels - 1);
    EXPECT_EQ(FreshStacksKept(), kept);
}

TEST(StackRoomTest, AnExceptionComesOutThroughEveryStack)
{
    EXPECT_THROW(Descend(0, kStackHungryLevels - 1), std::runtime_error);
    // Afterwards the thread's own stack is the one in use again, with its room.
    EXPECT_GE(StackRoomLeft(), kStackRoomNeeded);
    EXPECT_EQ(Descend(0, -1), kStackHungryLevels - 1);
}

} // namespace
