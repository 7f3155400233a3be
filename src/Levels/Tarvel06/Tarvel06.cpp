// Mission 6: the squad leader starts alone, wounded and crawling, with nothing
// but one item; the three others wait on the neutral side behind their doors
// and join him as each door opens. Two alerts raise the enemy, two guards play
// out a spoken scene, night falls once the leader reaches the village, and the
// mission's completion plays a closing sequence in which the squad boards the
// truck before the mission ends.

#include "LevelFrame.h"
#include "Tarvel06Ids.h"

#include <initializer_list>

namespace
{
// The whole progress of the mission sits in this one block, which is handed to the frame by
// address and size. The sequence fields are step counters advanced by their step functions, and
// the Due fields are times compared with Now(), where zero means not armed. Pointers do not belong
// here, because they would be stale after a load; s_bank is kept outside for that reason.
struct Tarvel06State
{
    int32_t reserved0;
    int32_t opening;     // 0, 2, 3
    int32_t scene;       // 0..7
    int32_t firstAlert;  // 0..5
    int32_t secondAlert; // 0..6
    int32_t closing;     // 0..8
    // Besides holding a time, zero here tells SceneStep that the current step has not begun its
    // wait, so it must be zeroed before entering step 4 or 5.
    int32_t sceneDue;
    int32_t firstAlertDue;
    int32_t secondAlertDue;
    // Reaches 6 when step 4 hands over to step 5; the line spoken in step 5 is not counted.
    int32_t guardLineCount; // times unit 30 said his repeated line
    int32_t reserved40;
    int32_t closingDue;
    int32_t joinLineDue;  // the line unit 52 says once all three joined
    int32_t vehicleDue;   // the truck's sound and the ground's shake
    // Raised once per member by UnitEvent. LevelFrameLogic zeroes it at four, so it is a trigger
    // and not a lasting record; the path-ended bits are the record.
    int32_t closingCount; // squad members at the end of their closing path
    SpeechExchange exchange;
    uint32_t flagsA;
    uint32_t flagsB;
};
LEVEL_SCRIPT_STATE(Tarvel06State);
// Changing a field changes the layout a saved game is read into. Fifteen words before the
// exchange, five for the exchange and two flag words make 22 * 4 = 88 bytes.
static_assert(sizeof(Tarvel06State) == 88, "the mission's saved state is twenty-two words");

Tarvel06State s_state;
ScriptSoundBank* s_bank = nullptr;

const LevelAward kAwards[] = {{5, 0}, {10, 1}, {15, 2}, {20, 3}};
constexpr int32_t PROMOTION_SWITCH = 100;
constexpr int32_t PROMOTION_MINIMUM = 30;

// The larger corner comes first, matching the argument order in LevelInitAssets. The two corners
// span a square: 11448 + 21552 = 33000 in x and 31075 + 1925 = 33000 in z, with no height between
// them.
const float kMapMax[3] = {11448.0f, -1517.0f, 31075.0f};
const float kMapMin[3] = {-21552.0f, -1517.0f, -1925.0f};

// The squad in the order the closing handles them, with their end-of-path bits.
struct SquadMember
{
    HLOID unit;
    // Marks that his path end has been counted, and also tells LevelFrameLogic to keep sending him
    // to the truck until he is aboard.
    uint32_t pathEndedBit; // flag word B
    int32_t closingMarker; // where the closing places him
    int32_t closingPath;
};
const SquadMember kSquad[] = {
    {LEADER, B_LEADER_PATH_ENDED, 171, 162},
    {MEMBER_52, B_52_PATH_ENDED, 172, 163},
    {MEMBER_66, B_66_PATH_ENDED, 174, 164},
    {MEMBER_61, B_61_PATH_ENDED, 173, 165},
};

// The three who join when their doors open.
struct Prisoner
{
    HLOID unit;
    // The one door whose report of state 2 frees him. Its partner in kDoorGroups frees him
    // indirectly: when 255 starts to open, 256 is opened with it, and the report from 256 is the
    // one that counts.
    HLOID door;
    uint32_t releasedBit; // flag word A
};
const Prisoner kPrisoners[] = {
    {MEMBER_52, 251, A_52_RELEASED},
    {MEMBER_66, 256, A_66_RELEASED},
    {MEMBER_61, 250, A_61_RELEASED},
};

// Door pairs that open and hold together when one of them starts to open.
struct DoorGroup
{
    // Either of the two doors sets off the whole group.
    HLOID trigger[2];
    // Includes the door that triggered the group, so that it is held open as well. HLOID_NONE
    // fills an unused place and is skipped.
    HLOID held[3];
};
const DoorGroup kDoorGroups[] = {
    {{251, 252}, {251, 252, HLOID_NONE}}, {{249, 250}, {250, 249, HLOID_NONE}},
    {{255, 256}, {256, 255, HLOID_NONE}}, {{19, 20}, {19, 20, HLOID_NONE}},
    {{127, 128}, {127, 128, HLOID_NONE}}, {{393, 394}, {394, 393, HLOID_NONE}},
    {{395, 396}, {396, 395, 397}},        {{397, 398}, {397, 398, 396}},
    {{409, 410}, {410, 409, HLOID_NONE}}, {{406, 407}, {407, 406, HLOID_NONE}},
    {{404, 405}, {405, 404, HLOID_NONE}},
};

// Route links through doors, made when the world is set up.
struct DoorLink
{
    // Passed with its two route nodes, a and b, to DoorAddRouterLinks. Doors 181 and 127 are
    // linked separately in LevelSetupWorld.
    HLOID door;
    int32_t a;
    int32_t b;
};
const DoorLink kDoorLinks[] = {
    {186, 385, 93}, {147, 320, 388}, {251, 178, 180}, {250, 190, 192}, {256, 203, 207}, {427, 229, 228},
    {11, 123, 124}, {10, 326, 126},  {408, 386, 82},  {16, 172, 173},  {13, 184, 185},  {185, 187, 189},
    {8, 198, 202},  {9, 255, 206},   {394, 78, 79},   {396, 389, 318}, {399, 373, 319}, {397, 393, 317},
    {410, 54, 55},  {407, 390, 316}, {405, 60, 61},   {20, 216, 223},  {432, 438, 437},
};

const int32_t kNightLights[] = {30, 32, 39, 41, 43, 46, 22};

// Spawned units that go straight for the squad.
const HLOID kHunters[] = {88,  89,  90,  111, 112, 113, 122, 123, 124, 138, 139, 140, 141,
                          142, 143, 144, 145, 146, 155, 156, 169, 170, 171, 172, 179, 180};

constexpr float SPEECH_RANGE = 4000.0f;
constexpr float NEAR_LEADER = 750.0f;

// A deadline is armed when nonzero and due on the first frame past it.
bool Due(int32_t deadline)
{
    // The test is strict: a deadline of 3000 is not due at 3000 but is at 3001. It stays due
    // afterwards, so the caller has to zero it, rearm it or move to another step, or the action
    // repeats every frame.
    return deadline != 0 && Now() > deadline;
}

// Guards the leader's lines spoken through UnitSay, which do not go through the exchange. Without
// the speaking test a new region could start a line on top of the one he is saying.
bool LeaderFree()
{
    return !g_Script->UnitIsDead(LEADER) && !g_Script->UnitIsSpeaking(LEADER);
}

// Speaks at once without asking the shared exchange or marking it busy, unlike SayInTurn. Use it
// for lines that may overlap a conversation.
void Say3D(HLOID unit, int32_t line)
{
    g_Script->UnitSay3D(unit, line, s_bank, SPEECH_RANGE, nullptr);
}

// The shape of every scripted line: started while the exchange is idle and the
// trigger holds, collected while it is busy. Answers 1 once the line is over.
bool SayInTurn(bool trigger, HLOID speaker, int32_t line, int32_t pause)
{
    // One exchange serves the whole mission, so a caller has to call again each frame with the
    // same line: one call starts it, and a later call learns that it is over.
    if (!ExchangeBusy(s_state.exchange))
    {
        if (trigger)
            StartExchange3D(s_state.exchange, speaker, line, 1, pause, s_bank);
        // Starting a line also answers false, so even the shortest line needs a second call before
        // the caller moves on.
        return false;
    }
    // The trigger is ignored while the exchange is busy. The line number is passed so that a
    // caller waiting its turn does not take the end of someone else's line for its own.
    return ExchangeFinished(s_state.exchange, line) != 0;
}

// Reverses what LevelSetupWorld did to a waiting member: both flags go back to 1 and his side from
// 2 to 0. It records nothing in the state, so the caller sets the released bit. It also runs again
// after a load, so it must stay repeatable.
void ReleaseSquadMember(HLOID unit)
{
    g_Script->UnitSetFlag100(unit, 1);
    g_Script->UnitEnableFlag200(unit, 1);
    if (g_Script->ReturnOne599(0) <= 1)
    {
        g_Script->UnitSetSide(unit, 0);
        // The screen is set up again after the side has changed, so that it is built with the new
        // squad member in it.
        g_Script->SetupGameScreen();
    }
    g_Script->UnitEnableStateFlag8000(unit, 1);
    g_Script->UnitClearForcedTarget(unit);
}

void CheckAllReleased()
{
    uint32_t& a = s_state.flagsA;
    // The mask is compared for equality, because a plain nonzero test would pass with one member
    // free. A_ALL_RELEASED makes the rest a one-time step, although each later door report calls
    // this again.
    if ((a & A_ALL_RELEASED) || (a & A_EACH_RELEASED) != A_EACH_RELEASED)
        return;
    // Arms the line of unit 52, which LaterTriggers starts once 2000 has passed and the exchange
    // is idle.
    s_state.joinLineDue = Now() + 2000;
    if (!(a & A_DOOR10_OPENED))
    {
        g_Script->DoorSetOpen(10, 1.0f);
        a |= A_DOOR10_OPENED;
    }
    // The region is tested at this one moment, when the last member is released. Because
    // A_ALL_RELEASED is set below, entering region 13 later does not disable the spawn point
    // through this path.
    if (!(a & A_SPAWN3_DISABLED) && g_Script->IsInRegion(13))
    {
        g_Script->DisableSpawnPoint(3, 1);
        a |= A_SPAWN3_DISABLED;
    }
    a |= A_ALL_RELEASED;
}

bool Released(HLOID unit)
{
    // A unit that is not in kPrisoners, the leader included, falls through to false.
    for (const Prisoner& p : kPrisoners)
        if (p.unit == unit)
            return (s_state.flagsA & p.releasedBit) != 0;
    return false;
}

// The squad is lost when the leader is down and none of those who joined him
// lives; those still behind their doors do not count.
void CheckSquadLost()
{
    if (g_Script->UnitGetHealth(LEADER) > 0.0f)
        return;
    // With nobody released the loop finds no one, so the leader's death alone loses the mission.
    // If unit 52 has been released and still has health, the function returns and the mission goes
    // on.
    for (const Prisoner& p : kPrisoners)
        if (Released(p.unit) && g_Script->UnitGetHealth(p.unit) > 0.0f)
            return;
    g_Script->CompleteObjective(OBJECTIVE_SQUAD_LOST);
}

void SetLights(int32_t on)
{
    // The bit lets GameLoaded put the lamps back as they were, and it also keeps LaterTriggers
    // from switching them off again every frame.
    if (on)
        s_state.flagsB &= ~B_LIGHTS_OFF;
    else
        s_state.flagsB |= B_LIGHTS_OFF;
    for (int32_t light : kNightLights)
        g_Script->SetLightOn(light, on);
}

void DropSquadConnectors()
{
    for (HLOID unit : {MEMBER_52, MEMBER_66, MEMBER_61, LEADER})
        g_Script->RemoveConnectorsExceptWeapon(unit);
}

// Both alerts use sound environment 0 and this same bit. The bit tells the other sequence that the
// alarm is already sounding and tells GameLoaded to start it again after a load.
void SoundAlert()
{
    g_Script->EnableSoundEnvironment(0);
    g_Script->SetSideAlertnessLevel(1, 3);
    s_state.flagsB |= B_ALERT_SOUND;
}

void ShakeAt(const float* point, float range, float strength, float duration)
{
    g_Script->ShakeCamerasNearPoint(point, range, strength, 0.0f, duration);
}

// Called from closing step 7 alone, which then moves to step 8 so that the mission is completed
// once. Playing the sequence out and skipping it both end here.
void EndClosing()
{
    g_Script->StopCutScene();
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                         int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
}

// ---------------------------------------------------------------------------
// The sequences, one step a frame each.

void ClosingStep()
{
    int32_t& closing = s_state.closing;
    // Step 0 means the closing has not been asked for and step 8 that it is finished; both fall to
    // the default and do nothing. EVENT_MISSION_COMPLETE starts it by setting step 1.
    switch (closing)
    {
    case 1:
        s_state.closingCount = 0;
        g_Script->ResetWorldEffects();
        // A fade of zero length blacks the screen at once, which hides the squad jumping to the
        // closing markers. It comes up again in step 2, after the running orders are given.
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->StartCutScene(0);
        g_Script->SetPlayerControl(0);
        g_Script->ActivateCamera(4);
        g_Script->EnableLetterBox();
        // The dead stay where they fell: brought back into play they would
        // rise and run for the truck.
        for (const SquadMember& m : kSquad)
            if (!g_Script->UnitIsDead(m.unit))
                g_Script->UnitSetPositionRotation(m.unit, m.closingMarker);
        // Puts everything out of play, so the truck and the living members must be activated again
        // right after it. Their AI is reset last, once they are active.
        g_Script->DeactivateAll();
        g_Script->UnitActivate(TRUCK);
        for (HLOID unit : {LEADER, MEMBER_52, MEMBER_61, MEMBER_66})
            if (!g_Script->UnitIsDead(unit))
                g_Script->UnitActivate(unit);
        for (HLOID unit : {LEADER, MEMBER_52, MEMBER_61, MEMBER_66})
            if (!g_Script->UnitIsDead(unit))
                g_Script->GruntResetAI(unit);
        closing = 2;
        break;
    // The orders wait for the frame after the reset. Mode and path are set before behaviour 0, the
    // same order in which this file starts its other path walkers.
    case 2:
        for (HLOID unit : {LEADER, MEMBER_52, MEMBER_61, MEMBER_66})
            if (!g_Script->UnitIsDead(unit))
                g_Script->GruntModeRun(unit);
        for (const SquadMember& m : kSquad)
            if (!g_Script->UnitIsDead(m.unit))
                g_Script->UnitSetWaypointPath(m.unit, m.closingPath);
        for (const SquadMember& m : kSquad)
            if (!g_Script->UnitIsDead(m.unit))
                g_Script->UnitSetBehaviour(m.unit, 0);
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        closing = 3;
        break;
    case 3:
    {
        // A squad member who died before the end never walks his path: he
        // counts as arrived, so the truck leaves with the living.
        int32_t ended = s_state.closingCount;
        // A dead member is added only if his bit is clear, because one who arrived and then died
        // is already in closingCount. Two arrivals and one death on the way give 2 + 1 = 3 and the
        // truck waits; a second such death gives 4.
        for (const SquadMember& m : kSquad)
            if (!(s_state.flagsB & m.pathEndedBit) && g_Script->UnitIsDead(m.unit))
                ++ended;
        // Handles the case where deaths fill the count. Four real arrivals are caught by
        // LevelFrameLogic, which makes the same move to step 4.
        if (ended >= 4 && s_state.closingCount < 4)
        {
            s_state.closingCount = 0;
            closing = 4;
            s_state.closingDue = Now() + 1000;
        }
        break;
    }
    case 4:
        // From here the timing is fixed: 1000 before the truck starts, 4000 of driving and 2000 of
        // fading, so step 7 comes about 7000 after the last arrival.
        if (Due(s_state.closingDue))
        {
            g_Script->UnitSetWaypointPath(TRUCK, 160);
            g_Script->UnitSetBehaviour(TRUCK, 0);
            g_Script->VehicleSetThrottle(TRUCK, 1.0f);
            s_state.closingDue = Now() + 4000;
            closing = 5;
        }
        break;
    case 5:
        if (Due(s_state.closingDue))
        {
            g_Script->FadeScreenDown(2000.0f, 0, 0, 0);
            s_state.closingDue = Now() + 2000;
            closing = 6;
        }
        break;
    case 6:
        // Waits out the 2000 fade started in step 5, so that the cut scene stops behind a dark
        // screen.
        if (Due(s_state.closingDue))
            closing = 7;
        break;
    case 7:
        EndClosing();
        closing = 8;
        break;
    default:
        break;
    }
}

void SceneStep()
{
    int32_t& scene = s_state.scene;
    int32_t& due = s_state.sceneDue;
    switch (scene)
    {
    case 0:
        // A zero due time marks the first visit, so the guards are set up once. The 4000 armed at
        // the end sends later frames to the other branch, which keeps polling the line because the
        // deadline stays passed.
        if (due == 0)
        {
            g_Script->UnitActivate(GUARD_31);
            g_Script->UnitActivate(GUARD_30);
            for (HLOID u : {GUARD_31, GUARD_30})
            {
                // The guards are kept raised but deaf to distractions, so that they stay in the
                // scene. Step 5 undoes the last two of these settings when the doors open.
                g_Script->GruntSetAlertnessLevel(u, 3);
                g_Script->UnitIgnoreDistractions(u, 1);
                g_Script->UnitEnableStateFlag8000(u, 0);
            }
            g_Script->UnitSetPositionRotation(GUARD_30, 157);
            due = Now() + 4000;
        }
        else if (Now() > due && SayInTurn(true, GUARD_31, 3498, 200))
            scene = 1;
        break;
    case 1:
        if (SayInTurn(true, GUARD_30, 758, 100))
            scene = 2;
        break;
    case 2:
        if (SayInTurn(true, GUARD_30, 2974, 0))
            scene = 3;
        break;
    case 3:
        if (SayInTurn(true, GUARD_31, 3054, 0))
        {
            scene = 4;
            // Step 4 reads zero as a wait not yet armed. The old deadline is long past, and
            // leaving it would make the guard speak at once, without the pause.
            due = 0;
        }
        break;
    case 4:
        if (due == 0)
        {
            // The pause of 1000 is counted from the end of his speech and not from its start, so
            // the gap is the same whatever the line's length.
            if (!g_Script->UnitIsSpeaking(GUARD_30))
                due = Now() + 1000;
        }
        else if (Now() > due)
        {
            Say3D(GUARD_30, 3191);
            due = 0;
            // The count is raised before the comparison: the first five repeats leave 1 to 5 and
            // stay here, and the sixth makes 6 > 5 and moves on.
            if (++s_state.guardLineCount > 5)
                scene = 5;
        }
        break;
    case 5:
        if (due == 0)
        {
            if (!g_Script->UnitIsSpeaking(GUARD_30))
                due = Now() + 1000;
        }
        else if (Now() > due && !g_Script->IsInRegion(44))
        {
            Say3D(GUARD_30, 3191);
            g_Script->DoorSetOpen(427, 1.0f);
            g_Script->DoorSetOpen(428, 1.0f);
            for (HLOID u : {GUARD_31, GUARD_30})
            {
                g_Script->UnitIgnoreDistractions(u, 0);
                g_Script->UnitEnableStateFlag8000(u, 1);
            }
            scene = 6;
        }
        break;
    case 6:
        // If the first alert has already begun the guards go straight to the hunt. Otherwise they
        // run to waypoints 159 and 158, and UnitEvent sets them hunting when they reach them.
        if (s_state.firstAlert != 0)
        {
            g_Script->UnitHuntEnemy(GUARD_31);
            g_Script->UnitHuntEnemy(GUARD_30);
        }
        else
        {
            g_Script->UnitSetWaypointPath(GUARD_31, 158);
            g_Script->UnitSetBehaviour(GUARD_31, 0);
            g_Script->UnitSetWaypointPath(GUARD_30, 159);
            g_Script->UnitSetBehaviour(GUARD_30, 0);
        }
        g_Script->GruntModeRun(GUARD_31);
        g_Script->GruntModeRun(GUARD_30);
        scene = 7;
        break;
    default:
        break;
    }
}

void FirstAlertStep()
{
    int32_t& state = s_state.firstAlert;
    int32_t& due = s_state.firstAlertDue;
    switch (state)
    {
    case 0:
        // Before region 0 is entered, the deadline from LevelSetupWorld or an entry into region 41
        // can raise the alarm early. That sounds it and enables spawn point 0 but keeps the step
        // at 0. Both ways need due to be armed, so this happens once.
        if (due != 0 && (Now() > due || g_Script->IsInRegion(41)))
        {
            if (!(s_state.flagsB & B_ALERT_SOUND))
            {
                SoundAlert();
                g_Script->EnableSpawnPoint(0);
            }
            due = 0;
        }
        // Entering region 0 is what really starts the sequence. It overwrites due with its own
        // 30000 wait, and the sound is started only if it is not already on.
        if (g_Script->IsInRegion(0))
        {
            state = 1;
            due = Now() + 30000;
            if (!(s_state.flagsB & B_ALERT_SOUND))
                SoundAlert();
        }
        break;
    case 1:
        if (!(s_state.flagsA & A_LEADER_IN_31) && g_Script->UnitIsInRegion(LEADER, 31) == 1)
        {
            g_Script->DisableSpawnPoint(0, 1);
            // The leader's entry may shorten the wait but not lengthen it: with 20000 left it
            // drops to 5000, while with 3000 left it stays. The bit keeps him from pushing the
            // deadline on again by re-entering.
            if (Now() + 5000 < due)
                due = Now() + 5000;
            s_state.flagsA |= A_LEADER_IN_31;
        }
        if (Due(due))
        {
            // These are the doors the enemy comes through, opened along with spawn points 1 and 2.
            g_Script->DoorSetOpen(181, 1.0f);
            g_Script->DoorSetOpen(127, 1.0f);
            g_Script->DoorSetOpen(128, 1.0f);
            g_Script->EnableSpawnPoint(1);
            g_Script->EnableSpawnPoint(2);
            state = 2;
            due = 0;
        }
        break;
    case 2:
        // Step 1 left due at zero, so the first visit arms 2000. Sound 308 then plays twice, 30000
        // apart, and the alarm stops 30000 after the second: about 62000 from the doors opening.
        if (due == 0)
            due = Now() + 2000;
        else if (Now() > due)
        {
            g_Script->PlayBankSound(s_bank, 308);
            due = Now() + 30000;
            state = 3;
        }
        break;
    case 3:
        if (Due(due))
        {
            g_Script->PlayBankSound(s_bank, 308);
            due = Now() + 30000;
            state = 4;
        }
        break;
    case 4:
        if (Due(due))
        {
            g_Script->DisableSoundEnvironment(0);
            // Must be cleared together with the sound, or GameLoaded would start a finished alarm
            // again.
            s_state.flagsB &= ~B_ALERT_SOUND;
            state = 5;
        }
        break;
    default:
        break;
    }
}

void SecondAlertStep()
{
    int32_t& state = s_state.secondAlert;
    int32_t& due = s_state.secondAlertDue;
    if (state == 0)
    {
        // This way in needs the whole squad free and one of its units in region 8. Events can
        // instead put the sequence straight into step 1 through SecondAlertFromEvent, without
        // either condition and without unit 193 taking aim.
        if (!(s_state.flagsA & A_ALL_RELEASED))
            return;
        HLOID u = g_Script->FindPlayerUnitInRegion(8);
        if (u == HLOID_NONE)
            return;
        state = 1;
        g_Script->UnitSetCurrentAlertness(193, 4);
        g_Script->GruntAimAtGrunt(193, u, 16);
    }
    // A separate test and not a case below, so that a step 0 that has just succeeded arms its
    // delay of 2000 in the same frame.
    if (state == 1)
    {
        if (due == 0)
            due = Now() + 2000;
        else if (Now() > due)
        {
            g_Script->EnableSoundEnvironment(0);
            s_state.flagsB |= B_ALERT_SOUND;
            g_Script->SetSideAlertnessLevel(1, 3);
            g_Script->EnableSpawnPoint(5);
            state = 2;
        }
    }
    switch (state)
    {
    case 2:
        // An event can start this alert while members are still behind their doors. The sequence
        // then rests here, with the alarm on and spawn point 5 enabled, until the last one is
        // released.
        if (s_state.flagsA & A_ALL_RELEASED)
        {
            g_Script->EnableSpawnPoint(3);
            g_Script->EnableSpawnPoint(4);
            due = Now() + 2000;
            state = 3;
        }
        break;
    // Two identical steps share the code: 3 becomes 4 and 4 becomes 5, so sound 3237 plays twice,
    // 30000 apart, before step 5 waits another 30000 and ends the alarm.
    case 3:
    case 4:
        if (Due(due))
        {
            g_Script->PlayBankSound(s_bank, 3237);
            due = Now() + 30000;
            ++state;
        }
        break;
    case 5:
        if (Due(due))
        {
            g_Script->DisableSoundEnvironment(0);
            s_state.flagsB &= ~B_ALERT_SOUND;
            state = 6;
        }
        break;
    default:
        break;
    }
}

// Unit 52 greets whoever reaches him first; the leader answers when near.
void GreetingExchange()
{
    uint32_t& a = s_state.flagsA;
    if (!(a & A_52_LINE_STARTED) && !ExchangeBusy(s_state.exchange))
    {
        HLOID u = g_Script->FindPlayerUnitInRegion(3);
        // Unit 52 standing in the region himself does not count as someone reaching him.
        if (u != HLOID_NONE && u != MEMBER_52 && !g_Script->UnitIsDead(u))
        {
            StartExchange3D(s_state.exchange, MEMBER_52, 722, 1, 300, s_bank);
            // The bit is set only if the exchange really took the line. Otherwise the start is
            // tried again on a later frame.
            if (ExchangeBusy(s_state.exchange))
                a |= A_52_LINE_STARTED;
        }
        return;
    }
    // The two line numbers tell the halves apart: the end of 722 either starts the leader's answer
    // or closes the greeting, and the end of 2998 closes it. No extra step counter is needed.
    if (ExchangeFinished(s_state.exchange, 722))
    {
        if (g_Script->UnitIsNearUnit(MEMBER_52, LEADER, NEAR_LEADER))
            StartExchange3D(s_state.exchange, LEADER, 2998, 1, 0, s_bank);
        else
            a |= A_GREETING_DONE;
    }
    else if (ExchangeFinished(s_state.exchange, 2998))
        a |= A_GREETING_DONE;
}

// Unit 66 speaks up once he holds his kit; the leader answers when near.
void KitExchange()
{
    uint32_t& a = s_state.flagsA;
    // Two bits make the steps: the first says that unit 66's line is over, the second that an
    // answer is owed. LaterTriggers keeps calling while the first is clear or the second is set.
    if (!(a & A_66_KIT_LINE_DONE))
    {
        if (!ExchangeBusy(s_state.exchange))
        {
            if (!g_Script->UnitIsDead(MEMBER_66) && g_Script->GruntHasItem(MEMBER_66, 114))
                StartExchange3D(s_state.exchange, MEMBER_66, 62, 1, 200, s_bank);
        }
        else if (ExchangeFinished(s_state.exchange, 62))
        {
            a |= A_66_KIT_LINE_DONE;
            // Whether the leader is near is decided once, as the line ends. If he is farther off
            // than NEAR_LEADER at that moment, no answer is owed and the exchange is closed.
            if (!g_Script->UnitIsDead(LEADER) && g_Script->UnitIsNearUnit(MEMBER_66, LEADER, NEAR_LEADER))
                a |= A_LEADER_ANSWER_PENDING;
        }
        return;
    }
    if (!(a & A_LEADER_ANSWER_PENDING))
        return;
    if (!ExchangeBusy(s_state.exchange))
    {
        if (!g_Script->UnitIsDead(LEADER))
            StartExchange3D(s_state.exchange, LEADER, 3285, 1, 0, s_bank);
    }
    else if (ExchangeFinished(s_state.exchange, 3285))
        a &= ~A_LEADER_ANSWER_PENDING;
}

// A squad member remarks on a place once another of the squad reaches it.
void PlaceRemark(uint32_t doneBit, int32_t region, HLOID speaker, int32_t line)
{
    if (s_state.flagsA & doneBit)
        return;
    bool trigger = false;
    // The region is searched only while the exchange is idle, since SayInTurn ignores the trigger
    // otherwise. It still has to be called when the trigger is false, because that call is what
    // notices the end of the line.
    if (!ExchangeBusy(s_state.exchange))
    {
        HLOID u = g_Script->FindPlayerUnitInRegion(region);
        trigger = u != HLOID_NONE && u != speaker && !g_Script->UnitIsDead(u);
    }
    // Marked done at the end of the line and not at its start, or the early return above would
    // stop the polling while the line is still playing.
    if (SayInTurn(trigger, speaker, line, 0))
        s_state.flagsA |= doneBit;
}

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(KEY_2))
        g_Script->TeleportPlayerToWaypoint(178);
    if (g_Script->IsKeyPressed(KEY_3))
    {
        g_Script->UnitRespawn(59);
        g_Script->TeleportPlayerToWaypoint(177);
    }
    if (g_Script->IsKeyPressed(KEY_4))
        g_Script->TeleportPlayerToWaypoint(173);
    // Frees the three without setting their released bits, so everything that waits for
    // A_ALL_RELEASED still waits for the doors.
    if (g_Script->IsKeyPressed(KEY_5))
        for (HLOID u : {MEMBER_52, MEMBER_61, MEMBER_66})
            ReleaseSquadMember(u);
    if (g_Script->IsKeyPressed(KEY_6))
    {
        for (const SquadMember& m : kSquad)
            g_Script->UnitSetPositionRotation(m.unit, m.closingMarker);
        for (HLOID u : {MEMBER_52, MEMBER_61, MEMBER_66})
            ReleaseSquadMember(u);
        s_state.opening = 3;
    }
}

