// Tracked new/delete (record, table of recent blocks, both fills) against malloc/free
// with the same two fills, on single blocks, on batches that keep many blocks
// live (longer hash chains), and on four threads at once. Goals: within 2x at
// 16 bytes, 1.3x from 256 bytes, and four threads within 2x of one thread's
// time per operation (BM_TrackedFourThreadsOverOne, in each thread's
// processor time). BM_TrackedOverMalloc alternates the two sides in one run
// for their ratio.

#include "Tessaro3/Base/FillPattern.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// The untracked side fills its blocks with the tracker's own fill.
void Fill(void* block, size_t size, uint32_t pattern)
{
    FillPattern(block, size, pattern);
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

// A 64-byte block made and released, tracked and with malloc (with the
// tracker's fills).
void TrackedPair()
{
    TRACK_OWNER("MemoryTrackerBench");
    void* p = ::operator new(64, int(MEMCAT_DEFAULT));
    benchmark::DoNotOptimize(p);
    TRACK_OWNER("MemoryTrackerBench");
    ::operator delete(p);
}

void MallocPair()
{
    void* p = malloc(64);
    Fill(p, 64, 0xFEEDFACE);
    benchmark::DoNotOptimize(p);
    Fill(p, 64, 0xDEADBEEF);
    free(p);
}

// Every thread allocates and releases its own blocks, as the main, sound and
// driver threads do.
void BM_TrackedThreads(benchmark::State& state)
{
    for (auto _ : state)
        TrackedPair();
}

void BM_MallocThreadsWithFills(benchmark::State& state)
{
    for (auto _ : state)
        MallocPair();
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
        const double a = ThreadCpuSeconds();
        for (int i = 0; i < kRun; i++)
        {
            TRACK_OWNER("MemoryTrackerBench");
            void* p = ::operator new(size, int(MEMCAT_DEFAULT));
            benchmark::DoNotOptimize(p);
            TRACK_OWNER("MemoryTrackerBench");
            ::operator delete(p);
        }
        const double b = ThreadCpuSeconds();
        for (int i = 0; i < kRun; i++)
        {
            void* p = malloc(size);
            Fill(p, size, 0xFEEDFACE);
            benchmark::DoNotOptimize(p);
            Fill(p, size, 0xDEADBEEF);
            free(p);
        }
        const double c = ThreadCpuSeconds();
        tracked += b - a;
        plain += c - b;
    }
    ReportGoal(state, "tracked_over_malloc", plain > 0.0 ? tracked / plain : 0.0, GoalKind::AtMost,
               size <= 16 ? 2.0 : 1.3);
}

// The processor and wall times of a run of 20,000 pairs on one thread and of
// the same run on four threads at once (their mean), each thread's processor
// time taken in that thread, added to the totals.
struct FourAndOne
{
    double one = 0.0, four = 0.0, oneWall = 0.0, fourWall = 0.0;

    template <class Pair> void Measure(Pair pair)
    {
        constexpr int kPairs = 20000;
        auto run = [pair](double* seconds)
        {
            const double start = ThreadCpuSeconds();
            for (int i = 0; i < kPairs; i++)
                pair();
            *seconds = ThreadCpuSeconds() - start;
        };
        using Clock = std::chrono::steady_clock;
        double alone = 0.0, each[4] = {};
        const auto a = Clock::now();
        run(&alone);
        const auto b = Clock::now();
        {
            std::thread threads[4] = {std::thread(run, &each[0]), std::thread(run, &each[1]),
                                      std::thread(run, &each[2]), std::thread(run, &each[3])};
            for (std::thread& t : threads)
                t.join();
        }
        const auto c = Clock::now();
        one += alone;
        four += (each[0] + each[1] + each[2] + each[3]) / 4.0;
        oneWall += std::chrono::duration<double>(b - a).count();
        fourWall += std::chrono::duration<double>(c - b).count();
    }
    double Ratio() const { return one > 0.0 ? four / one : 0.0; }
    double WallRatio() const { return oneWall > 0.0 ? fourWall / oneWall : 0.0; }
};

// Tracked pairs (64 bytes) on one thread and on four threads at once, each of
// the four doing as many as the one did alone: the four threads' processor
// time over the one thread's is the time an operation takes each of four
// threads against one ("four_over_one", goal: at most 2). Contention (a lock,
// a counter the threads share) lengthens it however few processors the run
// is given and whatever else the machine runs. The wall-clock ratio, which
// also counts the threads' waits for a processor, is reported beside it, and
// the same runs of malloc and free with the tracker's fills, alternated with
// the tracked ones, give what the C library's own sharing costs.
void BM_TrackedFourThreadsOverOne(benchmark::State& state)
{
    FourAndOne tracked, plain;
    for (auto _ : state)
    {
        plain.Measure(MallocPair);
        tracked.Measure(TrackedPair);
    }
    state.counters["malloc_four_over_one"] = plain.Ratio();
    state.counters["wall_four_over_one"] = tracked.WallRatio();
    state.counters["malloc_wall_four_over_one"] = plain.WallRatio();
    ReportGoal(state, "four_over_one", tracked.Ratio(), GoalKind::AtMost, 2.0);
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
