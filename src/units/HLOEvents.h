#pragma once
// How the high-level objects tell the bound level script of what befalls them
// (a door's state, a feature destroyed, a target hit). The program entry
// installs the sender; without a level script it answers 0.

#include <cstdint>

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
