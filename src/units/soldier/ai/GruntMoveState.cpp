// The AI soldier's movement-state step (hold and face, walk the waypoints or
// a route, wait for the router, turn on the spot to his leader, his enemy or
// his base facing, climb), dropping an enemy who has left his view, and the
// sight reaction of a soldier of another side: a comrade's corpse or a
// comrade who has seen the enemy sends him hunting.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/GeometricTests.h"

#include <vector>

namespace
{
constexpr int32_t RULE_STOP = 27;
constexpr int32_t RULE_WALK_HALT = 47;
constexpr int32_t RULE_CLIMB_UP = 58;
constexpr int32_t RULE_CLIMB_DOWN = 59;
constexpr uint32_t ROUTE_FLEE_FLAG = 0x40;
constexpr uint32_t ROUTE_LEADER_BITS = 0x7;
constexpr int32_t CORPSE_SIGHT_BONE = 21;
constexpr uint32_t COMRADE_HIT_MS = 4000;
constexpr float VIEW_CONE = 90.0f;

int32_t CutSceneRunning()
{
    return g_GruntRuleLinks.cutSceneRunning();
}

FVEC3 YawOnly(float yaw)
{
    return FVEC3(0.0f, WrapAngle360(yaw), 0.0f);
}
} // namespace

// While nonzero, SightReaction and AcceptsStimulus refuse at once; MoveStateStep does not look at
// it.
int32_t g_GruntAIDisabledWord = 0;

void CHLOGrunt::SetAIDisabledWord(int32_t word)
{
    g_GruntAIDisabledWord = word;
}

