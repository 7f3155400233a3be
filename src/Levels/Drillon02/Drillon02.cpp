// The vehicle and support weapons course: three instructors take the player's
// soldier through the mounted gun of a vehicle with a timed target run, an
// anti-tank lesson against a moving vehicle, a driving course through
// numbered checkpoints, and a designation lesson in which two marked vehicles
// are destroyed by the strike vehicles the player calls in.

#include "TrainingFrame.h"

#include <cstdio>

namespace
{
// Object and unit numbers, a separate space from region numbers. The same value can turn up in
// both: 32 here is an aiming target, while 32 in kCheckpoints is a region handed to SideIn.
enum : HLOID
{
    PLAYER = 137,
    FIRST_INSTRUCTOR = 125,
    SECOND_INSTRUCTOR = 142,
    THIRD_INSTRUCTOR = 127,
    GUN_VEHICLE = 157,
    DRIVING_VEHICLE = 166,
    MOVING_VEHICLE = 132,
    ANTITANK = 8,
    SPARE_DESIGNATOR = 25,
    ITEM_26 = 26,
    DESIGNATE_1 = 133,
    DESIGNATE_2 = 134,
    STRIKE_1 = 135,
    STRIKE_2 = 136,
    AIM_TARGET_1 = 32,
    AIM_TARGET_2 = 36,
    DOOR_97 = 97,
};

// Shares the number space of the course steps, one past the last of them (39), so a new step must
// not take 40.
constexpr int32_t STEP_FAILED = 40;
constexpr int32_t DEATH_FAIL_DELAY = 3000;
constexpr int32_t VEHICLE_FAIL_DELAY = 1500;
// How long the course waits for a unit to drive or walk its path.
constexpr int32_t PATH_LIMIT = 60000;

// Region numbers in driving order. CheckpointRule measures progress by position in this list, not
// by the number itself, so 32 standing before 31 matters, and a region inserted here shifts the
// rank of those after it.
const int32_t kCheckpoints[] = {40, 39, 38, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                26, 27, 28, 29, 30, 32, 31, 33, 34, 35, 36, 37};

// The targets of the timed gun run, 28 rows. The marks 15 and 20 in step 10 are set against this
// number, so adding or removing rows changes how hard each grade is to reach.
TargetWindow s_run[] = {
    {33, 0, 0, 0, 7000},     {34, 0, 0, 5000, 7000},  {38, 0, 0, 10000, 7000}, {37, 0, 0, 15000, 7000},
    {32, 0, 0, 20000, 6000}, {42, 0, 0, 25000, 6000}, {44, 0, 0, 25000, 6000}, {39, 0, 0, 30000, 6000},
    {40, 0, 0, 35000, 6000}, {43, 0, 0, 35000, 6000}, {45, 0, 0, 40000, 5000}, {47, 0, 0, 40000, 5000},
    {51, 0, 0, 45000, 5000}, {53, 0, 0, 45000, 5000}, {46, 0, 0, 50000, 5000}, {52, 0, 0, 50000, 5000},
    {48, 0, 0, 55000, 5000}, {50, 0, 0, 55000, 5000}, {55, 0, 0, 55000, 5000}, {54, 0, 0, 60000, 4500},
    {56, 0, 0, 60000, 4500}, {49, 0, 0, 60000, 4500}, {57, 0, 0, 65000, 4500}, {59, 0, 0, 65000, 4500},
    {60, 0, 0, 65000, 4500}, {62, 0, 0, 65000, 4500}, {58, 0, 0, 70000, 4500}, {61, 0, 0, 70000, 4500},
};
constexpr int32_t RUN_COUNT = int32_t(sizeof(s_run) / sizeof(s_run[0]));

// Everything the course remembers besides the step number, which lives in g_Drill. LevelInitAssets
// clears it as a whole; a field whose idle value is not zero has to be set there afterwards.
struct Drillon02State
{
    int32_t target32Hit;
    int32_t target36Hit;
    // Time at which the failed mission ends, written by Fail. Zero means no failure is pending.
    int32_t failAt;
    // Raised in step 13 once the instructor has finished asking for the weapon, and left raised.
    // Until then the pickup query for ANTITANK is refused.
    int32_t pickup8Allowed;
    int32_t pickup26Allowed;
    // Raised in step 19, but MayFire looks at it in steps 19 and 22 alone, so the weapon is
    // blocked again while the vehicle drives in steps 20 and 21.
    int32_t atWeaponAllowed;
    int32_t designated133;
    int32_t designated134;
    // Set to 1 by Designate and cleared by VehicleDestroyed. In between, Designatable refuses the
    // other vehicle, so one strike runs at a time.
    int32_t designationActive;
    // Time at which LevelFrameLogic kills the first marked vehicle, 300 after its strike unit
    // reaches the chosen waypoint. Zero means nothing is scheduled.
    int32_t strike133At;
    int32_t strike134At;
    // Start of the 30000 span in which step 27 shows the seat prompt. The third seat change sets
    // it to 0, which makes the span look long past.
    int32_t drivingStart;
    int32_t seatChanges;
    // Highest position in kCheckpoints reached so far, or -1 before the first one.
    int32_t bestCheckpoint;
    // Highest position already treated as a wrong turn, so the same mistake is not called out
    // again on every frame.
    int32_t lastWrongCheckpoint;
    int32_t unit166InRegion1;
    int32_t unit166InRegion11;
    int32_t region11At;
    // Where the anti-tank weapon lay at the start, together with its area.
    // EVENT_ANTITANK_DISCARDED puts the weapon back there.
    float savedPosition[3];
    ScriptArea* savedArea;
    int32_t door97Moved; // door 97 reported a change once the vehicle was let out
    int32_t spareGiven;  // the spare designator has been handed over
    // Deadline for PathDone, zero while no wait is running. There is one for the whole course, so
    // a step should wait for one unit at a time.
    int32_t pathWaitUntil;
    // Keeps EndMission to a single call. A death reported just after the course was completed can
    // still move the step to STEP_FAILED, but it then ends nothing a second time.
    int32_t ended;
};
Drillon02State s;

int32_t Step()
{
    return g_Drill.drillStep;
}

// Use this rather than writing drillStep directly. It also drops the path deadline; otherwise a
// later step calling PathDone could find an old deadline already expired and go on before its unit
// had moved.
void SetStep(int32_t step)
{
    g_Drill.drillStep = step;
    s.pathWaitUntil = 0;
}

// The instructor who takes the current part of the course.
HLOID Instructor()
{
    // Steps 0 to 10 belong to the first instructor, 11 to 30 to the second and 31 onwards to the
    // third. Moving a step across 11 or 31 changes who speaks its lines.
    const int32_t step = Step();
    return step < 11 ? FIRST_INSTRUCTOR : step < 31 ? SECOND_INSTRUCTOR : THIRD_INSTRUCTOR;
}

// Said once, on the way into the next step.
void Line(int32_t line, HLOID speaker = HLOID_NONE)
{
    g_Speech.lineStarted = 0;
    SayLine(line, speaker == HLOID_NONE ? Instructor() : speaker);
}

// The line is spoken before the step changes, so the default speaker is the instructor of the step
// being left. Leaving step 30 this way would still use the second instructor.
void LineToStep(int32_t line, int32_t next, HLOID speaker = HLOID_NONE)
{
    Line(line, speaker);
    SetStep(next);
}

// Names no unit, unlike UnitIsInRegion, which the designation steps use when the recruit himself
// has to stand in the region.
bool SideIn(int32_t region)
{
    return g_Script->IsInRegion(region) != 0;
}

bool Rides(HLOID vehicle)
{
    return g_Script->GruntIsInVehicle(PLAYER, vehicle) != 0;
}

bool Dead(HLOID unit)
{
    return g_Script->UnitIsDead(unit) != 0;
}

// The unit has driven or walked its path, or has been given long enough to.
bool PathDone(HLOID unit)
{
    if (g_Script->UnitHasNoWaypointPath(unit))
        return true;
    // The clock starts at the first question in a step, not when the path was given. Asked first
    // at 100000, the wait gives up at 160000, so a unit stuck on its way cannot block the course.
    if (!s.pathWaitUntil)
        s.pathWaitUntil = Now() + PATH_LIMIT;
    return TimeHasPassed(s.pathWaitUntil) != 0;
}

void FollowPath(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

// Holding lasts beyond this call: LevelFrameLogic ends each frame with KeepHeldDoorsOpen. Step 26
// shows how a held door is given up again.
void HoldDoors(std::initializer_list<HLOID> doors)
{
    for (HLOID door : doors)
        HoldDoorOpen(door);
}

void AutoCloseDoors(std::initializer_list<HLOID> doors)
{
    for (HLOID door : doors)
        AutoCloseDoor(door);
}

// Where the anti-tank lesson is: out of the gun vehicle the recruit is sent
// east to the second instructor's yard, and with the weapon in hand after
// the instructor to the range until he stands by him.
constexpr uint32_t PROMPT_TO_ANTITANK_YARD = 0xAD53EEB1;
constexpr uint32_t PROMPT_FOLLOW_TO_RANGE = 0xAD53EEB2;
// Out of the car, the recruit is sent to the hut where the designator lies.
constexpr uint32_t PROMPT_TO_HUT = 0xAD53EEB3;
constexpr float FOLLOW_NEAR = 700.0f;

// Shown alongside the instructor's walk and the vehicle's approach in steps 14 to 17. It holds
// nothing up: those steps move on even if the recruit stays behind.
void FollowPrompt()
{
    if (!g_Script->UnitIsNearUnit(PLAYER, SECOND_INSTRUCTOR, FOLLOW_NEAR))
        ShowPrompt(PROMPT_FOLLOW_TO_RANGE);
}

// Within 1000 of the car the recruit sees the prompt with the action key, farther away a different
// one without a key. Steps 24 and 26 share it.
void BoardingPrompt()
{
    if (g_Script->UnitIsNearUnit(PLAYER, DRIVING_VEHICLE, 1000.0f))
        ShowPrompt(0x4AAD536E, KEY_ACTION);
    else
        ShowPrompt(0xAD53EE74);
}

// The one test behind the marking prompt and the sighted-target and designator queries, so what
// the screen offers and what the designator accepts agree. A vehicle qualifies when it has
// finished its path, is not yet marked, no strike is under way and the instructor has stopped
// talking.
bool Designatable(HLOID vehicle)
{
    const int32_t step = Step();
    if (step != 36 && step != 37)
        return false;
    // The sighted object can be anything, so it is checked to be a unit before its waypoint path
    // is asked about. The order of these tests matters.
    if (s.designationActive == 1 || !g_Script->HLOIsUnit(vehicle) ||
        !g_Script->UnitHasNoWaypointPath(vehicle))
        return false;
    if (!LineFinishedFor(0))
        return false;
    return vehicle == DESIGNATE_1 ? !s.designated133 : vehicle == DESIGNATE_2 ? !s.designated134 : false;
}

// Outside region 10 the recruit is sent back to it. Inside, the marking keys appear while at least
// one vehicle can be marked, so the prompt goes away during a strike.
void DesignationPrompts()
{
    if (!g_Script->UnitIsInRegion(PLAYER, 10))
        ShowPrompt(0xAD53EEF4);
    else if (Designatable(DESIGNATE_1) || Designatable(DESIGNATE_2))
        ShowPrompt(0xAD53EE2F, KEY_HEAD_TOGGLE, KEY_ACTION);
}

// Compares the checkpoint the recruit is in with the best one so far. With region 18 reached
// (position 5), going back to region 38 (position 2) is a wrong turn and is noted. Going on back
// to 39 (position 1) stays silent, while 16 (position 3) counts again.
void CheckpointRule()
{
    int32_t index = -1;
    for (int32_t i = 0; i < int32_t(sizeof(kCheckpoints) / sizeof(kCheckpoints[0])); ++i)
        if (SideIn(kCheckpoints[i]))
        {
            // Where regions overlap, the earliest one in the list wins.
            index = i;
            break;
        }
    if (index == -1)
        return;
    // Equality counts as progress, so staying in the current checkpoint from frame to frame is no
    // mistake.
    if (index >= s.bestCheckpoint)
        s.bestCheckpoint = index;
    else if (index > s.lastWrongCheckpoint)
    {
        // Noted even if the instructor spoke too recently to comment. That wrong turn is then used
        // up and is not called out late.
        s.lastWrongCheckpoint = index;
        // The instructor still on the course calls the wrong turn.
        if (LineFinishedFor(5000))
            Line(1402, SECOND_INSTRUCTOR);
    }
}

void StartRun()
{
    // Timer 0 is stamped last, after the timers and windows are reset, so the run is measured from
    // this frame.
    g_Speech.lineStarted = 0;
    ResetRunTimers();
    ResetTargetWindows(s_run, RUN_COUNT);
    g_RunTimers[0] = Now();
}

// Runs once per frame from LevelFrameLogic and works on one step. A SetStep in a case takes effect
// in the next frame, because the switch uses the number read here. There is no step 25: 24 leads
// to 26.
void RunStep()
{
    const int32_t step = Step();
    switch (step)
    {
    case 0:
        if (SideIn(14))
        {
            FaceUnit(FIRST_INSTRUCTOR, PLAYER);
            SetStep(1);
        }
        break;
    case 1:
        if (SideIn(8))
            LineToStep(849, 2);
        break;
    case 2:
        if (LineFinishedFor(200))
            LineToStep(754, 3, PLAYER);
        break;
    case 3:
        if (SideIn(8) && LineFinishedFor(500))
        {
            // stepDone is a flag shared by many steps to remember that the recruit has done what
            // was asked. It is cleared before a step that relies on it begins, or the old answer
            // would count for the new task.
            g_Drill.stepDone = 0;
            LineToStep(850, 4);
        }
        break;
    case 4:
        // Boarding is remembered at once, even while the instructor is still talking, and the
        // doors are shut a single time. The next line waits until the current one has been over
        // for 1000.
        if (Rides(GUN_VEHICLE) && !g_Drill.stepDone)
        {
            g_Drill.stepDone = 1;
            for (HLOID door : {102, 103})
            {
                CloseDoor(door);
                AutoCloseDoor(door);
            }
        }
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                g_Drill.stepDone = 0;
                LineToStep(852, 5);
            }
            else
            {
                ShowPrompt(0x4AAD53EE, KEY_ACTION);
                // The reminder is spoken again after each 30000 of silence until the recruit
                // boards.
                if (LineFinishedFor(30000))
                    Line(851);
            }
        }
        break;
    case 5:
        if (LineFinishedFor(3000))
            LineToStep(853, 6);
        break;
    case 6:
        if (LineFinishedFor(1000))
        {
            StopFacing(FIRST_INSTRUCTOR);
            g_Script->GruntSetAlertnessLevel(FIRST_INSTRUCTOR, 4);
            // Cleared before the targets go up, so each of them has to be hit during step 7.
            s.target32Hit = 0;
            s.target36Hit = 0;
            g_Script->TargetSetRaised(AIM_TARGET_1, 1.0f);
            g_Script->TargetSetRaised(AIM_TARGET_2, 1.0f);
            SetStep(7);
        }
        break;
    case 7:
        // An empty gun also ends the practice, since the recruit could otherwise never hit the
        // second target. The run in step 10 has the same way out.
        if ((s.target32Hit && s.target36Hit) || g_Script->VehicleIsEmptyOfAmmo(GUN_VEHICLE))
            LineToStep(854, 8);
        else
            ShowPrompt(0x4AAD5358, KEY_HEAD_TOGGLE, KEY_FIRE);
        break;
    case 8:
        if (LineFinishedFor(699))
            LineToStep(856, 9);
        break;
    case 9:
        if (LineFinishedFor(1000))
        {
            StartRun();
            SetStep(10);
        }
        break;
    case 10:
        StepTargetWindows(s_run, RUN_COUNT);
        if (AllTargetWindowsClosed(s_run, RUN_COUNT) || g_Script->VehicleIsEmptyOfAmmo(GUN_VEHICLE))
        {
            LineToStep(g_RunHits < 15 ? 857 : g_RunHits < 20 ? 858 : 1392, 11, FIRST_INSTRUCTOR);
            HoldDoors({107, 106, 109, 108});
        }
        break;
    case 11:
        FaceUnit(SECOND_INSTRUCTOR, PLAYER);
        if (SideIn(7))
        {
            AutoCloseDoors({107, 106, 109, 108});
            // 125 in this list is FIRST_INSTRUCTOR. He is switched off here, so later steps must
            // not count on him.
            for (HLOID unit : {7, 95, 4, 5, 125, 1, 2, 17, 18, 19, 20})
                g_Script->UnitDeactivate(unit);
            LineToStep(1793, 12);
        }
        else if (Rides(GUN_VEHICLE))
            ShowPrompt(0xAD53EEAF, KEY_ACTION);
        else
            ShowPrompt(PROMPT_TO_ANTITANK_YARD);
        break;
    case 12:
        if (LineFinishedFor(500))
        {
            g_Drill.stepDone = 0;
            LineToStep(1795, 13);
        }
        break;
    case 13:
        // Having the weapon is noted even during the line, but the pickup is first allowed below,
        // when the line has been over for 1000.
        if (g_Script->GruntHasItem(PLAYER, ANTITANK))
            g_Drill.stepDone = 1;
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                g_Drill.stepDone = 0;
                LineToStep(1394, 14);
                HoldDoors({111, 110});
                // The instructor stops turning towards the recruit before he is sent off to the
                // range. EVENT_UNIT_WAYPOINTS_ENDED makes him face the recruit again on arrival.
                StopFacing(SECOND_INSTRUCTOR);
                g_Script->GruntModeRun(SECOND_INSTRUCTOR);
                FollowPath(SECOND_INSTRUCTOR, 35);
            }
            else
            {
                ShowPrompt(0x4AAD5383, KEY_ACTION);
                s.pickup8Allowed = 1;
            }
        }
        break;
    case 14:
        FollowPrompt();
        // PathDone is asked after the line is over, so the 60000 limit starts then and not when
        // the instructor set off.
        if (LineFinishedFor(1000) && PathDone(SECOND_INSTRUCTOR))
        {
            g_Script->UnitEnableStateFlag8000(SECOND_INSTRUCTOR, 0);
            AutoCloseDoors({111, 110});
            LineToStep(1395, 15);
        }
        break;
    case 15:
        FollowPrompt();
        if (LineFinishedFor(1000))
        {
            g_Script->UnitActivate(MOVING_VEHICLE);
            g_Script->UnitEnableStateFlag8000(MOVING_VEHICLE, 0);
            // Cleared before the doors are opened, because door 97 may report while HoldDoors
            // runs. Clearing it afterwards could lose that report.
            s.door97Moved = 0;
            HoldDoors({97, 98});
            SetStep(16);
        }
        break;
    case 16:
        FollowPrompt();
        // The door may have reported while it was being opened, or be open already.
        if (s.door97Moved || g_Script->UnitIsNotFlag2(DOOR_97))
        {
            FollowPath(MOVING_VEHICLE, 9);
            SetStep(17);
        }
        break;
    case 17:
        FollowPrompt();
        if (LineFinishedFor(1000) && PathDone(MOVING_VEHICLE))
        {
            g_Drill.stepDone = 0;
            LineToStep(1397, 18);
        }
        break;
    case 18:
        // Steps 18 to 22 each look first for the vehicle's death and jump to 23, so an early kill
        // skips the rest of the lesson instead of leaving it waiting for a target that is gone.
        if (Dead(MOVING_VEHICLE))
        {
            g_Script->GruntTakeItemObject(PLAYER, ANTITANK);
            SetStep(23);
            break;
        }
        if (g_Script->IsPlayerInHeadCam())
            g_Drill.stepDone = 1;
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                g_Drill.stepDone = 0;
                LineToStep(1398, 19);
            }
            else
                ShowPrompt(0x4AAD5303, KEY_HEAD_TOGGLE);
        }
        break;
    case 19:
        if (Dead(MOVING_VEHICLE))
        {
            SetStep(23);
            break;
        }
        if (LineFinishedFor(1000))
        {
            // Firing is opened after the instruction is over. The first hit on the vehicle sets
            // stepDone through EVENT_VEHICLE_HIT, and that ends this step.
            s.atWeaponAllowed = 1;
            if (g_Drill.stepDone)
            {
                g_Drill.stepDone = 0;
                LineToStep(1399, 20);
            }
            else
                ShowPrompt(0x4AAD53D8, KEY_FIRE);
        }
        break;
    case 20:
        if (Dead(MOVING_VEHICLE))
            SetStep(23);
        else if (LineFinishedFor(1000))
        {
            // After the first hit the vehicle drives on to a new place. The weapon stays blocked
            // until it has stopped and step 22 begins.
            FollowPath(MOVING_VEHICLE, 33);
            SetStep(21);
        }
        break;
    case 21:
        if (Dead(MOVING_VEHICLE))
            SetStep(23);
        else if (PathDone(MOVING_VEHICLE))
        {
            g_Script->UnitEnableStateFlag8000(MOVING_VEHICLE, 1);
            SetStep(22);
        }
        break;
    case 22:
        if (Dead(MOVING_VEHICLE))
            SetStep(23);
        break;
    case 23:
        if (LineFinishedFor(1000))
        {
            LineToStep(1400, 24);
            HoldDoors({124, 111, 110, 113, 112});
        }
        break;
    case 24:
        // A recruit who still carries the weapon loses it on reaching region 6.
        if (g_Script->GruntHasItem(PLAYER, ANTITANK) && SideIn(6))
            g_Script->GruntTakeItemObject(PLAYER, ANTITANK);
        // A recruit who is already in the car skips the instructor's line about it.
        if (Rides(DRIVING_VEHICLE))
            SetStep(26);
        else
        {
            BoardingPrompt();
            if (LineFinishedFor(1000) && SideIn(9))
                LineToStep(1401, 26);
        }
        break;
    case 26:
        if (Rides(DRIVING_VEHICLE))
        {
            // These are the doors opened in step 23. They are closed behind the car and also
            // released, so that the hold no longer applies to them.
            for (HLOID door : {124, 111, 110, 113, 112})
            {
                AutoCloseDoor(door);
                CloseDoor(door);
                ReleaseDoor(door);
            }
            s.drivingStart = Now();
            // Seat changes are counted during the whole course, boarding included. Starting from
            // zero here makes the three changes count from the beginning of the drive.
            s.seatChanges = 0;
            HoldDoors({172, 101});
            SetStep(27);
        }
        else
            BoardingPrompt();
        break;
    case 27:
        if (SideIn(5))
            SetStep(28);
        else if (Now() - s.drivingStart <= 30000)
            ShowPrompt(0x4AAD53B5, KEY_INVENTORY);
        else
            ShowPrompt(0x2EDC8988, KEY_FORWARD, KEY_BACKWARD, KEY_TURN);
        break;
    case 28:
        // Done once, on the first entry. Speech section 3 holds the files numbered 20 to 35, while
        // the course up to here ran on section 2.
        if (!s.unit166InRegion1 && g_Script->UnitIsInRegion(DRIVING_VEHICLE, 1))
        {
            s.unit166InRegion1 = 1;
            g_Script->UnitActivate(23);
            g_Script->SetSpeechSection(3);
        }
        if (!s.unit166InRegion11 && g_Script->UnitIsInRegion(DRIVING_VEHICLE, 11))
        {
            s.unit166InRegion11 = 1;
            s.region11At = Now();
        }
        // The car must have entered region 11 at least 2500 ago and region 2 must be reached as
        // well. Region 11 counts again in MayLeave, which lets the recruit out there.
        if (s.unit166InRegion11 && Now() - s.region11At >= 2500 && SideIn(2))
            SetStep(29);
        else
            ShowPrompt(0xAD53F54C);
        break;
    case 29:
        if (Rides(DRIVING_VEHICLE))
            ShowPrompt(0x4AAD53F5, KEY_ACTION);
        else
        {
            HoldDoors({115, 114, 169});
            // The car is locked as soon as the recruit is out, so he cannot drive off again and
            // has to walk to the hut.
            g_Script->VehicleSetEnterable(DRIVING_VEHICLE, 0);
            SetStep(30);
        }
        break;
    case 30:
        if (!SideIn(3))
            ShowPrompt(PROMPT_TO_HUT);
        else
        {
            g_Drill.stepDone = 0;
            for (HLOID door : {115, 114})
            {
                CloseDoor(door);
                AutoCloseDoor(door);
            }
            s.pickup26Allowed = 0;
            SetStep(31);
        }
        break;
    case 31:
        // Unconditional, so this step lasts a single frame: the line starts and ITEM_26 may be
        // picked up from then on.
        LineToStep(1384, 32);
        s.pickup26Allowed = 1;
        break;
    case 32:
        if (g_Script->GruntHasItem(PLAYER, ITEM_26))
        {
            if (LineFinishedFor(1000))
                LineToStep(1385, 33);
        }
        else if (LineFinishedFor(500))
            ShowPrompt(0xAD53EE19, KEY_ACTION);
        break;
    case 33:
        if (LineFinishedFor(1000))
            LineToStep(1360, 34);
        break;
    case 34:
        if (g_Script->UnitIsInRegion(PLAYER, 10))
            SetStep(35);
        else if (LineFinishedFor(1000))
            ShowPrompt(0xAD53EEF4);
        break;
    case 35:
        if (LineFinishedFor(5000))
        {
            LineToStep(1361, 36);
            // Both vehicles drive into place at half throttle. Until each has finished its path,
            // Designatable refuses it.
            FollowPath(DESIGNATE_1, 7);
            FollowPath(DESIGNATE_2, 17);
            g_Script->VehicleSetThrottle(DESIGNATE_1, 0.5f);
            g_Script->VehicleSetThrottle(DESIGNATE_2, 0.5f);
        }
        break;
    // Nothing in this case leaves the step. The first destroyed vehicle moves it to 37 through
    // VehicleDestroyed.
    case 36:
        if (LineFinishedFor(1000))
            DesignationPrompts();
        break;
    case 37:
        DesignationPrompts();
        if (Dead(DESIGNATE_1) && Dead(DESIGNATE_2))
            SetStep(38);
        break;
    case 38:
        LineToStep(1365, 39);
        break;
    case 39:
        // The completed course ends with 2, a failed one with 1.
        if (LineFinishedFor(3000) && !s.ended)
        {
            s.ended = 1;
            g_Script->EndMission(2);
        }
        break;
    case STEP_FAILED:
        if (s.failAt && TimeHasPassed(s.failAt) && !s.ended)
        {
            s.ended = 1;
            g_Script->EndMission(1);
        }
        break;
    default:
        break;
    }
}

