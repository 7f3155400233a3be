#pragma once
// A 16.7 ms frame as a busy loop calibrated in the same run, so that a
// benchmark can report its hot path as a fraction of one frame on this machine.
// Both sides are timed in the thread's CPU time, so that other work on a busy
// machine lengthens neither.

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0;

volatile double g_BusySink = 0.0;

// The calling thread's CPU time in seconds.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double BusyLoop(int64_t iterations)
{
    double x = 1.0;
    for (int64_t i = 0; i < iterations; ++i)
        x = x * 1.0000001 + 1e-9;
    g_BusySink = x;
    return x;
}

// The number of busy-loop turns that lasts one 16.7 ms frame on this machine
// (the quickest of a few runs, so that a busy moment does not shorten it).
int64_t CalibrateFrame()
{
    int64_t turns = 100000;
    for (;;)
    {
        double seconds = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            const double start = CpuSeconds();
            BusyLoop(turns);
            seconds = std::min(seconds, CpuSeconds() - start);
        }
        if (seconds > 0.005)
            return int64_t(double(turns) * kFrameSeconds / seconds);
        turns *= 4;
    }
}

double MeasureFrame(int64_t turns)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i)
    {
        const double start = CpuSeconds();
        BusyLoop(turns);
        best = std::min(best, CpuSeconds() - start);
    }
    return best;
}
} // namespace
