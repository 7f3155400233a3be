// The night and squad command course: the floodlights go out for a lesson in
// night vision and a first shot in the dark; then the player's soldier takes
// two squad members and learns the squad orders one at a time, each unlocked
// through the orders query; after a medi-kit lesson a third member joins and
// the squad shoots two runs on the range and a scored final run, with one
// retry when the score is too low.

#include "TrainingFrame.h"

#include <cstdio>

namespace
{
enum : HLOID
{
    PLAYER = 121,
    SQUAD_122 = 122,
    SQUAD_123 = 123,
    SQUAD_124 = 124,
    INSTRUCTOR_1 = 110,
    INSTRUCTOR_2 = 111,
    VEHICLE = 2,
    ITEM_129 = 129,
    GOGGLES = 130,
    NIGHT_WEAPON = 131,
    WEAPON_112 = 112,
    WEAPON_113 = 113,
    WEAPON_114 = 114,
    WEAPON_115 = 115,
    DOOR_96 = 96,
    DOOR_97 = 97,
    DOOR_116 = 116,
    DOOR_117 = 117,
    DOOR_120 = 120,
};

// The player is listed too, so code that must pass over the soldier under control checks for him,
// as ResetSquadTimers does. From step 71 that soldier may be any of the four.
const HLOID kSquad[] = {PLAYER, SQUAD_124, SQUAD_123, SQUAD_122};
// Step 1 deactivates these once the player has reached REGION_NIGHT.
const HLOID kLeftAtStart[] = {INSTRUCTOR_1, 95, 94, 92, 93, 1, 104};

enum : int32_t
{
    REGION_SQUAD_AREA = 0,
    REGION_MEDIC = 1,
    REGION_ORDERS = 2,
    REGION_LEADER = 3,
    REGION_RANGE = 4,
    REGION_START = 9,
    REGION_RANGE_DOOR = 11,
    REGION_NIGHT = 13,
};

// This sits above the course's own step numbers, so an open-ended test such as drillStep >= 71 is
// true after a failure as well. Instructor() excludes it by name for that reason.
constexpr int32_t STEP_FAILED = 82;
constexpr int32_t FAIL_DELAY = 3000;
constexpr int32_t LEADER_WAIT = 3000;
constexpr int32_t SQUAD_PATH_LIMIT = 60000;
// Lower values mean a higher aim: -35 passes the test, -20 does not. Step 7 waits for this value
// and MayFire checks it again at the moment of the shot.
constexpr float NIGHT_SHOT_AIM = -30.0f;
// Both delays count from the moment the first light group switched, not from the group before, so
// the groups go at 0, 500 and 1000 ms.
constexpr int32_t LIGHTS_DELAY_B = 500;
constexpr int32_t LIGHTS_DELAY_C = 1000;
constexpr int32_t SOUND_LIGHTS_ON = 2190;
constexpr int32_t SOUND_LIGHTS_OFF = 2086;
// The night shot's prompts: the aim raised through the sights, the shot.
constexpr uint32_t PROMPT_RAISE_AIM = 0x0E00E8A3;
constexpr uint32_t PROMPT_NIGHT_SHOT = 0x0E00E8A4;
// The way from the field to the range.
constexpr uint32_t PROMPT_RANGE_DOORS = 0x88BD26A5;

// These bits form the answer to the orders query. ListOrders uses the bit position as its index
// into the names, so a changed value here needs the matching change there.
enum : int32_t
{
    ORDERS_ALL_FOLLOW = 0x01,
    ORDERS_ALL_HOLD = 0x02,
    ORDERS_FOLLOW = 0x04,
    ORDERS_HOLD = 0x08,
    ORDERS_ADVANCE = 0x10,
    ORDERS_GO = 0x20,
};

// LevelInitAssets resets the whole struct. In the time fields leaderWaitAt, pathWaitUntil,
// firstShotAt and failAt, zero means that the clock is not running.
struct Drillon03State
{
    // Steps replace this mask and do not add to it, so an order stays open through later steps
    // until one of them writes a new value or 0.
    int32_t allowedOrders;
    int32_t lightsOut;
    // This holds the groups that are lit now, while lightsOut holds what the lesson wants.
    // Floodlights works the difference off over several frames.
    int32_t lightMask;
    int32_t lightSwitchAt;
    // Shots are counted in any step, so step 7 zeroes the count before the night shot is allowed.
    int32_t shots;
    int32_t firstShotAt;
    int32_t leaderWaitAt;
    int32_t waitUntil;
    int32_t verdictAt;
    int32_t retryUsed;
    // The two arrival flags are set when a path ends at step 66 or later, and step 45 clears them
    // just before that walk.
    int32_t squad122Arrived;
    int32_t squad123Arrived;
    int32_t vehicleStarted;
    int32_t failAt;
    // This latches the loss of SQUAD_123, so that the failure is raised once and failAt is not
    // pushed on in each frame.
    int32_t squadLost;
    int32_t runScore;
    int32_t speechSectionSet;
    int32_t pathWaitUntil;
    // Completion and failure share this latch, so whichever comes first is the one reported, and
    // it is reported once.
    int32_t ended;
};
Drillon03State s;

// The floodlight groups: lights, emitters and the two waypoints their sounds
// come from.
struct LightGroup
{
    int32_t bit;
    int32_t lights[2];
    int32_t emitters[4];
    // Only this many entries of emitters are used. The zeros of the second group are padding and
    // must not be read as ids.
    int32_t emitterCount;
    int32_t waypoints[2];
};
// The order is the switching order. Floodlights takes its time stamp from the first entry and
// pairs the others with its delays by index.
const LightGroup kLightGroups[] = {
    {1, {35, 36}, {6, 7, 4, 5}, 4, {44, 45}},
    {2, {33, 31}, {0, 0, 0, 0}, 0, {46, 47}},
    {4, {29, 30}, {13, 3, 1, 2}, 4, {49, 48}},
};
constexpr int32_t ALL_LIGHTS = 7;

TargetWindow s_run1[20];
TargetWindow s_run2[67];
const HLOID kRun1Targets[20] = {26, 25, 27, 20, 21, 22, 44, 42, 45, 74,
                                67, 66, 65, 64, 63, 68, 69, 70, 71, 72};
const HLOID kRun2Targets[67] = {26, 25, 27, 20, 21, 22, 44, 42, 45, 74, 67, 66, 65, 64, 63, 68, 69,
                                70, 71, 72, 73, 35, 33, 34, 91, 90, 89, 88, 83, 84, 85, 86, 87, 77,
                                78, 79, 80, 82, 23, 24, 59, 54, 60, 53, 29, 55, 56, 57, 58, 48, 50,
                                49, 39, 40, 47, 46, 31, 30, 36, 37, 81, 76, 75, 62, 61, 52, 51};
// The counts must equal the lengths of the target lists and window tables above, since the loops
// and the window calls rely on them for their bounds.
constexpr int32_t RUN_1_COUNT = 20;
constexpr int32_t RUN_2_COUNT = 67;

void BuildRuns()
{
    for (int32_t i = 0; i < RUN_1_COUNT; ++i)
        s_run1[i] = TargetWindow{kRun1Targets[i], WINDOW_WAITING, 0, 0, 60000};
    // Run 1 gives its targets the same values, 0 and 60000. Run 2 staggers the fourth value by a
    // second for each entry, from 1000 for the first target to 67000 for the last, and has 5000 as
    // the fifth throughout.
    for (int32_t i = 0; i < RUN_2_COUNT; ++i)
        s_run2[i] = TargetWindow{kRun2Targets[i], WINDOW_WAITING, 0, (i + 1) * 1000, 5000};
}

// Leaving the lesson's region sends the course to a detour pair.
struct Detour
{
    // A row joins three steps: the lesson itself, "first" when the player has just left the
    // region, and "second" once the reminder line has been spoken. The two detour numbers must not
    // be used by any other step or row.
    int32_t step;
    int32_t region;
    int32_t first;
    int32_t second;
    int32_t line;
    uint32_t message;
    // Set this only where the lesson grants its orders again while it runs. Step 17 does so
    // through PromptOrders. Step 23 gets its order once, from step 20, and would be left without
    // it after a detour.
    int32_t ordersOffOnLeaving;
    // This is for lessons that use LeaderTestWithWait. With a deadline of 13000 left over from
    // before the detour, a return at 15000 would pass at once without a fresh three seconds.
    int32_t clearLeaderWaitOnReturn;
};
const Detour kDetours[] = {
    {14, REGION_LEADER, 15, 16, 3670, 0x88BD2689, 0, 0}, {17, REGION_LEADER, 18, 19, 1444, 0x88BD2689, 1, 1},
    {20, REGION_LEADER, 21, 22, 1444, 0x88BD2689, 0, 0}, {23, REGION_LEADER, 24, 25, 1444, 0x88BD2689, 0, 1},
    {27, REGION_ORDERS, 31, 37, 1444, 0xBC6DD21D, 0, 0}, {28, REGION_ORDERS, 32, 38, 1444, 0xBC6DD21D, 0, 0},
    {30, REGION_ORDERS, 33, 39, 1444, 0xBC6DD21D, 0, 0}, {43, REGION_ORDERS, 34, 40, 1444, 0xBC6DD21D, 0, 0},
    {44, REGION_ORDERS, 35, 41, 1444, 0xBC6DD21D, 0, 0}, {64, REGION_MEDIC, 55, 56, 1444, 0xBD263FED, 0, 0},
    {65, REGION_MEDIC, 57, 58, 1444, 0xBD263FED, 0, 0},
};

// ---------------------------------------------------------------------------

HLOID Instructor()
{
    // The choice follows the current step, so a Say placed before SetStep is spoken by the
    // instructor of the step being left.
    return g_Drill.drillStep >= 67 && g_Drill.drillStep != STEP_FAILED ? INSTRUCTOR_2 : INSTRUCTOR_1;
}

// The instructor of the moment unless another speaker is named.
void Say(int32_t line, HLOID speaker = HLOID_NONE)
{
    SayLine(line, speaker == HLOID_NONE ? Instructor() : speaker);
}

// Entering a step clears the latch and the two waits that are armed inside a step. waitUntil,
// verdictAt and allowedOrders are left alone, which is why steps 28 and 78 can set their time
// before calling this.
void SetStep(int32_t step)
{
    g_Drill.drillStep = step;
    g_Drill.stepDone = 0;
    s.leaderWaitAt = 0;
    s.pathWaitUntil = 0;
}

int32_t PlayerIn(int32_t region)
{
    return g_Script->UnitIsInRegion(PLAYER, region);
}

HLOID Controlled()
{
    return g_Script->GetPlayerUnit(0);
}

void StampControlled()
{
    g_Script->GruntStampTime(Controlled());
}

// The soldier under control is skipped because the range steps stamp his time through
// StampControlled. Step 79 resets him separately.
void ResetSquadTimers()
{
    const HLOID controlled = Controlled();
    for (HLOID unit : kSquad)
        if (unit != controlled)
            g_Script->GruntResetTimer(unit);
}

float AimPitch()
{
    float aim[3] = {0.0f, 0.0f, 0.0f};
    g_Script->GruntGetAimDirection(aim, PLAYER);
    return aim[0];
}

int32_t HasNightVision()
{
    return g_Script->UnitHasNightVision(PLAYER);
}

void WalkPath(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

// The condition must hold for three seconds running.
void LeaderTestWithWait(int32_t holds)
{
    // Once met, the condition may lapse again without undoing the step, because the result is
    // latched in stepDone.
    if (g_Drill.stepDone)
        return;
    if (!holds)
    {
        s.leaderWaitAt = 0;
        return;
    }
    // The first good frame sets the deadline. If the test holds from 10000, the deadline is 13000;
    // a lapse at 12000 clears it, and a new start at 12100 moves it to 15100.
    if (!s.leaderWaitAt)
        s.leaderWaitAt = Now() + LEADER_WAIT;
    else if (TimeHasPassed(s.leaderWaitAt))
    {
        s.leaderWaitAt = 0;
        g_Drill.stepDone = 1;
    }
}

// With HLOID_NONE this asks whether neither of the two follows anyone, which is how the hold
// lessons recognise success.
int32_t BothLedBy(HLOID leader)
{
    return g_Script->UnitGetLeaderId(SQUAD_122) == leader && g_Script->UnitGetLeaderId(SQUAD_123) == leader;
}

void StartRun(TargetWindow* table, int32_t count)
{
    // The run clock is zeroed while the windows are reset and started last, so the run's times
    // count from a fresh table. The score starts again too, so the verdict rests on the latest run
    // alone.
    g_RunTimers[0] = 0;
    s.runScore = 0;
    ResetTargetWindows(table, count);
    g_RunTimers[0] = Now();
}

// ---------------------------------------------------------------------------
// Floodlights.

void SwitchGroup(const LightGroup& group, int32_t on)
{
    for (int32_t light : group.lights)
        on ? g_Script->SwitchOnLight(light) : g_Script->SwitchOffLight(light);
    // Both arms of a conditional must have the same type when one is void, so the result of
    // StopParticleEmitter is cast away.
    for (int32_t i = 0; i < group.emitterCount; ++i)
        on ? g_Script->TriggerParticleEmitter(group.emitters[i])
           : (void)g_Script->StopParticleEmitter(group.emitters[i]);
    for (int32_t waypoint : group.waypoints)
    {
        float at[3] = {0.0f, 0.0f, 0.0f};
        g_Script->GetWaypointPosition(at, waypoint);
        g_Script->PlayBankSoundAt(g_TrainingBank, on ? SOUND_LIGHTS_ON : SOUND_LIGHTS_OFF, at[0], at[1],
                                  at[2]);
    }
    // Recording the new state is what stops Floodlights from switching this group again, with its
    // sounds, in the next frame.
    s.lightMask = on ? (s.lightMask | group.bit) : (s.lightMask & ~group.bit);
}

// This runs every frame and moves the lights one group at a time towards what lightsOut asks for.
// If the lights are to go out at 10000, the first group goes at once, the second after 10500 and
// the third after 11000, and lightMask runs 7, 6, 4, 0.
void Floodlights()
{
    const int32_t wantOn = s.lightsOut ? 0 : 1;
    if (wantOn && s.lightMask == ALL_LIGHTS)
        return;
    const int32_t delays[] = {0, LIGHTS_DELAY_B, LIGHTS_DELAY_C};
    for (int32_t i = 0; i < 3; ++i)
    {
        const LightGroup& group = kLightGroups[i];
        const int32_t isOn = (s.lightMask & group.bit) != 0;
        if (isOn == wantOn)
            continue;
        if (i == 0)
        {
            // The first group goes without delay, and its time becomes the base for the other two.
            SwitchGroup(group, wantOn);
            s.lightSwitchAt = Now();
        }
        else if (TimeHasPassed(s.lightSwitchAt + delays[i]))
            SwitchGroup(group, wantOn);
        // One group a frame, in order.
        return;
    }
}

// ---------------------------------------------------------------------------
// Steps.

void PromptOrders(uint32_t text, int32_t key, int32_t orders)
{
    ShowPrompt(text, KEY_ORDER, key);
    // Prompt and permission come together, so the player can give the order from the moment he is
    // told about it. Steps call this every frame until the lesson is done.
    s.allowedOrders = orders;
}

// Detours: 1 when the step is one of a detour's, or the lesson was just left.
int32_t Detours()
{
    const int32_t step = g_Drill.drillStep;
    for (const Detour& detour : kDetours)
    {
        if (step == detour.step)
        {
            // Inside the region the lesson runs as usual, so 0 lets Step go on to its switch.
            if (PlayerIn(detour.region))
                return 0;
            if (detour.ordersOffOnLeaving)
                s.allowedOrders = 0;
            // The step is written directly and not through SetStep, so stepDone survives the
            // detour and a lesson already passed need not be repeated.
            g_Drill.drillStep = detour.first;
            ShowPrompt(detour.message);
            return 1;
        }
        if (step != detour.first && step != detour.second)
            continue;
        ShowPrompt(detour.message);
        if (PlayerIn(detour.region))
        {
            if (detour.clearLeaderWaitOnReturn)
                s.leaderWaitAt = 0;
            // The lesson resumes in the next frame, since 1 is still returned for this one.
            g_Drill.drillStep = detour.step;
        }
        else if (step == detour.first && LineFinishedFor(1000))
        {
            Say(detour.line);
            g_Drill.drillStep = detour.second;
        }
        return 1;
    }
    return 0;
}

// Most lessons share one pattern: a condition latches stepDone, LineFinishedFor holds the change
// back until the instructor is done, and a prompt shows meanwhile. Step numbers are labels, not an
// order: the course runs 0, 9, 10, 1 to 8, 11 to 14, 17, 20, 23, 26 to 30, 43, 44, 46, 48, 63 to
// 65, 45, and from 66 upwards. From 66 on the numbers do rise with the course, and comparisons
// elsewhere depend on that.
void Step()
{
    if (Detours())
        return;
    const int32_t step = g_Drill.drillStep;
    switch (step)
    {
    case 0:
        if (Now() > 3000 && PlayerIn(REGION_START))
        {
            Say(3665);
            SetStep(9);
        }
        break;
    case 9:
        // Here stepDone marks a stage, not a condition met: first the instructor's line must end,
        // then the player's reply is spoken, and the next line follows it.
        if (!g_Drill.stepDone)
        {
            if (LineFinishedFor(0))
            {
                g_Drill.stepDone = 1;
                Say(754, PLAYER);
            }
        }
        else if (LineFinishedFor(400))
        {
            Say(3666);
            SetStep(10);
        }
        break;
    case 10:
        if (LineFinishedFor(0))
        {
            // The opening lines are registered under section 5 and the next part of the course
            // under section 4. The change waits until the current line has ended.
            g_Script->SetSpeechSection(4);
            HoldDoorOpen(DOOR_120);
            HoldDoorOpen(DOOR_96);
            SetStep(1);
        }
        break;
    case 1:
        if (!g_Drill.stepDone && PlayerIn(REGION_NIGHT))
        {
            AutoCloseDoor(DOOR_120);
            AutoCloseDoor(DOOR_96);
            // The doors shut and the starting area is cleared once, behind the player. The latch
            // keeps this from being repeated while the line is still running.
            for (HLOID unit : kLeftAtStart)
                g_Script->UnitDeactivate(unit);
            g_Drill.stepDone = 1;
        }
        if (LineFinishedFor(500))
        {
            if (g_Drill.stepDone)
            {
                Say(1281);
                SetStep(2);
            }
            else
                ShowPrompt(0x88BD263F);
        }
        break;
    case 2:
        if (LineFinishedFor(1000))
        {
            Say(1282);
            SetStep(3);
        }
        break;
    case 3:
        if (LineFinishedFor(1000))
        {
            // This is only a request. Floodlights carries it out over the following frames.
            s.lightsOut = 1;
            Say(1283);
            SetStep(4);
        }
        break;
    case 4:
    case 5:
    case 6:
    {
        // Step 4 waits for night vision on, step 5 for it off again, and step 6 for the weapon in
        // hand. SelectItem and MaySwitchNightVision open the matching action for each of these
        // steps and must change along with them.
        const int32_t holds = step == 4   ? HasNightVision() == 1
                              : step == 5 ? HasNightVision() == 0
                                          : g_Script->GruntIsHoldingItem(PLAYER, NIGHT_WEAPON);
        if (holds)
            g_Drill.stepDone = 1;
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                Say(step == 4 ? 1284 : step == 5 ? 3681 : 3682);
                // This needs the steps 4 to 7 to stay consecutive.
                SetStep(step + 1);
            }
            else
                ShowPrompt(step == 4   ? 0x93E37D8E
                           : step == 5 ? 0xE43773BA
                                       : 0x0E00E840,
                           KEY_INVENTORY, KEY_INVENTORY);
        }
        break;
    }
    case 7:
        g_Script->GruntStampTime(PLAYER);
        // Raising the aim once is enough to pass, even if it drops again before the line ends.
        // MayFire therefore tests the aim anew for the shot itself.
        if (AimPitch() <= NIGHT_SHOT_AIM)
            g_Drill.stepDone = 1;
        // The lesson names the keys of the aim it waits for.
        if (!g_Drill.stepDone && LineFinishedFor(0))
            ShowPrompt(PROMPT_RAISE_AIM, KEY_HEAD_TOGGLE);
        if (g_Drill.stepDone && LineFinishedFor(500))
        {
            Say(3683);
            s.shots = 0;
            s.firstShotAt = 0;
            SetStep(8);
        }
        break;
    case 8:
        // The one shot, named until it goes.
        if (s.shots == 0 && LineFinishedFor(0))
            ShowPrompt(PROMPT_NIGHT_SHOT, KEY_FIRE);
        // The dark lasts 20 seconds after the first shot with NIGHT_WEAPON, so a shot at 90000
        // brings the lights back after 110000. The count alone is not enough, because it includes
        // other weapons.
        if (s.shots >= 1 && s.firstShotAt && TimeHasPassed(s.firstShotAt + 20000))
        {
            s.lightsOut = 0;
            // The goggles go, and with them the picture they gave.
            if (HasNightVision())
                g_Script->NightVisionOff();
            g_Script->GruntHolsterItem(PLAYER);
            g_Script->GruntTakeItemObject(PLAYER, NIGHT_WEAPON);
            g_Script->GruntTakeItemObject(PLAYER, GOGGLES);
            g_Script->GruntEmptyMediKit(PLAYER);
            SetStep(11);
        }
        break;
    case 11:
        if (LineFinishedFor(500))
        {
            Say(3667);
            SetStep(12);
        }
        break;
    case 12:
        if (LineFinishedFor(1000))
            SetStep(13);
        break;
    case 13:
        if (PlayerIn(REGION_LEADER))
            g_Drill.stepDone = 1;
        if (LineFinishedFor(500))
        {
            if (g_Drill.stepDone)
            {
                // The two join the player's side before SetupGameScreen is called. Step 68 keeps
                // the same order for the third member.
                g_Script->UnitSetSide(SQUAD_122, 0);
                g_Script->UnitSetSide(SQUAD_123, 0);
                g_Script->SetupGameScreen();
                Say(3669);
                SetStep(14);
            }
            else
            {
                ShowPrompt(0x88BD2689);
                // The reminder comes after half a minute without speech, while the prompt shows
                // from half a second on.
                if (LineFinishedFor(30000))
                    Say(3668);
            }
        }
        break;
    case 14:
        if (LineFinishedFor(1000))
        {
            Say(3671);
            SetStep(17);
        }
        break;
    case 17:
        LeaderTestWithWait(BothLedBy(PLAYER));
        if (LineFinishedFor(500) && !g_Drill.stepDone)
            PromptOrders(0x88BD2652, KEY_ORDER_ALL_FOLLOW_TOGGLE, ORDERS_ALL_FOLLOW);
        // The player's soldier may still be speaking, so the instructor waits for him as well as
        // for his own last line.
        if (g_Drill.stepDone && LineFinishedFor(2000) && !SpeakerIsTalking(PLAYER))
        {
            Say(3672);
            SetStep(20);
        }
        break;
    case 20:
        // Both must be in the region in the same frame. After that the latch holds, even if one of
        // them steps out.
        if (g_Script->UnitIsInRegion(SQUAD_123, REGION_LEADER) &&
            g_Script->UnitIsInRegion(SQUAD_122, REGION_LEADER))
            g_Drill.stepDone = 1;
        if (g_Drill.stepDone && LineFinishedFor(1000))
        {
            Say(3673);
            SetStep(23);
            // This replaces the follow order left open since step 17. Step 23 shows a prompt but
            // grants nothing itself, so the permission has to be given here.
            s.allowedOrders = ORDERS_ALL_HOLD;
        }
        break;
    case 23:
        LeaderTestWithWait(BothLedBy(HLOID_NONE));
        if (LineFinishedFor(500) && !g_Drill.stepDone)
            ShowPrompt(0x88BD26D2, KEY_ORDER, KEY_ORDER_ALL_FOLLOW_TOGGLE);
        if (g_Drill.stepDone && LineFinishedFor(2500) && !SpeakerIsTalking(PLAYER))
        {
            s.allowedOrders = 0;
            Say(1440);
            SetStep(26);
        }
        break;
    case 26:
        if (PlayerIn(REGION_ORDERS))
            g_Drill.stepDone = 1;
        if (LineFinishedFor(500))
        {
            if (g_Drill.stepDone)
            {
                Say(1442);
                SetStep(27);
            }
            else
            {
                ShowPrompt(0xBC6DD21D);
                if (LineFinishedFor(30000))
                    Say(1441);
            }
        }
        break;
    case 27:
        if (LineFinishedFor(5000))
        {
            Say(1443);
            SetStep(28);
        }
        break;
    case 28:
    {
        const HLOID leader122 = g_Script->UnitGetLeaderId(SQUAD_122);
        const HLOID leader123 = g_Script->UnitGetLeaderId(SQUAD_123);
        // Exactly one of the two must follow the player. If both do, or neither does, the lesson
        // goes on.
        if ((leader122 == PLAYER && leader123 == HLOID_NONE) ||
            (leader123 == PLAYER && leader122 == HLOID_NONE))
        {
            g_Drill.stepDone = 1;
            // The order is closed as soon as one follows, so that the second cannot be called as
            // well before the line ends.
            s.allowedOrders = 0;
        }
        if (LineFinishedFor(2000))
        {
            if (g_Drill.stepDone)
            {
                // The wait may be set before SetStep because SetStep does not clear waitUntil.
                s.waitUntil = Now() + 2000;
                SetStep(29);
            }
            else
                PromptOrders(0x88BD26BF, KEY_ORDER_FOLLOW, ORDERS_FOLLOW);
        }
        break;
    }
    case 29:
        if (TimeHasPassed(s.waitUntil))
        {
            Say(1445);
            SetStep(30);
        }
        break;
    case 30:
        if (LineFinishedFor(1000))
        {
            Say(1446);
            SetStep(43);
        }
        break;
    case 43:
        if (BothLedBy(HLOID_NONE))
            g_Drill.stepDone = 1;
        if (LineFinishedFor(1000))
        {
            if (g_Drill.stepDone)
            {
                if (!SpeakerIsTalking(PLAYER))
                {
                    Say(1447);
                    SetStep(44);
                }
            }
            else
                PromptOrders(0x88BD2664, KEY_ORDER_HOLD, ORDERS_HOLD);
        }
        break;
    case 44:
        // One of the two in the area is enough. Orders are closed in the same frame, and both
        // soldiers change behaviour, whichever arrived.
        if (!g_Drill.stepDone && (g_Script->UnitIsInRegion(SQUAD_122, REGION_SQUAD_AREA) ||
                                  g_Script->UnitIsInRegion(SQUAD_123, REGION_SQUAD_AREA)))
        {
            s.allowedOrders = 0;
            g_Script->UnitSetBehaviour(SQUAD_122, 1);
            g_Script->UnitSetBehaviour(SQUAD_123, 1);
            g_Drill.stepDone = 1;
        }
        if (LineFinishedFor(500))
        {
            if (g_Drill.stepDone)
            {
                Say(1448);
                SetStep(46);
            }
            else
            {
                ShowPrompt(0x88BD26FF, KEY_ORDER, KEY_ORDER_ADVANCE, KEY_ORDER_ADVANCE_ROTATE,
                           KEY_ORDER_ADVANCE);
                s.allowedOrders = ORDERS_ADVANCE;
            }
        }
        break;
    case 46:
        if (LineFinishedFor(1000))
        {
            Say(2450);
            g_Script->GruntModeRun(SQUAD_122);
            g_Script->GruntModeRun(SQUAD_123);
            WalkPath(SQUAD_122, 32);
            WalkPath(SQUAD_123, 33);
            // Step 48 uses this to change the speech section a single time, so it has to be
            // cleared before that step begins.
            s.speechSectionSet = 0;
            SetStep(48);
        }
        break;
    case 48:
        ShowPrompt(0xBC6DD246);
        if (LineFinishedFor(0) && !s.speechSectionSet)
        {
            s.speechSectionSet = 1;
            g_Script->SetSpeechSection(5);
        }
        if (LineFinishedFor(6000))
        {
            // Step 8 emptied the player's medi-kit, so he needs one again to hand over in the
            // lesson.
            g_Script->GruntSetMediKitCount(PLAYER, 1);
            SetStep(63);
        }
        break;
    case 63:
        if (LineFinishedFor(1000))
        {
            Say(2453);
            SetStep(64);
        }
        break;
    case 64:
        if (LineFinishedFor(1000))
        {
            // Item use is off from the start of the level. It is opened for this lesson and closed
            // again in step 45.
            g_Script->SetItemUseEnabled(1);
            Say(2454);
            SetStep(65);
        }
        break;
    case 65:
        if (LineFinishedFor(1000))
        {
            // Success is read from the receiver: either squad member holding a kit will do. The
            // kits of all three are then emptied.
            if (g_Script->GruntHasMediKitLeft(SQUAD_122) || g_Script->GruntHasMediKitLeft(SQUAD_123))
            {
                g_Script->GruntEmptyMediKit(SQUAD_122);
                g_Script->GruntEmptyMediKit(SQUAD_123);
                g_Script->GruntEmptyMediKit(PLAYER);
                SetStep(45);
            }
            else
                ShowPrompt(0xBD263F36, KEY_ACTION, KEY_GIVE_TAKE_WEAPON_AMMO);
        }
        break;
    case 45:
        if (LineFinishedFor(1000))
        {
            Say(1449);
            s.allowedOrders = 0;
            g_Script->SetItemUseEnabled(0);
            HoldDoorOpen(DOOR_97);
            HoldDoorOpen(DOOR_117);
            // The flags are cleared before step 66 begins, because from that step on the end of a
            // path sets them.
            s.squad122Arrived = 0;
            s.squad123Arrived = 0;
            SetStep(66);
        }
        break;
    case 66:
        if (LineFinishedFor(0) && !g_Drill.stepDone)
        {
            // The latch marks that the paths have been given, so the walk starts once and is not
            // restarted every frame.
            g_Drill.stepDone = 1;
            for (HLOID unit : {SQUAD_123, SQUAD_122})
            {
                // This undoes the forced target on the player that LevelInitStartValues gave them.
                g_Script->UnitClearForcedTarget(unit);
                g_Script->GruntModeRun(unit);
            }
            WalkPath(SQUAD_122, 24);
            WalkPath(SQUAD_123, 20);
        }
        if (g_Drill.stepDone && LineFinishedFor(1000))
        {
            // The squad walks its paths; one that sticks is not waited for
            // for ever.
            if (!s.pathWaitUntil)
                s.pathWaitUntil = Now() + SQUAD_PATH_LIMIT;
            if ((s.squad122Arrived && s.squad123Arrived) || TimeHasPassed(s.pathWaitUntil))
            {
                g_Script->UnitFaceWaypoint(SQUAD_122, 29);
                g_Script->UnitFaceWaypoint(SQUAD_123, 29);
                SetStep(67);
            }
        }
        break;
    case 67:
        if (PlayerIn(REGION_RANGE_DOOR))
        {
            Say(1456);
            AutoCloseDoor(DOOR_97);
            g_Script->SetStandingEnabled(0);
            // Standing has just been disabled, and a crawling player is brought up to a kneel as
            // well.
            if (g_Script->GruntIsCrawling(PLAYER))
                g_Script->GruntModeKneel(PLAYER);
            SetStep(68);
        }
        // The way on is named once the instructor has sent him.
        else if (LineFinishedFor(0))
            ShowPrompt(PROMPT_RANGE_DOORS);
        break;
    case 68:
        if (LineFinishedFor(500))
        {
            if (!PlayerIn(REGION_RANGE))
                ShowPrompt(0x88BD2624);
            else
            {
                Say(1457);
                g_Script->UnitSetSide(SQUAD_124, 0);
                g_Script->SetupGameScreen();
                g_Script->UnitSetPositionRotation(PLAYER, 19);
                g_Script->GruntResetAndApplyRule27(PLAYER);
                for (HLOID unit : kSquad)
                    g_Script->UnitSetFlag4000000(unit, 1);
                AutoCloseDoor(DOOR_97);
                AutoCloseDoor(DOOR_117);
                SetStep(69);
            }
        }
        break;
    case 69:
        StampControlled();
        if (LineFinishedFor(1000))
        {
            // The three squad members are handed and equipped with their weapons. WEAPON_112 is
            // left out because step 70 waits for the player to pick it up himself.
            g_Script->GruntGiveItem(SQUAD_123, WEAPON_114);
            g_Script->GruntEquipItemByKey(SQUAD_123, WEAPON_114);
            g_Script->GruntGiveItem(SQUAD_122, WEAPON_115);
            g_Script->GruntEquipItemByKey(SQUAD_122, WEAPON_115);
            g_Script->GruntGiveItem(SQUAD_124, WEAPON_113);
            g_Script->GruntEquipItemByKey(SQUAD_124, WEAPON_113);
            g_Script->SetSideIgnoreDistractions(0, 0);
            SetStep(70);
        }
        break;
    case 70:
        ResetSquadTimers();
        StampControlled();
        // The pickup query lets the player take this weapon and no other, so the step cannot be
        // passed with another one from the range.
        if (g_Script->GruntHasItem(PLAYER, WEAPON_112))
        {
            Say(1458);
            SetStep(71);
        }
        else
            ShowPrompt(0xBD263F2D, KEY_ACTION);
        break;
    case 71:
        ResetSquadTimers();
        StampControlled();
        ShowPrompt(0xBD263FF6, KEY_NEXT_GRUNT, KEY_FIRE);
        if (LineFinishedFor(1000))
        {
            StartRun(s_run1, RUN_1_COUNT);
            SetStep(72);
        }
        break;
    case 72:
        ResetSquadTimers();
        StampControlled();
        StepTargetWindows(s_run1, RUN_1_COUNT);
        // The first run has no pass mark: it ends when its windows are closed, whatever the score.
        if (AllTargetWindowsClosed(s_run1, RUN_1_COUNT))
        {
            Say(1459);
            SetStep(73);
        }
        else
            ShowPrompt(0xBD263FF6, KEY_NEXT_GRUNT, KEY_FIRE);
        break;
    case 73:
        StampControlled();
        if (LineFinishedFor(1000))
        {
            // The same table is used again. StartRun resets its windows and the score, so nothing
            // carries over from the first pass.
            StartRun(s_run1, RUN_1_COUNT);
            SetStep(74);
        }
        break;
    case 74:
        StepTargetWindows(s_run1, RUN_1_COUNT);
        if (AllTargetWindowsClosed(s_run1, RUN_1_COUNT))
        {
            Say(1461);
            SetStep(75);
        }
        else
        {
            ShowPrompt(0xBD263F40, KEY_GO);
            // No later step writes allowedOrders, so this order stays open through the final run
            // and its retry.
            s.allowedOrders = ORDERS_GO;
        }
        break;
    case 75:
        StampControlled();
        if (LineFinishedFor(1000))
        {
            Say(1462);
            SetStep(76);
        }
        break;
    case 76:
        StampControlled();
        if (LineFinishedFor(5000))
        {
            Say(1463);
            SetStep(77);
        }
        break;
    case 77:
        StampControlled();
        ShowPrompt(0xBD263F9B);
        if (LineFinishedFor(3000))
        {
            Say(1464);
            StartRun(s_run2, RUN_2_COUNT);
            SetStep(78);
        }
        break;
    case 78:
        StampControlled();
        StepTargetWindows(s_run2, RUN_2_COUNT);
        if (AllTargetWindowsClosed(s_run2, RUN_2_COUNT))
        {
            // The two seconds before the verdict start here and survive SetStep.
            s.verdictAt = Now() + 2000;
            SetStep(79);
        }
        else if (!LineFinishedFor(1000))
            ShowPrompt(0xBD263F1B);
        break;
    case 79:
        g_Script->GruntResetTimer(Controlled());
        ResetSquadTimers();
        if (TimeHasPassed(s.verdictAt))
        {
            if (s.runScore >= 30)
            {
                Say(s.runScore >= 60 ? 1409 : 1408);
                SetStep(80);
            }
            else if (!s.retryUsed)
            {
                Say(1465);
                s.retryUsed = 1;
                SetStep(76);
            }
            else
            {
                Say(1466);
                SetStep(80);
            }
        }
        break;
    case 80:
        if (LineFinishedFor(4000) && !s.ended)
        {
            s.ended = 1;
            LevelMissionComplete(0, 0, nullptr, 0);
        }
        break;
    case STEP_FAILED:
        // The mission is not failed if its result is already 1 or the level has already ended.
        if (s.failAt && TimeHasPassed(s.failAt) && !s.ended && g_Script->GetMissionResult() != 1)
        {
            s.ended = 1;
            LevelMissionFailed();
        }
        break;
    default:
        break;
    }
}

