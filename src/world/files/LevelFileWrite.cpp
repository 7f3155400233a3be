/*
 * Resolves a data name to a path, writes the bytes to a uniquely named neighbour, syncs them to
 * disk and renames that file over the target; each failure is logged, answers 0 and removes the
 * temporary file if one was made.
 */
#include "world/files/LevelFileWrite.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "platform/fs/PlatformFs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int WriteLevelFileAtomically(const char* name, const void* bytes, size_t size, const char* owner)
{
    char path[FS_MAX_PATH];
    char temporary[FS_MAX_PATH + 16];
    if (!FsResolveForWrite(name, path, sizeof path) ||
        std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= int(sizeof temporary))
    {
        LogError(owner, "%s: the path cannot be made", name);
        return 0;
    }
    const int descriptor = mkstemp(temporary);
    if (descriptor < 0)
    {
        LogError(owner, "%s: cannot be written (%s)", path, std::strerror(errno));
        return 0;
    }
    // Level files are data like any other, readable by every user.
    fchmod(descriptor, 0644);
    FILE* file = fdopen(descriptor, "wb");
    if (!file)
    {
        const int error = errno;
        close(descriptor);
        unlink(temporary);
        LogError(owner, "%s: cannot be written (%s)", path, std::strerror(error));
        return 0;
    }
    // fflush moves the stdio buffer to the kernel and fsync moves it on to the disk, in that
    // order, before the rename can expose the new file.
    bool written = FileWriteStream(bytes, 1, uint32_t(size), file) == size && std::fflush(file) == 0 &&
                   fsync(fileno(file)) == 0;
    int error = errno;
    // fclose stands first so the stream is closed even when the write failed.
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary, path) != 0)
    {
        if (written)
            error = errno;
        unlink(temporary);
        LogError(owner, "%s: cannot be written (%s)", path, std::strerror(error));
        return 0;
    }
    return 1;
}
