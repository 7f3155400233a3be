#pragma once
// The switch records of "Switches.txt", kept by the world: loaded with the
// other stat tables, found by exact name (the look-up of stat type 19) and
// released with them.

#include <cstdint>

struct SwitchStats;

int32_t loadSwitchStats(const char* text, uint32_t length, int32_t statType);
// The first record whose name equals the text exactly, or null.
SwitchStats* FindSwitchStats(const char* name);
// Frees the names and the table.
void releaseSwitchStats();
