#pragma once
// The profiler overlay: the engine profiler's tree of timed sections with
// their figures, and the frame rate, drawn over the level view in the small
// font. New sections blink for three seconds before they are drawn steadily.

#include <cstdint>

class CProfHop;

// What the overlay reads of an entry's counters: the time of one call in
// microseconds, the call count, the second and third figures, and the
// number of frames the entry has been counted in (entries seen in fewer
// than 20 frames are not shown). An entry's extra word keeps the real time
// it was first shown (0: not yet).
enum ProfileCounter : int32_t
{
    PROFILE_TIME_US = 0,
    PROFILE_CALLS = 1,
    PROFILE_SECOND = 2,
    PROFILE_THIRD = 3,
    PROFILE_FRAMES = 4,
};

// Where the overlay's texts go: each text with its position (x, baseline y).
using ProfilerTextSink = void (*)(const char* text, float x, float y);

// The overlay, drawn with the small font in white.
void drawFrameRate();
// The frame-rate display the level drawing shows at the end of each frame
// (a debug key flips it); switching it off starts the profiler's counts and
// times afresh.
void setFrameRateDisplay(int32_t on);
int32_t isFrameRateDisplayOn();
// The end of the level drawing: the overlay when the display is on.
void drawFrameRateWhenOn();
// The same into a sink of texts.
void drawProfilerOverlay(ProfilerTextSink sink);
// Walks the hop's current entry, its siblings and their children from (x, y)
// at the depth; y moves down one line per line shown.
void ShowPGProf(CProfHop* hop, int32_t x, int32_t* y, int32_t depth, ProfilerTextSink sink);