// The failure is reported by the STEP_FAILED case once this time has passed. SetStep does not
// touch failAt, and replacing the step stops whatever lesson was running.
void Fail(int32_t at)
{
    SetStep(STEP_FAILED);
    s.failAt = at;
}

// ---------------------------------------------------------------------------
// Events.

void TargetHit(HLOID target)
{
    // The table follows the step, with 78 as the start of the final run. A step added between the
    // runs must keep to this split, or hits would be looked up in the wrong table.
    TargetWindow* table = g_Drill.drillStep < 78 ? s_run1 : s_run2;
    const int32_t count = g_Drill.drillStep < 78 ? RUN_1_COUNT : RUN_2_COUNT;
    // A target no window shows scores nothing.
    if (!HitTargetWindows(table, count, target))
        return;
    if (g_Script->UnitIsCivilian(target))
    {
        // The score may go below zero. A civilian costs a point without the hit sounds, and only
        // while HitTargetWindows accepts the hit.
        --s.runScore;
        g_Script->DebugPrint("Careful Private, that was a civilian!");
        return;
    }
    PlaySoundAtUnit(SOUND_TARGET_HIT, target);
    PlaySoundAtUnit(SOUND_HIT_FEEDBACK, target);
    ++s.runScore;
}

// Outside steps 4, 5, 6 and 11 the answer is 0, so the player cannot change items by himself
// there. The goggles can be chosen in step 4 while night vision is off, and in step 5 while it is
// on.
int32_t SelectItem(HLOID chosen)
{
    const int32_t step = g_Drill.drillStep;
    if (step == 4 || step == 11)
        return chosen == GOGGLES && !HasNightVision() && g_Script->GruntHasItem(PLAYER, GOGGLES);
    if (step == 5)
        return chosen == GOGGLES && HasNightVision();
    if (step == 6)
        return chosen == NIGHT_WEAPON;
    return 0;
}

