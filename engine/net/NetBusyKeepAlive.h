// kxNetBusyKeepAlive: keeps a connection heard while this program's main thread is busy.
//
// The transports send their keep-alive frames from Update, once per frame. A frame can take
// seconds: a blocking load or build step, a menu made between a race and its lobby, a machine
// so starved that one frame takes as long as the peer's silence limit. The peer would then drop
// a program that has not stopped. This helper runs one small thread per transport that, while
// the owner's Update has not run for kxNetKeepAliveSeconds, calls the owner's send routine once
// per kxNetKeepAliveSeconds. Past kBusyLimitSeconds without an Update the main thread counts as
// hung, and the thread falls silent too, so a hung program is still dropped by its peers. A
// stopped program (SIGSTOP, a closed laptop lid) stops this thread with the rest.
//
// The one thing to know: the send routine runs on the helper's thread with Lock() held; the
// owner holds Lock() around everything the routine touches (its socket and its send queues).
// The thread only tries the lock and skips a round when the owner holds it, so the owner may stop
// the helper with the lock held.
#pragma once

#include "engine/core/Lock.h"
#include "engine/core/Thread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class kxNetBusyKeepAlive
{
public:
    // Seconds without an Update after which the main thread counts as hung.
    static constexpr double kBusyLimitSeconds = 60.0;
    // How often the thread looks at the owner.
    static constexpr double kLookSeconds = 0.25;

    explicit kxNetBusyKeepAlive(std::function<void()> send);
    // Stop.
    ~kxNetBusyKeepAlive();
    kxNetBusyKeepAlive(const kxNetBusyKeepAlive&) = delete;
    kxNetBusyKeepAlive& operator=(const kxNetBusyKeepAlive&) = delete;

    // Starts the thread unless it runs; counts as an Update. False when no thread can be made
    // (the connection then goes on without the help).
    bool Start();
    // Ends the thread and waits for it.
    void Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }

    // The owner's Update ran now (main thread).
    void UpdateRan();
    // Keep-alives the thread has sent since it started.
    int SentCount() const { return m_sent.load(); }

    kxLock& Lock() { return m_lock; }

private:
    static int32_t Routine(kxThreadHandle* self, void* parameter);
    void Run();

    std::function<void()> m_send;
    kxLock m_lock;
    kxThread m_thread;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<double> m_lastUpdate{0.0};
    std::atomic<int> m_sent{0};
};
