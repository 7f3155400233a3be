// The experience, vehicle, weapon and group-damage script functions, called
// through the script function table as a level script calls them.

#include "script/UnitScriptWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <functional>
#include <string>

namespace
{
using UnitEquipmentSlots = UnitScriptWorld;
} // namespace

// The raise goes through only when it asks for more than the soldier has: level - 2 must leave him
// as he is, and level + 1 must lift him. The door is no soldier, so asking for its level answers
// 0.
TEST_F(UnitEquipmentSlots, ExperienceLevelsRiseButNeverFall)
{
    // The set call answers the level the soldier really ended up with, so the later steps build on
    // that value and do not assume it is 5.
    const int32_t set = t.GruntSetExperienceLevel(soldier->id, 5);
    const int32_t level = soldier->GetExpLevel();
    EXPECT_EQ(set, level);
    t.GruntRaiseExperienceLevel(soldier->id, level - 2);
    EXPECT_EQ(t.GruntGetExperienceLevel(soldier->id), level);
    t.GruntRaiseExperienceLevel(soldier->id, level + 1);
    EXPECT_EQ(t.GruntGetExperienceLevel(soldier->id), soldier->GetExpLevel());
    // Only a rise is asked for here, not exactly level + 1.
    EXPECT_GT(soldier->GetExpLevel(), level);
    EXPECT_EQ(t.GruntGetExperienceLevel(door->id), 0);
}

// Magazines go to weapon objects only, and not to one in grenade mode when
// the script asks to skip it.
TEST_F(UnitEquipmentSlots, WeaponAddMagazinesByModeAndKind)
{
    auto* rifle = static_cast<CHLOWeapon*>(Rifle(1300));
    ASSERT_NE(rifle, nullptr);
    const uint32_t magazine = rifle->GetStats()->roundsPerPack;
    // With a magazine of 0 rounds each row below would expect nothing added, and the test would
    // pass without a single magazine going in.
    ASSERT_GT(magazine, 0u);
    const struct
    {
        const char* name;
        uint32_t fireMode;
        int32_t skip;
        // Rounds expected on top of the 30 the rifle starts each row with. For a magazine of 30
        // the first and third rows end at 30 + 2 * 30 = 90, the second stays at 30.
        uint32_t added;
    } cases[] = {
        {"gun mode", FIREMODE_BURST, 1, 2 * magazine},
        {"grenade mode, skipped", 256, 1, 0},
        {"grenade mode, not skipped", 256, 0, 2 * magazine},
    };
    for (const auto& c : cases)
    {
        rifle->fireMode = c.fireMode;
        // The count goes back to 30 before each call, so one row's magazines are not counted again
        // in the next.
        rifle->SetCount(30);
        t.WeaponAddMagazines(rifle->id, 2, c.skip);
        EXPECT_EQ(rifle->GetCount(), 30 + c.added) << c.name;
    }
    // Health and flags are kept to show that a call meant for weapons changes neither when it is
    // given a soldier's id.
    const float health = soldier->health;
    const uint32_t flags = soldier->unitFlags;
    t.WeaponAddMagazines(soldier->id, 2, 0);
    EXPECT_EQ(soldier->health, health);
    EXPECT_EQ(soldier->unitFlags, flags);
    EXPECT_NE(Warnings().find("not a weapon"), std::string::npos);
    t.WeaponClearOtherModeAmmo(rifle->id);
    // One sum covers all three counts of the other mode's ammunition.
    EXPECT_EQ(rifle->altRounds + rifle->altSpentRounds + rifle->altLooseRounds, 0u);
    // A rifle is no charge.
    t.DetonateCharge(rifle->id);
    EXPECT_EQ(rifle->IsActive(), 1);
    // This is still the total left by the last row of the table, so neither clearing the other
    // mode's ammunition nor the refused detonation may touch the main count.
    EXPECT_EQ(rifle->GetCount(), 30u + 2 * magazine);
    rifle->SetCount(0);
    // Despite the slot's name it takes a weapon's id as well, and answers 1 once the count is 0.
    EXPECT_EQ(t.VehicleIsEmptyOfAmmo(rifle->id), 1);
}

// A flying vehicle's target goes to a vehicle only: a soldier's id is
// refused, not written into the soldier.
TEST_F(UnitEquipmentSlots, FlyingVehicleFireTakesOnlyVehicles)
{
    ScriptVehicle* helicopter = Vehicle(2, 1200);
    t.FlyingVehicleFire(helicopter->id, soldier->id, 3);
    // The first id is the vehicle that fires and must be one; the second is the target, and there
    // a soldier is accepted.
    EXPECT_EQ(helicopter->fireTarget, soldier);
    EXPECT_EQ(helicopter->fireWeapon, 3);
    EXPECT_TRUE(helicopter->Called("RearmHellfires"));
    t.FlyingVehicleFire(helicopter->id, MISSING_ID, 1);
    // An unknown target id is no error: it clears the earlier target and logs nothing.
    EXPECT_EQ(helicopter->fireTarget, nullptr);
    EXPECT_EQ(Warnings(), "");
    t.FlyingVehicleFire(soldier->id, helicopter->id, 3);
    EXPECT_NE(Warnings().find("not a vehicle"), std::string::npos);
    EXPECT_EQ(t.VehicleHasCrew(soldier->id), 0);
    helicopter->crewed = 1;
    EXPECT_EQ(t.VehicleHasCrew(helicopter->id), 1);
}

