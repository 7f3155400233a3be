// The soldier's own steps in his AI slice: before the behaviour step a hit
// left pending by a contact lands, an enemy measures how near the players'
// soldiers are, a squad stance order is carried out, the AI chooses his
// stance, his squad's quiet is kept, an old stimulus is dropped and dead
// targets are let go; after the threat update he hears the world's noises,
// keeps a usable weapon in hand, notes the locked door ahead of him and
// turns his body after his aim.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "records/StatRecords.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/Sky.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/WorldEventRing.h"

namespace
{
// An enemy this close behind a gunner, tracking him, makes him leave his gun.
constexpr float FLANK_RANGE = 300.0f;
constexpr float FLANK_CONE = 90.0f;
// A round passing this close to his head is a hazard he reacts to.
constexpr float HAZARD_RADIUS = 200.0f;
constexpr int32_t JOINT_HEAD = 21;
constexpr int32_t EVENT_UNIT_ALERTED = 85;
// Beyond the far fog by this much, an enemy soldier no one can see sleeps.
constexpr float SLEEP_BEYOND_FOG = 1000.0f;

// Weapons that stray far when fired on the move: the sniper rifle, the machine
// gun, the rockets and the grenade launchers.
int32_t IsHeavyToMove(int32_t weaponClass)
{
    switch (weaponClass)
    {
    case WEAPON_SNIPER_RIFLE:
    case WEAPON_MACHINE_GUN:
    case WEAPON_ANTI_TANK:
    case WEAPON_ANTI_TANK_WITH_DELAY:
    case WEAPON_GRENADE_LAUNCHER:
    case WEAPON_GRENADE_LAUNCH_RIFLE:
        return 1;
    default:
        return 0;
    }
}

// Weapons made for vehicles: rockets, grenade launchers and any weapon that
// reaches the air.
int32_t IsAntiVehicleWeapon(const WeaponStats& record)
{
    const int32_t c = record.weaponClass;
    return c == WEAPON_ANTI_TANK || c == WEAPON_ANTI_TANK_WITH_DELAY || c == WEAPON_GRENADE_LAUNCHER ||
                   c == WEAPON_VEHICLE_GRENADE_LAUNCHER || record.surfaceToAir == 2
               ? 1
               : 0;
}

int32_t IsDeadUnit(CHLO* object)
{
    return object && (object->type == HLOTYPE_GRUNT || object->type == HLOTYPE_VEHICLE) &&
                   static_cast<CHLOUnit*>(object)->health <= 0.0f
               ? 1
               : 0;
}
} // namespace

void CHLOGrunt::AIPreStep()
{
    if (pendingHitAmount != 0.0f)
    {
        const float amount = pendingHitAmount;
        CHLO* source = pendingHitSource;
        pendingHitAmount = 0.0f;
        pendingHitSource = nullptr;
        ApplyHit(amount, source);
    }
    // An enemy measures his distance to the players' soldiers (which they
    // hear by) and to their eyes, and leaves when he is taken away.
    if (IsOtherSide())
    {
        UpdateNearestPlayerUnit();
        UpdateViewerDistance();
        UpdateStayRequest();
        RemovalStep();
    }
    // The squad's stance order (the player's squad prone key) is carried out
    // once its moment has passed; the rest of the step waits for his next
    // turn.
    if (stanceOrderTime && stanceOrderTime < HLOGameTime())
    {
        const int32_t stance = (flags2 & GRUNT2_STANCE_ORDER_UP) ? STANCE_RUN : STANCE_CRAWL;
        SetStanceWithDelay(stance, 1);
        baseStance = stance;
        stanceOrderTime = 0;
        return;
    }
    UpdateMode();
    // The goal his leader gave him becomes his place.
    if (goalSet)
    {
        settledPoint = followPoint;
        settledPointSet = 1;
        goalSet = 0;
    }
    // How far his rounds, his throws and his sight stray with his stance and
    // his steps; whether his weapon makes him go for vehicles first.
    UpdateAimSpread();
    CHLOWeapon* weapon = GetCurrentWeapon();
    SetAntiVehicle(weapon && IsAntiVehicleWeapon(*weapon->GetWeaponStats()));
    UpdateQuietFlag();
    ExpireStimulus();
    UpdateSquadSlot();
    CheckFriendlyFireRemark();
    if (IsOtherSide())
        return;
    if (target && target->type == HLOTYPE_GRUNT && IsDeadUnit(target))
        SetTarget(nullptr);
    if (engageTarget && engageTarget->type == HLOTYPE_GRUNT && IsDeadUnit(engageTarget))
        SetEngageTarget(nullptr);
    if (stimulus && IsDeadUnit(static_cast<const WorldEvent*>(stimulus)->owner))
    {
        stimulus = nullptr;
        stimulusTime = 0;
    }
}