// The night shot needs the player, an unspent shot, a finished line and a raised aim, all at the
// same moment. During the three shooting steps any unit may fire, and between the runs none may.
int32_t MayFire(HLOID unit)
{
    const int32_t step = g_Drill.drillStep;
    if (step == 8)
        return unit == PLAYER && s.shots == 0 && LineFinishedFor(0) && AimPitch() <= NIGHT_SHOT_AIM;
    return step == 72 || step == 74 || step == 78;
}

// The flag is read as the state being left, not the one wanted: step 4 waits for night vision on
// and answers yes when the flag is 0, while step 5 waits for it off and needs the flag set.
int32_t MaySwitchNightVision(int32_t on)
{
    const int32_t step = g_Drill.drillStep;
    if (step == 4 || step == 11)
        return !on && LineFinishedFor(1000) && g_Script->GruntHasItem(PLAYER, GOGGLES);
    if (step == 5)
        return on && LineFinishedFor(1000);
    return 0;
}

void ListOrders(int32_t orders)
{
    static const char* const kNames[] = {
        "ALLOWED_ORDERS_ALLFOLLOWME\n",  "ALLOWED_ORDERS_ALLHOLDPOSITION\n", "ALLOWED_ORDERS_FOLLOWME\n",
        "ALLOWED_ORDERS_HOLDPOSITION\n", "ALLOWED_ORDERS_ADVANCE\n",         "ALLOWED_ORDERS_GOGOGO\n",
        "ALLOWED_ORDERS_FIRE\n",
    };
    if (!orders)
        g_Script->debugTextPrintf("No orders allowed\n");
    // The names are in bit order. A mask of 0x14 has bits 2 and 4 set and prints the names for
    // follow me and advance.
    for (int32_t bit = 0; bit < 7; ++bit)
        if (orders & (1 << bit))
            g_Script->debugTextPrintf("%s", kNames[bit]);
    g_Script->debugTextPrintf("\n\n\n\n\n\n");
}
} // namespace

