// Whether a unit sees an object: how far it sees (alertness, daylight, the
// level's sight limit), its view cone, the clouds of explosions, its vertical
// view angle and, last, a ray through the world. The cheap tests come first,
// and a soldier looking at a soldier keeps a memo of his last rays.

#include "units/HLOUnit.h"
#include "units/PlayerViewNightVision.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/GeometricTests.h"
#include "world/Sky.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"
#include "world/space/Portal.h"

#include <algorithm>
#include <cmath>

UnitSightTest g_pfnUnitCanSee = [](CHLOUnit* unit, CHLO* object, int32_t bone)
{ return unit->CanSee(object, bone, 1, 1, 0); };
float g_LevelSightFactor = 1.0f;

namespace
{
constexpr float DEGREES_PER_RADIAN = 57.2957795f;
// The two helicopter kinds of the propulsion table.
constexpr int32_t PROPULSION_HELICOPTER_A = 9;
constexpr int32_t PROPULSION_HELICOPTER_B = 10;
constexpr int32_t JOINT_RHAND = 6;
constexpr int32_t JOINT_NECK = 20;
constexpr int32_t JOINT_HEAD = 21;
constexpr float PLAYER_VIEW_DISTANCE = 7500.0f;
// On a training course the player sees further.
constexpr float PLAYER_TRAINING_VIEW_DISTANCE = 10000.0f;
constexpr float PLAYER_VIEW_CONE = 67.5f;
constexpr float DAYLIGHT_FLOOR = 0.5f;
constexpr float DAYLIGHT_RANGE = 4.0f;
constexpr uint32_t RECENT_HIT_MS = 5000;
// A soldier on foot looks from a little behind his eyes: a target pressed
// against his face is still in front of the eye point.
constexpr float EYE_PULL_BACK = 33.0f;
// Closer than this, the line passes through the smoke of an explosion.
constexpr float CLOUD_FREE_DISTANCE_OWN_SIDE = 500.0f;
constexpr float CLOUD_FREE_DISTANCE = 400.0f;
// The memo answers while the eye moved at most this far and the target point
// at most that far.
constexpr float MEMO_EYE_SLACK = 15.0f;
constexpr float MEMO_POINT_SLACK = 10.0f;
constexpr uint32_t SIGHT_RAY_FLAGS = 0x3E;
constexpr int32_t MAX_PORTALS_ON_SIGHT_LINE = 4;
// Without a sky the level has no fog: the sight limit is the farthest a
// player's soldier sees.
constexpr float NO_SKY_SIGHT_LIMIT = 10000.0f;

float FogFarDistance()
{
    return g_pSky ? g_pSky->GetFogEnd() : 0.0f;
}

int32_t IsPlayerControlled(CHLOUnit& unit)
{
    return unit.IsGrunt() && unit.QueryState(1) ? 1 : 0;
}

FVEC3 Raised(const FVEC3& point, float height)
{
    return FVEC3(point.x, point.y + height, point.z);
}
} // namespace

float GetLevelSightLimit()
{
    const float fog = FogFarDistance();
    if (fog <= 0.0f)
        return NO_SKY_SIGHT_LIMIT;
    // The 500 keeps what he sees inside the fog; a near fog keeps half of it
    // rather than leaving every unit blind.
    return std::max(fog - 500.0f, 0.5f * fog);
}

PlayerViewNightVision g_pfnPlayerViewNightVision = nullptr;

int32_t CHLOUnit::HasNightVision()
{
    // On the local side only a player's soldier sees in the dark, through
    // his view's night vision.
    if (IsOwnSide())
        return IsGrunt() && player && g_pfnPlayerViewNightVision ? g_pfnPlayerViewNightVision(player) : 0;
    if (IsGrunt())
        return (unitFlags & UNIT_NIGHT_VISION) ? 1 : 0;
    return 1;
}

void CHLOUnit::GetViewCone(float* yaw, float* coneAngle)
{
    const int32_t playerControlled = IsPlayerControlled(*this);
    FVEC3 facing;
    if (IsGrunt() && !playerControlled)
        GetViewAngles(&facing);
    else
        GetRotation(facing);
    *yaw = facing.y;
    *coneAngle = playerControlled ? PLAYER_VIEW_CONE : GetViewAngle();
}

