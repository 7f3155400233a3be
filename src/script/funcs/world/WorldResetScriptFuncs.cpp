// The script functions that look over and reset the world round a scripted
// sequence: the units listed and the view stepped from one to the next,
// particles spread over a region, lights fixed to objects, the sight and
// dust settings, vehicles cleared from a region, soldiers and destroyed
// objects put back as the level began, damageable instances read and hurt,
// features pushed, surface effects thrown and the renderer's shadow values.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"
#include "script/funcs/units/UnitLifeScriptFuncs.h"

#include "Tessaro3/Base/Log.h"
#include "game/Game.h"
#include "game/RegionParticles.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "movie/TimedCallbackRing.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"
#include "render/textures/SurfaceManager.h"
#include "routing/WaypointManager.h"
#include "script/CutSceneControl.h"
#include "script/ScriptWorld.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/TimedEventList.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The unit the view was last stepped to.
uint32_t NextUnitCursor = 0;

constexpr int32_t LISTED_SOLDIERS = 16;
constexpr size_t LIST_TEXT = 256;
// A guard-area member whose entry holds this value is on guard.
constexpr int32_t GUARD_ON_DUTY = 1;
constexpr uint32_t UNIT_MAY_ACQUIRE_TARGETS = 0x400;
// A waypoint's facing points along its pitch; a surface effect is thrown
// at right angles to it.
constexpr float SURFACE_EFFECT_PITCH = 90.0f;

CEnvInstance* AsInstance(ScriptInstance* instance)
{
    return reinterpret_cast<CEnvInstance*>(instance);
}

// A unit the view may be stepped to: alive, and active or on guard.
int32_t IsEligibleUnit(HLOID id)
{
    CHLO* object = g_pHLOManager->IsValidID(id) ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object || !object->IsUnit())
        return 0;
    auto* unit = static_cast<CHLOUnit*>(object);
    int32_t onDuty = 0;
    if (object->type == HLOTYPE_GRUNT && unit->health > 0.0f)
    {
        const AreaMember* entry = FindGuardAreaEntry(unit);
        onDuty = entry && entry->value == GUARD_ON_DUTY;
    }
    if (!onDuty && !object->IsActive())
        return 0;
    return !ScriptUnitIsDead(object);
}

// Every active soldier of the three sides, in side order.
template <class F> void ForEachActiveSoldier(F function)
{
    if (!g_pHLOManager)
        return;
    for (int32_t side = 0; side < HLO_SIDE_COUNT && side < g_pHLOManager->sideCount; ++side)
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT, function);
}
} // namespace

// ---- The units and the view ----

// A debug aid that shows nothing: the ids of the first active soldiers (the
// one the view was last stepped to marked) and the reserved unit slots.
extern "C" int32_t Script_PrintReservedSlots()
{
    char text[LIST_TEXT] = {};
    size_t length = 0;
    int32_t listed = 0;
    auto append = [&](const char* format, int value)
    {
        if (length >= sizeof(text) - 1)
            return;
        const int written = std::snprintf(text + length, sizeof(text) - length, format, value);
        if (written > 0)
            length = std::min(length + size_t(written), sizeof(text) - 1);
    };
    ForEachActiveSoldier(
        [&](CHLO* object)
        {
            if (listed++ >= LISTED_SOLDIERS)
                return;
            append(uint32_t(object->id) == NextUnitCursor ? "%d << " : "%d ", int(object->id));
        });
    append("Reserved slots: %d", int(Script_GetReservedSlots()));
    return int32_t(length);
}

// The cursor walks the ids from the one after it, wrapping past the top id,
// and stops at the first eligible unit or back where it began; every local
// player's camera then follows what it found.
uint32_t ScriptNextUnitCursor()
{
    return NextUnitCursor;
}

extern "C" void Script_UpdateNextUnit()
{
    if (!g_pHLOManager)
        return;
    const uint32_t top = uint32_t(g_pHLOManager->topID > 0 ? g_pHLOManager->topID : 0);
    // The cursor outlives the level it was set in: one past this level's top
    // id would never be met again by the walk, so it starts from the top.
    if (NextUnitCursor > top)
        NextUnitCursor = top;
    const uint32_t stop = NextUnitCursor;
    do
    {
        NextUnitCursor = NextUnitCursor + 1 > top ? 0 : NextUnitCursor + 1;
        if (IsEligibleUnit(HLOID(NextUnitCursor)))
            break;
    } while (NextUnitCursor != stop);
    if (NextUnitCursor == stop && !g_pHLOManager->IsValidID(HLOID(NextUnitCursor)))
        return;
    CHLO* object = g_pHLOManager->GetHLOByID(HLOID(NextUnitCursor));
    if (object && object->IsUnit())
        Script_SetPlayerCameraTarget(HLOID(NextUnitCursor));
}

// ---- Particles, lights, sight and dust ----

extern "C" void Script_RegionParticles(int32_t region, int32_t duration, int32_t count, int32_t type)
{
    if (duration > 0)
        ScheduleRegionParticles(region, uint32_t(duration), count, type, 1, 0);
}

extern "C" int32_t Script_UnitAddLight(HLOID id, int32_t light)
{
    CHLO* object = ScriptLookUpObject("UnitAddLight", id);
    if (!object || !object->instance)
        return -1;
    if (!g_pLights || light < 0 || light > 0xFF || !g_pLights->GetLight(light))
    {
        LogWarning("UnitAddLight", "the level has no light %d", int(light));
        return -1;
    }
    return object->instance->AddLight(uint8_t(light));
}

