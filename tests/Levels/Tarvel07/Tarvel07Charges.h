#pragma once
// Mission 7's five charges: the region a soldier works on each from, the
// waypoint he faces there and the light that shows the work left.

#include <cstdint>

struct Tarvel07Charge
{
    int32_t region;
    int32_t waypoint;
    int32_t light;
};
inline constexpr Tarvel07Charge TARVEL07_CHARGES[5] = {
    {13, 98, 4}, {14, 97, 5}, {15, 96, 8}, {16, 95, 7}, {24, 94, 6}};
