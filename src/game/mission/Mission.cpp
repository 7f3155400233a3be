/*
 * Keeps the state of the mission being played and turns what happens in the level into completed
 * objectives and, at the end, a change of screen. Two sets of objectives work side by side: the
 * CMissionObjective list is what the player sees, while the ObjectiveDescription table in
 * g_pLevelInformation holds the conditions and actions, joined to the list by objectiveId. The
 * checks walk the active descriptions and hand those fulfilled to CompleteObjective, whose action
 * may activate or deactivate others, arm a failure or end the mission. SetState records the
 * outcome, CheckMissionEnd later picks the screen for it, and LeaveMissionEnd stores results or
 * moves on. The checks need g_pLevelInformation to be set, and most objective work is skipped
 * while a cut-scene runs.
 */
#include "game/mission/Mission.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/DifficultySettings.h"
#include "game/GameCalls.h"
#include "game/GameOptions.h"
#include "game/GameServices.h"
#include "game/LocalSide.h"
#include "game/mission/LevelInformation.h"
#include "game/player/HudPanels.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"
#include "world/env/Environment.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t OBJECTIVE_TEXT_MS = 5000;
// The interface bank's objective sound.
constexpr SoundEventId OBJECTIVE_CHIME = 3284;
constexpr int32_t DEATH_MESSAGE_MS = 3000;
constexpr uint32_t DEATH_MESSAGE_TEXT = 0x011E1E03u;
constexpr float EVACUATION_RANGE = 1000.0f;
constexpr int32_t SOLDIER = 1;
constexpr int32_t SCREEN_FAILURE = 22;
constexpr int32_t SCREEN_SUCCESS = 23;
constexpr int32_t SCREEN_ADVANCE_CAMPAIGN = 41;
constexpr int32_t SCREEN_SOLDIER_REVIEW = 21;
constexpr int32_t SCREEN_QUIT_QUESTION = 39;
constexpr int32_t SCREEN_IN_GAME = 19;

// The screens during which a finished mission waits before its end screens.
constexpr int32_t MISSION_END_WAIT_SCREENS[] = {7,  9,  14, 15, 21, 22, 23, 24, 26, 27, 28, 29,
                                                31, 33, 34, 35, 36, 37, 38, 41, 48, 50, 52, 53};

// A position of exactly (0, 0, 0) stands for an empty marker slot, so the world's origin itself
// cannot be held as a marker.
bool IsZero(const FVEC3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

bool InCutScene()
{
    return missionCutSceneRuns() != 0;
}

CHLO* FindHLO(int32_t id)
{
    return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
}

// An id that names no object is no destroyed object: it never completes a
// condition by itself.
float HealthOf(int32_t id)
{
    CHLO* object = FindHLO(id);
    return object ? g_MissionWorldCalls.health(object) : 1.0f;
}

// The text of an objective event shown over the game.
void ShowObjectiveText(uint32_t textId)
{
    // 0xFFFFFFFF is the id for no text; a description without a message passes through here
    // silently.
    if (textId == 0xFFFFFFFFu || !g_pScreenEffects || !g_pLocale)
        return;
    g_pScreenEffects->ShowMessage(g_pLocale->GetString(textId), OBJECTIVE_TEXT_MS);
}

// Listed as done, no longer guiding the pointer.
void MarkObjectiveDone(CMission& mission, uint8_t id)
{
    if (CMissionObjective* objective = mission.FindObjective(id))
    {
        objective->flags |= CMissionObjective::FLAG_COMPLETED;
        objective->flags &= uint8_t(~CMissionObjective::FLAG_GUIDING);
    }
}

// Calls the function for the active soldiers of the local side until it answers false. With no
// object manager or a negative side it calls nothing, so a caller's starting value then stands as
// the result. The link is read after the call, so the function must not take the soldier out of
// the list.
template <class F> void ForEachLocalSoldier(F function)
{
    if (!g_pHLOManager || int8_t(LocalSide) < 0)
        return;
    for (CHLO* soldier = g_pHLOManager->GetFirstActive(LocalSide, SOLDIER); soldier; soldier = soldier->next)
        if (!function(soldier))
            return;
}

int32_t IsWithinRange(const FVEC3& a, const FVEC3& b, float range)
{
    // Comparing squares spares the square root; a distance of exactly the range counts as within
    // it.
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz <= range * range ? 1 : 0;
}

int32_t ListedIdAt(const ObjectiveDescription& d, uint32_t n)
{
    return d.hloIds[n];
}

int32_t FirstRegion(const ObjectiveDescription& d)
{
    // An empty region list gives -1, which callers must test before asking isInRegion.
    return d.regionCount ? d.regions[0] : -1;
}

// Calls f(index, description) for every active description of the level
// until f answers false.
template <class F> void ForEachActiveDescription(F f)
{
    // Status and count are read afresh at each step because f may complete, activate or deactivate
    // descriptions. If completing 2 activates 5, this same walk still visits 5; if it activates 1,
    // the walk has already passed it and 1 waits for another check, unless ActivateObjective
    // checks at once.
    CLevelInformation& info = *g_pLevelInformation;
    for (uint32_t i = 0; i < info.GetObjectiveCount(); ++i)
    {
        ObjectiveDescription& d = *info.GetObjective(int32_t(i));
        if (d.status == OBJECTIVE_STATUS_ACTIVE && !f(int32_t(i), d))
            return;
    }
}
} // namespace

