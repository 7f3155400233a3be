// The unit base: construction, health and hits, side flags, alertness,
// engagement ranges, aim angles, waypoints and the base pose.

#include "units/HLOUnit.h"

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cmath>

// Holds the state units share: health, alertness, targets, move destination, aim angles and the
// flags that follow from a unit's side. The constructor clears the fields, then fills them from
// the placement and stat record and keeps start values that ResetToStart later puts back. Hits,
// healing and alarm are told to the level script through g_pfnHLOLevelEvent, with units named by
// id. Update only runs out two timers and counts calls. In this table side 1 is hostile to sides 0
// and 2 and they to it, while 0 and 2 leave each other alone.
uint16_t SideRelation[8][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
};
int32_t g_UnitsMayChangeStance = 1;
UnitGameOptions g_UnitOptions;
CWaypointManager* g_pWaypointManager = nullptr;

// Reads row a, column b only, so the table must be filled both ways for mutual hostility. A side
// outside 0 to 7, such as -1, is hostile to nobody.
int32_t IsSideHostile(int32_t a, int32_t b)
{
    if (a < 0 || a >= 8 || b < 0 || b >= 8)
        return 0;
    return SideRelation[a][b] ? 1 : 0;
}

namespace
{
constexpr float NO_PLAYER_UNIT_DISTANCE = 10000000.0f;

float Distance(const FVEC3& a, const FVEC3& b)
{
    return Length(FVEC3(a.x - b.x, a.y - b.y, a.z - b.z));
}
} // namespace

int32_t g_UnitStandingSwitch = 1;

