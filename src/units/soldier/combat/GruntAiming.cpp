// The soldier's side of aiming: how he turns his weapon aim and his head,
// how a player's inputs turn him, how recoil spoils his aim and settles, his
// decision to fire and the player's trigger, and the state queries other
// parts ask him.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;
constexpr uint32_t GRUNT2_AIM_REFRESH = 0x20;
constexpr uint32_t GRUNT2_HEAD_LOCKED = 0x400000;
constexpr int32_t EVENT_QUERY_PLACE_CHARGE = 36;
constexpr int32_t EVENT_QUERY_FIRE = 59;
constexpr float kPi = 3.14159265358979f;
// The call after a grenade launcher's shot, and its quiet line.
constexpr int32_t LINE_GRENADE_LAUNCHED = 2005;
constexpr int32_t LINE_GRENADE_LAUNCHED_QUIET = 3955;
// His enemy lies in his arc within this many degrees either side of his aim;
// a gun fires at him this long after he came into its arc.
constexpr float TARGET_ARC_HALF = 5.0f;
constexpr uint32_t GUN_LOCK_MS = 1500;

// Stands in until a real reader is set, so a view can be asked for at any time and comes back with
// default values.
void ReadNothing(const CLocalPlayer*, PlayerUnitView* out)
{
    *out = PlayerUnitView{};
}

// A stick pushed further than this turns or aims the player's soldier by hand.
constexpr float AUTO_TARGET_INPUT = 0.66f;

// Without an environment no cut scene runs.
int32_t CutSceneRuns()
{
    return g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE) ? 1 : 0;
}

// Zero counts as positive; GetPlayerTurnStep calls it only with a nonzero input.
float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

// The length of an angle triple's pitch and yaw, as the aim turn measures it.
float AimDistance(const FVEC3& d)
{
    // Roll counts too: (3, 4, 0) measures 5 and (3, 4, 12) measures 13.
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Lets callers compare classes without testing for empty hands first.
int32_t WeaponClassOf(const CHLOItem* item)
{
    return item ? item->WeaponClass() : -1;
}
} // namespace

// ReadPlayerUnitView calls this without a check, so it must never be set to null.
PlayerUnitReader g_pfnReadPlayerUnitView = ReadNothing;

// A null player is allowed: the reader is not called and the view keeps its default values.
PlayerUnitView ReadPlayerUnitView(const CLocalPlayer* player)
{
    PlayerUnitView view;
    if (player)
        g_pfnReadPlayerUnitView(player, &view);
    return view;
}

// ---- State queries ----