// The first failure sets the deadline and later ones are ignored. If the car is lost at 10000, the
// mission ends from 11500 on; a death at 11000 does not push that back.
void Fail(int32_t delay)
{
    if (Step() == STEP_FAILED)
        return;
    SetStep(STEP_FAILED);
    s.failAt = Now() + delay;
}

void VehicleDestroyed(HLOID vehicle)
{
    if (vehicle != DESIGNATE_1 && vehicle != DESIGNATE_2)
        return;
    // The strike is over whatever the instructor is saying, so the other
    // vehicle can be designated next.
    s.designationActive = 0;
    // A designator marks once: for the other vehicle the recruit is handed
    // the spare, which he may not pick up himself, and takes it in hand.
    const bool otherUnmarked = vehicle == DESIGNATE_1 ? !s.designated134 : !s.designated133;
    if (otherUnmarked && !s.spareGiven)
    {
        s.spareGiven = 1;
        g_Script->GruntGiveItem(PLAYER, SPARE_DESIGNATOR);
        g_Script->GruntEquipItemByKey(PLAYER, SPARE_DESIGNATOR);
    }
    // Only the first of the two losses moves the course from 36 to 37. After the second one, step
    // 37 finds both vehicles dead by itself.
    if (Step() != 36)
        return;
    if (otherUnmarked && LineFinishedFor(1000))
        Line(1364, THIRD_INSTRUCTOR);
    SetStep(37);
}

