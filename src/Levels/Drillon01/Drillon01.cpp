// The basic training course: the instructor walks the player's soldier
// through moving, stances and turning, an assault course with a crawl under
// live fire, picking up three weapons, aiming at two targets and three timed
// target runs with a score. The course runs along +z: the doors ahead of the
// soldier lie farther along z than he does.

#include "TrainingFrame.h"

#include <cstdio>

namespace
{
// Units and objects of the level.
enum : HLOID
{
    PLAYER = 215,
    INSTRUCTOR = 189,
    SECOND_INSTRUCTOR = 210,
    GUNNER_1 = 237,
    GUNNER_2 = 238,
    VEHICLE = 239,
    WALKER_1 = 204,
    WALKER_2 = 205,
    WEAPON_196 = 196,
    WEAPON_195 = 195,
    WEAPON_194 = 194,
    WEAPON_235 = 235,
    WEAPON_236 = 236,
    AIM_TARGET_1 = 133,
    AIM_TARGET_2 = 134,
    DOOR_179 = 179,
    DOOR_181 = 181,
    DOOR_182 = 182,
    DOOR_183 = 183,
    DOOR_184 = 184,
    DOOR_185 = 185,
    DOOR_186 = 186,
    DOOR_187 = 187,
    DOOR_188 = 188,
    DOOR_231 = 231,
    DOOR_232 = 232,
    DOOR_233 = 233,
    DOOR_234 = 234,
};

// These five ids start together in LevelFrameLogic and are deactivated one by one at waypoint 89.
// LevelHandleEvent spells the same ids out by hand, so a change here has to be made there too.
const HLOID kRunners[] = {230, 223, 222, 229, 224};
// Set running in LevelOneTimeStart and deactivated by step 24, which names the three ids again in
// its own list together with unit 219.
const HLOID kStanders[] = {218, 216, 217};
// LevelFrameLogic polls these every frame and gives ten magazines to one that has run dry, except
// while fireModeAllowed is 1.
const HLOID kToppedUp[] = {WEAPON_196, WEAPON_195, WEAPON_194, WEAPON_235, WEAPON_236};
// Holds every DOOR_ id of the enum above, thirteen in all, so that LevelInitStartValues releases
// each course door before a step or waypoint starts to work it.
const HLOID kReleasedAtStart[] = {233, 234, 179, 231, 232, 183, 186, 184, 185, 182, 181, 187, 188};

// Regions.
enum : int32_t
{
    REGION_0 = 0,
    REGION_1 = 1,
    REGION_2 = 2,
    REGION_3 = 3,
    REGION_4 = 4,
    REGION_5 = 5,
    REGION_6 = 6,
    REGION_7 = 7,
    REGION_RUNNERS = 8,
    REGION_COURSE_START = 9,
    REGION_10 = 10,
    REGION_DOORS_181 = 11,
    REGION_WALL = 12,
    REGION_RANGE = 13,
    REGION_16 = 16,
    REGION_CRAWL_END = 17,
    REGION_CRAWL = 18,
    REGION_DOOR_187 = 19,
    REGION_DOOR_188 = 20,
};

// Waypoints and paths.
enum : int32_t
{
    WAYPOINT_TELEPORT = 46,
    WAYPOINT_VEHICLE_START = 111,
    PATH_AFTER_TELEPORT = 21,
};

constexpr int32_t EMITTER_GUN_1 = 17;
constexpr int32_t EMITTER_GUN_2 = 16;
constexpr int32_t DEATH_LINE = 3417;
constexpr int32_t SECOND_GUNNER_DELAY = 250;
// Counted from the kill, like DEATH_LINE_DELAY. The death line comes 1000 ms after it and the
// failure 3000 ms after it, which leaves two seconds for the line.
constexpr int32_t FAIL_DELAY = 3000;
constexpr int32_t DEATH_LINE_DELAY = 1000;
// How long the course waits for the instructor to walk his path.
constexpr int32_t INSTRUCTOR_PATH_LIMIT = 60000;
// This number lies inside the normal sequence, so step 2 has to jump straight to 4. UnitKilled
// sets this step, and its case in Step leads to no other.
constexpr int32_t STEP_FAILED = 3;

// Prompts.
constexpr uint32_t TEXT_USE_DOOR = 0xBD9EA484;
constexpr uint32_t TEXT_TO_COURSE = 0x88D09025;

// The course's statics beyond the frame's.
struct Drillon01State
{
    int32_t runnersStarted;
    // Set while the crawl fire is on. It keeps CrawlFire from starting the fire twice and tells
    // UnitKilled that the player died in it.
    int32_t fireZoneActive;
    // Time at which the second gunner joins in; zero means he is not waiting to start.
    int32_t secondGunnerAt;
    int32_t failAt;
    int32_t deathLineAt;
    int32_t deathLineSaid;
    int32_t doorsOpenedAt30;
    // Raised by the instructor's waypoint 20 and used up by the next LevelFrameLogic, which moves
    // him there and not inside the event.
    int32_t teleportPending;
    int32_t vehicleStarted;
    // Answers the inventory menu query and also gates SelectItem, so at 0 the player can neither
    // open the menu nor change weapon through that query.
    int32_t inventoryAllowed;
    // Answers the fire mode query for the three course weapons. At 1 it also stops the ammunition
    // top-up in LevelFrameLogic.
    int32_t fireModeAllowed;
    // Goes to 1 once the line of step 43 is over and stays there, so steps 53 and 57 find it
    // already set.
    int32_t fire196Allowed;
    int32_t shotsFired;
    int32_t fireModeChanges;
    int32_t zoomChanges;
    int32_t aim133Hit;
    int32_t aim134Hit;
    // Set on the first visit to the DOOR_188 region and not cleared afterwards, so the five second
    // wait applies to that first visit alone.
    int32_t useReminderAt;
    int32_t scoreTotal;
    // Deadline for InstructorArrived, where zero means the clock has not started. SetStep clears
    // it so that no step inherits the limit of an earlier one.
    int32_t pathWaitUntil;
    // Shared by the failed and the completed ending. Neither of those steps moves on, so without
    // this latch the result would be reported again every frame.
    int32_t ended;
};
// Zeroed as a whole in LevelInitAssets, so a new field needs no reset of its own as long as zero
// is its right starting value.
Drillon01State s;

// Eight entries but seven different targets, since 135 comes twice. A perfect run is measured in
// entries, not in targets. The tables are not const because the window helpers get them through
// plain pointers.
TargetWindow s_runA[] = {
    {135, 0, 0, 0, 5000},     {133, 0, 0, 5000, 5000},  {134, 0, 0, 10000, 4500}, {130, 0, 0, 15000, 4500},
    {132, 0, 0, 20000, 4000}, {131, 0, 0, 25000, 4000}, {128, 0, 0, 30000, 3500}, {135, 0, 0, 35000, 3000},
};
// Target 127 has two entries here, so again the eight counts entries and not separate targets.
TargetWindow s_runB[] = {
    {133, 0, 0, 0, 5000},     {128, 0, 0, 3000, 5000},  {130, 0, 0, 6000, 4000},  {131, 0, 0, 10000, 4000},
    {134, 0, 0, 10000, 3000}, {127, 0, 0, 15000, 3000}, {127, 0, 0, 17000, 2000}, {132, 0, 0, 20000, 2000},
};
TargetWindow s_runC[] = {
    {136, 0, 0, 0, 60000},     {137, 0, 0, 10000, 60000}, {138, 0, 0, 20000, 60000},
    {139, 0, 0, 30000, 60000}, {141, 0, 0, 40000, 60000}, {140, 0, 0, 50000, 60000},
};
constexpr int32_t RUN_A_COUNT = int32_t(sizeof(s_runA) / sizeof(s_runA[0]));
constexpr int32_t RUN_B_COUNT = int32_t(sizeof(s_runB) / sizeof(s_runB[0]));
constexpr int32_t RUN_C_COUNT = int32_t(sizeof(s_runC) / sizeof(s_runC[0]));
// 8 + 8 + 6 = 22, the total that step 72 asks for before it gives its best closing line. It
// follows the tables when entries are added or removed.
constexpr int32_t EVERY_TARGET = RUN_A_COUNT + RUN_B_COUNT + RUN_C_COUNT;

// ---------------------------------------------------------------------------

int32_t In(int32_t region)
{
    return g_Script->UnitIsInRegion(PLAYER, region);
}

// Clears the path deadline but leaves lineStarted and stepDone alone. A step that hands over to
// one which tests those flags must set them itself before or after this call.
void SetStep(int32_t step)
{
    g_Drill.drillStep = step;
    s.pathWaitUntil = 0;
}

// "line L": the instructor (or another speaker) says it from the start.
void Line(int32_t line, HLOID speaker = INSTRUCTOR)
{
    // The flag is still up from the line before when steps move straight from one line to the
    // next, so it is dropped here. Steps that test the flag themselves call SayLine directly.
    g_Speech.lineStarted = 0;
    SayLine(line, speaker);
}

// A simple step: its line once, then on after the line has finished for F ms.
void SimpleStep(int32_t line, int32_t finishMs, int32_t next)
{
    // Runs every frame, so it counts on SayLine raising the flag to keep the line from starting
    // again. The step before must leave the flag down, or this line is skipped.
    if (!g_Speech.lineStarted)
        SayLine(line, INSTRUCTOR);
    if (LineFinishedFor(finishMs))
    {
        g_Speech.lineStarted = 0;
        SetStep(next);
    }
}

// The instructor has walked his path, or has been given long enough to.
int32_t InstructorArrived()
{
    if (g_Script->UnitHasNoWaypointPath(INSTRUCTOR))
        return 1;
    // The first call in a step starts the clock and later calls only compare against it. Called
    // first at 100000, it gives up waiting at 160000, so an instructor who gets stuck cannot hold
    // the course for good.
    if (!s.pathWaitUntil)
        s.pathWaitUntil = Now() + INSTRUCTOR_PATH_LIMIT;
    return TimeHasPassed(s.pathWaitUntil);
}

// Does not end a turn towards the player that FaceUnit began. Each caller runs StopFacing first,
// and a new caller should do the same.
void WalkPath(int32_t path)
{
    g_Script->UnitSetWaypointPath(INSTRUCTOR, path);
    g_Script->UnitSetBehaviour(INSTRUCTOR, 0);
}

// Clears the line flag, then readies the timers and the table. The start time goes in last,
// because ResetRunTimers running after it would work on the value just stored.
void StartRun(TargetWindow* table, int32_t count)
{
    g_Speech.lineStarted = 0;
    ResetRunTimers();
    ResetTargetWindows(table, count);
    g_RunTimers[0] = Now();
}

// Asks whether he carries the weapons at all. The range steps use GruntIsHoldingItem instead,
// which is about the one in his hands.
int32_t CarriesAllThree()
{
    return g_Script->GruntHasItem(PLAYER, WEAPON_196) && g_Script->GruntHasItem(PLAYER, WEAPON_195) &&
           g_Script->GruntHasItem(PLAYER, WEAPON_194);
}

// CrawlFire calls this on every frame the player spends in the crawl's end region, whether or not
// the fire was on, so whatever is added here must bear being repeated.
void StopCrawlFire()
{
    s.fireZoneActive = 0;
    g_Script->GruntSetHoldFire(GUNNER_1, 0);
    g_Script->GruntSetHoldFire(GUNNER_2, 0);
    // Drops a second gunner still waiting to start. Without this, a player who left within 250 ms
    // would set him firing after the stop.
    s.secondGunnerAt = 0;
    g_Script->StopParticleEmitter(EMITTER_GUN_1);
    g_Script->StopParticleEmitter(EMITTER_GUN_2);
}

// The fire starts once when the player enters the crawl region and goes on even if he steps out of
// it. It ends when he reaches the end region, goes back to the course start or dies. A failed
// course does not start it again.
void CrawlFire()
{
    if (s.fireZoneActive == 0 && In(REGION_CRAWL) && g_Drill.drillStep != STEP_FAILED)
    {
        s.fireZoneActive = 1;
        g_Script->GruntPullTrigger(GUNNER_1);
        // The value 1 goes with starting to fire and 0 with stopping, as StopCrawlFire shows.
        g_Script->GruntSetHoldFire(GUNNER_1, 1);
        s.secondGunnerAt = Now() + SECOND_GUNNER_DELAY;
        g_Script->TriggerParticleEmitter(EMITTER_GUN_1);
        g_Script->TriggerParticleEmitter(EMITTER_GUN_2);
    }
    else if (In(REGION_CRAWL_END) || (In(REGION_COURSE_START) && s.fireZoneActive))
        StopCrawlFire();
    // Kept apart from the branches above so that it is tested on every frame. With the fire
    // starting at 10000, the second gunner pulls his trigger at 10250 and the two are staggered.
    if (s.secondGunnerAt && TimeHasPassed(s.secondGunnerAt))
    {
        g_Script->GruntPullTrigger(GUNNER_2);
        g_Script->GruntSetHoldFire(GUNNER_2, 1);
        s.secondGunnerAt = 0;
    }
}

// DOOR_187 asks for the key as soon as the player stands in its region. DOOR_188 gives him five
// seconds to find out for himself: first seen there at 20000, he is prompted from 25000 on.
void DoorPrompts()
{
    if (!g_Script->UnitIsNotFlag2(DOOR_187) && In(REGION_DOOR_187))
        ShowPrompt(TEXT_USE_DOOR, KEY_ACTION);
    if (!g_Script->UnitIsNotFlag2(DOOR_188) && In(REGION_DOOR_188))
    {
        if (!s.useReminderAt)
            s.useReminderAt = Now() + 5000;
        else if (TimeHasPassed(s.useReminderAt))
            ShowPrompt(TEXT_USE_DOOR, KEY_ACTION);
    }
}

// ---------------------------------------------------------------------------
// The movement lessons.

void PromptForward()
{
    ShowPrompt(0x88D090E5, KEY_FORWARD);
}
void PromptBackward()
{
    ShowPrompt(0x88D09053, KEY_BACKWARD);
}
void PromptStrafeLeft()
{
    ShowPrompt(0x88D09088, KEY_STRAFE_LEFT);
}
void PromptStrafeRight()
{
    ShowPrompt(0xD0908866, KEY_STRAFE_RIGHT);
}
void PromptKneel()
{
    // Kneeling, crawling and standing all use the one stance key, so only the text tells these
    // three prompts apart.
    ShowPrompt(0x88D090D3, KEY_STANCE);
}
void PromptCrawl()
{
    ShowPrompt(0x88D09065, KEY_STANCE);
}
void PromptStand()
{
    ShowPrompt(0x88D090BE, KEY_STANCE);
}

// The last number of a lesson is the step that follows it and must match a case in Step. The chain
// runs 4, 5, 6, 7, 12, 13, 14 and then 9, so the turning lesson comes after the stances in spite
// of its lower number.
const DrillLesson kForward = {3490, INSTRUCTOR, PromptForward, 2706, 1000, 1000, 5};
const DrillLesson kBackward = {3491, INSTRUCTOR, PromptBackward, 2707, 1000, 1000, 6};
const DrillLesson kStrafeLeft = {3492, INSTRUCTOR, PromptStrafeLeft, 2706, 1000, 0, 7};
const DrillLesson kStrafeRight = {2643, INSTRUCTOR, PromptStrafeRight, 2706, 1000, 1000, 12};
const DrillLesson kKneel = {3494, INSTRUCTOR, PromptKneel, 2707, 1500, 250, 13};
const DrillLesson kCrawl = {3495, INSTRUCTOR, PromptCrawl, 2707, 1000, 1000, 14};
const DrillLesson kStand = {3496, INSTRUCTOR, PromptStand, 2706, 2000, 1500, 9};

void PromptInventory(uint32_t text)
{
    ShowPrompt(text, KEY_INVENTORY, KEY_FORWARD, KEY_BACKWARD, KEY_INVENTORY);
}

// Must run once per run, since it adds to the total; its callers change step right after it. With
// best 8 and good 4, eight hits give lineBest, four to seven give lineGood and fewer give
// linePoor.
void ScoreRun(int32_t best, int32_t good, int32_t lineBest, int32_t lineGood, int32_t linePoor)
{
    s.scoreTotal += g_RunHits;
    Line(g_RunHits == best ? lineBest : g_RunHits >= good ? lineGood : linePoor);
}

void Step()
{
    // The step is read once, so one case runs per frame and a step set inside it gets its turn on
    // the next frame.
    const int32_t step = g_Drill.drillStep;
    if (step >= 42)
        g_Script->GruntStampTime(PLAYER);
    switch (step)
    {
    case 0:
        // No line has been said yet. LevelOneTimeStart sets the line's end three seconds ahead, so
        // the first words come about three and a half seconds into the level.
        if (LineFinishedFor(500))
        {
            Line(3489);
            SetStep(1);
        }
        break;
    case 1:
        if (LineFinishedFor(0))
        {
            g_Speech.lineStarted = 0;
            g_Drill.stepDone = 0;
            SetStep(2);
        }
        break;
    case 2:
        if (!g_Speech.lineStarted)
        {
            SayLine(754, PLAYER);
            g_Drill.stepDone = 1;
        }
        // stepDone shows that the soldier's reply was begun in this step, so an end time left from
        // the instructor's line cannot carry the step on by itself.
        if (LineFinishedFor(1000) && g_Drill.stepDone)
        {
            g_Drill.stepDone = 0;
            g_Speech.lineStarted = 0;
            // The lessons from step 4 on share the speech state and reminder time through
            // RunDrillLesson, so both are reset before the first of them begins.
            g_Speech.speechState = SPEECH_IDLE;
            g_Drill.reminderAt = 0;
            SetStep(4);
        }
        break;
    case STEP_FAILED:
        // deathLineAt is set only when the player dies under the crawl fire. After other failures
        // it stays zero and the step just waits for failAt.
        if (s.deathLineAt && !s.deathLineSaid && TimeHasPassed(s.deathLineAt))
        {
            s.deathLineSaid = 1;
            g_Script->GruntSpeak(PLAYER, DEATH_LINE, 0, nullptr, 0);
        }
        if (s.failAt && TimeHasPassed(s.failAt) && !s.ended)
        {
            s.ended = 1;
            LevelMissionFailed();
        }
        break;
    case 4:
        // RunDrillLesson is called every frame with the lesson and whether the soldier is doing
        // the movement at this moment. It also takes care of the line, the prompt and the change
        // of step.
        RunDrillLesson(kForward, g_Script->GruntIsInActionGroupA(PLAYER));
        break;
    case 5:
        RunDrillLesson(kBackward, g_Script->GruntIsInActionGroupB(PLAYER));
        break;
    case 6:
        RunDrillLesson(kStrafeLeft, g_Script->UnitHasFlags2000And4000(PLAYER));
        break;
    case 7:
        RunDrillLesson(kStrafeRight, g_Script->UnitHasFlag2000Only(PLAYER));
        break;
    case 12:
        RunDrillLesson(kKneel, g_Script->GruntIsKneeling(PLAYER));
        break;
    case 13:
        RunDrillLesson(kCrawl, g_Script->GruntIsCrawling(PLAYER));
        break;
    case 14:
        RunDrillLesson(kStand, g_Script->GruntIsStanding(PLAYER));
        break;
    case 9:
        // The walkers share the guard of the line, so they are activated once, on the first frame
        // of the step.
        if (!g_Speech.lineStarted)
        {
            g_Script->UnitActivate(WALKER_1);
            g_Script->UnitActivate(WALKER_2);
            SayLine(3493, INSTRUCTOR);
        }
        if (LineFinishedFor(500))
            ShowPrompt(0x88D09008, KEY_TURN);
        // The prompt shows half a second after the line, but turning counts only from five seconds
        // after it. The soldier must be turning at that time; an earlier turn is not remembered.
        if (LineFinishedFor(5000) &&
            (g_Script->GruntIsInActionGroupC(PLAYER) || g_Script->GruntIsInActionGroupD(PLAYER)))
        {
            g_Speech.lineStarted = 0;
            SetStep(15);
        }
        break;
    case 15:
        SimpleStep(3497, 0, 16);
        break;
    case 16:
        if (!g_Speech.lineStarted)
            SayLine(2561, INSTRUCTOR);
        // The doors on the way are held open in the same frame in which the instructor is sent
        // off, so his path is not blocked.
        if (LineFinishedFor(0))
        {
            StopFacing(INSTRUCTOR);
            HoldDoorOpen(DOOR_179);
            HoldDoorOpen(DOOR_231);
            HoldDoorOpen(DOOR_232);
            g_Script->GruntModeRun(INSTRUCTOR);
            WalkPath(19);
            HoldDoorOpen(DOOR_183);
            g_Speech.lineStarted = 0;
            SetStep(17);
        }
        break;
    case 17:
        ShowPrompt(TEXT_TO_COURSE);
        // The area comes back as a pointer but is compared as a name key, hence the cast to an
        // integer.
        if (reinterpret_cast<uintptr_t>(g_Script->GetPlayerUnitArea(0)) ==
            g_Script->GetNameKey("TM1_ACOURSE"))
            SetStep(18);
        break;
    case 18:
        if (In(REGION_COURSE_START))
        {
            // Asked only once the player is in the region, so the 60 second limit on the
            // instructor's walk starts at that moment and not when the step begins.
            if (InstructorArrived())
                SetStep(20);
        }
        else if (LineFinishedFor(1000))
            ShowPrompt(TEXT_TO_COURSE);
        break;
    case 20:
        FaceUnit(INSTRUCTOR, PLAYER);
        if (!g_Speech.lineStarted)
        {
            SayLine(2704, INSTRUCTOR);
            g_Drill.stepDone = 0;
            SetStep(21);
        }
        break;
    case 21:
        if (LineFinishedFor(0))
        {
            // The step passes here twice. When the instructor's line ends, the soldier answers and
            // stepDone goes up; when the answer ends, the course moves on.
            if (!g_Drill.stepDone)
            {
                Line(754, PLAYER);
                g_Drill.stepDone = 1;
            }
            else
                SetStep(22);
        }
        break;
    case 22:
        ShowPrompt(0xD09025D0);
        if (LineFinishedFor(3000))
        {
            Line(2705);
            SetStep(23);
        }
        break;
    case 23:
        if (g_Script->IsInRegion(REGION_7) && LineFinishedFor(0))
        {
            HoldDoorOpen(DOOR_184);
            HoldDoorOpen(DOOR_185);
            g_Speech.lineStarted = 0;
            StopFacing(INSTRUCTOR);
            g_Script->GruntModeRun(INSTRUCTOR);
            WalkPath(23);
            // These doors were held open for the way in. The script call lets them close again,
            // and NoteDoorFlags keeps the training frame's own record in step with that.
            for (HLOID door : {DOOR_179, DOOR_231, DOOR_232})
            {
                g_Script->DoorEnableAutoClose(door);
                NoteDoorFlags(door, 0, 0x10);
            }
            SetStep(24);
        }
        break;
    case 24:
        if (In(REGION_0) && LineFinishedFor(1000))
        {
            Line(2706);
            AutoCloseDoor(DOOR_179);
            AutoCloseDoor(DOOR_231);
            AutoCloseDoor(DOOR_232);
            StopFacing(INSTRUCTOR);
            // Unit 219 and the three of kStanders are not used again after this point of the
            // course.
            for (HLOID unit : {219, 218, 216, 217})
                g_Script->UnitDeactivate(unit);
            WalkPath(27);
            SetStep(25);
        }
        break;
    case 25:
        // The usual form of an assault course step: at the goal, let the current line end and then
        // say the next one. Away from it, repeat the reminder after 30 seconds of silence. Saying
        // it starts the wait afresh.
        if (In(REGION_CRAWL_END))
        {
            if (LineFinishedFor(0))
            {
                Line(2707);
                SetStep(26);
            }
        }
        else if (LineFinishedFor(30000))
            Line(2706);
        break;
    case 26:
        if (In(REGION_1))
        {
            if (LineFinishedFor(0))
            {
                StopFacing(INSTRUCTOR);
                WalkPath(28);
                Line(2708);
                SetStep(27);
            }
        }
        else if (LineFinishedFor(30000))
            Line(2707);
        break;
    case 27:
        // Does not wait for the line before to end, unlike the steps around it, so a fast player
        // hears the next instruction at once.
        if (In(REGION_2))
        {
            Line(2709);
            SetStep(28);
        }
        else if (LineFinishedFor(30000))
            Line(2709);
        break;
    case 28:
        // Separate from the goal test below, so the vehicle sets off once when the player passes
        // its region, whatever line is being said. It is deactivated at its waypoint 109.
        if (!s.vehicleStarted && In(REGION_16))
        {
            s.vehicleStarted = 1;
            g_Script->UnitActivate(VEHICLE);
            g_Script->UnitSetStateFlag8(VEHICLE);
            g_Script->VehicleSetThrottle(VEHICLE, 1.0f);
        }
        if (In(REGION_3))
        {
            if (LineFinishedFor(0))
            {
                Line(2710);
                StopFacing(INSTRUCTOR);
                WalkPath(29);
                SetStep(29);
            }
        }
        else if (LineFinishedFor(30000))
            Line(2709);
        break;
    case 29:
        if (In(REGION_4))
            SetStep(30);
        else if (LineFinishedFor(30000))
            Line(2710);
        break;
    case 30:
        // The line is tested first, so the time limit for the instructor's walk begins only after
        // he has finished speaking.
        if (LineFinishedFor(0) && InstructorArrived())
        {
            Line(2711);
            SetStep(31);
        }
        break;
    case 31:
        if (LineFinishedFor(1000))
        {
            // 24 is 8 and 16 together. Bit 8 is the one DoorClosed sets on a door still ahead of
            // the soldier, so this call takes it back and opens the way on. Step 34 does the same
            // for DOOR_188.
            TrainingDoorSetFlags(DOOR_187, 0, 24);
            HoldDoorOpen(DOOR_233);
            HoldDoorOpen(DOOR_234);
            g_Speech.lineStarted = 0;
            SetStep(32);
        }
        break;
    case 32:
        if (InstructorArrived())
        {
            StopFacing(INSTRUCTOR);
            g_Script->GruntModeRun(INSTRUCTOR);
            WalkPath(31);
            g_Drill.stepDone = 0;
            SetStep(33);
        }
        break;
    case 33:
        // stepDone means here that the instructor has turned to the player. Step 32 lowers it
        // first, as a value left over would skip both the region and the walk.
        if (!g_Drill.stepDone && In(REGION_10) && InstructorArrived())
        {
            FaceUnit(INSTRUCTOR, PLAYER);
            g_Drill.stepDone = 1;
        }
        if (g_Drill.stepDone && LineFinishedFor(1000))
        {
            g_Speech.lineStarted = 0;
            g_Drill.stepDone = 0;
            SetStep(34);
        }
        break;
    case 34:
        if (!g_Speech.lineStarted)
            SayLine(2712, INSTRUCTOR);
        if (LineFinishedFor(0))
        {
            AutoCloseDoor(DOOR_187);
            AutoCloseDoor(DOOR_233);
            AutoCloseDoor(DOOR_234);
            TrainingDoorSetFlags(DOOR_188, 0, 24);
            StopFacing(INSTRUCTOR);
            WalkPath(41);
            SetStep(35);
        }
        break;
    case 35:
        // Passing through the region is enough: stepDone remembers it while the line is still
        // being said. It was lowered at the end of step 33.
        if (In(REGION_5))
        {
            AutoCloseDoor(DOOR_188);
            g_Drill.stepDone = 1;
        }
        if (g_Drill.stepDone && LineFinishedFor(1000))
        {
            g_Speech.lineStarted = 0;
            g_Drill.stepDone = 0;
            SetStep(36);
        }
        break;
    case 36:
        SimpleStep(2713, 1000, 37);
        break;
    case 37:
        // A player who already has all three weapons skips the second instructor's reminder.
        // Either way step 38 checks again and keeps prompting until none is missing.
        if (CarriesAllThree())
            SetStep(38);
        else if (In(REGION_6) && LineFinishedFor(1000))
        {
            Line(2688, SECOND_INSTRUCTOR);
            SetStep(38);
        }
        break;
    case 38:
        if (LineFinishedFor(1000))
        {
            if (CarriesAllThree())
            {
                AutoCloseDoor(DOOR_188);
                SetStep(39);
            }
            else
                ShowPrompt(0xD090E505, KEY_ACTION);
        }
        break;
    case 39:
        if (LineFinishedFor(1000))
        {
            g_Speech.lineStarted = 0;
            SetStep(40);
        }
        break;
    case 40:
        SimpleStep(2690, 1000, 41);
        break;
    case 41:
        if (LineFinishedFor(1000) && In(REGION_RANGE))
        {
            // If the first weapon is already in his hands, the line and the inventory are skipped
            // and step 42 passes straight through.
            if (!g_Script->GruntIsHoldingItem(PLAYER, WEAPON_196))
            {
                Line(2691);
                s.inventoryAllowed = 1;
            }
            // A crawling soldier is brought up to a kneel before standing is switched off for the
            // range.
            if (g_Script->GruntIsCrawling(PLAYER))
                g_Script->GruntModeKneel(PLAYER);
            g_Script->SetStandingEnabled(0);
            SetStep(42);
        }
        break;
    case 42:
        if (LineFinishedFor(1000))
        {
            if (g_Script->GruntIsHoldingItem(PLAYER, WEAPON_196))
            {
                s.inventoryAllowed = 0;
                g_Speech.lineStarted = 0;
                // Shots are counted whatever the weapon or step, so the count starts afresh here
                // for the three shots that step 43 wants.
                s.shotsFired = 0;
                SetStep(43);
            }
            else
                PromptInventory(0x3DBDA655);
        }
        break;
    case 43:
        if (!g_Speech.lineStarted)
            SayLine(2692, INSTRUCTOR);
        if (LineFinishedFor(1000))
        {
            // Firing is refused until the line has ended. The prompt then stays through zero, one
            // and two shots, and the third shot ends the step.
            s.fire196Allowed = 1;
            if (s.shotsFired < 3)
                ShowPrompt(0xD090E568, KEY_FIRE);
            else
            {
                g_Speech.lineStarted = 0;
                SetStep(44);
            }
        }
        break;
    case 44:
        SimpleStep(2693, 1000, 45);
        break;
    case 45:
        if (!g_Speech.lineStarted)
            SayLine(2694, INSTRUCTOR);
        if (LineFinishedFor(1000))
        {
            g_Speech.lineStarted = 0;
            g_Script->TargetSetRaised(AIM_TARGET_1, 1.0f);
            g_Script->TargetSetRaised(AIM_TARGET_2, 1.0f);
            SetStep(50);
        }
        break;
    case 50:
        if (!g_Speech.lineStarted)
            SayLine(2695, INSTRUCTOR);
        if (LineFinishedFor(1000))
        {
            if (g_Script->IsPlayerInHeadCam())
            {
                g_Speech.lineStarted = 0;
                SetStep(51);
            }
            else
                ShowPrompt(0xD090E533, KEY_HEAD_TOGGLE);
        }
        break;
    case 51:
        if (LineFinishedFor(1000))
        {
            Line(2696);
            g_Drill.stepDone = 0;
            SetStep(52);
        }
        break;
    case 52:
        if (g_Script->IsPlayerInHeadCam())
        {
            // Aiming is noted even while the line is still being said, and it stays noted if he
            // looks away before the line ends.
            const HLOID aimed = g_Script->GetPlayerAimedObject(0);
            if (aimed == AIM_TARGET_1 || aimed == AIM_TARGET_2)
                g_Drill.stepDone = 1;
        }
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                Line(2697);
                g_Drill.stepDone = 0;
                SetStep(53);
            }
            else
                ShowPrompt(0xD090E5E8, KEY_HEAD_YAW_AXIS);
        }
        break;
    case 53:
        // TargetHit fills in the two flags, in either order and also during the line. Both targets
        // have to be hit before the step can end.
        if (s.aim133Hit && s.aim134Hit)
            g_Drill.stepDone = 1;
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                Line(2736);
                g_Drill.stepDone = 0;
                SetStep(54);
            }
            else
                ShowPrompt(0xD090E55E, KEY_FIRE);
        }
        break;
    case 54:
        if (LineFinishedFor(500))
        {
            g_Speech.lineStarted = 0;
            SetStep(55);
        }
        break;
    case 55:
        SimpleStep(3041, 200, 56);
        break;
    case 56:
        if (!g_Speech.lineStarted)
            SayLine(3042, INSTRUCTOR);
        if (LineFinishedFor(0))
        {
            StartRun(s_runA, RUN_A_COUNT);
            // Lines from here on belong to section 1, the one under which LevelInitAssets
            // registers the speech files from 31 up.
            g_Script->SetSpeechSection(1);
            SetStep(57);
        }
        break;
    case 57:
        // The windows are moved on before they are tested, so the run can be scored in the same
        // frame in which the last one closes.
        StepTargetWindows(s_runA, RUN_A_COUNT);
        if (AllTargetWindowsClosed(s_runA, RUN_A_COUNT))
        {
            ScoreRun(RUN_A_COUNT, 4, 2737, 2738, 2739);
            SetStep(58);
        }
        break;
    case 58:
        if (LineFinishedFor(1000))
        {
            Line(2740);
            s.inventoryAllowed = 1;
            SetStep(59);
        }
        break;
    case 59:
        if (LineFinishedFor(1000))
        {
            if (g_Script->GruntIsHoldingItem(PLAYER, WEAPON_195))
            {
                Line(2741);
                SetStep(60);
            }
            else
                PromptInventory(0x3DBDA60E);
        }
        break;
    case 60:
        if (LineFinishedFor(1000))
        {
            g_Speech.lineStarted = 0;
            s.fireModeAllowed = 1;
            SetStep(61);
        }
        break;
    case 61:
        if (s.fireModeChanges >= 4)
        {
            g_Drill.stepDone = 0;
            SetStep(62);
        }
        else if (LineFinishedFor(1000))
        {
            ShowPrompt(0xD090E51E, KEY_INVENTORY, KEY_FIRE);
            s.fireModeAllowed = 1;
        }
        break;
    case 62:
        if (!g_Speech.lineStarted)
        {
            SayLine(2742, INSTRUCTOR);
            s.fireModeAllowed = 1;
        }
        // As soon as the weapon reaches mode 2, both the inventory and the mode switch are locked,
        // so the player cannot leave that mode before the second run begins.
        if (!g_Drill.stepDone && g_Script->IsPlayerWeaponInMode2())
        {
            s.inventoryAllowed = 0;
            s.fireModeAllowed = 0;
            g_Drill.stepDone = 1;
        }
        if (g_Drill.stepDone)
        {
            if (LineFinishedFor(2000))
            {
                Line(2743);
                g_Drill.stepDone = 0;
                SetStep(63);
            }
        }
        else if (LineFinishedFor(1000))
        {
            ShowPrompt(0xD090E51E, KEY_INVENTORY, KEY_FIRE);
            s.fireModeAllowed = 1;
        }
        break;
    case 63:
        if (LineFinishedFor(1000))
        {
            StartRun(s_runB, RUN_B_COUNT);
            SetStep(64);
        }
        break;
    case 64:
        StepTargetWindows(s_runB, RUN_B_COUNT);
        if (AllTargetWindowsClosed(s_runB, RUN_B_COUNT) && LineFinishedFor(1000))
        {
            ScoreRun(RUN_B_COUNT, 4, 2744, 2745, 2720);
            SetStep(65);
        }
        break;
    case 65:
        if (LineFinishedFor(1000))
        {
            s.inventoryAllowed = 1;
            Line(2721);
            SetStep(66);
        }
        break;
    case 66:
        if (LineFinishedFor(1000))
        {
            if (g_Script->GruntIsHoldingItem(PLAYER, WEAPON_194))
            {
                s.inventoryAllowed = 0;
                Line(2722);
                SetStep(67);
            }
            else
                PromptInventory(0x3DBDA64E);
        }
        break;
    case 67:
        if (LineFinishedFor(1000))
        {
            if (g_Script->IsPlayerInHeadCam())
            {
                Line(2723);
                SetStep(68);
            }
            else
                ShowPrompt(0xD090E533, KEY_HEAD_TOGGLE);
        }
        break;
    case 68:
        if (LineFinishedFor(1000))
        {
            // Zoom changes are counted only during this step, so zooming earlier gains nothing.
            // The prompt stays until the third change.
            if (s.zoomChanges < 3)
                ShowPrompt(0x53DE12CC, KEY_HEAD_ZOOM_IN, KEY_HEAD_ZOOM_OUT);
            else
            {
                g_Speech.lineStarted = 0;
                SetStep(69);
            }
        }
        break;
    case 69:
        if (!g_Speech.lineStarted)
            SayLine(2724, INSTRUCTOR);
        if (LineFinishedFor(1000))
        {
            Line(2725);
            SetStep(70);
        }
        break;
    case 70:
        if (LineFinishedFor(1000))
        {
            StartRun(s_runC, RUN_C_COUNT);
            SetStep(71);
        }
        break;
    case 71:
        StepTargetWindows(s_runC, RUN_C_COUNT);
        if (AllTargetWindowsClosed(s_runC, RUN_C_COUNT))
        {
            ScoreRun(RUN_C_COUNT, 3, 2726, 2727, 2728);
            SetStep(72);
        }
        break;
    case 72:
        if (LineFinishedFor(1000))
        {
            Line(s.scoreTotal == EVERY_TARGET ? 2729
                 : s.scoreTotal >= 15         ? 2640
                 : s.scoreTotal >= 11         ? 2641
                                              : 2642);
            SetStep(73);
        }
        break;
    case 73:
        // Waits for the closing words before the mission ends, as the ending would otherwise come
        // on top of them.
        if (LineFinishedFor(1000) && !s.ended)
        {
            s.ended = 1;
            g_Speech.lineStarted = 0;
            LevelMissionComplete(0, 0, nullptr, 0);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Events.

void UnitKilled(const EventUnitKilledArgs& killed)
{
    // Comes before the test for a course already failed, so the gunners stop when the player dies
    // even in that case. StopCrawlFire lowers the flag, so a repeated event does not push the
    // death line back.
    if (killed.unit == PLAYER && s.fireZoneActive)
    {
        StopCrawlFire();
        s.deathLineAt = Now() + DEATH_LINE_DELAY;
    }
    // The first kill decides the time of the failure; later ones must not move failAt further
    // away.
    if (g_Drill.drillStep == STEP_FAILED)
        return;
    // A round of the crawl-area gunners that strays into someone else fails
    // no one's course: the lesson's live fire is for the player alone.
    if (killed.unit != PLAYER && (killed.killer == GUNNER_1 || killed.killer == GUNNER_2))
        return;
    SetStep(STEP_FAILED);
    s.failAt = Now() + FAIL_DELAY;
}

void InstructorReachedWaypoint(int32_t waypoint)
{
    switch (waypoint)
    {
    case 20:
        s.teleportPending = 1;
        break;
    case 22:
        // The door is shut behind the instructor once he is through, and he then turns to wait for
        // the player.
        CloseDoor(DOOR_183);
        FaceUnit(INSTRUCTOR, PLAYER);
        break;
    case 30:
    case 44:
    case 47:
    case 48:
    case 49:
        FaceUnit(INSTRUCTOR, PLAYER);
        break;
    case 31:
        g_Script->DoorSetOpen(DOOR_186, 1.0f);
        break;
    case 55:
        CloseDoor(DOOR_186);
        break;
    default:
        break;
    }
}

// Compares the door's place with the soldier's along z. A door at 50 with the soldier at 40 is
// ahead of him and gets flag 8 when it closes; with the soldier at 60 it is behind him.
void DoorClosed(HLOID door)
{
    const float doorZ = g_Script->UnitGetPosition(door).z;
    const float soldierZ = g_Script->UnitGetPosition(PLAYER).z;
    if (door == DOOR_187 || door == DOOR_188)
    {
        if (doorZ > soldierZ)
        {
            TrainingDoorSetFlags(door, 8, 0);
            ReleaseDoor(door);
        }
        return;
    }
    // The steps and the instructor's waypoints open and close these doors themselves. The test is
    // a range, so it relies on the ids 181 to 186 lying together.
    if (door >= DOOR_181 && door <= DOOR_186)
        return;
    if (doorZ > soldierZ)
        TrainingDoorSetFlags(door, 8, 0);
    else if (!g_Script->DoorIsSliding(door))
    {
        // A hinged door that shuts behind the soldier is opened again and held, and the noted
        // flags are changed to match the door's new state.
        g_Script->DoorOpenAndHold(door);
        NoteDoorFlags(door, 0x10, 0x8);
    }
}

void TargetHit(const EventObjectHitArgs& hit)
{
    const int32_t step = g_Drill.drillStep;
    // Hits before the aiming step are ignored, so nothing shot earlier in the course can count for
    // the lesson.
    if (step < 53)
        return;
    if (step == 53)
    {
        if (hit.object == AIM_TARGET_1 || hit.object == AIM_TARGET_2)
        {
            g_Script->TargetSetRaised(hit.object, 0.0f);
            ScoreHitFeedback(hit.object);
            (hit.object == AIM_TARGET_1 ? s.aim133Hit : s.aim134Hit) = 1;
        }
        return;
    }
    // Each timed run has its own step and table. In any other step there is no table, and the
    // target is just lowered without a score.
    TargetWindow* table = step == 57 ? s_runA : step == 64 ? s_runB : step == 71 ? s_runC : nullptr;
    const int32_t count = step == 57 ? RUN_A_COUNT : step == 64 ? RUN_B_COUNT : RUN_C_COUNT;
    if (!table)
    {
        g_Script->TargetSetRaised(hit.object, 0.0f);
        if (g_Script->AreDebugKeysActive())
            g_Script->DebugPrint("Script warning: target shot when not in target section!");
        return;
    }
    // The table decides whether the hit counts, which keeps a target outside its window from
    // scoring.
    if (!HitTargetWindows(table, count, hit.object))
        return;
    // Tested after the table, so a civilian target hit in its window gives only the sound and adds
    // nothing to the run.
    if (g_Script->UnitIsCivilian(hit.object))
    {
        PlaySoundAtUnit(SOUND_CIVILIAN_HIT, hit.object);
        return;
    }
    ++g_RunHits;
    ScoreHitFeedback(hit.object);
}

// Returns 1 to allow the choice. Where a step waits for one weapon, only that weapon passes: 196
// in step 42, 195 in steps 59 to 62 and 194 in step 66.
int32_t SelectItem(HLOID chosen)
{
    if (!s.inventoryAllowed)
        return 0;
    const int32_t step = g_Drill.drillStep;
    if (step == 42)
        return chosen == WEAPON_196;
    if (step >= 59 && step <= 62)
        return chosen == WEAPON_195;
    if (step == 66)
        return chosen == WEAPON_194;
    return 1;
}

// Refuses by default. Apart from the two gunners the answer depends on the weapon and the step, so
// between the shooting steps the player's trigger does nothing. A new shooting step has to be
// entered here.
int32_t MayFire(HLOID unit, HLOID weapon)
{
    if (unit == GUNNER_1 || unit == GUNNER_2)
        return 1;
    const int32_t step = g_Drill.drillStep;
    if (weapon == WEAPON_196)
        return (step == 43 || step == 53 || step == 57) && s.fire196Allowed;
    if (weapon == WEAPON_195)
        return step == 64;
    if (weapon == WEAPON_194)
        return step == 71;
    return 0;
}

void Landed(const EventUnitLandedArgs& landed)
{
    const int32_t step = g_Drill.drillStep;
    // Reacts to a hard landing by the wall during the assault course, steps 20 to 29. It changes
    // no step, but its line restarts the wait for the steps' 30 second reminders.
    if (landed.unit != PLAYER || landed.impact < 100.0f || !In(REGION_WALL) || step < 20 || step > 29)
        return;
    if (LineFinishedFor(0))
        Line(2337);
    if (g_Script->AreDebugKeysActive())
        g_Script->DebugPrint("Get back up there!");
}
} // namespace

