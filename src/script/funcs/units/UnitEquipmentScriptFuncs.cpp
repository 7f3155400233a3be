// The script functions for soldiers' experience, placing soldiers at
// waypoints, boarding vehicles, model textures and connectors, inventories,
// speech, the state rules of a soldier's upper body, hunting and rushing,
// flying vehicles' missiles, weapon objects that fire and detonate, timed
// firing, and damage to groups of units over time.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"
#include "script/funcs/units/UnitLifeScriptFuncs.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "anim/Connector.h"
#include "game/Game.h"
#include "records/StatRecords.h"
#include "render/textures/TextureManager.h"
#include "routing/WaypointManager.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/objects/TimedEventList.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"

namespace
{
// A soldier who cannot be looked up gives 0, the same value a script sees when the rule itself
// returns 0. The slot string is the script function's name, handed on to the lookup.
int32_t ApplyRule(const char* slot, HLOID id, int32_t rule)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    return soldier ? soldier->ApplyStateRule(rule) : 0;
}

// The rule, then the current action's animation again for the item he now
// holds.
int32_t ApplyRuleAndRestartAction(const char* slot, HLOID id, int32_t rule)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    if (!soldier)
        return 0;
    // soldier->action is read after the rule has run, so if the rule changed the action it is the
    // new one that restarts. The restart happens whatever the rule returned, and the rule's result
    // is what the script gets back.
    const int32_t result = soldier->ApplyStateRule(rule);
    soldier->StartActionAnimation(soldier->action, 0);
    return result;
}

// The conditional binds looser than &&, so a missing soldier and a soldier in another action both
// give 0.
int32_t ActionIs(const char* slot, HLOID id, int32_t action)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    return soldier && soldier->action == action ? 1 : 0;
}

// A dynamic_cast of null is null, so an object with no instance and one whose instance is of
// another kind end the same way, with a warning and null. A non-null result also proves that the
// id named an object, which RemoveConnectorsExceptWeapon relies on.
CAnimInstance* ModelOf(const char* slot, HLOID id)
{
    CHLO* object = ScriptLookUpObject(slot, id);
    if (!object)
        return nullptr;
    auto* model = dynamic_cast<CAnimInstance*>(object->instance);
    if (!model)
        LogWarning(slot, "object %d has no animated model", int(id));
    return model;
}

void DetachNamedConnector(const char* slot, HLOID id, std::initializer_list<const char*> names)
{
    CAnimInstance* model = ModelOf(slot, id);
    if (!model)
        return;
    for (const char* name : names)
    {
        // Connectors are found by the hash of their name, and a negative index means the model has
        // none of that name. Skipping it lets one list of names serve models that carry just some
        // of them.
        const int32_t connector = model->FindConnector(HashString(name));
        if (connector >= 0)
            model->Detach(connector);
    }
}

// The type test has to come before the cast, because the counter is a field of CHLOGrunt. Null and
// other kinds count as 0, so callers can pass a lookup's result straight in.
uint32_t SoldierKills(CHLO* object)
{
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object)->kills : 0;
}

// This counter is separate from the one in SoldierKills, so the total in GruntGetKillCount is the
// plain sum of the two.
uint32_t VehicleKills(CHLO* object)
{
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object)->vehicleKills : 0;
}

// The active soldiers of one side.
template <class F> void ForEachActiveSoldierOfSide(const char* slot, int32_t side, F function)
{
    if (!g_pHLOManager)
        return;
    // The side comes straight from the script, so it is checked before it reaches the manager. A
    // refused side gets a warning and the function runs for nobody.
    if (side < 0 || side >= g_pHLOManager->sideCount)
    {
        LogWarning(slot, "side %d is not 0, 1 or 2", int(side));
        return;
    }
    // The type filter handed to ForEachActive is what makes the cast to CHLOGrunt valid; the two
    // must stay in step.
    g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                 [&](CHLO* object) { function(static_cast<CHLOGrunt*>(object)); });
}

// Group damage is a rate: a script that calls it every frame deals the rate
// per second, and none while the game clock stands.
float FrameDamage(float rate)
{
    // With a rate of 30 and a frame of 0.02 seconds each call gives 0.6, so fifty such frames add
    // up to 30. Without a game clock the amount is 0.
    return g_pGameClock ? g_pGameClock->GetFrameDelta() * rate : 0.0f;
}

// The shared way to fire for the three WeaponFire functions: the weapon passes itself as the first
// argument and leaves the rest null or zero. A change here reaches all three.
int32_t FireWeapon(CHLOWeapon* weapon)
{
    return weapon->FireAt(weapon, nullptr, 0, nullptr);
}

