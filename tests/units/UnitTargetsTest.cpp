// The unit's target and look questions on a hand-placed layout: an enemy
// soldier at the origin facing north (+z) with soldiers placed around him at
// known distances; the game clock is the test's.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <cmath>

namespace
{
constexpr int32_t ENV_CUT_SCENE = 0x1;

// The fixture keeps one unit of side 1, me, whom the tests question. It swaps a cut-scene hook for
// its own for the length of a test. Since the hooks are globals shared by the whole test process,
// both are saved at the start and put back at the end, so that a test may replace either freely.
class UnitTargets : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so the failure
        // has to be asked for here before anything is placed in a world that may not stand.
        if (HasFatalFailure())
            return;
        me = Place("Enemy_Soldier", 1, 3);
        ASSERT_NE(me, nullptr);
        me->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        // Both hooks are saved before the first is replaced; saved afterwards, TearDown would put
        // the test's own function back.
        savedCutScene = g_ItemLinks.cutSceneRunning;
        savedViewers = g_pfnUnitViewerPositions;
        // The flag is a static that outlives each test, so it is cleared here in case an earlier
        // test left a cut-scene running.
        CutScene() = 0;
        // The hook is a plain function pointer, which a lambda converts to only when it captures
        // nothing. That is why the flag lives in a static function and not in a member.
        g_ItemLinks.cutSceneRunning = [] { return CutScene(); };
    }
    void TearDown() override
    {
        g_ItemLinks.cutSceneRunning = savedCutScene;
        g_pfnUnitViewerPositions = savedViewers;
        GruntWorld::TearDown();
    }
    // Returned by reference, so a test can set the flag by assigning to the call while the hook
    // reads the same variable.
    static int32_t& CutScene()
    {
        static int32_t on = 0;
        return on;
    }
    // A soldier of the side placed at the point.
    CHLOGrunt* At(uint8_t side, const FVEC3& point)
    {
        // Side 0 gets a rifleman and any other side an enemy soldier. A failed placement comes
        // back as null, so callers assert on the pointer before they use it.
        CHLOGrunt* made = Place(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side, 3);
        if (made)
            made->instance->SetPosition(point, 0);
        return made;
    }
    // Straight ahead on +z, so the number given is both the soldier's z and his distance from the
    // origin.
    CHLOGrunt* Ahead(float distance) { return At(0, FVEC3(0.0f, 0.0f, distance)); }

    CHLOGrunt* me = nullptr;
    int32_t (*savedCutScene)() = nullptr;
    UnitViewerPositions savedViewers = nullptr;
};
} // namespace

TEST_F(UnitTargets, SwitchingTheTargetCarriesTheEngagedEnemyOnlyWhenHeWasTheTarget)
{
    CHLOGrunt* first = Ahead(500.0f);
    CHLOGrunt* second = Ahead(900.0f);
    CHLOGrunt* other = Ahead(1200.0f);
    ASSERT_TRUE(first && second && other);
    // In the first row the engaged enemy is the old target, so he changes to second along with it.
    // In the second row he is somebody else and stays; in the third there is none, and the switch
    // must not make one.
    const struct
    {
        CHLO* engaged;
        CHLO* engagedAfter;
    } rows[] = {{first, second}, {other, other}, {nullptr, nullptr}};
    for (const auto& row : rows)
    {
        // Set again for each row, because the switch in the row before left second as the target.
        me->target = first;
        me->engageTarget = row.engaged;
        me->SwitchTarget(second);
        EXPECT_EQ(me->target, second);
        // The row without an engaged enemy has no id to print, so -1 stands in for it and the null
        // pointer is not followed.
        EXPECT_EQ(me->engageTarget, row.engagedAfter) << (row.engaged ? row.engaged->GetId() : -1);
    }
}