const LevelDescription g_LevelDescription = {0, 11, nullptr, 0};

void LevelInitAssets()
{
    // Cleared first: the bank handle loaded below is kept.
    s = Drillon01State{};
    TrainingClearState(SpeechLimits{2000, 20000});
    // The tables are statics and keep the marks of an earlier play, so they are reset here as well
    // as before each run.
    ResetTargetWindows(s_runA, RUN_A_COUNT);
    ResetTargetWindows(s_runB, RUN_B_COUNT);
    ResetTargetWindows(s_runC, RUN_C_COUNT);
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnimsTR();
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_1", "pushups.prs");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->LoadStringTable("T01Strs.loc");
    g_Script->SetMissionTextId(int32_t(0x72F31057), 0);
    g_Script->SetMissionTextId(int32_t(0x72F33DEC), 1);
    g_Script->SetMissionTextId(int32_t(0x0E86A524), 2);
    g_Script->LoadEnvironment("Drillon01.env");
    char name[32];
    // Files 1 to 30 go to section 0 and 31 to 52 to section 1. The extra 14a is registered right
    // behind 14, which keeps the files in spoken order.
    for (int32_t n = 1; n <= 52; ++n)
    {
        std::snprintf(name, sizeof(name), "Tm01_%03d.psf", int(n));
        g_Script->RegisterSpeechFile(name, n <= 30 ? 0 : 1);
        if (n == 14)
            g_Script->RegisterSpeechFile("Tm01_014a.psf", 0);
    }
    TrainingLoadBank("Drillon01.sbk");
}

