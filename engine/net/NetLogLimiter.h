// kxNetLogLimiter: keeps hostile peers from flooding the log through the transport's own lines.
//
// kxNetServer and kxNetClient pass every line a peer can provoke at will (refused frames,
// refused or vanished connections, ignored datagrams) through a limiter: a few lines per window
// of time are let through, the rest are counted, and the count is reported in one line once the
// window has passed. Also here: kxNetClock, the seconds clock behind the transport's time rules
// (this limiter, the half-sent frame timeout), which tests replace with a scripted one.
//
// The one thing to know: the limiter decides and the caller logs:
//     if (m_peerLines.Allow(now, KX_LOG_WARNING)) kxLog::Warning(...);
// Main thread only, like the transport.
#pragma once

#include <functional>

// Seconds on a monotonic clock; only differences between readings matter.
using kxNetClock = std::function<double()>;
// The system's monotonic clock in seconds.
double kxNetSystemSeconds();

class kxNetLogLimiter
{
public:
    static constexpr int kDefaultLinesPerWindow = 5;
    static constexpr double kDefaultWindowSeconds = 1.0;

    // owner begins the summary line ("kxNetServer").
    explicit kxNetLogLimiter(const char* owner, int linesPerWindow = kDefaultLinesPerWindow,
                             double windowSeconds = kDefaultWindowSeconds);

    // True when a line of that level may be logged now; otherwise it is counted as held back.
    bool Allow(double now, int level);
    // Reports the lines held back once their window has passed, also when no new line comes.
    void Tick(double now);

    int HeldBack() const { return m_heldBack; }

private:
    void EndWindow();

    const char* m_owner;
    int m_linesPerWindow;
    double m_windowSeconds;
    bool m_windowOpen = false;
    double m_windowStart = 0.0;
    int m_linesInWindow = 0;
    int m_heldBack = 0;
    int m_heldBackLevel = 0; // the most important level held back (lowest number)
};
