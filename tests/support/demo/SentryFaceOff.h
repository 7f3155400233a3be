#pragma once
// Room B's sentry and the player's soldier face each other across room B:
// the player's soldier stands in the open doorway from room A looking east,
// the AI of his squad is off and neither man can be hurt.

#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/soldier/HLOGrunt.h"

inline void FaceTheSentryFromTheDoorway(CHLOGrunt* rifleman, CHLOGrunt* sentry, int32_t door)
{
    g_pAIHandler->SetOwnSideAIFlag(0);
    rifleman->unitFlags |= UNIT_DAMAGE_IMMUNE;
    sentry->unitFlags |= UNIT_DAMAGE_IMMUNE;
    rifleman->instance->SetPosition(FVEC3(900, 0, 500), 1);
    rifleman->SetRotation(FVEC3(0, 90, 0));
    DoorSetOpen(door, 1.0f);
}