int32_t CHLOGrunt::QueryState(int32_t code)
{
    const HumanStats* human = GetHumanStats();
    // A soldier without a record is treated as an ordinary soldier.
    const int32_t character = human ? human->characterType : CHARACTER_SOLDIER;
    switch (code)
    {
    case 0:
        return IsOtherSide() && !engageTarget && stance == STANCE_WALK ? 1 : 0;
    case 1:
        // The common test in this code for a soldier under the player's hand; control mode 2 does
        // not count.
        return player && ReadPlayerUnitView(player).controlMode != 2 ? 1 : 0;
    case 2:
        return health != 0.0f ? 1 : 0;
    case 3:
        return health == 0.0f && HasDeathPoseEnded() ? 1 : 0;
    case 4:
        return side != int8_t(LocalSide) && character != CHARACTER_GOAT_HERDER ? 1 : 0;
    case 5:
        return character == CHARACTER_SOLDIER || character == CHARACTER_POW ? 1 : 0;
    case 6:
        return character == CHARACTER_GOAT_HERDER || character == CHARACTER_CIVILIAN ? 1 : 0;
    case 7:
        return character == CHARACTER_MISSILE_EXPERT ? 1 : 0;
    case 8:
        return character == CHARACTER_EMIR ? 1 : 0;
    case 10:
        return (unitFlags & UNIT_NO_FLEE) ? 1 : 0;
    case 12:
        return action == 4 ? 1 : 0;
    case 13:
        return IsOnLadder();
    case 14:
    {
        CHLOItem* item = GetCurrentItem();
        if (!item || !item->IsWeapon() || item->GetCount() == 0 || item->fireMode != FIREMODE_BURST)
            return 0;
        const CHLOWeapon* weapon = static_cast<const CHLOWeapon*>(item);
        const uint32_t burst = weapon->burstRemaining;
        // True only in the middle of a burst. With three rounds per burst, 2 or 1 remaining says
        // yes, while 3 (not begun) and 0 (done) say no.
        return burst != 0 && burst != uint32_t(weapon->GetWeaponStats()->numRoundsPerBurst) ? 1 : 0;
    }
    case 15:
        return upperBodyState == 2 || upperBodyState == 4 ? 1 : 0;
    case 16:
        // Whether his upper body is free to aim. The upper body state is clamped before it indexes
        // its table, but action is used as it is and must be a valid table index.
        return !HoldsArmedChargeTrigger() && !IsOnLadder() &&
                       WeaponClassOf(GetCurrentItem()) != WEAPON_COMBAT_KNIFE &&
                       !GruntActionTable[action].upperBodyLocked &&
                       UpperBodyStateTable[std::clamp(upperBodyState, 0, GRUNT_UPPER_BODY_STATE_COUNT - 1)]
                           .aimFree
                   ? 1
                   : 0;
    case 17:
        return vehicle ? 1 : 0;
    case 18:
        return IsVehicleGunner();
    default:
        return 0;
    }
}

// For a gunner the vehicle fills in the angles of his gun. If it cannot, he gets the sum of body,
// aim and head angles like a man on foot.
void CHLOGrunt::GetViewAngles(FVEC3* out)
{
    // At a weapon seat he looks along the gun.
    if (IsVehicleGunner() && vehicle->GetWeaponConnectorPos(out, GetSeatMount()))
        return;
    FVEC3 rotation;
    GetRotation(rotation);
    *out = FVEC3(rotation.x + aim.x + headAngles.x, rotation.y + aim.y + headAngles.y,
                 rotation.z + aim.z + headAngles.z);
    out->y = WrapAngle360(out->y);
    // Should the wrap hand back 360 itself, it becomes 0, so a full turn has only one value.
    if (out->y >= 360.0f)
        out->y -= 360.0f;
}

// ---- Aim and head ----

