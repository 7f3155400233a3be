#pragma once
// Critical sections, a timed mutex and threads in the shapes the game calls.

#include <atomic>
#include <cstdint>
#include <pthread.h>

// Recursive, as Windows critical sections are: the owning thread may enter again.
struct CRITICAL_SECTION
{
    pthread_mutex_t mutex;
    int32_t initialised;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// A mutex waited on with a time-out, owned by one thread at a time and
// recursive for that thread. Callers that "go on as if they held it" after a
// time-out keep the result of Wait and release only what they took; Release
// from a thread that does not hold it is refused.
class CTimedMutex
{
public:
    CTimedMutex();
    ~CTimedMutex();
    CTimedMutex(const CTimedMutex&) = delete;
    CTimedMutex& operator=(const CTimedMutex&) = delete;

    // 1 when taken, 0 when the time-out passed first.
    int32_t Wait(uint32_t timeoutMs);
    // 1 when released, 0 when this thread did not hold it.
    int32_t Release();
    int32_t IsHeldByCurrentThread() const;

private:
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Freed;
    pthread_t m_Owner;
    int32_t m_Depth;
};

// Takes the mutex for a scope, waiting at most the time-out; releases it at the
// end of the scope only when it was taken.
class CTimedMutexLock
{
public:
    CTimedMutexLock(CTimedMutex& mutex, uint32_t timeoutMs) : m_Mutex(mutex), m_Taken(mutex.Wait(timeoutMs))
    {
    }
    ~CTimedMutexLock()
    {
        if (m_Taken)
            m_Mutex.Release();
    }
    CTimedMutexLock(const CTimedMutexLock&) = delete;
    CTimedMutexLock& operator=(const CTimedMutexLock&) = delete;
    int32_t Taken() const { return m_Taken; }

private:
    CTimedMutex& m_Mutex;
    int32_t m_Taken;
};

enum ThreadPriority : int32_t
{
    THREAD_PRIORITY_LOWEST = -2,
    THREAD_PRIORITY_BELOW_NORMAL = -1,
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_ABOVE_NORMAL = 1,
    THREAD_PRIORITY_HIGHEST = 2,
    THREAD_PRIORITY_TIME_CRITICAL = 15,
};

using ThreadProc = uint32_t (*)(void* argument);

// One thread, started once and joined once. The priority is a wish: raising it
// needs privileges the game normally lacks, and then it runs at normal priority.
class CPlatformThread
{
public:
    CPlatformThread() = default;
    ~CPlatformThread();
    CPlatformThread(const CPlatformThread&) = delete;
    CPlatformThread& operator=(const CPlatformThread&) = delete;

    // 1 when the thread runs, 0 when it could not be started or already was.
    int32_t Start(ThreadProc proc, void* argument, int32_t priority);
    // Waits for the thread to end; 1 with its exit code, 0 when none was running.
    int32_t Join(uint32_t* exitCode);
    int32_t IsRunning() const { return m_Started; }

private:
    static void* Trampoline(void* self);

    pthread_t m_Thread{};
    ThreadProc m_Proc = nullptr;
    void* m_Argument = nullptr;
    int32_t m_Priority = THREAD_PRIORITY_NORMAL;
    int32_t m_Started = 0;
    std::atomic<uint32_t> m_ExitCode{0};
};

void Sleep(uint32_t milliseconds);