TEST_F(UnitTargets, TheCloserThreatIsTheNearestTrackedOneNearerThanTheTarget)
{
    CHLOGrunt* target = Ahead(1000.0f);
    CHLOGrunt* near = Ahead(400.0f);
    CHLOGrunt* nearer = At(0, FVEC3(-300.0f, 0.0f, 0.0f));
    CHLOGrunt* far = Ahead(1500.0f);
    ASSERT_TRUE(target && near && nearer && far);
    // The distances are 1000 for target, 400 for near, 300 for nearer and 1500 for far. In the
    // first row the answer sits in the last slot, behind another threat that is also near enough,
    // so distance decides and not the order of the slots. An empty slot is passed over.
    const struct
    {
        CHLO* target;
        CHLO* threats[3];
        CHLO* expected;
    } rows[] = {
        {target, {near, far, nearer}, nearer},     {target, {far, near, nullptr}, near},
        {target, {far, target, nullptr}, nullptr}, // the target itself never counts
        {near, {target, far, nullptr}, nullptr},   // none nearer than the target
        {nullptr, {near, nearer, far}, nullptr},   // no target: nothing to be nearer than
    };
    for (const auto& row : rows)
    {
        me->target = row.target;
        for (int32_t i = 0; i < 3; ++i)
            me->threats[i] = UnitThreat{row.threats[i], {}};
        EXPECT_EQ(me->FindCloserThreat(), row.expected);
    }
}

TEST_F(UnitTargets, AHunterTurnsOnAThreatNearerThanHisQuarryInHisSlice)
{
    CHLOGrunt* quarry = Ahead(2000.0f);
    CHLOGrunt* near = At(0, FVEC3(-400.0f, 0.0f, 0.0f));
    CHLOGrunt* far = Ahead(2500.0f);
    ASSERT_TRUE(quarry && near && far);
    // This fixture does not build the sine table as the sight fixture does, so the test builds it
    // before the first frame runs and shuts it down at its end.
    ASSERT_EQ(CoreInitTrigLookupTable(4096), 1);
    me->SetActive(1);
    // His senses are the test's: the threats stay as set.
    me->unitFlags &= ~UNIT_AI_ACTIVE;
    me->behaviour = BEHAVIOUR_HUNT_ENEMY;
    me->behaviourTime = clock.m_Time;
    me->target = quarry;
    me->engageTarget = quarry;
    // Neither threat may turn him yet: far stands at 2500 against the quarry's 2000, and the other
    // entry is the quarry himself.
    me->threats[0] = UnitThreat{far, {}};
    me->threats[1] = UnitThreat{quarry, {}};
    me->targetSeenTime = clock.m_Time;
    Frame();
    EXPECT_EQ(me->target, quarry) << "no tracked threat is nearer";
    // At 400 this one is nearer than the quarry's 2000, so the next frame has to change the
    // target.
    me->threats[2] = UnitThreat{near, {}};
    me->targetSeenTime = clock.m_Time;
    Frame();
    EXPECT_EQ(me->target, near);
    EXPECT_EQ(me->engageTarget, near) << "the engaged enemy goes with the target he was";
    EXPECT_EQ(me->behaviour, BEHAVIOUR_HUNT_ENEMY);
    me->engageTarget = nullptr;
    me->target = nullptr;
    CoreShutdownTrigLookupTable();
}