void OpeningStep()
{
    // Step 3 means the opening is over. The test keeps later presses of the skip key, such as the
    // one that cuts the closing short, from being handled here.
    if (s_state.opening != 3 && g_Script->IsSkipPressed())
    {
        s_state.opening = 3;
        g_Script->FadeScreenUp(0.0f, 0, 0, 0);
    }
    if (s_state.opening == 0 && Now() > 1000)
    {
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        g_Script->FadeInMasterVolume(2);
        s_state.opening = 2;
    }
    // A fade of zero length makes sure the picture is fully up, whatever state the slow fade left
    // it in.
    if (s_state.opening == 2 && Now() > 8000)
    {
        s_state.opening = 3;
        g_Script->FadeScreenUp(0.0f, 0, 0, 0);
    }
}

void RegionTriggers()
{
    uint32_t& a = s_state.flagsA;
    // The bit makes this a one-time trigger, and being saved it also keeps a loaded game from
    // repeating it. The other region triggers follow the same pattern.
    if (!(a & A_REGION_2) && g_Script->IsInRegion(2))
    {
        g_Script->DeactivateUnitsInRegion(22, 0);
        g_Script->DeactivateUnitsInRegion(23, 0);
        // Shuts off the spawn points belonging to the first alert. FirstAlertStep runs earlier in
        // the frame, so if it enables one in this same frame, the disabling here comes last.
        for (int32_t p : {0, 1, 2})
            g_Script->DisableSpawnPoint(p, 1);
        for (HLOID door : {127, 128, 9})
            g_Script->DoorSetOpen(door, 1.0f);
        for (HLOID u : {191, 421, 59, 60, 65})
            g_Script->UnitActivate(u);
        g_Script->UnitSetStateFlag8(60);
        g_Script->UnitSetStateFlag10(60, 1);
        g_Script->DoorOpenAndHold(13);
        g_Script->DoorOpenAndHold(185);
        g_Script->UnitSetStateFlag10(59, 1);
        a |= A_REGION_2;
    }
    // Counts only after region 2 has been reached; passing through region 20 earlier leaves no
    // mark.
    if ((a & A_REGION_2) && !(a & A_REGION_20) && g_Script->IsInRegion(20))
    {
        g_Script->DisableSpawnPoint(4, 1);
        a |= A_REGION_20;
    }
}

