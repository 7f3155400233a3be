#pragma once
// Input as the cut-scene and movie code read it.

#include <cstdint>

// 1 when any key or mouse button was pressed in this frame; the key and
// button states are then cleared so that the press acts only once.
int32_t IsAnyKeyPressed();