TEST_F(UnitTargets, HuntSightAndPendingQuestions)
{
    CHLOGrunt* enemy = Ahead(500.0f);
    CHLOGrunt* other = Ahead(700.0f);
    ASSERT_TRUE(enemy && other);
    me->target = enemy;
    // Both conditions must hold: one of the two hunting behaviours, and the unit asked about being
    // his target. Each row that expects 0 breaks just one of them.
    const struct
    {
        int32_t behaviour;
        CHLO* asked;
        int32_t hunting;
    } hunts[] = {
        {BEHAVIOUR_HUNT_ENEMY, enemy, 1},          {BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY, enemy, 1},
        {BEHAVIOUR_HUNT_ENEMY, other, 0},          {BEHAVIOUR_FOLLOW_WAYPOINTS, enemy, 0},
        {BEHAVIOUR_RETURN_TO_WAYPOINTS, enemy, 0},
    };
    for (const auto& row : hunts)
    {
        me->behaviour = row.behaviour;
        EXPECT_EQ(me->IsHunting(row.asked), row.hunting) << row.behaviour;
    }

    // A limit of 0 leaves the sighting time out of the question. The fourth row has a last
    // sighting 5000 ms old and still answers yes for a tracked enemy; the fifth saw somebody 1 ms
    // ago and answers no, since nobody is tracked.
    const struct
    {
        uint32_t seen;
        uint32_t within;
        CHLO* tracked;
        int32_t saw;
    } sights[] = {
        {4500, 1000, nullptr, 1}, // 500 ms ago
        {3900, 1000, nullptr, 0}, // 1100 ms ago
        {4000, 1000, nullptr, 0}, // exactly the limit is not within it
        {0, 0, enemy, 1},         // 0 asks for any tracked threat
        {4999, 0, nullptr, 0},
    };
    clock.m_Time = 5000;
    for (const auto& row : sights)
    {
        me->targetSeenTime = row.seen;
        me->threats[0] = UnitThreat{row.tracked, {}};
        EXPECT_EQ(me->SawTargetWithin(row.within), row.saw) << row.seen << " " << row.within;
    }

    // A pending target is new only while there is no previous one. A different previous target is
    // enough to make the answer 0, as the second row shows.
    const struct
    {
        CHLO* pending;
        CHLO* previous;
        int32_t isNew;
    } pendings[] = {{enemy, nullptr, 1}, {enemy, other, 0}, {nullptr, nullptr, 0}, {nullptr, other, 0}};
    for (const auto& row : pendings)
    {
        me->pendingTarget = row.pending;
        me->previousPendingTarget = row.previous;
        EXPECT_EQ(me->HasNewPendingTarget(), row.isNew);
    }
}

TEST_F(UnitTargets, TheCurrentWeaponIsTheItemInHandOnlyWhenItIsAWeapon)
{
    CHLOItem* rifle = Item("M16", STAT_WEAPON);
    CHLOItem* kit = Item("MediKit", STAT_MEDI_KIT);
    ASSERT_TRUE(rifle && kit);
    me->heldItem = rifle;
    EXPECT_EQ(me->GetCurrentWeapon(), static_cast<CHLOWeapon*>(rifle));
    // A held item that is no weapon gives the same null as an empty hand, so a caller cannot tell
    // the two apart from this answer alone.
    me->heldItem = kit;
    EXPECT_EQ(me->GetCurrentWeapon(), nullptr);
    me->heldItem = nullptr;
    EXPECT_EQ(me->GetCurrentWeapon(), nullptr);
}

TEST_F(UnitTargets, LockingHoldsHimAndArmsAnUnarmedSoldier)
{
    CHLOItem* rifle = Item("M16", STAT_WEAPON);
    CHLOItem* fist = Item("Fist", STAT_WEAPON);
    ASSERT_TRUE(rifle && fist);
    // The fist goes into his inventory before any lock, as it is the item he must end up holding
    // once his hand is empty. The rifle is only put in his hand.
    ASSERT_EQ(me->AddInventoryItem(fist, 1, 1), fist);
    me->heldItem = rifle;
    me->SetLocked(1);
    EXPECT_NE(me->unitFlags & UNIT_HELD, 0u);
    EXPECT_EQ(me->heldItem, rifle) << "an armed soldier keeps what he holds";
    me->SetLocked(0);
    EXPECT_EQ(me->unitFlags & UNIT_HELD, 0u);

    // He was unlocked just above, so the second lock starts from a clear flag and differs from the
    // first only in the empty hand.
    me->heldItem = nullptr;
    me->SetLocked(1);
    EXPECT_NE(me->unitFlags & UNIT_HELD, 0u);
    EXPECT_EQ(me->heldItem, fist) << "the unarmed soldier takes his default item";
}

