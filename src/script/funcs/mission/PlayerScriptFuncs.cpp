// The script functions that push and pin physical scenery, switch lens
// flares off, raise every unit's alertness, answer questions about the build,
// the mission, friendly damage and the difficulty, tell where the local
// players' units are, find and kill units in regions, and move the player's
// units: a teleport to a point or waypoint and a shift from one region into
// another.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"
#include "script/funcs/units/UnitLifeScriptFuncs.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "dynamics/SimpleDynObject.h"
#include "game/DifficultySettings.h"
#include "game/GameOptions.h"
#include "game/controls/KeyMappings.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "platform/physics/PhysicsKit.h"
#include "render/screen/ScreenEffects.h"
#include "units/GuardAreaQueries.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/GeometricTests.h"
#include "world/env/RegionManager.h"

#include <cstdint>

namespace
{
// The body of a feature that moves by physics; null (logged) for any other.
CSimpleDynObject* FeatureBody(const char* slot, HLOID id)
{
    CHLOFeature* feature = ScriptLookUpFeature(slot, id);
    if (!feature)
        return nullptr;
    // The missing body is only logged here; the return below then hands back the null pointer, so
    // callers test for null and need no message of their own.
    if (!feature->body)
        LogWarning(slot, "feature %d has no physics body", int(id));
    return feature->body;
}

CLocalPlayer* Player(int32_t index)
{
    return g_pPlayerManager ? g_pPlayerManager->GetPlayer(index) : nullptr;
}

// The first local player, in record order, that controls a unit.
CHLO* FirstPlayerUnit()
{
    // A player without a unit is passed over, so when player 0 controls nothing the answer is
    // player 1's unit, if he has one.
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (CLocalPlayer* player = Player(i); player && player->m_pControlledUnit)
            return player->m_pControlledUnit;
    return nullptr;
}

// An area handle as the scripts pass it: the zone name hash in a pointer.
ScriptArea* AsArea(uint32_t zoneHash)
{
    // The value is a number and not an address, so it must never be dereferenced.
    // Script_IsPlayerSideInArea turns it back into the hash, and a hash of 0 becomes a null
    // handle.
    return reinterpret_cast<ScriptArea*>(uintptr_t(zoneHash));
}

int32_t PlayerSide()
{
    // Only the low byte counts, read as signed: 255 becomes -1 and is refused. The range test
    // keeps a side without lists away from GetFirstActive.
    const int32_t side = int8_t(LocalSide);
    return side >= 0 && side < HLO_SIDE_COUNT ? side : -1;
}

// The active soldiers of the player's side, until the function answers 1;
// the one that did, or null.
template <class F> CHLO* FindPlayerSideUnit(F function)
{
    const int32_t side = PlayerSide();
    if (!g_pHLOManager || side < 0)
        return nullptr;
    // The link is read after the function has run, so the function must not unlink or delete the
    // object it is given. The callers here pass plain tests.
    for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
        if (function(object))
            return object;
    return nullptr;
}

void PlaceOnGround(CHLO* object, const FVEC3& point)
{
    constexpr int32_t GROUND_RAY = 800;
    object->PlaceOnGround(point, 1, 1, GROUND_RAY, 0);
}

void Teleport(const FVEC3& point)
{
    constexpr int32_t FLASH_MS = 1500;
    CLocalPlayer* player = Player(currentLocalPlayer);
    CHLO* unit = player ? player->m_pControlledUnit : nullptr;
    if (!unit)
    {
        LogWarning("TeleportPlayerTo", "local player %d controls no unit", int(currentLocalPlayer));
        return;
    }
    // Only a soldier is moved. A controlled unit of another type stays where it is, yet the flash
    // below is still shown.
    if (unit->type == HLOTYPE_GRUNT)
    {
        PlaceOnGround(unit, point);
        // The camera is given its target again only after the unit has been placed, so it takes
        // him up at the new position.
        if (player->m_pCamera)
            player->m_pCamera->SetTarget(unit);
        static_cast<CHLOUnit*>(unit)->ForgetTargets();
    }
    const int32_t view = player->m_Viewport;
    // The player's own view is used when its number is in range and has effects; otherwise the
    // flash goes to the common g_pScreenEffects. The range is tested before the number indexes the
    // array.
    CScreenEffects* effects = view >= 0 && view < VIEWPORT_EFFECTS && g_pViewScreenEffects[view]
                                  ? g_pViewScreenEffects[view]
                                  : g_pScreenEffects;
    if (effects)
        effects->Flash(FLASH_MS, 64, 64, 255);
}

void ShiftInto(CHLO* object, const FVEC3& offset)
{
    // Adding one offset to each position keeps the objects' spacing on the way into PlaceOnGround:
    // with an offset of (40, 0, 20), an object at (12, 0, 9) is placed at (52, 0, 29).
    PlaceOnGround(object, object->GetPosition() + offset);
    // Only local player 0's camera is given its target again, and only when the object moved is
    // the unit he controls.
    CLocalPlayer* first = Player(0);
    if (first && first->m_pControlledUnit == object && first->m_pCamera)
        first->m_pCamera->SetTarget(object);
}
} // namespace