// The entries are matched to the struct's fields by position. isReallyDead and isMoving have the
// same signature, so swapping them would compile without a word.
MissionWorldCalls g_MissionWorldCalls = {
    [](CHLO*) { return 1.0f; }, [](CHLO*) { return 0; },           [](CHLO*, int32_t) { return 0; },
    [](CHLO*) { return 0; },    [](int32_t, FVEC3*) { return 0; }, [] { return 0; },
};

int32_t missionCutSceneRuns()
{
    // Bit 0 of the environment's flags marks the cut-scene; with no environment none runs.
    return g_pEnvironment && (g_pEnvironment->m_EnvFlags & 1u) ? 1 : 0;
}

CMission* g_pMission = nullptr;
int32_t g_ReturnToMainMenu = 0;

uint32_t missionTitleText(int32_t mission)
{
    static constexpr uint32_t TITLES[MISSION_COUNT] = {0xA90BE3A7u, 0xD01FBB72u, 0x81F82BEBu, 0xEC959718u,
                                                       0xBD720781u, 0xC4665F54u, 0x9581CFCDu, 0x72D0812Du,
                                                       0x233711B4u, 0xBCE4C9B0u};
    return mission >= 0 && mission < MISSION_COUNT ? TITLES[mission] : 0;
}

// -- Mission objectives ------------------------------------------------------

void CMissionObjective::AddOwner(int32_t textId)
{
    // Slot 0 belongs to the title set by AddObjective, so owners take the first free slot of 1 to
    // 3; with all three taken the id is dropped.
    for (int32_t n = 1; n < 4; ++n)
        if (textIds[n] == -1)
        {
            textIds[n] = textId;
            return;
        }
}

int32_t CMissionObjective::GetTextId(int32_t n) const
{
    return n >= 0 && n < 4 ? textIds[n] : -1;
}

void CMissionObjective::AddPositionMarker(const FVEC3& position)
{
    for (FVEC3& slot : markerPositions)
        if (IsZero(slot))
        {
            slot = position;
            return;
        }
}

// The match is exact on all three floats, so the caller must pass the very value it added. One
// slot is emptied per call, even if the position was added twice.
void CMissionObjective::RemovePositionMarker(const FVEC3& position)
{
    for (int32_t n = 0; n < MARKER_COUNT; ++n)
    {
        FVEC3& slot = markerPositions[n];
        if (slot.x == position.x && slot.y == position.y && slot.z == position.z)
        {
            slot = FVEC3(0.0f, 0.0f, 0.0f);
            // The slot is already empty here, so the step cannot settle on it again; if no other
            // marker is live, currentMarker stays where it is.
            if (n == currentMarker)
                NextMarker();
            return;
        }
    }
}

// A slot is free for a unit when it holds neither a position nor a unit. The pointer is kept
// without ownership and dereferenced later, so the unit has to outlive its marker.
void CMissionObjective::AddUnitMarker(CHLO* unit)
{
    for (int32_t n = 0; n < MARKER_COUNT; ++n)
        if (IsZero(markerPositions[n]) && !markerUnits[n])
        {
            markerUnits[n] = unit;
            return;
        }
}

