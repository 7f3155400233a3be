// Loading every stat table of the demo pack (each file read whole, then its
// loader, then the tables released), against only reading the same files'
// bytes in the same run. Goal: the load costs no more than 5 times the read.

#include "game/StatTables.h"
#include "tests/support/StatTablePack.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
const std::string kPack = std::string(Q2_SOURCE_DIR_FOR_BENCH) + "/data/tree";

void BM_ReadStatTableBytes(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<std::string> texts = ReadStatTableTexts(kPack);
        bytes = 0;
        for (const std::string& text : texts)
            bytes += text.size();
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ReadStatTableBytes);

void BM_LoadStatTables(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<std::string> texts = ReadStatTableTexts(kPack);
        bytes = 0;
        for (const std::string& text : texts)
            bytes += text.size();
        if (!LoadStatTableTexts(texts))
        {
            state.SkipWithError("a demo table did not load");
            break;
        }
        statsShutDown();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_LoadStatTables);
} // namespace
