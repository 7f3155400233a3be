// The script functions of whole sides (their soldiers' alertness,
// distractions, experience and the hostility between sides), the player's
// side, the saved-game restore state and the level's switches.

#include "Tessaro3/Base/Log.h"
#include "game/GameCalls.h"
#include "game/GameOptions.h"
#include "game/LocalSide.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "script/ScriptFunctionTable.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/SwitchManager.h"
#include "world/env/EnvInstance.h"

#include <cmath>

namespace
{
constexpr int32_t SIDE_TABLE_SIZE = 8;
constexpr float TOP_EXPERIENCE_LEVEL = 9.0f;

// The side a script names when the level has it; a bad one is refused with
// a message.
bool LevelSide(int32_t side, const char* slot)
{
    if (g_pHLOManager && side >= 0 && side < g_pHLOManager->sideCount)
        return true;
    LogWarning(slot, "side %d is not a side of the level", side);
    return false;
}

// Every soldier of the side: its active list, then its inactive list.
template <class F> void ForEverySoldier(int32_t side, F function)
{
    for (CHLO* list : {g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT),
                       g_pHLOManager->GetFirstInactive(side, HLOTYPE_GRUNT)})
        for (CHLO* soldier = list; soldier;)
        {
            CHLO* next = soldier->next;
            function(static_cast<CHLOGrunt*>(soldier));
            soldier = next;
        }
}

CSwitch* ScriptSwitch(uint32_t key, const char* slot)
{
    CSwitch* found = g_pSwitchManager ? g_pSwitchManager->FindSwitch(key) : nullptr;
    if (!found)
        LogWarning(slot, "no switch of the level has the key 0x%08X", unsigned(key));
    return found;
}

// A side pair of the relation table, from the low bytes a script passes;
// one outside the table is refused.
bool RelationSides(int32_t a, int32_t b, int32_t* sideA, int32_t* sideB, const char* slot)
{
    *sideA = a & 0xFF;
    *sideB = b & 0xFF;
    if (*sideA < SIDE_TABLE_SIZE && *sideB < SIDE_TABLE_SIZE)
        return true;
    LogWarning(slot, "sides %d and %d lie outside the %d sides of the relation table", *sideA, *sideB,
               SIDE_TABLE_SIZE);
    return false;
}
} // namespace

extern "C" int32_t Script_GetPlayerSide()
{
    return LocalSide;
}

extern "C" int32_t Script_IsRestoringSavedGame()
{
    return g_GameCalls.restoringSavedGame() ? 1 : 0;
}

extern "C" int32_t Script_IsSkippingOrNoAnims()
{
    return Script_IsRestoringSavedGame() || (g_pMission && g_pMission->m_Replay) ? 1 : 0;
}

// Slot 309: 0 when an active soldier of the side has no health left.
extern "C" int32_t Script_AreAllSideUnitsAlive(int32_t side)
{
    if (!LevelSide(side, "AreAllSideUnitsAlive"))
        return 1;
    for (CHLO* soldier = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); soldier; soldier = soldier->next)
        if (static_cast<CHLOUnit*>(soldier)->health <= 0.0f)
            return 0;
    return 1;
}

extern "C" int32_t Script_IsSideUnitNearPoint(const float* point, int32_t side, float range)
{
    if (!point || !LevelSide(side, "IsSideUnitNearPoint"))
        return 0;
    const FVEC3 centre(point[0], point[1], point[2]);
    for (CHLO* soldier = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); soldier; soldier = soldier->next)
    {
        const FVEC3 d = soldier->GetPosition() - centre;
        if (d.x * d.x + d.y * d.y + d.z * d.z < range * range)
            return 1;
    }
    return 0;
}

extern "C" void Script_SetSideAlertnessLevel(int32_t side, int32_t level)
{
    if (LevelSide(side, "SetSideAlertnessLevel"))
        ForEverySoldier(side, [level](CHLOGrunt* soldier) { soldier->SetAlertnessLevel(level); });
}

extern "C" void Script_SetSideIgnoreDistractions(int32_t side, int32_t on)
{
    if (LevelSide(side, "SetSideIgnoreDistractions"))
        ForEverySoldier(side, [on](CHLOGrunt* soldier) { soldier->SetTargetsIgnored(on); });
}

// Slots 314 and 315: the relation both ways; clearing it applies the
// friendly-damage option to every unit again.
extern "C" void Script_ClearSideRelation(int32_t a, int32_t b)
{
    int32_t sideA, sideB;
    if (!RelationSides(a, b, &sideA, &sideB, "ClearSideRelation"))
        return;
    SideRelation[sideA][sideB] = 0;
    SideRelation[sideB][sideA] = 0;
    setFriendlyDamage(getFriendlyDamage());
}

extern "C" void Script_SetSideRelation(int32_t a, int32_t b)
{
    int32_t sideA, sideB;
    if (!RelationSides(a, b, &sideA, &sideB, "SetSideRelation"))
        return;
    SideRelation[sideA][sideB] = 1;
    SideRelation[sideB][sideA] = 1;
}

// Slot 316: the soldiers whose model is shown; 0.5 added, at most 9. A side
// with none counted answers 0.
extern "C" float Script_GetSideAverageExperience(int32_t side)
{
    if (!LevelSide(side, "GetSideAverageExperience"))
        return 0.0f;
    int32_t sum = 0, count = 0;
    ForEverySoldier(side,
                    [&](CHLOGrunt* soldier)
                    {
                        if (soldier->instance && (soldier->instance->m_Flags & EIFLAG_20000))
                            return;
                        sum += soldier->GetExpLevel();
                        ++count;
                    });
    if (count == 0)
        return 0.0f;
    return std::fmin(float(sum) / float(count) + 0.5f, TOP_EXPERIENCE_LEVEL);
}