// No weapon at all gives 0, so a seat without one is not reported as having run dry.
int32_t IsEmptyOfAmmo(CHLOItem* weapon)
{
    return weapon && weapon->GetCount() == 0 ? 1 : 0;
}
} // namespace

extern "C" int32_t Script_GruntAddExperiencePoints(HLOID id, int32_t points)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntAddExperiencePoints", id);
    return soldier ? soldier->AddExperiencePoints(points) : 0;
}

// The level is read back after the set, so the script learns what the soldier really holds, even
// if SetExpLevel settles on a value other than the one asked for.
extern "C" int32_t Script_GruntSetExperienceLevel(HLOID id, int32_t level)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetExperienceLevel", id);
    if (!soldier)
        return 0;
    soldier->SetExpLevel(level);
    return soldier->GetExpLevel();
}

// Levels go up here and not down: a soldier at 3 asked for 2 stays at 3, and asked for 5 he gets
// 5. At an equal level SetExpLevel is not called.
extern "C" void Script_GruntRaiseExperienceLevel(HLOID id, int32_t level)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntRaiseExperienceLevel", id);
    if (soldier && soldier->GetExpLevel() < level)
        soldier->SetExpLevel(level);
}

extern "C" int32_t Script_GruntGetExperienceLevel(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntGetExperienceLevel", id);
    return soldier ? soldier->GetExpLevel() : 0;
}

extern "C" int32_t Script_GruntPlaceAtWaypoint(HLOID id, int32_t waypoint, int32_t mode)
{
    constexpr float STEP_BACK = 100.0f;
    constexpr int32_t ACTION_PLACED = 4;
    constexpr int32_t RULE_START_AT_POSE = 41;
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntPlaceAtWaypoint", id);
    FVEC3 position;
    // The waypoint lookup fills in the position, so nothing below may run unless it succeeded.
    // Being last in the test, it is skipped when there is no soldier.
    if (!soldier || !ScriptLookUpWaypoint("GruntPlaceAtWaypoint", waypoint, &position))
        return 0;
    const FVEC3 facing = g_pWaypointManager->GetFacing(waypoint);
    // Any mode but 1 starts him at the pose through the state rule and returns that call's own
    // result. Mode 1 places him directly and returns 1.
    if (mode != 1)
        return soldier->StartAtPose(position, facing, RULE_START_AT_POSE);
    // He is put in place first and given his action afterwards, so the action starts at the new
    // spot and not at the old one.
    soldier->PlaceAtPose(position, facing, STEP_BACK, 0, 0);
    soldier->SetAction(ACTION_PLACED);
    return 1;
}

extern "C" int32_t Script_GruntPlaceNearWaypoint(HLOID id, int32_t waypoint, float distance)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntPlaceNearWaypoint", id);
    FVEC3 position;
    if (!soldier || !ScriptLookUpWaypoint("GruntPlaceNearWaypoint", waypoint, &position))
        return 0;
    // The script chooses the distance that GruntPlaceAtWaypoint fixes at 100, and the last two
    // arguments are 1 where that function passes 0. No action is set here, so he keeps whatever
    // PlaceAtPose leaves him with.
    soldier->PlaceAtPose(position, g_pWaypointManager->GetFacing(waypoint), distance, 1, 1);
    return 1;
}

// The value is damageFactor as it is stored. A soldier who was not found also reads 0.0, so a
// script cannot tell that from a factor of zero.
extern "C" float Script_GruntGetArmourFactor(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntGetArmourFactor", id);
    return soldier ? soldier->damageFactor : 0.0f;
}

extern "C" int32_t Script_GruntEmbarkVehicle(HLOID id, HLOID vehicleId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEmbarkVehicle", id);
    CHLOVehicle* vehicle = ScriptLookUpVehicle("GruntEmbarkVehicle", vehicleId);
    int32_t kind = 0, index = 0;
    // FindSeatForGrunt fills in both the seat kind and the index that EnterVehicle needs. If it
    // finds no seat, the function ends here and the soldier's state is not touched.
    if (!soldier || !vehicle || !vehicle->FindSeatForGrunt(soldier, &kind, &index))
        return 0;
    return soldier->EnterVehicle(vehicle, kind, index, 0, 0) ? 1 : 0;
}

