#pragma once
// The soldier's upper-body states the demo tests watch, as the upper-body
// rule file numbers them: at rest, firing, a grenade cooked and thrown, and
// the order gestures.

#include <cstdint>

enum : int32_t
{
    UPPER_NONE = 0,
    UPPER_FIRE = 2,
    UPPER_GRENADE_COOK = 6,
    UPPER_GRENADE_THROW = 7,
    UPPER_SIGNAL_STOP = 11,
    UPPER_SIGNAL_FOLLOW = 13,
};
