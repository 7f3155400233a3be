// The unit senses, flags, stance and turning script functions, called through
// the script function table as a level script calls them.

#include "script/UnitScriptWorld.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using UnitSenseSlots = UnitScriptWorld;
} // namespace

// Each flag slot, from a cleared word: the word it writes, the bit, and what
// it leaves once switched on and once off.
TEST_F(UnitSenseSlots, FlagSlotsSetAndClearTheirBits)
{
    // Which of the soldier's words a row reads back: UNIT_WORD is unitFlags, STATE_WORD is flags
    // and SOLDIER_WORD is flags3.
    enum Word
    {
        UNIT_WORD,
        STATE_WORD,
        SOLDIER_WORD
    };
    const struct
    {
        const char* slot;
        // Takes 1 or 0 and turns it into what the slot expects: GruntSetFlag8 is given 3 or 0,
        // UnitSetCanAcquireTargets 1 or 2.
        std::function<void(const ScriptFunctionTable&, HLOID, int32_t)> call;
        Word word;
        uint32_t bit;
        // The bit is set by the call with 1 (not by the call with 0).
        bool setByOne;
    } cases[] = {
        {"UnitSetFlag20000", [](const auto& f, HLOID id, int32_t on) { f.UnitSetFlag20000(id, on); },
         UNIT_WORD, 0x20000, true},
        {"UnitEnableStateFlag8000",
         [](const auto& f, HLOID id, int32_t on) { f.UnitEnableStateFlag8000(id, on); }, STATE_WORD, 0x8000,
         false},
        {"UnitSetLocked", [](const auto& f, HLOID id, int32_t on) { f.UnitSetLocked(id, on); }, STATE_WORD,
         0x1000, true},
        {"UnitSetFlag800", [](const auto& f, HLOID id, int32_t on) { f.UnitSetFlag800(id, on); }, UNIT_WORD,
         0x800, true},
        {"UnitEnableFlag200", [](const auto& f, HLOID id, int32_t on) { f.UnitEnableFlag200(id, on); },
         UNIT_WORD, 0x200, false},
        {"UnitSetStateFlag10", [](const auto& f, HLOID id, int32_t on) { f.UnitSetStateFlag10(id, on); },
         STATE_WORD, 0x10, true},
        {"UnitSetFlag4000000", [](const auto& f, HLOID id, int32_t on) { f.UnitSetFlag4000000(id, on); },
         UNIT_WORD, 0x4000000, true},
        {"UnitSetFlag100", [](const auto& f, HLOID id, int32_t on) { f.UnitSetFlag100(id, on); }, UNIT_WORD,
         0x100, true},
        {"GruntSetFlag8 (low bit of 3)",
         [](const auto& f, HLOID id, int32_t on) { f.GruntSetFlag8(id, on * 3); }, SOLDIER_WORD, 0x8, true},
        {"UnitSetCanAcquireTargets (2 clears)",
         [](const auto& f, HLOID id, int32_t on) { f.UnitSetCanAcquireTargets(id, on ? 1 : 2, 0); },
         UNIT_WORD, 0x400, true},
        {"UnitSetStateFlag8 / UnitClearStateFlag8",
         [](const auto& f, HLOID id, int32_t on)
         {
             // These two slots take no on/off value, so the row picks the function instead and the
             // pair is tested like one switch.
             if (on)
                 f.UnitSetStateFlag8(id);
             else
                 f.UnitClearStateFlag8(id);
         },
         STATE_WORD, 0x8, true},
    };
    for (const auto& c : cases)
    {
        // A reference, not a copy, so the check after each call reads what the slot has just
        // written.
        uint32_t& word = c.word == UNIT_WORD    ? soldier->unitFlags
                         : c.word == STATE_WORD ? soldier->flags
                                                : soldier->flags3;
        // On comes before off, so that the call with 0 finds the state the call with 1 left and
        // has to reverse it.
        for (int32_t on : {1, 0})
        {
            c.call(t, soldier->id, on);
            // For UnitSetFlag100 the bit must be set after 1 and clear after 0. For
            // UnitEnableFlag200, where setByOne is false, 1 gives true == false, so the bit must
            // be clear, and 0 gives false == false, so it must be set. Other bits of the word are
            // not compared.
            EXPECT_EQ((word & c.bit) != 0, (on == 1) == c.setByOne) << c.slot << " " << on;
        }
        // Reading the warnings also empties the log, so the id found below can only come from the
        // call with the missing id.
        EXPECT_EQ(Warnings(), "") << c.slot;
        c.call(t, MISSING_ID, 1);
        EXPECT_NE(Warnings().find("9999"), std::string::npos) << c.slot;
    }
    // The soldiers' own word is not a vehicle's.
    ScriptVehicle* jeep = Vehicle(1, 1200);
    // The jeep's id is found, but its kind is wrong: the slot answers null and logs the reason.
    EXPECT_EQ(t.GruntSetFlag8(jeep->id, 1), nullptr);
    EXPECT_NE(Warnings().find("not a soldier"), std::string::npos);
}