void CMissionObjective::RemoveUnitMarker(int32_t hloId)
{
    for (int32_t n = 0; n < MARKER_COUNT; ++n)
        if (IsZero(markerPositions[n]) && markerUnits[n] && markerUnits[n]->GetId() == hloId)
        {
            markerUnits[n] = nullptr;
            return;
        }
}

void CMissionObjective::ClearMarkers()
{
    for (FVEC3& slot : markerPositions)
        slot = FVEC3(0.0f, 0.0f, 0.0f);
    currentMarker = 0;
}

// A fixed position is live as long as it is set and takes precedence over a unit in the same slot;
// a unit is live while its health is above zero.
int32_t CMissionObjective::IsLiveMarker(int32_t n) const
{
    if (!IsZero(markerPositions[n]))
        return 1;
    return markerUnits[n] && g_MissionWorldCalls.health(markerUnits[n]) > 0.0f ? 1 : 0;
}

// Walks the ring of slots to the next live marker and answers 1, or goes once round, leaves
// currentMarker alone and answers 0. The current slot itself is not tested.
int32_t CMissionObjective::StepMarker(int32_t direction)
{
    int32_t n = currentMarker;
    for (;;)
    {
        // Adding MARKER_COUNT keeps the left side of the remainder from going negative: from slot
        // 0 with direction -1 it is (0 - 1 + 12) % 12 = 11.
        n = (n + direction + MARKER_COUNT) % MARKER_COUNT;
        if (n == currentMarker)
            return 0;
        if (IsLiveMarker(n))
        {
            currentMarker = uint8_t(n);
            return 1;
        }
    }
}

int32_t CMissionObjective::NextMarker()
{
    return StepMarker(1);
}

int32_t CMissionObjective::PrevMarker()
{
    return StepMarker(-1);
}

// Answers the zero position for an index out of range, an empty slot or a dead unit, so callers
// read zero as nothing to point at.
void CMissionObjective::GetMarkerPos(int32_t n, FVEC3* out) const
{
    *out = FVEC3(0.0f, 0.0f, 0.0f);
    if (n < 0 || n >= MARKER_COUNT)
        return;
    *out = markerPositions[n];
    CHLO* unit = markerUnits[n];
    if (IsZero(*out) && unit && g_MissionWorldCalls.health(unit) > 0.0f)
        *out = unit->GetPosition();
}

void CMissionObjective::GetCurrentMarkerPos(FVEC3* out)
{
    // The position is taken before the step. When the current unit has died, this call still
    // answers zero and the following one gives the marker stepped to.
    GetMarkerPos(currentMarker, out);
    CHLO* unit = markerUnits[currentMarker];
    if (IsZero(markerPositions[currentMarker]) && unit && g_MissionWorldCalls.health(unit) <= 0.0f)
        NextMarker();
}

// -- The mission -------------------------------------------------------------

CMission::CMission()
{
    // Reset ends by loading the profile's tallies, so the records are cleared after it to start
    // blank. Virtual calls made in a constructor reach CMission's own versions, so a derived class
    // has to reset its own state itself.
    Reset();
    ClearSquadRecords();
}

CMission::~CMission()
{
    ClearOutObjectives();
}

// The squad records, profile id, save allowance, level keys and m_SingleMission are not cleared
// here, which is how they last from one mission to the next.
void CMission::Reset()
{
    m_LevelIndex = -1;
    m_State = MISSION_RUNNING;
    m_RunningTitleTextId = m_EndTitleTextId = 0;
    m_StartTime = 0;
    std::memset(m_LevelName, 0, sizeof(m_LevelName));
    std::memset(m_SecondName, 0, sizeof(m_SecondName));
    m_BonusPoints = 0;
    std::memset(m_AwardThresholds, 0, sizeof(m_AwardThresholds));
    m_PromotionEnabled = m_PromotionMinScore = 0;
    m_ExperienceCap = 0;
    m_Replay = 0;
    m_SavedFlag = 0;
    m_SavesMade = 0;
    ClearOutObjectives();
    for (uint32_t& id : m_TextIds)
        id = 0xFFFFFFFFu;
    LoadProfileTallies();
}