void CHLOGrunt::AIStep()
{
    HearWorldEvents();
    if (vehicle && vehicle->GetPropulsion() == PROPULSION_NONE && !(IsOtherSide() && LeaveGunWhenFlanked()))
        LeaveEmptyGun();
    // An enemy who saw nothing to raise him (a comrade's body, a comrade
    // fighting or hurt) runs for a comrade when badly hurt or faced with a
    // rocket, and chatters while at ease.
    if (IsOtherSide() && !SightReaction())
    {
        if (!vehicle)
            CheckFlee();
        IdleChatter();
    }
    if (!player)
    {
        ScanAimJoints();
        UpdateWeaponChoice();
    }
    // The locked door he is about to pass: his route opens it, and his
    // player is offered its key.
    doorInPassage = FindLockedDoorAhead();
    NarrowEngageRange();
    TurnToAimPoint();
}

void CHLOGrunt::UpdateAimSpread()
{
    // A player's soldier riding keeps his sight steady: the vehicle aims.
    if (player && vehicle)
    {
        sightFactor = 1.0f;
        return;
    }
    float factor = stance == STANCE_CRAWL ? 0.25f : (stance == STANCE_KNEEL ? 0.5f : 1.0f);
    if (HasMoved())
    {
        CHLOWeapon* weapon = GetCurrentWeapon();
        if (!weapon)
            factor *= 2.0f;
        else if (IsHeavyToMove(weapon->WeaponClass()))
            factor *= 8.0f;
    }
    sightFactor = factor;
}

int32_t CHLOGrunt::LeaveGunWhenFlanked()
{
    if (!vehicle || !g_pHLOManager)
        return 0;
    // The way his gun points, else the way he faces; an enemy behind it
    // flanks him.
    FVEC3 angles;
    if (vehicle->GetCrewSeat(this, nullptr) != CREW_SEAT_WEAPON ||
        !vehicle->GetWeaponConnectorPos(&angles, GetSeatMount()))
        GetRotation(angles);
    const float behind = WrapAngle360(angles.y + 180.0f);
    const FVEC3 position = GetPosition();
    for (int32_t other = 0; other < HLO_SIDE_COUNT; other++)
    {
        if (other == side)
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(other, HLOTYPE_GRUNT); object;
             object = object->next)
        {
            if (!object->IsGrunt() || !static_cast<CHLOGrunt*>(object)->IsTrackedThreat(this))
                continue;
            const FVEC3 at = object->GetPosition();
            if (LengthSquared(at - position) >= FLANK_RANGE * FLANK_RANGE ||
                !IsInViewCone(position, behind, at, FLANK_CONE))
                continue;
            ExitVehicle(0, 0, 0);
            SetTarget(object);
            ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
            flags &= ~HLOFLAG_RUSH;
            return 1;
        }
    }
    return 0;
}

void CHLOGrunt::LeaveEmptyGun()
{
    if (!vehicle || vehicle->GetPropulsion() == PROPULSION_SEARCHLIGHT)
        return;
    CHLOItem* gun = GetCurrentItem();
    if (gun && gun->GetCount() == 0)
        ExitVehicle(0, 0, 0);
}

