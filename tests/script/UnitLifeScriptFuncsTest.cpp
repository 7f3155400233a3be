// The unit activation, life, behaviour, distance and region script functions,
// called through the script function table as a level script calls them.

#include "script/UnitScriptWorld.h"

#include <cmath>
#include <functional>
#include <string>

namespace
{
using UnitLifeSlots = UnitScriptWorld;

// Counts the recorded events whose first entry is the given code. The record keeps growing until
// it is cleared, so a caller who wants the events of one call must clear it before that call.
int32_t CountEvents(int32_t code)
{
    int32_t n = 0;
    for (const auto& event : Events())
        n += event[0] == code;
    return n;
}
} // namespace

TEST_F(UnitLifeSlots, ActivationWalksListsFromTheLastEntryAndLeavesDoorsAlone)
{
    CHLOGrunt* second = Soldier(1, 1003);
    ASSERT_NE(second, nullptr);
    // The door and the unknown id stand between the two soldiers, so whichever end the walk starts
    // from, it must get past both entries to reach the second soldier it changes.
    const HLOID ids[] = {soldier->id, door->id, MISSING_ID, second->id};
    t.UnitDeactivateList(ids, 4);
    EXPECT_EQ(soldier->IsActive(), 0);
    EXPECT_EQ(second->IsActive(), 0);
    EXPECT_EQ(door->IsActive(), 1);
    EXPECT_EQ(t.UnitGetActiveFlag(soldier->id), 0);
    t.UnitActivateList(ids, 4);
    EXPECT_EQ(soldier->IsActive(), 1);
    EXPECT_EQ(second->IsActive(), 1);
    // This call takes no list, yet it too must pass over the door.
    t.DeactivateAll();
    EXPECT_EQ(soldier->IsActive(), 0);
    EXPECT_EQ(door->IsActive(), 1);
    // Only the living come back: the dead one stays out.
    second->health = 0.0f;
    // The second soldier is made dead by hand, with no health and a death time, so no kill has to
    // run here.
    second->deathTime = 1;
    t.UnitActivateLivingList(ids, 4);
    EXPECT_EQ(soldier->IsActive(), 1);
    EXPECT_EQ(t.UnitIsActive(soldier->id), 1);
    EXPECT_NE(Warnings().find("no object has the id 9999"), std::string::npos);
}

// A kill leaves a soldier at exactly no health and dead, even one the side
// rules make immune to damage; the kill is announced once.
TEST_F(UnitLifeSlots, UnitKillKillsLivingSoldiersImmuneOrNot)
{
    const struct
    {
        const char* name;
        // Two separate protections are tried, one in the unit flags and one in the state flags.
        // Each row sets at most one, so a kill that got past only one of them would fail by name.
        uint32_t unitFlags;
        uint32_t stateFlags;
    } cases[] = {
        {"a soldier", 0, 0},
        {"an immune soldier", UNIT_DAMAGE_IMMUNE, 0},
        {"a soldier his state word shields", 0, HLOFLAG_NO_DAMAGE},
    };
    // Each victim gets an id of his own, 1100 to 1102, since the earlier ones stay in the world.
    HLOID id = 1100;
    for (const auto& c : cases)
    {
        CHLOGrunt* victim = Soldier(2, id++);
        ASSERT_NE(victim, nullptr);
        // Immunity is taken off before the row's flags go on, so a soldier who was created immune
        // does not spoil the rows that want him without it.
        victim->unitFlags = (victim->unitFlags & ~UNIT_DAMAGE_IMMUNE) | c.unitFlags;
        victim->flags |= c.stateFlags;
        // Clearing the record here makes the count of 1 below belong to this kill alone.
        Events().clear();
        // The answer is 0 for a kill that was carried out and 1 where there was nothing to kill,
        // as the unknown id and the door show after the loop.
        EXPECT_EQ(t.UnitKill(victim->id, soldier->id), 0) << c.name;
        EXPECT_EQ(victim->health, 0.0f) << c.name;
        EXPECT_EQ(CountEvents(HLOEVENT_UNIT_KILLED), 1) << c.name;
        // The second argument names the killer, and the victim keeps a pointer to him.
        EXPECT_EQ(victim->killer, soldier) << c.name;
        // His protection is his again afterwards.
        EXPECT_EQ(victim->unitFlags & UNIT_DAMAGE_IMMUNE, c.unitFlags) << c.name;
        EXPECT_EQ(victim->flags & HLOFLAG_NO_DAMAGE, c.stateFlags) << c.name;
    }
    EXPECT_EQ(t.UnitKill(MISSING_ID, -1), 1);
    EXPECT_EQ(t.UnitKill(door->id, -1), 1);
}

