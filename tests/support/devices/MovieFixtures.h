#pragma once
// The movies the data build writes for the tests, a driven movie clock, and a
// log capture for the one line a failed open writes.

#include "Tessaro3/Base/Log.h"
#include "platform/video/Movie.h"
#include "support/files/CheckoutPaths.h"

#include <cstdint>
#include <string>
#include <vector>

// 16 x 24 lossless pictures of 4 x 4 blocks, three frames at 25 per second,
// two PCM sound tracks.
inline std::string PixelMoviePath()
{
    return BinaryDir() + "/testdata/movies/Pixels.bik";
}
inline std::string BenchMoviePath()
{
    return BinaryDir() + "/testdata/movies/Bench640.bik";
}

// The B, G, R of block (bx, by) in frame f, as moviemake draws it.
inline void PixelMovieColour(int f, int bx, int by, uint8_t* bgr)
{
    bgr[0] = uint8_t(bx * 60 + f * 7);
    bgr[1] = uint8_t(by * 40 + 20);
    bgr[2] = uint8_t(200 - bx * 30 - by * 10 + f);
}

// The movie clock in microseconds, moved by the test.
struct DrivenMovieClock
{
    static uint64_t& Now()
    {
        static uint64_t now = 0;
        return now;
    }
    static uint64_t Read() { return Now(); }
    DrivenMovieClock()
    {
        Now() = 1000000;
        MovieSetTimeSource(Read);
    }
    ~DrivenMovieClock() { MovieSetTimeSource(nullptr); }
    void Advance(uint64_t microseconds) { Now() += microseconds; }
};

struct CapturedLog
{
    std::vector<std::string> lines;
    LogSinkBinding previous;
    static void Sink(LogSeverity, const char* where, const char* text, void* context)
    {
        static_cast<CapturedLog*>(context)->lines.push_back(std::string(where) + ": " + text);
    }
    CapturedLog() { previous = LogSetSink(Sink, this); }
    ~CapturedLog() { LogSetSink(previous.sink, previous.context); }
};