// Starts a strike that finishes elsewhere. The strike vehicle is activated here, its waypoint
// event sets a kill time, LevelFrameLogic kills the marked vehicle when that time passes, and
// VehicleDestroyed frees the designator for the next target.
void Designate(EventQueryDesignateArgs& query)
{
    struct Mark
    {
        HLOID vehicle;
        HLOID strike;
        int32_t* designated;
    };
    for (const Mark& m :
         {Mark{DESIGNATE_1, STRIKE_1, &s.designated133}, Mark{DESIGNATE_2, STRIKE_2, &s.designated134}})
        if (query.sighted == m.vehicle)
        {
            Line(1362);
            g_Script->UnitActivate(m.strike);
            g_Script->VehicleSetThrottle(m.strike, 0.7f);
            *m.designated = 1;
            s.designationActive = 1;
            query.answer = 1;
            return;
        }
    // Some other object was sighted: the instructor says so, the query is refused and no mark or
    // strike is recorded.
    Line(1363);
    query.answer = 0;
}

// The door's partner opens and closes with it; a closed door on the far side
// of the soldier stops opening by itself, on the near side it opens again.
void DoorChanged(HLOID door, int32_t state)
{
    struct Row
    {
        HLOID door;
        HLOID partner;
        int8_t farSide; // 0 none, 1 door z below soldier z, 2 soldier x above door x
    };
    // One row per door. Doors 114 and 115 move 111 and 110, but those two are paired with each
    // other, so the link does not run back.
    static const Row kDoors[] = {{102, 103, 1}, {103, 102, 1}, {106, 107, 2}, {107, 106, 2},
                                 {108, 109, 2}, {109, 108, 2}, {110, 111, 0}, {111, 110, 0},
                                 {112, 113, 0}, {113, 112, 0}, {114, 111, 2}, {115, 110, 2}};
    for (const Row& row : kDoors)
    {
        if (row.door != door)
            continue;
        // State 0 opens the partner and state 1 closes it. State 3 concerns the reported door
        // itself, and rows with farSide 0 ignore it.
        if (state == 0)
            g_Script->DoorSetOpen(row.partner, 1.0f);
        else if (state == 1)
            CloseDoor(row.partner);
        else if (state == 3 && row.farSide)
        {
            const ScriptVector3 at = g_Script->UnitGetPosition(door);
            const ScriptVector3 soldier = g_Script->UnitGetPosition(PLAYER);
            // For farSide 2, a door at x 100 and a soldier at x 120 count as far. At x 90 he is on
            // the near side and the door opens again.
            const bool far = row.farSide == 1 ? at.z < soldier.z : soldier.x > at.x;
            if (far)
                TrainingDoorSetFlags(door, 8, 0);
            else if (door == 114 || door == 115)
            {
                if (!g_Script->DoorIsSliding(door))
                {
                    g_Script->DoorOpenAndHold(door);
                    NoteDoorFlags(door, 0x10, 0x8);
                }
            }
            else
            {
                g_Script->DoorSetOpen(door, 1.0f);
                TrainingDoorSetFlags(door, 0, 24);
            }
        }
        return;
    }
}

