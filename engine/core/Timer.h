// kxTimer: the frame timer.
//
// Two clocks measure each frame: a coarse 32-bit millisecond clock, whose differences stay
// right across its 49.7-day wrap, and a fine counter (nanoseconds of CLOCK_MONOTONIC). The
// fine counter is trusted only while it agrees with the millisecond clock within 0.05 s, which
// guards against counters that jump. Tick returns seconds since the previous Tick or Reset.
//
// Both clocks can be replaced (tests give scripted readings). A timer is used by one thread.
#pragma once

#include <cstdint>
#include <functional>

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits (wraps like timeGetTime).
uint32_t kxMillisecondClock();
// Nanoseconds of CLOCK_MONOTONIC.
int64_t kxFineCounter();

class kxTimer
{
public:
    using MillisecondClock = std::function<uint32_t()>;
    using FineCounter = std::function<int64_t()>;

    // Frequency of kxFineCounter: counts per second.
    static constexpr double kFineFrequency = 1e9;

    // The system clocks.
    kxTimer();
    // Scripted clocks. A frequency of 0 or below means "no fine counter": Tick then uses the
    // millisecond clock alone.
    kxTimer(MillisecondClock milliseconds, FineCounter counter, double counterFrequency);

    // Both readings start from now.
    void Reset();
    // Seconds since the previous Tick or Reset.
    float Tick();

private:
    MillisecondClock m_millisecondClock;
    FineCounter m_fineCounter;
    uint32_t m_lastMilliseconds = 0;
    int64_t m_lastCounter = 0;
    double m_frequency = 0.0;
};
