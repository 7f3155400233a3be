/*
 * Builds critical sections, a timed mutex, joinable threads and a sleep on POSIX threads. A
 * critical section is a plain recursive pthread mutex, while CTimedMutex keeps its own owner and
 * depth under a briefly held pthread mutex so that a waiter can give up at a deadline. A thread
 * passes from Start through Trampoline, which sets the priority, runs the procedure and stores its
 * result, to Join, which hands that result out and lets the object be started again.
 */
#include "platform/thread/PlatformThread.h"

#include <cerrno>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // With a default mutex, a second Enter by the owning thread would not be allowed to succeed.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    section->initialised = 1;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_lock(&section->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_unlock(&section->mutex);
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    // The cleared flag turns a repeated Delete into a no-op.
    if (section->initialised)
    {
        pthread_mutex_destroy(&section->mutex);
        section->initialised = 0;
    }
}

CTimedMutex::CTimedMutex() : m_Owner(), m_Depth(0)
{
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Time-outs must not stretch or shrink when the wall clock is set.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_Freed, &attributes);
    pthread_condattr_destroy(&attributes);
}

CTimedMutex::~CTimedMutex()
{
    pthread_cond_destroy(&m_Freed);
    pthread_mutex_destroy(&m_Mutex);
}

int32_t CTimedMutex::Wait(uint32_t timeoutMs)
{
    const pthread_t self = pthread_self();
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (timeoutMs != INFINITE)
    {
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
        // One carry is enough, as both parts are below a second. With 2500 ms and 700,000,000 ns
        // on the clock, the sum of 1,200,000,000 becomes one more second and 200,000,000 ns.
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }

    pthread_mutex_lock(&m_Mutex);
    if (m_Depth > 0 && pthread_equal(m_Owner, self))
    {
        ++m_Depth;
        pthread_mutex_unlock(&m_Mutex);
        return 1;
    }
    // A wake-up proves nothing by itself: it may be spurious, or another thread may have taken the
    // mutex first, so the depth is tested again. A time-out that finds the depth at 0 still takes
    // the mutex.
    while (m_Depth > 0)
    {
        if (timeoutMs == INFINITE)
        {
            pthread_cond_wait(&m_Freed, &m_Mutex);
        }
        else if (pthread_cond_timedwait(&m_Freed, &m_Mutex, &deadline) == ETIMEDOUT && m_Depth > 0)
        {
            pthread_mutex_unlock(&m_Mutex);
            return 0;
        }
    }
    m_Owner = self;
    m_Depth = 1;
    pthread_mutex_unlock(&m_Mutex);
    return 1;
}

int32_t CTimedMutex::Release()
{
    pthread_mutex_lock(&m_Mutex);
    if (m_Depth == 0 || !pthread_equal(m_Owner, pthread_self()))
    {
        pthread_mutex_unlock(&m_Mutex);
        return 0;
    }
    // Only the outermost release frees the mutex: from depth 2 it stays held. One waiter is woken,
    // since only one can take it.
    if (--m_Depth == 0)
        pthread_cond_signal(&m_Freed);
    pthread_mutex_unlock(&m_Mutex);
    return 1;
}

int32_t CTimedMutex::IsHeldByCurrentThread() const
{
    pthread_mutex_t* mutex = const_cast<pthread_mutex_t*>(&m_Mutex);
    pthread_mutex_lock(mutex);
    const int32_t held = m_Depth > 0 && pthread_equal(m_Owner, pthread_self());
    pthread_mutex_unlock(mutex);
    return held;
}

CPlatformThread::~CPlatformThread()
{
    // A thread is never abandoned: whoever forgot to join it waits here.
    Join(nullptr);
}

void* CPlatformThread::Trampoline(void* self)
{
    CPlatformThread* thread = static_cast<CPlatformThread*>(self);
    if (thread->m_Priority != THREAD_PRIORITY_NORMAL)
    {
        // Per-thread nice value; higher priority means a lower nice value.
        // Failure (no privilege to raise it) leaves the thread at normal priority.
        const int niceValue =
            thread->m_Priority >= THREAD_PRIORITY_TIME_CRITICAL ? -10 : -2 * thread->m_Priority;
        // Linux applies this to the single thread whose kernel id is given, so the new thread must
        // make the call itself. Priority 2 gives -4, -2 gives 4, and 15 gives -10.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceValue);
    }
    thread->m_ExitCode.store(thread->m_Proc(thread->m_Argument));
    return nullptr;
}

int32_t CPlatformThread::Start(ThreadProc proc, void* argument, int32_t priority)
{
    if (m_Started || !proc)
        return 0;
    // The new thread may read these fields at once, so they are set before it is created.
    m_Proc = proc;
    m_Argument = argument;
    m_Priority = priority;
    m_ExitCode.store(0);
    if (pthread_create(&m_Thread, nullptr, &CPlatformThread::Trampoline, this) != 0)
        return 0;
    m_Started = 1;
    return 1;
}

int32_t CPlatformThread::Join(uint32_t* exitCode)
{
    if (!m_Started)
        return 0;
    pthread_join(m_Thread, nullptr);
    m_Started = 0;
    if (exitCode)
        *exitCode = m_ExitCode.load();
    return 1;
}

void Sleep(uint32_t milliseconds)
{
    timespec wait;
    wait.tv_sec = time_t(milliseconds / 1000);
    wait.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep leaves the remaining time in wait, so the loop sleeps only the
    // rest.
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR)
    {
    }
}