void CHLOGrunt::ReactToHazard()
{
    if (player || !WasDrawnRecently() || (IsOtherSide() && engageTarget) || !g_pParticleGroupManager ||
        !g_pParticleGroupManager->HasBlockingGroup(nullptr))
        return;
    if (IsOtherSide() && (!(unitFlags & UNIT_AI_ACTIVE) || (unitFlags & UNIT_TARGETS_IGNORED) ||
                          behaviour == BEHAVIOUR_LEGGING_IT))
        return;
    // A man busy fighting with a weapon that can hurt his enemy pays no heed.
    if (IsOwnSide() && engageTarget)
        if (CHLOWeapon* weapon = GetCurrentWeapon(); weapon && weapon->CanTarget(engageTarget))
            return;
    FVEC3 head = GetPosition();
    GetBonePosition(JOINT_HEAD, &head);
    BSPHERE around{};
    around.Set(head, HAZARD_RADIUS);
    CParticleGroup* group = nullptr;
    if (!g_pParticleGroupManager->TestSphere(around, this, &group) || !group)
        return;
    if (alertness < ALERTNESS_WARY)
    {
        UpdateAlertness(ALERTNESS_WARY);
        if (IsOtherSide())
        {
            PlayFlinch();
            int32_t args[1] = {id};
            g_pfnHLOLevelEvent(EVENT_UNIT_ALERTED, args);
        }
    }
    CHLO* shooter = group->m_pOwner;
    if (!shooter || shooter->side == side)
        return;
    TrackThreat(shooter, 0);
    if (!(IsOwnSide() && engageTarget == shooter))
        SayHit();
    if (IsHunting(shooter))
        return;
    if (IsOtherSide())
    {
        if (vehicle && vehicle->IsFixedMount())
            ExitVehicle(0, 0, 0);
        SetTarget(shooter);
        if (IsSideHostile(0, side) && behaviour != BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
            ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
    }
    else if (!(vehicle && vehicle->IsFixedMount()) && shooter != engageTarget)
    {
        // Rounds passing his head: he calls it out and answers the shooter.
        SayUnderFire();
        RetaliateAgainst(shooter);
    }
}

int32_t CHLOGrunt::UpdateStayRequest()
{
    if ((flags & HLOFLAG_8) || (vehicle && !vehicle->IsAsleep()))
        return stayRequested = 0;
    const int32_t allowed = behaviour != BEHAVIOUR_LEGGING_IT && behaviour != BEHAVIOUR_RETURN_TO_WAYPOINTS;
    int32_t stay = 0;
    if (IsMoverResting() && allowed && IsSideHostile(0, side))
    {
        // One with an enemy in mind or a noise to follow up stays in the
        // fight wherever he is.
        const int32_t alerted = health > 0.0f && (target || engageTarget || stimulus);
        // Nothing is drawn beyond the far fog: a man nearer than that to a
        // player's soldier or eye may be looked at any moment, drawn or not
        // (the camera looks away, or nothing is drawn at all). A sky without
        // fog puts no one out of reach.
        const float fogEnd = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
        const int32_t inReach =
            fogEnd <= 0.0f || nearestPlayerUnitDistance <= fogEnd || nearestViewerDistance <= fogEnd;
        // One nobody has seen or could see; a body at rest; one beyond the
        // far fog of every player's soldier and eye.
        if (!alerted && !inReach && !WasEverDrawn() &&
            !(vehicle && vehicle->GetPropulsion() == PROPULSION_TRACKS))
            stay = 1;
        // A body still falling as a rag doll, or just killed and not yet
        // laid in its pose, has not come to rest: both run in his update.
        if (HasDeathPoseEnded() && !ragDoll && !DiedRecently())
        {
            if (!(mover.m_Flags & MOVER_MODE_CHANGED))
                stay = 1;
        }
        else if (health <= 0.0f)
            stay = 0;
        if (!alerted && fogEnd > 0.0f && fogEnd + SLEEP_BEYOND_FOG < nearestPlayerUnitDistance &&
            fogEnd + SLEEP_BEYOND_FOG < nearestViewerDistance)
            stay = 1;
    }
    return stayRequested = stay;
}