void CHLOGrunt::TurnAimAndHead()
{
    const float delta = GameFrameDelta();
    // A rider's aim stays as it is unless he is a passenger with his weapon ready, which is action
    // 64. His head turns in any case.
    if (!vehicle || action == 64)
    {
        const FVEC3 d(faceAngles.x - aim.x, faceAngles.y - aim.y, faceAngles.z - aim.z);
        // The refresh flag lets one pass through even when nothing differs. The step is then cut
        // to the length of 0 and the aim stays put.
        if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f || (flags2 & GRUNT2_AIM_REFRESH))
        {
            flags2 &= ~GRUNT2_AIM_REFRESH;
            const float length = AimDistance(d);
            float step = 0.0f;
            if (QueryState(1))
            {
                const PlayerUnitView view = ReadPlayerUnitView(player);
                // This step is not scaled by the frame time. Cut to the remaining length below, it
                // brings the aim onto its goal in one frame for any difference up to 360.
                if (view.mouseAimed || view.aimRate)
                    step = 360.0f;
                else
                {
                    // In degrees per second. With the stick in use outside control mode 1 the rate
                    // drops close to the goal: 4 degrees away gives 4 * 0.0625 * 50 = 12.5, and 8
                    // or more gives 50.
                    float rate = 0.0f;
                    if (view.aimYawInput == 0.0f && view.aimPitchInput == 0.0f)
                        rate = engageTarget ? 90.0f : 45.0f;
                    else if (view.controlMode == 1)
                        rate = 135.0f;
                    else
                        rate = length < 8.0f ? length * 0.0625f * 50.0f : 50.0f;
                    step = rate * delta;
                }
            }
            else
            {
                step = (IsOwnSide() ? 90.0f : 45.0f) * delta;
                // An own soldier in upper body state 2 or 4, with no enemy and none seen in the
                // last second, turns his aim at a fifth of the speed: 18 degrees a second instead
                // of 90.
                if (IsOwnSide() && QueryState(15) && !engageTarget && !target &&
                    !(targetSeenTime && HLOGameTime() - targetSeenTime <= 1000))
                    step *= 0.2f;
            }
            // Without this limit a long frame would carry the aim past its goal.
            step = std::min(step, length);
            // Pitch and yaw share one step along the straight line to the goal. With 3 and 4
            // degrees to go and a step of 2.5, pitch gains 1.5 and yaw 2, so both arrive together.
            const float m = std::atan2(d.y, d.x);
            aim.x += step * std::cos(m);
            aim.y += step * std::sin(m);
            aim.z = TurnAngleTowards(aim.z, faceAngles.z, step, 0.0f, 0);
        }
    }
    if ((flags2 & GRUNT2_HEAD_LOCKED) || CutSceneRuns())
    {
        // The head snaps straight here, with no gradual turn.
        headAngles.x = headAngles.y = 0.0f;
    }
    else
    {
        const FVEC3 e(headAngles.x - wantedAim.x, headAngles.y - wantedAim.y, headAngles.z - wantedAim.z);
        const float length = AimDistance(e);
        if (length != 0.0f || (flags2 & GRUNT2_HEAD_LOOK_RESET))
        {
            flags2 &= ~GRUNT2_HEAD_LOOK_RESET;
            // The head slows over the last 8 degrees: 4 degrees away it turns at 4 * 0.125 * 120 =
            // 60 degrees a second, from 8 on at 120.
            float step = (length < 8.0f ? length * 0.125f * 120.0f : 120.0f) * delta;
            // Ten seconds after he last saw a target he looks around at a quarter of the speed.
            if (targetSeenTime + 10000 < HLOGameTime())
                step *= 0.25f;
            // Each axis gets the whole step, unlike the aim above, so the nearer one arrives
            // first.
            headAngles.x = TurnAngleTowards(headAngles.x, wantedAim.x, step, 0.0f, 0);
            headAngles.y = TurnAngleTowards(headAngles.y, wantedAim.y, step, 0.0f, 0);
        }
    }
    headAngles.z = 0.0f;
}

// Goals and current angles are cleared together; with only one of a pair at zero, TurnAimAndHead
// would start turning again.
void CHLOGrunt::ClearAimAngles()
{
    headAngles = wantedAim = aim = faceAngles = FVEC3(0.0f, 0.0f, 0.0f);
}

// Takes angles, despite its name, and puts the head there at once. TurnAimAndHead then brings it
// back step by step to wantedAim, which is not changed here.
void CHLOGrunt::SetLookPoint(const FVEC3& angles)
{
    headAngles = angles;
    flags2 |= GRUNT2_HEAD_LOOK_RESET;
}

// ---- Aim error ----

void CHLOGrunt::AddRecoil(float amount, float direction)
{
    // The direction is in degrees and gets up to 10 of scatter either way. Leaving the scatter
    // aside, direction 0 kicks y by -k and direction 90 kicks x by +k.
    const float k = GetSkillFactor(5, amount);
    float angle = direction + RandomFloatRange(-10.0f, 10.0f);
    if (angle < 0.0f)
        angle += 360.0f;
    else if (angle > 360.0f)
        angle -= 360.0f;
    const float radians = angle * (kPi / 180.0f);
    aimErrorRate.x += k * std::sin(radians);
    aimErrorRate.y += k * -std::cos(radians);
    // A kick past 50 degrees lands somewhere in the outer half instead.
    for (float* component : {&aimErrorRate.x, &aimErrorRate.y})
    {
        // Keeps each component within 50 either way. A component at 47 that is kicked by 10
        // reaches 57 and is drawn anew between 25 and 50, so long bursts do not pile up at the
        // limit.
        if (*component > 50.0f)
            *component = RandomFloatRange(25.0f, 50.0f);
        else if (*component < -50.0f)
            *component = RandomFloatRange(-50.0f, -25.0f);
    }
}

