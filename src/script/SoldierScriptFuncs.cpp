// The script functions that mark a soldier's body by object ID.

#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

// A dark red mark on the skin round a random vertex of the soldier's body.
// The colouring gives no answer, so neither does the slot (0).
extern "C" int32_t Script_GruntAddBloodSplat(HLOID unit)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    if (object && object->type == HLOTYPE_GRUNT)
        static_cast<CHLOGrunt*>(object)->AddRandomBloodMark();
    return 0;
}
