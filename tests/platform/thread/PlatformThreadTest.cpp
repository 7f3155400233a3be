/*
 * Checks thread start and join, the timed mutex and the critical section, using real threads. The
 * contention test does not rely on sleeps: a Holder carries atomic flags by which the test learns
 * that the mutex is taken and tells the other thread when to release it. Objects shared with a
 * thread live on the test's stack, so each test joins its threads before it returns.
 */
#include "platform/thread/PlatformThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A second thread that takes the mutex and holds it until told to let go.
struct Holder
{
    // Set before the thread starts, as the thread waits on it straight away.
    CTimedMutex* mutex;
    std::atomic<int> holding{0};
    std::atomic<int> letGo{0};
    // Stays -1 until the thread has released, which keeps "not reached" distinct from a Release
    // that answered 0.
    std::atomic<int> releaseResult{-1};
};

uint32_t HoldMutex(void* argument)
{
    Holder* holder = static_cast<Holder*>(argument);
    holder->mutex->Wait(INFINITE);
    holder->holding.store(1);
    while (!holder->letGo.load())
        std::this_thread::yield();
    // Has to happen on this thread, because Release answers 0 to a thread that does not own the
    // mutex.
    holder->releaseResult.store(holder->mutex->Release());
    return 7;
}

uint32_t ReturnArgument(void* argument)
{
    return uint32_t(reinterpret_cast<uintptr_t>(argument));
}
} // namespace

TEST(PlatformThread, StartsAndJoinsWithExitCode)
{
    CPlatformThread thread;
    ASSERT_EQ(thread.Start(&ReturnArgument, reinterpret_cast<void*>(uintptr_t(42)), THREAD_PRIORITY_HIGHEST),
              1);
    // Refused even if the first function has already returned: the object stays in use until Join.
    EXPECT_EQ(thread.Start(&ReturnArgument, nullptr, THREAD_PRIORITY_NORMAL), 0);
    uint32_t exitCode = 0;
    EXPECT_EQ(thread.Join(&exitCode), 1);
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(thread.Join(&exitCode), 0);
}

TEST(PlatformThread, TimedMutexWaitTimesOutWhileAnotherThreadHoldsIt)
{
    CTimedMutex mutex;
    Holder holder;
    holder.mutex = &mutex;
    CPlatformThread thread;
    ASSERT_EQ(thread.Start(&HoldMutex, &holder, THREAD_PRIORITY_NORMAL), 1);
    // Without this wait the test thread could reach the mutex first, and the timeouts below would
    // not happen.
    while (!holder.holding.load())
        std::this_thread::yield();

    EXPECT_EQ(mutex.Wait(0), 0);
    EXPECT_EQ(mutex.Wait(5), 0);
    // This thread never took it: releasing must not free it from under the holder.
    EXPECT_EQ(mutex.Release(), 0);
    {
        // The lock was not obtained, so its end of scope must not release the mutex either.
        CTimedMutexLock lock(mutex, 0);
        EXPECT_EQ(lock.Taken(), 0);
    }
    EXPECT_EQ(mutex.IsHeldByCurrentThread(), 0);

    holder.letGo.store(1);
    uint32_t exitCode = 0;
    // After the join the result can be read for good, and the thread no longer touches holder or
    // mutex.
    thread.Join(&exitCode);
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(holder.releaseResult.load(), 1);

    EXPECT_EQ(mutex.Wait(0), 1);
    EXPECT_EQ(mutex.Release(), 1);
}

// Each successful Wait needs its own Release: the depth goes 1, 2, 1, 0, and the third Release
// finds nothing to give back.
TEST(PlatformThread, TimedMutexIsRecursiveForItsOwner)
{
    CTimedMutex mutex;
    EXPECT_EQ(mutex.Wait(INFINITE), 1);
    EXPECT_EQ(mutex.Wait(0), 1);
    EXPECT_EQ(mutex.Release(), 1);
    EXPECT_EQ(mutex.IsHeldByCurrentThread(), 1);
    EXPECT_EQ(mutex.Release(), 1);
    EXPECT_EQ(mutex.Release(), 0);
    {
        CTimedMutexLock lock(mutex, 10);
        EXPECT_EQ(lock.Taken(), 1);
    }
    EXPECT_EQ(mutex.IsHeldByCurrentThread(), 0);
}

TEST(PlatformThread, CriticalSectionReentersAndGuardsACounter)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // Would deadlock here if the section did not let its owner in again.
    EnterCriticalSection(&section);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);

    struct Shared
    {
        CRITICAL_SECTION* section;
        int counter;
    } shared{&section, 0};
    // Captures nothing, so it can serve as a plain thread function; the shared data comes through
    // the argument.
    auto work = [](void* argument) -> uint32_t
    {
        Shared* s = static_cast<Shared*>(argument);
        for (int i = 0; i < 100000; ++i)
        {
            EnterCriticalSection(s->section);
            ++s->counter;
            LeaveCriticalSection(s->section);
        }
        return 0;
    };
    CPlatformThread a, b;
    ASSERT_EQ(a.Start(work, &shared, THREAD_PRIORITY_NORMAL), 1);
    ASSERT_EQ(b.Start(work, &shared, THREAD_PRIORITY_LOWEST), 1);
    a.Join(nullptr);
    b.Join(nullptr);
    // Two threads times 100000 rounds. The plain int would lose increments if the section let both
    // in at once.
    EXPECT_EQ(shared.counter, 200000);
    DeleteCriticalSection(&section);
}
