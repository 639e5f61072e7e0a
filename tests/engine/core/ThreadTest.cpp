/*
 * Checks threads, events and the thread start lock with real operating system threads. A routine
 * reports back through the pointer passed to Start, which refers to a local of the test, and the
 * number it returns comes out of Join. The tests therefore join their threads, or wait for the
 * detached one to end, before those locals go out of scope. The event tests use std::thread for
 * their waiters, so they depend on kxEvent but not on kxThread.
 */
#include "engine/core/Thread.h"
#include "engine/core/Event.h"
#include "engine/core/Lock.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

TEST(ThreadTest, PriorityMapsOntoPlatformLevels)
{
    struct Case
    {
        float priority;
        int32_t level;
    };
    // The outer levels -15 and 15 belong to exactly 0 and 1. Out of range values are not clamped
    // alike: -1 lands in the low band and gives -1, while 1.5, NaN and 0.995, just above the last
    // accepted 0.99, fall back to 0.
    const Case cases[] = {
        {0.0f, -15},
        {0.1f, -1},
        {0.33f, -1},
        {-1.0f, -1},
        {0.34f, 0},
        {0.5f, 0},
        {0.66f, 0},
        {0.75f, 1},
        {0.99f, 1},
        {1.0f, 15},
        {0.995f, 0},
        {1.5f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxThreadPriorityLevel(c.priority), c.level) << "priority " << c.priority;
}

TEST(ThreadTest, SleepSecondsTruncatesToMilliseconds)
{
    struct Case
    {
        float seconds;
        int32_t milliseconds;
    };
    // 0.0999 s is 99.9 ms and gives 99, so nothing is rounded up. Negative values and NaN become
    // 0, and 1e12 saturates, because converting a float that does not fit into an integer is
    // undefined in C++.
    const Case cases[] = {
        {0.05f, 50},
        {0.0999f, 99},
        {0.0f, 0},
        {0.0009f, 0},
        {1.0f, 1000},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e12f, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SleepSecondsToMilliseconds(c.seconds), c.milliseconds) << "seconds " << c.seconds;
    SleepSeconds(0.0f); // yields only
}

namespace
{
// Adds 1 where ReturnSecond adds 10, so a shared total tells which routine ran: 11 means one run
// of each, 2 or 20 would mean one routine ran twice.
int32_t ReturnFirst(kxThreadHandle*, void* parameter)
{
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 1;
}

int32_t ReturnSecond(kxThreadHandle*, void* parameter)
{
    static_cast<std::atomic<int>*>(parameter)->fetch_add(10);
    return 2;
}

// The plain write needs no atomic, since the test reads the value after Join.
int32_t ReportOwnId(kxThreadHandle* self, void* parameter)
{
    *static_cast<uint32_t*>(parameter) = self->threadId;
    return 7;
}
}

TEST(ThreadTest, ThreadsStartedBackToBackEachRunTheirOwnRoutine)
{
    std::atomic<int> calls{0};
    kxThread first;
    kxThread second;
    ASSERT_TRUE(first.Start(ReturnFirst, &calls, 0.5f));
    // The first thread may not have begun yet when this call is made, so start data mixed up
    // between the two would show in the total or in the exit codes.
    ASSERT_TRUE(second.Start(ReturnSecond, &calls, 0.5f));
    EXPECT_EQ(first.Join(), 1);
    EXPECT_EQ(second.Join(), 2);
    EXPECT_EQ(calls.load(), 11);
    EXPECT_FALSE(first.IsRunning());
}

TEST(ThreadTest, RunningThreadSeesTheIdItsStarterHolds)
{
    uint32_t seenId = 0;
    kxThread thread;
    ASSERT_TRUE(thread.Start(ReportOwnId, &seenId, 0.0f));
    // Copied before Join, so the comparison does not depend on what the handle holds afterwards.
    const uint32_t starterId = thread.Handle()->threadId;
    EXPECT_EQ(thread.Join(), 7);
    EXPECT_NE(starterId, 0u);
    EXPECT_EQ(seenId, starterId);
}

TEST(ThreadTest, FailedCreationFreesTheStartSlotAndTheLock)
{
    std::atomic<int> calls{0};
    kxThread failed;
    kxThreadSimulateCreateFailure(true);
    EXPECT_FALSE(failed.Start(ReturnFirst, &calls, 1.0f));
    kxThreadSimulateCreateFailure(false);
    EXPECT_FALSE(failed.IsRunning());
    EXPECT_EQ(failed.Join(), 0);

    // Another thread can take the start lock and start a thread: nothing was left held.
    std::thread other([&calls] {
        // A different thread has to try this: the start lock is reentrant, so the thread that left
        // it held could still take it again and would notice nothing.
        kxThread thread;
        if (thread.Start(ReturnSecond, &calls, 0.5f))
            thread.Join();
    });
    other.join();
    // 10 means ReturnSecond ran once and ReturnFirst, which would have added 1, did not run.
    EXPECT_EQ(calls.load(), 10);
}

// The detached thread is waited for until it has ended (its kernel task is gone): the event it
// sets lives on this test's stack, and no thread may outlive the test.
TEST(ThreadTest, ClosedThreadRunsOnDetached)
{
    kxEvent done(true);
    kxThread thread;
    ASSERT_TRUE(thread.Start(
        [](kxThreadHandle*, void* parameter) -> int32_t {
            static_cast<kxEvent*>(parameter)->Set();
            return 0;
        },
        &done, 0.75f));
    // Built before Close, while the handle can still be asked for the id.
    const std::string task = "/proc/self/task/" + std::to_string(thread.Handle()->threadId);
    thread.Close();
    EXPECT_FALSE(thread.IsRunning());
    done.Wait();
    EXPECT_TRUE(kxWaitUntil([&] { return !std::filesystem::exists(task); })) << "the detached thread never ended";
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet)
{
    kxEvent event(true);
    std::atomic<int> released{0};
    auto waiter = [&] {
        event.Wait();
        released.fetch_add(1);
    };
    std::thread a(waiter);
    std::thread b(waiter);

    event.Set();
    while (released.load() < 1)
        std::this_thread::yield();
    // Gives a second waiter, if wrongly released, time to show up in the count before it is
    // checked.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(event.TryWait()); // the one signal was taken

    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(EventTest, ManualResetStaysSetUntilReset)
{
    kxEvent event(false);
    EXPECT_FALSE(event.TryWait());
    event.Set();
    // Both waiters must get through on the single Set, even one that begins to wait after it.
    std::thread a([&] { event.Wait(); });
    std::thread b([&] { event.Wait(); });
    a.join();
    b.join();
    EXPECT_TRUE(event.TryWait());
    event.Reset();
    EXPECT_FALSE(event.TryWait());
}

TEST(EventTest, CloseReleasesWaiters)
{
    kxEvent event(true);
    std::thread waiter([&] { event.Wait(); });
    // May run before or after the waiter reaches Wait; the join has to return in both orders.
    event.Close();
    waiter.join();
    event.Wait(); // returns at once once closed
}

TEST(LockTest, StartLockIsReentrant)
{
    kxLockGuard outer(kxThreadStartLock());
    kxLockGuard inner(kxThreadStartLock());
}
