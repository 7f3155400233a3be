#pragma once
// Counters of the box tests against instances' collision trees: how many
// instances and polygons the tests since the last reset looked at.

#include <cstdint>

struct BoxTestCounters
{
    int32_t instancesTested = 0;
    int32_t polygonsTested = 0;
};

BoxTestCounters& GetBoxTestCounters();