// The clock is set by hand before the calls, so every expected stamp is an exact number.
TEST_F(UnitSenseSlots, AlertCountAndLoweringStampTheirTimes)
{
    // The count stops at 4 and its time stops with it: the calls at 5000 and 6000 leave the count
    // at 4 and the stamp at 4000.
    for (int32_t call = 1; call <= 6; ++call)
    {
        clock.m_Time = 1000u * uint32_t(call);
        t.GruntAddAlertCount(soldier->id);
        EXPECT_EQ(soldier->alertCount, std::min(call, 4)) << call;
        EXPECT_EQ(soldier->alertCountTime, 1000u * uint32_t(std::min(call, 4))) << call;
    }
    soldier->requestedAlertness = ALERTNESS_WARY;
    soldier->alertness = ALERTNESS_ALARMED;
    clock.m_Time = 9000;
    t.GruntLowerAlertnessLevel(soldier->id);
    EXPECT_EQ(t.GruntGetAlertnessLevel(soldier->id), ALERTNESS_WARY);
    // He is already at the requested level, so this second call leaves him wary, yet it still
    // moves the fall time on to 9500.
    clock.m_Time = 9500;
    t.GruntLowerAlertnessLevel(soldier->id);
    EXPECT_EQ(soldier->alertness, ALERTNESS_WARY);
    EXPECT_EQ(soldier->alertnessFallTime, 9500u);
    EXPECT_EQ(t.GruntGetAlertnessLevel(MISSING_ID), ALERTNESS_SLEEPING);
}

// Turns are measured from the start yaw and brought into [0, 360) in one
// step; an angle that is no number leaves the facing as it was, and the
// call comes back whatever it was given.
TEST_F(UnitSenseSlots, UnitTurnByWrapsFromTheStartYawForAnyAngle)
{
    // Worked yaws: 10 - 30 = -20, which wraps to 340; 350 + 730 = 1080, three full turns, so 0;
    // 3.6e6 is 10000 full turns, so 10 stays 10.
    const struct
    {
        float startYaw;
        float degrees;
        float yaw;
    } cases[] = {
        {10.0f, -30.0f, 340.0f}, {10.0f, 90.0f, 100.0f}, {350.0f, 730.0f, 0.0f},
        {0.0f, -720.0f, 0.0f},   {10.0f, 3.6e6f, 10.0f},
    };
    for (const auto& c : cases)
    {
        soldier->startRotation = FVEC3(0.0f, c.startYaw, 0.0f);
        t.UnitTurnBy(soldier->id, c.degrees);
        // The repeated call must change nothing. Measured from the current facing, a start of 10
        // turned twice by 90 would end at 190 instead of 100.
        t.UnitTurnBy(soldier->id, c.degrees);
        EXPECT_NEAR(soldier->baseRotation.y, c.yaw, 0.01f) << c.startYaw << " " << c.degrees;
        // The tolerance above would accept -0.005 for a yaw of 0, so the range is checked on its
        // own: 0 is allowed, 360 is not.
        EXPECT_GE(soldier->baseRotation.y, 0.0f);
        EXPECT_LT(soldier->baseRotation.y, 360.0f);
    }
    // A huge turn ends in range at once.
    t.UnitTurnBy(soldier->id, 1e30f);
    // Near 1e30 neighbouring floats lie much further apart than 360, so no particular yaw can be
    // expected, only one in range.
    EXPECT_GE(soldier->baseRotation.y, 0.0f);
    EXPECT_LT(soldier->baseRotation.y, 360.0f);
    // Gives a known facing of 10 + 20 = 30, which each of the bad angles below must leave exactly
    // as it is.
    soldier->startRotation = FVEC3(0.0f, 10.0f, 0.0f);
    t.UnitTurnBy(soldier->id, 20.0f);
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()})
    {
        t.UnitTurnBy(soldier->id, bad);
        EXPECT_EQ(soldier->baseRotation.y, 30.0f) << bad;
    }
    // The log is read once for the whole test, so this shows that the slot complained, not which
    // angle it complained about.
    EXPECT_NE(Warnings().find("UnitTurnBy"), std::string::npos);
}