void LevelInitStartValues()
{
    // Runs before the first step, so the doors that are held open later all start from the same
    // state.
    for (HLOID door : kReleasedAtStart)
        ReleaseDoor(door);
    g_Script->SetSpeedOfDay(0.0f);
}

void LevelOneTimeStart()
{
    g_Script->DisableLensFlares();
    g_Script->UnfreezeAllUnits();
    g_Script->ClearSideRelation(0, 2);
    g_Script->ClearSideRelation(2, 0);
    g_Script->SetSideIgnoreDistractions(2, 1);
    // The weapons are filled while they still lie on the course, before the player picks them up.
    for (HLOID weapon : {WEAPON_196, WEAPON_195, WEAPON_194})
        g_Script->WeaponAddMagazines(weapon, 10, 1);
    g_Script->WeaponClearOtherModeAmmo(WEAPON_195);
    g_Script->GruntSetExperienceLevel(PLAYER, 3);
    // He must start with nothing, or CarriesAllThree could be true before the pick-up lesson.
    g_Script->GruntEmptyInventory(PLAYER);
    // Gives step 0 an end time to wait for, although no line has been spoken.
    SetLineDoneAt(Now() + 3000);
    g_Script->RemoveSpineConnectors(PLAYER);
    g_Script->RemoveHatConnector(PLAYER);
    FaceUnit(INSTRUCTOR, PLAYER);
    FaceUnit(SECOND_INSTRUCTOR, PLAYER);
    g_Script->SetPauseAllowed(1);
    for (HLOID unit : kStanders)
        g_Script->GruntModeRun(unit);
    g_Script->UnitSetPositionRotation(219, WAYPOINT_VEHICLE_START);
    g_Script->UnitSetWaypointPath(219, -1);
    g_Script->UnitSetBehaviour(219, 1);
    g_Script->GruntApplyRulePair(219, 1, 1);
}

