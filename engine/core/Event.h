// kxEvent: a signal one thread sets and others wait for.
//
// Used by the sound device's workers. An auto-reset event lets exactly one waiter through per
// Set and then turns itself off; a manual-reset event stays set, releasing every waiter, until
// Reset. Events start not set. After Close, Wait returns at once (a closed Windows handle does
// not block either), which lets an owner release its workers at shutdown. A waiter whose Wait
// has returned may destroy the event at once: Set and Close are done with it by then.
#pragma once

#include <condition_variable>
#include <mutex>

class kxEvent
{
public:
    explicit kxEvent(bool autoReset);
    kxEvent(const kxEvent&) = delete;
    kxEvent& operator=(const kxEvent&) = delete;

    // Blocks until the event is set (and, when auto-reset, takes the signal).
    void Wait();
    // Takes the signal when set, without blocking; false when not set.
    bool TryWait();
    void Set();
    void Reset();
    void Close();

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_autoReset;
    bool m_set = false;
    bool m_closed = false;
};