// In spite of its name aimErrorRate is the error that aimError moves towards, at up to 100 degrees
// a second. AddRecoil pushes it away from zero, and it settles only when he has not fired for 150
// ms.
void CHLOGrunt::UpdateAimError()
{
    const float delta = GameFrameDelta();
    aimError.x = TurnAngleTowards(aimError.x, aimErrorRate.x, delta * 100.0f, 0.0f, 0);
    aimError.y = TurnAngleTowards(aimError.y, aimErrorRate.y, delta * 100.0f, 0.0f, 0);
    if (HLOGameTime() >= lastShotTime + 150)
    {
        // The player's error settles at a fixed rate; for the others it depends on skill.
        const float r = QueryState(1) ? 100.0f : GetSkillFactor(9, 50.0f);
        aimErrorRate.x = TurnAngleTowards(aimErrorRate.x, 0.0f, delta * r, 0.0f, 0);
        aimErrorRate.y = TurnAngleTowards(aimErrorRate.y, 0.0f, delta * r, 0.0f, 0);
    }
}

// Compares the present aim error with a tolerance. A larger tolerance means he is content to fire
// with a worse aim.
int32_t CHLOGrunt::IsAimSteady()
{
    const int32_t own = IsOwnSide();
    float t = GetSkillFactor(6, own ? 3.0f : 6.0f);
    if (own && engageTarget)
    {
        const FVEC3 d = engageTarget->GetPosition() - GetPosition();
        // At an enemy more than 5000 away the own side allows only half the error.
        if (Length(d) > 5000.0f)
            t *= 0.5f;
    }
    CHLOItem* item = GetCurrentItem();
    // Before the trigger is pressed the aim must be almost still: a tolerance of 3 shrinks to
    // 0.03. Once he fires, the full tolerance holds, so recoil does not break off his fire at
    // once.
    if (item && item->IsWeapon() && !item->triggerPressed)
        t *= 0.01f;
    return t >= AimDistance(aimError) ? 1 : 0;
}

int32_t CHLOGrunt::IsAimTurnLarge(float* out) const
{
    // The limit of 0.9 stands for 45 degrees of yaw: 40 gives 0.8 and is not large, 50 gives 1.0
    // and is.
    const float x = std::fabs(faceAngles.y) * 0.02f;
    if (out)
        *out = x;
    return x > 0.9f ? 1 : 0;
}

int32_t CHLOGrunt::IsTargetInArc()
{
    // With no enemy there is nothing to be out of line with, so the answer is yes.
    // UpdateTargetFlags corrects that for gunners.
    if (!engageTarget)
        return 1;
    const FVEC3 d = engageTarget->GetPosition() - GetPosition();
    // Measured from +z towards +x: an enemy straight along +x lies at 90, and one along -x comes
    // out as -90 and is turned into 270.
    float yaw = std::atan2(d.x, d.z) * (180.0f / kPi);
    if (yaw < 0.0f)
        yaw += 360.0f;
    if (vehicle && action != 64)
    {
        // A rider holds nothing to aim but the gun of his seat, which points
        // where its connector does.
        FVEC3 gun;
        if (!GetCurrentItem() || !IsVehicleGunner() || !vehicle->GetWeaponConnectorPos(&gun, GetSeatMount()))
            return 1;
        return std::fabs(AngleDifference(gun.y, yaw)) < TARGET_ARC_HALF ? 1 : 0;
    }
    FVEC3 rotation;
    GetRotation(rotation);
    return std::fabs(AngleDifference(rotation.y + aim.y, yaw)) < TARGET_ARC_HALF ? 1 : 0;
}