void CMission::Shutdown()
{
    ClearOutObjectives();
}

void CMission::SetState(int32_t state)
{
    g_GameCalls.setPlayerControl(1);
    // A mission ended as completed again (a script ending it on more than one
    // frame) banks its squad's results once: a second collection would count
    // the mission and add its bonus twice.
    const bool completes = state == MISSION_STATE_COMPLETED && m_State != MISSION_STATE_COMPLETED;
    // Set before the results are collected, so whatever the collection asks already sees a
    // completed mission: at level index 3 GetProgress answers 4.
    m_State = state;
    if (completes)
    {
        CollectSquadResults();
        m_SingleMission = 0;
    }
}

// Kinds 0 to 2 overwrite their own slot. Kind 3 is a list that takes the first free slot of 3 to
// 8, so a seventh text of that kind is dropped.
void CMission::SetTextId(uint32_t id, int32_t kind)
{
    if (kind >= 0 && kind <= 2)
        m_TextIds[kind] = id;
    else if (kind == 3)
        for (int32_t n = 3; n < TEXT_ID_COUNT; ++n)
            if (m_TextIds[n] == 0xFFFFFFFFu)
            {
                m_TextIds[n] = id;
                return;
            }
}

// The index is the slot itself, and the kind just limits its range: kinds 0 to 2 reach slots 0 to
// 2, kind 3 reaches slots 3 to 8. GetText(3, 0) therefore answers null, as does an unset slot.
const char16_t* CMission::GetText(int32_t kind, int32_t index) const
{
    int32_t slot = -1;
    if (kind >= 0 && kind <= 2 && index >= 0 && index <= 2)
        slot = index;
    else if (kind == 3 && index >= 3 && index < TEXT_ID_COUNT)
        slot = index;
    if (slot < 0 || m_TextIds[slot] == 0xFFFFFFFFu || !g_pLocale)
        return nullptr;
    return g_pLocale->GetString(m_TextIds[slot]);
}

void CMission::SetPromotionRule(uint32_t enabled, uint32_t minScore)
{
    m_PromotionEnabled = enabled;
    m_PromotionMinScore = minScore;
}

void CMission::SetAwardThreshold(uint32_t value, int32_t n)
{
    if (n >= 0 && n < AWARD_COUNT)
        m_AwardThresholds[n] = value;
}

uint8_t CMission::GetSavesLeft() const
{
    // Without a level script, or with the cheat on, the answer is a constant 1 however many saves
    // were made.
    if (!g_GameCalls.levelScriptBound() || getCheatOption1())
        return 1;
    const int32_t difficulty = getDifficultyLevel();
    // Keeps the index inside the four allowances; a difficulty outside 0 to 3 allows no saves.
    if (difficulty >= 4 || difficulty < 0)
        return 0;
    // Worked out in signed numbers so that more saves than allowed gives 0: with 2 allowed and 3
    // made, left is -1, which as a uint8_t would read 255.
    const int32_t left = int32_t(m_SaveAllowance[difficulty]) - int32_t(m_SavesMade);
    return uint8_t(left > 0 ? left : 0);
}

void CMission::ClearSquadRecords()
{
    for (SquadMemberRecord& record : m_Squad)
    {
        // The defaults that are not zero are put back after the wipe. Occupied looks at none of
        // these three fields, so a cleared record counts as free.
        std::memset(&record, 0, sizeof(record));
        record.rank = 1;
        record.health = -1.0f;
        record.currentSlot = -1;
    }
}

// Ids count up from 0 in the order of adding. The answer 255 means failure, and FindObjective
// turns it into null.
uint8_t CMission::AddObjective(int32_t titleTextId)
{
    TrackedPtr<CMissionObjective> made =
        TrackedNew<CMissionObjective>("CMission::AddObjective", MEMCAT_DEFAULT);
    if (!made)
    {
        LogError("CMission::AddObjective", "Add Mission Objective:Out of memory");
        return 255;
    }
    // Ownership passes to the list here; ClearOutObjectives frees the objective with the matching
    // TrackedDelete.
    CMissionObjective* objective = made.release();
    objective->id = m_ObjectiveCount++;
    objective->textIds[0] = titleTextId;
    // Appended at the end because the list's order matters: a saved game gives the flags back by
    // list position.
    CMissionObjective** tail = &m_Objectives;
    while (*tail)
        tail = &(*tail)->next;
    *tail = objective;
    return objective->id;
}