// Virtual calls made in here run the versions of this class or its bases, because the derived part
// does not exist yet. A derived class that answers differently has to redo the results in its own
// constructor.
CHLOUnit::CHLOUnit(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLO(placement, statRecord, statNameHash)
{
    g_UnitStandingSwitch = 1;
    // Every word starts cleared; the steps below set what differs.
    health = lastHealthFraction = startHealth = 0.0f;
    startPosition = startRotation = moveDestination = huntPoint = searchPoint = moveStart = FVEC3(0, 0, 0);
    startRegion = nullptr;
    target = pendingTarget = previousPendingTarget = nullptr;
    pendingAnimation = nullptr;
    pendingCount = previousPendingCount = pendingAnimationSet = 0;
    waypointWaitUntil = lastNoiseTime = nextImpactNoiseTime = senseWord = 0;
    moveDistance = 0.0f;
    nearestViewerDistance = 0.0f;
    stayRequested = 0;
    updateCount = fireReactionWord = 0;
    for (UnitThreat& threat : threats)
        threat = UnitThreat{};
    visualRange = defaultVisualRange = 0.0f;
    viewAngle = secondViewValue = 0.0f;
    engageTargetTime = targetSeenTime = targetTime = alertnessFallTime = alertnessRiseTime = 0;
    nextLookTime = playerControlWord = 0;
    headAngles = wantedAim = aim = faceAngles = FVEC3(0, 0, 0);
    stance = 0;
    kindCountA = kindCountB = 0;
    fleeThreshold = 0.0f;
    groundLeaf = nullptr;
    backingDistance = 0.0f;
    basePosition = baseRotation = followOffset = FVEC3(0, 0, 0);
    baseStance = 0;
    behaviour = previousBehaviour = BEHAVIOUR_HOLD_POSITION;
    moveStateTime = behaviourTime = 0;
    maxSpeed = currentSpeed = 0.0f;
    nextWaypointLookTime = 0;
    unarmedEngageRange = 0.0f;
    rangeNarrowing = rangeNarrowingCopy = 0;
    engageRangeStep = 0.0f;
    scriptRouteTime = 0;

    mover.Clear();
    // This switch is global: making any unit turns it back on for all of them.
    g_UnitsMayChangeStance = 1;
    waypoint = startWaypoint = placement.value13;
    startRegion = regionLink;
    moveTargetKind = 0;

    const int32_t kind = statRecord ? static_cast<const StatHead*>(statRecord)->statType : 0;
    // GetMaxHealth knows only human and machine records and gives 0 for a target, so a target gets
    // its 100 here.
    health = kind == STAT_TARGET ? 100.0f : GetMaxHealth();
    startHealth = health;
    player = nullptr;
    startPosition = GetPosition();
    GetRotation(startRotation);

    moveState = previousMoveState = MOVESTATE_HOLD_POSITION;
    // The unit starts at its own destination, which makes the length of its first leg 0.
    SetMoveDestination(startPosition);
    SetInitialState();
    startAlertness = alertness;
    startRequestedAlertness = requestedAlertness;

    mover.m_Gravity = 9.81f;
    nearestPlayerUnitDistance = NO_PLAYER_UNIT_DISTANCE;
    nearestPlayerUnitTime = HLOGameTime();
    const float engageValue = placement.floats20[0];
    // -1000 in the placement means no range given and becomes 0, which ResetEngageTimer takes as
    // "keep the current range". Other values are scaled by 100, so 15 becomes 1500.
    placementEngageRange = engageRange = engageValue == -1000.0f ? 0.0f : engageValue * 100.0f;

    // Must be cleared before RefreshSideFlags, which changes just the immunity and AI bits and
    // leaves the rest as it finds them.
    unitFlags = 0;
    side = placement.bytes[0];
    RefreshSideFlags();
    followPoint = secondFollowPoint = startPosition;
    unitFlags2 = UNIT2_CYCLE_DIRECTION | UNIT2_MODE_CONTROL;
    followOffset = FVEC3(0, 0, 0);
    unitFlags |= UNIT_ON_FOOT;

    lastHitTime = 0;
    lastAttacker = nullptr;
    engageTimer = announcedTime = 0;
    nearestPlayerUnit = nullptr;
    engageTarget = forcedTarget = nullptr;
    forcedTargetTime = 0;
    lastHealthFraction = 1.0f;
    lastDestinationDistance = 0.0f;
    routeRequestResult = -1;
}

CHLOUnit::~CHLOUnit() = default;

// Writes alertness directly instead of through UpdateAlertness, so no rise or fall time is stamped
// and the script hears no alarm.
void CHLOUnit::SetInitialState()
{
    if (IsOwnSide())
    {
        behaviour = previousBehaviour = BEHAVIOUR_HOLD_POSITION;
        alertness = requestedAlertness = ALERTNESS_ALARMED;
    }
    else
    {
        behaviour = previousBehaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
        alertness = requestedAlertness = ALERTNESS_SLEEPING;
    }
}

void CHLOUnit::Update()
{
    const uint32_t now = HLOGameTime();
    // Zero stands for "not waiting", so an expired wait goes back to it.
    if (waypointWaitUntil && now > waypointWaitUntil)
        waypointWaitUntil = 0;
    // The announcement lasts 60000 ms: made at 5000, it is dropped by the first update after
    // 65000. The unsigned difference stays right when the clock wraps.
    if ((unitFlags2 & UNIT2_ANNOUNCED) && now - announcedTime > 60000)
    {
        unitFlags2 &= ~UNIT2_ANNOUNCED;
        announcedTime = 0;
    }
    ++updateCount;
}

void CHLOUnit::SetActive(int32_t flag)
{
    CHLO::SetActive(flag);
    // A woken mover takes one full step to find its floor again.
    if (flag)
        mover.m_StillnessCounter = 2;
}

void CHLOUnit::OnWorldChanged()
{
    mover.m_Flags |= MOVER_MODE_CHANGED;
}

// A call during routing is dropped whole: the old waypoint id stays as well as the old
// destination.
void CHLOUnit::SetWaypoint(int32_t waypointId)
{
    if (moveState == MOVESTATE_FOLLOW_ROUTE || moveState == MOVESTATE_ROUTE_SCANNING ||
        moveState == MOVESTATE_WAITING_FOR_ROUTER)
        return;
    // The placement names its waypoint before the level's waypoints are
    // read: a waypoint the manager does not hold gives no destination yet.
    waypoint = waypointId;
    if (waypointId == -1 || !g_pWaypointManager || !g_pWaypointManager->GetWaypoint(waypointId))
    {
        moveTargetKind = 0;
        return;
    }
    SetMoveDestination(g_pWaypointManager->GetPosition(waypointId));
    moveTargetKind = 1;
}

// The statType in the common head decides which record type the pointer is cast to, so it must
// match the real record. No record, no base stats or another kind gives 0.
float CHLOUnit::GetMaxHealth() const
{
    const auto* head = static_cast<const StatHead*>(stat);
    if (!head)
        return 0.0f;
    if (head->statType == STAT_HUMAN)
    {
        const BaseHumanStats* base = static_cast<const HumanStats*>(stat)->baseStats;
        return base ? float(base->maxHealth) : 0.0f;
    }
    if (head->statType == STAT_MACHINE)
    {
        const BaseVehicleStats* base = static_cast<const VehicleStats*>(stat)->baseStats;
        return base ? float(base->maxHealth) : 0.0f;
    }
    return 0.0f;
}

void CHLOUnit::SetHealthFraction(float fraction)
{
    // The fraction is used as given and no event is sent: 0.25 of a maximum of 200 sets 50.
    health = GetMaxHealth() * fraction;
}

void CHLOUnit::Heal(float amount)
{
    const float maximum = GetMaxHealth();
    health += amount;
    // Surplus healing is lost: 50 plus 80 with a maximum of 100 ends at 100. The event still goes
    // out, even for a unit that was already at full health.
    if (health > maximum)
        health = maximum;
    if (amount > 0.0f)
    {
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_HEALED, args);
    }
}

