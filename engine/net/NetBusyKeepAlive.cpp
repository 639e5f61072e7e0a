/*
 * Runs a thread that wakes about every quarter second, compares the clock with the time of the
 * owner's last report, and calls the send callback when the gap is between one and sixty seconds.
 * m_waitMutex pairs m_stopping with the condition variable, while m_lock covers the callback.
 * UpdateRan passes its time through an atomic, so reporting needs neither lock.
 */
#include "engine/net/NetBusyKeepAlive.h"

#include "engine/net/NetFrame.h"
#include "engine/net/NetLogLimiter.h"

#include <chrono>

kxNetBusyKeepAlive::kxNetBusyKeepAlive(std::function<void()> send) : m_send(std::move(send)) {}

kxNetBusyKeepAlive::~kxNetBusyKeepAlive()
{
    Stop();
}

bool kxNetBusyKeepAlive::Start()
{
    // Comes before the thread exists, so its first look does not measure from an old time.
    UpdateRan();
    if (m_thread.IsRunning())
        return true;
    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        m_stopping = false;
    }
    return m_thread.Start(&kxNetBusyKeepAlive::Routine, this, 0.5f);
}

void kxNetBusyKeepAlive::Stop()
{
    if (!m_thread.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        // Set under the mutex, so the thread cannot test the flag, miss the notify and sleep on.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.Join();
}

void kxNetBusyKeepAlive::UpdateRan()
{
    m_lastUpdate.store(kxNetSystemSeconds());
}

int32_t kxNetBusyKeepAlive::Routine(kxThreadHandle*, void* parameter)
{
    static_cast<kxNetBusyKeepAlive*>(parameter)->Run();
    return 0;
}

void kxNetBusyKeepAlive::Run()
{
    double lastSent = 0.0;
    std::unique_lock<std::mutex> wait(m_waitMutex);
    while (!m_stopping)
    {
        m_wake.wait_for(wait, std::chrono::duration<double>(kLookSeconds));
        if (m_stopping)
            break;
        const double now = kxNetSystemSeconds();
        const double busy = now - m_lastUpdate.load();
        // With the last Update at 10.0, sends start at the first look from 11.0 on and end after
        // 70.0. A round skipped below leaves lastSent alone, so the next look tries again.
        if (busy < kxNetKeepAliveSeconds || busy > kBusyLimitSeconds || now - lastSent < kxNetKeepAliveSeconds)
            continue;
        // Never waits for the lock: the main thread holds it only inside the transport's own
        // calls, and may hold it while it stops this thread.
        if (!m_lock.TryLock())
            continue;
        m_send();
        m_lock.Unlock();
        lastSent = now;
        m_sent.fetch_add(1);
    }
}