void CMission::ClearOutObjectives()
{
    while (CMissionObjective* objective = m_Objectives)
    {
        // The head is moved on before the delete, since next lives inside the object being freed.
        m_Objectives = objective->next;
        TrackedDelete("CMission::ClearOutObjectives", objective);
    }
    m_ObjectiveCount = 0;
}

CMissionObjective* CMission::FindObjective(uint8_t id)
{
    // Ids of 128 and above name no objective, which catches AddObjective's 255.
    if (id & 0x80)
        return nullptr;
    for (CMissionObjective* objective = m_Objectives; objective; objective = objective->next)
        if (objective->id == id)
            return objective;
    return nullptr;
}

// -- Objective descriptions ---------------------------------------------------

void CMission::ActivateObjective(int32_t i)
{
    ObjectiveDescription* d = g_pLevelInformation->GetObjective(i);
    if (InCutScene() || !d || d->status != OBJECTIVE_STATUS_INACTIVE)
        return;
    ShowObjectiveText(d->activationTextId);
    d->status = OBJECTIVE_STATUS_ACTIVE;
    if (CMissionObjective* objective = FindObjective(d->objectiveId))
        objective->flags |= CMissionObjective::FLAG_LISTED | CMissionObjective::FLAG_GUIDING;
    // These conditions may have come true before the objective was active, so they are tested
    // straight away. CheckObjectives may complete this or another description and lead back here;
    // that ends because a completed description is not activated again.
    const int32_t c = d->condition;
    if (c == ALL_HLOS_DESTROYED || c == ANY_HLO_DESTROYED || c == ANY_HLO_ZERO_LIFE ||
        c == ONE_PLAYER_GRUNT_DEAD_OR_ALL_UNCONSCIOUS)
        CheckObjectives();
}

// Runs a description's completion once: status, message, sound, list entry, script event,
// collectors, then its own action.
void CMission::CompleteObjective(int32_t i)
{
    ObjectiveDescription* d = g_pLevelInformation->GetObjective(i);
    // Once an objective has armed the mission's failure, nothing more
    // completes; the mission's own time limit does not stop the objectives.
    if (InCutScene() || !d || g_pLevelInformation->objectiveFailureArmed ||
        d->status == OBJECTIVE_STATUS_COMPLETED)
        return;
    // Set before anything else is called, because the script event and the collector check can
    // lead back into this method. The test above then turns a second completion away, and
    // collectors already count this one.
    d->status = OBJECTIVE_STATUS_COMPLETED;
    ShowObjectiveText(d->completionTextId);
    if (g_pSoundManager && g_HudSheets.sounds)
        g_pSoundManager->PlayEvent2D(g_HudSheets.sounds, OBJECTIVE_CHIME, 0);
    MarkObjectiveDone(*this, d->objectiveId);
    int32_t args[1] = {i};
    if (g_GameCalls.levelScriptBound())
        g_GameCalls.levelEvent(GAMEEVENT_OBJECTIVE_COMPLETED, args);
    // Comes before this objective's own action, so a collector that this completion fulfils runs
    // its action first.
    CheckCollectorObjectives();
    switch (d->action)
    {
    // With a level script bound the script receives the event and the state is left unchanged
    // here; without one the mission is completed directly.
    case MISSION_COMPLETE:
        if (g_GameCalls.levelScriptBound())
            g_GameCalls.levelEvent(GAMEEVENT_MISSION_COMPLETE, nullptr);
        else
            SetState(MISSION_STATE_COMPLETED);
        break;
    case MISSION_FAILED:
        // The mission does not fail at this point: a deadline is armed, and the flag set after it
        // makes CompleteObjective refuse further completions.
        g_pLevelInformation->ArmFailureDeadline(uint32_t(d->actionValue));
        g_pLevelInformation->objectiveFailureArmed = 1;
        break;
    case ACTIVATE_OBJECTIVE:
        if (d->target != -1)
            ActivateObjective(d->target);
        break;
    case DEACTIVATE_OBJECTIVE:
        if (d->target != -1)
        {
            // The description goes back to inactive, yet its entry in the list is shown as done.
            // The entry is marked even when the target was not active.
            DeactivateObjective(d->target);
            if (ObjectiveDescription* target = g_pLevelInformation->GetObjective(d->target))
                MarkObjectiveDone(*this, target->objectiveId);
        }
        break;
    default:
        break;
    }
}

