// The threats a unit tracks (three at most): how each is found in the view
// cone, re-checked and dropped, how the awareness of each grows while he
// looks at it, and which one he engages.

#include "Tessaro3/Core/EngineClocks.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"

#include <algorithm>
#include <cmath>

namespace
{
// Seen: the unit's sighting time is stamped (its hunt stays fresh while it
// keeps an enemy in sight), and the enemy it hunts as its target is sought
// next where he was seen last (its search point follows him while he is in
// sight).
void NoteTargetSeen(CHLOUnit& unit, CHLO* enemy)
{
    unit.targetSeenTime = HLOGameTime();
    if (enemy == unit.target && IsSideHostile(unit.side, enemy->side) &&
        (unit.behaviour == BEHAVIOUR_HUNT_ENEMY || unit.behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY))
        unit.SetSearchPoint(enemy->GetPosition());
}

constexpr int32_t EVENT_THREAT_TRACKED = 47;
// How long a soldier who turns on his attacker sees nobody else.
constexpr uint32_t RETALIATION_MS = 1000;
constexpr uint32_t MUSIC_EVENT_THREAT_TRACKED = 0;
constexpr uint32_t RECHECK_INTERVAL_MS = 750;
constexpr int32_t JOINT_HEAD = 21;
// Closer than this a threat is noticed at once.
constexpr float NOTICED_AT_ONCE = 500.0f;
constexpr float HALF_PI = 1.57079633f;
// A search tries at most this many candidates, and casts at most so many rays.
constexpr int32_t MAX_CANDIDATES = 12;
constexpr int32_t MAX_SEARCH_RAYS = 3;
// The joint bits of the sight memo that keep an engaged enemy tracked: the
// hands up to the head.
constexpr uint32_t ENGAGED_MEMO_BITS = 0x3FFFE0;

int32_t IsPlayerControlled(CHLOUnit& unit)
{
    return unit.IsGrunt() && unit.QueryState(1) ? 1 : 0;
}

// Actions in which a soldier is no target: lying dead or dying, carried,
// inside the cut-scene and vehicle-boarding actions.
bool IsUntargetableAction(int32_t action)
{
    return action == 19 || (action >= 21 && action <= 28) || (action >= 36 && action <= 43) || action == 49 ||
           action == 83 || (action >= 88 && action <= 95) || (action >= 98 && action <= 105);
}

float AlertnessFactor(int32_t alertness)
{
    switch (alertness)
    {
    case ALERTNESS_SLEEPING:
        return 0.25f;
    case ALERTNESS_WARY:
        return 2.0f;
    case ALERTNESS_ALARMED:
        return 4.0f;
    default:
        return 1.0f;
    }
}

// How easily a threat is made out: a soldier who keeps still, kneels or
// crawls is harder to see.
float ThreatVisibility(CHLO* threat)
{
    if (!threat->IsGrunt())
        return 1.0f;
    const auto* soldier = static_cast<CHLOGrunt*>(threat);
    float visibility = threat->HasMoved() ? 1.0f : 0.5f;
    if (soldier->stance == STANCE_CRAWL)
        visibility *= 0.33f;
    else if (soldier->stance == STANCE_KNEEL)
        visibility *= 0.5f;
    return visibility;
}

int32_t IsDeadUnit(CHLO* object)
{
    return object && object->IsUnit() && static_cast<CHLOUnit*>(object)->health <= 0.0f ? 1 : 0;
}

int32_t IsLoweredTarget(CHLO* object)
{
    return object && object->type == HLOTYPE_TARGET &&
                   (static_cast<CHLOTarget*>(object)->targetState & TARGET_LOWERED)
               ? 1
               : 0;
}

// A vehicle no unit of the side takes for a threat: one without a crew of a
// side hostile to it (a parked vehicle of the local side among them).
int32_t IsNoTargetForSide(CHLO* object, int32_t side)
{
    return object && object->type == HLOTYPE_VEHICLE && !static_cast<CHLOVehicle*>(object)->IsHostileTo(side)
               ? 1
               : 0;
}

int32_t IsTrainingLevel()
{
    return g_ItemLinks.trainingLevel && g_ItemLinks.trainingLevel() ? 1 : 0;
}
} // namespace

