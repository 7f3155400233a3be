/*
 * Compile-time names for some of the soldier's action numbers; the values are typed in by hand, so
 * a renumbering of the rules must be repeated here, and numbers skipped between them have no name
 * in this header.
 */
#pragma once
// The soldier's actions the tests name, as the movement state rules number
// them.

#include <cstdint>

constexpr int32_t ACTION_PATROL_STANCE = 0;
constexpr int32_t ACTION_STANCE = 2;
constexpr int32_t ACTION_STANCE_LOOP = 3;
constexpr int32_t ACTION_TURN_LEFT = 5;
constexpr int32_t ACTION_TURN_RIGHT = 6;
constexpr int32_t ACTION_KNIFE_ATTACK = 48;
constexpr int32_t ACTION_KNIFE_KILL = 49;
constexpr int32_t ACTION_DRIVE = 58;
constexpr int32_t ACTION_GUNNER = 61;
constexpr int32_t ACTION_GUNNER_SLOW = 62;
constexpr int32_t ACTION_PASSENGER = 63;
constexpr int32_t ACTION_EMBARKING = 70;
constexpr int32_t ACTION_DISEMBARKING = 71;
constexpr int32_t ACTION_SCRIPTED = 72;
constexpr int32_t ACTION_DEFUSE_NUKE = 113;
constexpr int32_t ACTION_KICK_DOOR = 135;
