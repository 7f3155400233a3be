// A soldier and a vehicle double: boarding at the seat it offers (and the
// script's refusal), the seat poses, leaving at once, through the leaving
// animation and from a fixed mount, and the riders' aim: the player's gunner
// turning the mount by his inputs and the AI gunner turning it toward his
// enemy, his alert point, or in a sweep while he hunts; a searchlight's
// operator sweeping its lamp along his waypoints.

#include "Tessaro3/Base/Random.h"
#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"
#include "units/PlayerUnitLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr int32_t EVENT_QUERY_EMBARK = 26;
constexpr int32_t EVENT_QUERY_DISEMBARK = 27;
constexpr int32_t EVENT_UNIT_EMBARKED = 28;
constexpr int32_t EVENT_UNIT_DISEMBARKED = 29;

// The level script: an answer for each query code (none: the default stands).
std::function<void(int32_t, int32_t*)> s_Answer;
const CAnim* const SEAT_ANIM = reinterpret_cast<const CAnim*>(uintptr_t(0x9000));

class GruntVehicle : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        s_Answer = nullptr;
        s_StandInView = PlayerUnitView{};
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            Events().push_back({code, args[0]});
            if (s_Answer)
                s_Answer(code, args);
            return 0;
        };
        savedReader = g_pfnReadPlayerUnitView;
        g_pfnReadPlayerUnitView = ReadStandInView;
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->SetAction(ACTION_STANCE);
    }
    void TearDown() override
    {
        if (soldier)
        {
            soldier->vehicle = nullptr;
            soldier->player = nullptr;
        }
        s_Answer = nullptr;
        g_pfnReadPlayerUnitView = savedReader;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    int32_t CountEvents(int32_t code) const
    {
        return int32_t(std::count_if(Events().begin(), Events().end(),
                                     [code](const std::vector<int32_t>& e) { return e[0] == code; }));
    }
    // He boards the double at its offered seat with no embark animation.
    void Board(RecordingVehicle& ride)
    {
        ASSERT_EQ(soldier->EnterVehicle(&ride, ride.offeredKind, ride.offeredSeat, 0, 0), 1);
        ASSERT_EQ(soldier->vehicle, &ride);
        Events().clear();
        ride.calls.clear();
    }
    // He boards the double at its first weapon seat, whose gun is a rifle
    // of the pack.
    void BoardAsGunner(RecordingVehicle& ride)
    {
        ride.offeredKind = CREW_SEAT_WEAPON;
        ride.offeredSeat = 1;
        ride.seatWeapon = Item("M16", STAT_WEAPON);
        ASSERT_NE(ride.seatWeapon, nullptr);
        Board(ride);
    }
    PlayerUnitReader savedReader = nullptr;
    CHLOGrunt* soldier = nullptr;
};
} // namespace

TEST_F(GruntVehicle, BoardingTakesTheSeatPoseAndTellsTheScript)
{
    RecordingVehicle jeep;
    soldier->threats[0].object = soldier; // any tracked threat is forgotten
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    EXPECT_EQ(soldier->vehicle, &jeep);
    EXPECT_TRUE(jeep.Called("TakeSeat 0 0"));
    // No embark animation: he sits down at once in the driver's pose.
    EXPECT_EQ(soldier->action, ACTION_DRIVE);
    EXPECT_EQ(soldier->threats[0].object, nullptr);
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0][0], EVENT_QUERY_EMBARK);
    EXPECT_EQ(Events()[1][0], EVENT_UNIT_EMBARKED);
    EXPECT_EQ(soldier->IsVehicleDriver(), 1);
    EXPECT_EQ(soldier->IsVehicleGunner(), 0);
    EXPECT_EQ(soldier->RidesClosedVehicle(), 1);
}