// An id of -1 asks whether the soldier is in any vehicle at all; another id asks about that
// vehicle only. So with him in the jeep, -1 and the jeep's id answer 1, while 1201 answers 0.
TEST_F(UnitEquipmentSlots, InVehicleAnswersForAnyOrOneVehicle)
{
    ScriptVehicle* jeep = Vehicle(1, 1200);
    EXPECT_EQ(t.GruntIsInVehicle(soldier->id, -1), 0);
    soldier->vehicle = jeep;
    EXPECT_EQ(t.GruntIsInVehicle(soldier->id, -1), 1);
    EXPECT_EQ(t.GruntIsInVehicle(soldier->id, jeep->id), 1);
    EXPECT_EQ(t.GruntIsInVehicle(soldier->id, 1201), 0);
    // He is taken out of the jeep first, so the embark call is refused for the door's sake and not
    // because he already rides in something.
    soldier->vehicle = nullptr;
    EXPECT_EQ(t.GruntEmbarkVehicle(soldier->id, door->id), 0);
    EXPECT_NE(Warnings().find("not a vehicle"), std::string::npos);
}

// Group damage is a rate per second of game time: none while the clock
// stands, and only the chosen side, region or waypoint range is hurt.
TEST_F(UnitEquipmentSlots, GroupDamageIsARateOverTheFrame)
{
    // This one shares the first soldier's side but stands 3000 away, so the rows can tell a choice
    // by side from a choice by place. The soldier of side 0 is the control: no row may hurt him.
    CHLOGrunt* away = Soldier(1, 1003);
    MoveTo(away, FVEC3(0.0f, 0.0f, 3000.0f));
    CHLOGrunt* own = Soldier(0, 1004);
    // Immunity has to come off all three, or an unhurt soldier would prove nothing about who was
    // chosen.
    for (CHLOGrunt* s : {soldier, away, own})
        s->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    const float full = soldier->health;
    const struct
    {
        const char* name;
        float frameDelta;
        // The slots take different arguments, so each row wraps its own call to let one loop run
        // them all.
        std::function<void(const ScriptFunctionTable&)> call;
        bool nearHurt, awayHurt;
    } cases[] = {
        {"clock stopped", 0.0f, [](const auto& f) { f.DamageGroup(100.0f, 1); }, false, false},
        {"whole side", 0.04f, [](const auto& f) { f.DamageGroup(100.0f, 1); }, true, true},
        {"in the sphere", 0.04f, [](const auto& f) { f.DamageGroupInRegion(0, 100.0f, 1); }, true, false},
        {"near the far waypoint", 0.04f,
         [](const auto& f) { f.DamageGroupNearWaypoint(100.0f, 1, 1, 10.0f); }, false, true},
    };
    for (const auto& c : cases)
    {
        // All three start each row at the same health, so harm from an earlier row cannot pass for
        // harm from this one.
        soldier->health = away->health = own->health = full;
        clock.m_FrameDelta = c.frameDelta;
        c.call(t);
        EXPECT_EQ(soldier->health < full, c.nearHurt) << c.name;
        EXPECT_EQ(away->health < full, c.awayHurt) << c.name;
        EXPECT_EQ(own->health, full) << c.name;
    }
    soldier->health = full;
    t.DamageGroup(100.0f, 1);
    // The clock still holds the last row's frame of 0.04, so a rate of 100 takes 100 * 0.04 = 4
    // points, scaled by the soldier's own damage factor.
    EXPECT_FLOAT_EQ(full - soldier->health, 4.0f * soldier->damageFactor);
    t.DamageGroup(100.0f, 5);
    EXPECT_NE(Warnings().find("side 5"), std::string::npos);
}