float CHLOUnit::GetAwareness(CHLO* object) const
{
    for (const UnitThreat& threat : threats)
        if (object && threat.object == object)
            return threat.awareness;
    return 0.0f;
}

int32_t CHLOUnit::IsFullyAwareOf(CHLO* object) const
{
    return object && (unitFlags & UNIT_AI_ACTIVE) && IsTrackedThreat(object) && GetAwareness(object) >= 1.0f
               ? 1
               : 0;
}

int32_t CHLOUnit::IsAwareOf(CHLO* object)
{
    if (!object || !(unitFlags & UNIT_AI_ACTIVE) || !IsTrackedThreat(object))
        return 0;
    return GetAwareness(object) >= 1.0f || IsPlayerControlled(*this) ? 1 : 0;
}

int32_t CHLOUnit::MakeFullyAware(CHLO* object)
{
    for (UnitThreat& threat : threats)
        if (object && threat.object == object)
        {
            threat.awareness = std::max(threat.awareness, 1.0f);
            return 1;
        }
    return 0;
}

void CHLOUnit::ForceTarget(CHLO* object, uint32_t durationMs)
{
    if (!object)
        return;
    forcedTarget = object;
    forcedTargetTime = HLOGameTime() + durationMs;
}

void CHLOUnit::RetaliateAgainst(CHLO* attacker)
{
    if (!attacker || attacker == engageTarget || attacker->side == side || forcedTarget)
        return;
    if (!engageTarget)
    {
        if (target != attacker)
            SetTarget(attacker);
        return;
    }
    if (!IsGrunt() || static_cast<CHLOGrunt*>(this)->vehicle || IsPlayerControlled(*this) ||
        (g_ItemLinks.cutSceneRunning && g_ItemLinks.cutSceneRunning()))
        return;
    CHLOWeapon* weapon = GetCurrentWeapon();
    if (!weapon)
        return;
    // He keeps an enemy his weapon suits: any soldier, and a vehicle only
    // with an anti-tank weapon.
    const int32_t antiTank =
        weapon->WeaponClass() == WEAPON_ANTI_TANK || weapon->WeaponClass() == WEAPON_ANTI_TANK_WITH_DELAY;
    if (engageTarget->type != HLOTYPE_VEHICLE || antiTank)
        return;
    ForgetTargets();
    SetTarget(attacker);
    ForceTarget(attacker, RETALIATION_MS);
}

void CHLOUnit::TrackThreat(CHLO* object, int32_t replaceAll)
{
    if (!object || (forcedTarget && object != forcedTarget) || IsTrackedThreat(object))
        return;
    const uint32_t now = HLOGameTime();
    UnitThreat* record = nullptr;
    if (replaceAll)
    {
        for (UnitThreat& threat : threats)
            threat = UnitThreat{};
        record = &threats[0];
    }
    else
        for (UnitThreat& threat : threats)
            if (!threat.object)
            {
                record = &threat;
                break;
            }
    if (record)
    {
        *record = UnitThreat{object, now, now, 0, replaceAll ? 1.0f : 0.0f, 0};
        if (IsOtherSide() && object->IsUnit() && IsPlayerControlled(*static_cast<CHLOUnit*>(object)) &&
            g_pSoundManager)
            g_pSoundManager->musicIntensity.AddEvent(MUSIC_EVENT_THREAT_TRACKED);
    }
    if (object->IsGrunt())
    {
        int32_t args[2] = {GetId(), object->GetId()};
        g_pfnHLOLevelEvent(EVENT_THREAT_TRACKED, args);
    }
}