extern "C" int32_t Script_GruntEmbarkVehicleSeat(HLOID id, HLOID vehicleId, int32_t seatKind)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEmbarkVehicleSeat", id);
    CHLOVehicle* vehicle = ScriptLookUpVehicle("GruntEmbarkVehicleSeat", vehicleId);
    int32_t index = 0;
    // Here the script fixes the kind of seat, and CanBoard fills in just the index within that
    // kind. There is no fallback to another kind when it refuses.
    if (!soldier || !vehicle || !vehicle->CanBoard(soldier, seatKind, &index))
        return 0;
    return soldier->EnterVehicle(vehicle, seatKind, index, 0, 0) ? 1 : 0;
}

extern "C" int32_t Script_GruntIsInVehicle(HLOID id, HLOID vehicleId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntIsInVehicle", id);
    if (!soldier || !soldier->vehicle)
        return 0;
    // An id of -1 asks whether he is in any vehicle. For a soldier in vehicle 12, both -1 and 12
    // give 1, while 7 gives 0.
    return vehicleId == -1 || soldier->vehicle->id == vehicleId ? 1 : 0;
}

extern "C" int32_t Script_GruntIsInAction70(HLOID id)
{
    return ActionIs("GruntIsInAction70", id, 70);
}

// A unit that was not found and a unit without a leader both give -1, the value these functions
// also take for "no object".
extern "C" HLOID Script_UnitGetLeaderId(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitGetLeaderId", id);
    CHLOGrunt* leader = unit ? unit->GetLeader() : nullptr;
    return leader ? leader->id : -1;
}

extern "C" void Script_UnitSetTexture(HLOID id, const char* textureName, int32_t removeConnectors)
{
    CAnimInstance* model = ModelOf("UnitSetTexture", id);
    if (!model)
        return;
    // A null name leaves the texture as it is, so a script can call this just to strip the
    // connectors.
    if (textureName && g_pTextureManager)
        model->SetTexture(g_pTextureManager->AddTexture(textureName, 1));
    // The test is for exactly 1; any other non-zero value keeps the attached models.
    if (removeConnectors == 1)
        model->DetachAll();
}

extern "C" void Script_GruntStampTime(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntStampTime", id);
    // The time is written only while QueryState(15) holds. No shot is fired here, yet whatever
    // reads lastShotTime will take this moment as the last one.
    if (soldier && soldier->QueryState(15))
        soldier->lastShotTime = HLOGameTime();
}

extern "C" void Script_GruntResetTimer(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntResetTimer", id);
    if (!soldier)
        return;
    soldier->unitFlags |= UNIT_NO_CONTACT;
    soldier->scriptTimer = 0;
}

extern "C" int32_t Script_GruntApplyRule87(HLOID id)
{
    return ApplyRule("GruntApplyRule87", id, 87);
}

extern "C" int32_t Script_GruntIsInAction107(HLOID id)
{
    return ActionIs("GruntIsInAction107", id, 107);
}

extern "C" int32_t Script_GruntApplyRule88(HLOID id)
{
    return ApplyRule("GruntApplyRule88", id, 88);
}

extern "C" int32_t Script_GruntApplyRule116Or76(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntApplyRule116Or76", id);
    // One rule is applied per call, 116 for a soldier of the own side and 76 for any other.
    return soldier ? soldier->ApplyStateRule(soldier->IsOwnSide() ? 116 : 76) : 0;
}

extern "C" int32_t Script_GruntPlayRule89Sound(HLOID id)
{
    constexpr int32_t SOUND_EVENT = 323;
    constexpr float SOUND_RANGE = 1000.0f;
    constexpr uint32_t SOUND_PRIORITY = 7;
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntPlayRule89Sound", id);
    // The sound depends on the rule: when the rule returns 0, nothing is played.
    if (!soldier || !soldier->ApplyStateRule(89))
        return 0;
    // The rule has already taken effect by now, so a 0 returned from here means that no sound
    // could be played, not that the rule failed.
    if (!g_pSoundManager || !soldier->soundBank)
        return 0;
    const FVEC3 position = soldier->GetPosition();
    // Playing under the soldier's own soundKey ties the sound to him: UnitStopSound and switching
    // him off stop that same key.
    return g_pSoundManager->PlayEvent(soldier->soundBank, SoundEventId(SOUND_EVENT), &position, SOUND_RANGE,
                                      soldier->soundKey, SOUND_PRIORITY);
}

extern "C" int32_t Script_GruntIsInAction109(HLOID id)
{
    return ActionIs("GruntIsInAction109", id, 109);
}

extern "C" void Script_GruntApplyRule104(HLOID id)
{
    ApplyRule("GruntApplyRule104", id, 104);
}