void LaterTriggers()
{
    uint32_t& a = s_state.flagsA;
    uint32_t& b = s_state.flagsB;
    if (!(a & A_REGION_27) && g_Script->IsInRegion(27) == 1)
    {
        for (HLOID u : {78, 193, 192, 244, 245})
            g_Script->UnitActivate(u);
        // Delays the sound and the shaking by 500 after unit 245 has been given throttle. Unit 245
        // is taken out of play when its path ends.
        s_state.vehicleDue = Now() + 500;
        g_Script->VehicleSetThrottle(245, 1.0f);
        a |= A_REGION_27;
    }
    if (Due(s_state.vehicleDue))
    {
        g_Script->PlayBankSound(s_bank, 1865);
        float point[3];
        g_Script->GetWaypointPosition(point, 72);
        ShakeAt(point, 3000.0f, 5.0f, 1000.0f);
        // Zeroing disarms the deadline; Due would otherwise stay true and shake the ground every
        // frame.
        s_state.vehicleDue = 0;
    }
    if (!(a & A_GREETING_DONE))
        GreetingExchange();
    if (!(a & A_66_KIT_LINE_DONE) || (a & A_LEADER_ANSWER_PENDING))
        KitExchange();
    PlaceRemark(A_61_REMARK_DONE, 5, MEMBER_61, 3022);
    PlaceRemark(A_66_REMARK_DONE, 29, MEMBER_66, 1305);
    if (Due(s_state.joinLineDue) && !g_Script->UnitIsDead(MEMBER_52))
    {
        // The deadline doubles as the mark that the line is still owed. It is cleared when the
        // line is over, since clearing it at the start would end the polling and leave the
        // finished line uncollected.
        if (SayInTurn(true, MEMBER_52, 3575, 0))
            s_state.joinLineDue = 0;
    }
    if (!(a & A_REGION_9) && g_Script->IsInRegion(9))
    {
        // The enemy's sources change over here: spawn points 0 to 5 go off and 6 to 8 come on.
        for (int32_t p = 0; p <= 5; ++p)
            g_Script->DisableSpawnPoint(p, 1);
        for (int32_t p : {6, 7, 8})
            g_Script->EnableSpawnPoint(p);
        a |= A_REGION_9;
    }
    // The clock is set to 0 in LevelSetupWorld and given its speed here, so the hour of the
    // lights-out test below depends on when the squad gets to region 32.
    if (!(b & B_DAY_RUNNING) && g_Script->IsInRegion(32) == 1)
    {
        g_Script->SetSpeedOfDay(18.0f);
        b |= B_DAY_RUNNING;
    }
    // Compared with >= because the clock moves in steps and may not land on 6.0 exactly.
    // B_LIGHTS_OFF, set inside SetLights, makes it happen once.
    if ((b & B_DAY_RUNNING) && !(b & B_LIGHTS_OFF) && g_Script->GetTimeOfDay() >= 6.0f)
        SetLights(0);
    if (!(a & A_REGION_11) && g_Script->IsInRegion(11))
    {
        g_Script->EnableSpawnPoint(9);
        g_Script->EnableSpawnPoint(10);
        for (HLOID u : {187, 134, 135})
            g_Script->UnitActivate(u);
        g_Script->GruntSetAlertnessLevel(134, 4);
        g_Script->GruntSetAlertnessLevel(135, 4);
        g_Script->UnitSetBehaviour(187, 1);
        g_Script->VehicleSetThrottle(187, 1.0f);
        // The vehicle and units 134 and 135 ignore the fighting until 187 finishes its path, when
        // UnitEvent lets them react again.
        for (HLOID u : {187, 134, 135})
            g_Script->UnitIgnoreDistractions(u, 1);
        a |= A_REGION_11;
    }
    if (!(a & A_REGION_40) && g_Script->IsInRegion(40) == 1)
    {
        g_Script->UnitSetWaypointPath(187, 175);
        g_Script->UnitSetBehaviour(187, 0);
        a |= A_REGION_40;
    }
    if (!(a & A_REGION_15) && g_Script->IsInRegion(15))
    {
        g_Script->EnableSpawnPoint(11);
        a |= A_REGION_15;
    }
    if (!(a & A_REGION_17) && g_Script->IsInRegion(17))
    {
        g_Script->EnableSpawnPoint(12);
        g_Script->DoorSetOpen(147, 1.0f);
        a |= A_REGION_17;
    }
    // Either region will do. The shared bit keeps the second one from completing the objective
    // again.
    if (!(a & A_OBJECTIVE_1_DONE) && (g_Script->IsInRegion(38) || g_Script->IsInRegion(37) == 1))
    {
        g_Script->CompleteObjective(1);
        g_Script->ActivateObjective(3);
        a |= A_OBJECTIVE_1_DONE;
    }
    if (!(b & B_REGION_30) && g_Script->IsInRegion(30) == 1)
    {
        for (HLOID u : {173, 174, 175})
            ActivateRunner(u);
        for (HLOID u : {166, 168, 167})
            g_Script->UnitActivate(u);
        b |= B_REGION_30;
    }
    // If the leader is speaking when he enters, nothing is marked, so the line is tried again each
    // frame for as long as he stays in the region.
    if (!(a & A_LEADER_1269_DONE) && (a & A_ALL_RELEASED) && LeaderFree() &&
        g_Script->UnitIsInRegion(LEADER, 32) == 1)
    {
        g_Script->UnitSay(LEADER, 1269, s_bank, nullptr);
        a |= A_LEADER_1269_DONE;
        g_Script->UnitDeactivate(189);
    }
    if (!(a & A_LEADER_3029_DONE) && (a & A_ALL_RELEASED) && LeaderFree() &&
        g_Script->UnitIsInRegion(LEADER, 33) == 1)
    {
        g_Script->UnitSay(LEADER, 3029, s_bank, nullptr);
        a |= A_LEADER_3029_DONE;
    }
    if (!(a & A_61_3539_DONE) && !g_Script->UnitIsDead(MEMBER_61) && !g_Script->UnitIsSpeaking(MEMBER_61))
    {
        // Any one of the four regions is enough, and the line is said once for the whole set.
        bool there = false;
        for (int32_t region : {34, 35, 36, 37})
            there = there || g_Script->UnitIsInRegion(MEMBER_61, region);
        if (there)
        {
            g_Script->UnitSay(MEMBER_61, 3539, s_bank, nullptr);
            a |= A_61_3539_DONE;
        }
    }
    if (!(a & A_52_171_DONE) && !g_Script->UnitIsDead(MEMBER_52) && !g_Script->UnitIsSpeaking(MEMBER_52) &&
        g_Script->UnitIsInRegion(MEMBER_52, 38) == 1)
    {
        g_Script->UnitSay(MEMBER_52, 171, s_bank, nullptr);
        a |= A_52_171_DONE;
    }
    if (!(a & A_LEADER_3365_DONE) && (a & A_ALL_RELEASED) && LeaderFree() && g_Script->UnitIsDead(166) == 1 &&
        g_Script->IsInRegion(39) == 1)
    {
        g_Script->UnitSay(LEADER, 3365, s_bank, nullptr);
        a |= A_LEADER_3365_DONE;
    }
    // Unlike the one-time triggers, this one goes both ways: units 193 and 192 are active while
    // the region is occupied and put away when it empties. The bit holds the last state, so the
    // calls are made on a change and not every frame.
    if (!(b & B_REGION_43) && g_Script->IsInRegion(43) == 1)
    {
        g_Script->UnitActivate(193);
        g_Script->UnitActivate(192);
        b |= B_REGION_43;
    }
    else if ((b & B_REGION_43) && g_Script->IsInRegion(43) == 0)
    {
        g_Script->UnitDeactivate(193);
        g_Script->UnitDeactivate(192);
        b &= ~B_REGION_43;
    }
}

