// Cover a soldier makes of a standing vehicle: every 2 to 3 s a soldier of
// another side than the player's who fights a soldier on foot looks for a
// vehicle nearer than his enemy and takes a cover record at one of its
// corners, facing along the vehicle's side toward the enemy. The record is
// one of the level's cover points, so his cover search weighs it with the
// others.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "routing/CoverPointManager.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/GeometricTests.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;
constexpr float DEGREES_TO_RADIANS = PI / 180.0f;
constexpr float COVER_VEHICLE_RANGE_SQ = 1500.0f * 1500.0f;
constexpr float COVER_VIEW_CONE = 180.0f;
constexpr float CORNER_MARGIN = 10.0f;
// The side is turned this far off the vehicle's edge, and the cover is
// refused when it then looks farther than this from the enemy.
constexpr float CORNER_TURN = 30.0f;
constexpr float VEHICLE_COVER_ARC = 60.0f;
constexpr float VEHICLE_COVER_RANGE = 1500.0f;
constexpr float SEEK_MIN_MS = 2000.0f, SEEK_MAX_MS = 3000.0f;

float DistanceSq(const FVEC3& a, const FVEC3& b)
{
    return LengthSquared(a - b);
}

bool IsCoverPropulsion(int32_t propulsion)
{
    return propulsion == PROPULSION_WHEELS || propulsion == PROPULSION_TRACKS ||
           propulsion == PROPULSION_HALFTRACKS;
}
} // namespace

CCoverPoint* CHLOGrunt::SeekVehicleCover()
{
    if ((flags & HLOFLAG_RUSH) || (unitFlags & UNIT_LOOK_PATTERN) || IsOwnSide() ||
        HLOGameTime() < nextVehicleCoverTime)
        return nullptr;
    CHLO* enemy = engageTarget;
    if (!enemy || !enemy->IsGrunt() || static_cast<CHLOGrunt*>(enemy)->vehicle)
        return nullptr;
    const FVEC3 at = enemy->GetPosition();
    CCoverPoint* record = nullptr;
    if (CHLOVehicle* coverVehicle = FindCoverVehicle(DistanceSq(GetPosition(), at)))
        record = PickVehicleCoverPoint(coverVehicle, at);
    nextVehicleCoverTime = HLOGameTime() + uint32_t(RandomFloatRange(SEEK_MIN_MS, SEEK_MAX_MS));
    return record;
}

CHLOVehicle* CHLOGrunt::FindCoverVehicle(float limitSq)
{
    if (!g_pHLOManager)
        return nullptr;
    const FVEC3 here = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    for (int32_t s = 0; s < HLO_SIDE_COUNT; ++s)
        for (CHLO* object = g_pHLOManager->GetFirstActive(s, HLOTYPE_VEHICLE); object; object = object->next)
        {
            auto* candidate = static_cast<CHLOVehicle*>(object);
            if (!IsCoverPropulsion(candidate->GetPropulsion()) || candidate->HasMoved())
                continue;
            const float d2 = DistanceSq(here, candidate->GetPosition());
            if (d2 < COVER_VEHICLE_RANGE_SQ && d2 < limitSq &&
                IsInViewCone(here, rotation.y, candidate->GetPosition(), COVER_VIEW_CONE))
                return candidate;
        }
    return nullptr;
}

CCoverPoint* CHLOGrunt::PickVehicleCoverPoint(CHLOVehicle* coverVehicle, const FVEC3& enemy)
{
    if (!coverVehicle)
        return nullptr;
    FVEC3 c[5];
    coverVehicle->GetFootprintCorners(c, CORNER_MARGIN);
    // The edges whose outside faces the enemy: the first two.
    int32_t facing[2] = {-1, -1};
    int32_t found = 0;
    for (int32_t i = 0; i < 4 && found < 2; ++i)
    {
        const FVEC3& a = c[i];
        const FVEC3& b = c[i + 1];
        if ((enemy.z - a.z) * (b.x - a.x) - (enemy.x - a.x) * (b.z - a.z) > 0.0f)
            facing[found++] = i;
    }
    // None: he stands within the footprint, where no corner shelters him.
    if (found == 0)
        return nullptr;
    const int32_t first = facing[0];
    int32_t f = first, g = (first + 1) % 4;
    bool turn = false;
    if (found == 2)
    {
        const int32_t second = facing[1];
        if (DistanceSq(enemy, c[first]) < DistanceSq(enemy, c[second]))
        {
            g = second;
            f = (first + 1) % 4;
            turn = true;
        }
        else
        {
            g = (second + 1) % 4;
            f = first;
        }
    }
    const FVEC3 here = GetPosition();
    int32_t k = f;
    if (!(DistanceSq(here, c[f]) < DistanceSq(here, c[g])))
    {
        k = g;
        turn = !turn;
    }
    // Along the edge at that corner (the corner before it is (k + 3) % 4),
    // pointing toward the enemy's side.
    FVEC3 v = turn ? c[(k + 3) % 4] - c[k] : c[k] - c[(k + 1) % 4];
    v.y = 0.0f;
    if (Dot(v, enemy - c[k]) < 0.0f)
        v = v * -1.0f;
    const float a = (turn ? -CORNER_TURN : CORNER_TURN) * DEGREES_TO_RADIANS;
    FVEC3 direction(v.x * std::cos(a) - v.z * std::sin(a), 0.0f, v.z * std::cos(a) + v.x * std::sin(a));
    const float length = Length(direction);
    direction = length > 0.0f ? direction * (1.0f / length) : FVEC3(0.0f, 0.0f, 0.0f);
    FVEC3 toEnemy = enemy - c[k];
    toEnemy.y = 0.0f;
    const float enemyLength = Length(toEnemy);
    toEnemy = enemyLength > 0.0f ? toEnemy * (1.0f / enemyLength) : FVEC3(0.0f, 0.0f, 0.0f);
    // Clamped both ways: a cosine rounded past either end is no number to acos.
    const float cosine = std::clamp(Dot(direction, toEnemy), -1.0f, 1.0f);
    if (std::acos(cosine) > CORNER_TURN * DEGREES_TO_RADIANS)
        return nullptr;
    CCoverPoint* record = coverVehicle->GetCornerCoverRecord(k);
    if (!record)
        return nullptr;
    record->Reset();
    FVEC3 angles;
    GetDirectionAngles(direction, angles);
    record->m_Facing = angles.y;
    record->m_Flags = (record->m_Flags | COVER_IN_USE | COVER_ENABLED | COVER_KIND_MASK) & ~0x40000000u;
    record->m_Word2 = (record->m_Word2 & ~0x2u) | 0x1u | COVER_DYNAMIC;
    record->m_Range = VEHICLE_COVER_RANGE;
    record->m_Position = c[k];
    record->m_Arc = VEHICLE_COVER_ARC;
    // Wrapped below 360 (a facing of 180 gives 0, not 360).
    record->m_Param4 = std::fmod(record->m_Facing + 180.0f, 360.0f);
    return record;
}