// No enemy counts as yes; with an enemy he needs a current weapon that accepts it.
int32_t CHLOGrunt::CanHitTarget()
{
    if (!engageTarget)
        return 1;
    CHLOWeapon* weapon = GetCurrentWeapon();
    return weapon && weapon->CanTarget(engageTarget) ? 1 : 0;
}

void CHLOGrunt::UpdateTargetFlags()
{
    const uint32_t now = HLOGameTime();
    if (CanHitTarget())
        flags3 |= GRUNT3_CAN_HIT_TARGET;
    else
        flags3 &= ~GRUNT3_CAN_HIT_TARGET;
    // Read before the flag is replaced, so that the moment of entering the arc can be told from
    // staying in it. An enemy who enters at 10000 sets a gunner's targetLockTime to 11500, and
    // later frames do not push it back.
    const uint32_t wasInArc = flags3 & GRUNT3_TARGET_IN_ARC;
    const int32_t inArc = IsTargetInArc();
    if (inArc)
        flags3 |= GRUNT3_TARGET_IN_ARC;
    else
        flags3 &= ~GRUNT3_TARGET_IN_ARC;
    // The rest is only for a gunner with a current item.
    if (!IsVehicleGunner() || !GetCurrentItem())
        return;
    // A gun locks on: it fires once its enemy has stayed in its arc a while.
    if (!engageTarget)
        flags3 &= ~GRUNT3_TARGET_IN_ARC;
    else if (inArc && !wasInArc)
        targetLockTime = now + GUN_LOCK_MS;
}

int32_t CHLOGrunt::MayAim()
{
    // A cut scene comes before all other tests, so it lets even a dead soldier aim.
    if (CutSceneRuns())
        return 1;
    if (health <= 0.0f)
        return 0;
    if (!player)
        return 1;
    const PlayerUnitView view = ReadPlayerUnitView(player);
    if (view.controlMode == 1)
        return 0;
    // On foot only the aim inputs count, so the player can walk and turn while his soldier aims by
    // himself. Riding, turning and driving inputs rule it out too.
    if (!vehicle || action == 64)
        return view.aimYawInput == 0.0f && view.aimPitchInput == 0.0f ? 1 : 0;
    return view.aimYawInput == 0.0f && view.aimPitchInput == 0.0f && view.turnInput == 0.0f &&
                   view.forwardInput == 0.0f
               ? 1
               : 0;
}

// Whether he may pick enemies by himself. The tests up to the player check hold for all soldiers;
// those after it only for one with a player attached.
int32_t CHLOGrunt::CanAutoTarget()
{
    if (vehicle && !GetCurrentItem())
        return 0;
    if (!(unitFlags & UNIT_ACQUIRES_TARGETS) || g_GruntAIDisabledWord || (unitFlags & UNIT_TARGETS_IGNORED))
        return 0;
    const HumanStats* stats = GetHumanStats();
    // Among civilians only the goat herder may pick targets. A civilian without a record is
    // refused.
    if (IsCivilian() && !(stats && stats->characterType == CHARACTER_GOAT_HERDER))
        return 0;
    if (!player)
        return 1;
    // The player who turns or aims by hand picks his own target.
    const PlayerUnitView view = ReadPlayerUnitView(player);
    // A light touch does not count: a turn input of 0.5 leaves automatic targeting on, 0.7
    // switches it off.
    return view.mouseAimed || view.aimRate || std::fabs(view.turnInput) > AUTO_TARGET_INPUT ||
                   std::fabs(view.aimPitchInput) > AUTO_TARGET_INPUT
               ? 0
               : 1;
}

