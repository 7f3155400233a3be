#include "platform/instance/NamedMutex.h"

#include "Tessaro3/Base/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct NamedMutexRecord
{
    int fd;
    int held;
};

namespace
{
// The game only ever makes one such mutex; a few spare records let a test hold
// the mutex twice from one process through separate opens of the file.
constexpr int MAX_MUTEXES = 4;
NamedMutexRecord s_Mutexes[MAX_MUTEXES] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
thread_local uint32_t s_LastError = ERROR_SUCCESS_CODE;

int IsUsableFolder(const char* path)
{
    struct stat info;
    return path && path[0] && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The fallback lock folder: one of this user's own under the temp folder, so
// that no other user can make or hold the lock file in its place. Empty when
// it cannot be made or is not the user's alone.
void PrivateTempFolder(char* out, size_t size)
{
    const char* temp = getenv("TMPDIR");
    if (!IsUsableFolder(temp))
        temp = "/tmp";
    snprintf(out, size, "%s/QuillonII-%ld", temp, long(getuid()));
    mkdir(out, 0700);
    struct stat info;
    if (lstat(out, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077))
        out[0] = 0;
}

// Opens (making it when missing) the lock file of name in folder; -1 with
// errno set when it cannot.
int OpenLockFile(const char* folder, const char* name, char* path, size_t size)
{
    int length = snprintf(path, size, "%s/%s.lock", folder, name);
    if (length < 0 || length >= int(size))
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    return open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// A child made by fork without exec (SDL shows its message boxes from such a
// child) gets copies of the lock descriptors, and a flock lock stays while any
// copy is open: the child would keep the lock after the program dies. The
// child closes its copies at once; the program's own keep the lock.
void CloseLocksInChild()
{
    for (NamedMutexRecord& slot : s_Mutexes)
        if (slot.fd >= 0)
        {
            close(slot.fd);
            slot.fd = -1;
            slot.held = 0;
        }
}

void CloseLocksInForkedChildren()
{
    static const int registered = pthread_atfork(nullptr, nullptr, CloseLocksInChild);
    if (registered != 0)
        LogWarning("CreateMutexA", "a child process would keep the lock (%s)", strerror(registered));
}

uint32_t ErrorFromErrno(int error)
{
    switch (error)
    {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED_CODE;
    case ENOENT:
    case ENOTDIR:
        return 3; // path not found
    default:
        return 31; // device not functioning: the catch-all failure
    }
}
} // namespace

MUTEX_HANDLE CreateMutexA(const void*, int32_t, const char* name)
{
    if (!name || !name[0] || strchr(name, '/'))
    {
        s_LastError = 123; // invalid name
        return nullptr;
    }
    NamedMutexRecord* record = nullptr;
    for (NamedMutexRecord& slot : s_Mutexes)
    {
        if (slot.fd < 0)
        {
            record = &slot;
            break;
        }
    }
    if (!record)
    {
        s_LastError = 4; // too many open handles
        return nullptr;
    }

    // The lock file lives in the runtime folder; where that is missing or
    // takes no file, in the user's own folder under the temp folder. A check
    // that cannot run at all is said, never silently dropped.
    char path[4096];
    int fd = -1;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (IsUsableFolder(runtime))
    {
        fd = OpenLockFile(runtime, name, path, sizeof(path));
        if (fd < 0 && errno != ENAMETOOLONG)
            LogWarning("CreateMutexA", "runtime folder \"%s\" takes no lock file (%s); using the temp folder",
                       runtime, strerror(errno));
    }
    if (fd < 0)
    {
        char fallback[2048];
        PrivateTempFolder(fallback, sizeof(fallback));
        if (fallback[0])
            fd = OpenLockFile(fallback, name, path, sizeof(path));
        else
            errno = EACCES;
    }
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENAMETOOLONG)
        {
            s_LastError = 206; // name too long
            return nullptr;
        }
        LogWarning("CreateMutexA",
                   "no folder takes the lock file of \"%s\" (%s): a second copy cannot be told", name,
                   strerror(error));
        s_LastError = ErrorFromErrno(error);
        return nullptr;
    }
    CloseLocksInForkedChildren();
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        record->fd = fd;
        record->held = 1;
        s_LastError = ERROR_SUCCESS_CODE;
        return record;
    }
    if (errno == EWOULDBLOCK)
    {
        // Someone holds it: like the named mutex, the caller still gets a handle.
        record->fd = fd;
        record->held = 0;
        s_LastError = ERROR_ALREADY_EXISTS;
        return record;
    }
    s_LastError = ErrorFromErrno(errno);
    close(fd);
    return nullptr;
}

uint32_t GetLastMutexError()
{
    return s_LastError;
}

int32_t CloseMutexHandle(MUTEX_HANDLE handle)
{
    if (!handle || handle->fd < 0)
        return 0;
    if (handle->held)
        flock(handle->fd, LOCK_UN);
    close(handle->fd);
    handle->fd = -1;
    handle->held = 0;
    return 1;
}