void CMission::DeactivateObjective(int32_t i)
{
    ObjectiveDescription* d = g_pLevelInformation->GetObjective(i);
    if (!InCutScene() && d && d->status == OBJECTIVE_STATUS_ACTIVE)
        d->status = OBJECTIVE_STATUS_INACTIVE;
}

// Completes the descriptions that wait for others. CompleteObjective calls this again, so a
// collector that lists another collector follows in the same call. An empty list counts as all
// completed.
void CMission::CheckCollectorObjectives()
{
    if (InCutScene())
        return;
    ForEachActiveDescription(
        [this](int32_t i, ObjectiveDescription& d)
        {
            if (d.condition != COLLECTER)
                return true;
            bool all = true;
            for (uint32_t n = 0; n < d.descriptionCount && all; ++n)
            {
                // A listed description that does not exist has not completed.
                const ObjectiveDescription* listed = g_pLevelInformation->GetObjective(d.descriptions[n]);
                all = listed && listed->status == OBJECTIVE_STATUS_COMPLETED;
            }
            if (all)
                CompleteObjective(i);
            return true;
        });
}

// Pickups by units of other sides are ignored. The walk stops at the first match, so when two
// active descriptions list the same item, one pickup completes the earlier one and leaves the
// other active.
void CMission::OnItemPickedUp(int32_t unitId, int32_t id)
{
    CHLO* unit = FindHLO(unitId);
    if (InCutScene() || !unit || unit->side != uint32_t(LocalSide))
        return;
    ForEachActiveDescription(
        [this, id](int32_t i, ObjectiveDescription& d)
        {
            if (d.condition != ANY_PLAYER_HLO_HAS_PICKED_UP_ITEM)
                return true;
            for (uint32_t n = 0; n < d.hloIdCount; ++n)
                if (d.hloIds[n] == id)
                {
                    CompleteObjective(i);
                    return false;
                }
            return true;
        });
}

// Tests the conditions about loss and death; descriptions with area, item or collector conditions
// pass through untouched.
void CMission::CheckObjectives()
{
    if (InCutScene())
        return;
    CLevelInformation& info = *g_pLevelInformation;
    ForEachActiveDescription(
        [&](int32_t i, ObjectiveDescription& d)
        {
            bool complete = false;
            switch (d.condition)
            {
            case ALL_HLOS_DESTROYED:
            {
                // Starts true and is disproved by the first id that still stands, so an empty list
                // completes.
                complete = true;
                for (uint32_t n = 0; n < d.hloIdCount && complete; ++n)
                {
                    const int32_t id = ListedIdAt(d, n);
                    CHLO* object = FindHLO(id);
                    const bool dead = HealthOf(id) <= 0.0f;
                    // A unit that is missing or inactive counts as gone if it belongs to a spawn
                    // group that is no longer live. A missing object needs this path, since
                    // HealthOf gives it 1. While its group is live, even a unit at zero health
                    // holds the objective back.
                    const bool despawned = (!object || !object->IsActive()) && info.IsUnitInSpawnGroup(id) &&
                                           !info.IsUnitInLiveSpawnGroup(id);
                    if (info.IsUnitInLiveSpawnGroup(id) || !(dead || despawned))
                        complete = false;
                }
                break;
            }
            case ANY_HLO_DESTROYED:
            // Both conditions share one test: a listed object at zero health or below that is not
            // in a live spawn group.
            case ANY_HLO_ZERO_LIFE:
                for (uint32_t n = 0; n < d.hloIdCount && !complete; ++n)
                {
                    const int32_t id = ListedIdAt(d, n);
                    complete = HealthOf(id) <= 0.0f && !info.IsUnitInLiveSpawnGroup(id);
                }
                break;
            // One soldier who is really dead decides it at once. Otherwise it needs nobody with
            // health left: healths of 0, 0 and 40 do not complete it, 0, 0 and 0 do. With no
            // active soldier, nobody is healthy either.
            case ONE_PLAYER_GRUNT_DEAD_OR_ALL_UNCONSCIOUS:
            {
                bool anyHealthy = false;
                ForEachLocalSoldier(
                    [&](CHLO* soldier)
                    {
                        if (g_MissionWorldCalls.isReallyDead(soldier))
                        {
                            complete = true;
                            if (g_pScreenEffects && g_pLocale)
                                g_pScreenEffects->ShowMessage(g_pLocale->GetString(DEATH_MESSAGE_TEXT),
                                                              DEATH_MESSAGE_MS);
                            return false;
                        }
                        if (g_MissionWorldCalls.health(soldier) > 0.0f)
                            anyHealthy = true;
                        return true;
                    });
                complete = complete || !anyHealthy;
                break;
            }
            default:
                break;
            }
            if (complete)
                CompleteObjective(i);
            return true;
        });
}