// The soldier is turned toward the waypoint, whichever side of him it
// stands: its yaw from where he stands becomes his base facing.
TEST_F(UnitSenseSlots, UnitFaceWaypointTurnsTowardTheWaypoint)
{
    // The waypoints are placed relative to where he stands, so the expected yaws do not depend on
    // his position.
    const FVEC3 at = soldier->GetPosition();
    // Each waypoint's own facing is 0, so a slot that copied it instead of working out the
    // direction would fail the rows for 90, 270 and 180.
    const FVEC3 facing(0.0f, 0.0f, 0.0f);
    // Yaw 0 looks along +z and grows toward +x, which puts +x at 90, -z at 180 and -x at 270.
    const struct
    {
        FVEC3 offset;
        float yaw;
    } cases[] = {{FVEC3(500.0f, 0.0f, 0.0f), 90.0f},
                 {FVEC3(-500.0f, 0.0f, 0.0f), 270.0f},
                 {FVEC3(0.0f, 0.0f, 500.0f), 0.0f},
                 {FVEC3(0.0f, 0.0f, -500.0f), 180.0f}};
    for (const auto& c : cases)
    {
        const int32_t waypoint = waypoints->AddWaypoint(at + c.offset, &facing);
        t.UnitFaceWaypoint(soldier->id, waypoint);
        // The difference is folded into -180 to 180, so -90 matches 270 and 359.995 counts as only
        // 0.005 away from 0.
        EXPECT_NEAR(std::remainder(soldier->baseRotation.y - c.yaw, 360.0f), 0.0f, 0.01f) << c.yaw;
    }
}

// Only a destructible is destroyed: another kind's health word is left
// alone.
TEST_F(UnitSenseSlots, DestroyObjectTakesOnlyDestructibles)
{
    // Both objects share these stats and start with 100 health, so only their kind can explain a
    // different outcome.
    const ObjectDamageStats stats{100.0f, 0.0f, 0, -1.0f, 0.0f, ""};
    HLOPlacement placement{};
    placement.objectFlags = HLOFLAG_ACTIVE;
    placement.objectType = HLOTYPE_DESTRUCTIBLE;
    placement.id = 1400;
    auto wall = TrackedNew<CHLODestructible>("UnitSenseSlots", MEMCAT_DEFAULT, placement, nullptr, 0u, stats);
    placement.objectType = HLOTYPE_FEATURE;
    placement.id = 1401;
    auto crate = TrackedNew<CHLOFeature>("UnitSenseSlots", MEMCAT_DEFAULT, placement, nullptr, 0u, stats);
    pack.manager->Link(wall.get());
    pack.manager->Link(crate.get());
    // The look-up is rebuilt once both are linked, because the slots below are given ids, not
    // pointers.
    pack.manager->BuildIDLookupArray();
    t.DestroyObject(crate->id);
    t.DestroyObject(soldier->id);
    EXPECT_EQ(crate->health, 100.0f);
    EXPECT_GT(soldier->health, 0.0f);
    // One message is enough here, though both the crate and the soldier were refused.
    EXPECT_NE(Warnings().find("not a destructible"), std::string::npos);
    t.DestroyObject(wall->id);
    EXPECT_LE(wall->health, 0.0f);
    // The test owns both objects and frees them when it returns, so they must leave the manager's
    // list first or it would keep dangling pointers.
    pack.manager->Unlink(wall.get());
    pack.manager->Unlink(crate.get());
}