void LevelSetupWorld() {}

void LevelAfterStateLoaded() {}

void LevelFrameLogic()
{
    // Comes first because the steps below ask how long the current line has been over and need
    // this frame's answer.
    UpdateSpeechTracker();
    // While the player is learning to switch the fire mode, from the end of step 60 until step 62
    // sees mode 2, the ammunition is left as it is.
    if (s.fireModeAllowed != 1)
        for (HLOID weapon : kToppedUp)
            if (g_Script->VehicleIsEmptyOfAmmo(weapon))
                g_Script->WeaponAddMagazines(weapon, 10, 1);
    // Tests for step 30 or later and not for 30 itself, as the course may have moved on before the
    // region is reached. The latch makes it happen once.
    if (!s.doorsOpenedAt30 && g_Drill.drillStep >= 30 && g_Script->IsInRegion(REGION_DOORS_181))
    {
        s.doorsOpenedAt30 = 1;
        HoldDoorOpen(DOOR_182);
        HoldDoorOpen(DOOR_181);
    }
    if (s.teleportPending)
    {
        s.teleportPending = 0;
        g_Script->UnitSetPosition(INSTRUCTOR, WAYPOINT_TELEPORT);
        g_Script->UnitSetWaypointPath(INSTRUCTOR, PATH_AFTER_TELEPORT);
    }
    PlayDelayedHitSound();
    if (!s.runnersStarted && g_Script->IsInRegion(REGION_RUNNERS))
    {
        s.runnersStarted = 1;
        for (HLOID runner : kRunners)
        {
            g_Script->UnitActivate(runner);
            g_Script->GruntModeRun(runner);
        }
    }
    CrawlFire();
    Step();
    DoorPrompts();
    // Comes last so that doors which Step has just held open or let go are handled in the same
    // frame.
    KeepHeldDoorsOpen(PLAYER);
}