TEST_F(GruntVehicle, TheSeatPoseFollowsTheSeat)
{
    struct Case
    {
        int32_t propulsion, kind, seat, passengersArmed, action;
    };
    const Case cases[] = {
        {PROPULSION_WHEELS, CREW_SEAT_WEAPON, 1, 0, ACTION_GUNNER},
        {PROPULSION_TRACKS, CREW_SEAT_WEAPON, 1, 0, ACTION_GUNNER_SLOW},
        {PROPULSION_TRACKS, CREW_SEAT_WEAPON, 2, 0, ACTION_GUNNER},
        {PROPULSION_WHEELS, CREW_SEAT_OTHER, 3, 0, ACTION_PASSENGER},
        {PROPULSION_WHEELS, CREW_SEAT_OTHER, 3, 1, 64},
    };
    for (const Case& c : cases)
    {
        RecordingVehicle ride(c.propulsion);
        ride.passengersArmed = c.passengersArmed;
        soldier->SetAction(ACTION_STANCE);
        ASSERT_EQ(soldier->EnterVehicle(&ride, c.kind, c.seat, 0, 0), 1);
        EXPECT_EQ(soldier->action, c.action) << "propulsion " << c.propulsion << " seat " << c.seat;
        soldier->vehicle = nullptr;
    }
}

TEST_F(GruntVehicle, ARefusedBoardingLeavesTheCrewUntouched)
{
    RecordingVehicle jeep;
    s_Answer = [](int32_t code, int32_t* args)
    {
        if (code == EVENT_QUERY_EMBARK)
            args[2] = 0;
    };
    EXPECT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 0);
    EXPECT_EQ(soldier->vehicle, nullptr);
    EXPECT_TRUE(jeep.calls.empty());
    EXPECT_EQ(Events().size(), 1u) << "no event after the refusal";

    // A seat the vehicle cannot give him: he is taken off its crew again.
    s_Answer = nullptr;
    jeep.seatTakes = 0;
    EXPECT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 0);
    EXPECT_EQ(soldier->vehicle, nullptr);
    EXPECT_TRUE(jeep.Called("RemoveFromSeat"));
    EXPECT_EQ(CountEvents(EVENT_UNIT_EMBARKED), 0);

    // An action with no boarding rule (he is lying) boards nothing.
    jeep.seatTakes = 1;
    jeep.calls.clear();
    soldier->SetAction(80);
    EXPECT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 0);
    EXPECT_TRUE(jeep.calls.empty());
}

TEST_F(GruntVehicle, LeavingWaitsForAStandingVehicle)
{
    RecordingVehicle jeep;
    Board(jeep);
    jeep.moving = 1;
    EXPECT_EQ(soldier->ExitVehicle(1, 0, 0), 0);
    EXPECT_EQ(soldier->vehicle, &jeep);
    EXPECT_FALSE(jeep.Called("PutGruntOut"));

    jeep.moving = 0;
    EXPECT_EQ(soldier->ExitVehicle(1, 0, 0), 1);
    EXPECT_TRUE(jeep.Called("PutGruntOut"));
    EXPECT_TRUE(jeep.Called("RemoveFromSeat"));
    EXPECT_EQ(soldier->vehicle, nullptr);
    EXPECT_EQ(soldier->action, ACTION_STANCE_LOOP);
    EXPECT_EQ(CountEvents(EVENT_QUERY_DISEMBARK), 1);
    EXPECT_EQ(CountEvents(EVENT_UNIT_DISEMBARKED), 1);
}

TEST_F(GruntVehicle, ARefusedOrBlockedExitKeepsHimAboard)
{
    RecordingVehicle jeep;
    Board(jeep);
    s_Answer = [](int32_t code, int32_t* args)
    {
        if (code == EVENT_QUERY_DISEMBARK)
            args[2] = 0;
    };
    EXPECT_EQ(soldier->ExitVehicle(0, 0, 0), 0);
    EXPECT_EQ(soldier->vehicle, &jeep);
    s_Answer = nullptr;
    jeep.exitClear = 0; // every exit blocked
    EXPECT_EQ(soldier->ExitVehicle(0, 0, 0), 0);
    EXPECT_EQ(soldier->vehicle, &jeep);
    EXPECT_EQ(CountEvents(EVENT_UNIT_DISEMBARKED), 0);
}

