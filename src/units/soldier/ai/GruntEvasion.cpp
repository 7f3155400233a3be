// Evasion: a soldier of another side than the player's steps aside, 170
// units to his left or right or to a given point, when the ground, the other
// soldiers and the world leave room for the step; the evade states that time
// his peeking out of cover.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "routing/CoverPointManager.h"
#include "routing/QuadTree.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float SIDE_STEP_REACH = 170.0f;
// The ground gap: a blocked point this near the candidate refuses it.
constexpr float GAP_LIMIT_SQUARED = 22500.0f;
// The ground line is sampled about this far apart; the count of steps is rounded down, so a 170
// unit line gets 6 steps of about 28 units and 7 samples.
constexpr float GAP_STEP = 25.0f;
// The soldier strip laid out along the move.
constexpr float STRIP_START = 40.0f;
// Measured from STRIP_START, so the strip runs from 40 to 380 units along the move, well past the
// end of a 170 unit side-step.
constexpr float STRIP_LENGTH = 340.0f;
constexpr float STRIP_HALF_WIDTH = 60.0f;
constexpr float LINE_HEIGHT = 40.0f;

// The first point of the ground line from one point to the other that lies
// on a blocked (or missing) leaf; false when the line is open.
bool FirstBlockedPoint(const FVEC3& from, const FVEC3& to, FVEC3& blocked)
{
    if (CQuadTree::HasClearLine(from, to))
        return false;
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // At least one step, so that a line shorter than GAP_STEP still has both its ends tested and t
    // never divides by zero.
    const int32_t steps = std::max(1, int32_t(length / GAP_STEP));
    for (int32_t i = 0; i <= steps; ++i)
    {
        const float t = float(i) / float(steps);
        const FVEC3 p(from.x + dx * t, from.y, from.z + dz * t);
        if (!CQuadTree::IsRoutable(p))
        {
            blocked = p;
            return true;
        }
    }
    // The line test found a block that fell between two samples. The far end stands in for it,
    // which is at distance zero from the candidate and so makes the gap test refuse the move.
    blocked = to;
    return true;
}

const CCoverPoint* Cover(const void* record)
{
    return static_cast<const CCoverPoint*>(record);
}
} // namespace

// Enters a state and starts its timer in milliseconds of game time; CoverStep acts on most states
// only once evadeUntil has passed. State 4 gets a random 0.4 to 1 second. An unknown state becomes
// 0 with no time to wait, unlike state 0 asked for by number, which lasts a second.
void CHLOGrunt::SetEvadeState(int32_t state)
{
    uint32_t duration = 0;
    switch (state)
    {
    case 0:
        duration = 1000;
        break;
    case 1:
        duration = 1500;
        break;
    case 2:
    case 5:
        duration = 2000;
        break;
    case 3:
        duration = 4000;
        break;
    case 4:
        duration = uint32_t(RandomFloatRange(400.0f, 1000.0f));
        break;
    default:
        state = 0;
        break;
    }
    evadeState = int16_t(state);
    evadeUntil = HLOGameTime() + duration;
}

// States 0 and 5 do not count as evading. CoverStep uses the answer to pick between the cover's
// two postures, so a state added here also changes his stance.
int32_t CHLOGrunt::IsEvading()
{
    switch (evadeState)
    {
    case 1:
    case 2:
    case 3:
        return 1;
    case 4:
        // Not while he plays the peek itself.
        return action != 136 && action != 137 ? 1 : 0;
    default:
        return 0;
    }
}

// Back to state 0, but with a five second timer instead of the one second SetEvadeState(0) gives,
// so the next change in cover that waits for evadeUntil comes later.
void CHLOGrunt::EndEvade()
{
    evadeState = 0;
    evadeUntil = HLOGameTime() + 5000;
}

