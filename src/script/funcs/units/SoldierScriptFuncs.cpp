// The script functions that mark a soldier's body by object ID and clear the
// bodies of the dead from a region.

#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/env/RegionManager.h"

// A dark red mark on the skin round a random vertex of the soldier's body.
// The colouring gives no answer, so neither does the slot (0).
extern "C" int32_t Script_GruntAddBloodSplat(HLOID unit)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    if (object && object->type == HLOTYPE_GRUNT)
        static_cast<CHLOGrunt*>(object)->AddRandomBloodMark();
    return 0;
}

// Puts away the corpses lying in the region of that index; the number put
// away, 0 for an unknown region or with no corpse manager.
extern "C" int32_t Script_RemoveCorpsesInRegion(int32_t regionIndex)
{
    const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(regionIndex) : nullptr;
    CCorpseManager* corpses = g_ImpactLinks.corpseManager ? g_ImpactLinks.corpseManager() : nullptr;
    return region && corpses ? corpses->DeactivateInRegion(region) : 0;
}
