// Waiting in tests by condition: what another thread, another process or the kernel does takes
// as long as the machine lets it, so a test waits for the thing itself with a generous limit in
// seconds, never for a count of yields, rounds or frames. A loaded machine then makes a test
// slower, never failed; the limit only ends a wait for something that never happens.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Long enough for anything a test waits for on a machine busy with other builds and tests.
inline constexpr std::chrono::seconds kxWaitLimit{60};

// Runs step (when given) and asks done, round after round, until done answers true or the limit
// has passed; the first rounds follow each other at once, later ones give the other side a
// millisecond. True when done.
inline bool kxWaitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                        std::chrono::steady_clock::duration limit = kxWaitLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int round = 0;; ++round)
    {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (step)
            step();
        if (round < 1000)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
