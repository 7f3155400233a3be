#pragma once
// A 16.7 ms frame as a busy loop calibrated in the same run, so that a
// benchmark can report its hot path as a fraction of one frame on this machine.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0;

volatile double g_BusySink = 0.0;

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
            const auto start = std::chrono::steady_clock::now();
            BusyLoop(turns);
            seconds = std::min(
                seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
        const auto start = std::chrono::steady_clock::now();
        BusyLoop(turns);
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
} // namespace
