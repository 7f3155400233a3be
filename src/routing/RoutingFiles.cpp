/*
 * Writes a whole file by filling a uniquely named temporary in the same directory and renaming it
 * over the target.
 */
#include "routing/RoutingFiles.h"

#include "Tessaro3/Base/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int32_t WriteRoutingFile(const char* path, const uint8_t* data, size_t size)
{
    char temporary[RESOLVED_NAME_SIZE + 16];
    // A return value at or above the buffer size means the name was cut, and a cut template would
    // not serve mkstemp.
    if (std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= int(sizeof temporary))
    {
        LogError("saveRoutingData", "%s: the name is too long", path);
        return 0;
    }
    const int descriptor = mkstemp(temporary);
    FILE* file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (!file)
    {
        LogError("saveRoutingData", "%s: cannot be written (%s)", path, std::strerror(errno));
        if (descriptor >= 0)
        {
            close(descriptor);
            unlink(temporary);
        }
        return 0;
    }
    bool whole = FileWriteStream(data, 1, uint32_t(size), file) == size && std::fflush(file) == 0 &&
                 fsync(fileno(file)) == 0;
    // The file is closed even after a failed write, and a failing close also prevents the rename.
    whole = std::fclose(file) == 0 && whole;
    if (!whole || std::rename(temporary, path) != 0)
    {
        LogError("saveRoutingData", "%s: cannot be written (%s)", path, std::strerror(errno));
        unlink(temporary);
        return 0;
    }
    return 1;
}
