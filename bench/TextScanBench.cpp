// sscanf1 over a stat-table-sized text (about 100 KB, 1,100 rows), against the
// C library's own sscanf reading the same rows, one row at a time, in the same run.

#include "Tessaro3/Base/TextScan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int ROWS = 1100;

// Rows shaped like the vehicle table: a name, integer and real columns, a
// sound bank name and a hexadecimal colour, separated by white space.
const std::string& StatTable()
{
    static const std::string text = []
    {
        std::string t;
        char row[256];
        for (int i = 0; i < ROWS; ++i)
        {
            std::snprintf(row, sizeof row,
                          "Vehicle_%04d %d %d %.3f %.2f %.4f -%.3f %.1f %.2f\tBank_%03d %08x %d %.5f\r\n", i,
                          i % 7, 100 + i, 0.125 * i, 1500.5 + i, 0.0375 * (i % 13), 9.81 + i % 5,
                          45.0 * (i % 8), 2.5 * (i % 31), i % 97, 0x00A0F000u + unsigned(i), -i,
                          1.0 / (i + 1));
            t += row;
        }
        return t;
    }();
    return text;
}

struct Row
{
    char name[TEXTSCAN_WORD_SIZE];
    char bank[TEXTSCAN_WORD_SIZE];
    int32_t kind, armour, index;
    float f[7];
    float rate;
    uint32_t colour;
};

void BM_Sscanf1StatTable(benchmark::State& state)
{
    const std::string& text = StatTable();
    Row r;
    for (auto _ : state)
    {
        const char* cursor = text.c_str();
        for (int i = 0; i < ROWS; ++i)
        {
            sscanf1(&cursor, "%s %d %d %f %f %f %f %f %f", r.name, &r.kind, &r.armour, &r.f[0], &r.f[1],
                    &r.f[2], &r.f[3], &r.f[4], &r.f[5]);
            sscanf1(&cursor, "%s %08x %d %f", r.bank, &r.colour, &r.index, &r.rate);
            benchmark::DoNotOptimize(r);
        }
        if (*cursor)
        {
            state.SkipWithError("the table was not read to its end");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_Sscanf1StatTable);

void BM_LibcSscanfStatTable(benchmark::State& state)
{
    // The C library's sscanf measures the length of its whole input on every
    // call, so it is handed one row at a time: the row's end is found and
    // ended for the call, then put back.
    std::string text = StatTable();
    Row r;
    for (auto _ : state)
    {
        char* cursor = text.data();
        char* const end = cursor + text.size();
        for (int i = 0; i < ROWS; ++i)
        {
            char* rowEnd = static_cast<char*>(std::memchr(cursor, '\n', size_t(end - cursor)));
            if (!rowEnd)
                rowEnd = end;
            const char kept = *rowEnd;
            *rowEnd = 0;
            std::sscanf(cursor, "%255s %d %d %f %f %f %f %f %f %255s %x %d %f", r.name, &r.kind, &r.armour,
                        &r.f[0], &r.f[1], &r.f[2], &r.f[3], &r.f[4], &r.f[5], r.bank, &r.colour, &r.index,
                        &r.rate);
            *rowEnd = kept;
            cursor = rowEnd < end ? rowEnd + 1 : end;
            benchmark::DoNotOptimize(r);
        }
        if (cursor != end)
        {
            state.SkipWithError("the table was not read to its end");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibcSscanfStatTable);
} // namespace