TEST_F(UnitEquipmentSlots, HuntAndRushSetTheirWords)
{
    // The panic bit is set beforehand so that the hunt order has something to clear.
    soldier->flags2 |= GRUNT2_SCRIPT_PANIC_A;
    t.UnitHuntEnemy(soldier->id);
    EXPECT_EQ(soldier->stance, STANCE_RUN);
    EXPECT_NE(soldier->flags & 0x8u, 0u);
    EXPECT_EQ(soldier->flags2 & GRUNT2_SCRIPT_PANIC_A, 0u);
    EXPECT_EQ(soldier->requestedAlertness, ALERTNESS_ALARMED);
    EXPECT_EQ(soldier->unitFlags & UNIT_TARGETS_IGNORED, 0u);
    // The step through CHLO* matters: reinterpret_cast does not adjust an address, so the pointer
    // must first be brought to the base class for the two to compare equal.
    EXPECT_EQ(t.UnitRush(soldier->id), reinterpret_cast<ScriptObject*>(static_cast<CHLO*>(soldier)));
    EXPECT_NE(soldier->flags & HLOFLAG_RUSH, 0u);
    EXPECT_NE(soldier->unitFlags & UNIT_TARGETS_IGNORED, 0u);
    t.UnitEndRush(soldier->id);
    // Ending the rush leaves the 0x8 bit clear too, the one the hunt order had set, and targets
    // count again.
    EXPECT_EQ(soldier->flags & 0x8u, 0u);
    EXPECT_EQ(soldier->unitFlags & UNIT_TARGETS_IGNORED, 0u);
    EXPECT_EQ(t.UnitRush(MISSING_ID), nullptr);
}

// Each slot in the table gets an unknown id, -1 and a door. It must answer its neutral value and
// put its own name in the log, so that a level script's mistake can be traced.
TEST_F(UnitEquipmentSlots, BadIdsAndArgumentsAnswerNeutrally)
{
    const struct
    {
        const char* slot;
        // Every row is brought to a neutral 0. UnitGetLeaderId answers -1 for no leader, so its
        // row adds 1.
        std::function<int32_t(HLOID)> call;
    } cases[] = {
        {"GruntAddExperiencePoints", [this](HLOID id) { return t.GruntAddExperiencePoints(id, 10); }},
        {"GruntPlaceAtWaypoint", [this](HLOID id) { return t.GruntPlaceAtWaypoint(id, 0, 1); }},
        {"GruntIsInVehicle", [this](HLOID id) { return t.GruntIsInVehicle(id, -1); }},
        {"UnitGetLeaderId", [this](HLOID id) { return t.UnitGetLeaderId(id) + 1; }},
        {"GruntApplyRule87", [this](HLOID id) { return t.GruntApplyRule87(id); }},
        {"GruntSetAction", [this](HLOID id) { return t.GruntSetAction(id, 4); }},
        {"RemoveAllConnectors", [this](HLOID id) { return t.RemoveAllConnectors(id); }},
        {"WeaponFire", [this](HLOID id) { return t.WeaponFire(id); }},
        {"VehicleSetEnterable", [this](HLOID id) { return t.VehicleSetEnterable(id, 1) ? 1 : 0; }},
    };
    for (const auto& c : cases)
        for (HLOID id : {MISSING_ID, HLOID(-1), door->id})
        {
            EXPECT_EQ(c.call(id), 0) << c.slot << " " << id;
            EXPECT_NE(Warnings().find(c.slot), std::string::npos) << c.slot << " " << id;
        }
    // The address of a plain integer is not null, so a null test alone would let it through; the
    // slot has to know which banks are loaded.
    int32_t notABank = 0;
    t.GruntSpeak(soldier->id, 12, 1, reinterpret_cast<ScriptSoundBank*>(&notABank), 0);
    EXPECT_NE(Warnings().find("not a loaded bank"), std::string::npos);
    EXPECT_EQ(t.GruntGetKillCount(MISSING_ID), 0);
    EXPECT_EQ(t.GruntGetKillCount(door->id), 0);
    // From here on the soldier is valid and the other argument is wrong: a rule pair, an action
    // and a waypoint that are refused with 0.
    EXPECT_EQ(t.GruntApplyRulePair(soldier->id, 6, 1), 0);
    EXPECT_NE(Warnings().find("rule pair 6"), std::string::npos);
    EXPECT_EQ(t.GruntSetAction(soldier->id, 5000), 0);
    EXPECT_EQ(t.GruntPlaceAtWaypoint(soldier->id, 40, 1), 0);
    EXPECT_NE(Warnings().find("no waypoint 40"), std::string::npos);
}

TEST_F(UnitEquipmentSlots, PlacingAtAWaypointPutsTheSoldierThere)
{
    EXPECT_EQ(t.GruntPlaceAtWaypoint(soldier->id, NEAR_WAYPOINT, 1), 1);
    EXPECT_EQ(soldier->action, 4);
    // 100 back from the waypoint against its facing (along +x).
    const FVEC3 at = soldier->GetPosition();
    // The waypoint lies at x = 50, so 100 back along its facing gives 50 - 100 = -50.
    EXPECT_NEAR(at.x, -50.0f, 1.0f);
    EXPECT_NEAR(at.z, 0.0f, 1.0f);
    EXPECT_EQ(t.GruntPlaceNearWaypoint(soldier->id, FAR_WAYPOINT, 0.0f), 1);
    // The same distance is asked for again, so only the unknown waypoint 40 can turn the answer to
    // 0.
    EXPECT_EQ(t.GruntPlaceNearWaypoint(soldier->id, 40, 0.0f), 0);
}