void CMission::CheckAreaObjectives()
{
    CLevelInformation& info = *g_pLevelInformation;
    // Any failure deadline stops the area checks, including one not armed by an objective.
    // CheckObjectives has no such test and relies on CompleteObjective, which looks at
    // objectiveFailureArmed.
    if (InCutScene() || info.failureDeadline != 0)
        return;
    ForEachActiveDescription(
        [&](int32_t i, ObjectiveDescription& d)
        {
            bool complete = false;
            const int32_t region = FirstRegion(d);
            switch (d.condition)
            {
            // Needs every active soldier above zero health, then one listed object that is active
            // and standing still with the soldiers gathered round it. The objects are tried in
            // turn, and the first that has them all in range completes it.
            case EVACUATE_ALL_ALIVE_PLAYERS_TO_UNIT:
            {
                bool anyHurt = false;
                ForEachLocalSoldier(
                    [&](CHLO* soldier)
                    {
                        anyHurt = g_MissionWorldCalls.health(soldier) <= 0.0f;
                        return !anyHurt;
                    });
                if (anyHurt)
                    break;
                for (uint32_t n = 0; n < d.hloIdCount && !complete; ++n)
                {
                    CHLO* object = FindHLO(ListedIdAt(d, n));
                    if (!object || !object->IsActive() || g_MissionWorldCalls.isMoving(object))
                        continue;
                    const FVEC3 point = object->GetPosition();
                    bool all = true;
                    ForEachLocalSoldier(
                        [&](CHLO* soldier)
                        {
                            if (!g_MissionWorldCalls.isReallyDead(soldier) &&
                                !IsWithinRange(soldier->GetPosition(), point, EVACUATION_RANGE))
                                all = false;
                            return all;
                        });
                    complete = all;
                }
                break;
            }
            // The two conditions differ in the last test alone. With two living objects and one of
            // them in the region, allIn is false and anyIn true, so just the ANY_HLO form
            // completes. With an empty list allIn stays true and anyIn false, so just the other
            // form does.
            case ALL_HLOS_ALIVE_AND_IN_REGION:
            case ALL_HLOS_ALIVE_AND_ANY_HLO_IN_REGION:
            {
                // Conditions over an empty region list name no region: nothing is in it.
                if (region < 0)
                    break;
                bool allAlive = true, allIn = true, anyIn = false;
                for (uint32_t n = 0; n < d.hloIdCount; ++n)
                {
                    CHLO* object = FindHLO(ListedIdAt(d, n));
                    const bool alive = object && g_MissionWorldCalls.health(object) > 0.0f;
                    const bool in = object && g_MissionWorldCalls.isInRegion(object, region);
                    allAlive = allAlive && alive;
                    allIn = allIn && in;
                    anyIn = anyIn || in;
                }
                complete = allAlive && (d.condition == ALL_HLOS_ALIVE_AND_IN_REGION ? allIn : anyIn);
                break;
            }
            // Here the whole region list counts, not its first entry alone: one living soldier in
            // any of the regions is enough.
            case ANY_ALIVE_PLAYER_HLO_IN_REGION:
                ForEachLocalSoldier(
                    [&](CHLO* soldier)
                    {
                        if (g_MissionWorldCalls.health(soldier) > 0.0f)
                            for (uint32_t r = 0; r < d.regionCount && !complete; ++r)
                                complete = g_MissionWorldCalls.isInRegion(soldier, d.regions[r]) != 0;
                        return !complete;
                    });
                break;
            case ALL_ALIVE_PLAYER_HLOS_IN_REGION:
                // The living soldiers, every one of them, stand in it: a
                // fallen soldier holds nobody back.
                if (region < 0)
                    break;
                // Remains true if there is no active soldier to test.
                complete = true;
                // The flag is overwritten for each soldier, so the walk has to stop at the first
                // false answer; going on would let a later soldier hide it.
                ForEachLocalSoldier(
                    [&](CHLO* soldier)
                    {
                        complete = g_MissionWorldCalls.health(soldier) <= 0.0f ||
                                   g_MissionWorldCalls.isInRegion(soldier, region);
                        return complete;
                    });
                break;
            default:
                break;
            }
            if (complete)
                CompleteObjective(i);
            return true;
        });
}

