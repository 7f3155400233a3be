// Height-map traces of glows towards the camera: segments over a small grid
// (2 x 6 cells) that start far off it, as a glow beyond the terrain's edge
// does. A trace walks only the cells over the grid, so its cost stays that of
// the grid's size (goal: a few microseconds) whatever the segment's length;
// BM_HeightMapTraceNear is the same grid with segments that lie on it.

#include "Tessaro3/Base/ByteOrder.h"
#include "world/env/HeightMap.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const FVEC3 WORLD_MIN(-1000.0f, -500.0f, -2000.0f);
const FVEC3 WORLD_MAX(1000.0f, 500.0f, 2000.0f);

// A 2 x 6 grid, flat at 0 but for a ridge of 400 across row 3.
void LoadSmallGrid(CHeightMap& map)
{
    const uint32_t width = 2, depth = 6;
    std::vector<uint8_t> bytes(10 + 2 * width * depth, 0);
    StoreLE16(bytes.data(), 1);
    StoreLE32(bytes.data() + 2, width);
    StoreLE32(bytes.data() + 6, depth);
    for (uint32_t i = 0; i < width; ++i)
        StoreLE16(bytes.data() + 10 + 2 * (i * depth + 3), 400);
    map.LoadFromMemory("bench.hmp", bytes.data(), uint32_t(bytes.size()), WORLD_MIN, WORLD_MAX);
}

// "A few microseconds": a trace over the grid costs at most 5 us, however
// far its ends lie.
void Trace(benchmark::State& state, const FVEC3& from, const FVEC3& to)
{
    CHeightMap map;
    LoadSmallGrid(map);
    FVEC3 out;
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
    {
        map.TraceSegment(out, from, to);
        benchmark::DoNotOptimize(out);
    }
    const double seconds = ThreadCpuSeconds() - start;
    ReportGoal(state, "us_per_trace", state.iterations() ? seconds * 1e6 / double(state.iterations()) : 0.0,
               GoalKind::AtMost, 5.0);
}

void BM_HeightMapTraceFar(benchmark::State& state)
{
    // 9 million cells of ground to the grid and beyond it.
    Trace(state, FVEC3(-950.0f, 100.0f, -4.5e8f), FVEC3(-950.0f, 100.0f, 4.5e8f));
}
BENCHMARK(BM_HeightMapTraceFar)->Unit(benchmark::kMicrosecond);

void BM_HeightMapTraceNear(benchmark::State& state)
{
    Trace(state, FVEC3(-950.0f, 100.0f, -1950.0f), FVEC3(-850.0f, 100.0f, -1450.0f));
}
BENCHMARK(BM_HeightMapTraceNear)->Unit(benchmark::kMicrosecond);
} // namespace
