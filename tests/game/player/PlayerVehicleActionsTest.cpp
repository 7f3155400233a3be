// The ACTION key and a vehicle double: which code the player's soldier is
// offered beside a vehicle (board it, man a mounted gun from behind, its
// lock) and while riding it (leave it, leave the mount), what the level
// script may refuse, and what pressing ACTION does: board at the seat the
// vehicle offers, or leave at the exit it finds.

#include "game/ContextActionWorld.h"
#include "support/world/RecordingVehicle.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Puts the player's soldier beside or aboard a recording vehicle double, compares the code he is
// offered with the expected one, and reads the result of a key press from his vehicle, action and
// use target and from the calls the double recorded. Vehicles met from outside go through Park and
// are taken out by LeaveAll while they still exist; riding tests seat him directly with
// EnterVehicle. The repair tests build on the same fixture, adding a held spanner and a vehicle
// record to measure damage against. Cases mostly change one condition at a time, so a wrong code
// points at that condition.
constexpr int32_t EVENT_QUERY_EMBARK = 26;
constexpr int32_t EVENT_QUERY_DISEMBARK = 27;

class PlayerVehicleActions : public ContextActionWorld
{
protected:
    void TearDown() override
    {
        // The doubles are locals of the test bodies and are gone by now, so a soldier still aboard
        // would carry a dangling pointer into the base teardown.
        if (soldier)
            soldier->vehicle = nullptr;
        ContextActionWorld::TearDown();
    }
    // The double among the level's vehicles at a point.
    void Park(RecordingVehicle& ride, const FVEC3& at, float yaw = 0.0f)
    {
        ride.instance->SetPosition(at, 0);
        ride.SetRotation(FVEC3(0.0f, yaw, 0.0f));
        ride.Join();
        // Only the address is kept: the test owns the double and must call LeaveAll before it goes
        // out of scope.
        parked.push_back(&ride);
    }
    // Clearing the list lets a looping test park a fresh double on each pass. The soldier's own
    // vehicle pointer is not touched here; TearDown resets it.
    void LeaveAll()
    {
        for (RecordingVehicle* ride : parked)
            ride->Leave();
        parked.clear();
    }

    std::vector<RecordingVehicle*> parked;
};
} // namespace

TEST_F(PlayerVehicleActions, VehicleActionsAVehicleAheadInRangeIsBoarded)
{
    RecordingVehicle jeep;
    Park(jeep, FVEC3(0.0f, 0.0f, 300.0f));
    EXPECT_EQ(Offered(), 7u);
    // The jeep stands 300 units ahead, so a range of 250 falls short and 400 reaches it. Each
    // refusal below is undone before the next one is tried, otherwise two causes would hide each
    // other.
    jeep.boardingRange = 250.0f;
    EXPECT_EQ(Offered(), 0u) << "out of its boarding range";
    jeep.boardingRange = 400.0f;
    jeep.unitFlags &= ~UNIT_ENTERABLE;
    EXPECT_EQ(Offered(), 0u) << "a vehicle nobody may board";
    jeep.unitFlags |= UNIT_ENTERABLE;
    jeep.instance->SetPosition(FVEC3(0.0f, 0.0f, -300.0f), 0);
    EXPECT_EQ(Offered(), 0u) << "behind him";
    jeep.instance->SetPosition(FVEC3(0.0f, 0.0f, 300.0f), 0);
    jeep.seatFree = 0;
    EXPECT_EQ(Offered(), 0u) << "no seat for him";
    jeep.seatFree = 1;

    ASSERT_EQ(Offered(true), 7u);
    EXPECT_EQ(soldier->vehicle, &jeep);
    EXPECT_TRUE(jeep.Called("TakeSeat 0 0"));
    EXPECT_EQ(soldier->action, ACTION_DRIVE);
    LeaveAll();
}

TEST_F(PlayerVehicleActions, VehicleActionsTheScriptMayRefuseBoarding)
{
    RecordingVehicle jeep;
    Park(jeep, FVEC3(0.0f, 0.0f, 300.0f));
    Script() = [](int32_t code, int32_t* args)
    {
        // args[2] carries the script's answer; a 0 here withdraws the offer.
        if (code == EVENT_QUERY_EMBARK)
            args[2] = 0;
    };
    EXPECT_EQ(Offered(true), 0u);
    EXPECT_EQ(soldier->vehicle, nullptr);
    // The refusal comes before the jeep receives any call it records, so no seat is taken and
    // given back.
    EXPECT_TRUE(jeep.calls.empty());
    LeaveAll();
}

