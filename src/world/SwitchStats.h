#pragma once
// The switch records of the world, read from their table.

#include <cstdint>

int32_t loadSwitchStats(char* text, int32_t length, int32_t fields);

struct SwitchStats;

// The first record whose name equals the text exactly, or null.
SwitchStats* FindSwitchStats(const char* name);
// Frees the names and the table.
void releaseSwitchStats();