extern "C" void Script_ApplyRule104ToAllUnits(void)
{
    ForEachHLOOfType(HLOTYPE_GRUNT,
                     [](CHLO* soldier) { static_cast<CHLOGrunt*>(soldier)->ApplyStateRule(104); });
}

extern "C" void Script_ApplyRule104NearWaypoint(int32_t waypoint, float range)
{
    FVEC3 point;
    // The waypoint is resolved once, before the walk over the soldiers, so a bad index applies the
    // rule to nobody.
    if (!ScriptLookUpWaypoint("ApplyRule104NearWaypoint", waypoint, &point))
        return;
    ForEachHLOOfType(HLOTYPE_GRUNT,
                     [&](CHLO* soldier)
                     {
                         if (IsWithinRange(soldier->GetPosition(), point, range))
                             static_cast<CHLOGrunt*>(soldier)->ApplyStateRule(104);
                     });
}

extern "C" int32_t Script_GruntApplyRulePair(HLOID id, int32_t n, int32_t on)
{
    // The limits keep the two runs of rules apart. A pair of 0 with the switch off would give 110,
    // which is the "on" rule of pair 5, and a pair of 6 with it off would give 116, which
    // GruntApplyRule116Or76 uses.
    if (n < 1 || n > 5)
    {
        LogWarning("GruntApplyRulePair", "rule pair %d is not 1 to 5", int(n));
        return 0;
    }
    // "On" maps pairs 1 to 5 to rules 106 to 110, and "off" maps them to 111 to 115. Pair 2 is
    // therefore 107 and 112.
    return ApplyRule("GruntApplyRulePair", id, on ? 105 + n : 110 + n);
}

extern "C" int32_t Script_GruntSetAction(HLOID id, int32_t action)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetAction", id);
    if (!soldier)
        return 0;
    // Valid actions run from 0 to GRUNT_ACTION_COUNT - 1. The number comes from a script, so it is
    // checked before SetAction sees it.
    if (action < 0 || action >= GRUNT_ACTION_COUNT)
    {
        LogWarning("GruntSetAction", "soldier %d has no action %d", int(id), int(action));
        return 0;
    }
    soldier->SetAction(action);
    return 1;
}

extern "C" int32_t Script_GruntApplyRule102(HLOID id)
{
    return ApplyRule("GruntApplyRule102", id, 102);
}

extern "C" int32_t Script_GruntApplyRule98(HLOID id)
{
    return ApplyRule("GruntApplyRule98", id, 98);
}

extern "C" int32_t Script_GruntApplyRule99(HLOID id)
{
    return ApplyRule("GruntApplyRule99", id, 99);
}

extern "C" int32_t Script_GruntApplyRule100(HLOID id, int32_t flag)
{
    // A non-zero flag applies rule 100 and zero applies 101, so each call applies one of the two.
    return ApplyRule("GruntApplyRule100", id, flag ? 100 : 101);
}

extern "C" int32_t Script_GruntApplyRule90(HLOID id)
{
    return ApplyRuleAndRestartAction("GruntApplyRule90", id, 90);
}

extern "C" int32_t Script_GruntApplyRule91(HLOID id)
{
    return ApplyRuleAndRestartAction("GruntApplyRule91", id, 91);
}

// Each step may raise level events whose handler removes the unit, so the
// id is resolved again before every one.
extern "C" void Script_UnitHuntEnemy(HLOID id)
{
    // The same bit of the flags word is set by UnitRush and cleared by UnitEndRush, so the three
    // constants must agree.
    constexpr uint32_t STATE_HUNTING = 0x8;
    const char* const slot = "UnitHuntEnemy";
    // The cast is made before the type is known, but no soldier field is used until the type test
    // in the same condition has passed.
    if (CHLOGrunt* soldier = static_cast<CHLOGrunt*>(ScriptFindObject(id));
        soldier && soldier->type == HLOTYPE_GRUNT)
    {
        soldier->SetStanceWithDelay(STANCE_RUN, 1);
        soldier->baseStance = STANCE_RUN;
    }
    if (CHLO* object = ScriptFindObject(id))
        object->flags |= STATE_HUNTING;
    // flags2 belongs to soldiers, so the type is tested again on the freshly found object before
    // the bit is cleared.
    if (CHLO* object = ScriptFindObject(id); object && object->type == HLOTYPE_GRUNT)
        static_cast<CHLOGrunt*>(object)->flags2 &= ~GRUNT2_SCRIPT_PANIC_A;
    if (CHLOUnit* unit = ScriptLookUpUnit(slot, id))
        unit->SetAlertnessLevel(ALERTNESS_ALARMED);
    if (CHLO* object = ScriptFindObject(id); object && object->IsUnit())
        static_cast<CHLOUnit*>(object)->SetTargetsIgnored(0);
    // The behaviour goes last and to soldiers alone. A vehicle gets the hunting bit, the alertness
    // and the targets setting from the steps above, but keeps its behaviour.
    if (CHLO* object = ScriptFindObject(id); object && object->type == HLOTYPE_GRUNT)
        static_cast<CHLOUnit*>(object)->SetBehaviour(BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY);
}