TEST_F(GruntVehicle, ADeadSoldierLeavesWithoutAsking)
{
    RecordingVehicle jeep;
    Board(jeep);
    jeep.moving = 1;
    soldier->health = 0.0f;
    EXPECT_EQ(soldier->ExitVehicle(1, 0, 0), 1);
    EXPECT_EQ(CountEvents(EVENT_QUERY_DISEMBARK), 0);
    EXPECT_EQ(soldier->vehicle, nullptr);
}

TEST_F(GruntVehicle, TheLeavingAnimationEndsTheLeaveOnce)
{
    RecordingVehicle jeep;
    Board(jeep);
    g_GruntRuleLinks.seatAnimation = [](CHLOGrunt*, int32_t value)
    { return value == 7 ? SEAT_ANIM : nullptr; };
    EXPECT_EQ(soldier->ExitVehicle(0, 0, 0), 1);
    // Off the crew but still on the vehicle until the animation ends.
    EXPECT_EQ(soldier->action, ACTION_DISEMBARKING);
    EXPECT_EQ(soldier->vehicle, &jeep);
    EXPECT_EQ(CountEvents(EVENT_UNIT_DISEMBARKED), 0);
    g_GruntRuleLinks.leaveVehicle(soldier);
    EXPECT_EQ(soldier->vehicle, nullptr);
    EXPECT_EQ(CountEvents(EVENT_UNIT_DISEMBARKED), 1);
    g_GruntRuleLinks.leaveVehicle(soldier); // an extra end does nothing
    EXPECT_EQ(CountEvents(EVENT_UNIT_DISEMBARKED), 1);
    // Asked to leave at once, he leaves at once even with an animation.
    soldier->SetAction(ACTION_STANCE);
    Board(jeep);
    EXPECT_EQ(soldier->ExitVehicle(0, 0, 1), 1);
    EXPECT_EQ(soldier->vehicle, nullptr);
}

TEST_F(GruntVehicle, ASearchlightOperatorIsOnFootAgainWhenHeLeaves)
{
    RecordingVehicle light(PROPULSION_SEARCHLIGHT);
    light.offeredKind = CREW_SEAT_WEAPON;
    soldier->unitFlags |= UNIT_ON_FOOT;
    soldier->waypoint = 4;
    Board(light);
    EXPECT_EQ(soldier->unitFlags & UNIT_ON_FOOT, 0u);
    EXPECT_EQ(soldier->RidesClosedVehicle(), 0);
    EXPECT_EQ(soldier->ExitVehicle(0, 0, 0), 1);
    EXPECT_NE(soldier->unitFlags & UNIT_ON_FOOT, 0u);
    EXPECT_EQ(soldier->waypoint, -1);
    EXPECT_EQ(soldier->action, ACTION_STANCE);
}

// The operator of a searchlight starts its patrol from his waypoint once he
// is aboard, and the lamp turns toward the point gliding along the spline
// through the next waypoints: one segment every three seconds.
TEST_F(GruntVehicle, ASearchlightOperatorSweepsTheLampAlongHisWaypoints)
{
    // Five waypoints in a row 1000 east of him, from south to north.
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(waypoints->AddWaypoint(FVEC3(1000.0f, 0.0f, -1000.0f + 500.0f * float(i)), nullptr), i);
    for (int32_t i = 0; i < 4; ++i)
        waypoints->SetNext(i, i + 1, -1, 0);
    RecordingVehicle light(PROPULSION_SEARCHLIGHT);
    soldier->waypoint = 0;
    soldier->StartSearchlightPatrol();
    EXPECT_EQ(soldier->searchlightCursor.flags & SPLINE_PATROL_FULL, 0) << "on foot he runs no light";
    BoardAsGunner(light);
    ASSERT_FALSE(HasFatalFailure());
    soldier->waypoint = 0;
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
    soldier->StartSearchlightPatrol();
    ASSERT_NE(soldier->searchlightCursor.flags & SPLINE_PATROL_FULL, 0);
    EXPECT_EQ(soldier->searchlightCursor.indices[3], 3);

    // Half a segment on (1.5 s of 40 ms frames) the point lies half way from
    // waypoint 1 to waypoint 2, and the lamp was turned toward it.
    for (int32_t frame = 0; frame < 37; ++frame)
    {
        clock.m_Time += 40;
        soldier->SearchlightCursorStep();
    }
    EXPECT_NEAR(soldier->cursorPoint.x, 1000.0f, 1.0f);
    EXPECT_NEAR(soldier->cursorPoint.z, -250.0f, 10.0f);
    const auto aimed = [&light]
    {
        return std::any_of(light.calls.begin(), light.calls.end(),
                           [](const std::string& call) { return call.rfind("AimMount", 0) == 0; });
    };
    EXPECT_TRUE(aimed()) << "the lamp turns toward it";

    // With an enemy to light the lamp is his, not the patrol's.
    light.calls.clear();
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    soldier->engageTarget = enemy;
    soldier->SearchlightCursorStep();
    EXPECT_FALSE(aimed());
    soldier->engageTarget = nullptr;
}