extern "C" void Script_FeaturePushAt(HLOID id, const float* force, const float* offset)
{
    CSimpleDynObject* body = FeatureBody("FeaturePushAt", id);
    FVEC3 f, o;
    // The vectors hold nothing usable until ScriptReadPoint has filled them, so the push needs the
    // body and both points; one failure drops the whole call.
    if (!body || !ScriptReadPoint("FeaturePushAt", force, &f) ||
        !ScriptReadPoint("FeaturePushAt", offset, &o))
        return;
    body->PushAt(f, o);
}

extern "C" void Script_FeatureMakeStatic(HLOID id)
{
    if (CSimpleDynObject* body = FeatureBody("FeatureMakeStatic", id))
        body->MakeStatic();
}

extern "C" void Script_FeatureMakeDynamic(HLOID id)
{
    if (CSimpleDynObject* body = FeatureBody("FeatureMakeDynamic", id))
        body->MakeDynamic();
}

// A body made dynamic less than 3 s ago has not had the time to start
// moving, so it does not count as at rest yet.
extern "C" int32_t Script_FeatureIsAtRest(HLOID id)
{
    constexpr float GRACE_SECONDS = 3.0f;
    constexpr float REST_SPEED_SQUARED = 0.3f;
    CSimpleDynObject* body = FeatureBody("FeatureIsAtRest", id);
    if (!body)
        return 0;
    // The game clock counts milliseconds and m_TimeMadeDynamic is compared in seconds. A body made
    // dynamic at 10.0 and asked about at 12500 ms gives 2.5, which is under the 3 s, so the answer
    // is 0.
    const float now = float(HLOGameTime()) * 0.001f;
    if (now - body->m_TimeMadeDynamic < GRACE_SECONDS)
        return 0;
    // Without a physics body behind the object there is no velocity to read, so it counts as at
    // rest. This must come before the velocity call.
    if (!body->GetBody())
        return 1;
    MeReal velocity[3];
    MdtBodyGetLinearVelocity(body->GetBody(), velocity);
    // The squares are compared to spare the root; the limit of 0.3 is a speed of about 0.55. A
    // velocity of (0.3, 0, 0.4) gives 0.25 and is at rest, while (0.6, 0, 0) gives 0.36 and is
    // not.
    const float speedSquared =
        float(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    return speedSquared <= REST_SPEED_SQUARED ? 1 : 0;
}

extern "C" void Script_DisableLensFlares(void)
{
    // A view without effects has a null entry. The common g_pScreenEffects is not in this array
    // and is left as it is.
    for (CScreenEffects* effects : g_pViewScreenEffects)
        if (effects)
            effects->EnableLensFlare(0);
}

extern "C" void Script_RaiseAllAlertness(int32_t level)
{
    ForEachHLOOfType(HLOTYPE_GRUNT,
                     [level](CHLO* object)
                     {
                         auto* unit = static_cast<CHLOUnit*>(object);
                         // The level is only ever raised: with 2 asked for, a soldier at 1 goes to
                         // 2 and one at 3 keeps his 3.
                         if (unit->requestedAlertness < level)
                             unit->SetAlertnessLevel(level);
                     });
}

extern "C" int32_t Script_AreDebugKeysActive(void)
{
    return keyGetDebugMappingsActive() ? 1 : 0;
}

extern "C" int32_t Script_IsGameRunning(void)
{
    // State 0 is a mission not yet ended; Script_EndMission sets 1 or 2, and from then on this
    // answers 0, as it does with no mission.
    return g_pMission && g_pMission->m_State == 0 ? 1 : 0;
}

extern "C" int32_t Script_GetFriendlyDamage(void)
{
    return getFriendlyDamage();
}

extern "C" int32_t Script_IsDifficultyEasy(void)
{
    // Levels 0, 2 and 3 each have their own question; at level 1 all three answer 0.
    return getDifficultyLevel() == 0 ? 1 : 0;
}

extern "C" int32_t Script_IsDifficultyHard(void)
{
    return getDifficultyLevel() == 2 ? 1 : 0;
}

extern "C" int32_t Script_IsDifficultyHardest(void)
{
    return getDifficultyLevel() == 3 ? 1 : 0;
}

extern "C" int32_t Script_IsPointInRegion(const float* point, int32_t regionIndex)
{
    const _REGION* region = ScriptLookUpRegion("IsPointInRegion", regionIndex);
    FVEC3 p;
    if (!region || !ScriptReadPoint("IsPointInRegion", point, &p))
        return 0;
    return CRegionManager::IsPointInRegion(region, p);
}

extern "C" int32_t Script_IsPlayerInRegion(int32_t regionIndex)
{
    const _REGION* region = ScriptLookUpRegion("IsPlayerInRegion", regionIndex);
    CHLO* unit = FirstPlayerUnit();
    // Only the first unit found is tested. A second player's unit inside the region does not count
    // while an earlier player controls one outside it.
    return region && unit ? ScriptIsInRegion(unit, region) : 0;
}

// With no player controlling a unit nobody is near: 0.
extern "C" int32_t Script_PlayerIsNearUnit(HLOID id, float range)
{
    CHLO* object = ScriptLookUpObject("PlayerIsNearUnit", id);
    CHLO* unit = FirstPlayerUnit();
    return object && unit ? IsWithinRange(unit->GetPosition(), object->GetPosition(), range) : 0;
}

extern "C" int32_t Script_PlayerIsNearPoint(const float* point, float range)
{
    CHLO* unit = FirstPlayerUnit();
    FVEC3 p;
    if (!ScriptReadPoint("PlayerIsNearPoint", point, &p) || !unit)
        return 0;
    return IsWithinRange(unit->GetPosition(), p, range);
}

extern "C" HLOID Script_GetPlayerUnit(int32_t index)
{
    CLocalPlayer* player = Player(index);
    // The answer for no player or no unit is -1, because 0 is a valid id.
    return player && player->m_pControlledUnit ? player->m_pControlledUnit->id : -1;
}

extern "C" HLOID Script_GetPlayerAimedObject(int32_t index)
{
    CLocalPlayer* player = Player(index);
    return player && player->m_pSightedObject ? player->m_pSightedObject->id : -1;
}

extern "C" ScriptArea* Script_GetPlayerUnitArea(int32_t index)
{
    CLocalPlayer* player = Player(index);
    return player && player->m_pControlledUnit ? AsArea(GetZoneNameHash(player->m_pControlledUnit)) : nullptr;
}

extern "C" int32_t Script_GruntIsPlayerControlled(HLOID id)
{
    CHLO* object = ScriptLookUpObject("GruntIsPlayerControlled", id);
    // The type must be tested before the cast, since the id may name an object that is no
    // CHLOUnit.
    return object && object->type == HLOTYPE_GRUNT && static_cast<CHLOUnit*>(object)->player ? 1 : 0;
}

extern "C" ScriptArea* Script_GetHLOArea(HLOID id)
{
    CHLO* object = ScriptLookUpObject("GetHLOArea", id);
    return object ? AsArea(GetZoneNameHash(object)) : nullptr;
}

extern "C" int32_t Script_IsInRegion(int32_t regionIndex)
{
    const _REGION* region = ScriptLookUpRegion("IsInRegion", regionIndex);
    if (!region)
        return 0;
    return FindPlayerSideUnit([region](CHLO* object) { return ScriptIsInRegion(object, region); }) ? 1 : 0;
}

extern "C" HLOID Script_FindPlayerUnitInRegion(int32_t regionIndex)
{
    const _REGION* region = ScriptLookUpRegion("FindPlayerUnitInRegion", regionIndex);
    if (!region)
        return -1;
    // Here the soldier's own position is tested against the region, whereas Script_IsInRegion
    // leaves the test to ScriptIsInRegion. The first match in list order is returned, not the
    // nearest to anything.
    CHLO* found = FindPlayerSideUnit(
        [region](CHLO* object) { return CRegionManager::IsPointInRegion(region, object->GetPosition()); });
    return found ? found->id : -1;
}

extern "C" HLOID Script_FindPlayerUnitNearUnit(HLOID id, float range)
{
    CHLO* object = ScriptLookUpObject("FindPlayerUnitNearUnit", id);
    if (!object)
        return -1;
    const FVEC3 point = object->GetPosition();
    // The named object is not left out of the search: if it is an active soldier of the player's
    // side, it is a candidate too.
    CHLO* found =
        FindPlayerSideUnit([&](CHLO* unit) { return IsWithinRange(unit->GetPosition(), point, range); });
    return found ? found->id : -1;
}

extern "C" void Script_KillUnitsInRegion(int32_t regionIndex)
{
    const _REGION* region = ScriptLookUpRegion("KillUnitsInRegion", regionIndex);
    if (!region || !g_pHLOManager)
        return;
    // Only the active soldiers of sides 1 and 2 are gone through; those of side 0 and of sides
    // above 2 are spared wherever they stand.
    for (int32_t side = 1; side <= 2; ++side)
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [region](CHLO* object)
                                     {
                                         if (CRegionManager::IsPointInRegion(region, object->GetPosition()))
                                             ScriptKillObject(object, -1);
                                     });
}

