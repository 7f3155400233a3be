// The script functions that steer units as a level script orders them: a
// soldier's lowest health handed on, the target a script forces on a unit,
// the player's squad held in place, every unit told to stay, and a soldier's
// script timer started.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "game/LocalSide.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <limits>

namespace
{
// A target a script forces stays until the script clears it or the unit
// engages it.
constexpr uint32_t FORCED_UNTIL_CLEARED = std::numeric_limits<uint32_t>::max();
} // namespace

extern "C" void Script_GruntCopyLowestHealth(HLOID from, HLOID to)
{
    CHLOGrunt* source = ScriptLookUpGrunt("GruntCopyLowestHealth", from);
    CHLOGrunt* target = source ? ScriptLookUpGrunt("GruntCopyLowestHealth", to) : nullptr;
    if (target)
        target->lowestHealth = source->lowestHealth;
}

extern "C" ScriptObject* Script_UnitClearForcedTarget(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitClearForcedTarget", id);
    if (!unit)
        return nullptr;
    unit->forcedTarget = nullptr;
    unit->forcedTargetTime = 0;
    return AsScriptObject(unit);
}

extern "C" ScriptObject* Script_UnitSetForcedTarget(HLOID id, HLOID targetId)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetForcedTarget", id);
    CHLO* target = unit ? ScriptLookUpObject("UnitSetForcedTarget", targetId) : nullptr;
    if (!target)
        return nullptr;
    unit->forcedTarget = target;
    unit->forcedTargetTime = FORCED_UNTIL_CLEARED;
    return AsScriptObject(target);
}

// A civilian who may fight keeps his freedom; every other soldier of the
// player's side is held where he stands, armed.
extern "C" void Script_LockPlayerSideUnits()
{
    if (!g_pHLOManager || LocalSide >= g_pHLOManager->sideCount)
        return;
    g_pHLOManager->ForEachActive(LocalSide, HLOTYPE_GRUNT,
                                 [](CHLO* object)
                                 {
                                     auto* soldier = static_cast<CHLOGrunt*>(object);
                                     if (!(soldier->IsCivilian() && soldier->CanFight()))
                                         soldier->SetLocked(1);
                                 });
}

extern "C" void Script_SetAllUnitsStayFlag(int32_t on)
{
    for (uint32_t type : {uint32_t(HLOTYPE_VEHICLE), uint32_t(HLOTYPE_GRUNT)})
        ForEachHLOOfType(type, [on](CHLO* object) { static_cast<CHLOUnit*>(object)->SetStay(on); });
}

extern "C" void Script_GruntStartTimer(HLOID id)
{
    if (CHLOGrunt* soldier = ScriptLookUpGrunt("GruntStartTimer", id))
        soldier->scriptTimer = HLOGameTime();
}
