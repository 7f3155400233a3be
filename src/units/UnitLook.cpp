// Where the unit looks (a point to aim the head at, the idle glances) and the
// distances the unit keeps for other code: to the nearest soldier of the
// local side and to the nearest eye the players look through.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOItem.h"

#include <algorithm>

UnitViewerPositions g_pfnUnitViewerPositions = nullptr;

namespace
{
constexpr float NO_PLAYER_UNIT_DISTANCE = 10000000.0f;
constexpr float NO_VIEWER_DISTANCE = 100000000.0f;
// The soldier's head joint, his eyes.
constexpr int32_t HEAD_JOINT = 21;
// The stance the idle look and the arrival radius treat apart.
constexpr int32_t STANCE_3 = 3;
// The player views and the camera manager's current camera.
constexpr int32_t MAX_VIEWERS = 5;
// The soldier's joint a unit aims at.
constexpr int32_t AIM_AT_JOINT = 18;
// A vehicle other than a helicopter is aimed at this far above its position.
constexpr float VEHICLE_AIM_HEIGHT = 100.0f;

float WrapHalfTurn(float angle)
{
    while (angle >= 180.0f)
        angle -= 360.0f;
    while (angle <= -180.0f)
        angle += 360.0f;
    return angle;
}

uint32_t RandomMilliseconds(float from, float to)
{
    return uint32_t(RandomFloatRange(from, to));
}
// Where a unit aims at its enemy: a helicopter's bounding centre, another
// vehicle above its position, a pop-up target half its height up, a
// soldier's aim joint.
FVEC3 EnemyAimPoint(CHLO* enemy)
{
    FVEC3 point = enemy->GetPosition();
    if (enemy->type == HLOTYPE_VEHICLE)
    {
        auto* vehicle = static_cast<CHLOVehicle*>(enemy);
        const int32_t propulsion = vehicle->GetPropulsion();
        if ((propulsion == PROPULSION_CHINOOK || propulsion == PROPULSION_APACHE) && enemy->instance)
            return enemy->instance->m_Sphere.centre;
        return point + FVEC3(0.0f, VEHICLE_AIM_HEIGHT, 0.0f);
    }
    if (enemy->type == HLOTYPE_TARGET && enemy->instance)
    {
        if (const AABBOX* box = enemy->instance->GetObjectData())
            point.y += (box->max.y - box->min.y) * 0.5f;
        return point;
    }
    if (enemy->IsUnit())
        static_cast<CHLOUnit*>(enemy)->GetBonePosition(AIM_AT_JOINT, &point);
    return point;
}
} // namespace

void CHLOUnit::UpdateAim()
{
    if (moveState == MOVESTATE_FIRE_GUN_INTO_AIR)
    {
        const uint32_t now = HLOGameTime();
        if (now < airAimTime)
            return;
        airAimTime = now + RandomMilliseconds(2000.0f, 4000.0f);
        SetFacePoint(FVEC3(RandomFloatRange(-70.0f, -50.0f), RandomFloatRange(-20.0f, 20.0f), 0.0f));
        return;
    }
    // A unit without a weapon in hand aims only at the enemy its frozen
    // threats hold it to.
    if (!(unitFlags2 & UNIT2_TRACK_FORCED) || !engageTarget)
        return;
    FVEC3 eye = GetPosition();
    if (type == HLOTYPE_GRUNT)
        GetBonePosition(HEAD_JOINT, &eye);
    FVEC3 wanted;
    GetAnglesBetweenPoints(EnemyAimPoint(engageTarget), eye, wanted);
    FVEC3 rotation;
    GetRotation(rotation);
    SetFacePoint(FVEC3(WrapHalfTurn(wanted.x - rotation.x), WrapHalfTurn(wanted.y - rotation.y), 0.0f));
}

void CHLOUnit::AimAtPoint(const FVEC3& point)
{
    FVEC3 eye = GetPosition();
    if (type == HLOTYPE_GRUNT)
        GetBonePosition(HEAD_JOINT, &eye);
    FVEC3 wanted;
    GetAnglesBetweenPoints(point, eye, wanted);
    FVEC3 rotation;
    GetRotation(rotation);
    FVEC3 relative(wanted.x - (aim.x - rotation.x), wanted.y - (rotation.y + aim.y),
                   wanted.z - (rotation.z + aim.z));
    relative.y = WrapHalfTurn(relative.y);
    relative.x = WrapHalfTurn(relative.x);
    SetAimPoint(relative);
}

void CHLOUnit::IdleLook()
{
    const uint32_t now = HLOGameTime();
    const bool soldier = type == HLOTYPE_GRUNT;
    if (!IsAlive() || (soldier && QueryState(15)) ||
        (g_ItemLinks.cutSceneRunning && g_ItemLinks.cutSceneRunning()) || now < nextLookTime)
        return;
    const bool searching =
        (behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY) &&
        !engageTarget;
    nextLookTime =
        now + (searching ? RandomMilliseconds(750.0f, 3000.0f) : RandomMilliseconds(2000.0f, 5000.0f));
    float pitch;
    float yaw;
    if (!soldier || stance != STANCE_3)
    {
        pitch = RandomFloatRange(-8.75f, 8.75f);
        yaw = RandomFloatRange(-25.0f, 25.0f);
        if (soldier && alertness >= ALERTNESS_WARY)
        {
            pitch *= 2.0f;
            yaw *= 2.0f;
        }
    }
    else if (searching)
    {
        pitch = RandomFloatRange(-8.75f, 17.5f);
        yaw = RandomFloatRange(-50.0f, 50.0f);
    }
    else
    {
        pitch = RandomFloatRange(0.0f, 17.5f);
        yaw = RandomFloatRange(-12.5f, 12.5f);
    }
    SetAimPoint(FVEC3(pitch, yaw, 0.0f));
}

void CHLOUnit::UpdateNearestPlayerUnit()
{
    float best = NO_PLAYER_UNIT_DISTANCE;
    CHLO* nearest = nullptr;
    if (g_pHLOManager)
    {
        const FVEC3 position = GetPosition();
        g_pHLOManager->ForEachActive(LocalSide, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         CHLOUnit* soldier = static_cast<CHLOUnit*>(object);
                                         if (!soldier->IsAlive())
                                             return;
                                         const float d = Length(position - soldier->GetPosition());
                                         if (d >= best)
                                             return;
                                         // The player's soldier keeps the distance to the nearest
                                         // unit that measured him.
                                         soldier->nearestPlayerUnitDistance =
                                             std::min(soldier->nearestPlayerUnitDistance, d);
                                         best = d;
                                         nearest = soldier;
                                     });
    }
    nearestPlayerUnitDistance = best;
    nearestPlayerUnit = nearest;
    nearestPlayerUnitTime = HLOGameTime();
}

void CHLOUnit::UpdateViewerDistance()
{
    FVEC3 viewers[MAX_VIEWERS];
    const int32_t count = g_pfnUnitViewerPositions
                              ? std::clamp(g_pfnUnitViewerPositions(viewers, MAX_VIEWERS), 0, MAX_VIEWERS)
                              : 0;
    const FVEC3 position = GetPosition();
    float best = NO_VIEWER_DISTANCE;
    for (int32_t i = 0; i < count; ++i)
        best = std::min(best, Length(position - viewers[i]));
    nearestViewerDistance = best;
}