// Runs one frame of the current movement state. The rotation is both input and output: the turning
// helpers change it in place, while the position is only read.
void CHLOGrunt::MoveStateStep(const FVEC3& position, FVEC3& rotation)
{
    const uint32_t now = HLOGameTime();
    switch (moveState)
    {
    case MOVESTATE_HOLD_POSITION:
    {
        // Set when he was still moving as the step began, so the stop rule is applied once, either
        // here or at the end. A man at rest who turns returns before the later one, which would
        // otherwise override the turn rule TurnOnSpotStep has just chosen.
        const bool stopped = currentSpeed > 0.0f;
        if (stopped)
            ApplyStateRule(RULE_STOP);
        if (IsOwnSide() && !CutSceneRunning())
        {
            FVEC3 facing;
            // The order is the priority: his leader's facing, then the object he faces, then his
            // base facing once he has had no target for two seconds.
            if (CHLOGrunt* lead = GetLeader())
            {
                lead->GetRotation(facing);
                TurnOnSpotStep(rotation, facing);
                return;
            }
            if (faceObject)
            {
                GetAnglesBetweenPoints(faceObject->GetPosition(), position, facing);
                TurnOnSpotStep(rotation, facing);
                return;
            }
            if (now - lastTargetTime > 2000)
            {
                TurnOnSpotStep(rotation, baseRotation);
                return;
            }
        }
        if (!stopped)
            ApplyStateRule(RULE_STOP);
        break;
    }
    case MOVESTATE_FOLLOW_ROUTE:
        // A flight along such a route ends after two seconds. The behaviour is restored before
        // anything moves him, and the step stops there because the state may have changed.
        if (behaviour == BEHAVIOUR_LEGGING_IT && (moveInfo.m_RouteFlags & ROUTE_FLEE_FLAG) &&
            now - behaviourTime > 2000)
        {
            RestorePreviousBehaviour();
            return;
        }
        [[fallthrough]];
    case MOVESTATE_FOLLOW_WAYPOINTS:
        // Any nonzero value means he is waiting; the time itself is not compared with the clock
        // here.
        if (waypointWaitUntil)
        {
            ApplyStateRule(RULE_STOP);
            if (stance == STANCE_WALK)
                ApplyStateRule(RULE_WALK_HALT);
        }
        else if (moveTargetKind != 0)
            TurnTowardDestination(position, rotation); // the arrival test follows the mover's step
        else
            ApplyStateRule(RULE_STOP);
        // Only the player's side gives up an enemy by view angle while on the move; a soldier of
        // another side keeps his.
        if (IsOwnSide() && engageTarget && !CutSceneRunning())
            DropTargetOutOfView();
        break;
    case MOVESTATE_ROUTE_SCANNING:
        ApplyStateRule(RULE_STOP);
        backingDistance = 0.0f;
        break;
    case MOVESTATE_WAITING_FOR_ROUTER:
        ApplyStateRule(RULE_STOP);
        // He stands in this state until a frame on which the router can take a search, then asks
        // again for the destination he already holds.
        if (TheRouter && TheRouter->CanSearchThisFrame())
            RequestRoute(moveInfo.m_Destination, 0);
        break;
    case MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION:
        if (HasMoved())
            ApplyStateRule(RULE_STOP);
        // He takes up the leader's heading only when both the leader and the last target are some
        // time past. The yaw is the one LookAround sampled plus the stray from UpdateAimJitter, so
        // the sum can leave the circle: 350 + 30 must wrap to 20.
        if (now - leaderLostTime > 1000 && now - lastTargetTime > 2000)
            TurnOnSpotStep(rotation, YawOnly(leaderYaw + aimJitter));
        break;
    case MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET:
    {
        if (currentSpeed > 0.0f)
            ApplyStateRule(RULE_STOP);
        FVEC3 facing;
        CHLOGrunt* lead = GetLeader();
        // The leader's facing comes first only on a route carrying one of the leader bits;
        // otherwise the object to face decides, then the base facing.
        if (lead && (moveInfo.m_RouteFlags & ROUTE_LEADER_BITS) && now - leaderLostTime > 1000)
        {
            lead->GetRotation(facing);
            TurnOnSpotStep(rotation, facing);
        }
        else if (faceObject)
        {
            GetAnglesBetweenPoints(faceObject->GetPosition(), position, facing);
            TurnOnSpotStep(rotation, facing);
        }
        else
            TurnOnSpotStep(rotation, baseRotation);
        break;
    }
    case MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION:
        if (HasMoved())
            ApplyStateRule(RULE_STOP);
        // Once round he goes over to holding, except with a look pattern, where he stays in this
        // state.
        if (TurnOnSpotStep(rotation, baseRotation) && !(unitFlags & UNIT_LOOK_PATTERN))
            SetMoveState(MOVESTATE_HOLD_POSITION);
        break;
    case MOVESTATE_CLIMB_UP_LADDER:
        ApplyStateRule(RULE_CLIMB_UP);
        break;
    case MOVESTATE_CLIMB_DOWN_LADDER:
        ApplyStateRule(RULE_CLIMB_DOWN);
        break;
    default:
        break;
    }
}

void CHLOGrunt::DropTargetOutOfView()
{
    if (!engageTarget)
        return;
    float yaw = 0.0f;
    FVEC3 angles;
    // At a vehicle's weapon the view follows the gun, not his body. If the mount gives no angles,
    // his own rotation is used instead.
    if (vehicle && vehicle->GetCrewSeat(this, nullptr) == CREW_SEAT_WEAPON &&
        vehicle->GetWeaponConnectorPos(&angles, GetSeatMount()))
        yaw = angles.y;
    else
    {
        GetRotation(angles);
        yaw = angles.y;
    }
    if (!IsInViewCone(GetPosition(), yaw, engageTarget->GetPosition(), VIEW_CONE))
        ForgetTargets();
}

// True for a hunter who has a target but is not engaging it. A true result therefore guarantees a
// non-null target, which SightReaction relies on.
int32_t CHLOUnit::IsSearchingTarget()
{
    return IsOtherSide() &&
                   (behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY) &&
                   target && !engageTarget
               ? 1
               : 0;
}