// The higher the stance the smaller the factor, and a ride counts like running whatever his
// stance. Standing still doubles it: kneeling gives 0.3 on the move and 0.6 at rest.
float CHLOGrunt::GetStanceFactor() const
{
    float factor = 1.0f;
    if (vehicle)
        factor = 0.15f;
    else
        switch (stance)
        {
        case STANCE_CRAWL:
            factor = 0.4f;
            break;
        case STANCE_KNEEL:
            factor = 0.3f;
            break;
        case STANCE_WALK:
            factor = 0.2f;
            break;
        case STANCE_RUN:
        case 4:
            factor = 0.15f;
            break;
        default:
            break;
        }
    return HasMoved() ? factor : factor * 2.0f;
}

// ---- Player turning ----

float CHLOGrunt::GetPlayerTurnStep()
{
    // In control mode 1 the look rate is returned as it is, with no frame time. Otherwise the step
    // is his turn rate over this frame, with only the sign of the input; ApplyPlayerTurn adds its
    // strength.
    const PlayerUnitView view = ReadPlayerUnitView(player);
    if (!view.onPlayScreen)
        return 0.0f;
    if (view.controlMode == 1)
    {
        const float rate = view.lookYawRate;
        return (rate < 0.0f && CanTurnLeft()) || (rate > 0.0f && CanTurnRight()) ? rate : 0.0f;
    }
    const float t = view.turnInput;
    if ((t < 0.0f && CanTurnLeft()) || (t > 0.0f && CanTurnRight()))
        return GetTurnRate() * GameFrameDelta() * Sign(t);
    return 0.0f;
}

void CHLOGrunt::ApplyPlayerTurn(FVEC3& rotation)
{
    const PlayerUnitView view = ReadPlayerUnitView(player);
    // Squaring makes small inputs finer: half a push turns at a quarter of the speed. Mouse input
    // without acceleration stays linear, so 0.5 remains 0.5. The sign is lost either way and comes
    // back through the step.
    float m = view.turnInput * view.turnInput;
    if (view.mouseAimedLast && !view.mouseAcceleration)
        m = std::fabs(view.turnInput);
    float step = GetPlayerTurnStep() * m;
    const bool turning =
        action == 5 || action == 6 || action == 13 || action == 14 || action == 77 || action == 78;
    // The turning animation follows the strength of the input but never falls below 0.35: half a
    // push gives 0.25 and plays at 0.35. Other actions are set back to full speed.
    if (!(unitFlags & UNIT_SIDESTEP_ANIM) && turning)
        SetAnimSpeedFactor(std::clamp(m, 0.35f, 1.0f));
    else
        SetAnimSpeedFactor(1.0f);
    // A wall close in front stops him turning into it.
    const GruntProbe& a = probes[0];
    // The limit on the normal's height leaves out floors and gentle slopes: with a unit normal,
    // only surfaces steeper than 60 degrees count as a wall.
    if (a.hit && a.distance < 15.000001f && a.normal.y < 0.5f)
    {
        FVEC3 flat(a.normal.x, 0.0f, a.normal.z);
        FVEC3 angles;
        GetDirectionAngles(flat, angles);
        // Only a step whose sign is opposite to this difference is cancelled, so he can still turn
        // the other way.
        const float h = AngleDifference(rotation.y, angles.y);
        if ((h > 0.0f && step < 0.0f) || (h < 0.0f && step > 0.0f))
            step = 0.0f;
    }
    rotation.y += step;
}

// ---- Firing ----