// The target drops on a hit in any step, before it is decided whether the hit counts. Step 7
// accepts the two aiming targets, step 10 accepts what HitTargetWindows confirms, and elsewhere
// nothing is scored.
void TargetHit(const EventObjectHitArgs& hit)
{
    g_Script->TargetSetRaised(hit.object, 0.0f);
    const int32_t step = Step();
    if (step == 7)
    {
        if (hit.object == AIM_TARGET_1 || hit.object == AIM_TARGET_2)
        {
            PlaySoundAtUnit(SOUND_TARGET_HIT, hit.object);
            ScoreHitFeedback(hit.object);
            (hit.object == AIM_TARGET_1 ? s.target32Hit : s.target36Hit) = 1;
        }
        return;
    }
    if (step == 10)
    {
        if (HitTargetWindows(s_run, RUN_COUNT, hit.object))
        {
            ++g_RunHits;
            ScoreHitFeedback(hit.object);
        }
        return;
    }
    if (g_Script->AreDebugKeysActive())
        g_Script->DebugPrint("Script warning: target shot when not in target section!");
}

// The anti-tank weapon is decided first and on its own: steps 19 and 22 only. The mounted gun is
// identified by the vehicle's number and works in steps 7 and 10. Everything else may fire unless
// the recruit sits in the gunner's seat of the driving vehicle.
int32_t MayFire(HLOID unit, HLOID weapon)
{
    const int32_t step = Step();
    if (unit == PLAYER && weapon == ANTITANK)
        return (step == 19 || step == 22) ? s.atWeaponAllowed : 0;
    if (unit == PLAYER && weapon == GUN_VEHICLE && step != 7 && step != 10)
        return 0;
    return g_Script->VehicleGetGunner(DRIVING_VEHICLE) == PLAYER ? 0 : 1;
}

