// The animation event file (".aed"), then the events fired by a layer playing
// the animation through two cycles.

#include "Tessaro3/Base/Log.h"
#include "anim/Anim.h"
#include "anim/AnimLayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    CAnim anim;
    anim.ReadAnimEventsText(text.data());
    anim.m_FrameCount = 10;
    anim.m_FramesPerSecond = 10.0f;
    static int s_fired = 0;
    for (AnimEvent& e : anim.m_Events)
        e.handler = [](AnimEvent*, CAnimInstance*) { ++s_fired; };
    CAnimLayer layer;
    layer.SetAnim(&anim, 0.0f);
    layer.SetLoops(1, 0);
    for (int i = 0; i < 25; ++i)
    {
        int32_t changed = 0;
        layer.Step(0.1f, changed);
        layer.FireEvents(nullptr);
    }
    return 0;
}
