#include "engine/core/Thread.h"

#include "engine/core/Lock.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>

static_assert(std::is_integral_v<pthread_t> && sizeof(pthread_t) <= sizeof(uint64_t),
              "kxThreadHandle keeps pthread_t in a 64-bit integer");

namespace
{
// The start slot: the routine travels through it to the new thread, which answers with its
// id before it empties the slot. Only the holder of the thread-start lock fills it.
struct StartSlot
{
    std::atomic<kxThread::Routine> routine{nullptr};
    std::atomic<uint32_t> threadId{0};
    std::atomic<int32_t> priorityLevel{0};
};

StartSlot& TheStartSlot()
{
    static StartSlot slot;
    return slot;
}

std::atomic<bool> g_simulateCreateFailure{false};

// Best effort: without the privileges for a higher priority the thread stays at normal.
void ApplyPriorityToCallingThread(int32_t level)
{
    switch (level)
    {
    case 15:
        // The top of the normal class, as on the platform the levels come from; not real-time
        // scheduling, which would let a busy thread starve the machine.
        setpriority(PRIO_PROCESS, 0, -20);
        break;
    case 1:
        setpriority(PRIO_PROCESS, 0, -5);
        break;
    case -1:
        setpriority(PRIO_PROCESS, 0, 5);
        break;
    case -15:
        setpriority(PRIO_PROCESS, 0, 19);
        break;
    default:
        break;
    }
}

void* ThreadEntry(void* parameter)
{
    StartSlot& slot = TheStartSlot();
    const kxThread::Routine routine = slot.routine.load(std::memory_order_acquire);
    if (!routine)
        return reinterpret_cast<void*>(intptr_t(kxThread::kNoRoutine));

    kxThreadHandle self;
    self.nativeHandle = uint64_t(pthread_self());
    self.threadId = uint32_t(gettid());
    const int32_t priorityLevel = slot.priorityLevel.load(std::memory_order_relaxed);
    slot.threadId.store(self.threadId, std::memory_order_relaxed);
    slot.routine.store(nullptr, std::memory_order_release);

    ApplyPriorityToCallingThread(priorityLevel);
    const int32_t result = routine(&self, parameter);
    return reinterpret_cast<void*>(intptr_t(result));
}
}

kxLock& kxThreadStartLock()
{
    static kxLock lock;
    return lock;
}

void kxThreadSimulateCreateFailure(bool fail)
{
    g_simulateCreateFailure.store(fail);
}

kxThread::~kxThread()
{
    Close();
}

bool kxThread::Start(Routine routine, void* parameter, float priority)
{
    if (m_handle || !routine)
        return false;

    auto* handle = new kxThreadHandle;
    StartSlot& slot = TheStartSlot();
    kxLockGuard guard(kxThreadStartLock());
    slot.priorityLevel.store(kxThreadPriorityLevel(priority), std::memory_order_relaxed);
    slot.routine.store(routine, std::memory_order_release);

    pthread_t thread{};
    const int error =
        g_simulateCreateFailure.load() ? EAGAIN : pthread_create(&thread, nullptr, ThreadEntry, parameter);
    if (error != 0)
    {
        // No thread will ever empty the slot: do it here rather than wait for nobody.
        slot.routine.store(nullptr, std::memory_order_release);
        delete handle;
        return false;
    }

    while (slot.routine.load(std::memory_order_acquire) != nullptr)
        sched_yield();

    handle->nativeHandle = uint64_t(thread);
    handle->threadId = slot.threadId.load(std::memory_order_relaxed);
    m_handle = handle;
    return true;
}

void kxThread::Close()
{
    if (!m_handle)
        return;
    pthread_detach(pthread_t(m_handle->nativeHandle));
    delete m_handle;
    m_handle = nullptr;
}

int32_t kxThread::Join()
{
    if (!m_handle)
        return 0;
    void* result = nullptr;
    pthread_join(pthread_t(m_handle->nativeHandle), &result);
    delete m_handle;
    m_handle = nullptr;
    return int32_t(reinterpret_cast<intptr_t>(result));
}

int32_t kxThreadPriorityLevel(float priority)
{
    if (priority == 0.0f)
        return -15;
    if (priority <= 0.33f)
        return -1;
    if (priority <= 0.66f)
        return 0;
    if (priority <= 0.99f)
        return 1;
    if (priority == 1.0f)
        return 15;
    return 0;
}

int32_t SleepSecondsToMilliseconds(float seconds)
{
    const float milliseconds = seconds * 1000.0f;
    // Also catches NaN: a negative or meaningless time only yields.
    if (!(milliseconds >= 1.0f))
        return 0;
    if (milliseconds >= float(INT32_MAX))
        return INT32_MAX;
    return int32_t(milliseconds);
}

void SleepSeconds(float seconds)
{
    const int32_t milliseconds = SleepSecondsToMilliseconds(seconds);
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec remaining{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}