float CHLOUnit::GetViewDistance()
{
    const float limit = 0.99f * GetLevelSightLimit();
    if (IsPlayerControlled(*this))
        return ScaleByDaylight(g_ItemLinks.trainingLevel && g_ItemLinks.trainingLevel()
                                   ? PLAYER_TRAINING_VIEW_DISTANCE
                                   : PLAYER_VIEW_DISTANCE,
                               DAYLIGHT_FLOOR, DAYLIGHT_RANGE);
    if (!IsGrunt())
        return std::min(visualRange * g_LevelSightFactor, limit);
    float distance;
    switch (alertness)
    {
    case ALERTNESS_SLEEPING:
        distance = 0.0f;
        break;
    case ALERTNESS_RELAXED:
        distance = 0.75f * visualRange;
        break;
    case ALERTNESS_WARY:
    case ALERTNESS_ALARMED:
        return limit;
    default:
        distance = visualRange;
        alertness = ALERTNESS_RELAXED;
        break;
    }
    const int32_t recentlyHit = lastAttacker && HLOGameTime() - lastHitTime < RECENT_HIT_MS;
    if (!HasNightVision() && !engageTarget && !recentlyHit)
        distance = ScaleByDaylight(distance, DAYLIGHT_FLOOR, DAYLIGHT_RANGE);
    return std::min(distance * g_LevelSightFactor, limit);
}

void CHLOUnit::StoreSightMemo(CHLO* object, const FVEC3& eye, const FVEC3& point, int32_t joint, int32_t seen)
{
    if (!object || joint < 0 || joint >= SIGHT_MEMO_JOINTS)
    {
        sightMemo.valid = 0;
        return;
    }
    // The bits of another target say nothing of this one.
    if (sightMemo.object != object)
        sightMemo.mask = 0;
    // He has moved since this joint was last looked at: what the others saw
    // was of where he stood then.
    else if (Length(point - sightMemo.point[joint]) > MEMO_POINT_SLACK)
        sightMemo.mask = 0;
    sightMemo.object = object;
    sightMemo.eye[joint] = eye;
    sightMemo.point[joint] = point;
    if (seen)
        sightMemo.mask |= 1u << joint;
    else
        sightMemo.mask &= ~(1u << joint);
    sightMemo.valid = 1;
}

int32_t CHLOUnit::LookUpSightMemo(CHLO* object, const FVEC3& eye, const FVEC3& point, int32_t joint,
                                  int32_t* seen)
{
    if (!sightMemo.valid || joint < 0 || joint >= SIGHT_MEMO_JOINTS)
        return 0;
    if (sightMemo.object != object)
    {
        sightMemo.valid = 0;
        sightMemo.mask = 0;
        return 0;
    }
    if (Length(eye - sightMemo.eye[joint]) > MEMO_EYE_SLACK)
    {
        sightMemo.valid = 0;
        return 0;
    }
    if (Length(point - sightMemo.point[joint]) > MEMO_POINT_SLACK)
        return 0;
    *seen = (sightMemo.mask >> joint) & 1u;
    return 1;
}