// Tests and records a move without starting it: the accepted sides or point are left in
// evasiveFlags, and DriveSideStep carries them out. Returns 1 when at least one side or the point
// was accepted. Without a point both sides may be accepted, and DriveSideStep then draws one.
int32_t CHLOGrunt::StartEvasiveMove(uint32_t bits, const FVEC3* point)
{
    if ((flags & HLOFLAG_RUSH) || (unitFlags & UNIT_LOOK_PATTERN) || IsOwnSide() ||
        !ActionHasAnimation(action))
        return 0;
    if (coverMode != 2)
    {
        evasiveTargetSet = 0;
        sideStepActive = 0;
        StopSideStep();
    }
    // The old flags are overwritten here, so sides, a point or a kept point from an earlier choice
    // do not survive into this one; only the switches for the tests are carried over from bits.
    evasiveFlags = bits & (EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST | EVASIVE_NO_LINE_TEST);
    const FVEC3 here = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    const float yaw = rotation.y * DEGREES_TO_RADIANS;
    if (!point)
    {
        // When he stands on ground that is missing or not routable, neither side is tried and the
        // call returns 0.
        const CQuadTree* leaf = CQuadTree::FindLeafAt(here);
        if (leaf && leaf->Routable())
        {
            // His right is his yaw + 90 degrees.
            const FVEC3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
            if (IsEvasiveMoveClear(bits, here + right * SIDE_STEP_REACH, here))
                evasiveFlags |= EVASIVE_RIGHT;
            if (IsEvasiveMoveClear(bits, here - right * SIDE_STEP_REACH, here))
                evasiveFlags |= EVASIVE_LEFT;
        }
    }
    else
    {
        // The offset to the point measured along his right, (cos yaw, -sin yaw). At yaw 0 a point
        // 50 units towards +x gives 50 and is on his right; one towards -x gives -50 and is on his
        // left.
        const float cross = std::cos(yaw) * (point->x - here.x) - std::sin(yaw) * (point->z - here.z);
        if (IsEvasiveMoveClear(bits, *point, here))
        {
            // A point straight ahead (or behind) has no side: it is taken on his right.
            evasiveFlags |= (cross >= 0.0f ? EVASIVE_RIGHT : EVASIVE_LEFT) | EVASIVE_TO_POINT |
                            (bits & EVASIVE_KEEP_POINT);
            evasiveTarget = *point;
            evasiveTargetSet = 1;
        }
    }
    return (evasiveFlags & (EVASIVE_LEFT | EVASIVE_RIGHT | EVASIVE_TO_POINT)) ? 1 : 0;
}

// Runs up to three tests, each switched off by its own bit: the ground, the other soldiers, then
// the line through the world. The first that fails refuses the candidate.
int32_t CHLOGrunt::IsEvasiveMoveClear(uint32_t bits, const FVEC3& candidate, const FVEC3& from)
{
    if (!(bits & EVASIVE_NO_GAP_TEST))
    {
        FVEC3 blocked;
        if (FirstBlockedPoint(from, candidate, blocked))
        {
            // Only the first blocked point is measured, and height is ignored. The limit is 150
            // squared: a block 140 units short of the candidate refuses it, one 160 short does
            // not.
            const float dx = blocked.x - candidate.x, dz = blocked.z - candidate.z;
            if (dx * dx + dz * dz <= GAP_LIMIT_SQUARED)
                return 0;
        }
    }
    if (!(bits & EVASIVE_NO_STRIP_TEST) && g_pHLOManager)
    {
        const float dx = candidate.x - from.x, dz = candidate.z - from.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // A move of no length has no direction to lay the strip along, and dividing by it would
        // fail, so the strip test is passed over.
        if (length > 0.0f)
        {
            const float ux = dx / length, uz = dz / length;
            bool occupied = false;
            g_pHLOManager->ForEachActiveOfType(
                HLOTYPE_GRUNT,
                [&](CHLO* object)
                {
                    // The walk over the soldiers cannot be broken off, so once one is found the
                    // rest are skipped; otherwise a later soldier outside the strip would
                    // overwrite the result.
                    if (object == this || occupied || static_cast<CHLOGrunt*>(object)->health <= 0.0f)
                        return;
                    const FVEC3 at = object->GetPosition();
                    const float ax = at.x - from.x, az = at.z - from.z;
                    // His position split into a distance along the move and one across it. For a
                    // move towards +x, a soldier at (100, 50) from the start has along 100 and
                    // across -50 and is in the way; at (100, 70) he is not.
                    const float along = ax * ux + az * uz;
                    const float across = ax * uz - az * ux;
                    occupied = along >= STRIP_START && along <= STRIP_START + STRIP_LENGTH &&
                               std::fabs(across) <= STRIP_HALF_WIDTH;
                });
            if (occupied)
                return 0;
        }
    }
    if (!(bits & EVASIVE_NO_LINE_TEST) && g_pfnGruntBodyLineBlocked)
    {
        // Both ends are raised off the ground before the line is tested.
        const FVEC3 a(from.x, from.y + LINE_HEIGHT, from.z);
        const FVEC3 b(candidate.x, candidate.y + LINE_HEIGHT, candidate.z);
        if (g_pfnGruntBodyLineBlocked(this, a, b))
            return 0;
    }
    return 1;
}

