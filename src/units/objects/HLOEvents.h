#pragma once
// How the high-level objects tell the bound level script of what befalls them
// (a door's state, a feature destroyed, a target hit). The program entry
// installs the sender; without a level script it answers 0.

#include <cstdint>
#include <cstring>

using HLOLevelEventSender = int32_t (*)(int32_t code, int32_t* args);
extern HLOLevelEventSender g_pfnHLOLevelEvent;

// The level event codes the objects send.
enum : int32_t
{
    HLOEVENT_FEATURE_DESTROYED = 7,
    HLOEVENT_DOOR_STATE = 21,
    HLOEVENT_OBJECT_HIT = 25,
};

enum : int32_t
{
    HLOEVENT_OBJECT_DESTROYED = 5,
    HLOEVENT_QUERY_DESTRUCTION = 99,
};

// The level event codes the units send.
enum : int32_t
{
    HLOEVENT_UNIT_KILLED = 0,
    HLOEVENT_DEAD_UNIT_REMOVED = 1,
    HLOEVENT_UNIT_ALARMED = 4,
    HLOEVENT_UNIT_REACHED_WAYPOINT = 8,
    HLOEVENT_UNIT_WAYPOINTS_ENDED = 9,
    HLOEVENT_UNIT_ARRIVED = 10,
    HLOEVENT_UNIT_HEALED = 11,
    HLOEVENT_UNIT_DAMAGED = 12,
    HLOEVENT_UNIT_LANDED = 67,
    HLOEVENT_QUERY_DEFUSE_DONE = 82,
    HLOEVENT_DEFUSE_ENDED = 83,
};

// The level event codes of the soldier's state rules.
enum : int32_t
{
    HLOEVENT_ANTITANK_DISCARDED = 31,
};

// The level event codes of the soldier's damage.
enum : int32_t
{
    HLOEVENT_QUERY_DAMAGE_FLASH = 97,
};

// A pointer in an event block is laid over two 32-bit words, as the script
// interface's blocks keep pointers pointer-sized (a position the script reads
// during the call).
constexpr int32_t HLOEVENT_POINTER_WORDS = 2;
static_assert(sizeof(void*) <= sizeof(int32_t) * HLOEVENT_POINTER_WORDS);
inline void PutEventPointer(int32_t* words, const void* pointer)
{
    std::memcpy(words, &pointer, sizeof(pointer));
}

// The level event codes of rounds and grenades.
enum : int32_t
{
    HLOEVENT_SMOKE_LANDED = 87,
};
