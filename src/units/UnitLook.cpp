// Where the unit looks (a point to aim the head at, the idle glances) and the
// distances the unit keeps for other code: to the nearest soldier of the
// local side and to the nearest eye the players look through.

#include "Tessaro3/Base/Random.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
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
} // namespace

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