// Query events get their answer written into the argument block, while the return value is a
// separate matter. Events not listed here go on to TrainingCommonEvent.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        UnitKilled(*reinterpret_cast<const EventUnitKilledArgs*>(args));
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        const auto* reached = reinterpret_cast<const EventUnitReachedWaypointArgs*>(args);
        // Only the instructor's waypoints drive the course. The runners and the vehicle are merely
        // taken out of play at the end of their way, at waypoints 89 and 109.
        if (reached->unit == INSTRUCTOR)
            InstructorReachedWaypoint(reached->waypoint);
        else if ((reached->waypoint == 89 &&
                  (reached->unit == 222 || reached->unit == 223 || reached->unit == 224 ||
                   reached->unit == 229 || reached->unit == 230)) ||
                 (reached->unit == VEHICLE && reached->waypoint == 109))
            g_Script->UnitDeactivate(reached->unit);
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
    {
        const HLOID unit = reinterpret_cast<const EventUnitWaypointsEndedArgs*>(args)->unit;
        if (unit == WALKER_1 || unit == WALKER_2)
            g_Script->UnitDeactivate(unit);
        return 1;
    }
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_DOOR_STATE:
    {
        const auto* door = reinterpret_cast<const EventDoorStateArgs*>(args);
        if (door->state == 3)
            DoorClosed(door->door);
        return 1;
    }
    case EVENT_OBJECT_HIT:
        TargetHit(*reinterpret_cast<const EventObjectHitArgs*>(args));
        return 1;
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_RADIO_COUNT:
    case EVENT_QUERY_CREW_ANIMATIONS:
        return AnswerQuery(code, args, 0);
    case EVENT_QUERY_SELECT_ITEM:
    {
        auto* select = reinterpret_cast<EventQuerySelectItemArgs*>(args);
        select->answer = SelectItem(select->chosen);
        return 1;
    }
    case EVENT_WEAPON_FIRED:
        // The gunners over the crawl area fire all the time: only the
        // player's own shots count.
        if (reinterpret_cast<const EventWeaponFiredArgs*>(args)->shooter == PLAYER)
            ++s.shotsFired;
        return 1;
    case EVENT_TARGET_CYCLED_UP:
    case EVENT_TARGET_CYCLED_DOWN:
        return 1;
    case EVENT_FIRE_MODE_CHANGED:
        // Counts the switches that step 61 wants, four in all; switching in other steps adds
        // nothing.
        if (g_Drill.drillStep == 60 || g_Drill.drillStep == 61)
            ++s.fireModeChanges;
        return 1;
    case EVENT_ZOOM_CHANGED:
        if (g_Drill.drillStep == 68)
            ++s.zoomChanges;
        return 1;
    case EVENT_QUERY_FIRE:
    {
        auto* fire = reinterpret_cast<EventQueryFireArgs*>(args);
        fire->answer = MayFire(fire->unit, fire->weapon);
        return 1;
    }
    case EVENT_QUERY_FIRE_MODE:
    {
        auto* mode = reinterpret_cast<EventQueryFireModeArgs*>(args);
        const HLOID held = mode->inHand;
        // The three comparisons together form the condition: a course weapon in hand follows
        // fireModeAllowed, and anything else may always switch.
        mode->answer = held == WEAPON_194 || held == WEAPON_195 || held == WEAPON_196 ? s.fireModeAllowed : 1;
        return 1;
    }
    case EVENT_QUERY_INVENTORY_MENU:
        return AnswerQuery(code, args, s.inventoryAllowed);
    case EVENT_UNIT_LANDED:
        Landed(*reinterpret_cast<const EventUnitLandedArgs*>(args));
        return 1;
    case EVENT_QUERY_USE:
    {
        auto* use = reinterpret_cast<EventQueryUseArgs*>(args);
        // Doors 187 and 188 are the two the player opens himself. Use by anyone else, or of any
        // other use point, is refused.
        use->answer = use->unit == PLAYER && (use->usePoint == DOOR_187 || use->usePoint == DOOR_188);
        return 1;
    }
    default:
        return TrainingCommonEvent(code, args);
    }
}