extern "C" ScriptObject* Script_UnitRush(HLOID id)
{
    constexpr uint32_t STATE_HUNTING = 0x8;
    CHLOUnit* unit = ScriptLookUpUnit("UnitRush", id);
    if (!unit)
        return nullptr;
    unit->SetAlertnessLevel(ALERTNESS_ALARMED);
    // The running stance is a soldier's matter; a vehicle skips this block and still takes the
    // flags below.
    if (unit->type == HLOTYPE_GRUNT)
    {
        auto* soldier = static_cast<CHLOGrunt*>(unit);
        soldier->SetStanceWithDelay(STANCE_RUN, 1);
        soldier->baseStance = STANCE_RUN;
    }
    unit->flags |= HLOFLAG_RUSH;
    // A rush ignores targets, where UnitHuntEnemy passes 0 so that they count. UnitEndRush passes
    // 0 to bring them back.
    unit->SetTargetsIgnored(1);
    unit->flags |= STATE_HUNTING;
    return AsScriptObject(unit);
}

// The result is 0 whether or not the unit was found, so it tells a script nothing.
extern "C" int32_t Script_UnitEndRush(HLOID id)
{
    constexpr uint32_t STATE_HUNTING = 0x8;
    CHLOUnit* unit = ScriptLookUpUnit("UnitEndRush", id);
    if (!unit)
        return 0;
    unit->flags &= ~STATE_HUNTING;
    unit->SetTargetsIgnored(0);
    return 0;
}

extern "C" void Script_RemoveConnectorsExceptWeapon(HLOID id)
{
    CAnimInstance* model = ModelOf("RemoveConnectorsExceptWeapon", id);
    if (!model)
        return;
    // No null test is needed: ModelOf has just found an object, and its model, under this same id.
    CHLO* object = ScriptFindObject(id);
    CHLOItem* item = object->IsUnit() ? static_cast<CHLOUnit*>(object)->GetCurrentItem() : nullptr;
    // The connector to keep is the one named by the held weapon's stats. With empty hands, another
    // kind of item or a non-unit it is -1, which matches no index in the loop, so every attachment
    // goes.
    const int32_t kept =
        item && item->StatType() == STAT_WEAPON ? model->FindConnector(item->GetStats()->connectorKey) : -1;
    for (int32_t i = 0; i < model->GetConnectorCount(); ++i)
        if (i != kept && model->GetAttached(i))
            if (CConnector* connector = model->GetConnector(i))
                connector->Attach(nullptr);
}

extern "C" int32_t Script_RemoveAllConnectors(HLOID id)
{
    CAnimInstance* model = ModelOf("RemoveAllConnectors", id);
    if (!model)
        return 0;
    model->DetachAll();
    // This counts the connectors on the model, filled or not, as the loop in
    // RemoveConnectorsExceptWeapon uses it. It is not the number of things removed.
    return model->GetConnectorCount();
}

extern "C" void Script_RemoveSpineConnectors(HLOID id)
{
    // Each name is looked up by itself, so a model that has just one of the two spine connectors
    // still loses what hangs on that one.
    DetachNamedConnector("RemoveSpineConnectors", id, {"BIP01 SPINE1 CONNECTOR", "BIP01 SPINE2 CONNECTOR"});
}

extern "C" void Script_RemoveHatConnector(HLOID id)
{
    DetachNamedConnector("RemoveHatConnector", id, {"BIP01 HAT CONNECTOR"});
}

extern "C" void Script_RemoveFaceConnector(HLOID id)
{
    DetachNamedConnector("RemoveFaceConnector", id, {"BIP01 FACE CONNECTOR"});
}

