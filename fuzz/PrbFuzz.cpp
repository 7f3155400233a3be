// The binary animation cache (".prb"), parsed field by field; a parsed
// animation is written again and must read back the same.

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
    static bool s_ready = [] { return LogSetSink(Quiet, nullptr), true; }();
    (void)s_ready;
    CAnim anim;
    if (!anim.ParseBinary(data, size, "fuzz.prb"))
        return 0;
    _MATRIX m;
    POSROTKEY key;
    volatile float sum = 0.0f;
    for (const CPRSAnim& t : anim.m_Tracks)
        if (t.Sample(float(anim.m_FrameCount) + 0.25f, 0, m, &key))
            sum = sum + key.rotation.w;
    const std::vector<uint8_t> bytes = anim.EncodeBinary();
    CAnim again;
    if (!again.ParseBinary(bytes.data(), bytes.size(), "again.prb") || again.EncodeBinary() != bytes)
        __builtin_trap();
    return 0;
}