TEST_F(PlayerVehicleActions, VehicleActionsAMountedGunIsMannedFromBehind)
{
    RecordingVehicle gun(PROPULSION_NONE);
    gun.offeredKind = CREW_SEAT_WEAPON;
    // The gun faces away from him (yaw 0, he stands south of it).
    Park(gun, FVEC3(0.0f, 0.0f, 100.0f), 0.0f);
    EXPECT_EQ(Offered(), 11u);
    gun.outOfAmmo = 1;
    EXPECT_EQ(Offered(), 0u) << "a gun with no rounds left";
    gun.outOfAmmo = 0;
    // Only the facing turns, by 180 degrees; the gun stays 100 units ahead of him, so distance
    // cannot be the cause of the refusal.
    gun.SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    EXPECT_EQ(Offered(), 0u) << "in front of its muzzle";
    gun.SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(Offered(true), 11u);
    EXPECT_EQ(soldier->vehicle, &gun);
    EXPECT_TRUE(ScriptEvents().empty()) << "no script bound, nothing asked of one";
    LeaveAll();
}

TEST_F(PlayerVehicleActions, VehicleActionsALockedVehicleShowsItsLock)
{
    RecordingVehicle jeep;
    Park(jeep, FVEC3(0.0f, 0.0f, 300.0f));
    CKeyLockList locks;
    g_pKeyLockList = &locks;
    // The lock finds its vehicle by id. Its code 14 takes the place of the boarding code 7, and
    // pressing ACTION leaves him outside.
    locks.Add(4242, jeep.id, -1);
    EXPECT_EQ(Offered(true), 14u);
    EXPECT_EQ(soldier->vehicle, nullptr);
    LeaveAll();
}

TEST_F(PlayerVehicleActions, VehicleActionsARiderLeavesWhenTheVehicleStands)
{
    RecordingVehicle jeep;
    // Seated directly and never parked, so this jeep needs no LeaveAll.
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    jeep.moving = 1;
    EXPECT_EQ(Offered(true), 0u);
    EXPECT_EQ(soldier->vehicle, &jeep);
    jeep.moving = 0;
    // A bound script must say yes: its answer starts at no.
    Script() = [](int32_t, int32_t*) {};
    EXPECT_EQ(Offered(), 0u);
    Script() = [](int32_t code, int32_t* args)
    {
        if (code == EVENT_QUERY_DISEMBARK)
            args[2] = 1;
    };
    EXPECT_EQ(Offered(), 4u);
    Script() = nullptr;
    EXPECT_EQ(Offered(), 4u) << "without a script leaving goes ahead";

    // No clear exit: he stays aboard.
    jeep.exitPoint = 2;
    // The offer does not depend on the exit: code 4 is still given, and only the press finds that
    // there is no way out.
    EXPECT_EQ(Offered(true), 4u);
    EXPECT_EQ(soldier->vehicle, &jeep);
    EXPECT_FALSE(jeep.Called("PutGruntOut"));
    // His own exit: he leaves.
    jeep.exitPoint = 0;
    EXPECT_EQ(Offered(true), 4u);
    EXPECT_TRUE(jeep.Called("PutGruntOut"));
    EXPECT_EQ(soldier->vehicle, nullptr);
}

TEST_F(PlayerVehicleActions, VehicleActionsLeavingByAnotherSeatsExitIsAtOnce)
{
    RecordingVehicle jeep;
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    // With a leaving animation he would climb out through his own door.
    g_GruntRuleLinks.seatAnimation = [](CHLOGrunt*, int32_t)
    { return reinterpret_cast<const CAnim*>(uintptr_t(0x9000)); };
    // The animation address above is merely non-null and must not be dereferenced. He sits in seat
    // 0, so exit 1 belongs to another seat, and the vehicle pointer is already null when the call
    // returns.
    jeep.exitPoint = 1;
    EXPECT_EQ(Offered(true), 4u);
    EXPECT_EQ(soldier->vehicle, nullptr) << "no leaving animation at another seat's exit";
}

