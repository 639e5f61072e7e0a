/*
 * Feeds kxTimer with scripted clock readings, so the seconds returned by Tick can be compared with
 * known values. Reset takes the starting reading, the test then changes the clocks, and Tick
 * returns the time since the previous reading. The last test uses the system clocks and can check
 * no more than that time does not run backwards.
 */
#include "engine/core/Timer.h"

#include <gtest/gtest.h>

namespace
{
// Scripted clocks: each Tick reads the next pair.
struct ScriptedClocks
{
    uint32_t milliseconds = 0;
    int64_t counter = 0;
};

// The lambdas refer to the caller's struct, so later changes to it reach the timer and it must
// outlive the timer. The frequency is in counter steps per second; 0 means there is no fine
// counter.
kxTimer MakeTimer(ScriptedClocks& clocks, double frequency)
{
    return kxTimer([&clocks] { return clocks.milliseconds; }, [&clocks] { return clocks.counter; }, frequency);
}
}

TEST(TimerTest, FineCounterIsTrustedOnlyWithinFiftyMillisecondsOfTheCoarseClock)
{
    struct Case
    {
        const char* name;
        uint32_t startMilliseconds;
        uint32_t elapsedMilliseconds;
        int64_t elapsedCounter; // microseconds
        float expected;
    };
    // A jump to 300000 counts is 300 ms against 16, a gap of 284, so the coarse 0.016 wins; a gap
    // of exactly 50 still takes the counter. 0xFFFFFFF0 plus 32 wraps to 0x10, and unsigned
    // subtraction still yields 32.
    const Case cases[] = {
        {"counter agrees", 1000, 16, 20000, 0.02f},
        {"counter jumped", 1000, 16, 300000, 0.016f},
        {"exactly at the limit", 1000, 0, 50000, 0.05f},
        {"counter ran backwards", 1000, 16, -100000, 0.016f},
        {"millisecond clock wraps", 0xFFFFFFF0u, 32, 32000, 0.032f},
        {"wrap with a jumping counter", 0xFFFFFFFFu, 20, 900000, 0.02f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedClocks clocks{c.startMilliseconds, 5000000};
        kxTimer timer = MakeTimer(clocks, 1e6);
        timer.Reset();
        clocks.milliseconds += c.elapsedMilliseconds;
        clocks.counter += c.elapsedCounter;
        EXPECT_FLOAT_EQ(timer.Tick(), c.expected);
    }
}

TEST(TimerTest, TicksMeasureFromThePreviousTick)
{
    ScriptedClocks clocks{100, 0};
    kxTimer timer = MakeTimer(clocks, 1000.0);
    timer.Reset();
    clocks = {110, 10};
    EXPECT_FLOAT_EQ(timer.Tick(), 0.01f);
    // 52 - 10 is 42 steps at 1000 per second, so 0.042; measured from Reset it would be 0.052.
    clocks = {150, 52};
    EXPECT_FLOAT_EQ(timer.Tick(), 0.042f);
}

TEST(TimerTest, WithoutFineCounterTheMillisecondClockAlone)
{
    ScriptedClocks clocks{500, 0};
    kxTimer timer = MakeTimer(clocks, 0.0);
    timer.Reset();
    clocks = {1750, 999999999};
    EXPECT_FLOAT_EQ(timer.Tick(), 1.25f);
}

TEST(TimerTest, SystemClocksAdvance)
{
    kxTimer timer;
    timer.Reset();
    EXPECT_GE(timer.Tick(), 0.0f);
    const int64_t first = kxFineCounter();
    EXPECT_GE(kxFineCounter(), first);
}