const LevelDescription g_LevelDescription = {0, 13, nullptr, 0};

void LevelInitAssets()
{
    // Cleared first: the bank handle loaded below is kept.
    s = Drillon03State{};
    // The lights start out lit. With the mask left at 0, Floodlights would switch on each group in
    // the first frames and play its sounds.
    s.lightMask = ALL_LIGHTS;
    TrainingClearState(SpeechLimits{2000, 20000});
    BuildRuns();
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnimsTR();
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->LoadStringTable("T03Strs.loc");
    g_Script->SetMissionTextId(int32_t(0x813B5CD3), 0);
    g_Script->SetMissionTextId(int32_t(0x813B7168), 1);
    g_Script->SetMissionTextId(int32_t(0x0E86A524), 2);
    g_Script->LoadEnvironment("Drillon03.env");
    g_Script->LoadLadderAnims();
    char name[32];
    // Numbers 02 to 09 go to section 4. Number 01 is registered under section 5 below, the section
    // that is active when the level starts.
    for (int32_t n = 2; n <= 9; ++n)
    {
        std::snprintf(name, sizeof(name), "Tm03-Insert%02d.psf", int(n));
        g_Script->RegisterSpeechFile(name, 4);
    }
    for (int32_t n = 3; n <= 18; ++n)
    {
        std::snprintf(name, sizeof(name), "Tm03_%03d.psf", int(n));
        g_Script->RegisterSpeechFile(name, 4);
    }
    g_Script->RegisterSpeechFile("Tm03_018_A.psf", 4);
    g_Script->RegisterSpeechFile("Tm03_018_B.psf", 4);
    g_Script->RegisterSpeechFile("Tm03_001.psf", 5);
    g_Script->RegisterSpeechFile("Tm03-Insert01.psf", 5);
    g_Script->RegisterSpeechFile("Tm01TolverdSirYesSir.psf", 5);
    for (char letter = 'C'; letter <= 'F'; ++letter)
    {
        std::snprintf(name, sizeof(name), "Tm03_018_%c.psf", letter);
        g_Script->RegisterSpeechFile(name, 5);
    }
    for (int32_t n = 19; n <= 31; ++n)
    {
        std::snprintf(name, sizeof(name), "Tm03_%03d.psf", int(n));
        g_Script->RegisterSpeechFile(name, 5);
    }
    TrainingLoadBank("Drillon03.sbk");
}