TEST_F(GruntVehicle, APlayersGunnerTurnsTheMountWithHisInputs)
{
    RecordingVehicle jeep;
    jeep.offeredKind = CREW_SEAT_WEAPON;
    jeep.offeredSeat = 1;
    Board(jeep);
    ASSERT_EQ(soldier->action, ACTION_GUNNER);
    soldier->player = STAND_IN_PLAYER;
    s_StandInView.onPlayScreen = 1;
    s_StandInView.turnInput = 0.5f;
    s_StandInView.aimPitchInput = -1.0f;
    jeep.mountAngles = FVEC3(10.0f, 0.0f, 5.0f);
    const float step = soldier->GetTurnRate() * 0.04f;
    ASSERT_GT(step, 0.0f);
    soldier->UpdateMovement();
    EXPECT_TRUE(jeep.Called("AimMount 0 1")) << "the mount of seat 1 is weapon 0, held";
    EXPECT_NEAR(jeep.aimed.x, 10.0f + 0.5f * step, 1e-4f);
    EXPECT_NEAR(jeep.aimed.z, 5.0f - step, 1e-4f);
    // The body's aim pitch follows the gun.
    EXPECT_NEAR(soldier->wantedAim.x, std::max(-29.0f, 5.0f - step), 1e-4f);

    // Off the play screen (a menu open) his inputs do not reach the gun.
    s_StandInView.onPlayScreen = 0;
    jeep.calls.clear();
    const FVEC3 before = jeep.mountAngles;
    soldier->UpdateMovement();
    EXPECT_EQ(jeep.aimed.x, before.x);
    EXPECT_EQ(jeep.aimed.z, before.z);
}

TEST_F(GruntVehicle, AnAIGunnerTurnsTheMountTowardHisEnemy)
{
    RecordingVehicle jeep;
    BoardAsGunner(jeep);
    ASSERT_FALSE(HasFatalFailure());
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    enemy->instance->SetPosition(FVEC3(1000.0f, 0.0f, 0.0f), 0); // due east: yaw 90
    soldier->engageTarget = enemy;
    jeep.mountAngles = FVEC3(20.0f, 0.0f, 0.0f);
    // He faces the way his gun points (yaw 30), whatever the rotation he
    // keeps on his seat.
    jeep.connectorAngles = FVEC3(0.0f, 30.0f, 0.0f);
    FVEC3 rotation(0.0f, 0.0f, 0.0f);
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_TRUE(jeep.Called("AimMount 0 0"));
    EXPECT_NEAR(jeep.aimed.x, 20.0f + 60.0f, 1e-3f);

    // A gunner the vehicle does not let fire leaves the mount alone.
    jeep.calls.clear();
    jeep.mayFire = 0;
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_FALSE(jeep.Called("AimMount 0 0"));
    soldier->engageTarget = nullptr;
}