// ---- Choosing an evasion ----

int32_t CHLOGrunt::IsAimedAtByPlayer(int32_t playersOnly)
{
    if (!g_pHLOManager)
        return 0;
    int32_t aimed = 0;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                       [&](CHLO* object)
                                       {
                                           auto* other = static_cast<CHLOGrunt*>(object);
                                           if (aimed || other == this || other->engageTarget != this ||
                                               other->health <= 0.0f)
                                               return;
                                           if (other->player)
                                           {
                                               const CHLOItem* item = other->GetCurrentItem();
                                               aimed = other->side == LocalSide && other->IsWeaponRaised() &&
                                                       !(item && item->WeaponClass() == WEAPON_SNIPER_RIFLE);
                                           }
                                           else if (!playersOnly)
                                               aimed = other->side != side && other->QueryState(15);
                                       });
    return aimed;
}

float PointSegmentDistanceSq(const FVEC3& p, const FVEC3& a, const FVEC3& b)
{
    const FVEC3 ab = b - a, ap = p - a;
    // Both values are scaled by the segment's length squared, so no division is needed until the
    // foot is known to lie inside. A segment of no length gives t = 0 and leaves by the first
    // return. From (0,0,0) to (10,0,0) with p at (4,3,0), t is 40 of 100, the foot is at x = 4 and
    // the result is 9.
    const float t = Dot(ap, ab), length2 = Dot(ab, ab);
    if (t <= 0.0f)
        return Dot(ap, ap);
    // Past the segment's end the end point is the nearest.
    if (t >= length2)
        return Dot(p - b, p - b);
    const FVEC3 foot = a + ab * (t / length2);
    return Dot(p - foot, p - foot);
}

int32_t SegmentsIntersectXZ(const FVEC3& a0, const FVEC3& a1, const FVEC3& b0, const FVEC3& b1, FVEC3* at)
{
    const float rx = a1.x - a0.x, rz = a1.z - a0.z, sx = b1.x - b0.x, sz = b1.z - b0.z;
    // Near zero for parallel segments, and also for ones that overlap on the same line or have no
    // length; all of these count as not crossing.
    const float denominator = rx * sz - rz * sx;
    if (std::fabs(denominator) < FLOAT_TOLERANCE)
        return 0;
    const float qx = b0.x - a0.x, qz = b0.z - a0.z;
    // t is the place of the crossing along the first segment and u along the second; both must be
    // within 0 to 1, ends included. (0,0)-(10,0) against (5,-5)-(5,5) gives 0.5 for both.
    const float t = (qx * sz - qz * sx) / denominator;
    const float u = (qx * rz - qz * rx) / denominator;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
        return 0;
    // Heights play no part in the test; the height reported is that of the first segment at the
    // crossing.
    if (at)
        *at = FVEC3(a0.x + rx * t, a0.y + (a1.y - a0.y) * t, a0.z + rz * t);
    return 1;
}