// -- Level and mission end -----------------------------------------------------

void CMission::BindLevel(const char* levelName)
{
    if (m_SingleMission)
        ClearSquadRecords();
    else if (m_LevelIndex <= 9 && g_pHLOManager && int8_t(LocalSide) >= 0)
    {
        for (CHLO* soldier = g_pHLOManager->GetFirstActive(LocalSide, SOLDIER); soldier;)
        {
            // Read before the restore, so the walk goes on correctly even if the restore changes
            // the soldier's link.
            CHLO* next = soldier->next;
            RestoreSquadMember(soldier);
            soldier = next;
        }
        for (CHLO* soldier = g_pHLOManager->GetFirstInactive(LocalSide, SOLDIER); soldier;
             soldier = soldier->next)
            RestoreSquadMember(soldier);
    }
    // On the soldier review screen the name already held is kept. A longer name is cut to 34
    // characters and its terminator.
    if (g_CurrentScreenId != SCREEN_SOLDIER_REVIEW)
        std::snprintf(m_LevelName, sizeof(m_LevelName), "%s", levelName ? levelName : "");
    m_StartTime = g_pGameClock ? g_pGameClock->m_Time : 0;
}

// Can be called after each screen update: screens 22, 23 and 41, which it leads to, are themselves
// in the wait list, so it does not ask again once one of them is up.
void CMission::CheckMissionEnd()
{
    if (m_State == MISSION_RUNNING)
        return;
    for (int32_t screen : MISSION_END_WAIT_SCREENS)
        if (g_CurrentScreenId == screen)
            return;
    if (m_State == MISSION_STATE_FAILED)
    {
        if (g_pSoundManager)
            g_pSoundManager->StopAllEffects();
        g_GameCalls.goToScreen(SCREEN_FAILURE);
        return;
    }
    // Levels past the campaign's ten go to the advance screen unless a bound script answers the
    // training query with something other than 0; then they take the success path below. The
    // script is asked only if one is bound.
    if (m_LevelIndex > 9 &&
        (!g_GameCalls.levelScriptBound() || g_GameCalls.levelEvent(GAMEEVENT_QUERY_TRAINING, nullptr) == 0))
        g_GameCalls.goToScreen(SCREEN_ADVANCE_CAMPAIGN);
    else if (g_CurrentScreenId != SCREEN_QUIT_QUESTION && g_PreviousScreenId != SCREEN_QUIT_QUESTION)
        g_GameCalls.goToScreen(SCREEN_SUCCESS);
}

// The two uses are separate calls. A nonzero toProfile stores the squad's results and returns with
// the mission untouched; the campaign moves on in a call with 0.
void CMission::LeaveMissionEnd(int32_t toProfile)
{
    if (toProfile)
    {
        SnapshotSquadExperience();
        StoreProfileTallies();
        return;
    }
    g_GameCalls.goToScreen(SCREEN_IN_GAME);
    // Comes before Reset, which puts the level index back to -1 and the state to running; anything
    // that needs the finished mission's values has to run ahead of it.
    g_pMissionSequence->Advance();
    Reset();
}