int32_t CHLOUnit::CanSee(CHLO* object, int32_t bone)
{
    return object ? g_pfnUnitCanSee(this, object, bone) : 0;
}

// Returns 1 only when he has taken a target and begun to hunt. A body is tried first, then a
// single comrade, both drawn at random, so a call that finds nothing may succeed later.
int32_t CHLOGrunt::SightReaction()
{
    if (engageTarget || target || g_GruntAIDisabledWord || (unitFlags & UNIT_TARGETS_IGNORED))
        return 0;
    if (behaviour == BEHAVIOUR_LEGGING_IT || health <= 0.0f || vehicle)
        return 0;
    const uint32_t now = HLOGameTime();

    // A comrade's body, his killer still about.
    CCorpseManager* corpses = g_ImpactLinks.corpseManager ? g_ImpactLinks.corpseManager() : nullptr;
    if (CHLOCorpse* corpse = corpses ? corpses->RandomCorpseInZone(zone, 1) : nullptr)
    {
        CHLO* body = corpse->soldier;
        CHLO* killer = corpse->killer;
        // The killer must be a living soldier of another side. A body that fails this lets the
        // search go on to the comrades, but a fitting body he cannot see ends the call.
        if (body && body->side == side && killer && killer->IsGrunt() &&
            static_cast<CHLOGrunt*>(killer)->health > 0.0f && killer->side != side)
        {
            if (!CanSee(corpse, CORPSE_SIGHT_BONE))
                return 0;
            SetTarget(killer);
            SetBehaviour(BEHAVIOUR_HUNT_ENEMY);
            alarmCorpse = corpse;
            // Clearing the killer makes this body fail the test above from now on, so it raises
            // the alarm for one soldier only.
            corpse->killer = nullptr;
            corpse->secondTimeStamp = now;
            if (g_pSoundManager)
                g_pSoundManager->musicIntensity.AddEvent(1);
            if (g_GruntSpeechLinks.prepareShout)
                g_GruntSpeechLinks.prepareShout(this);
            return 1;
        }
    }

    // A comrade of his zone who knows where the enemy is.
    std::vector<CHLOGrunt*> comrades;
    if (g_pHLOManager)
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (object != this && object->zone == zone)
                                             comrades.push_back(static_cast<CHLOGrunt*>(object));
                                     });
    // An empty list must be caught before the draw, which would have no valid index to return.
    if (comrades.empty())
        return 0;
    CHLOGrunt* comrade = comrades[size_t(RandomIntBelow(int32_t(comrades.size())))];
    // Zero means never hit; without that test, everyone would count as just hit during the first
    // four seconds of the clock.
    const bool recentlyHit = comrade->lastHitTime && now - comrade->lastHitTime < COMRADE_HIT_MS;
    if (!recentlyHit && comrade->behaviour != BEHAVIOUR_LEGGING_IT)
    {
        const bool seesEnemy =
            comrade->engageTarget && comrade->engageTarget->IsGrunt() && comrade->SeesAnyBodyBit();
        if ((seesEnemy || comrade->IsSearchingTarget()) && CanSee(comrade, sightBone))
        {
            // Never null here: either the comrade sees the enemy he engages, or he is searching
            // and has a target.
            SetTarget(comrade->engageTarget ? comrade->engageTarget : comrade->target);
            SetBehaviour(BEHAVIOUR_HUNT_ENEMY);
            return 1;
        }
        return 0;
    }
    // A comrade who was just hit or is fleeing alarms him only when his health is below his flee
    // threshold. The hunt then goes to his last attacker, and it is the comrade, not the attacker,
    // who must be in sight.
    if (!comrade->IsBelowFleeThreshold())
        return 0;
    CHLO* attacker = comrade->lastAttacker;
    if (!attacker || attacker->side == side || !CanSee(comrade, sightBone))
        return 0;
    SetTarget(attacker);
    SetBehaviour(BEHAVIOUR_HUNT_ENEMY);
    return 1;
}
