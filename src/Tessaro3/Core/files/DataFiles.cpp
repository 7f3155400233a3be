/*
 * Opens data files by name through the path lists and reads them from a CFileCache2 or a plain C
 * stream, converting numbers to the host's byte order where the data needs it. The whole-file
 * loader is built on the same open, read and close functions that callers use. A file obtained
 * from an open is to be handed to FileClose.
 */
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <cstring>

CFileCache2* OpenWithPathList(const char* name, PathList pathList, uint32_t flags)
{
    const char* resolved = ResolveDataPath(name, pathList, flags);
    if (!resolved)
        return nullptr;
    return OpenCachedFile(resolved);
}

CFileCache2* FileOpen(const char* name, uint32_t flags)
{
    return OpenWithPathList(name, GetActivePathList(), flags);
}

// The element size decides what is swapped: 2 and 4 byte elements are, others pass unchanged.
// Numbers must therefore be read with their real size, not as single bytes.
void SwapReadElements(void* destination, uint32_t elementSize, uint32_t count, bool swap)
{
    if (swap && destination && count && (elementSize == 2 || elementSize == 4))
        SwapElements(destination, elementSize, count);
}

uint32_t FileRead(void* destination, uint32_t elementSize, uint32_t count, CFileCache2* file)
{
    if (!file)
        return 0;
    uint32_t read = file->Read(destination, elementSize, count);
    // Swaps just the elements that arrived, so a short read leaves the rest of the destination
    // alone.
    SwapReadElements(destination, elementSize, read, DataNeedsSwap());
    return read;
}

uint32_t FileReadInt32(int32_t* value, CFileCache2* file)
{
    // A failed read gives 0, so the value is defined even if the result is not tested.
    uint32_t read = FileRead(value, 4, 1, file);
    if (read != 1)
        *value = 0;
    return read;
}

int FileClose(CFileCache2* file)
{
    if (file)
        file->Close();
    return 0;
}

int32_t FileGetSize(CFileCache2* file)
{
    return file ? file->GetSize() : 0;
}

// Without a buffer the caller owns the block and releases it with TrackedDeleteArray. The outputs
// are set on success alone.
int loadFile(const char* name, char** data, int32_t* length, CLinearBuffer* buffer, int category)
{
    CFileCache2* file = FileOpen(name, 0);
    if (!file)
    {
        char places[1024];
        DescribeLookupPlaces(name, 0, places, sizeof(places));
        LogWarning("loadFile", "Couldn't open %s (searched %s)", name, places);
        return 0;
    }
    int32_t size = file->GetSize();
    if (size <= 0)
    {
        FileClose(file);
        LogWarning("loadFile", "Empty file [%s] found...", name);
        return 0;
    }
    char* bytes;
    if (buffer)
        bytes = static_cast<char*>(buffer->Alloc(size + 1, 4));
    else
    {
        bytes = TrackedNewArray<char>("loadFile", category, size_t(size) + 1).release();
    }
    if (!bytes)
    {
        ReportError("Failed to allocate memory for file %s", name);
        FileClose(file);
        return 0;
    }
    // An element size of 1 keeps the bytes as stored, with no swapping.
    if (FileRead(bytes, 1, uint32_t(size), file) != uint32_t(size))
    {
        ReportError("Read failed for file %s", name);
        FileClose(file);
        // Gives back the same amount that was allocated, terminator included.
        if (buffer)
            buffer->Release(size + 1);
        else
        {
            TrackedDeleteArray("loadFile", bytes);
        }
        return 0;
    }
    FileClose(file);
    // The terminator is not part of the length: a file of 100 bytes takes 101 and reports 100.
    bytes[size] = 0;
    *data = bytes;
    *length = size;
    return 1;
}

// A catalog lookup suffices when reading catalogs; otherwise the file is really opened and closed
// again.
int FileExists(const char* name)
{
    if (GetFilingMode() & FILEMODE_READ_CATALOGS)
        return CatalogFindFile(name);
    CFileCache2* file = FileOpen(name, 0);
    if (!file)
        return 0;
    FileClose(file);
    return 1;
}

uint32_t FileReadStreamTyped(void* destination, uint32_t elementSize, uint32_t count, FILE* stream)
{
    if (!stream || !destination || elementSize == 0)
        return 0;
    uint32_t read = uint32_t(fread(destination, elementSize, count, stream));
    SwapReadElements(destination, elementSize, read, DataNeedsSwap());
    return read;
}

// Writes in host order, with no counterpart to the swap done on reading.
uint32_t FileWriteStream(const void* source, uint32_t elementSize, uint32_t count, FILE* stream)
{
    if (!stream || !source || elementSize == 0)
        return 0;
    return uint32_t(fwrite(source, elementSize, count, stream));
}