void LevelInitStartValues()
{
    for (HLOID unit : {PLAYER, SQUAD_123, SQUAD_122, SQUAD_124})
        g_Script->GruntEmptyInventory(unit);
    g_Script->UnitDeactivate(VEHICLE);
    g_Script->UnitActivate(VEHICLE);
    // The vehicle's speed comes in stages: 0.2 here, 0.5 when it sets off after four seconds, 1.0
    // at waypoint 4 and 0.75 at waypoint 34.
    g_Script->VehicleSetThrottle(VEHICLE, 0.2f);
    for (HLOID unit : {SQUAD_122, SQUAD_123, SQUAD_124})
        g_Script->GruntSetAlertnessLevel(unit, 4);
    g_Script->SetRemarksEnabled(0);
    g_Script->SetItemUseEnabled(0);
    g_Script->SetSpeedOfDay(0.0f);
    // The two stay turned on the player as their forced target until step 66 clears it for their
    // walk to the range.
    g_Script->UnitSetForcedTarget(SQUAD_123, PLAYER);
    g_Script->UnitSetForcedTarget(SQUAD_122, PLAYER);
}

void LevelOneTimeStart()
{
    // The first lines of the course are registered under section 5. Step 10 moves on to section 4
    // and step 48 comes back here.
    g_Script->SetSpeechSection(5);
    g_Script->ClearSideRelation(0, 2);
    g_Script->ClearSideRelation(2, 0);
    for (HLOID unit : {PLAYER, SQUAD_124, SQUAD_123, SQUAD_122})
        g_Script->GruntSetExperienceLevel(unit, 3);
    g_Script->SetSideIgnoreDistractions(2, 1);
    for (HLOID door : {DOOR_96, DOOR_97, DOOR_120, DOOR_116})
        ReleaseDoor(door);
    for (HLOID item : {GOGGLES, ITEM_129, NIGHT_WEAPON})
        g_Script->GruntGiveItem(PLAYER, item);
    g_Script->GruntHolsterItem(PLAYER);
    g_Script->SetAllVehiclesEnterable(0);
    for (HLOID weapon : {WEAPON_112, WEAPON_113, WEAPON_114, WEAPON_115})
        g_Script->WeaponAddMagazines(weapon, 15, 1);
    for (HLOID unit : kSquad)
    {
        g_Script->RemoveSpineConnectors(unit);
        g_Script->RemoveHatConnector(unit);
    }
    g_Script->RemoveFaceConnector(SQUAD_123);
    g_Script->SetPauseAllowed(1);
    FaceUnit(INSTRUCTOR_1, PLAYER);
    FaceUnit(INSTRUCTOR_2, PLAYER);
    g_Script->UnitIgnoreDistractions(SQUAD_124, 1);
    g_Script->RaiseAllAlertness(3);
    // This kit is taken away again at the end of the night lesson, and step 48 gives a new one for
    // the medi-kit lesson.
    g_Script->GruntSetMediKitCount(PLAYER, 1);
    g_Script->DisableLensFlares();
}

