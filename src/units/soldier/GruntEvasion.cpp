// Evasion: a soldier of another side than the player's steps aside, 170
// units to his left or right or to a given point, when the ground, the other
// soldiers and the world leave room for the step; the evade states that time
// his peeking out of cover.

#include "Tessaro3/Base/Random.h"
#include "routing/QuadTree.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float SIDE_STEP_REACH = 170.0f;
// The ground gap: a blocked point this near the candidate refuses it.
constexpr float GAP_LIMIT_SQUARED = 22500.0f;
constexpr float GAP_STEP = 25.0f;
// The soldier strip laid out along the move.
constexpr float STRIP_START = 40.0f;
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
    blocked = to;
    return true;
}
} // namespace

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

void CHLOGrunt::EndEvade()
{
    evadeState = 0;
    evadeUntil = HLOGameTime() + 5000;
}

int32_t CHLOGrunt::StartEvasiveMove(uint32_t bits, const FVEC3* point)
{
    if ((flags & HLOFLAG_RUSH) || (unitFlags & UNIT_LOOK_PATTERN) || IsOwnSide() ||
        GruntActionTable[action].animValue == GRUNT_NO_ANIM)
        return 0;
    if (coverMode != 2)
    {
        evasiveTargetSet = 0;
        sideStepActive = 0;
        StopSideStep();
    }
    evasiveFlags = bits & (EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST | EVASIVE_NO_LINE_TEST);
    const FVEC3 here = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    const float yaw = rotation.y * DEGREES_TO_RADIANS;
    if (!point)
    {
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

int32_t CHLOGrunt::IsEvasiveMoveClear(uint32_t bits, const FVEC3& candidate, const FVEC3& from)
{
    if (!(bits & EVASIVE_NO_GAP_TEST))
    {
        FVEC3 blocked;
        if (FirstBlockedPoint(from, candidate, blocked))
        {
            const float dx = blocked.x - candidate.x, dz = blocked.z - candidate.z;
            if (dx * dx + dz * dz <= GAP_LIMIT_SQUARED)
                return 0;
        }
    }
    if (!(bits & EVASIVE_NO_STRIP_TEST) && g_pHLOManager)
    {
        const float dx = candidate.x - from.x, dz = candidate.z - from.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 0.0f)
        {
            const float ux = dx / length, uz = dz / length;
            bool occupied = false;
            g_pHLOManager->ForEachActiveOfType(
                HLOTYPE_GRUNT,
                [&](CHLO* object)
                {
                    if (object == this || occupied || static_cast<CHLOGrunt*>(object)->health <= 0.0f)
                        return;
                    const FVEC3 at = object->GetPosition();
                    const float ax = at.x - from.x, az = at.z - from.z;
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
        const FVEC3 a(from.x, from.y + LINE_HEIGHT, from.z);
        const FVEC3 b(candidate.x, candidate.y + LINE_HEIGHT, candidate.z);
        if (g_pfnGruntBodyLineBlocked(this, a, b))
            return 0;
    }
    return 1;
}
