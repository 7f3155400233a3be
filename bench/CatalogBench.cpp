// Reading every file of a compressed catalog through the data-file object,
// against raw gzread of the same bytes in the same run (goal: at least 0.9x
// the raw throughput). BM_CatalogOverGzread alternates the two, checks that
// every file read through the catalog holds the bytes gzread gives at its
// place, and stops with an error at the first difference.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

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

// The first call writes the catalog and later calls return the stored path, so the three
// benchmarks read one and the same file. The process id in the name keeps two runs at once from
// writing over each other.
const std::string& CatalogPath()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = "/tmp/q2-catalog-bench-" + std::to_string(getpid()) + ".dat";
    // The handler calls CatalogPath again, which by then finds path filled and returns it without
    // building anything. As path is constructed before the handler is registered, it is destroyed
    // only after the handler has run.
    std::atexit([] { std::remove(CatalogPath().c_str()); });
    static CatalogEntry entries[CATALOG_MAX_ENTRIES];
    std::vector<std::string> files;
    std::mt19937 random(1);
    // Offsets count uncompressed bytes from the start of the stream, header included: after a
    // first file of 2000 bytes the second starts at CATALOG_HEADER_BYTES + 2000. The files must
    // therefore be written in the order of their entries.
    uint32_t offset = CATALOG_HEADER_BYTES;
    for (int i = 0; i < kFiles; ++i)
    {
        // Text-like bytes, so that they compress as level data does.
        std::string data(size_t(2000 + random() % 60000), ' ');
        for (char& c : data)
            c = char('a' + random() % 12);
        std::string name = "FILE" + std::to_string(i) + ".BIN";
        // The entry holds a hash in place of the name. The readers ask for the names in lower
        // case, so the lookup depends on a hash that ignores case.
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

// Every file through the catalog, one after another into one string.
std::string ReadThroughCatalog(const std::string& path, std::vector<char>& buffer)
{
    std::string all;
    OpenCatalog(1, path.c_str(), 0, 0);
    for (int i = 0; i < kFiles; ++i)
    {
        // A file that does not open ends the loop, so the string comes out short and the caller's
        // comparison fails.
        CFileCache2* file = FileOpen(("file" + std::to_string(i) + ".bin").c_str(), 0);
        if (!file)
            break;
        const int32_t size = file->GetSize();
        if (size < 0 || size_t(size) > buffer.size())
            buffer.resize(size_t(std::max(size, 0)));
        const uint32_t got = FileRead(buffer.data(), 1, uint32_t(std::max(size, 0)), file);
        all.append(buffer.data(), got);
        FileClose(file);
    }
    CloseCatalog();
    return all;
}

// The catalog's bytes after its header, read raw.
std::string ReadRaw(const std::string& path, std::vector<char>& buffer)
{
    std::string all;
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in)
        return all;
    // The header is read only to move past it, so that the loop starts at the first file's bytes.
    // The buffer must hold at least CATALOG_HEADER_BYTES.
    gzread(in, buffer.data(), CATALOG_HEADER_BYTES);
    int n;
    while ((n = gzread(in, buffer.data(), unsigned(buffer.size()))) > 0)
        all.append(buffer.data(), size_t(n));
    gzclose(in);
    return all;
}

void CatalogReadAll(benchmark::State& state)
{
    const std::string& path = CatalogPath();
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    // The largest file has 2000 + 59999 = 61999 bytes, so 65536 hold any of them and the loop
    // never has to resize.
    std::vector<char> buffer(1 << 16);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        // Opening and closing are timed in every turn, as gzopen and gzclose are in RawGzread.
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
    // The header is left out of the byte count here and in RawGzread, so the two rates compare.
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

void BM_CatalogOverGzread(benchmark::State& state)
{
    const std::string& path = CatalogPath();
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    std::vector<char> buffer(1 << 16);
    using Clock = std::chrono::steady_clock;
    double catalog = 0.0, raw = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const std::string a = ReadThroughCatalog(path, buffer);
        const auto t1 = Clock::now();
        const std::string b = ReadRaw(path, buffer);
        const auto t2 = Clock::now();
        catalog += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
        if (a.empty() || a != b)
        {
            state.SkipWithError("the catalog's files differ from the bytes gzread gives");
            return;
        }
    }
    // Both sides delivered equal bytes, so the ratio of throughputs is the inverse ratio of times:
    // 0.9 s raw against 1.0 s through the catalog gives 0.9, which just meets the goal. The string
    // comparison lies outside both timed spans.
    ReportGoal(state, "throughput_vs_gzread", catalog > 0.0 ? raw / catalog : 0.0, GoalKind::AtLeast, 0.9);
}
BENCHMARK(BM_CatalogOverGzread);
} // namespace