// An inactive vehicle counts as dead at any health at or below zero; a
// killed vehicle is taken below zero by the kill's extra point.
TEST_F(UnitLifeSlots, UnitIsInactiveAndDeadByKindHealthAndActivity)
{
    ScriptVehicle* jeep = Vehicle(1, 1200);
    const struct
    {
        const char* name;
        float health;
        int32_t active;
        int32_t answer;
    } cases[] = {
        {"inactive at zero", 0.0f, 0, 1},
        {"inactive below zero", -1.0f, 0, 1},
        {"inactive with health", 50.0f, 0, 0},
        {"active at zero", 0.0f, 1, 0},
    };
    for (const auto& c : cases)
    {
        jeep->health = c.health;
        // The active bit is written straight into the flags, so each row gets exactly its own
        // pairing of health and activity, such as active with no health.
        if (c.active)
            jeep->flags |= HLOFLAG_ACTIVE;
        else
            jeep->flags &= ~HLOFLAG_ACTIVE;
        EXPECT_EQ(t.UnitIsInactiveAndDead(jeep->id), c.answer) << c.name;
    }
    EXPECT_EQ(t.UnitIsInactiveAndDead(door->id), 0);
    // An id that names nothing counts as inactive and dead, whereas the door, which exists, does
    // not.
    EXPECT_EQ(t.UnitIsInactiveAndDead(MISSING_ID), 1);
}

