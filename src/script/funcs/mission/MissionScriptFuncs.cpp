// The script functions of the mission record (level number and keys, the
// mission's end and what it settles, the deadline, the texts), of the level's
// objectives and their map markers, and a few game-wide switches: the pause
// key, a timed pause, the screen switch and the whole-level unit queries.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerManager.h"
#include "movie/MoviePause.h"
#include "movie/TimedCallbackRing.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptLookups.h"
#include "script/ScriptUpwardCalls.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <cmath>

ScriptUpwardCalls g_ScriptUpwardCalls = {
    [] { return int32_t(0); },
    [](int32_t) {},
    [](int32_t) {},
    []() -> CSoundBank* { return nullptr; },
    [] { return int32_t(0); },
};

namespace
{
constexpr int32_t SCREEN_IN_GAME = 19;
constexpr int32_t MUSIC_MISSION_COMPLETED = 24;
constexpr int32_t MUSIC_MISSION_FAILED = 25;

// The objective description a script names by index; a bad one is refused
// with a message.
ObjectiveDescription* ScriptObjective(int32_t index, const char* slot)
{
    ObjectiveDescription* objective =
        g_pLevelInformation ? g_pLevelInformation->GetObjective(index) : nullptr;
    if (!objective)
        LogWarning(slot, "objective %d is not an objective of the level", index);
    return objective;
}

CHLO* ScriptUnit(HLOID id, const char* slot)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object)
        LogWarning(slot, "%d is the id of no object of the level", int(id));
    return object;
}

// The ring's record that ends a timed pause.
void ResumeAfterTimedPause(TimedCallbackRecord*)
{
    PauseGameForMovie(0, PAUSE_KEEP_REAL_CLOCK);
}
} // namespace

extern "C" int32_t Script_SetupGameScreen()
{
    return g_ScriptUpwardCalls.setupGameScreen();
}

// Slot 343: the game clock and the sounds stop as for a cut-scene, and the
// real clock resumes them after the time. A time of 0 would never end, so it
// pauses nothing.
extern "C" void Script_PauseGameForTime(int32_t milliseconds)
{
    if (milliseconds <= 0)
    {
        LogWarning("PauseGameForTime", "a pause of %d ms would never end: the game goes on", milliseconds);
        return;
    }
    if (!g_pTimedCallbackRing)
        return;
    TimedCallbackRequest request{};
    request.callback = ResumeAfterTimedPause;
    request.flags = TCB_PROTECTED | TCB_ONCE | TCB_REAL_CLOCK;
    request.delay = uint32_t(milliseconds);
    if (!g_pTimedCallbackRing->Add(request))
    {
        LogWarning("PauseGameForTime", "no room for the pause's end: the game goes on");
        return;
    }
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
}

// Slot 342: each of the two turns his base facing towards the other.
extern "C" void Script_UnitsFaceEachOther(HLOID a, HLOID b)
{
    CHLO* first = ScriptUnit(a, "UnitsFaceEachOther");
    CHLO* second = ScriptUnit(b, "UnitsFaceEachOther");
    if (!first || !second || !first->IsUnit() || !second->IsUnit())
        return;
    const FVEC3 from = first->GetPosition();
    const FVEC3 to = second->GetPosition();
    const float yaw = std::atan2(to.x - from.x, to.z - from.z) * (180.0f / float(M_PI));
    static_cast<CHLOUnit*>(first)->SetBaseFacing(FVEC3(0.0f, yaw, 0.0f), 1);
    static_cast<CHLOUnit*>(second)->SetBaseFacing(FVEC3(0.0f, AngleAddWrapped(yaw, 180.0f), 0.0f), 1);
}

extern "C" void Script_SetPauseAllowed(int32_t allowed)
{
    if (g_pPlayerManager)
        g_pPlayerManager->m_PauseEnabled = allowed ? 1 : 0;
}

extern "C" int32_t Script_GetUnitCount()
{
    return g_pHLOManager ? g_pHLOManager->topID : 0;
}

// Slot 347: the next object of the unit's own list, round to its first;
// HLOID_NONE for a missing unit (0 is a valid id).
extern "C" int32_t Script_GetNextUnitInList(HLOID id)
{
    CHLO* unit = ScriptUnit(id, "GetNextUnitInList");
    if (!unit)
        return HLOID_NONE;
    if (unit->next)
        return unit->next->id;
    CHLO* first = unit->IsActive() ? g_pHLOManager->GetFirstActive(unit->side, unit->type)
                                   : g_pHLOManager->GetFirstInactive(unit->side, unit->type);
    return first ? first->id : unit->id;
}

extern "C" void Script_setScreenSwitchLocked(int32_t locked)
{
    g_ScriptUpwardCalls.setScreenSwitchLocked(locked);
}

extern "C" void Script_goToScreen(int32_t screen)
{
    g_ScriptUpwardCalls.goToScreen(screen);
}

// Slot 352: flag 0x8 of the environment's flag word, which lets each
// player's view draw its screen effects during play.
extern "C" void Script_SetEnvironmentFlag8(int32_t on)
{
    constexpr uint32_t ENVFLAG_VIEW_EFFECTS = 0x8;
    if (!g_pEnvironment)
        return;
    if (on & 0xFF)
        g_pEnvironment->m_EnvFlags |= ENVFLAG_VIEW_EFFECTS;
    else
        g_pEnvironment->m_EnvFlags &= ~ENVFLAG_VIEW_EFFECTS;
}

extern "C" int32_t Script_GetMissionResult()
{
    return g_pMission ? g_pMission->m_State : 0;
}

