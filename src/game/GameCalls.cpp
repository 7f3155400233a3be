/*
 * Fills the table of upward calls with harmless defaults, matched by position, so the entries must
 * keep the field order of GameUpwardCalls.
 */
#include "game/GameCalls.h"

GameUpwardCalls g_GameCalls = {
    [] { return 0; },
    [](int32_t) {},
    [] {},
    [] { return 0; },
    [](int32_t, int32_t*) { return 0; },
    [](int32_t) {},
    [] { return 0; },
    [](int32_t) { return 0; },
    [](int32_t) { return 0; },
    [](int32_t) {},
    [] {},
};
