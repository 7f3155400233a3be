// The script functions that stage a scene: objects put on the ground at a
// waypoint or a point and turned to a waypoint's facing, moved into an area
// and brought back as fresh items, scripted animations played on soldiers
// and objects, the frame animations of instances run and held, instances
// found, shown and hidden, and soldiers scaled and sent along a route.

#include "script/CutSceneControl.h"
#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "anim/SimpleAnim.h"
#include "routing/WaypointManager.h"
#include "units/HLOUnit.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

namespace
{
// The ray that finds the ground under a placed object reaches this far.
constexpr int32_t GROUND_RAY = 800;
// The action that plays a soldier's scripted animation, and the one a
// one-shot animation hands back to when it is stopped.
constexpr int32_t ACTION_SCRIPTED = 72;
constexpr int32_t ACTION_STOP_ONE_SHOT = 3;
// How the pending scripted animation plays: as the action plays it (also
// the mode a cleared one is left in), once and held at its end, once and
// handed back.
constexpr int32_t PENDING_PLAY = 3;
constexpr int32_t PENDING_HOLD = 4;
constexpr int32_t PENDING_ONCE = 6;
constexpr float OBJECT_ANIM_BLEND = 3.0f;

const CAnim* AsAnim(ScriptAnimation* animation)
{
    return reinterpret_cast<const CAnim*>(animation);
}

// A script's animation is one the animation cache handed out (null stops
// what plays); anything else is refused (logged).
int32_t IsCachedAnimation(const char* slot, ScriptAnimation* animation)
{
    if (!animation || (g_pAnimManager && g_pAnimManager->Holds(AsAnim(animation))))
        return 1;
    LogWarning(slot, "the animation %p was not loaded by the game", static_cast<void*>(animation));
    return 0;
}

CEnvInstance* AsInstance(ScriptInstance* instance)
{
    return reinterpret_cast<CEnvInstance*>(instance);
}

int32_t PlacesOnGround(uint32_t type)
{
    return type == HLOTYPE_VEHICLE || type == HLOTYPE_GRUNT || type == HLOTYPE_WEAPON;
}

void PutOnGround(CHLO* object, const FVEC3& point)
{
    object->PlaceOnGround(point, 1, 1, GROUND_RAY, 0);
}

// A soldier stands with his back to a waypoint's facing: the yaw turned half
// round and brought back into (-180, 180].
FVEC3 FacingBehind(FVEC3 angles)
{
    angles.y += 180.0f;
    if (angles.y > 180.0f)
        angles.y -= 360.0f;
    return angles;
}

// An object's animated instance; null (logged) for one without.
CAnimInstance* AnimatedInstance(const char* slot, CHLO* object)
{
    auto* animated = dynamic_cast<CAnimInstance*>(object->instance);
    if (!animated)
        LogWarning(slot, "object %d has no animated model", int(object->id));
    return animated;
}

// The area a script hands back is the zone instance UnitGetPositionAndArea
// gave it (none for no zone): one of the world's zones or instances. Any
// other word (an area of the slots that answer a zone's name key, say) is
// refused (logged).
int32_t IsWorldArea(const char* slot, ScriptArea* area)
{
    const auto* zone = reinterpret_cast<const CEnvInstance*>(area);
    if (!zone)
        return 1;
    if (g_pEnvironment)
    {
        for (uint32_t i = 0; g_pEnvironment->m_ppZones && i < g_pEnvironment->m_ZoneCount; ++i)
            if (g_pEnvironment->m_ppZones[i] == zone)
                return 1;
        for (const CEnvInstance* instance = g_pEnvironment->m_pInstances; instance;
             instance = instance->m_pNext)
            if (instance == zone)
                return 1;
    }
    LogWarning(slot, "the area %p is none of the world's zones", static_cast<void*>(area));
    return 0;
}

// Moves the object's instance to the point and links it into the area.
void MoveIntoArea(CHLO* object, const FVEC3& point, ScriptArea* area)
{
    object->instance->SetPosition(point, 0);
    object->zone = nullptr;
    object->regionLink = nullptr;
    object->SetZone(reinterpret_cast<CEnvInstance*>(area));
    object->SetRegionLink(object->zone);
    object->SyncZoneLink();
}
} // namespace

// ---- Placing and turning ----