TEST_F(UnitTargets, TheEngageRangeNarrowsInHisAIStepOnlyWhileHeFiresUnhit)
{
    CHLOGrunt* enemy = Ahead(500.0f);
    ASSERT_NE(enemy, nullptr);
    // Sets up a unit for whom every condition of narrowing holds: an engaged enemy, the last hit
    // 2000 ms ago, a timer 1000 ms past, narrowing switched on and a firing state. Each row then
    // changes one thing. It runs again before each row because a narrowing step alters both the
    // range and the timer.
    const auto arm = [&]
    {
        clock.m_Time = 20000;
        me->engageTarget = enemy;
        me->lastHitTime = 18000;
        me->rangeNarrowing = 1;
        me->upperBodyState = 9;
        me->engageTimer = 19000;
        me->engageRangeStep = 500.0f;
        me->engageRange = 2000.0f;
    };
    // A step of 500 takes 2000 to 1500, while a step of 100 is raised to 300 and gives 1700. The
    // last row sets the timer equal to the clock: it has run out only once the clock is past it.
    const struct
    {
        const char* what;
        void (*change)(CHLOGrunt* unit, CGameClock& clock);
        float rangeAfter;
    } rows[] = {
        {"narrows by its step", [](CHLOGrunt*, CGameClock&) {}, 1500.0f},
        {"a small step counts as 300", [](CHLOGrunt* u, CGameClock&) { u->engageRangeStep = 100.0f; },
         1700.0f},
        {"upper-body state 35", [](CHLOGrunt* u, CGameClock&) { u->upperBodyState = 35; }, 1500.0f},
        {"no engaged enemy", [](CHLOGrunt* u, CGameClock&) { u->engageTarget = nullptr; }, 2000.0f},
        {"hit within a second", [](CHLOGrunt* u, CGameClock&) { u->lastHitTime = 19500; }, 2000.0f},
        {"his side does not narrow", [](CHLOGrunt* u, CGameClock&) { u->rangeNarrowing = 0; }, 2000.0f},
        {"not firing", [](CHLOGrunt* u, CGameClock&) { u->upperBodyState = 0; }, 2000.0f},
        {"the timer has not run out", [](CHLOGrunt* u, CGameClock&) { u->engageTimer = 20000; }, 2000.0f},
    };
    for (const auto& row : rows)
    {
        arm();
        row.change(me, clock);
        // Read after the row's change and before the step, since one row sets a timer of its own
        // and the check below compares against that value.
        const uint32_t timer = me->engageTimer;
        // His AI step narrows it.
        me->AIStep();
        EXPECT_FLOAT_EQ(me->engageRange, row.rangeAfter) << row.what;
        // An unchanged 2000 marks the rows that must not narrow, and those must leave the timer
        // alone too. The others restart it between 5000 and 15000 ms after the clock's 20000.
        if (row.rangeAfter != 2000.0f)
        {
            EXPECT_GE(me->engageTimer, 25000u) << row.what;
            EXPECT_LE(me->engageTimer, 35000u) << row.what;
        }
        else
            EXPECT_EQ(me->engageTimer, timer) << row.what;
    }

    // Below the shortest range it starts again from half the full one: an
    // unarmed unit's full range is 600.
    arm();
    // The helper above does not touch the hand, so it is emptied here. The narrowing is then
    // called directly, without the rest of the AI step.
    me->heldItem = nullptr;
    me->engageRange = 800.0f;
    me->NarrowEngageRange();
    EXPECT_FLOAT_EQ(me->engageRange, 300.0f);
}