void CHLOUnit::DropThreat(CHLO* object)
{
    if (!object)
        return;
    for (UnitThreat& threat : threats)
        if (threat.object == object)
            threat = UnitThreat{};
    if (engageTarget == object)
    {
        engageTarget = nullptr;
        if (IsGrunt())
            static_cast<CHLOGrunt*>(this)->ResetAimJoints();
    }
    if (!engageTarget && HasTrackedThreat())
        engageTarget = ChooseTarget();
}

int32_t CHLOUnit::RecheckThreat(UnitThreat& threat)
{
    CHLO* object = threat.object;
    if (!object || IsDeadUnit(object) || !object->IsActive() || !IsSideHostile(side, object->side) ||
        IsNoTargetForSide(object, side) || IsLoweredTarget(object))
        return 0;
    // A tank's gunner lets go of what stands inside the reach of his gun.
    if (object->IsUnit() && IsInsideGunMinRange(object))
        return 0;
    if (!IsGrunt() || !object->IsGrunt())
    {
        if (!CanSee(object, JOINT_HEAD, 1, 1, 0))
            return 0;
        NoteTargetSeen(*this, object);
        return 1;
    }
    // His sight of the enemy he engages is kept fresh by his aim; the memo's
    // bits count only while they are of this enemy.
    const bool aimedSight =
        object == engageTarget && sightMemo.object == object && (sightMemo.mask & ENGAGED_MEMO_BITS);
    if (!aimedSight && object == engageTarget && IsOwnSide())
        return 0;
    if (!aimedSight && !CanSee(object, static_cast<CHLOGrunt*>(this)->aimBone, 1, 1, 0))
        return 0;
    threat.lostCount = 0;
    NoteTargetSeen(*this, object);
    return 1;
}

int32_t CHLOUnit::IsTargetCandidate(CHLO* object, int32_t gunnerCheck)
{
    if (!object || !object->IsGrunt())
        return 0;
    auto* soldier = static_cast<CHLOGrunt*>(object);
    if (soldier->IsCivilian() && !(soldier->GetHumanStats() && soldier->GetHumanStats()->soldierClass == 1))
        return 0;
    if (soldier->health <= 0.0f || IsUntargetableAction(soldier->action) ||
        (soldier->unitFlags & UNIT_SILENT) || IsTrackedThreat(object))
        return 0;
    return gunnerCheck && IsInsideGunMinRange(object) ? 0 : 1;
}

int32_t CHLOUnit::SearchSoldierThreats(int32_t wanted, int32_t have)
{
    if (have >= wanted || !g_pHLOManager)
        return have;
    float yaw;
    float cone;
    GetViewCone(&yaw, &cone);
    const FVEC3 position = GetPosition();

    CHLO* candidates[MAX_CANDIDATES];
    int32_t count = 0;
    for (int32_t other = 0; other < HLO_SIDE_COUNT && count < MAX_CANDIDATES; other++)
    {
        if (other == side || !IsSideHostile(side, other))
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(other, HLOTYPE_GRUNT);
             object && count < MAX_CANDIDATES; object = object->next)
            if (IsTargetCandidate(object, 0) && IsInViewCone(position, yaw, object->GetPosition(), cone))
                candidates[count++] = object;
    }
    if (!count)
        return have;
    // The cursor walks the candidates found now: it never points past them.
    if (searchCursor < 0 || searchCursor >= count)
        searchCursor = 0;
    const int32_t joint = IsGrunt() ? static_cast<CHLOGrunt*>(this)->aimBone : JOINT_HEAD;
    int32_t rays = 0;
    for (int32_t tried = 0; tried < count && have < wanted && rays < MAX_SEARCH_RAYS; tried++)
    {
        CHLO* candidate = candidates[searchCursor];
        searchCursor = searchCursor + 1 >= count ? 0 : searchCursor + 1;
        // Only a test that reaches the ray counts against the search.
        if (!CanSee(candidate, joint, 0, 1, 0))
            continue;
        rays++;
        if (CanSee(candidate, joint, 1, 1, 0))
        {
            TrackThreat(candidate, 0);
            NoteTargetSeen(*this, candidate);
            have++;
        }
    }
    return have;
}

