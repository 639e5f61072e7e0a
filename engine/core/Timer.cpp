#include "engine/core/Timer.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace
{
timespec MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// How far the fine counter may stray from the millisecond clock before it is ignored.
constexpr double kMaxClockDisagreement = 0.05;
}

uint32_t kxMillisecondClock()
{
    const timespec now = MonotonicNow();
    const uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(milliseconds);
}

int64_t kxFineCounter()
{
    const timespec now = MonotonicNow();
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}

kxTimer::kxTimer() : kxTimer(kxMillisecondClock, kxFineCounter, kFineFrequency) {}

kxTimer::kxTimer(MillisecondClock milliseconds, FineCounter counter, double counterFrequency)
    : m_millisecondClock(std::move(milliseconds)), m_fineCounter(std::move(counter)),
      m_frequency(m_fineCounter && counterFrequency > 0.0 ? counterFrequency : 0.0)
{
}

void kxTimer::Reset()
{
    m_lastMilliseconds = m_millisecondClock();
    if (m_frequency > 0.0)
        m_lastCounter = m_fineCounter();
}

float kxTimer::Tick()
{
    // Unsigned subtraction is the signed difference plus 2^32 when negative, so the wrap of
    // the 32-bit clock costs nothing.
    const uint32_t now = m_millisecondClock();
    const uint32_t elapsed = now - m_lastMilliseconds;
    const float milliseconds = float(double(elapsed) * 0.001);
    m_lastMilliseconds = now;

    if (m_frequency <= 0.0)
        return milliseconds;

    const int64_t counter = m_fineCounter();
    const double fine = double(counter - m_lastCounter) / m_frequency;
    m_lastCounter = counter;

    if (std::fabs(fine - double(milliseconds)) <= kMaxClockDisagreement)
        return float(fine);
    return milliseconds;
}