TEST_F(UnitTargets, AimingAtAPointTurnsTheHeadRelativeToBodyAndAim)
{
    // The wanted angle is the direction to the point less the body's yaw and less the aim he
    // already has. In the third row the point bears 45 degrees; taking off 30 for the body and 10
    // for the aim leaves 5.
    const struct
    {
        FVEC3 point;
        float bodyYaw;
        FVEC3 aim;
        FVEC3 wanted;
    } rows[] = {
        {FVEC3(0.0f, 0.0f, 1000.0f), 0.0f, FVEC3(0, 0, 0), FVEC3(0.0f, 0.0f, 0.0f)},
        {FVEC3(1000.0f, 0.0f, 1000.0f), 0.0f, FVEC3(0, 0, 0), FVEC3(0.0f, 45.0f, 0.0f)},
        {FVEC3(1000.0f, 0.0f, 1000.0f), 30.0f, FVEC3(0, 10.0f, 0), FVEC3(0.0f, 5.0f, 0.0f)},
        // Above him: pitch is negative upward.
        {FVEC3(0.0f, 1000.0f, 1000.0f), 0.0f, FVEC3(0, 0, 0), FVEC3(-45.0f, 0.0f, 0.0f)},
        // His aim's pitch adds to the body's: 10 down already.
        {FVEC3(0.0f, 0.0f, 1000.0f), 0.0f, FVEC3(10.0f, 0, 0), FVEC3(-10.0f, 0.0f, 0.0f)},
        // Behind him to the left: 225 wraps to -135 and is held to -50.
        {FVEC3(-1000.0f, 0.0f, -1000.0f), 0.0f, FVEC3(0, 0, 0), FVEC3(0.0f, -50.0f, 0.0f)},
        // 350 of a body turned to 10 wraps to -20, not 340.
        {FVEC3(-173.6482f, 0.0f, 984.8078f), 10.0f, FVEC3(0, 0, 0), FVEC3(0.0f, -20.0f, 0.0f)},
    };
    for (const auto& row : rows)
    {
        me->SetRotation(FVEC3(0.0f, row.bodyYaw, 0.0f));
        me->aim = row.aim;
        me->AimAtPoint(row.point);
        EXPECT_NEAR(me->wantedAim.x, row.wanted.x, 0.01f) << row.point.x << "," << row.point.z;
        EXPECT_NEAR(me->wantedAim.y, row.wanted.y, 0.01f) << row.point.x << "," << row.point.z;
        EXPECT_NEAR(me->wantedAim.z, row.wanted.z, 0.01f);
    }
}

