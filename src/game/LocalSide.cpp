/*
 * Holds the one shared side value, 0 until something sets it.
 */
#include "game/LocalSide.h"

uint8_t LocalSide = 0;