extern "C" void Script_AddSideExperiencePoints(int32_t side, int32_t points)
{
    if (LevelSide(side, "AddSideExperiencePoints"))
        ForEverySoldier(side, [points](CHLOGrunt* soldier) { soldier->AddExperiencePoints(points); });
}

// Slot 318: the step is the low byte as a signed number, so -1 lowers a level.
extern "C" void Script_AddSideExperience(int32_t side, int32_t step)
{
    if (!LevelSide(side, "AddSideExperience"))
        return;
    const int32_t levels = int8_t(step & 0xFF);
    ForEverySoldier(side,
                    [levels](CHLOGrunt* soldier)
                    {
                        int32_t level = soldier->GetExpLevel() + levels;
                        soldier->SetExpLevel(level < 0 ? 0 : level > 9 ? 9 : level);
                    });
}

extern "C" void Script_SetSideExperienceLevel(int32_t side, int32_t level)
{
    if (LevelSide(side, "SetSideExperienceLevel"))
        ForEverySoldier(side, [level](CHLOGrunt* soldier) { soldier->SetExpLevel(level); });
}

extern "C" int32_t Script_SideHasUnits(int32_t side)
{
    return LevelSide(side, "SideHasUnits") && g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT) ? 1 : 0;
}

// Slots 338 to 340: the level's switches by the hash of their names.
extern "C" void Script_SetSwitchOn(uint32_t key, int32_t on)
{
    if (CSwitch* found = ScriptSwitch(key, "SetSwitchOn"))
        found->SetOn(on);
}

extern "C" void Script_SetSwitchValue(uint32_t key, int32_t value)
{
    if (CSwitch* found = ScriptSwitch(key, "SetSwitchValue"))
        found->SetValue(value);
}

extern "C" int32_t Script_GetSwitchValue(uint32_t key)
{
    CSwitch* found = ScriptSwitch(key, "GetSwitchValue");
    return found ? found->GetValue() : 0;
}

// Slot 322: each local player's pointing view ends, then his first-person view.
extern "C" void Script_EndPlayersScopeView()
{
    if (!g_pPlayerManager)
        return;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
    {
        CLocalPlayer* player = g_pPlayerManager->GetPlayer(i);
        player->SetScopeView(0);
        player->EndScopeView();
    }
}

// Slots 324 and 325: the fire mode of the weapon the soldier holds, when his
// weapon allows it.
namespace
{
void SetHeldWeaponFireMode(HLOID id, uint32_t mode, const char* slot)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object || !object->IsGrunt())
    {
        LogWarning(slot, "%d is the id of no soldier of the level", int(id));
        return;
    }
    CHLOItem* item = static_cast<CHLOGrunt*>(object)->GetCurrentItem();
    if (item && item->type == HLOTYPE_WEAPON)
        static_cast<CHLOWeapon*>(item)->SetFireMode(mode, 0);
}
} // namespace

extern "C" void Script_GruntSetWeaponFireMode256(HLOID id)
{
    SetHeldWeaponFireMode(id, 256, "GruntSetWeaponFireMode256");
}

extern "C" void Script_GruntSetWeaponFireMode2(HLOID id)
{
    SetHeldWeaponFireMode(id, 2, "GruntSetWeaponFireMode2");
}

// Slot 321: 1 when local player 0's camera is his soldier's head camera.
extern "C" int32_t Script_IsPlayerInHeadCam()
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    return player && player->m_pCamera && player->m_pCamera->m_Mode == PLAYER_CAMERA_HEAD ? 1 : 0;
}

// Slot 323: 1 when the unit local player 0 plays holds a weapon in fire mode 2.
extern "C" int32_t Script_IsPlayerWeaponInMode2()
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    CHLO* unit = player ? player->m_pControlledUnit : nullptr;
    CHLOItem* item = unit && unit->IsUnit() ? static_cast<CHLOUnit*>(unit)->GetCurrentItem() : nullptr;
    return item && item->type == HLOTYPE_WEAPON && static_cast<CHLOWeapon*>(item)->fireMode == 2 ? 1 : 0;
}

// Slot 326: the guard area whose member list holds the object; -1 when none
// does, and for a pointer that is no object of the level.
extern "C" int32_t Script_GetGuardAreaIndex(ScriptObject* handle)
{
    // The pointer is compared with the level's objects before it is read.
    const CHLO* object = nullptr;
    for (int32_t id = 0; handle && g_pHLOManager && id <= g_pHLOManager->topID && !object; ++id)
        if (g_pHLOManager->GetHLOByID(id) == reinterpret_cast<const CHLO*>(handle))
            object = g_pHLOManager->GetHLOByID(id);
    if (!object)
    {
        if (handle)
            LogWarning("GetGuardAreaIndex", "the pointer names no object of the level");
        return -1;
    }
    for (uint32_t area = 0; area < g_pLevelInformation->GetAreaCount(); ++area)
    {
        uint32_t count = 0;
        const AreaMember* members = g_pLevelInformation->GetMembers(area, &count);
        for (uint32_t m = 0; m < count; ++m)
            if (members[m].hloId == object->id)
                return int32_t(area);
    }
    return -1;
}