TEST_F(PlayerVehicleActions, VehicleActionsAGunnerLeavesTheMount)
{
    RecordingVehicle gun(PROPULSION_NONE);
    ASSERT_EQ(soldier->EnterVehicle(&gun, CREW_SEAT_WEAPON, 0, 0, 0), 1);
    EXPECT_EQ(Offered(true), 12u);
    EXPECT_FALSE(gun.Called("FindExitPoint")) << "a mount is left without looking for an exit";
    EXPECT_EQ(soldier->vehicle, nullptr);
    EXPECT_EQ(soldier->action, ACTION_STANCE);
}

namespace
{
// The spanner in his hand and a jeep record whose full health is 100.
class PlayerVehicleRepair : public PlayerVehicleActions
{
protected:
    void SetUp() override
    {
        PlayerVehicleActions::SetUp();
        // Full health is read through the record's base stats, so a jeep at 40 counts as damaged
        // against 100.
        base.maxHealth = 100;
        jeepRecord.baseStats = &base;
        spannerRecord.statType = STAT_SPANNER;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_ITEM;
        spanner = TrackedNew<CHLOItem>("PlayerVehicleRepair", MEMCAT_DEFAULT, placement, &spannerRecord, 0u);
        spanner->owner = soldier;
        // The soldier gets a plain pointer; the fixture keeps ownership, and as a member the
        // spanner outlives TearDown.
        soldier->heldItem = spanner.get();
    }
    void TearDown() override
    {
        // The use target may be a jeep local to the finished test, so it is dropped before the
        // base teardown runs.
        if (soldier)
            soldier->useTarget = nullptr;
        PlayerVehicleActions::TearDown();
    }
    // A damaged jeep that nobody may board, so only the repair is offered.
    void ParkDamaged(RecordingVehicle& ride, const FVEC3& at)
    {
        ride.record = &jeepRecord;
        ride.health = 40.0f;
        ride.unitFlags &= ~UNIT_ENTERABLE;
        Park(ride, at);
        // It stood there last frame too.
        ride.lastPosition = at;
    }

    BaseVehicleStats base{};
    VehicleStats jeepRecord{};
    InventoryStats spannerRecord{};
    TrackedPtr<CHLOItem> spanner;
};
} // namespace

TEST_F(PlayerVehicleRepair, VehicleActionsADamagedVehicleStandingInFrontIsOfferedForRepair)
{
    CEnvInstance elsewhere;
    struct Case
    {
        const char* what;
        std::function<void(RecordingVehicle&, CHLOGrunt&)> change;
        uint32_t offered;
    };
    // The limits under test: health above 0 and below 100, and a distance of up to 300 inclusive,
    // since 300 is offered and 301 is not.
    const Case cases[] = {
        {"damaged, 200 units ahead", [](RecordingVehicle&, CHLOGrunt&) {}, 23u},
        {"at full health", [](RecordingVehicle& v, CHLOGrunt&) { v.health = 100.0f; }, 0u},
        {"destroyed", [](RecordingVehicle& v, CHLOGrunt&) { v.health = 0.0f; }, 0u},
        {"300 units away",
         [](RecordingVehicle& v, CHLOGrunt&) { v.instance->SetPosition(FVEC3(0.0f, 0.0f, 300.0f), 0); }, 23u},
        {"301 units away",
         [](RecordingVehicle& v, CHLOGrunt&) { v.instance->SetPosition(FVEC3(0.0f, 0.0f, 301.0f), 0); }, 0u},
        {"behind him",
         [](RecordingVehicle& v, CHLOGrunt&) { v.instance->SetPosition(FVEC3(0.0f, 0.0f, -200.0f), 0); }, 0u},
        {"moved this frame", [](RecordingVehicle& v, CHLOGrunt&) { v.flags |= HLOFLAG_MOVED; }, 0u},
        {"in another zone", [&](RecordingVehicle& v, CHLOGrunt&) { v.zone = &elsewhere; }, 0u},
        {"without the spanner in hand", [](RecordingVehicle&, CHLOGrunt& s) { s.heldItem = nullptr; }, 0u},
    };
    for (const Case& c : cases)
    {
        RecordingVehicle jeep;
        ParkDamaged(jeep, FVEC3(0.0f, 0.0f, 200.0f));
        // Put back on every pass, because a case may have emptied his hand.
        soldier->heldItem = spanner.get();
        c.change(jeep, *soldier);
        // A case may have shifted the jeep; matching the last position again keeps that from
        // looking like movement, so the distance cases test distance alone.
        jeep.lastPosition = jeep.GetPosition();
        EXPECT_EQ(Offered(), c.offered) << c.what;
        LeaveAll();
    }
}

