#include "engine/core/Event.h"

kxEvent::kxEvent(bool autoReset) : m_autoReset(autoReset) {}

void kxEvent::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_signal.wait(lock, [this] { return m_set || m_closed; });
    if (m_autoReset && !m_closed)
        m_set = false;
}

bool kxEvent::TryWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_set)
        return false;
    if (m_autoReset)
        m_set = false;
    return true;
}

void kxEvent::Set()
{
    // The waiters are told while the lock is held: a waiter returns only once Set has let go of
    // the event, so it may destroy the event at once (as a Windows event may be closed once its
    // wait returns). Told after the lock, a waiter that saw the flag could destroy the event
    // while Set still writes to its condition.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    if (m_autoReset)
        m_signal.notify_one();
    else
        m_signal.notify_all();
}

void kxEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

void kxEvent::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_signal.notify_all();
}
