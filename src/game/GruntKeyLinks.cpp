/*
 * Links the soldier's key use to the level's key lock list: doors are opened first, then unlocked,
 * both by the ids of key and target. A missing list, key or target does nothing.
 */
#include "game/GruntKeyLinks.h"

#include "game/KeyLockList.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

void InstallGruntKeyLinks()
{
    g_GruntRuleLinks.openDoorsWithKey = [](CHLOGrunt*, CHLOItem* key, CHLO* target)
    {
        if (!g_pKeyLockList || !key || !target)
            return;
        g_pKeyLockList->OpenDoors(key->GetId(), target->GetId());
        g_pKeyLockList->Unlock(key->GetId(), target->GetId());
    };
}