TEST_F(PlayerVehicleRepair, VehicleActionsAVehicleOfAnotherZoneCountsWhenItBelongsToEveryZoneUnderTheWorld)
{
    CEnvironment world(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    CEnvInstance elsewhere, worldRoot, otherRoot;
    CEnvironment* const previous = g_pEnvironment;
    g_pEnvironment = &world;
    world.m_pCurrentRoot = &worldRoot;
    struct Case
    {
        const char* what;
        bool everyZone;
        CEnvInstance* parent;
        uint32_t offered;
    };
    // Both conditions are needed: the every-zone flag and a parent that is the environment's
    // current root. The jeep's zone differs from the soldier's in all three rows.
    const Case cases[] = {
        {"of every zone, under the world root", true, &worldRoot, 23u},
        {"of every zone, under another root", true, &otherRoot, 0u},
        {"of its own zone only, under the world root", false, &worldRoot, 0u},
    };
    for (const Case& c : cases)
    {
        RecordingVehicle jeep;
        ParkDamaged(jeep, FVEC3(0.0f, 0.0f, 200.0f));
        jeep.zone = &elsewhere;
        jeep.instance->m_pParent = c.parent;
        if (c.everyZone)
            jeep.instance->m_State |= EISTATE_GLOBAL_ZONE;
        EXPECT_EQ(Offered(), c.offered) << c.what;
        // The parent was written straight into the field, so it is unhooked by hand before the
        // jeep leaves and is destroyed.
        jeep.instance->m_pParent = nullptr;
        LeaveAll();
    }
    // The roots are destroyed before the environment, being declared after it, so its pointer to
    // one of them is cleared first.
    world.m_pCurrentRoot = nullptr;
    g_pEnvironment = previous;
}

TEST_F(PlayerVehicleRepair, VehicleActionsAVehicleOfEverySideButNoOtherIsRepaired)
{
    for (uint8_t side : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)})
    {
        RecordingVehicle jeep(PROPULSION_WHEELS, side);
        ParkDamaged(jeep, FVEC3(0.0f, 0.0f, 200.0f));
        // Sides 0, 1 and 2 give the repair code; side 3 gives none.
        EXPECT_EQ(Offered(), side < 3 ? 23u : 0u) << "side " << int(side);
        LeaveAll();
    }
}

TEST_F(PlayerVehicleRepair, VehicleActionsFireStartsTheRepairAndTheVehicleBecomesHisUseObject)
{
    constexpr int32_t RULE_REPAIR = 103;
    constexpr int32_t ACTION_KNEEL_WORK = 29;
    RecordingVehicle jeep;
    ParkDamaged(jeep, FVEC3(0.0f, 0.0f, 200.0f));
    // Set once for the whole test: the refused, the busy and the successful attempt below all run
    // with FIRE in this state.
    player.m_ControlStates[CONTROL_FIRE] = 6;
    ASSERT_EQ(soldier->IsRuleAllowed(RULE_REPAIR), 0);
    EXPECT_EQ(Offered(), 23u);
    EXPECT_EQ(soldier->useTarget, nullptr) << "his rules refuse the repair";

    // The entry allows the rule from the action he is in now, ACTION_STANCE, and names the action
    // it leads to, which is checked at the end.
    ASSERT_EQ(g_pMovementRules->SetEntry(RULE_REPAIR, ACTION_STANCE, ACTION_KNEEL_WORK), 1);
    // A soldier busy with another use object keeps it.
    RecordingVehicle other(PROPULSION_WHEELS, 0, 901);
    // This second vehicle is never parked; it only fills the use target. The repair is still
    // offered, but starting it must not replace the target or change his action.
    soldier->useTarget = &other;
    EXPECT_EQ(Offered(true), 23u);
    EXPECT_EQ(soldier->useTarget, &other);
    EXPECT_EQ(soldier->action, ACTION_STANCE);

    soldier->useTarget = nullptr;
    EXPECT_EQ(Offered(), 23u);
    EXPECT_EQ(soldier->useTarget, &jeep);
    EXPECT_EQ(soldier->action, ACTION_KNEEL_WORK);
    LeaveAll();
}
