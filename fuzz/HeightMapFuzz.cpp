// Height maps (".hmp"): the input is read as a file's bytes; what is accepted
// is used end to end (every height read, segments traced across the grid).

#include "world/env/HeightMap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHeightMap map;
    const FVEC3 worldMin(-1000.0f, -1000.0f, -1000.0f), worldMax(1000.0f, 1000.0f, 1000.0f);
    if (!map.LoadFromMemory("fuzz.hmp", data, uint32_t(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), worldMin,
                            worldMax))
        return 0;
    volatile int32_t sum = 0;
    for (uint32_t j = 0; j < map.GetDepth(); ++j)
        for (uint32_t i = 0; i < map.GetWidth(); ++i)
            sum = sum + map.CellHeight(int32_t(i), int32_t(j));
    const float span = 100.0f * float(map.GetWidth() + map.GetDepth());
    FVEC3 out;
    map.TraceSegment(out, FVEC3(-1500.0f, 400.0f, -1200.0f),
                     FVEC3(-1000.0f + span, -400.0f, -1000.0f + span));
    map.TraceSegment(out, FVEC3(0.0f, -30000.0f, 0.0f), FVEC3(0.0f, 30000.0f, 5.0e8f));
    map.TraceSegment(out, FVEC3(3.0e9f, 0.0f, -3.0e9f), FVEC3(-3.0e9f, 0.0f, 3.0e9f));
    sum = sum + int32_t(out.y);
    return 0;
}
