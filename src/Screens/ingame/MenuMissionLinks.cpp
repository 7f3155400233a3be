/*
 * Gives each mission call a harmless default, so the menus can call through g_MissionCalls without
 * testing for null.
 */
#include "Screens/ingame/MenuMissionLinks.h"

#include <cstdio>

namespace
{
int32_t One()
{
    return 1;
}
int32_t Zero()
{
    return 0;
}
void DefaultSaveName(char* out, int32_t size)
{
    if (out && size > 0)
        std::snprintf(out, size_t(size), "%s", "Save");
}
} // namespace

MissionCalls g_MissionCalls = {One, Zero, Zero, Zero, Zero, DefaultSaveName, Zero, Zero};