// Only vehicles, soldiers and weapons are put down; anything else answers
// its kind, as a script that asks reads it.
extern "C" int32_t Script_UnitSetPosition(HLOID id, int32_t waypoint)
{
    CHLO* object = ScriptLookUpObject("UnitSetPosition", id);
    if (!object)
        return 0;
    if (!PlacesOnGround(object->type))
        return int32_t(object->type);
    FVEC3 point;
    if (!ScriptLookUpWaypoint("UnitSetPosition", waypoint, &point))
        return 0;
    PutOnGround(object, point);
    return 1;
}

extern "C" int32_t Script_UnitPlaceAt(HLOID id, const float* position)
{
    CHLO* object = ScriptLookUpObject("UnitPlaceAt", id);
    FVEC3 point;
    if (!object || !object->IsUnit() || !ScriptReadPoint("UnitPlaceAt", position, &point))
        return 0;
    PutOnGround(object, point);
    return 1;
}

extern "C" void Script_UnitSetRotation(HLOID id, int32_t waypoint)
{
    CHLO* object = ScriptLookUpObject("UnitSetRotation", id);
    FVEC3 point;
    if (!object || !ScriptLookUpWaypoint("UnitSetRotation", waypoint, &point))
        return;
    const FVEC3 facing = g_pWaypointManager->GetFacing(waypoint);
    if (object->type == HLOTYPE_VEHICLE || object->type == HLOTYPE_WEAPON)
        object->SetRotation(facing);
    else if (object->type == HLOTYPE_GRUNT)
    {
        auto* soldier = static_cast<CHLOGrunt*>(object);
        soldier->SetBaseFacing(FacingBehind(facing), 0);
        soldier->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION);
    }
}

extern "C" ScriptObject* Script_UnitFaceWaypointRotation(HLOID id, int32_t waypoint)
{
    CHLO* object = ScriptLookUpObject("UnitFaceWaypointRotation", id);
    FVEC3 point;
    if (!object || !ScriptLookUpWaypoint("UnitFaceWaypointRotation", waypoint, &point))
        return nullptr;
    object->SetRotation(g_pWaypointManager->GetFacing(waypoint));
    return AsScriptObject(object);
}

extern "C" void Script_GruntRouteGoalToWaypoint(HLOID id, int32_t waypoint)
{
    CHLOUnit* unit = ScriptLookUpUnit("GruntRouteGoalToWaypoint", id);
    FVEC3 point;
    if (unit && ScriptLookUpWaypoint("GruntRouteGoalToWaypoint", waypoint, &point))
        unit->FollowRouteTo(point);
}

// ---- Areas and respawned items ----

extern "C" void Script_UnitSetPositionAndArea(HLOID id, const float* position, ScriptArea* area)
{
    CHLO* object = ScriptLookUpObject("UnitSetPositionAndArea", id);
    FVEC3 point;
    if (!object || !object->instance || !ScriptReadPoint("UnitSetPositionAndArea", position, &point) ||
        !IsWorldArea("UnitSetPositionAndArea", area))
        return;
    MoveIntoArea(object, point, area);
}

// An item or weapon comes back into the world as one fresh item, its
// magazine full; its own instance neither collides nor draws (the tree
// below it shows the item).
extern "C" int32_t Script_UnitRespawnAt(HLOID id, const float* position, ScriptArea* area)
{
    CHLO* object = ScriptLookUpObject("UnitRespawnAt", id);
    FVEC3 point;
    if (!object || !object->instance || !ScriptReadPoint("UnitRespawnAt", position, &point) ||
        !IsWorldArea("UnitRespawnAt", area))
        return 0;
    if (object->type != HLOTYPE_ITEM && object->type != HLOTYPE_WEAPON)
    {
        LogWarning("UnitRespawnAt", "object %d is not an item", int(id));
        return 0;
    }
    object->SetActive(1);
    object->instance->ShowTree();
    MoveIntoArea(object, point, area);
    object->instance->SetCollidable(0, 0);
    object->instance->SetVisible(0, 0);
    auto* item = static_cast<CHLOItem*>(object);
    item->SetCount(1);
    if (object->type == HLOTYPE_WEAPON)
        static_cast<CHLOWeapon*>(item)->Reload();
    return 1;
}

// ---- Scripted animations ----

extern "C" ScriptAnimation* Script_LoadAnim(const char* fileName)
{
    if (!fileName || !g_pAnimManager)
        return nullptr;
    CAnim* animation = g_pAnimManager->AddAnimation(fileName);
    if (!animation)
        LogWarning("LoadAnim", "cannot load animation \"%s\"", fileName);
    return reinterpret_cast<ScriptAnimation*>(animation);
}

