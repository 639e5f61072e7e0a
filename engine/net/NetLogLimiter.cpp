/*
 * Lets the first few lines of a time window through, counts the rest and reports that count in one
 * line when the window closes. Allow runs Tick first, so an expired window is reported and closed
 * before the new line is judged.
 */
#include "engine/net/NetLogLimiter.h"

#include "engine/core/Log.h"
#include "engine/core/Timer.h"

double kxNetSystemSeconds()
{
    return static_cast<double>(kxFineCounter()) / kxTimer::kFineFrequency;
}

kxNetLogLimiter::kxNetLogLimiter(const char* owner, int linesPerWindow, double windowSeconds)
    : m_owner(owner), m_linesPerWindow(linesPerWindow), m_windowSeconds(windowSeconds)
{
}

bool kxNetLogLimiter::Allow(double now, int level)
{
    Tick(now);
    if (!m_windowOpen)
    {
        m_windowOpen = true;
        m_windowStart = now;
        m_linesInWindow = 0;
    }
    if (m_linesInWindow < m_linesPerWindow)
    {
        ++m_linesInWindow;
        return true;
    }
    // With the defaults, eight calls at one moment pass five and hold back three. The first held
    // line sets the level outright, because the stored one is left over from an earlier window.
    if (m_heldBack == 0 || level < m_heldBackLevel)
        m_heldBackLevel = level;
    ++m_heldBack;
    return false;
}

void kxNetLogLimiter::Tick(double now)
{
    if (m_windowOpen && now - m_windowStart >= m_windowSeconds)
        EndWindow();
}

void kxNetLogLimiter::EndWindow()
{
    m_windowOpen = false;
    if (m_heldBack == 0)
        return;
    const char* format = "%hs: %d more lines like the above were not logged";
    switch (m_heldBackLevel)
    {
    case KX_LOG_PRINT:
    case KX_LOG_WARNING:
        kxLog::Warning(format, m_owner, m_heldBack);
        break;
    case KX_LOG_INFO:
        kxLog::Info(format, m_owner, m_heldBack);
        break;
    default:
        kxLog::Verbose(format, m_owner, m_heldBack);
        break;
    }
    m_heldBack = 0;
}
