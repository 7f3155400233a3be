#pragma once
// The routing files' whole-file load and atomic write.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"

#include <cstddef>
#include <cstdint>

// Loads the data file (through the search paths and catalogs) and hands its
// bytes to read; a missing or empty file gives read's empty result.
template <class Read> auto LoadRoutingFile(const char* path, Read read) -> decltype(read(nullptr, size_t(0)))
{
    char* data = nullptr;
    int32_t length = 0;
    if (!loadFile(path, &data, &length, nullptr, MEMCAT_DEFAULT))
        return decltype(read(nullptr, size_t(0))){};
    auto result = read(reinterpret_cast<const uint8_t*>(data), size_t(length));
    TrackedDeleteArray("loadRoutingFile", data);
    return result;
}

// Writes the bytes to a temporary file beside the path and renames it into
// place once it is whole, so an old file is never left cut short. 1 on success.
int32_t WriteRoutingFile(const char* path, const uint8_t* data, size_t size);