// Hits on a dead or immune unit leave no trace: no event, no remembered attacker. Death is not
// acted on here; health merely stops at 0, and the caller has to look at it.
void CHLOUnit::ApplyHit(float amount, CHLO* attacker)
{
    if (health <= 0.0f || (flags & HLOFLAG_NO_DAMAGE) || (unitFlags & UNIT_DAMAGE_IMMUNE))
        return;
    health -= amount;
    // The event goes out before health is cut off at 0, so a handler that reads it during a fatal
    // hit can see a negative value.
    if (amount > 0.0f)
    {
        // The script hears the attacker by its id: an object reference does
        // not fit a 32-bit argument word on this platform.
        int32_t args[2] = {id, attacker ? attacker->GetId() : -1};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_DAMAGED, args);
    }
    // A hit without an attacker keeps the previous attacker and hit time.
    if (attacker)
    {
        lastAttacker = attacker;
        lastHitTime = HLOGameTime();
    }
    if (health <= 0.0f)
        health = 0.0f;
}

void CHLOUnit::ResetToStart()
{
    SetInitialState();
    // The requested level has to be restored first, since UpdateAlertness never goes below it.
    // SetInitialState has just set both levels to the side's defaults, and these two lines replace
    // them.
    requestedAlertness = startRequestedAlertness;
    UpdateAlertness(startAlertness);
    if (instance)
        instance->SetPosition(startPosition, 1);
    SetRotation(startRotation);
    moveDestination = startPosition;
    waypoint = startWaypoint;
    moveTargetKind = 0;
    health = startHealth;
    SyncZoneLink();
    SetActive(1);
    SetZone(startRegion);
    SetRegionLink(startRegion);
}

int32_t CHLOUnit::CanBeDamaged() const
{
    if (flags & HLOFLAG_NO_DAMAGE)
        return 0;
    return (unitFlags & UNIT_DAMAGE_IMMUNE) ? 0 : 1;
}

// Only 1 turns immunity on; any other value clears it. RefreshSideFlags works out the same bit
// anew, so its next call overrides what was set here.
void CHLOUnit::SetDamageImmune(int32_t on)
{
    if (on == 1)
        unitFlags |= UNIT_DAMAGE_IMMUNE;
    else
        unitFlags &= ~UNIT_DAMAGE_IMMUNE;
}

// Derives immunity and AI activity from the side and the game options, so it must run again when
// either changes. With friendlyDamage at 1 nobody is immune. Otherwise the own side and sides not
// hostile to the local one are: with local side 1, a unit of side 3 is immune and one of side 0 is
// not.
void CHLOUnit::RefreshSideFlags()
{
    const int32_t ownSide = IsOwnSide();
    if (g_UnitOptions.friendlyDamage == 1)
        unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    else if (ownSide || !IsSideHostile(side, int8_t(LocalSide)))
        unitFlags |= UNIT_DAMAGE_IMMUNE;
    else
        unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    const int32_t aiOn = ownSide ? g_UnitOptions.ownSideAI : g_UnitOptions.otherSidesAI;
    if (aiOn == 1)
        unitFlags |= UNIT_AI_ACTIVE;
    else
        unitFlags &= ~UNIT_AI_ACTIVE;
}