int32_t CHLOUnit::SearchVehicleThreats(int32_t wanted, int32_t have)
{
    if (!g_pHLOManager)
        return have;
    CHLO* ridden = IsGrunt() ? static_cast<CHLOGrunt*>(this)->vehicle : nullptr;
    for (int32_t other = 0; other < HLO_SIDE_COUNT && have < wanted; other++)
        for (CHLO* object = g_pHLOManager->GetFirstActive(other, HLOTYPE_VEHICLE); object && have < wanted;
             object = object->next)
        {
            if (!object->IsUnit() || object == ridden || object == this)
                continue;
            auto* vehicle = static_cast<CHLOVehicle*>(object);
            // Animals are no threat; a vehicle placed without the threat
            // switch is never sought.
            if (vehicle->health <= 0.0f || vehicle->GetPropulsion() == PROPULSION_GOAT ||
                IsTrackedThreat(vehicle) || !(vehicle->GetFlags() & HLOFLAG_20) ||
                !vehicle->IsHostileTo(side))
                continue;
            if (CanSee(vehicle, JOINT_HEAD, 1, 1, 0))
            {
                TrackThreat(vehicle, 0);
                NoteTargetSeen(*this, vehicle);
                have++;
            }
        }
    return have;
}

int32_t CHLOUnit::SearchTargetThreats(int32_t wanted, int32_t have)
{
    if (!g_pHLOManager)
        return have;
    for (int32_t other = 0; other < HLO_SIDE_COUNT && have < wanted; other++)
        for (CHLO* object = g_pHLOManager->GetFirstActive(other, HLOTYPE_TARGET); object && have < wanted;
             object = object->next)
            if (object->type == HLOTYPE_TARGET && !IsLoweredTarget(object) && !IsTrackedThreat(object) &&
                CanSee(object, JOINT_HEAD, 1, 1, 0))
            {
                TrackThreat(object, 0);
                have++;
            }
    return have;
}

CHLO* CHLOUnit::ChooseTarget()
{
    if (CHLOGrunt* leader = GetLeader())
        for (const UnitThreat& threat : threats)
            if (threat.object && threat.object->IsGrunt() &&
                static_cast<CHLOUnit*>(threat.object)->engageTarget == leader)
                return threat.object;

    const int32_t playerControlled = IsPlayerControlled(*this);
    const int32_t playerPick = playerControlled && (unitFlags2 & UNIT2_PLAYER_PICK);
    const int32_t prefersVehicles = (unitFlags2 & UNIT2_ANTI_VEHICLE) ? 1 : 0;
    CHLO* enemy = engageTarget;
    int32_t keep = 1;
    int32_t civilianPick = 0;
    if (enemy && enemy->type == HLOTYPE_VEHICLE && !prefersVehicles)
        keep = 0;
    if (enemy && enemy->IsGrunt())
    {
        if (prefersVehicles && !playerPick)
            keep = 0;
        if (static_cast<CHLOGrunt*>(enemy)->IsCivilian() && playerPick)
        {
            keep = 0;
            civilianPick = 1;
        }
    }
    // A dead enemy is never kept: a living threat takes his place.
    if ((playerPick || IsOtherSide()) && keep && IsTrackedThreat(enemy) && !IsDeadUnit(enemy))
        return enemy;

    if (prefersVehicles)
        for (const UnitThreat& threat : threats)
            if (threat.object && threat.object->type == HLOTYPE_VEHICLE)
                return threat.object;
    if (civilianPick)
        for (const UnitThreat& threat : threats)
            if (threat.object &&
                !(threat.object->IsGrunt() && static_cast<CHLOGrunt*>(threat.object)->IsCivilian()))
                return threat.object;

    CHLO* best = nullptr;
    float bestBearing = 0.0f;
    for (const UnitThreat& threat : threats)
    {
        CHLO* object = threat.object;
        if (!object)
            continue;
        const float bearing = std::fabs(GetBearingTo(object));
        bool replace;
        if (!object->IsUnit())
            replace = !best || bearing < bestBearing;
        else
        {
            const bool alive = !IsDeadUnit(object);
            const bool bestAlive = best && !IsDeadUnit(best);
            replace = !best || (!bestAlive && alive) ||
                      (best->type == HLOTYPE_VEHICLE && !prefersVehicles && object->IsGrunt()) ||
                      (bearing < bestBearing && (alive || !bestAlive));
        }
        if (replace)
        {
            best = object;
            bestBearing = bearing;
        }
    }
    return best;
}