extern "C" void Script_GruntEmptyInventory(HLOID id)
{
    if (CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEmptyInventory", id))
        soldier->EmptyInventory(0);
}

extern "C" void Script_GruntSpeak78(HLOID id)
{
    constexpr int32_t LINE = 78;
    if (CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSpeak78", id))
        soldier->Speak(LINE, LINE, 0, 0, 1, 0, soldier->soundBank);
}

extern "C" void Script_GruntSpeak(HLOID id, int32_t line, int32_t positioned, ScriptSoundBank* bank, int32_t)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSpeak", id);
    if (!soldier)
        return;
    // Only the low 16 bits of the line survive: 65614 becomes 78, and -1 becomes 65535.
    const int32_t event = int32_t(uint16_t(line));
    CSoundBank* speechBank = bank ? reinterpret_cast<CSoundBank*>(bank) : soldier->soundBank;
    // A bank handed over by the script is a bare pointer, so it has to be among the loaded banks
    // before Speak may use it. Without a sound manager that cannot be confirmed and the call is
    // refused. The soldier's own bank, used when the script passes null, skips this test.
    if (bank && (!g_pSoundManager || !g_pSoundManager->IsBankLoaded(speechBank)))
    {
        LogWarning("GruntSpeak", "soldier %d: the sound bank handed is not a loaded bank", int(id));
        return;
    }
    soldier->Speak(event, event, 0, 0, positioned, 0, speechBank);
}

extern "C" int32_t Script_GruntGetKillCount(HLOID id)
{
    CHLO* object = ScriptLookUpObject("GruntGetKillCount", id);
    // One lookup feeds both counters, so an id that names no object, or no soldier, adds up to 0.
    return int32_t(SoldierKills(object) + VehicleKills(object));
}

extern "C" int32_t Script_GruntGetSoldierKillCount(HLOID id)
{
    return int32_t(SoldierKills(ScriptLookUpObject("GruntGetSoldierKillCount", id)));
}

extern "C" int32_t Script_GruntGetVehicleKillCount(HLOID id)
{
    return int32_t(VehicleKills(ScriptLookUpObject("GruntGetVehicleKillCount", id)));
}

extern "C" int32_t Script_GruntHoldsLaserDesignator(HLOID id)
{
    CHLO* object = ScriptLookUpObject("GruntHoldsLaserDesignator", id);
    if (!object || object->type != HLOTYPE_GRUNT)
        return 0;
    // The item in his hands at this moment is what counts; a designator carried elsewhere in his
    // inventory gives 0.
    CHLOItem* item = static_cast<CHLOGrunt*>(object)->GetCurrentItem();
    return item && item->StatType() == STAT_LASER_DESIGNATOR ? 1 : 0;
}

// Only a vehicle keeps a missile target: the words would land in another
// kind's own fields.
extern "C" void Script_FlyingVehicleFire(HLOID id, HLOID targetId, int32_t salvo)
{
    // Only the firing vehicle is required. The target id is not checked: fireTarget takes whatever
    // ScriptFindObject returns for it, and the rest of the order is still set up.
    CHLOVehicle* vehicle = ScriptLookUpVehicle("FlyingVehicleFire", id);
    if (!vehicle)
        return;
    // The burst is fired on the vehicle's next frame (its weapon index is a byte).
    vehicle->fireTarget = ScriptFindObject(targetId);
    // Only the low byte is kept, so 258 selects weapon 2 and -1 becomes 255.
    vehicle->fireWeapon = int32_t(uint8_t(salvo));
    vehicle->RearmHellfires();
}

extern "C" ScriptObject* Script_UnitSetFlag40000000(HLOID id, int32_t on)
{
    constexpr uint32_t UNIT_NOT_DRIVEN_BY_PLAYER = 0x40000000;
    return ScriptSetUnitFlag("UnitSetFlag40000000", id, UNIT_NOT_DRIVEN_BY_PLAYER, on);
}

extern "C" ScriptObject* Script_UnitSetFlag100000(HLOID id, int32_t on)
{
    constexpr uint32_t UNIT_DYNAMICS_PATH = 0x100000;
    return ScriptSetUnitFlag("UnitSetFlag100000", id, UNIT_DYNAMICS_PATH, on);
}

extern "C" ScriptObject* Script_VehicleSetEnterable(HLOID id, int32_t on)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleSetEnterable", id);
    if (!vehicle)
        return nullptr;
    SetScriptBits(vehicle->unitFlags, UNIT_ENTERABLE, on);
    return AsScriptObject(vehicle);
}

extern "C" void Script_SetAllVehiclesEnterable(int32_t on)
{
    ForEachHLOOfType(HLOTYPE_VEHICLE,
                     [on](CHLO* object)
                     {
                         auto* vehicle = static_cast<CHLOVehicle*>(object);
                         // Fixed mounts are left out of the sweep, while VehicleSetEnterable
                         // changes the bit on any vehicle it is given by id. A script that wants a
                         // mount switched has to name it.
                         if (!vehicle->IsFixedMount())
                             SetScriptBits(vehicle->unitFlags, UNIT_ENTERABLE, on);
                     });
}