// The recruit is kept in his seat except in step 11, after the gun run, and in step 29 while the
// car stands in region 11. This is why the steps in between need not handle him climbing out.
int32_t MayLeave(HLOID vehicle)
{
    if (vehicle != GUN_VEHICLE && vehicle != DRIVING_VEHICLE)
        return 0;
    const int32_t step = Step();
    return step == 11 || (step == 29 && g_Script->UnitIsInRegion(DRIVING_VEHICLE, 11));
}
} // namespace

const LevelDescription g_LevelDescription = {0, 12, nullptr, 0};

void LevelInitAssets()
{
    // Cleared first: the bank handle loaded below is kept.
    s = Drillon02State{};
    // Positions in kCheckpoints start at 0, so zero cannot mean "none yet". With 0 in
    // lastWrongCheckpoint, a return to the first checkpoint would go unnoticed.
    s.bestCheckpoint = -1;
    s.lastWrongCheckpoint = -1;
    TrainingClearState(SpeechLimits{3000, 20000});
    // The table of the run lies outside the state cleared above and needs its own reset.
    ResetTargetWindows(s_run, RUN_COUNT);
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnimsTR();
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->LoadStringTable("T02Strs.loc");
    g_Script->SetMissionTextId(int32_t(0x66ABC5DA), 0);
    g_Script->SetMissionTextId(int32_t(0x66ABE861), 1);
    g_Script->SetMissionTextId(int32_t(0x0E86A524), 2);
    g_Script->LoadEnvironment("Drillon02.env");
    g_Script->LoadLadderAnims();
    char name[32];
    for (int32_t n = 1; n <= 35; ++n)
    {
        // Files 1 to 19 go into section 2, 20 to 35 into section 3. Number 11 is split in two, so
        // 35 numbers give 36 files; 7 becomes Tm02_007.psf.
        const int32_t section = n < 20 ? 2 : 3;
        if (n == 11)
        {
            g_Script->RegisterSpeechFile("Tm02_011a.psf", section);
            g_Script->RegisterSpeechFile("Tm02_011b.psf", section);
            continue;
        }
        std::snprintf(name, sizeof(name), "Tm02_%03d.psf", int(n));
        g_Script->RegisterSpeechFile(name, section);
    }
    g_Script->UnitEnableStateFlag8000(DRIVING_VEHICLE, 0);
    TrainingLoadBank("Drillon02.sbk");
    // The recruit starts with nothing, so the item checks in steps 13 and 32 respond to what he
    // picks up during the course.
    g_Script->GruntEmptyInventory(PLAYER);
}

