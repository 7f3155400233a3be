// Reading every file of a compressed catalog through the data-file object,
// against raw gzread of the same bytes in the same run (goal: at least 0.9x).

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
constexpr int kFiles = 64;

const std::string& CatalogPath()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = "/tmp/q2-catalog-bench-" + std::to_string(getpid()) + ".dat";
    std::atexit([] { std::remove(CatalogPath().c_str()); });
    static CatalogEntry entries[CATALOG_MAX_ENTRIES];
    std::vector<std::string> files;
    std::mt19937 random(1);
    uint32_t offset = CATALOG_HEADER_BYTES;
    for (int i = 0; i < kFiles; ++i)
    {
        // Text-like bytes, so that they compress as level data does.
        std::string data(size_t(2000 + random() % 60000), ' ');
        for (char& c : data)
            c = char('a' + random() % 12);
        std::string name = "FILE" + std::to_string(i) + ".BIN";
        entries[i] = CatalogEntry{HashStringNoCase(name.c_str()), offset, uint32_t(data.size())};
        offset += uint32_t(data.size());
        files.push_back(data);
    }
    static uint8_t header[CATALOG_HEADER_BYTES];
    BuildCatalogHeader(entries, header);
    gzFile out = gzopen(path.c_str(), "wb6");
    gzwrite(out, header, sizeof header);
    for (const std::string& data : files)
        gzwrite(out, data.data(), unsigned(data.size()));
    gzclose(out);
    return path;
}

void CatalogReadAll(benchmark::State& state)
{
    const std::string& path = CatalogPath();
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    std::vector<char> buffer(1 << 16);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        OpenCatalog(1, path.c_str(), 0, 0);
        for (int i = 0; i < kFiles; ++i)
        {
            CFileCache2* file = FileOpen(("file" + std::to_string(i) + ".bin").c_str(), 0);
            int32_t size = file->GetSize();
            bytes += FileRead(buffer.data(), 1, uint32_t(size), file);
            FileClose(file);
        }
        CloseCatalog();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(CatalogReadAll);

void RawGzread(benchmark::State& state)
{
    const std::string& path = CatalogPath();
    std::vector<char> buffer(1 << 16);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        gzFile in = gzopen(path.c_str(), "rb");
        gzread(in, buffer.data(), CATALOG_HEADER_BYTES);
        int n;
        while ((n = gzread(in, buffer.data(), unsigned(buffer.size()))) > 0)
            bytes += n;
        gzclose(in);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(RawGzread);
} // namespace
