#include "world/SwitchStats.h"

// The world's switch records stand in empty: the table loads as no records and
// every look-up finds none.
int32_t loadSwitchStats(const char*, uint32_t, int32_t)
{
    return 1;
}

SwitchStats* FindSwitchStats(const char*)
{
    return nullptr;
}

void releaseSwitchStats() {}
