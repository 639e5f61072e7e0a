// Helpers for the lobby tests: a log catcher and bounded polling loops (no timing).
#pragma once

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lobbytest
{
class LogLines : public kxLogTarget
{
public:
    LogLines()
    {
        kxLog::Get().AddTarget(this); // which gives the target the log's level
        SetLevel(KX_LOG_VERBOSE);
    }
    ~LogLines() override { kxLog::Get().RemoveTarget(this); }
    void Print(const kxString& text) override { lines.push_back(text.ToUtf8()); }

    // Lines holding the text.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::vector<std::string> lines;
};

// Runs step until done answers true, at most about three seconds of wall time (the other end
// of the loopback connection runs in a thread or in the kernel). True when done.
inline bool PollUntil(const std::function<void()>& step, const std::function<bool()>& done)
{
    for (int i = 0; i < 3000; ++i)
    {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace lobbytest