void CHLOUnit::UpdateThreats()
{
    const uint32_t now = HLOGameTime();
    lastThreatUpdateTime = now;
    if (forcedTarget && forcedTargetTime < now)
        forcedTarget = nullptr;

    int32_t wanted = 1;
    if (IsOwnSide() && engageTarget && IsGrunt())
        wanted = IsPlayerControlled(*this) ? 3 : 2;

    for (UnitThreat& threat : threats)
        if (threat.object && now - threat.lastCheckTime > RECHECK_INTERVAL_MS)
        {
            if (RecheckThreat(threat))
                threat.lastCheckTime = now;
            else
            {
                if (IsFullyAwareOf(threat.object) && !IsPlayerControlled(*this))
                    threat.lostCount++;
                threat = UnitThreat{};
            }
        }

    int32_t have = 0;
    for (const UnitThreat& threat : threats)
        have += threat.object ? 1 : 0;
    // A unit that hunts vehicles looks for them first.
    if (unitFlags2 & UNIT2_ANTI_VEHICLE)
    {
        have = SearchVehicleThreats(wanted, have);
        have = SearchSoldierThreats(wanted, have);
    }
    else
    {
        have = SearchSoldierThreats(wanted, have);
        have = SearchVehicleThreats(wanted, have);
    }
    if (IsTrainingLevel())
        have = SearchTargetThreats(wanted, have);

    CHLO* choice = nullptr;
    if (have)
    {
        threatHeldTime = now;
        choice = ChooseTarget();
    }
    if (engageTarget && !choice)
    {
        if (!IsPlayerControlled(*this))
            SetAimPoint(FVEC3(0.0f, 0.0f, 0.0f));
        if (IsGrunt())
            static_cast<CHLOGrunt*>(this)->ResetAimJoints();
    }
    SetEngageTarget(choice);
}

void CHLOUnit::UpdateAttention()
{
    const float dt = GameFrameDelta();
    const float viewDistance = GetViewDistance();
    const FVEC3 position = GetPosition();
    for (UnitThreat& threat : threats)
    {
        CHLO* object = threat.object;
        if (!object)
            continue;
        if (IsOwnSide() && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags2 |= UNIT2_SPOTTED;
        if (threat.awareness >= 1.0f)
            threat.awareness += IsOwnSide() ? 2.0f * dt : dt;
        else
        {
            const float d = Length(object->GetPosition() - position);
            if (d < NOTICED_AT_ONCE)
                threat.awareness = 1.0f;
            else
            {
                // A unit that sees nothing far makes out a far threat only
                // slowly, never not at all.
                const float reach = viewDistance > 0.0f ? std::min(d, viewDistance) / viewDistance : 1.0f;
                float gain = (IsOwnSide() ? 2.0f : 1.0f) * dt *
                             std::max(0.1f, 1.0f - std::sin(reach * HALF_PI)) * AlertnessFactor(alertness);
                if (IsOtherSide())
                {
                    gain *= ThreatVisibility(object);
                    if (g_WeaponLinks.difficultyFactor)
                        gain *= g_WeaponLinks.difficultyFactor(4);
                }
                if (object == target)
                    gain *= 4.0f;
                threat.awareness += gain;
            }
        }
        if (!threat.fullyAwareTime && threat.awareness >= 1.0f)
            threat.fullyAwareTime = HLOGameTime();
    }
}