TEST_F(UnitTargets, TheIdleLookWaitsItsTurnAndGlancesWithinItsPosture)
{
    // What holds his look: nothing moves.
    const struct
    {
        const char* what;
        void (*set)(CHLOGrunt* unit);
        uint32_t nextLookAfter;
    } held[] = {
        {"dead", [](CHLOGrunt* u) { u->health = 0.0f; }, 0},
        {"readying (query 15)", [](CHLOGrunt* u) { u->upperBodyState = 2; }, 0},
        {"cut-scene", [](CHLOGrunt*) { CutScene() = 1; }, 0},
        {"before his next look", [](CHLOGrunt* u) { u->nextLookTime = 10001; }, 10001},
    };
    for (const auto& row : held)
    {
        // Everything that a row can set is put back first, or the dead soldier of the first row
        // would hold the look in all the later ones and hide what they test.
        clock.m_Time = 10000;
        me->health = 100.0f;
        me->upperBodyState = 0;
        me->nextLookTime = 0;
        CutScene() = 0;
        row.set(me);
        // Values no glance has written: a yaw still at 2 afterwards shows that the look was left
        // alone.
        me->wantedAim = FVEC3(1.0f, 2.0f, 3.0f);
        me->IdleLook();
        EXPECT_EQ(me->nextLookTime, row.nextLookAfter) << row.what;
        EXPECT_FLOAT_EQ(me->wantedAim.y, 2.0f) << row.what;
    }
    me->health = 100.0f;
    me->upperBodyState = 0;
    CutScene() = 0;

    // Set up from a fixed number, so that the glances repeat from run to run and the checks on
    // their extremes do not come and go.
    CoreInitRandomTables(20261214);
    CHLOGrunt* enemy = Ahead(500.0f);
    ASSERT_NE(enemy, nullptr);
    // Wary doubles both angles of the calm walk, 8.75 to 17.5 and 25 to 50. The last two rows
    // differ only in the engaged enemy: having one brings a hunter back to the calm range and the
    // longer wait. The labels call stance 1 walking, whereas the stance given to Place is 3 for a
    // walker, so the two numberings must not be mixed.
    const struct
    {
        const char* what;
        int32_t stance;
        int32_t alertness;
        int32_t behaviour;
        CHLO* engaged;
        float pitch[2], yaw[2];
        uint32_t wait[2];
    } postures[] = {
        {"walking, calm",
         1,
         ALERTNESS_SLEEPING,
         BEHAVIOUR_FOLLOW_WAYPOINTS,
         nullptr,
         {-8.75f, 8.75f},
         {-25.0f, 25.0f},
         {2000, 5000}},
        {"walking, wary: twice as wide",
         1,
         ALERTNESS_WARY,
         BEHAVIOUR_FOLLOW_WAYPOINTS,
         nullptr,
         {-17.5f, 17.5f},
         {-50.0f, 50.0f},
         {2000, 5000}},
        {"stance 3, calm",
         3,
         ALERTNESS_SLEEPING,
         BEHAVIOUR_FOLLOW_WAYPOINTS,
         nullptr,
         {0.0f, 17.5f},
         {-12.5f, 12.5f},
         {2000, 5000}},
        {"stance 3, searching",
         3,
         ALERTNESS_ALARMED,
         BEHAVIOUR_HUNT_ENEMY,
         nullptr,
         {-8.75f, 17.5f},
         {-50.0f, 50.0f},
         {750, 3000}},
        {"stance 3, hunting an engaged enemy",
         3,
         ALERTNESS_ALARMED,
         BEHAVIOUR_HUNT_ENEMY,
         enemy,
         {0.0f, 17.5f},
         {-12.5f, 12.5f},
         {2000, 5000}},
    };
    for (const auto& row : postures)
    {
        me->stance = row.stance;
        me->alertness = row.alertness;
        me->behaviour = row.behaviour;
        me->engageTarget = row.engaged;
        // The lows start far above and the highs far below any angle, so the first glance replaces
        // all four.
        float lowPitch = 1e9f, highPitch = -1e9f, lowYaw = 1e9f, highYaw = -1e9f;
        for (int32_t i = 0; i < 400; ++i)
        {
            clock.m_Time = 100000u * uint32_t(i + 1);
            // Makes the look due at once. The clock goes back to 100000 for each posture, and a
            // time left from the one before, near 40 million, would hold every look of the next.
            me->nextLookTime = 0;
            me->IdleLook();
            // The subtraction is unsigned: had no look been taken, 0 less the clock would wrap to
            // a huge number and fail the upper bound.
            const uint32_t wait = me->nextLookTime - clock.m_Time;
            ASSERT_GE(wait, row.wait[0]) << row.what;
            ASSERT_LE(wait, row.wait[1]) << row.what;
            lowPitch = std::min(lowPitch, me->wantedAim.x);
            highPitch = std::max(highPitch, me->wantedAim.x);
            lowYaw = std::min(lowYaw, me->wantedAim.y);
            highYaw = std::max(highYaw, me->wantedAim.y);
            ASSERT_EQ(me->wantedAim.z, 0.0f);
        }
        // A tenth of the span is the margin for the coverage checks below. For the calm walk the
        // yaw spans 50, so the lowest must fall under -20 and the highest rise over 20.
        const float pitchSpan = row.pitch[1] - row.pitch[0];
        const float yawSpan = row.yaw[1] - row.yaw[0];
        EXPECT_GE(lowPitch, row.pitch[0]) << row.what;
        EXPECT_LE(highPitch, row.pitch[1]) << row.what;
        EXPECT_GE(lowYaw, row.yaw[0]) << row.what;
        EXPECT_LE(highYaw, row.yaw[1]) << row.what;
        // The glances fill the range, not a part of it.
        EXPECT_LT(lowPitch, row.pitch[0] + 0.1f * pitchSpan) << row.what;
        EXPECT_GT(highPitch, row.pitch[1] - 0.1f * pitchSpan) << row.what;
        EXPECT_LT(lowYaw, row.yaw[0] + 0.1f * yawSpan) << row.what;
        EXPECT_GT(highYaw, row.yaw[1] - 0.1f * yawSpan) << row.what;
    }
}