int32_t CHLOGrunt::PlayerWantsToFire()
{
    CHLOItem* item = GetCurrentItem();
    if (!item || !item->IsWeapon())
        return 0;
    const int32_t c = item->WeaponClass();
    // Charges, claymores, the knife and fists do not go through this decision.
    if (c == WEAPON_C4_CHARGE || c == WEAPON_COMBAT_KNIFE || c == WEAPON_CLAYMORE || c == WEAPON_FIST)
        return 0;
    const uint32_t now = HLOGameTime();
    // On a route without an enemy he holds his fire. A held soldier does so only while he is
    // actually moving.
    if (unitFlags & UNIT_HELD)
    {
        if (HasMoved() && !engageTarget && moveState == MOVESTATE_FOLLOW_ROUTE)
            return 0;
    }
    else if (moveState == MOVESTATE_FOLLOW_ROUTE && !engageTarget)
        return 0;
    const int32_t playerSoldier = QueryState(1);
    // FinishLeaving calls this for any soldier, so the limits for those not under the player are
    // needed here as well.
    if (!playerSoldier)
    {
        const WeaponStats* record = static_cast<const CHLOWeapon*>(item)->GetWeaponStats();
        if (c == WEAPON_SNIPER_RIFLE && !IsStationaryAction() && !record->fireOnMove)
            return 0;
        if (action == 138)
            return 0;
    }
    if (!(unitFlags2 & UNIT2_AIM_AT_FORCED))
    {
        bool waits = false;
        if (playerSoldier)
        {
            const PlayerUnitView view = ReadPlayerUnitView(player);
            waits = !view.headViewWanted && view.aimYawInput == 0.0f && view.aimPitchInput == 0.0f &&
                    !item->triggerPressed;
        }
        else
            waits = !engageTarget || engageTarget != target;
        // With hands off the controls, or without an engaged enemy, he goes on for a while: a lock
        // time of 20000 keeps him firing until just before 25000. A target does the same for as
        // long as he stands still.
        if (waits)
        {
            if (targetLockTime + 5000 > now || (target && !HasMoved()))
                return 1;
            unitFlags2 &= ~UNIT2_AIM_AT_FORCED;
            return 0;
        }
    }
    // Each call that gets here restarts those five seconds, so they count from the last time he
    // had a reason to fire.
    targetLockTime = now;
    return 1;
}

// For a soldier not under the player this reads a flag and may also clear it, so asking is not
// free of effect. Holding fire answers no but leaves the flag alone, ready for when the hold ends.
int32_t CHLOGrunt::WantsToFire()
{
    if (QueryState(1))
        return PlayerWantsToFire();
    if (flags2 & GRUNT2_HOLD_FIRE)
        return 0;
    // His upper body must be free to aim the weapon in his hands; a gunner's
    // pose holds his body to the gun, which he fires when the vehicle lets him.
    const int32_t mayAim = QueryState(16) || (IsVehicleGunner() && vehicle->MayGunnerFire(this));
    if (((unitFlags & UNIT_TARGETS_IGNORED) && !(unitFlags & UNIT_HELD)) || !mayAim)
        flags3 &= ~GRUNT3_WANTS_FIRE;
    return (flags3 & GRUNT3_WANTS_FIRE) ? 1 : 0;
}

void CHLOGrunt::TriggerAndReloadStep()
{
    CHLOItem* item = GetCurrentItem();
    if (!item || !item->IsWeapon())
        return;
    auto* weapon = static_cast<CHLOWeapon*>(item);
    // TriggerStep must stay first in the condition below, because the call itself works the
    // weapon. With another test ahead of it, weapons that fail that test would not be stepped.
    UpdateFiring(weapon);
    // A grenade launched: he calls it out (a soldier in contact says the
    // loud line).
    if (weapon->TriggerStep(this, 0, WantsToFire()) && weapon->WeaponClass() == WEAPON_GRENADE_LAUNCHER &&
        !(flags2 & GRUNT2_SILENT))
        Speak(LINE_GRENADE_LAUNCHED, LINE_GRENADE_LAUNCHED_QUIET, 0, 1, 0, 0, nullptr);
}

