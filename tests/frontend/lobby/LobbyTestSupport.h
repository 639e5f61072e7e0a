// Helpers for the lobby tests: a log catcher and bounded polling loops (no timing).
#pragma once

#include "engine/core/Log.h"
#include "tests/support/WaitUntil.h"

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

// Runs step until done answers true, within the tests' time limit (the other end of the
// loopback connection runs in a thread or in the kernel). True when done.
inline bool PollUntil(const std::function<void()>& step, const std::function<bool()>& done)
{
    step();
    return kxWaitUntil(done, step);
}
} // namespace lobbytest
