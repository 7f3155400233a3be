#include "platform/instance/NamedMutex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

const char* LockFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (IsUsableFolder(runtime))
        return runtime;
    const char* temp = getenv("TMPDIR");
    if (IsUsableFolder(temp))
        return temp;
    return "/tmp";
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

    char path[4096];
    int length = snprintf(path, sizeof(path), "%s/%s.lock", LockFolder(), name);
    if (length < 0 || length >= int(sizeof(path)))
    {
        s_LastError = 206; // name too long
        return nullptr;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        s_LastError = ErrorFromErrno(errno);
        return nullptr;
    }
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
