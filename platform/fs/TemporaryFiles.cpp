/*
 * Replaces files whole by writing a temporary beside the target, flushing it and renaming it into
 * place, and clears away temporaries that dead processes left. FsWriteFileAtomic drives the rest:
 * it sweeps the target's folder with FsRemoveStaleTemporaries, names its own file with
 * FsTemporaryName, and after the rename calls FsSyncFolder. The process id in the name ties the
 * steps together, because the sweep asks the system whether that process still runs before it
 * deletes. Failures leave their cause in errno, so it is saved around clean-up calls that could
 * overwrite it.
 */
#include "platform/fs/TemporaryFiles.h"

#include "Tessaro3/Base/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    // Keeps the last mark, since a file's own name may contain one: "a.tmp.b.tmp.42" belongs to
    // process 42.
    for (const char* at = strstr(name, TEMPORARY_MARK); at; at = strstr(at + 1, TEMPORARY_MARK))
        mark = at;
    const size_t prefixLength = strlen(prefix);
    // A bare ".tmp.42" has no file name before its mark and is refused, and the prefix must fit
    // wholly before the mark.
    if (!mark || mark == name || size_t(mark - name) < prefixLength ||
        strncmp(name, prefix, prefixLength) != 0)
        return 0;
    const char* digits = mark + strlen(TEMPORARY_MARK);
    char* end = nullptr;
    errno = 0;
    const long pid = strtol(digits, &end, 10);
    // The digits must run to the end of the name, so "save.tmp.12x" is left alone. strtol reports
    // overflow only through errno, hence the reset before it.
    if (end == digits || *end || errno || pid <= 0 || *digits == '+' || *digits == '-')
        return 0;
    return pid;
}
} // namespace

int FsTemporaryName(const char* path, char* out, size_t outSize)
{
    const int length = snprintf(out, outSize, "%s%s%ld", path, TEMPORARY_MARK, long(getpid()));
    // snprintf answers the length it wanted, so a length equal to outSize means the terminator
    // pushed out a character.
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
        // Signal 0 delivers nothing and only tests for the process. Any error but ESRCH, such as
        // EPERM for another user's process, still means that it exists.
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

int FsSyncFolder(const char* folder)
{
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    // A file system that cannot flush a folder says so with EINVAL: there is
    // nothing more to do on it.
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    const int error = errno;
    close(descriptor);
    errno = error;
    return synced ? 1 : 0;
}

int FsWriteFileAtomic(const char* path, const void* data, size_t size)
{
    char folder[4096] = ".";
    const int folderLength = snprintf(folder, sizeof(folder), "%s", path);
    if (folderLength >= 0 && size_t(folderLength) < sizeof(folder))
    {
        // "saves/slot1.dat" gives "saves", while "/slot1.dat" would give nothing and becomes "/".
        if (char* slash = strrchr(folder, '/'))
        {
            *slash = 0;
            if (!folder[0])
                std::strcpy(folder, "/");
            FsRemoveStaleTemporaries(folder, "");
        }
        else
            std::strcpy(folder, ".");
    }
    else
        std::strcpy(folder, ".");
    char temporary[4096 + 32];
    if (!FsTemporaryName(path, temporary, sizeof(temporary)))
    {
        errno = ENAMETOOLONG;
        return 0;
    }
    const int descriptor = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return 0;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    // write may take fewer bytes than asked or be interrupted by a signal, so it is repeated from
    // where it stopped.
    while (done < size)
    {
        const ssize_t wrote = write(descriptor, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += size_t(wrote);
    }
    int error = errno;
    const bool written = done == size && fsync(descriptor) == 0;
    if (!written && done == size)
        error = errno;
    const bool closed = close(descriptor) == 0;
    if (written && !closed)
        error = errno;
    // The rename is tried only after a full write, flush and close, so an incomplete temporary
    // never replaces the old file.
    if (!written || !closed || rename(temporary, path) != 0)
    {
        if (written && closed)
            error = errno;
        unlink(temporary);
        errno = error;
        return 0;
    }
    // The new file is in place; a crash before its folder reaches the disk
    // could still bring the old one back.
    FsSyncFolder(folder);
    return 1;
}