extern "C" void Script_TouchUnit(HLOID id)
{
    ScriptLookUpObject("TouchUnit", id);
}

extern "C" int32_t Script_IsPlayerSideInArea(ScriptArea* area)
{
    const uint32_t zoneHash = uint32_t(reinterpret_cast<uintptr_t>(area));
    // Script_GetPlayerUnitArea gives a null handle when there is no unit. Without this test it
    // would match every soldier whose zone hash is 0.
    if (!zoneHash)
        return 0;
    return FindPlayerSideUnit([zoneHash](CHLO* object) { return GetZoneNameHash(object) == zoneHash; }) ? 1
                                                                                                        : 0;
}

extern "C" void Script_TeleportPlayerTo(const float* position)
{
    FVEC3 point;
    // The point is filled only when the read succeeds, so a bad position moves nobody and shows no
    // flash.
    if (ScriptReadPoint("TeleportPlayerTo", position, &point))
        Teleport(point);
}

extern "C" void Script_TeleportPlayerToWaypoint(int32_t waypoint)
{
    FVEC3 point;
    if (ScriptLookUpWaypoint("TeleportPlayerToWaypoint", waypoint, &point))
        Teleport(point);
}

// The offset between the two regions' centres: a sphere region's own centre,
// not the box it carries unused.
extern "C" void Script_MovePlayersBetweenRegions(int32_t fromIndex, int32_t toIndex)
{
    const _REGION* from = ScriptLookUpRegion("MovePlayersBetweenRegions", fromIndex);
    const _REGION* to = ScriptLookUpRegion("MovePlayersBetweenRegions", toIndex);
    if (!from || !to || !g_pHLOManager)
        return;
    // Centres at (10, 0, 10) and (50, 0, 30) give an offset of (40, 0, 20). It is worked out once,
    // so everything moved shares it.
    const FVEC3 offset = ScriptRegionCentre(*to) - ScriptRegionCentre(*from);
    auto inFrom = [from](CHLO* object)
    { return CRegionManager::IsPointInRegion(from, object->GetPosition()); };
    // The soldiers of every side are moved, not just the players' units.
    for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
    {
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         // A soldier in a vehicle is left behind, since the shift
                                         // would place him on the ground apart from it.
                                         if (!static_cast<CHLOGrunt*>(object)->vehicle && inFrom(object))
                                             ShiftInto(object, offset);
                                     });
        // Items and weapons inside the first region go along by the same offset, so they keep
        // their places relative to the soldiers.
        for (uint32_t type : {uint32_t(HLOTYPE_ITEM), uint32_t(HLOTYPE_WEAPON)})
            g_pHLOManager->ForEachActive(side, type,
                                         [&](CHLO* object)
                                         {
                                             if (inFrom(object))
                                                 ShiftInto(object, offset);
                                         });
    }
}
