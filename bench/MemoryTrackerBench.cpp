// Tracked new/delete (record, table of recent blocks, both fills) against malloc/free
// with the same two fills, on single blocks, on batches that keep many blocks
// live (longer hash chains), and on four threads at once. Goals: within 2x at
// 16 bytes, 1.3x from 256 bytes, and four threads within 2x of one thread's
// time per operation (BM_TrackedFourThreadsOverOne, in wall time: it needs
// four free processors). BM_TrackedOverMalloc alternates the two sides in one
// run for their ratio.

#include "Tessaro3/Base/MemoryTracker.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <ctime>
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

// The processor time of this thread: another program on the machine
// lengthens neither side.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs of 1,000 tracked pairs and of 1,000 malloc pairs with the same fills,
// alternated in one run, each timed in this thread's processor time:
// "tracked_over_malloc" is their ratio (goals: 2 at 16 bytes, 1.3 from 256).
void BM_TrackedOverMalloc(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    constexpr int kRun = 1000;
    double tracked = 0.0, plain = 0.0;
    for (auto _ : state)
    {
        const double a = ThreadSeconds();
        for (int i = 0; i < kRun; i++)
        {
            TRACK_OWNER("MemoryTrackerBench");
            void* p = ::operator new(size, int(MEMCAT_DEFAULT));
            benchmark::DoNotOptimize(p);
            TRACK_OWNER("MemoryTrackerBench");
            ::operator delete(p);
        }
        const double b = ThreadSeconds();
        for (int i = 0; i < kRun; i++)
        {
            void* p = malloc(size);
            Fill(p, size, 0xFEEDFACE);
            benchmark::DoNotOptimize(p);
            Fill(p, size, 0xDEADBEEF);
            free(p);
        }
        const double c = ThreadSeconds();
        tracked += b - a;
        plain += c - b;
    }
    ReportGoal(state, "tracked_over_malloc", plain > 0.0 ? tracked / plain : 0.0, GoalKind::AtMost,
               size <= 16 ? 2.0 : 1.3);
}

// The same tracked pairs on one thread and then on four threads at once, each
// thread doing as many as the one did alone, alternated in one run: the four
// threads' wall time over the one thread's is the time per operation of each
// of four threads against that of one (goal: at most 2).
void BM_TrackedFourThreadsOverOne(benchmark::State& state)
{
    constexpr int kPairs = 20000;
    auto pairs = []
    {
        for (int i = 0; i < kPairs; i++)
        {
            TRACK_OWNER("MemoryTrackerBench");
            void* p = ::operator new(64, int(MEMCAT_DEFAULT));
            benchmark::DoNotOptimize(p);
            TRACK_OWNER("MemoryTrackerBench");
            ::operator delete(p);
        }
    };
    using Clock = std::chrono::steady_clock;
    double one = 0.0, four = 0.0;
    for (auto _ : state)
    {
        const auto a = Clock::now();
        pairs();
        const auto b = Clock::now();
        {
            std::thread threads[4] = {std::thread(pairs), std::thread(pairs), std::thread(pairs),
                                      std::thread(pairs)};
            for (std::thread& t : threads)
                t.join();
        }
        const auto c = Clock::now();
        one += std::chrono::duration<double>(b - a).count();
        four += std::chrono::duration<double>(c - b).count();
    }
    ReportGoal(state, "four_over_one", one > 0.0 ? four / one : 0.0, GoalKind::AtMost, 2.0);
}

} // namespace

BENCHMARK(BM_TrackedOverMalloc)->Arg(16)->Arg(256);
BENCHMARK(BM_TrackedThreads)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_TrackedFourThreadsOverOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MallocThreadsWithFills)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_TrackedNewDelete)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(BM_MallocFreeWithFills)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(BM_TrackedBatch);
BENCHMARK(BM_MallocBatchWithFills);
