// kxThread: starts a thread routine with a 0-to-1 priority; SleepSeconds.
//
// The game itself is single-threaded; the sound device starts the engine's few threads. The
// routine reaches its new thread through one start slot that the thread-start lock guards, so
// only one thread starts at a time. Priorities are best effort: levels that need privileges
// (above normal, time critical) quietly stay at normal without them.
//
// Ending a thread: Join waits for the routine to return (what the engine does at shutdown for
// every thread it started); Close gives up the handle and lets the thread run on, detached.
// A kxThread destroyed while it still holds a thread closes it.
#pragma once

#include <cstdint>

class kxLock;

// The handle object: one for the starter (owning, joinable) and one that the running thread
// receives (a view of itself).
class kxThreadHandle
{
public:
    virtual ~kxThreadHandle() = default;

    uint64_t nativeHandle = 0; // pthread_t
    uint32_t threadId = 0;     // kernel thread id
};

class kxThread
{
public:
    // Runs on the new thread; its result is what Join returns.
    using Routine = int32_t (*)(kxThreadHandle* self, void* parameter);

    // What the thread entry returns when it finds no routine in the start slot.
    static constexpr int32_t kNoRoutine = 0xDEAD;

    kxThread() = default;
    ~kxThread();
    kxThread(const kxThread&) = delete;
    kxThread& operator=(const kxThread&) = delete;

    // Starts routine(handle, parameter) on a new thread. Returns false, holding no thread, when
    // the platform cannot create one (or this object already holds one).
    bool Start(Routine routine, void* parameter, float priority);
    // Gives up the handle; the thread runs on, detached.
    void Close();
    // Waits until the routine has returned and gives up the handle. Returns the routine's
    // result, or 0 when no thread is held.
    int32_t Join();

    bool IsRunning() const { return m_handle != nullptr; }
    const kxThreadHandle* Handle() const { return m_handle; }

private:
    kxThreadHandle* m_handle = nullptr;
};

// The platform level for a 0-to-1 priority: -15 idle, -1 below normal, 0 normal, 1 above
// normal, 15 time critical. Exactly 0 is idle, exactly 1 time critical; the bands end at 0.33,
// 0.66 and 0.99 inclusive; negative values are below normal; NaN and other values are normal.
int32_t kxThreadPriorityLevel(float priority);

// The thread-start lock (built on first use).
kxLock& kxThreadStartLock();

// Sleeps seconds x 1000 milliseconds, truncated toward zero; 0 (or less) only yields.
void SleepSeconds(float seconds);
// The milliseconds SleepSeconds sleeps for.
int32_t SleepSecondsToMilliseconds(float seconds);

// For tests: makes thread creation fail as if the platform refused it.
void kxThreadSimulateCreateFailure(bool fail);