void LevelSetupWorld() {}

void LevelAfterStateLoaded() {}

// Floodlights runs before Step, so lights switched by a lesson start to change in the next frame.
// The check for a lost squad member also comes before Step, so the failure case already runs in
// the same frame.
void LevelFrameLogic()
{
    // The range weapons are refilled whenever they run empty, so a run cannot stall for want of
    // ammunition.
    for (HLOID weapon : {WEAPON_112, WEAPON_115, WEAPON_114, WEAPON_113})
        if (g_Script->VehicleIsEmptyOfAmmo(weapon))
            g_Script->WeaponAddMagazines(weapon, 10, 1);
    if (!s.vehicleStarted && Now() > 4000)
    {
        s.vehicleStarted = 1;
        WalkPath(VEHICLE, 34);
        g_Script->VehicleSetThrottle(VEHICLE, 0.5f);
    }
    UpdateSpeechTracker();
    if (!s.squadLost && g_Script->UnitIsReallyDead(SQUAD_123))
    {
        s.squadLost = 1;
        // There is no delay here, and the new time replaces the one a kill event may have set, so
        // the loss of this soldier ends the mission sooner than the three seconds.
        Fail(Now());
    }
    Floodlights();
    Step();
    KeepHeldDoorsOpen(PLAYER);
}

