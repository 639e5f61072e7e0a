// kxLock: the engine's re-entrant lock.
//
// Every lock the engine shares between threads or subsystems (the engine lock around
// message-map filling, the window lock, the thread-start lock, the log's lock, the sound
// device's locks) is a kxLock. It is re-entrant on the same thread, like the critical
// sections these locks were designed around, so a holder may call code that takes it again.
// kxLockGuard holds a lock for one scope.
#pragma once

#include <mutex>

class kxLock
{
public:
    kxLock() = default;
    kxLock(const kxLock&) = delete;
    kxLock& operator=(const kxLock&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    // Takes the lock when no other thread holds it; false, without waiting, when one does.
    bool TryLock() { return m_mutex.try_lock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class kxLockGuard
{
public:
    explicit kxLockGuard(kxLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~kxLockGuard() { m_lock.Unlock(); }
    kxLockGuard(const kxLockGuard&) = delete;
    kxLockGuard& operator=(const kxLockGuard&) = delete;

private:
    kxLock& m_lock;
};