extern "C" int32_t Script_UnitRemoveLight(HLOID id, int32_t light)
{
    CHLO* object = ScriptLookUpObject("UnitRemoveLight", id);
    if (!object || !object->instance)
        return 0;
    object->instance->RemoveLight(uint8_t(light & 0xFF));
    return 1;
}

extern "C" void Script_SetGlobalValue(float factor)
{
    g_LevelSightFactor = factor;
}

extern "C" void Script_SetDustColour(float red, float green, float blue, float alpha)
{
    DustColour[0] = red;
    DustColour[1] = green;
    DustColour[2] = blue;
    DustColour[3] = alpha;
}

extern "C" void Script_SetRendererValues(float kind1Switch, float kind0Switch, float strength)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetShadowValues(int32_t(kind1Switch), int32_t(kind0Switch), strength);
}

// ---- Timed events ----

// The index of the first barrage in use in the low word, 1 in the high word
// when there is one.
extern "C" int64_t Script_FindActiveTimedEvent()
{
    int32_t slot = 0;
    CTimedEventList* list = g_GameSaveCalls.timedEvents ? g_GameSaveCalls.timedEvents() : nullptr;
    if (!list || !list->FindActive(&slot))
        return 0;
    return int64_t(uint64_t(1) << 32 | uint32_t(slot));
}

// ---- Clearing and resetting ----

// The region's active vehicles are taken out of play (the walk has each
// next vehicle in hand before it moves one to the inactive list).
extern "C" int32_t Script_ApplyToUnitsInRegion(int32_t regionIndex)
{
    const _REGION* region = ScriptLookUpRegion("ApplyToUnitsInRegion", regionIndex);
    if (!region || !g_pHLOManager)
        return 0;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_VEHICLE,
                                       [region](CHLO* object)
                                       {
                                           if (CRegionManager::IsPointInRegion(region, object->GetPosition()))
                                               g_pHLOManager->Deactivate(object);
                                       });
    return 0;
}

// Every soldier on foot, in play or not, goes back to his start with no
// behaviour and no move, takes no targets and lets go of his trigger.
extern "C" void Script_ResetAllSoldiers()
{
    ForEachHLOOfType(HLOTYPE_GRUNT,
                     [](CHLO* object)
                     {
                         auto* soldier = static_cast<CHLOGrunt*>(object);
                         if (soldier->vehicle)
                             return;
                         soldier->ResetToStart();
                         soldier->previousBehaviour = soldier->behaviour;
                         soldier->behaviour = 0;
                         soldier->previousMoveState = soldier->moveState;
                         soldier->moveState = 0;
                         soldier->unitFlags &= ~UNIT_MAY_ACQUIRE_TARGETS;
                         if (CHLOWeapon* weapon = soldier->GetHeldWeapon())
                             weapon->ReleaseTrigger();
                     });
}

extern "C" void Script_ResetDestroyedObjects()
{
    ForEachHLOOfType(HLOTYPE_DESTRUCTIBLE,
                     [](CHLO* object)
                     {
                         auto* destructible = static_cast<CHLODestructible*>(object);
                         if (destructible->health < 1.0f)
                             destructible->Reset();
                     });
}

// The world as a sequence found it: its effects and timed events gone, the
// soldiers and the destroyed objects back at their start, the AI off.
extern "C" void Script_ResetCutSceneWorld()
{
    ClearWorldEffects();
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->Clear();
    Script_ResetAllSoldiers();
    Script_ResetDestroyedObjects();
    Script_DisableAI();
}

// ---- Instances, features and surfaces ----

extern "C" float Script_GetObjectValue(ScriptInstance* instance)
{
    return instance ? AsInstance(instance)->GetArmour() : 0.0f;
}

extern "C" void Script_DamageInstance(ScriptInstance* instance, float amount)
{
    if (instance)
        AsInstance(instance)->Damage(amount, 0);
}

// A feature is pushed along the vector by the value.
extern "C" void Script_FeatureSetTarget(HLOID id, const float* position, int32_t value)
{
    CHLOFeature* feature = ScriptLookUpFeature("FeatureSetTarget", id);
    FVEC3 vector;
    if (feature && ScriptReadPoint("FeatureSetTarget", position, &vector))
        feature->ApplyForce(vector, float(value));
}

extern "C" int32_t Script_SpawnSurfaceEffectAtWaypoint(int32_t waypoint, int32_t surface)
{
    FVEC3 point;
    if (!ScriptLookUpWaypoint("SpawnSurfaceEffectAtWaypoint", waypoint, &point))
        return 0;
    const _SURFACEPROP* record = g_pSurfaceManager ? g_pSurfaceManager->Find(uint32_t(surface)) : nullptr;
    if (!record)
    {
        LogWarning("SpawnSurfaceEffectAtWaypoint", "the level has no surface %d", int(surface & 0x1FF));
        return 0;
    }
    FVEC3 angles = g_pWaypointManager->GetFacing(waypoint);
    angles.x -= SURFACE_EFFECT_PITCH;
    FVEC3 direction;
    DirectionFromAngles(angles, direction);
    record->m_Effect.Spawn(point, direction, 0);
    return 1;
}
