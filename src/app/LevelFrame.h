#pragma once

#include <cstdint>
// The frame of a running level and the list of the local side's soldiers that
// the world's triggers test.

void LevelFrame();
void RefreshLocalSoldierList();
// Loads and starts the named level; 0 when it cannot (the reason is logged).
int32_t levelInitialise(const char* name);