int32_t CHLOGrunt::GetThreatSide()
{
    if (!g_pHLOManager)
        return 0;
    FVEC3 rotation;
    GetRotation(rotation);
    const float yaw = rotation.y * DEGREES_TO_RADIANS;
    const FVEC3 here = GetPosition();
    const FVEC3 body(here.x, here.y + 100.0f, here.z);
    int32_t sides = 0;
    g_pHLOManager->ForEachActiveOfType(
        HLOTYPE_GRUNT,
        [&](CHLO* object)
        {
            auto* other = static_cast<CHLOGrunt*>(object);
            if (other == this || other->health <= 0.0f || !other->shotRecorded ||
                !IsSideHostile(other->side, side))
                return;
            // The recorded shot must pass within 100 units of a point 100 above his position.
            if (PointSegmentDistanceSq(body, other->shotOrigin, other->shotEnd) >= 10000.0f)
                return;
            // Which side of his facing the shot comes from.
            const float cross = std::cos(yaw) * (other->shotOrigin.x - here.x) -
                                std::sin(yaw) * (other->shotOrigin.z - here.z);
            sides |= cross >= 0.0f ? EVASIVE_RIGHT : EVASIVE_LEFT;
        });
    // Shots from both sides at once set both bits and give 0, the same answer as no shot at all,
    // since neither side stands out.
    return sides == EVASIVE_LEFT || sides == EVASIVE_RIGHT ? sides : 0;
}

int32_t CHLOGrunt::IsThreatened()
{
    // This decides whether to choose again, not whether there is danger; ChooseEvasion checks for
    // that. A running step is left to finish. In cover, state 5 is the step out that CoverStep
    // ordered, and choosing again would wipe its target flags.
    if (IsSideStepRunning())
        return 0;
    if (coverPoint)
        return evadeState != 5 ? 1 : 0;
    return evasionBlock < HLOGameTime() || (engageTarget && IsInCoverState()) ? 1 : 0;
}

void CHLOGrunt::UpdateEvasion()
{
    if ((flags & HLOFLAG_RUSH) || (unitFlags & UNIT_LOOK_PATTERN) || IsOwnSide() ||
        (evasiveFlags & EVASIVE_KEEP_POINT))
        return;
    if (!QueryState(15))
        shotRecorded = 0;
    FVEC3 rotation;
    GetRotation(rotation);
    // Sides are relative to his facing, so any change of yaw, however small, drops the pending
    // choice. Only the mark to choose again is kept, for a later call when he stands still.
    if ((moveInfo.m_UnitBits & ROUTE_UNIT_ORIENT) || rotation.y != evasionYaw || vehicle || HasMoved())
    {
        evasionYaw = rotation.y;
        evasiveFlags = EVASIVE_CHOOSE_AGAIN;
        sideStepActive = 0;
        return;
    }
    if (IsThreatened())
        evasiveFlags |= EVASIVE_CHOOSE_AGAIN;
    if (evasiveFlags & EVASIVE_CHOOSE_AGAIN)
    {
        // Cleared first because ChooseEvasion can return without setting any flags, and an old
        // choice must not stay pending then.
        evasiveFlags = 0;
        ChooseEvasion();
    }
}