// Turns the player's fire button into a pressed or released trigger on the current item, asking
// the level script before a press.
void CHLOGrunt::PlayerTriggerStep()
{
    const PlayerUnitView view = ReadPlayerUnitView(player);
    const int32_t triggerHeld = (view.fireState & 0x4) != 0;
    // While this latch is set a held button counts as released further down. Letting go of the
    // button is what clears it.
    if (!triggerHeld)
        flags2 &= ~GRUNT2_ARMING_LATCH;
    const int32_t busy = !view.onPlayScreen || view.inputLocked;
    // Done before the item is looked at, so it also reaches a player with empty hands.
    if (busy && !vehicle)
        ApplyStateRule(27);
    CHLOItem* item = GetCurrentItem();
    if (!item)
        return;
    const int32_t type = item->StatType();
    const int32_t c = item->WeaponClass();
    auto release = [item]()
    {
        if (item->IsWeapon())
            static_cast<CHLOWeapon*>(item)->ReleaseTrigger();
        else
            item->triggerPressed = 0;
    };
    if (busy)
    {
        // Binoculars and the laser designator stay in use while a menu or an input lock is on.
        if (type != STAT_BINOCULARS && type != STAT_LASER_DESIGNATOR)
            release();
        return;
    }
    if (c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE)
    {
        int32_t args[2] = {id, 0};
        // Placing is refused only when the event returns nonzero and leaves the second argument at
        // 0. A script that does not react does not block it.
        if (g_pfnHLOLevelEvent(EVENT_QUERY_PLACE_CHARGE, args) && args[1] == 0)
        {
            release();
            return;
        }
    }
    // The trigger stays as it was, neither pressed nor released.
    if (!view.reading)
        return;
    if (triggerHeld && !(flags2 & GRUNT2_ARMING_LATCH))
    {
        // A detonator is worked once per press: held down, it lets go; the
        // frame FIRE goes down it is offered like any other item.
        if (type == STAT_C4_DETONATOR && !(view.fireState & 0x2))
        {
            release();
            return;
        }
        int32_t args[3] = {id, item->id, 1};
        g_pfnHLOLevelEvent(EVENT_QUERY_FIRE, args);
        // The answer starts as 1, so a script that does nothing allows the shot. A refusal leaves
        // the trigger in its present state.
        if (args[2] == 1)
            item->PressTrigger(0);
        return;
    }
    // With the button up, charges and anti-tank weapons that have not yet fired keep their
    // trigger, so a press already made can still run its course.
    const bool keeps = c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE ||
                       ((c == WEAPON_ANTI_TANK || c == WEAPON_ANTI_TANK_WITH_DELAY) && item->fired != 1);
    // Unlike the busy case above, items that are not weapons keep their trigger state here.
    if (!keeps && item->IsWeapon())
        release();
}

// ---- Item-use queries ----

int32_t CHLOGrunt::IsUsingBinoculars() const
{
    const CHLOItem* item = heldItem;
    if (!item || item->StatType() != STAT_BINOCULARS || HasMoved())
        return 0;
    return item->triggerPressed || (player && ReadPlayerUnitView(player).headViewWanted) ? 1 : 0;
}

// Needs a player whose control mode is not 2, unlike the binoculars.
int32_t CHLOGrunt::IsUsingLaserDesignator() const
{
    const CHLOItem* item = heldItem;
    if (!item || item->StatType() != STAT_LASER_DESIGNATOR || HasMoved() || !player)
        return 0;
    const PlayerUnitView view = ReadPlayerUnitView(player);
    if (view.controlMode == 2)
        return 0;
    return item->triggerPressed || view.headViewWanted ? 1 : 0;
}

int32_t CHLOGrunt::IsIncapacitated() const
{
    // A living soldier counts too while his action has the lying posture in the table. That is a
    // matter of the action and not of his stance, so crawling alone does not decide it.
    return health <= 0.0f || GruntActionTable[action].posture == POSTURE_LYING ? 1 : 0;
}
