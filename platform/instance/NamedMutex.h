#pragma once
// The named mutex that keeps a second copy of the game from starting, in the
// shape the start-up calls it. Backed by an advisory lock (flock) on a lock
// file named after the mutex in $XDG_RUNTIME_DIR, or in the temp folder when
// that is not set. The lock goes with the process, so a crashed copy never
// leaves a stale mutex behind.

#include <cstdint>

struct NamedMutexRecord;
using MUTEX_HANDLE = NamedMutexRecord*;

constexpr uint32_t ERROR_SUCCESS_CODE = 0;
constexpr uint32_t ERROR_ACCESS_DENIED_CODE = 5;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;

// Opens or creates the mutex. When another holder already has it the handle is
// still returned and the error code is ERROR_ALREADY_EXISTS; a mutex that cannot
// be made at all gives a null handle and the error code of the failure.
// initialOwner and security are accepted and not used.
MUTEX_HANDLE CreateMutexA(const void* security, int32_t initialOwner, const char* name);
// The error code of the last CreateMutexA on this thread.
uint32_t GetLastMutexError();
// Releases the handle (and the lock when this handle held it). 1, or 0 for null.
int32_t CloseMutexHandle(MUTEX_HANDLE handle);
