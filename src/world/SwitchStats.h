#pragma once
// The switch records of the world, read from their table.

#include <cstdint>

int32_t loadSwitchStats(char* text, int32_t length, int32_t fields);
