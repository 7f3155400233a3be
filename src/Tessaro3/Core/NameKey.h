#pragma once
// Names of instances, object definitions and levels are compared by a 32-bit
// key that ignores letter case.

#include <cstdint>

uint32_t GetNameKey(const char* name);