// The squad members on the neutral side die there: the mission counts them lost.
void SquadMemberKilled(HLOID unit)
{
    // The side tells a waiting member from a released one. Losing one on side 2 ends the mission
    // at once, while a released member's death matters only if CheckSquadLost finds nobody left.
    if (g_Script->UnitGetSide(unit) == 2)
        g_Script->CompleteObjective(OBJECTIVE_SQUAD_LOST);
    CheckSquadLost();
}

void SendOfficerRunning()
{
    RouteToWaypoint(421, 9);
    g_Script->GruntModeRun(421);
}

void SecondAlertFromEvent()
{
    // Limited to step 0, so that a later alarm or destroyed vehicle cannot throw a running or
    // finished alert back to its start.
    if (s_state.secondAlert == 0)
        s_state.secondAlert = 1;
}

// The first argument is the unit for every code handled here; the second is read only for a
// reached waypoint. Answers 1 for a known code even if the unit matches nothing, and 0 for an
// unknown code.
int32_t UnitEvent(int32_t code, int32_t* args)
{
    HLOID unit = args[0];
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        if (unit == GUARD_30 || unit == GUARD_31)
            g_Script->EnableSpawnPoint(0);
        else if (unit == 190)
            SendOfficerRunning();
        else if (unit == LEADER || unit == MEMBER_52 || unit == MEMBER_61 || unit == MEMBER_66)
            SquadMemberKilled(unit);
        return 1;
    case EVENT_UNIT_ALARMED:
        if (unit == 78)
            g_Script->UnitSetCurrentAlertness(193, 4);
        else if (unit == 192 || unit == 193)
            SecondAlertFromEvent();
        else if (unit == 167 || unit == 168)
        {
            g_Script->EnableSpawnPoint(13);
            g_Script->EnableSpawnPoint(14);
        }
        else if (unit == 34 || unit == 35)
            s_state.flagsA |= A_34_35_ALARMED;
        else if (unit == 190)
            SendOfficerRunning();
        else if (unit == 59 || unit == 60)
            g_Script->UnitSetStateFlag10(unit, 0);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        int32_t waypoint = args[1];
        if ((unit == 36 && waypoint == 7) || (unit == 35 && waypoint == 52))
        {
            g_Script->UnitClearStateFlag8(unit);
            g_Script->GruntModeWalk(unit);
        }
        else if (unit == 34 && waypoint == 40)
        {
            // The line is dropped if unit 34 or 35 has been alarmed before he gets here. He slows
            // to a walk in either case.
            if (!(s_state.flagsA & (A_34_35_ALARMED | A_34_LINE_SAID)))
            {
                Say3D(34, 1748);
                s_state.flagsA |= A_34_LINE_SAID;
            }
            g_Script->UnitClearStateFlag8(34);
            g_Script->GruntModeWalk(34);
        }
        else if (unit == 187 && waypoint == 175)
        {
            g_Script->UnitKill(417, HLOID_NONE);
            g_Script->TriggerParticleEmitter(4);
            // Whatever unit 134 is saying is cut off first, so that his line about this moment is
            // heard on its own. It carries to 5000 and not to the usual SPEECH_RANGE.
            g_Script->UnitStopSound(134);
            g_Script->UnitSay3D(134, 1125, s_bank, 5000.0f, nullptr);
            ScriptVector3 at = g_Script->UnitGetPosition(417);
            const float point[3] = {at.x, at.y, at.z};
            ShakeAt(point, 2000.0f, 10.0f, 400.0f);
        }
        else if ((unit == GUARD_30 && waypoint == 159) || (unit == GUARD_31 && waypoint == 158))
            g_Script->UnitHuntEnemy(unit);
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
        if (unit == 245)
            g_Script->UnitDeactivate(245);
        else if (unit >= 173 && unit <= 175)
            g_Script->UnitIgnoreDistractions(unit, 0);
        else if (unit == 137)
        {
            // Unit 137 boards vehicle 136 only if it still has health. If it is destroyed instead,
            // LevelHandleEvent sends him to hunt.
            if (g_Script->UnitGetHealth(136) > 0.0f)
            {
                g_Script->UnitSetStateFlag10(137, 0);
                g_Script->UnitIgnoreDistractions(137, 0);
                g_Script->GruntEmbarkVehicle(137, 136);
                g_Script->UnitClearStateFlag8(137);
            }
        }
        else if (unit == 187)
        {
            for (HLOID u : {187, 134, 135})
                g_Script->UnitIgnoreDistractions(u, 0);
        }
        else
        {
            for (const SquadMember& m : kSquad)
                if (m.unit == unit && !(s_state.flagsB & m.pathEndedBit))
                {
                    s_state.flagsB |= m.pathEndedBit;
                    ++s_state.closingCount;
                }
        }
        return 1;
    case EVENT_UNIT_ARRIVED:
        // Ends for units 85 to 87 what their spawning set up: they ran here ignoring distractions,
        // and from now on they react.
        if (unit >= 85 && unit <= 87)
        {
            g_Script->UnitSetStateFlag10(unit, 1);
            g_Script->UnitClearStateFlag8(unit);
            g_Script->UnitIgnoreDistractions(unit, 0);
        }
        return 1;
    case EVENT_SPAWNED_UNIT:
        if (unit == 32 || unit == 33)
        {
            RouteToWaypoint(unit, 156);
            g_Script->UnitSetStateFlag8(unit);
            g_Script->GruntModeRun(unit);
        }
        else if (unit >= 34 && unit <= 36)
        {
            g_Script->UnitSetStateFlag8(unit);
            g_Script->GruntModeRun(unit);
        }
        else if (unit >= 85 && unit <= 87)
        {
            g_Script->GruntSetAlertnessLevel(unit, 4);
            g_Script->GruntModeRun(unit);
            g_Script->UnitIgnoreDistractions(unit, 1);
            g_Script->UnitSetStateFlag8(unit);
            // Each of the three gets his own goal: 85 goes to 181, 86 to 180 and 87 to 179.
            RouteToWaypoint(unit, unit == 85 ? 181 : unit == 87 ? 179 : 180);
        }
        else if (unit == 137)
        {
            g_Script->UnitSetStateFlag8(137);
            // The run to the vehicle makes sense only while 136 has health and region 15 has not
            // been reached; otherwise unit 137 joins the hunt from the start.
            if (!(s_state.flagsA & A_REGION_15) && g_Script->UnitGetHealth(136) > 0.0f)
            {
                g_Script->UnitSetStateFlag10(137, 1);
                g_Script->UnitIgnoreDistractions(137, 1);
                g_Script->GruntModeRun(137);
                g_Script->GruntSetAlertnessLevel(137, 4);
            }
            else
                g_Script->UnitHuntEnemy(137);
        }
        else if (Contains(kHunters, unit))
            g_Script->UnitHuntEnemy(unit);
        return 1;
    default:
        return 0;
    }
}

