#include "platform/fs/TemporaryFiles.h"

#include "Tessaro3/Core/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace
{
constexpr const char* TEMPORARY_MARK = ".tmp.";

// The writer's process id of a temporary's name (its digits after the last
// mark), or 0 when the name is no temporary of a file beginning with prefix.
long TemporaryWriter(const char* name, const char* prefix)
{
    const char* mark = nullptr;
    for (const char* at = strstr(name, TEMPORARY_MARK); at; at = strstr(at + 1, TEMPORARY_MARK))
        mark = at;
    const size_t prefixLength = strlen(prefix);
    if (!mark || mark == name || size_t(mark - name) < prefixLength ||
        strncmp(name, prefix, prefixLength) != 0)
        return 0;
    const char* digits = mark + strlen(TEMPORARY_MARK);
    char* end = nullptr;
    errno = 0;
    const long pid = strtol(digits, &end, 10);
    if (end == digits || *end || errno || pid <= 0 || *digits == '+' || *digits == '-')
        return 0;
    return pid;
}
} // namespace

int FsTemporaryName(const char* path, char* out, size_t outSize)
{
    const int length = snprintf(out, outSize, "%s%s%ld", path, TEMPORARY_MARK, long(getpid()));
    return length >= 0 && size_t(length) < outSize;
}

int FsRemoveStaleTemporaries(const char* folder, const char* prefix)
{
    DIR* listing = opendir(folder && folder[0] ? folder : "/");
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(listing))
    {
        const long pid = TemporaryWriter(entry->d_name, prefix ? prefix : "");
        if (pid == 0 || pid == long(getpid()))
            continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its writer may still be at work
        char path[4096];
        const int length = snprintf(path, sizeof(path), "%s/%s", folder, entry->d_name);
        if (length < 0 || size_t(length) >= sizeof(path))
            continue;
        if (unlink(path) == 0)
        {
            ++removed;
            LogInfo("FsRemoveStaleTemporaries", "removed \"%s\", left by an interrupted save", path);
        }
    }
    closedir(listing);
    return removed;
}