// A 1 from UnitIsDead does not mean that something died: a door and an unknown id answer the same,
// with health 0. A weapon counts as alive with a health of 1.
TEST_F(UnitLifeSlots, DeadAndHealthAnswersByKind)
{
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    const struct
    {
        const char* name;
        HLOID id;
        int32_t dead;
        float health;
    } cases[] = {
        {"a living soldier", soldier->id, 0, soldier->health},
        {"a weapon", rifle->id, 0, 1.0f},
        {"a door", door->id, 1, 0.0f},
        {"an unknown id", MISSING_ID, 1, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(t.UnitIsDead(c.id), c.dead) << c.name;
        EXPECT_EQ(t.UnitGetHealth(c.id), c.health) << c.name;
    }
}

// Damage ordered by a script gets through immunity, but the flag must still be set afterwards, or
// later hits would hurt a unit meant to be protected.
TEST_F(UnitLifeSlots, DamageThroughImmunityLeavesTheUnitImmune)
{
    soldier->unitFlags |= UNIT_DAMAGE_IMMUNE;
    const float before = soldier->health;
    t.UnitApplyDamage(soldier->id, 10.0f);
    // Only a loss is checked, not exactly 10 points.
    EXPECT_LT(soldier->health, before);
    EXPECT_NE(soldier->unitFlags & UNIT_DAMAGE_IMMUNE, 0u);
    t.UnitHeal(soldier->id, 1000.0f);
    // Healing by far more than was lost stops at the maximum.
    EXPECT_EQ(soldier->health, soldier->GetMaxHealth());
}

// The same order acts differently by kind: a soldier stores the behaviour and changes his move
// state, while a vehicle is told through its run flag.
TEST_F(UnitLifeSlots, BehaviourSlotsByKind)
{
    ScriptVehicle* jeep = Vehicle(1, 1200);
    t.UnitSetBehaviour(soldier->id, BEHAVIOUR_HOLD_POSITION);
    EXPECT_EQ(t.UnitGetBehaviour(soldier->id), BEHAVIOUR_HOLD_POSITION);
    EXPECT_EQ(soldier->moveState, MOVESTATE_HOLD_POSITION);
    const struct
    {
        int32_t behaviour;
        // The call the vehicle must have recorded, or null where the behaviour must cause no call
        // at all.
        const char* call;
    } cases[] = {{BEHAVIOUR_FOLLOW_WAYPOINTS, "SetRunFlag 1"},
                 {BEHAVIOUR_HOLD_POSITION, "SetRunFlag 0"},
                 {BEHAVIOUR_FOLLOW_LEADER, nullptr}};
    for (const auto& c : cases)
    {
        // Without this the calls of an earlier row would satisfy this one, and the row that
        // expects none would fail.
        jeep->calls.clear();
        t.UnitSetBehaviour(jeep->id, c.behaviour);
        if (c.call)
            EXPECT_TRUE(jeep->Called(c.call)) << c.behaviour;
        else
            EXPECT_TRUE(jeep->calls.empty()) << c.behaviour;
    }
}

TEST_F(UnitLifeSlots, DistanceRangeAndViewConeQuestions)
{
    CHLOGrunt* other = Soldier(1, 1003);
    MoveTo(other, FVEC3(0.0f, 0.0f, 200.0f));
    // The two stand exactly 200 apart. A range of 201 takes the other in and 200 does not, so the
    // distance must be strictly less than the range.
    EXPECT_EQ(t.UnitIsNearUnit(soldier->id, other->id, 201.0f), 1);
    EXPECT_EQ(t.UnitIsNearUnit(soldier->id, other->id, 200.0f), 0);
    EXPECT_EQ(t.UnitIsNearWaypoint(soldier->id, NEAR_WAYPOINT, 51.0f), 1);
    EXPECT_FLOAT_EQ(t.UnitDistanceToWaypoint(soldier->id, FAR_WAYPOINT), 3000.0f);
    // Facing along +z (yaw 0) he sees the point ahead, not the one beside him.
    soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(t.UnitIsUnitInViewCone(soldier->id, other->id, 45.0f), 1);
    // The near waypoint lies along +x, 90 degrees from where he faces, and so falls outside a cone
    // of 45.
    EXPECT_EQ(t.UnitIsWaypointInViewCone(soldier->id, NEAR_WAYPOINT, 45.0f), 0);
    const float point[3] = {0.0f, 0.0f, 99.0f};
    EXPECT_EQ(t.UnitIsNearPoint(soldier->id, point, 100.0f), 1);
    // A null point answers 0 and must not be read.
    EXPECT_EQ(t.PointsWithinRange(point, nullptr, 100.0f), 0);
    // An inactive unit is far from everything.
    soldier->SetActive(0);
    // The same pair gave 3000 while he was active. The large fixed answer keeps an inactive unit
    // out of ordinary range checks.
    EXPECT_EQ(t.UnitDistanceToWaypoint(soldier->id, FAR_WAYPOINT), 100000.0f);
}

// A soldier counts as in a region when one of his contact spheres reaches
// into it, though his feet stand outside.
TEST_F(UnitLifeSlots, RegionTestsTakeASoldiersContactSpheres)
{
    // The test reads and rewrites the first sphere, so there must be one.
    ASSERT_GT(soldier->mover.m_SphereCount, 0);
    const float reach = soldier->mover.m_Spheres[0].radius;
    const struct
    {
        const char* name;
        // The sphere region reaches 100 from the origin. With a contact sphere of radius 20 the
        // second row puts him at 110: his position is outside, but the sphere reaches in to 90.
        FVEC3 at;
        int32_t inSphere;
    } cases[] = {
        {"at the centre", FVEC3(0.0f, 0.0f, 0.0f), 1},
        {"a sphere's reach outside", FVEC3(100.0f + reach * 0.5f, 0.0f, 0.0f), 1},
        {"far outside", FVEC3(400.0f, 0.0f, 0.0f), 0},
    };
    for (const auto& c : cases)
    {
        MoveTo(soldier, c.at);
        // With no offset the first sphere is centred on his position, which makes the sum in the
        // table hold.
        soldier->mover.m_Spheres[0].offset = FVEC3(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(t.UnitIsInRegion(soldier->id, SPHERE_REGION), c.inSphere) << c.name;
        EXPECT_EQ(t.UnitIsInRegion(soldier->id, BOX_REGION), 0) << c.name;
    }
    EXPECT_EQ(t.UnitIsInRegion(soldier->id, 7), 0);
    EXPECT_NE(Warnings().find("no region 7"), std::string::npos);
}

TEST_F(UnitLifeSlots, DeactivateInRegionTakesSidesOneAndTwo)
{
    CHLOGrunt* own = Soldier(0, 1003);
    // He is of side 2, but 3000 away and so outside the region.
    CHLOGrunt* far = Soldier(2, 1004);
    MoveTo(far, FVEC3(0.0f, 0.0f, 3000.0f));
    EXPECT_EQ(t.IsGroupInRegion(SPHERE_REGION, 1), 1);
    t.DeactivateUnitsInRegion(SPHERE_REGION, 0);
    EXPECT_EQ(soldier->IsActive(), 0);
    EXPECT_EQ(own->IsActive(), 1);
    EXPECT_EQ(far->IsActive(), 1);
    // The soldier has not moved since this answered 1, so inactive units are not counted.
    EXPECT_EQ(t.IsGroupInRegion(SPHERE_REGION, 1), 0);
    // A region of -1 takes in the whole level. The distant soldier now goes inactive as well, so
    // it was his place and not his side that spared him before.
    t.DeactivateUnitsInRegion(-1, 0);
    EXPECT_EQ(far->IsActive(), 0);
}

// Every slot of this family given an id that names nothing, or an object of
// a kind it does not take, answers neutrally and says so in the log.
TEST_F(UnitLifeSlots, BadIdsAnswerNeutrallyAndAreLogged)
{
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    const struct
    {
        const char* slot;
        // The slots answer with flags, whole numbers, positions and pointers. Each is turned into
        // a float so that one table can hold them, and the small whole numbers used here compare
        // exactly.
        std::function<float(HLOID)> call;
        // What the call must give for a bad id, after the row's own conversion. The start position
        // row adds 1 to x, so its 1.0 stands for an x of 0.
        float neutral;
    } cases[] = {
        {"GruntSetScriptInt", [this](HLOID id) { return t.GruntSetScriptInt(id, 3) ? 1.0f : 0.0f; }, 0.0f},
        {"UnitSetStayFlag", [this](HLOID id) { return float(t.UnitSetStayFlag(id, 1)); }, 0.0f},
        {"UnitGetStartPosition", [this](HLOID id) { return t.UnitGetStartPosition(id).x + 1.0f; }, 1.0f},
        {"UnitHasNoWaypointPath", [this](HLOID id) { return float(t.UnitHasNoWaypointPath(id)); }, 0.0f},
        {"UnitGetWaypointPath", [this](HLOID id) { return float(t.UnitGetWaypointPath(id)); }, -1.0f},
        {"UnitGetBehaviour", [this](HLOID id) { return float(t.UnitGetBehaviour(id)); }, 0.0f},
        {"GruntRouteToWaypoint", [this](HLOID id) { return float(t.GruntRouteToWaypoint(id, 0)); }, 0.0f},
        {"GruntMoveToWaypoint", [this](HLOID id) { return float(t.GruntMoveToWaypoint(id, 0)); }, 0.0f},
        {"UnitClearScriptField", [this](HLOID id) { return t.UnitClearScriptField(id) ? 1.0f : 0.0f; }, 0.0f},
        {"UnitGetMaxHealth", [this](HLOID id) { return t.UnitGetMaxHealth(id); }, 0.0f},
    };
    for (const auto& c : cases)
        for (HLOID id : {MISSING_ID, HLOID(-1), rifle->id, door->id})
        {
            EXPECT_EQ(c.call(id), c.neutral) << c.slot << " " << id;
            // The log must name the slot that was called, not just say that some id was wrong.
            EXPECT_NE(Warnings().find(c.slot), std::string::npos) << c.slot << " " << id;
        }
    // The slots that take any kind answer for the door.
    EXPECT_EQ(t.UnitGetSide(MISSING_ID), 255);
    EXPECT_EQ(t.UnitGetSide(door->id), door->side);
    EXPECT_EQ(t.HLOIsUnit(door->id), 0);
    EXPECT_EQ(t.UnitSetSide(soldier->id, 3), 0);
    // A refused side leaves the soldier on the one he had.
    EXPECT_EQ(soldier->side, 1);
    EXPECT_NE(Warnings().find("side 3"), std::string::npos);
}