void CHLOGrunt::ChooseEvasion()
{
    const uint32_t now = HLOGameTime();
    if (const CCoverPoint* cover = Cover(coverPoint))
    {
        if (evadeState == 5)
            return;
        // Away from his cover he first steps back to it; a peek is not chosen while that move has
        // been accepted.
        if (ArriveAtCover())
        {
            coverValueA = coverValueB = 0;
            return;
        }
        const uint32_t peekBits = cover->m_Word2 & (COVER_BIT2 | COVER_BIT3);
        if (!peekBits)
        {
            coverValueA = coverValueB = 0;
            return;
        }
        if (evadeState == 1 || evadeState == 2 || evadeState == 4)
        {
            // While a peek state runs, the one thing checked is whether the enemy has come round
            // outside the arc the cover shelters. If so, the cover is given up.
            if (engageTarget && !cover->IsWithinArc(engageTarget->GetPosition()))
                ResetCoverWait();
            return;
        }
        // The side to peek round: the enemy's side of the cover, or the
        // cover's first peek side.
        int32_t right = (peekBits & COVER_BIT2) ? 1 : 0;
        if (engageTarget)
        {
            const float yaw = cover->m_Facing * DEGREES_TO_RADIANS;
            const FVEC3 offset = GetPosition() - cover->m_Position;
            // Taken from where he stands relative to the cover's facing. With facing 0, standing
            // at x = -5 gives 5 and so 1; standing at x = +5 gives 0. CoverStep later sends a
            // peekSide of 1 out at facing - 90 degrees, which is that same -x side.
            right = std::sin(yaw) * offset.z - std::cos(yaw) * offset.x >= 0.0f ? 1 : 0;
        }
        const uint32_t bit = right ? COVER_BIT2 : COVER_BIT3;
        if (!(peekBits & bit))
            return;
        (right ? coverValueB : coverValueA) = 1;
        // The timer set here has to run out before CoverStep reads peekSide and either steps out
        // or goes to state 1.
        SetEvadeState(4);
        peekSide = int16_t(right ? 1 : 2);
        return;
    }
    const bool blockOver = evasionBlock < now;
    if (blockOver && IsAimedAtByPlayer(0))
    {
        // Set before the step is tried, so a refused step also costs the two seconds and the tests
        // are not repeated on each call.
        evasionBlock = now + 2000;
        StartEvasiveMove(EVASIVE_LEFT | EVASIVE_RIGHT, nullptr);
    }
    else if (blockOver && engageTarget && IsInCoverState())
    {
        evasionBlock = now + 2000;
        StartEvasiveMove(EVASIVE_LEFT | EVASIVE_RIGHT, nullptr);
    }
    else if (blockOver)
    {
        const int32_t threatSide = GetThreatSide();
        if (!threatSide)
            return;
        // The block is set only when a shot came near from one clear side; without one, the next
        // call looks again at once.
        evasionBlock = now + uint32_t(RandomFloatRange(1000.0f, 3000.0f));
        StartEvasiveMove(uint32_t(threatSide) | EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST, nullptr);
    }
}

// ---- The side-step of an evasive move ----

float CHLOGrunt::GetEvasionSpeed()
{
    // For example, a kneeling soldier under 30% health gets 100 * 0.7 = 70 before speedFactor. On
    // the player's side the factor grows from 1.25 at level 0 to 2.5 at level 9 and stays there.
    float speed = stance == STANCE_KNEEL ? 100.0f : 130.0f;
    if (health < 0.3f * GetMaxHealth())
        speed *= 0.7f;
    speed *= speedFactor;
    if (IsOwnSide())
        speed *= 1.25f + 1.25f * std::min(1.0f, float(expLevel) / 9.0f);
    return speed;
}

int32_t CHLOGrunt::CanSideStep()
{
    // Asked both before a step starts and on each frame of it, so lying down or changing to an
    // action that does not allow it ends a running step.
    if (stance == STANCE_CRAWL)
        return 0;
    if (!ActionHasAnimation(action))
        return 0;
    const bool routeStep = (evasiveFlags & EVASIVE_KEEP_POINT) && moveState == MOVESTATE_FOLLOW_ROUTE &&
                           !(moveInfo.m_UnitBits & ROUTE_UNIT_ORIENT);
    return routeStep || ActionAllowsSideStep(action) ? 1 : 0;
}