extern "C" int32_t Script_VehicleHasCrew(HLOID id)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleHasCrew", id);
    return vehicle ? vehicle->HasCrew() : 0;
}

extern "C" void Script_DamageGroupInRegion(int32_t regionIndex, float rate, int32_t side)
{
    const _REGION* region = ScriptLookUpRegion("DamageGroupInRegion", regionIndex);
    if (!region)
        return;
    // The amount is worked out once before the walk, so every soldier hit in this call takes the
    // same damage. The hits carry no attacker.
    const float amount = FrameDamage(rate);
    ForEachActiveSoldierOfSide("DamageGroupInRegion", side,
                               [&](CHLOGrunt* soldier)
                               {
                                   if (ScriptIsInRegion(soldier, region))
                                       soldier->ApplyHit(amount, nullptr);
                               });
}

extern "C" void Script_DamageGroup(float rate, int32_t side)
{
    const float amount = FrameDamage(rate);
    ForEachActiveSoldierOfSide("DamageGroup", side,
                               [&](CHLOGrunt* soldier) { soldier->ApplyHit(amount, nullptr); });
}

extern "C" void Script_DamageGroupNearWaypoint(float rate, int32_t side, int32_t waypoint, float range)
{
    FVEC3 point;
    // A bad waypoint ends the call before the side is looked at, so no side warning follows it.
    if (!ScriptLookUpWaypoint("DamageGroupNearWaypoint", waypoint, &point))
        return;
    const float amount = FrameDamage(rate);
    ForEachActiveSoldierOfSide("DamageGroupNearWaypoint", side,
                               [&](CHLOGrunt* soldier)
                               {
                                   if (IsWithinRange(soldier->GetPosition(), point, range))
                                       soldier->ApplyHit(amount, nullptr);
                               });
}

// This and UnitSetModelFlag clear and set one bit on the model instance. They work on any kind of
// object that has an instance and do nothing for one without.
extern "C" void Script_UnitClearModelFlag(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitClearModelFlag", id);
    if (object && object->instance)
        object->instance->m_Flags &= ~ITEM_INSTANCE_FLAG;
}

extern "C" void Script_UnitSetModelFlag(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitSetModelFlag", id);
    if (object && object->instance)
        object->instance->m_Flags |= ITEM_INSTANCE_FLAG;
}

extern "C" void Script_UnitSetModelPosition(HLOID id, const float* position)
{
    CHLO* object = ScriptLookUpObject("UnitSetModelPosition", id);
    FVEC3 point;
    // The point is read last, and only when there is an instance to move. The call goes to the
    // instance and not to the object, so no field of the object is written here.
    if (object && object->instance && ScriptReadPoint("UnitSetModelPosition", position, &point))
        object->instance->SetPosition(point, 0);
}

extern "C" int32_t Script_WeaponFire(HLOID id)
{
    CHLOWeapon* weapon = ScriptLookUpWeapon("WeaponFire", id);
    return weapon ? FireWeapon(weapon) : 0;
}

extern "C" int32_t Script_WeaponFireFromPoint(HLOID id, const float* position)
{
    CHLOWeapon* weapon = ScriptLookUpWeapon("WeaponFireFromPoint", id);
    FVEC3 point;
    if (!weapon || !ScriptReadPoint("WeaponFireFromPoint", position, &point))
        return 0;
    // The weapon must be moved before it fires, or the shot would leave from its old place.
    // Nothing moves it back, so it stays at the point afterwards.
    weapon->PlaceAt(point);
    return FireWeapon(weapon);
}

extern "C" void Script_WeaponFireFromObject(HLOID id, HLOID otherId)
{
    CHLOWeapon* weapon = ScriptLookUpWeapon("WeaponFireFromObject", id);
    CHLO* other = ScriptLookUpObject("WeaponFireFromObject", otherId);
    if (!weapon || !other)
        return;
    // The other object's position is taken once, at this call, and the weapon is left there after
    // firing.
    weapon->PlaceAt(other->GetPosition());
    FireWeapon(weapon);
}