void LevelInitStartValues()
{
    g_Script->SetSpeedOfDay(0.0f);
    g_Script->GruntSetAlertnessLevel(SECOND_INSTRUCTOR, 4);
}

void LevelOneTimeStart()
{
    g_Script->SetSpeechSection(2);
    // All vehicles are locked first and the two lesson vehicles opened after that. The other order
    // would lock them too.
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->VehicleSetEnterable(DRIVING_VEHICLE, 1);
    g_Script->VehicleSetEnterable(GUN_VEHICLE, 1);
    g_Script->ClearSideRelation(0, 2);
    g_Script->ClearSideRelation(2, 0);
    g_Script->SetSideIgnoreDistractions(2, 1);
    HoldDoors({102, 103});
    for (HLOID door : {102, 103, 107, 106, 109, 108, 111, 110, 113, 112, 98, 97, 172, 101, 114, 124})
        ReleaseDoor(door);
    // Taken at the start, before the recruit can move the weapon, so that a discarded one can be
    // put back in its place.
    g_Script->UnitGetPositionAndArea(ANTITANK, s.savedPosition, &s.savedArea);
    g_Script->RemoveSpineConnectors(PLAYER);
    g_Script->RemoveHatConnector(PLAYER);
    g_Script->RemoveFaceConnector(PLAYER);
    g_Script->GruntSetExperienceLevel(PLAYER, 3);
    g_Script->SetPauseAllowed(1);
    g_Script->GruntSetModelScale(PLAYER, 1.0f, 1.0f);
}