// An animation the cache does not hold is left alone (0).
extern "C" int32_t Script_ReleaseAnim(ScriptAnimation* animation)
{
    return g_pAnimManager ? g_pAnimManager->RemoveAnimation(reinterpret_cast<CAnim*>(animation)) : 0;
}

extern "C" int32_t Script_GruntPlayAnim(HLOID id, ScriptAnimation* animation)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntPlayAnim", id);
    if (!soldier || !IsCachedAnimation("GruntPlayAnim", animation))
        return 0;
    if (!animation)
    {
        EndScriptedAction(soldier);
        return 1;
    }
    soldier->SetPendingAction(AsAnim(animation), PENDING_PLAY);
    soldier->SetAction(ACTION_SCRIPTED);
    soldier->StartActionAnimation(ACTION_SCRIPTED, 0);
    return 1;
}

extern "C" int32_t Script_GruntPlayAnimOnce(HLOID id, ScriptAnimation* animation, int32_t hold)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntPlayAnimOnce", id);
    if (!soldier || !IsCachedAnimation("GruntPlayAnimOnce", animation))
        return 0;
    if (!animation)
    {
        soldier->SetPendingAction(nullptr, PENDING_PLAY);
        soldier->SetAction(ACTION_STOP_ONE_SHOT);
        return 1;
    }
    soldier->SetPendingAction(AsAnim(animation), hold ? PENDING_HOLD : PENDING_ONCE);
    soldier->SetAction(ACTION_SCRIPTED);
    soldier->StartActionAnimation(soldier->action, 0);
    return 1;
}

extern "C" void Script_ObjectPlayAnim(HLOID id, ScriptAnimation* animation, int32_t loops)
{
    CHLO* object = ScriptLookUpObject("ObjectPlayAnim", id);
    if (!object || !IsCachedAnimation("ObjectPlayAnim", animation))
        return;
    if (CAnimInstance* animated = AnimatedInstance("ObjectPlayAnim", object))
        animated->PlayAnim(0, AsAnim(animation), loops, 0, OBJECT_ANIM_BLEND);
}

// The model gets its simple animation, whose first joint override takes the
// named joint and turns it by the vector.
extern "C" int32_t Script_UnitAttachModel(HLOID id, const float* vector, const char* name)
{
    CHLO* object = ScriptLookUpObject("UnitAttachModel", id);
    FVEC3 rates;
    CAnimInstance* animated = object ? AnimatedInstance("UnitAttachModel", object) : nullptr;
    if (!animated || !name || !ScriptReadPoint("UnitAttachModel", vector, &rates))
        return 0;
    CSimpleAnim* simple = animated->CreateSimpleAnim();
    if (!simple)
        return 0;
    simple->SetJointVector(0, rates);
    simple->SetJoint(0, HashName(name));
    return 1;
}

// ---- Instances ----

// The rate at which the instance's frame animation advances.
extern "C" int32_t Script_UnitSetVertexAnimParam(HLOID id, float rate)
{
    CHLO* object = ScriptLookUpObject("UnitSetVertexAnimParam", id);
    if (!object || !object->instance)
        return 0;
    object->instance->SetVertexAnimParam(rate);
    object->instance->m_AnimRate = rate;
    return 1;
}

extern "C" void Script_UnitHoldAnimLastFrame(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitHoldAnimLastFrame", id);
    if (object && object->instance)
        object->instance->m_Flags |= EIFLAG_PLAY_ONCE;
}

extern "C" void Script_InstanceActivate(ScriptInstance* instance)
{
    if (!instance)
    {
        LogWarning("InstanceActivate", "no instance given");
        return;
    }
    AsInstance(instance)->ShowTree();
}

extern "C" void Script_InstanceDeActivate(ScriptInstance* instance)
{
    if (instance)
        AsInstance(instance)->HideTree();
}

extern "C" ScriptInstance* Script_FindInstance(const char* name)
{
    if (!name || !g_pEnvironment)
        return nullptr;
    return reinterpret_cast<ScriptInstance*>(g_pEnvironment->FindInstance(name));
}

// ---- Soldiers' size ----

extern "C" int32_t Script_GruntSetModelScale(HLOID id, float height, float width)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetModelScale", id);
    if (!soldier)
        return 0;
    soldier->SetModelScale(height, width, 1);
    return 1;
}