TEST_F(UnitSenseSlots, StanceSlotsChangeTheStanceAndTheRequestedOne)
{
    // GruntIsStanding answers for both run and walk, so only the comparison of the stance itself
    // tells those two apart.
    const struct
    {
        const char* slot;
        int32_t (*call)(const ScriptFunctionTable&, HLOID);
        int32_t stance;
        int32_t (*test)(const ScriptFunctionTable&, HLOID);
    } cases[] = {
        {"GruntModeKneel", [](const auto& f, HLOID id) { return f.GruntModeKneel(id); }, STANCE_KNEEL,
         [](const auto& f, HLOID id) { return f.GruntIsKneeling(id); }},
        {"GruntModeCrawl", [](const auto& f, HLOID id) { return f.GruntModeCrawl(id); }, STANCE_CRAWL,
         [](const auto& f, HLOID id) { return f.GruntIsCrawling(id); }},
        {"GruntModeRun", [](const auto& f, HLOID id) { return f.GruntModeRun(id); }, STANCE_RUN,
         [](const auto& f, HLOID id) { return f.GruntIsStanding(id); }},
        {"GruntModeWalk", [](const auto& f, HLOID id) { return f.GruntModeWalk(id); }, STANCE_WALK,
         [](const auto& f, HLOID id) { return f.GruntIsStanding(id); }},
    };
    // The rows share one soldier, so each change starts from the stance of the row before: he goes
    // from crawling straight to running, for example.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.call(t, soldier->id), 1) << c.slot;
        EXPECT_EQ(soldier->stance, c.stance) << c.slot;
        EXPECT_EQ(soldier->baseStance, c.stance) << c.slot;
        EXPECT_EQ(c.test(t, soldier->id), 1) << c.slot;
        EXPECT_EQ(c.call(t, MISSING_ID), 0) << c.slot;
        EXPECT_EQ(c.test(t, MISSING_ID), 0) << c.slot;
    }
}

// A neutral answer is not always 0, and an object of the wrong kind, such as the door, is answered
// like a missing one.
TEST_F(UnitSenseSlots, NeutralAnswersForMissingIds)
{
    // A missing soldier counts as having ammunition, so a script cannot take a 1 from this slot as
    // proof that he exists.
    EXPECT_EQ(t.GruntHasAmmo(MISSING_ID), 1);
    EXPECT_EQ(t.UnitSetVisualRange(MISSING_ID, 500.0f), 0.0f);
    EXPECT_EQ(t.UnitCanSee(soldier->id, MISSING_ID), 0);
    EXPECT_EQ(t.UnitIsTrackingThreat(MISSING_ID, soldier->id), 0);
    EXPECT_EQ(t.UnitGetSkillFactor(door->id, 1.0f), 0.0f);
    EXPECT_EQ(t.GruntIsInActionGroupA(door->id), 0);
    EXPECT_EQ(t.UnitIsReallyDead(-1), 0);
    // With a real unit the slot answers the range it has set, while the missing id above got 0.
    EXPECT_EQ(t.UnitSetVisualRange(soldier->id, 500.0f), 500.0f);
    EXPECT_EQ(soldier->visualRange, 500.0f);
    t.UnitSetDefaultVisualRange(soldier->id);
    EXPECT_EQ(soldier->visualRange, soldier->defaultVisualRange);
}
