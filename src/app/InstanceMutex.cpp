/*
 * Holds a named mutex and its creation error for the whole run; the error is read before another
 * call can replace it.
 */
#include "app/InstanceMutex.h"

MUTEX_HANDLE g_hInstanceMutex = nullptr;
uint32_t g_InstanceMutexError = 0;

void CreateInstanceMutex()
{
    g_hInstanceMutex = CreateMutexA(nullptr, 0, INSTANCE_MUTEX_NAME);
    g_InstanceMutexError = GetLastMutexError();
}

void CloseInstanceMutex()
{
    if (g_hInstanceMutex)
        CloseMutexHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
}
