#pragma once
// The side of the local players.

#include <cstdint>

extern uint8_t LocalSide;