TEST_F(UnitTargets, TheNearestPlayerUnitIsTheNearestLivingSoldierOfTheLocalSide)
{
    CHLOGrunt* near = Ahead(300.0f);
    CHLOGrunt* far = At(0, FVEC3(800.0f, 0.0f, 0.0f));
    CHLOGrunt* dead = Ahead(100.0f);
    // The foe at 50 and the dead soldier at 100 are both nearer than the expected one at 300, so
    // the answer depends on side and health being checked.
    CHLOGrunt* foe = At(1, FVEC3(50.0f, 0.0f, 0.0f));
    ASSERT_TRUE(near && far && dead && foe);
    dead->health = 0.0f;
    // The update also writes to the soldiers it measures, and the smaller distance wins: 1000
    // drops to the measured 300, while 200 stays below the measured 800.
    near->nearestPlayerUnitDistance = 1000.0f;
    far->nearestPlayerUnitDistance = 200.0f;
    clock.m_Time = 7000;
    me->UpdateNearestPlayerUnit();
    EXPECT_EQ(me->nearestPlayerUnit, near);
    EXPECT_FLOAT_EQ(me->nearestPlayerUnitDistance, 300.0f);
    EXPECT_EQ(me->nearestPlayerUnitTime, 7000u);
    EXPECT_FLOAT_EQ(near->nearestPlayerUnitDistance, 300.0f) << "the nearer measure is kept by the soldier";
    EXPECT_FLOAT_EQ(far->nearestPlayerUnitDistance, 200.0f) << "a nearer one he had stays";

    // With nobody left alive the earlier answer must not linger: the pointer is cleared and the
    // distance goes to a very large value, not to zero, which would read as very close.
    near->health = far->health = 0.0f;
    me->UpdateNearestPlayerUnit();
    EXPECT_EQ(me->nearestPlayerUnit, nullptr);
    EXPECT_FLOAT_EQ(me->nearestPlayerUnitDistance, 10000000.0f);
}

TEST_F(UnitTargets, TheViewerDistanceIsToTheNearestEyeOfThePlayers)
{
    // Having no hook is a valid state and counts as no viewers, which gives the far distance.
    g_pfnUnitViewerPositions = nullptr;
    me->UpdateViewerDistance();
    EXPECT_FLOAT_EQ(me->nearestViewerDistance, 100000000.0f) << "nobody looks";

    // The hook writes at most capacity positions and returns how many it wrote. The nearest eye is
    // the second one, 400 straight above him, so the measure has to include height and look past
    // the first entry.
    g_pfnUnitViewerPositions = [](FVEC3* out, int32_t capacity)
    {
        const FVEC3 eyes[] = {FVEC3(0.0f, 0.0f, 900.0f), FVEC3(0.0f, 400.0f, 0.0f),
                              FVEC3(3000.0f, 0.0f, 0.0f)};
        int32_t n = 0;
        for (const FVEC3& eye : eyes)
            if (n < capacity)
                out[n++] = eye;
        return n;
    };
    me->UpdateViewerDistance();
    EXPECT_FLOAT_EQ(me->nearestViewerDistance, 400.0f);
}