TEST_F(GruntVehicle, AGunnersGunLocksOnAnEnemyThatStaysInItsArc)
{
    RecordingVehicle jeep;
    BoardAsGunner(jeep);
    ASSERT_FALSE(HasFatalFailure());
    soldier->unitFlags &= ~UNIT_AI_ACTIVE; // the test keeps his enemy
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    enemy->instance->SetPosition(FVEC3(0.0f, 0.0f, 1000.0f), 0); // due north: yaw 0
    soldier->engageTarget = enemy;
    const auto inArc = [&] { return (soldier->flags3 & GRUNT3_TARGET_IN_ARC) != 0; };
    jeep.connectorAngles = FVEC3(0.0f, 90.0f, 0.0f);
    soldier->Update();
    EXPECT_FALSE(inArc()) << "the gun points east";
    EXPECT_EQ(soldier->IsAimedAtEnemy(), 0);
    // The gun comes round onto him: it fires 1.5 s later, not before.
    jeep.connectorAngles = FVEC3(0.0f, 3.0f, 0.0f);
    soldier->Update();
    EXPECT_TRUE(inArc());
    EXPECT_EQ(soldier->IsAimedAtEnemy(), 0);
    clock.m_Time += 1400;
    soldier->Update();
    EXPECT_EQ(soldier->IsAimedAtEnemy(), 0) << "still locking on";
    clock.m_Time += 200;
    soldier->Update();
    EXPECT_EQ(soldier->IsAimedAtEnemy(), 1);
    // Out of the arc and back: the lock starts again.
    jeep.connectorAngles = FVEC3(0.0f, 12.0f, 0.0f);
    soldier->Update();
    EXPECT_FALSE(inArc());
    EXPECT_EQ(soldier->IsAimedAtEnemy(), 0);
    jeep.connectorAngles = FVEC3(0.0f, 0.0f, 0.0f);
    soldier->Update();
    EXPECT_EQ(soldier->IsAimedAtEnemy(), 0);
    // Without an enemy the gun has nothing in its arc.
    soldier->engageTarget = nullptr;
    soldier->Update();
    EXPECT_FALSE(inArc());
}

TEST_F(GruntVehicle, AHuntingGunnerPausesSweepsAndGivesUp)
{
    RecordingVehicle tank(PROPULSION_TRACKS);
    BoardAsGunner(tank);
    ASSERT_FALSE(HasFatalFailure());
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    soldier->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    soldier->target = enemy;
    soldier->alertness = ALERTNESS_WARY;
    soldier->targetTime = clock.m_Time;
    soldier->scanPauseTime = clock.m_Time;
    soldier->stimulusPoint = FVEC3(0.0f, 0.0f, 0.0f);
    FVEC3 rotation(0.0f, 100.0f, 0.0f);

    clock.m_Time += 4999;
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_FALSE(tank.Called("AimMount 0 0")) << "still within the scan pause";

    clock.m_Time += 2;
    tank.atYawMin = 1;
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_EQ(soldier->stimulusRange, 9.0f) << "a tank sweeps in steps of 9 from its lower end";
    EXPECT_NEAR(tank.aimed.x, 9.0f, 1e-4f);
    tank.atYawMin = 0;
    tank.atYawMax = 1;
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_EQ(soldier->stimulusRange, -9.0f);

    clock.m_Time = soldier->targetTime + 20000;
    soldier->behaviour = BEHAVIOUR_HUNT_ENEMY;
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_EQ(soldier->target, nullptr) << "the hunt is given up";
}

TEST_F(GruntVehicle, AGunnerAtHisAlertPointStopsAndPauses)
{
    RecordingVehicle jeep;
    BoardAsGunner(jeep);
    ASSERT_FALSE(HasFatalFailure());
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
    soldier->target = Place("Enemy_Soldier", 1, 3);
    soldier->alertness = ALERTNESS_ALARMED;
    soldier->stimulusPoint = FVEC3(1000.0f, 0.0f, 0.0f); // yaw 90
    // His gun points at yaw 45 (his seat's own rotation stays 0).
    jeep.connectorAngles = FVEC3(0.0f, 45.0f, 0.0f);
    FVEC3 rotation(0.0f, 0.0f, 0.0f);
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_NE(soldier->stimulusPoint.x, 0.0f) << "still turning toward it";
    EXPECT_NEAR(jeep.aimed.x, 45.0f, 1e-3f);
    clock.m_Time += 100;
    jeep.connectorAngles.y = 90.0f;
    soldier->RidingAimStep(soldier->GetPosition(), rotation);
    EXPECT_EQ(soldier->stimulusPoint.x, 0.0f);
    EXPECT_EQ(soldier->scanPauseTime, clock.m_Time);
}
