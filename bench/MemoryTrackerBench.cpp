// Tracked new/delete (record, table of recent blocks, both fills) against malloc/free
// with the same two fills, on single blocks, on batches that keep many blocks
// live (longer hash chains), and on four threads at once. Goals: within 2x at
// 16 bytes, 1.3x from 256 bytes, and four threads within 2x of one thread's
// time per operation (compare the /threads:1 and /threads:4 rows; real time).

#include "Tessaro3/Base/MemoryTracker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// The tracker's fill: whole words of the pattern, then its lowest bytes.
void Fill(void* block, size_t size, uint32_t pattern)
{
    uint8_t* bytes = static_cast<uint8_t*>(block);
    const uint64_t pair = uint64_t(pattern) | uint64_t(pattern) << 32;
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
        memcpy(bytes + i, &pair, 8);
    if (i + 4 <= size)
    {
        memcpy(bytes + i, &pattern, 4);
        i += 4;
    }
    for (int b = 0; i < size; i++, b++)
        bytes[i] = uint8_t(pattern >> (8 * b));
}

void BM_TrackedNewDelete(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    for (auto _ : state)
    {
        TRACK_OWNER("MemoryTrackerBench");
        void* p = ::operator new(size, int(MEMCAT_DEFAULT));
        benchmark::DoNotOptimize(p);
        TRACK_OWNER("MemoryTrackerBench");
        ::operator delete(p);
    }
}

void BM_MallocFreeWithFills(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    for (auto _ : state)
    {
        void* p = malloc(size);
        Fill(p, size, 0xFEEDFACE);
        benchmark::DoNotOptimize(p);
        Fill(p, size, 0xDEADBEEF);
        free(p);
    }
}

constexpr int kBatch = 4096;

void BM_TrackedBatch(benchmark::State& state)
{
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; i++)
        {
            TRACK_OWNER("MemoryTrackerBench");
            blocks[i] = ::operator new(size_t(16 + (i & 255)), int(MEMCAT_DEFAULT));
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; i++)
        {
            TRACK_OWNER("MemoryTrackerBench");
            ::operator delete(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocBatchWithFills(benchmark::State& state)
{
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; i++)
        {
            const size_t size = size_t(16 + (i & 255));
            blocks[i] = malloc(size);
            Fill(blocks[i], size, 0xFEEDFACE);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kBatch; i++)
        {
            Fill(blocks[i], size_t(16 + (i & 255)), 0xDEADBEEF);
            free(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Every thread allocates and releases its own blocks, as the main, sound and
// driver threads do.
void BM_TrackedThreads(benchmark::State& state)
{
    for (auto _ : state)
    {
        TRACK_OWNER("MemoryTrackerBench");
        void* p = ::operator new(64, int(MEMCAT_DEFAULT));
        benchmark::DoNotOptimize(p);
        TRACK_OWNER("MemoryTrackerBench");
        ::operator delete(p);
    }
}

void BM_MallocThreadsWithFills(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = malloc(64);
        Fill(p, 64, 0xFEEDFACE);
        benchmark::DoNotOptimize(p);
        Fill(p, 64, 0xDEADBEEF);
        free(p);
    }
}

} // namespace

BENCHMARK(BM_TrackedThreads)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocThreadsWithFills)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_TrackedNewDelete)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(BM_MallocFreeWithFills)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(BM_TrackedBatch);
BENCHMARK(BM_MallocBatchWithFills);
