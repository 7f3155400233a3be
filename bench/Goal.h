#pragma once
// A benchmark's goal and whether its run met it. The figure goes into a
// counter of its own name, "met" is 1 or 0, and the label states the goal
// ("goal: ratio <= 1.5"), which scripts/bench reads to gather every
// benchmark's goal, figure and verdict into one table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace
{
enum class GoalKind
{
    AtMost,
    AtLeast,
};

// The calling thread's processor time in seconds: another program on the
// machine lengthens no side of a ratio.
[[maybe_unused]] double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Records the figure against its goal; true when the run met it.
[[maybe_unused]] bool ReportGoal(benchmark::State& state, const char* figure, double value, GoalKind kind,
                                 double goal)
{
    const bool met = kind == GoalKind::AtMost ? value <= goal : value >= goal;
    state.counters[figure] = value;
    state.counters["met"] = met ? 1.0 : 0.0;
    char label[160];
    std::snprintf(label, sizeof label, "goal: %s %s %g", figure,
                  kind == GoalKind::AtMost ? "<=" : ">=", goal);
    state.SetLabel(label);
    return met;
}

// The goal of a run that answers a question rather than a time (every answer
// agrees, every soldier served): met when the figure equals the wanted value.
[[maybe_unused]] bool ReportExact(benchmark::State& state, const char* figure, double value, double wanted)
{
    const bool met = value == wanted;
    state.counters[figure] = value;
    state.counters["met"] = met ? 1.0 : 0.0;
    char label[160];
    std::snprintf(label, sizeof label, "goal: %s == %g", figure, wanted);
    state.SetLabel(label);
    return met;
}
} // namespace
