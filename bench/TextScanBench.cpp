// sscanf1 over a stat-table-sized text (about 100 KB, 1,100 rows), against the
// C library's own sscanf reading the same rows, one row at a time, in the same
// run. BM_Sscanf1OverLibc alternates the two, checks that both read the same
// rows (the same words and whole numbers, reals within a part in 10^5: sscanf1
// rounds its own way) and stops at the first difference; goal: sscanf1 takes
// at most the C library's time.

#include "Tessaro3/Base/TextScan.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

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

// Every row into rows (as many as the table has); true when the text was
// read to its end.
bool ReadWithSscanf1(const std::string& text, std::vector<Row>& rows)
{
    const char* cursor = text.c_str();
    for (Row& r : rows)
    {
        sscanf1(&cursor, "%s %d %d %f %f %f %f %f %f", r.name, &r.kind, &r.armour, &r.f[0], &r.f[1], &r.f[2],
                &r.f[3], &r.f[4], &r.f[5]);
        sscanf1(&cursor, "%s %08x %d %f", r.bank, &r.colour, &r.index, &r.rate);
    }
    return !*cursor;
}

// The C library's sscanf measures the length of its whole input on every
// call, so it is handed one row at a time: the row's end is found and ended
// for the call, then put back.
bool ReadWithLibc(std::string& text, std::vector<Row>& rows)
{
    char* cursor = text.data();
    char* const end = cursor + text.size();
    for (Row& r : rows)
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
    }
    return cursor == end;
}

void BM_Sscanf1StatTable(benchmark::State& state)
{
    const std::string& text = StatTable();
    std::vector<Row> rows(ROWS);
    for (auto _ : state)
    {
        if (!ReadWithSscanf1(text, rows))
            return state.SkipWithError("the table was not read to its end");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_Sscanf1StatTable);

void BM_LibcSscanfStatTable(benchmark::State& state)
{
    std::string text = StatTable();
    std::vector<Row> rows(ROWS);
    for (auto _ : state)
    {
        if (!ReadWithLibc(text, rows))
            return state.SkipWithError("the table was not read to its end");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibcSscanfStatTable);

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b));
}

bool SameRow(const Row& a, const Row& b)
{
    if (std::strcmp(a.name, b.name) || std::strcmp(a.bank, b.bank) || a.kind != b.kind ||
        a.armour != b.armour || a.index != b.index || a.colour != b.colour || !Near(a.rate, b.rate))
        return false;
    for (int i = 0; i < 6; ++i)
        if (!Near(a.f[i], b.f[i]))
            return false;
    return true;
}

void BM_Sscanf1OverLibc(benchmark::State& state)
{
    std::string text = StatTable();
    std::vector<Row> ours(ROWS), theirs(ROWS);
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0.0, theirsSeconds = 0.0;
    for (auto _ : state)
    {
        const auto a = Clock::now();
        const bool oursWhole = ReadWithSscanf1(text, ours);
        const auto b = Clock::now();
        const bool theirsWhole = ReadWithLibc(text, theirs);
        const auto c = Clock::now();
        if (!oursWhole || !theirsWhole)
            return state.SkipWithError("the table was not read to its end");
        oursSeconds += std::chrono::duration<double>(b - a).count();
        theirsSeconds += std::chrono::duration<double>(c - b).count();
        for (int i = 0; i < ROWS; ++i)
            if (!SameRow(ours[size_t(i)], theirs[size_t(i)]))
                return state.SkipWithError("sscanf1 and the C library read a row differently");
    }
    ReportGoal(state, "sscanf1_over_libc", theirsSeconds > 0.0 ? oursSeconds / theirsSeconds : 0.0,
               GoalKind::AtMost, 1.0);
}
BENCHMARK(BM_Sscanf1OverLibc)->Unit(benchmark::kMicrosecond);
} // namespace