// Slot 24: an event of the interface bank through the music player.
extern "C" int32_t Script_PlayMusicCue(int32_t event)
{
    CSoundBank* bank = g_ScriptUpwardCalls.interfaceBank();
    if (!g_pSoundManager || !bank || !g_pSoundManager->HasEvent(bank, SoundEventId(event)))
        return 0;
    g_pSoundManager->PlayMusic(bank, SoundEventId(event), 1);
    return 1;
}

// Slot 355: the mission ends failed (1) or completed (2); the game's
// mission-end check then shows the result screens. No other result has
// screens to lead to, so another one is refused.
extern "C" void Script_EndMission(int32_t result)
{
    if (result != MISSION_STATE_FAILED && result != MISSION_STATE_COMPLETED)
    {
        LogWarning("EndMission", "%d is no mission result (1 failed, 2 completed): the mission goes on",
                   result);
        return;
    }
    if (!g_pMission)
        return;
    g_ScriptUpwardCalls.setScreenSwitchLocked(0);
    g_pMission->SetState(result);
    Script_PlayMusicCue(result == MISSION_STATE_COMPLETED ? MUSIC_MISSION_COMPLETED : MUSIC_MISSION_FAILED);
}

extern "C" void Script_SetLevelNumber(int32_t level)
{
    if (g_pMission)
        g_pMission->m_LevelIndex = level;
}

extern "C" void Script_SetLevelKeys(uint32_t levelKey, uint32_t nextKey)
{
    if (g_pMission)
    {
        g_pMission->m_LevelKey = levelKey;
        g_pMission->m_NextLevelKey = nextKey;
    }
}

extern "C" void Script_AddScore(int32_t points)
{
    if (g_pMission)
        g_pMission->m_BonusPoints += uint32_t(points);
}

extern "C" void Script_SetPromotionRule(int32_t enabled, int32_t minimum)
{
    if (g_pMission)
        g_pMission->SetPromotionRule(uint32_t(enabled), uint32_t(minimum));
}

extern "C" void Script_SetAwardThreshold(int32_t threshold, int32_t award)
{
    if (g_pMission && (award & 0xFF) < CMission::AWARD_COUNT)
        g_pMission->SetAwardThreshold(uint32_t(threshold), award & 0xFF);
}

extern "C" void Script_SetExperienceCap(int32_t cap)
{
    if (g_pMission)
        g_pMission->m_ExperienceCap = uint32_t(cap);
}

// Slots 363 to 372: the level's objective descriptions by index.
extern "C" int32_t Script_ActivateObjective(int32_t index)
{
    ObjectiveDescription* objective = ScriptObjective(index, "ActivateObjective");
    if (!objective || !g_pMission)
        return 0;
    g_pMission->ActivateObjective(index);
    return objective->status == OBJECTIVE_STATUS_ACTIVE ? 1 : 0;
}

extern "C" int32_t Script_IsObjectiveActive(int32_t index)
{
    const ObjectiveDescription* objective = ScriptObjective(index, "IsObjectiveActive");
    return objective && objective->status == OBJECTIVE_STATUS_ACTIVE ? 1 : 0;
}

extern "C" int32_t Script_CompleteObjective(int32_t index)
{
    ObjectiveDescription* objective = ScriptObjective(index, "CompleteObjective");
    if (!objective || !g_pMission)
        return 0;
    g_pMission->CompleteObjective(index);
    return objective->status == OBJECTIVE_STATUS_COMPLETED ? 1 : 0;
}

extern "C" int32_t Script_IsObjectiveCompleted(int32_t index)
{
    const ObjectiveDescription* objective = ScriptObjective(index, "IsObjectiveCompleted");
    return objective && objective->status == OBJECTIVE_STATUS_COMPLETED ? 1 : 0;
}

extern "C" void Script_DeactivateObjective(int32_t index)
{
    if (ScriptObjective(index, "DeactivateObjective") && g_pMission)
        g_pMission->DeactivateObjective(index);
}

extern "C" void Script_RemoveObjectiveUnitMarker(int32_t index, HLOID unit)
{
    if (ScriptObjective(index, "RemoveObjectiveUnitMarker"))
        g_pLevelInformation->ObjectiveRemoveUnitMarker(index, unit);
}

extern "C" void Script_AddObjectivePositionMarker(int32_t index, int32_t waypoint)
{
    const WaypointRecord* point = ScriptWaypoint(waypoint, "AddObjectivePositionMarker");
    if (point && ScriptObjective(index, "AddObjectivePositionMarker"))
        g_pLevelInformation->ObjectiveAddPositionMarker(index, &point->position);
}

extern "C" void Script_RemoveObjectivePositionMarker(int32_t index, int32_t waypoint)
{
    const WaypointRecord* point = ScriptWaypoint(waypoint, "RemoveObjectivePositionMarker");
    if (point && ScriptObjective(index, "RemoveObjectivePositionMarker"))
        g_pLevelInformation->ObjectiveRemovePositionMarker(index, point->position);
}

extern "C" void Script_ClearObjectiveMarkers(int32_t index)
{
    if (ScriptObjective(index, "ClearObjectiveMarkers"))
        g_pLevelInformation->ObjectiveClearMarkers(index);
}

extern "C" void Script_SetObjectiveHidden(int32_t index, int32_t hidden)
{
    if (ScriptObjective(index, "SetObjectiveHidden"))
        g_pLevelInformation->ObjectiveSetHidden(index, hidden);
}

// Slot 373: a deadline already set is kept.
extern "C" void Script_SetMissionDeadline(int32_t milliseconds)
{
    if (g_pLevelInformation)
        g_pLevelInformation->ArmFailureDeadline(uint32_t(milliseconds));
}

extern "C" int32_t Script_SetMissionTextId(int32_t textId, int32_t kind)
{
    if (!g_pMission || kind < 0 || kind > 3)
        return 0;
    g_pMission->SetTextId(uint32_t(textId), kind);
    return 1;
}