void CHLOGrunt::DriveSideStep()
{
    if (IsSideStepRunning())
    {
        UpdateEvasiveMove();
        return;
    }
    const uint32_t pending = evasiveFlags & (EVASIVE_LEFT | EVASIVE_RIGHT | EVASIVE_TO_POINT);
    if (!pending || !CanSideStep())
    {
        StopSideStep();
        return;
    }
    int32_t right = 0;
    // A stored point or a single accepted side settles the direction; only when both sides were
    // clear is it drawn at random.
    if (evasiveTargetSet || (evasiveFlags & (EVASIVE_LEFT | EVASIVE_RIGHT)) != (EVASIVE_LEFT | EVASIVE_RIGHT))
        right = (evasiveFlags & EVASIVE_RIGHT) ? 1 : 0;
    else
        right = RandomIntBelow(2);
    const FVEC3 here = GetPosition();
    if (!evasiveTargetSet)
    {
        // A step to a side ends at its reach.
        FVEC3 rotation;
        GetRotation(rotation);
        const float yaw = (rotation.y + 90.0f) * DEGREES_TO_RADIANS;
        const float reach = right ? SIDE_STEP_REACH : -SIDE_STEP_REACH;
        // Fixed in the world once, from the same right-hand direction StartEvasiveMove tested, so
        // turning during the step does not bend its path.
        evasiveTarget = here + FVEC3(std::sin(yaw), 0.0f, std::cos(yaw)) * reach;
        evasiveTargetSet = 1;
    }
    coverMode = right ? 1 : 0;
    sideStepSpeed = GetEvasionSpeed();
    sideStepActive = 1;
    UpdateEvasiveMove();
}

void CHLOGrunt::UpdateEvasiveMove()
{
    // Straight at the stored point until it is reached (the step is steered
    // afresh every frame rather than started again).
    const FVEC3 here = GetPosition();
    const float dx = evasiveTarget.x - here.x, dz = evasiveTarget.z - here.z;
    // Within 15 units on the ground counts as arrived. This test must come before the division
    // below, as it also rules out a distance of zero.
    if (!evasiveTargetSet || dx * dx + dz * dz < 225.00002f || !CanSideStep())
    {
        StopEvasiveMove();
        return;
    }
    sideStepDirection = FVEC3(dx, 0.0f, dz) * (1.0f / std::sqrt(dx * dx + dz * dz));
}

void CHLOGrunt::StopEvasiveMove()
{
    evasiveTargetSet = 0;
    // Drops a kept point as well, which would otherwise keep UpdateEvasion returning early, and
    // asks for a fresh choice.
    evasiveFlags = EVASIVE_CHOOSE_AGAIN;
    sideStepActive = 0;
    StopSideStep();
}

// ---- Line of fire ----

void CHLOGrunt::CheckFriendlyLineOfFire()
{
    // Cleared on each call, so every early return below leaves him marked as out of the line of
    // fire.
    inLineOfFire = 0;
    if ((flags & HLOFLAG_RUSH) || (unitFlags & UNIT_LOOK_PATTERN) || IsOwnSide() || !g_pHLOManager)
        return;
    const FVEC3* next = moveInfo.GetCurrentPoint();
    if (!next || moveState != MOVESTATE_FOLLOW_ROUTE || mover.GetSpeed() < 0.067f)
        return;
    if ((coverPoint || evadeState) && engageTarget)
        return;
    const FVEC3 here = GetPosition(), to = *next;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                       [&](CHLO* object)
                                       {
                                           auto* other = static_cast<CHLOGrunt*>(object);
                                           // His own shots never count.
                                           if (inLineOfFire || other == this || other->health <= 0.0f ||
                                               !other->shotRecorded || IsSideHostile(other->side, side))
                                               return;
                                           // The leg from here to his next route point is tested
                                           // against the shot on the ground plane, so a shot
                                           // passing high above the path counts too.
                                           inLineOfFire = SegmentsIntersectXZ(here, to, other->shotOrigin,
                                                                              other->shotEnd, nullptr);
                                       });
}

void CHLOGrunt::UpdateEvasionAndLineOfFire()
{
    DriveSideStep();
    CheckFriendlyLineOfFire();
}
