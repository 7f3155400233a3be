#pragma once

#include <cstdint>

// The codes of the player's context actions: what ACTION does next to his
// soldier, and the prompt the heads-up display shows for it.
enum : uint32_t
{
    CONTEXT_NONE = 0,
    CONTEXT_LEAVE_LADDER = 2,
    CONTEXT_RELEASE_CHARGE = 3,
    CONTEXT_LEAVE_VEHICLE = 4,
    CONTEXT_SWITCH = 5,
    CONTEXT_CLIMB_LADDER = 6,
    CONTEXT_BOARD = 7,
    CONTEXT_RELOAD = 8,
    CONTEXT_TAKE_ITEMS = 9,  // the partner's items come to the player's soldier
    CONTEXT_GIVE_ITEMS = 10, // the player's soldier gives to the partner
    CONTEXT_MAN_MOUNT = 11,
    CONTEXT_LEAVE_MOUNT = 12,
    CONTEXT_USE_KEY = 13,
    CONTEXT_NO_KEY = 14,
    CONTEXT_CANNOT_PICK_UP = 15,
    CONTEXT_PICK_UP = 16,
    CONTEXT_USE_POINT = 18,
    CONTEXT_WORK_EXPLOSIVE = 19,
    CONTEXT_STOP_WORK = 20,
    CONTEXT_HEAL = 21,
    CONTEXT_VIEW_ITEM = 22, // a radio or designator in the first-person view
    CONTEXT_REPAIR = 23,
    CONTEXT_DEFUSE = 24,
    CONTEXT_STOP_DEFUSING = 25,
};