// The type behind args depends on the code, so each case casts it for itself. Queries are answered
// by writing into the arguments, and codes not handled here go on to TrainingCommonEvent.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        // The first death sets the deadline. Without this test a second one would restart the
        // three seconds.
        if (g_Drill.drillStep != STEP_FAILED)
            Fail(Now() + FAIL_DELAY);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        const auto* reached = reinterpret_cast<const EventUnitReachedWaypointArgs*>(args);
        if (reached->unit == VEHICLE && reached->waypoint == 4)
            g_Script->VehicleSetThrottle(VEHICLE, 1.0f);
        else if (reached->unit == VEHICLE && reached->waypoint == 34)
            g_Script->VehicleSetThrottle(VEHICLE, 0.75f);
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
    {
        const HLOID unit = reinterpret_cast<const EventUnitWaypointsEndedArgs*>(args)->unit;
        // Earlier paths, such as those of step 46, also end with this event. The step test keeps
        // them from counting as an arrival at the range.
        if (g_Drill.drillStep >= 66)
        {
            if (unit == SQUAD_122)
                s.squad122Arrived = 1;
            else if (unit == SQUAD_123)
                s.squad123Arrived = 1;
        }
        return 1;
    }
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_QUERY_DESIGNATE:
    case EVENT_QUERY_RADIO_COUNT:
    case EVENT_QUERY_CREW_ANIMATIONS:
    case EVENT_QUERY_USE:
        return AnswerQuery(code, args, 0);
    case EVENT_DOOR_STATE:
    {
        const auto* door = reinterpret_cast<const EventDoorStateArgs*>(args);
        if (door->state != 3)
            return 1;
        // The z coordinate decides on which side of the door the player is. With the door at 120
        // and the player at 100 the flags are set; with the player at 120 or beyond, a door that
        // does not slide is opened and held.
        if (g_Script->UnitGetPosition(door->door).z > g_Script->UnitGetPosition(PLAYER).z)
            TrainingDoorSetFlags(door->door, 8, 0);
        else if (!g_Script->DoorIsSliding(door->door))
        {
            g_Script->DoorOpenAndHold(door->door);
            NoteDoorFlags(door->door, 0x10, 0x8);
        }
        return 1;
    }
    case EVENT_OBJECT_HIT:
        TargetHit(reinterpret_cast<const EventObjectHitArgs*>(args)->object);
        return 1;
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_VEHICLE_MENU:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_PICKUP:
    {
        auto* pickup = reinterpret_cast<EventQueryPickupArgs*>(args);
        // Other soldiers may pick up anything. The player is limited to the weapon that step 70
        // waits for.
        pickup->answer = pickup->unit != PLAYER || pickup->item == WEAPON_112;
        return 1;
    }
    case EVENT_QUERY_SWITCH_SOLDIER:
        // Switching opens with step 71, where the prompt first names its key, after the whole
        // squad has been armed.
        return AnswerQuery(code, args, g_Drill.drillStep >= 71 ? 1 : 0);
    case EVENT_QUERY_SELECT_ITEM:
    {
        auto* select = reinterpret_cast<EventQuerySelectItemArgs*>(args);
        select->answer = SelectItem(select->chosen);
        return 1;
    }
    case EVENT_WEAPON_FIRED:
    {
        // Only the player's own shots count: another soldier's shot must
        // not take the one allowed night shot's place.
        const auto* fired = reinterpret_cast<const EventWeaponFiredArgs*>(args);
        if (fired->shooter == PLAYER)
        {
            ++s.shots;
            // The first shot with this weapon fixes the time. Later shots must not move it, since
            // step 8 counts its 20 seconds from here.
            if (!s.firstShotAt && fired->weapon == NIGHT_WEAPON)
                s.firstShotAt = Now();
        }
        return 1;
    }
    case EVENT_QUERY_FIRE:
    {
        auto* fire = reinterpret_cast<EventQueryFireArgs*>(args);
        fire->answer = MayFire(fire->unit);
        return 1;
    }
    case EVENT_QUERY_ORDERS:
    {
        auto* orders = reinterpret_cast<EventQueryOrdersArgs*>(args);
        // This is where the steps' permissions take effect: whatever the current lesson left in
        // allowedOrders is what the player may command.
        orders->answer = s.allowedOrders;
        if (g_Script->AreDebugKeysActive())
            ListOrders(s.allowedOrders);
        return 1;
    }
    case EVENT_QUERY_NIGHT_VISION:
    {
        auto* vision = reinterpret_cast<EventQueryNightVisionArgs*>(args);
        vision->answer = MaySwitchNightVision(vision->on);
        return 1;
    }
    default:
        return TrainingCommonEvent(code, args);
    }
}