void DoorStateChanged(HLOID door, int32_t state)
{
    // State 2 releases a member and state 0 starts a group. A paired door passes through both
    // uses: its state 0 opens the partner, and its later state 2 can free the man behind it.
    if (state == 2)
    {
        for (const Prisoner& p : kPrisoners)
            if (p.door == door)
            {
                // Set before the calls below, because CheckAllReleased reads the bits to see
                // whether this was the last member.
                s_state.flagsA |= p.releasedBit;
                ReleaseSquadMember(p.unit);
                CheckAllReleased();
            }
    }
    else if (state == 0)
    {
        // A door of a pair that starts to open opens its partners and holds them.
        for (const DoorGroup& group : kDoorGroups)
            if (group.trigger[0] == door || group.trigger[1] == door)
                for (HLOID held : group.held)
                    if (held != HLOID_NONE)
                        g_Script->DoorOpenAndHold(held);
    }
}

// Rebuilds from the saved flags what the engine has to be told again after a load: sides,
// switches, lights, alarm sound and any unfinished line. Anything new that is switched on for
// longer than a frame needs a flag and a line here.
void GameLoaded()
{
    for (const Prisoner& p : kPrisoners)
    {
        // LevelSetupWorld clears both flags of the three members on a restore too, so released
        // ones must go through the release again. The others are put back on side 2.
        if (s_state.flagsA & p.releasedBit)
            ReleaseSquadMember(p.unit);
        else if (g_Script->ReturnOne599(0) <= 1)
            g_Script->UnitSetSide(p.unit, 2);
    }
    g_Script->SetSwitchValue(SWITCH_A, (s_state.flagsA & A_SWITCH_A) ? 1 : 0);
    g_Script->SetSwitchValue(SWITCH_B, (s_state.flagsA & A_SWITCH_B) ? 1 : 0);
    g_Script->SetSwitchValue(SWITCH_C, (s_state.flagsB & B_SWITCH_C) ? 1 : 0);
    SetLights((s_state.flagsB & B_LIGHTS_OFF) ? 0 : 1);
    if (s_state.flagsB & B_ALERT_SOUND)
        g_Script->EnableSoundEnvironment(0);
    // States 1 and 2 are treated as a line in progress, so a restart is requested; otherwise the
    // step waiting for that line might not see it end.
    if (s_state.exchange.state == 1 || s_state.exchange.state == 2)
        ExchangeRequestRestart();
}
} // namespace