// 1 when a slot of the list took the barrage, 0 when all ten are busy.
extern "C" int32_t Script_AddTimedEvent(HLOID id, const float* aim, HLOID soldierId, float step,
                                        int32_t shots, int32_t delayMs, int32_t intervalMs)
{
    CHLOWeapon* weapon = ScriptLookUpWeapon("AddTimedEvent", id);
    FVEC3 point;
    // The list is reached through a hook that may not be set. In that case the call ends with 0,
    // as it does for a bad weapon or point.
    CTimedEventList* list = g_GameSaveCalls.timedEvents ? g_GameSaveCalls.timedEvents() : nullptr;
    if (!weapon || !list || !ScriptReadPoint("AddTimedEvent", aim, &point))
        return 0;
    // The counts become unsigned when they are added below, so negative values have to be stopped
    // here: a delay of -1 would turn into 4294967295 ms.
    if (shots <= 0 || delayMs < 0 || intervalMs < 0)
    {
        LogWarning("AddTimedEvent", "weapon %d: %d shots after %d ms every %d ms", int(id), int(shots),
                   int(delayMs), int(intervalMs));
        return 0;
    }
    // The slots are counted beforehand because nothing is read back from Add; this count is what
    // the returned 1 rests on.
    int32_t busy = 0;
    for (const TimedEventSlot& slot : list->slots)
        busy += slot.inUse ? 1 : 0;
    if (busy == TIMED_EVENT_SLOTS)
    {
        LogWarning("AddTimedEvent", "all %d timed events are in use", TIMED_EVENT_SLOTS);
        return 0;
    }
    // An id of -1 means no soldier. An id that names no soldier also gives null, and the event is
    // still added without him.
    CHLO* soldier = soldierId == -1 ? nullptr : ScriptLookUpGrunt("AddTimedEvent", soldierId);
    // With no soldier given, the weapon keeps the placedBy it already had.
    if (soldier)
        weapon->placedBy = soldier;
    list->Add(point, weapon, soldier, uint32_t(shots), uint32_t(delayMs), uint32_t(intervalMs), step);
    return 1;
}

// Only a weapon object takes magazines: the count of another kind means
// something else.
extern "C" void Script_WeaponAddMagazines(HLOID id, int32_t magazines, int32_t skipInGrenadeMode)
{
    constexpr uint32_t FIREMODE_GRENADE = 256;
    CHLOWeapon* weapon = ScriptLookUpWeapon("WeaponAddMagazines", id);
    // Refusing zero and negative counts here keeps the unsigned multiplication below from wrapping
    // into a huge number of rounds.
    if (!weapon || magazines <= 0 || !weapon->GetStats())
        return;
    // The grenade mode matters only if the script asks for it; with skipInGrenadeMode at 0 the
    // rounds are added in any mode.
    if (skipInGrenadeMode && weapon->fireMode == FIREMODE_GRENADE)
        return;
    // Magazines are turned into rounds first: 3 magazines of 30 rounds add 90.
    weapon->AddCount(uint32_t(magazines) * weapon->GetStats()->roundsPerPack);
}

extern "C" int32_t Script_VehicleIsEmptyOfAmmo(HLOID id)
{
    CHLO* object = ScriptLookUpObject("VehicleIsEmptyOfAmmo", id);
    if (!object)
        return 0;
    if (object->type == HLOTYPE_WEAPON)
        return IsEmptyOfAmmo(static_cast<CHLOWeapon*>(object));
    // A vehicle is judged by the weapon of seat 0 alone; ammunition at its other seats does not
    // change the answer.
    if (object->type == HLOTYPE_VEHICLE)
        return IsEmptyOfAmmo(static_cast<CHLOVehicle*>(object)->GetSeatWeapon(0));
    LogWarning("VehicleIsEmptyOfAmmo", "object %d is neither a weapon nor a vehicle", int(id));
    return 0;
}

extern "C" ScriptObject* Script_WeaponClearOtherModeAmmo(HLOID id)
{
    CHLOWeapon* weapon = ScriptLookUpWeapon("WeaponClearOtherModeAmmo", id);
    if (!weapon)
        return nullptr;
    // The three counts are cleared together so that no rounds of the other mode remain in any of
    // them. The weapon's main count is not touched.
    weapon->altRounds = 0;
    weapon->altSpentRounds = 0;
    weapon->altLooseRounds = 0;
    return AsScriptObject(weapon);
}

extern "C" void Script_DetonateCharge(HLOID id)
{
    CHLOWeapon* weapon = ScriptLookUpWeapon("DetonateCharge", id);
    if (!weapon)
        return;
    const int32_t weaponClass = weapon->WeaponClass();
    // Weapons of other classes are passed over without a warning, so a wrong id of that sort shows
    // up just as a charge that does not go off.
    if (weaponClass == WEAPON_C4_CHARGE || weaponClass == WEAPON_CLAYMORE)
        weapon->Detonate(nullptr, 0.0f, 0);
}