void LevelSetupWorld() {}

void LevelAfterStateLoaded() {}

// The order counts. Loss of the car is checked first, so the failed step already runs in this
// frame. Speech is updated before the steps ask whether a line is over, and held doors come last,
// after a step may have changed which ones are held.
void LevelFrameLogic()
{
    PlayDelayedHitSound();
    if (Dead(DRIVING_VEHICLE) && Step() != STEP_FAILED)
        Fail(VEHICLE_FAIL_DELAY);
    UpdateSpeechTracker();
    if (Step() >= 27 && Step() <= 29)
        CheckpointRule();
    RunStep();
    if (s.strike133At && TimeHasPassed(s.strike133At))
    {
        g_Script->UnitKill(DESIGNATE_1, HLOID_NONE);
        // Zeroed after the kill, or it would be repeated every frame.
        s.strike133At = 0;
    }
    if (s.strike134At && TimeHasPassed(s.strike134At))
    {
        g_Script->UnitKill(DESIGNATE_2, HLOID_NONE);
        s.strike134At = 0;
    }
    KeepHeldDoorsOpen(PLAYER);
}

// The layout of args depends on the code, so each case casts it to its own type. Queries are
// answered by writing into args. Codes not listed go to TrainingCommonEvent.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    const int32_t step = Step();
    switch (code)
    {
    // Whose death it was is not looked at: any unit killed fails the course after 3000.
    case EVENT_UNIT_KILLED:
        Fail(DEATH_FAIL_DELAY);
        return 1;
    case EVENT_ITEM_PICKED_UP:
    {
        const auto* picked = reinterpret_cast<const EventItemPickedUpArgs*>(args);
        if (picked->unit == PLAYER &&
            (picked->item == ANTITANK || picked->item == SPARE_DESIGNATOR || picked->item == ITEM_26))
            g_Script->GruntEquipItemByKey(PLAYER, picked->item);
        return 1;
    }
    case EVENT_VEHICLE_DESTROYED:
        VehicleDestroyed(args[0]);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        const auto* reached = reinterpret_cast<const EventUnitReachedWaypointArgs*>(args);
        // Each strike vehicle has its own waypoint at which it attacks, 5 for the first and 2 for
        // the second. The sound plays now and the target dies 300 later.
        if (reached->unit == STRIKE_1 && reached->waypoint == 5)
        {
            s.strike133At = Now() + 300;
            g_Script->UnitSay3D(STRIKE_1, 3438, g_TrainingBank, 10000.0f, nullptr);
        }
        else if (reached->unit == STRIKE_2 && reached->waypoint == 2)
        {
            s.strike134At = Now() + 300;
            g_Script->UnitSay3D(STRIKE_2, 3438, g_TrainingBank, 10000.0f, nullptr);
        }
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
    {
        const HLOID unit = args[0];
        // These units have no further part once their path ends. Unit 23 is the one activated in
        // step 28.
        if (unit == 17 || unit == 18 || unit == 19 || unit == 20 || unit == 23)
            g_Script->UnitDeactivate(unit);
        else if (unit == SECOND_INSTRUCTOR)
            FaceUnit(SECOND_INSTRUCTOR, PLAYER);
        return 1;
    }
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_QUERY_DESIGNATE:
        Designate(*reinterpret_cast<EventQueryDesignateArgs*>(args));
        return 1;
    case EVENT_SCRIPT_ACTION:
    {
        const auto* action = reinterpret_cast<const EventScriptActionArgs*>(args);
        // Action 12 is what the script action query offers in step 11 while the recruit still sits
        // in the gun vehicle; choosing it gets him out.
        if ((action->action == 4 || action->action == 12) && Rides(GUN_VEHICLE))
            g_Script->GruntDisembarkVehicle(PLAYER, 0);
        return 1;
    }
    case EVENT_DOOR_STATE:
    {
        const auto* door = reinterpret_cast<const EventDoorStateArgs*>(args);
        if (door->door == DOOR_97)
        {
            // Step 15 is included because the door can report while that step is still opening it.
            if (step == 15 || step == 16)
                s.door97Moved = 1;
        }
        else
            DoorChanged(door->door, door->state);
        return 1;
    }
    case EVENT_OBJECT_HIT:
        TargetHit(*reinterpret_cast<const EventObjectHitArgs*>(args));
        return 1;
    case EVENT_QUERY_DISEMBARK:
    {
        auto* query = reinterpret_cast<EventQueryDisembarkArgs*>(args);
        query->answer = MayLeave(query->vehicle);
        return 1;
    }
    case EVENT_UNIT_CHANGED_SEAT:
        if (++s.seatChanges >= 3)
            s.drivingStart = 0;
        return 1;
    case EVENT_ANTITANK_DISCARDED:
        // From step 23 on the lesson is over and the weapon is not brought back.
        if (reinterpret_cast<const EventAntitankDiscardedArgs*>(args)->weapon == ANTITANK && step < 23)
            g_Script->UnitRespawnAt(ANTITANK, s.savedPosition, s.savedArea);
        return 1;
    case EVENT_VEHICLE_HIT:
        if (args[0] == MOVING_VEHICLE && step == 19)
            g_Drill.stepDone = 1;
        return 1;
    case EVENT_QUERY_SCRIPT_ACTION:
    {
        auto* query = reinterpret_cast<EventQueryScriptActionArgs*>(args);
        // In the steps not named here the answer is left as it came in.
        if ((step >= 5 && step <= 10) || step == 27 || step == 28)
            query->answer = 1;
        else if (step == 11 && Rides(GUN_VEHICLE))
            query->answer = 12;
        return 1;
    }
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_PICKUP:
    {
        auto* query = reinterpret_cast<EventQueryPickupArgs*>(args);
        // The spare designator cannot be picked up at any time; VehicleDestroyed hands it over.
        // Items not named here are free to take.
        query->answer = query->item == ANTITANK           ? s.pickup8Allowed
                        : query->item == SPARE_DESIGNATOR ? 0
                        : query->item == ITEM_26          ? s.pickup26Allowed
                                                          : 1;
        return 1;
    }
    case EVENT_QUERY_RADIO_COUNT:
    case EVENT_QUERY_RADIO:
    case EVENT_QUERY_LADDER:
    case EVENT_QUERY_USE:
        return AnswerQuery(code, args, 0);
    case EVENT_QUERY_SIGHTED_TARGET:
    {
        auto* query = reinterpret_cast<EventQuerySightedTargetArgs*>(args);
        query->answer = Designatable(query->unit) ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_FIRE:
    {
        auto* query = reinterpret_cast<EventQueryFireArgs*>(args);
        query->answer = MayFire(query->unit, query->weapon);
        return 1;
    }
    case EVENT_QUERY_DESIGNATOR:
    {
        auto* query = reinterpret_cast<EventQueryDesignatorArgs*>(args);
        query->answer = Designatable(query->sighted) ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        query->answer = query->vehicle == DRIVING_VEHICLE ? 1 : 0;
        return 1;
    }
    default:
        return TrainingCommonEvent(code, args);
    }
}