const LevelDescription g_LevelDescription = {1, 5, &s_state, int32_t(sizeof(Tarvel06State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel06State;
// The upper bound of each sequence is its last step, so adding a step means raising the number
// here as well. The reserved words and the two flag words have no entry.
const StateBound kStateBounds[] = {
    STATE_BOUND_NUMBER(S, opening, 0, 3),
    STATE_BOUND_NUMBER(S, scene, 0, 7),
    STATE_BOUND_NUMBER(S, firstAlert, 0, 5),
    STATE_BOUND_NUMBER(S, secondAlert, 0, 6),
    STATE_BOUND_NUMBER(S, closing, 0, 8),
    STATE_BOUND_TIME(S, sceneDue),
    STATE_BOUND_TIME(S, firstAlertDue),
    STATE_BOUND_TIME(S, secondAlertDue),
    STATE_BOUND_NUMBER(S, guardLineCount, 0, 10000),
    STATE_BOUND_TIME(S, closingDue),
    STATE_BOUND_TIME(S, joinLineDue),
    STATE_BOUND_TIME(S, vehicleDue),
    STATE_BOUND_NUMBER(S, closingCount, 0, 4),
    STATE_BOUND_EXCHANGE(S, exchange),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    // Every line and bank sound in this mission is played from this bank, so it has to be loaded
    // before the first frame. Being a pointer, it is loaded afresh and not saved.
    s_bank = g_Script->LoadSoundBank("Tarvel06.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel06.dll"), LevelEntryKey("Tarvel07.dll"));
    g_Script->SetExperienceCap(126);
    g_Script->LoadStringTable("M06Strs.loc");
    g_Script->LoadEnvironment("Tarvel06.env");
    g_Script->LoadWorldImage("GWTarvel6.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    // The exchange is given its idle speaker and line explicitly, so that it does not depend on
    // what zeroed memory would mean there.
    s_state.exchange.speaker = HLOID_NONE;
    s_state.exchange.line = SPEECH_IDLE_LINE;
    // The switch bits start set, and EVENT_SWITCH_CHANGED clears each one as its switch is used.
    // GameLoaded turns the remaining bits back into switch values.
    s_state.flagsA = A_SWITCH_A | A_SWITCH_B;
    s_state.flagsB = B_SWITCH_C;
    for (HLOID unit : {LEADER, MEMBER_66, MEMBER_52, MEMBER_61})
        g_Script->GruntEmptyInventory(unit);
    // Has to follow the loop, which empties the leader's inventory too.
    g_Script->GruntGiveItem(LEADER, 176);
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : {LEADER, MEMBER_52, MEMBER_66, MEMBER_61})
            g_Script->GruntRaiseExperienceLevel(unit, 6);
    // Comes after the squad's levels have been raised, since the enemy's level is set from the
    // squad.
    SetEnemyExperienceFromSquad();
    DropSquadConnectors();
    LevelSetupWorld();
}

void LevelSetupWorld()
{
    // Setup runs for a new game and for a restore. Steps whose effect would pile up or overwrite
    // saved progress are kept to the new game; links, door flags and unit flags are made both
    // times.
    const int32_t restoring = LevelIsRestoring();
    g_Script->SetTimeOfDay(0.0f);
    if (!restoring)
    {
        g_Script->GruntModeCrawl(LEADER);
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        // Repeating this on a restore would take another 50 from the leader at every load.
        g_Script->UnitApplyDamage(LEADER, 50.0f);
        // Gives the player 45000 before FirstAlertStep raises the alarm by itself.
        s_state.firstAlertDue = Now() + 45000;
    }
    else
        g_Script->SetMasterVolume(1.0f);
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->UnitEnableStateFlag8000(TRUCK, 0);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    g_Script->DoorAddRouterLinks(181, 158, 159, 1);
    g_Script->DoorAddRouterLinks(127, 140, 139, 1);
    g_Script->UnlinkRouteNodes(127, 128, 1);
    for (const DoorLink& link : kDoorLinks)
        g_Script->DoorAddRouterLinks(link.door, link.a, link.b, 1);
    g_Script->SetAllDoorsStateBits(16, 0);
    // These two doors are changed after the call that sets bits on all doors. SceneStep opens them
    // once the guards have finished.
    g_Script->DoorSetFlags(427, 8, 0);
    g_Script->DoorSetFlags(428, 8, 0);
    g_Script->DoorSetFlags(16, 0, 8);
    for (HLOID unit : {MEMBER_52, MEMBER_66, MEMBER_61})
        g_Script->UnitSetFlag100(unit, 0);
    for (HLOID unit : {MEMBER_52, MEMBER_61, MEMBER_66})
        g_Script->UnitEnableFlag200(unit, 0);
    if (g_Script->ReturnOne599(0) <= 1)
    {
        // On a restore the side depends on the saved released bits, so the choice is left to
        // GameLoaded.
        if (!restoring)
            for (HLOID unit : {MEMBER_52, MEMBER_61, MEMBER_66})
                g_Script->UnitSetSide(unit, 2);
        g_Script->SetPlayerHLO(LEADER, 0);
    }
}

void LevelAfterStateLoaded()
{
    DropSquadConnectors();
}

void LevelFrameLogic()
{
    DebugKeys();
    // Runs before the sequences so that they see the exchange as it stands this frame when they
    // ask whether their line is over.
    ExchangeStep(s_state.exchange, s_bank);
    for (const SquadMember& m : kSquad)
        if (g_Script->GruntIsInVehicle(m.unit, TRUCK) == 0 && (s_state.flagsB & m.pathEndedBit))
            g_Script->GruntEmbarkVehicle(m.unit, TRUCK);
    if (s_state.closingCount == 4)
    {
        // The count must be zeroed here. If it stayed at 4, this block would run each frame,
        // setting closingDue to a new time 1000 ahead, and the truck would not leave.
        s_state.closingCount = 0;
        s_state.closing = 4;
        s_state.closingDue = Now() + 1000;
    }
    OpeningStep();
    // Any closing step from 1 to 6 can be skipped. ClosingStep runs later in this same frame, so
    // it finds step 7 and ends the mission at once.
    if (s_state.closing != 0 && s_state.closing != 7 && s_state.closing != 8 &&
        g_Script->IsSkipPressed() == 1)
    {
        s_state.closing = 7;
        g_Script->FadeScreenUp(0.0f, 0, 0, 0);
    }
    ClosingStep();
    SceneStep();
    FirstAlertStep();
    RegionTriggers();
    SecondAlertStep();
    LaterTriggers();
}

// Answers 1 for an event the mission knows, even when it does nothing with it, and 0 for one it
// does not. Queries write their answer into the argument block.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
    case EVENT_UNIT_ALARMED:
    case EVENT_UNIT_REACHED_WAYPOINT:
    case EVENT_UNIT_WAYPOINTS_ENDED:
    case EVENT_UNIT_ARRIVED:
    case EVENT_SPAWNED_UNIT:
        return UnitEvent(code, args);
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == 79 || args[0] == 80 || args[0] == 91)
            SecondAlertFromEvent();
        else if (args[0] == 136)
        {
            // The driver was on his way to vehicle 136, or in it, under orders to ignore the
            // fight. Both settings are lifted before he is sent to hunt.
            g_Script->UnitSetStateFlag10(137, 0);
            g_Script->UnitIgnoreDistractions(137, 0);
            g_Script->UnitHuntEnemy(137);
        }
        return 1;
    case EVENT_SWITCH_CHANGED:
    {
        const auto* change = reinterpret_cast<const EventSwitchChangedArgs*>(args);
        // The switch is set to 0 in the engine and its bit is cleared in the state; without the
        // bit, GameLoaded would switch it on again.
        g_Script->SetSwitchValue(change->key, 0);
        if (change->key == SWITCH_A)
            s_state.flagsA &= ~A_SWITCH_A;
        else if (change->key == SWITCH_B)
            s_state.flagsA &= ~A_SWITCH_B;
        else if (change->key == SWITCH_C)
            s_state.flagsB &= ~B_SWITCH_C;
        return 1;
    }
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case EVENT_MISSION_COMPLETE:
        // Completion is taken once. A repeated event cannot restart a closing that is already
        // running or done.
        if (s_state.closing < 1)
            s_state.closing = 1;
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        DoorStateChanged(args[0], args[1]);
        return 1;
    case EVENT_QUERY_DISEMBARK:
    {
        auto* query = reinterpret_cast<EventQueryDisembarkArgs*>(args);
        // Units 189 to 193 are refused leave to get out; everyone else may.
        query->answer = (query->unit >= 189 && query->unit <= 193) ? 0 : 1;
        return 1;
    }
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case 42:
    case 43:
        return 0;
    case EVENT_GAME_LOADED:
        GameLoaded();
        return 1;
    case EVENT_SPAWN_POINT_ENABLED:
        // Enabling a spawn point anywhere in this file also opens the doors its units come
        // through, so callers of EnableSpawnPoint need not do it. Points without a case open
        // nothing.
        switch (args[0])
        {
        case 0:
            g_Script->DoorSetOpen(19, 1.0f);
            g_Script->DoorSetOpen(20, 1.0f);
            break;
        case 3:
            g_Script->DoorOpenAndHold(10);
            break;
        case 4:
            g_Script->DoorOpenAndHold(432);
            break;
        case 10:
            g_Script->DoorOpenAndHold(408);
            break;
        case 11:
            g_Script->DoorOpenAndHold(186);
            g_Script->DoorOpenAndHold(10);
            break;
        case 12:
            g_Script->DoorOpenAndHold(399);
            break;
        default:
            break;
        }
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        if (args[0] == 2)
            g_Script->UnitActivate(190);
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
        // The answer replaces the first argument, and the vehicle asked about is in the second.
        args[0] = args[1] == TRUCK ? 1 : 0;
        return 1;
    // These events are acknowledged without any effect in this mission. To react to one, move its
    // label out of this list.
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_FEATURE_DESTROYED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
    case EVENT_CHARGE_PLACED:
    case EVENT_EXPLOSIVE_DETONATED:
    case EVENT_OBJECT_HIT:
    case EVENT_UNIT_EMBARKED:
    case EVENT_UNIT_DISEMBARKED:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_OBJECTIVES_SCREEN:
    case EVENT_THREAT_TRACKED:
    case EVENT_PLAY_STARTED:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_USE_ITEM_EQUIPPED:
    case 89:
        return 1;
    default:
        return 0;
    }
}