void CHLOUnit::SetStay(int32_t on)
{
    stayRequested = on ? 1 : 0;
    if (on)
        unitFlags |= UNIT_STAY;
    else
        unitFlags &= ~UNIT_STAY;
}

void CHLOUnit::SetCanAcquireTargets(int32_t on, int32_t forget)
{
    if (on == 1)
        unitFlags |= UNIT_ACQUIRES_TARGETS;
    else
        unitFlags &= ~UNIT_ACQUIRES_TARGETS;
    // Forgetting does not depend on the switch: it also happens when acquiring is turned on.
    if (forget)
        ForgetTargets();
}

void CHLOUnit::SetTargetsIgnored(int32_t on)
{
    if (!on)
    {
        unitFlags &= ~UNIT_TARGETS_IGNORED;
        return;
    }
    unitFlags |= UNIT_TARGETS_IGNORED;
    if (type == HLOTYPE_GRUNT)
        ForgetTargets();
}

// Only the lowest bit of the argument counts: 3 sets the flag, 2 clears it.
void CHLOUnit::SetAntiVehicle(int32_t on)
{
    unitFlags2 = (unitFlags2 & ~UNIT2_ANTI_VEHICLE) | ((on & 1) ? uint32_t(UNIT2_ANTI_VEHICLE) : 0u);
}

// Keeps the pending target and count as the previous ones before clearing them. A second call in a
// row overwrites those with null and 0.
void CHLOUnit::ClearPendingAndThreats()
{
    previousPendingTarget = pendingTarget;
    previousPendingCount = pendingCount;
    pendingTarget = nullptr;
    pendingCount = 0;
    ClearThreats();
}

void CHLOUnit::ClearThreats()
{
    for (UnitThreat& threat : threats)
        threat = UnitThreat{};
}

// Leaves the current target in place; that one is changed through SetTarget.
void CHLOUnit::ForgetTargets()
{
    ClearPendingAndThreats();
    ResetEngageTimer();
}

// Also records where the leg starts and its straight length, which HasReachedDestination needs to
// notice an overshoot.
void CHLOUnit::SetMoveDestination(const FVEC3& point)
{
    moveDestination = point;
    moveStart = GetPosition();
    lastDestinationDistance = 0.0f;
    moveDistance = Distance(moveDestination, moveStart);
}

int32_t CHLOUnit::HasReachedDestination(float radius) const
{
    const FVEC3 position = GetPosition();
    if (Distance(position, moveDestination) < radius)
        return 1;
    // Catches a unit that ran past the point without coming within the radius. On a leg of 500 it
    // counts as arrived once it is more than 500 from the start, in whatever direction.
    return Distance(position, moveStart) > moveDistance ? 1 : 0;
}

void CHLOUnit::StoreBasePose()
{
    basePosition = GetPosition();
    GetRotation(baseRotation);
    baseStance = stance;
}

void CHLOUnit::SetBaseFacing(const FVEC3& angles, int32_t flag)
{
    baseRotation = angles;
    // Only a waypoint follower that is standing still turns at once; for others the new facing is
    // just stored.
    if (behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS && moveState == MOVESTATE_HOLD_POSITION)
    {
        // The rule's result is not looked at, so the move state changes whether or not the rule
        // applied.
        ApplyStateRule(32);
        previousMoveState = moveState;
        moveStateTime = HLOGameTime();
        moveState = MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION;
    }
    unitFlags2 = (unitFlags2 & ~UNIT2_BASE_FACING_SET) | ((flag & 1) ? uint32_t(UNIT2_BASE_FACING_SET) : 0u);
}

// Sets the floor below which alertness cannot fall. Raising it lifts the unit at once; lowering it
// leaves the present level until the next UpdateAlertness.
void CHLOUnit::SetAlertnessLevel(int32_t level)
{
    requestedAlertness = level;
    if (alertness < level)
        UpdateAlertness(level);
}

