// Catalog files as the game reads them: the input is the whole catalog file
// (plain or gzip), opened in a slot; the files it indexes are then looked up
// and read through the data-file object in and out of catalog order, with
// reads of several sizes and a file closed half read.

#include "FuzzFiles.h"

#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <cstddef>
#include <cstdint>

namespace
{
// The seeds index files of these names; the fuzzer learns other keys from the
// comparisons of the table look-up.
const char* const kNames[] = {"F0.BIN", "f1.bin", "data\\F2.BIN", "c:\\levels\\f3.bin", "F4.BIN", "F5.BIN"};
const uint32_t kChunks[] = {1, 7, 4096, 40000, 0x10000000};
constexpr uint32_t kMaxBytesPerFile = 1 << 20;

uint8_t g_buffer[1 << 16];

// Reads up to kMaxBytesPerFile bytes of the named file in the given chunk
// size, or closes it after the first chunk when closeEarly is set.
void ReadFile(const char* name, uint32_t chunk, bool closeEarly)
{
    CFileCache2* file = FileOpen(name, 0);
    if (!file)
        return;
    int32_t size = FileGetSize(file);
    uint32_t done = 0;
    while (done < kMaxBytesPerFile && (size < 0 || done < uint32_t(size)))
    {
        uint32_t n = chunk < sizeof(g_buffer) ? chunk : uint32_t(sizeof(g_buffer));
        // Large chunks skip rather than copy, as the loaders do for data they pass over.
        uint32_t got = FileRead(chunk <= sizeof(g_buffer) ? g_buffer : nullptr, 1,
                                chunk <= sizeof(g_buffer) ? n : chunk, file);
        if (got == 0)
            break;
        done += got;
        if (closeEarly)
            break;
    }
    int32_t value = 0;
    FileReadInt32(&value, file);
    FileClose(file);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile scratch("catalog.dat");

    // The header decoder on its own, as the catalog tools call it.
    if (size >= size_t(CATALOG_HEADER_BYTES))
    {
        static CatalogEntry entries[CATALOG_MAX_ENTRIES];
        ParseCatalogHeader(data, entries);
    }

    if (!scratch.Write(data, size))
        return 0;
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    if (OpenCatalog(1, scratch.Path(), 0, 0))
    {
        CCatalog* catalog = GetCurrentCatalog();
        // Look-ups of the keys the table holds move the hint through the table.
        for (int i = 0; i < catalog->GetCount() && i < 64; ++i)
        {
            CatalogEntry* entry = nullptr;
            catalog->FindEntry(catalog->GetEntry(i).key, &entry, i & 1);
        }
        // In catalog order, then backwards (every open seeks back), then
        // each closed after its first chunk.
        int count = int(sizeof(kNames) / sizeof(kNames[0]));
        for (int i = 0; i < count; ++i)
            ReadFile(kNames[i], kChunks[i % 5], false);
        for (int i = count - 1; i >= 0; --i)
            ReadFile(kNames[i], kChunks[(i + 2) % 5], false);
        for (int i = 0; i < count; ++i)
            ReadFile(kNames[i], 3, true);
        FileExists("F0.BIN");
    }
    CloseCatalog();
    return 0;
}
