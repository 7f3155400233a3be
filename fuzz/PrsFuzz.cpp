// The text animation (".prs"): header, bounds sections and joint track blocks;
// every kept track is then sampled across the animation's frames.

#include "Tessaro3/Base/Log.h"
#include "anim/Anim.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once, on the first input, so the sink and connector names are set before any parse.
    static bool s_ready = []
    {
        LogSetSink(Quiet, nullptr);
        animSetConnectorNameTable(g_GameConnectorNames);
        return true;
    }();
    (void)s_ready;
    // The input is const and has no terminator, so the parser gets a writable, terminated copy.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    CAnim anim;
    if (!anim.ParseText(text.data(), "fuzz.prs"))
        return 0;
    _MATRIX m;
    POSROTKEY key;
    volatile float sum = 0.0f;
    // Times fall between frames and run past the count: with m_FrameCount 10 the last is 10.5. The
    // cap of 64 bounds the work when the count is huge.
    for (const CPRSAnim& t : anim.m_Tracks)
        for (int32_t f = 0; f <= anim.m_FrameCount && f < 64; ++f)
            if (t.Sample(float(f) + 0.5f, f & 1, m, &key))
                sum = sum + key.position.x;
    for (int32_t f = 0; f < 4; ++f)
        if (const FrameBounds* b = anim.GetBounds(f))
            sum = sum + b->sphere.radius;
    CAnim copy;
    const std::vector<uint8_t> bytes = anim.EncodeBinary();
    // Whatever the text reader accepts must encode to bytes the binary reader takes; only track
    // counts are compared, not keys.
    if (!copy.ParseBinary(bytes.data(), bytes.size(), "fuzz.prb") || copy.m_TrackCount != anim.m_TrackCount)
        __builtin_trap();
    return 0;
}
