// The script functions that work doors, pop-up targets and their flag words by
// object ID, and the one that locks an object to a key item.

#include "Tessaro3/Base/Log.h"
#include "game/KeyLockList.h"
#include "script/ScriptFunctionTable.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOTarget.h"

extern "C" void Script_DoorSetOpen(HLOID door, float value)
{
    // The value goes on as the script gave it, with no range check at this level.
    DoorSetOpen(door, value);
}

extern "C" void Script_DoorSetFlags(HLOID door, uint32_t clearMask, uint32_t setMask)
{
    // Both masks have the same type, so swapping them would still compile: the bits to clear come
    // first, then the bits to set.
    DoorSetFlags(door, clearMask, setMask);
}

extern "C" int32_t Script_DoorAddRouterLinks(HLOID door, int32_t markerA, int32_t markerB, int32_t twoWay)
{
    // Marker numbers are cut to 16 bits: -1 arrives as 65535, and 65536 arrives as 0.
    return DoorAddRouterLinks(door, uint16_t(markerA), uint16_t(markerB), twoWay);
}

extern "C" void Script_TargetSetRaised(HLOID target, float value)
{
    TargetSetRaised(target, value);
}

extern "C" void Script_HLOSetFlags(HLOID object, uint32_t clearMask, uint32_t setMask)
{
    HLOSetFlags(object, clearMask, setMask);
}

extern "C" int32_t Script_UnitIsNotFlag2(HLOID object)
{
    return UnitIsNotFlag2(object);
}

extern "C" void Script_DoorOpenAndHold(HLOID door)
{
    DoorOpenAndHold(door);
}

extern "C" void Script_DoorEnableAutoClose(HLOID door)
{
    DoorEnableAutoClose(door);
}

extern "C" void Script_DoorRelease(HLOID door)
{
    DoorRelease(door);
}

extern "C" int32_t Script_DoorIsSliding(HLOID door)
{
    return DoorIsSliding(door);
}

extern "C" void Script_SetAllDoorsStateBits(uint32_t clearMask, uint32_t setMask)
{
    // No id is taken, so a script cannot narrow this call to one door as it can with DoorSetFlags.
    SetAllDoorsStateBits(clearMask, setMask);
}

extern "C" void Script_LinkItemToObject(HLOID item, HLOID object)
{
    // Without a lock list the call does nothing and logs nothing; the warning comes only when a
    // list exists and Add refuses the pair.
    if (g_pKeyLockList && !g_pKeyLockList->Add(item, object, -1))
        LogWarning("LinkItemToObject", "the level's ten item links are taken; item %d is not linked to %d",
                   int(item), int(object));
}