void CHLOUnit::UpdateAlertness(int32_t level)
{
    // With a requested level of 2, a call with 0 is treated as 2.
    if (level < requestedAlertness)
        level = requestedAlertness;
    if (level == alertness)
        return;
    if (level > alertness)
        alertnessRiseTime = HLOGameTime();
    else
        alertnessFallTime = HLOGameTime();
    alertness = level;
    // Reached only on a change, so a unit that stays alarmed reports once. Units of the local side
    // do not report.
    if (level == ALERTNESS_ALARMED && side != LocalSide)
    {
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_ALARMED, args);
    }
}

// Returns 0 when the target is refused and 1 when it stands, including when it was the target
// already. Null drops the target, but it too is refused while the unit cannot fight.
int32_t CHLOUnit::SetTarget(CHLO* newTarget)
{
    // Vehicles are exempt from the same-side check.
    if (newTarget && newTarget->type != HLOTYPE_VEHICLE && newTarget->side == side)
        return 0;
    if (!CanFight())
        return 0;
    if (newTarget && type == HLOTYPE_GRUNT && QueryState(1))
        return 0;
    // Naming the same target again keeps its original targetTime and any search point.
    if (newTarget != target)
    {
        unitFlags2 &= ~UNIT2_SEARCH_POINT;
        searchPoint = FVEC3(0, 0, 0);
        target = newTarget;
        if (newTarget)
            targetTime = HLOGameTime();
    }
    return 1;
}

void CHLOUnit::ResetEngageTimer()
{
    // An armed unit goes back to its placement range, or keeps its current one if the placement
    // gave none. An unarmed one gets 600.
    engageRange = HoldsItem() ? (placementEngageRange > 0.0f ? placementEngageRange : engageRange) : 600.0f;
    // Set 5 to 15 seconds ahead, in milliseconds of game time, at random so that units do not all
    // fall due together.
    engageTimer = HLOGameTime() + uint32_t(RandomFloatRange(5.0f, 15.0f) * 1000.0f);
}

float CHLOUnit::GetEngageRange()
{
    const float range = HoldsItem() ? engageRange : unarmedEngageRange;
    // 600 is the least range: a stored 450 still gives 600.
    return std::max(range, 600.0f);
}

// Kinds 13 to 18 share one count, 20 and 21 the other; 19 falls between them and gives 0.
int32_t CHLOUnit::GetKindCount(int32_t kind) const
{
    if (kind >= 13 && kind <= 18)
        return kindCountB;
    if (kind == 20 || kind == 21)
        return kindCountA;
    return 0;
}

float CHLOUnit::GetViewAngle() const
{
    // A hunter of another side that has a target but no engage target sees through 180 instead of
    // its own angle.
    const bool hunting = behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY;
    if (side != LocalSide && hunting && !engageTarget && target)
        return 180.0f;
    return viewAngle;
}

void CHLOUnit::ClampAim(FVEC3* angles, float rate)
{
    angles->x = std::clamp(angles->x, -50.0f * rate, 50.0f * rate);
}

void CHLOUnit::SetAimPoint(const FVEC3& angles)
{
    wantedAim = angles;
    ClampAim(&wantedAim, 1.0f);
    wantedAim.y = std::clamp(wantedAim.y, -50.0f, 50.0f);
}

// Moves the current aim and leaves wantedAim alone. Unlike SetAimPoint it limits z too, so
// repeated jolts cannot add up past 50.
void CHLOUnit::JoltAim(const FVEC3& delta)
{
    aim = FVEC3(aim.x + delta.x, aim.y + delta.y, aim.z + delta.z);
    ClampAim(&aim, 1.0f);
    aim.y = std::clamp(aim.y, -50.0f, 50.0f);
    aim.z = std::clamp(aim.z, -50.0f, 50.0f);
}

void CHLOUnit::SetFacePoint(const FVEC3& angles)
{
    faceAngles = angles;
    ClampAim(&faceAngles, (QueryState(1) && stance == 0) ? 0.75f : 1.0f);
    faceAngles.y = std::clamp(faceAngles.y, -50.0f, 50.0f);
}