int32_t CHLOUnit::CanSee(CHLO* object, int32_t joint, int32_t lineTest, int32_t verticalTest, int32_t useMemo)
{
    if (!object || object == this)
        return 0;
    const FVEC3 position = GetPosition();
    const FVEC3 targetPosition = object->GetPosition();
    const float fog = FogFarDistance();
    if (fog > 0.0f && LengthSquared(targetPosition - position) > fog * fog)
        return 0;

    float yaw;
    float cone;
    GetViewCone(&yaw, &cone);
    if (!IsInViewCone(position, yaw, targetPosition, cone))
        return 0;

    CHLOGrunt* soldier = IsGrunt() ? static_cast<CHLOGrunt*>(this) : nullptr;
    FVEC3 eye = Raised(position, 100.0f);
    if (soldier)
    {
        const int32_t eyeJoint =
            stance == STANCE_CRAWL ? JOINT_HEAD : (QueryState(15) ? JOINT_RHAND : JOINT_NECK);
        if (!GetBonePosition(eyeJoint, &eye))
            eye = Raised(position, 100.0f);
    }

    FVEC3 point = Raised(targetPosition, 100.0f);
    float range = GetViewDistance();
    const int32_t targetSoldier = object->IsGrunt();
    if (targetSoldier)
        point = targetPosition;
    else if (object->type == HLOTYPE_VEHICLE)
    {
        // A helicopter is seen as far as the level lets anything be seen.
        const int32_t propulsion = static_cast<CHLOVehicle*>(object)->GetPropulsion();
        if (propulsion == PROPULSION_HELICOPTER_A || propulsion == PROPULSION_HELICOPTER_B)
            range = GetLevelSightLimit();
    }

    if (soldier && !soldier->vehicle)
    {
        const FVEC3 back = eye - point;
        const float length = Length(back);
        if (length > 0.0f)
            eye = eye + back * (EYE_PULL_BACK / length);
    }

    if (targetSoldier && object->side == LocalSide && alertness == ALERTNESS_RELAXED)
    {
        const int32_t targetStance = static_cast<CHLOGrunt*>(object)->stance;
        if (targetStance == STANCE_CRAWL)
            range *= 0.5f;
        else if (targetStance == STANCE_KNEEL)
            range *= 0.75f;
    }
    const float distance = Length(point - eye);
    if (distance > range)
        return 0;

    const float cloudFree = IsOwnSide() ? CLOUD_FREE_DISTANCE_OWN_SIDE : CLOUD_FREE_DISTANCE;
    if (distance > cloudFree && g_pExplosionManager && !g_pExplosionManager->IsLineClear(eye, point))
        return 0;

    if (verticalTest)
    {
        // The angle of elevation, up or down, inside half his vertical view angle.
        const FVEC3 d = point - eye;
        const float elevation =
            std::atan2(std::fabs(d.y), std::sqrt(d.x * d.x + d.z * d.z)) * DEGREES_PER_RADIAN;
        if (elevation >= 0.5f * secondViewValue)
            return 0;
    }

    if (!lineTest)
        return 1;
    if (object->IsUnit())
    {
        FVEC3 bone;
        if (static_cast<CHLOUnit*>(object)->GetBonePosition(joint, &bone))
            point = bone;
    }

    const int32_t memo = useMemo && soldier && targetSoldier;
    int32_t seen = 0;
    if (memo && LookUpSightMemo(object, eye, point, joint, &seen))
        return seen;

    seen = 1;
    if (g_pEnvironment)
    {
        CEnvInstance* own = instance;
        CEnvInstance* ride = soldier && soldier->vehicle ? soldier->vehicle->instance : nullptr;
        const int32_t ownCollidable = own ? own->SetCollidable(0, 1) : 0;
        const int32_t rideCollidable = ride ? ride->SetCollidable(0, 1) : 0;
        CEnvInstance* eyeZone = g_pEnvironment->TraceZone(zone, position, eye);
        CollisionResult* record = nullptr;
        if (!g_pEnvironment->RayCast(eyeZone ? eyeZone : zone, eye, point, SIGHT_RAY_FLAGS, nullptr, &record,
                                     nullptr))
            seen = record && ((record->owner && record->owner == object) ||
                              (object->instance && record->instance == object->instance))
                       ? 1
                       : 0;
        // The world's line test ends at a shut doorway without a hit: a
        // closed portal on the way hides the target.
        CEnvInstance* through = eyeZone ? eyeZone : zone;
        for (int32_t step = 0; seen && through && step < MAX_PORTALS_ON_SIGHT_LINE; step++)
        {
            CPortal* portal = g_pEnvironment->FindCrossedPortal(through, eye, point);
            if (!portal)
                break;
            if (portal->m_Closed)
                seen = 0;
            through = portal->m_pNeighbour;
        }
        if (ride)
            ride->SetCollidable(rideCollidable, 1);
        if (own)
            own->SetCollidable(ownCollidable, 1);
    }
    if (memo)
        StoreSightMemo(object, eye, point, joint, seen);
    return seen;
}
