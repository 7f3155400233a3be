// Mission 8: an opening cut-scene, a chain of regions that wakes the
// defenders, six charges the squad defuses one by one (each opens part of the
// level), waves that come back while the squad is away, a vehicle to destroy,
// and an end cut-scene after which the mission is complete.

#include "LevelDefuse.h"
#include "LevelFrame.h"
#include "Tarvel08Ids.h"

namespace
{
// The mission's whole progress sits in this one block, whose address and size go out through
// g_LevelDescription. Sequences are kept as phase numbers with a deadline beside them, so a
// restored state resumes at the step it had reached. A deadline read through Due counts as unarmed
// at 0. endArmTime and waveDue are compared with Now() directly, so for them 0 simply means a time
// already past.
struct Tarvel08State
{
    uint32_t flagsA;
    int32_t openingDue;
    int32_t endDue;
    int32_t endArmTime;
    int32_t unit9Due;
    int32_t openingSound; // 0..4
    int32_t opening;      // 0..8
    int32_t briefing;     // 0..5
    int32_t ending;       // 0..12
    HLOID defuser[6];     // per charge, -1 none
    float workLeft[6];    // per charge, 30.0 at the start, 0.0 when defused
    // Counts different units, not deaths: CountKill guards each counted unit with its own bit in
    // flagsB, and the two must stay in step.
    int32_t kills;        // counted units killed
    HLOID opener;
    int32_t waveDue;
    int32_t unit178Due;
    int32_t unit203Time;
    SpeechExchange exchange;
    uint32_t flagsB;
};
LEVEL_SCRIPT_STATE(Tarvel08State);
// Adding or dropping a field changes the size and stops the build here. Swapping two fields of
// equal size does not, yet it would still change what a saved block means.
static_assert(sizeof(Tarvel08State) == 128, "the mission's saved state is thirty-two words");

Tarvel08State s_state;
// A pointer is valid for one run of the program at most, so the bank stays outside the saved state
// and is loaded again in LevelInitAssets.
ScriptSoundBank* s_bank = nullptr;

const LevelAward kAwards[] = {{15, 0}, {20, 1}, {30, 2}, {35, 3}, {40, 4}};
constexpr int32_t PROMOTION_SWITCH = 100;
constexpr int32_t PROMOTION_MINIMUM = 60;

// The frame's map call takes the larger corner first.
const float kMapMax[3] = {11117.0f, -106.09f, 10487.0f};
const float kMapMin[3] = {-10663.0f, -106.09f, -11292.0f};

constexpr float CHARGE_FAR = 1000.0f;
constexpr float CHARGE_NEAR = 200.0f;
constexpr float SAY_RANGE = 1000.0f;
// EndingStep stores this after completing the mission. No case handles it, so the completion is
// not repeated on the next frame.
constexpr int32_t END_MARKER_END = 12; // the end cut-scene has run

// The charges, each defused from inside its region while the soldier faces
// the charge itself.
constexpr int32_t CHARGE_COUNT = 6;
// The position in this table is the charge's number everywhere: it also indexes kChargeEffects,
// defuser, workLeft and the two arrays of approach lines. PairCheck names charges 2 and 3
// directly, and RegionTriggers treats charge 0 apart, so reordering the rows changes the mission
// and the meaning of saved progress.
const DefuseCharge kCharges[CHARGE_COUNT] = {
    {22, CHARGE_161}, {23, CHARGE_170}, {24, CHARGE_171},
    {25, CHARGE_172}, {26, CHARGE_173}, {27, CHARGE_174},
};
// What each charge keeps running until it is defused.
struct ChargeEffects
{
    int32_t light;
    int32_t soundEnvironment;
};
// Same order as kCharges. For example, CHARGE_171 is number 2, so defusing it puts out light 4 and
// sound environment 0.
const ChargeEffects kChargeEffects[CHARGE_COUNT] = {{5, 1}, {6, 2}, {4, 0}, {7, 3}, {8, 4}, {9, 5}};
// A charge gone from the world ends the action on it.
const DefuseSet s_charges = {kCharges, CHARGE_COUNT, DEFUSE_AT_OBJECT, 1, s_state.defuser, s_state.workLeft};
// Which approach lines each charge has had (library data, not saved).
bool s_farLineSaid[CHARGE_COUNT];
// Looked at only after the far line of the same charge has been said, so the two lines come in
// that order even if the squad arrives close by at once.
bool s_nearLineSaid[CHARGE_COUNT];

struct DoorLink
{
    HLOID door;
    int32_t a;
    int32_t b;
};
// Each row ties a door to the router nodes a and b. LevelSetupWorld hands all rows over, on a
// fresh start and on a restore alike.
const DoorLink kDoorLinks[] = {
    {137, 14, 13},   {131, 327, 330}, {130, 311, 321}, {129, 358, 281}, {118, 253, 2},   {128, 227, 250},
    {135, 360, 138}, {127, 129, 130}, {126, 382, 127}, {125, 107, 361}, {114, 105, 111}, {113, 392, 362},
    {124, 74, 371},  {119, 66, 75},   {112, 61, 69},   {123, 372, 65},  {202, 463, 57},  {122, 53, 60},
    {121, 55, 56},   {120, 383, 56},  {134, 347, 595},
};

// The order is a contract: entry i speaks entry i of each LINES_ table, and FirstLivingSoldier
// prefers the earlier entries when it picks who answers.
const HLOID kSquad[] = {SOLDIER_0, SOLDIER_3, SOLDIER_4, SOLDIER_5};

// A deadline is armed when nonzero and due on the first frame past it.
bool Due(int32_t deadline)
{
    return deadline != 0 && Now() > deadline;
}

// HLOID_NONE is sorted out first, so callers may pass the result of a search straight in without
// testing it.
bool AliveAndSilent(HLOID unit)
{
    return unit != HLOID_NONE && Alive(unit) && !g_Script->UnitIsSpeaking(unit);
}

// A squad soldier's own line out of four (soldiers 0, 3, 4, 5); another unit,
// or a soldier whose entry is 0, has none.
int32_t SquadLine(HLOID unit, const int32_t (&lines)[4])
{
    for (int32_t i = 0; i < 4; ++i)
        if (kSquad[i] == unit)
            return lines[i];
    return 0;
}

// The unit says his own line when he is alive and silent.
void SaySquadLine(HLOID unit, const int32_t (&lines)[4])
{
    // A line that cannot be said now is dropped, not queued: a dead or speaking soldier, or a unit
    // outside the squad, gives silence. Callers that must not lose the line test AliveAndSilent
    // before they set their own flag.
    int32_t line = SquadLine(unit, lines);
    if (line != 0 && AliveAndSilent(unit))
        g_Script->UnitSay(unit, line, s_bank, nullptr);
}

HLOID FirstLivingSoldier()
{
    for (HLOID unit : kSquad)
        if (Alive(unit))
            return unit;
    return HLOID_NONE;
}

// The shape of every scripted line: started while the exchange is idle and the
// trigger holds, collected while it is busy. Answers 1 once the line is over.
bool SayInTurn(bool trigger, HLOID speaker, int32_t line, int32_t pause)
{
    // All callers share the one exchange in the state, so a briefing line, the prisoner scene's
    // line and the lines of vehicle 103 cannot start over each other. While the exchange is busy,
    // trigger and speaker are ignored and only the end of the given line is asked for. The caller
    // therefore repeats the same call each frame until it answers true, and then moves its own
    // phase on.
    if (!ExchangeBusy(s_state.exchange))
    {
        // Without a speaker nothing starts and the answer stays false, so a caller whose speaker
        // may be missing has to move on by itself, as BriefingStep does.
        if (trigger && speaker != HLOID_NONE)
            StartExchange(s_state.exchange, speaker, line, pause, s_bank);
        return false;
    }
    return ExchangeFinished(s_state.exchange, line) != 0;
}

void RulePair(HLOID unit, int32_t n, int32_t on)
{
    g_Script->GruntApplyRulePair(unit, n, on);
}

void Activate(std::initializer_list<HLOID> units)
{
    for (HLOID unit : units)
        g_Script->UnitActivate(unit);
}

// Takes the array by reference so that its length comes from the type. A plain pointer would not
// compile here, which rules out a wrong count.
template <size_t N> void ActivateAll(const HLOID (&units)[N])
{
    for (HLOID unit : units)
        g_Script->UnitActivate(unit);
}

void FollowPath(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

void MissionComplete()
{
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                         int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
}

// ---------------------------------------------------------------------------
// Units released by events, each once.

void ReleaseCrew71()
{
    if (s_state.flagsA & A_71_RELEASED)
        return;
    // The flag goes up before any of the work. Several deaths and path ends lead here, and the
    // first one wins; a later one must not restart the unit 203 deadline.
    s_state.flagsA |= A_71_RELEASED;
    for (HLOID unit : {VEHICLE_71, CREW_96, CREW_97})
    {
        g_Script->UnitActivate(unit);
        // Distractions stay ignored while the vehicle drives. The end of VEHICLE_71's path gives
        // all three their attention back in UnitEvent.
        g_Script->UnitIgnoreDistractions(unit, 1);
    }
    // Starts the countdown for Unit203Step: guard 203 and his door follow 5000 on the Now() clock
    // after the crew.
    s_state.unit203Time = Now() + 5000;
}

// Called when any of the four truckmen, guard 102 or the units 72, 74, 75 and 76 die. Its flag
// also opens Pair77Lines, so the first of these deaths starts the talk of vehicle 103 as well.
void ReleasePair77()
{
    if (s_state.flagsA & A_77_RELEASED)
        return;
    s_state.flagsA |= A_77_RELEASED;
    for (HLOID unit : {GUARD_77, GUARD_102})
    {
        g_Script->UnitIgnoreDistractions(unit, 1);
        g_Script->UnitActivate(unit);
    }
    // Covers both cases of guard 77. If he is still walking, waypoint 45 now leads on to 87; if he
    // has no path left, he is started on 87 below. Either way he can reach waypoint 88, where
    // UnitEvent undoes the state flag and the ignored distractions set here.
    g_Script->SetNextWaypoint(45, 87);
    g_Script->UnitEnableStateFlag8000(GUARD_77, 0);
    if (g_Script->UnitHasNoWaypointPath(GUARD_77))
        FollowPath(GUARD_77, 87);
}

// Reached when guard 152 dies or is alarmed, or when door 137 reports state 2. It takes back the
// flag and the rule pair that PrisonerStep put on the prisoner when the squad entered his region.
void ReleasePrisoner()
{
    if (s_state.flagsB & B_151_RELEASED)
        return;
    s_state.flagsB |= B_151_RELEASED;
    g_Script->GruntSetFlag20000(PRISONER_151, 0);
    RulePair(PRISONER_151, 1, 0);
}

// Reached when vehicle 71 is destroyed or when it comes to the end of its path, whichever happens
// first. The flag keeps the second of the two from sending the escort and switching the objectives
// again.
void Vehicle71Done()
{
    if (s_state.flagsA & A_VEHICLE_71_DONE)
        return;
    s_state.flagsA |= A_VEHICLE_71_DONE;
    Activate({ESCORT_94, ESCORT_95});
    FollowPath(LEADER_70, 31);
    // These three ignore distractions until LEADER_70 ends path 31, where UnitEvent clears the
    // setting for all of them.
    for (HLOID unit : {LEADER_70, ESCORT_94, ESCORT_95})
        g_Script->UnitIgnoreDistractions(unit, 1);
    for (int32_t point : {10, 11, 12, 13})
        g_Script->EnableSpawnPoint(point);
    g_Script->CompleteObjective(OBJECTIVE_VEHICLE);
    // The end objective becomes active only now. Its completion is what arms EndingStep.
    g_Script->ActivateObjective(OBJECTIVE_END);
}

// A counted unit's death counts once, however often a spawn point brings him
// back: the objective asks for each of them.
void CountKill(HLOID unit)
{
    constexpr int32_t counted = int32_t(sizeof(COUNTED_KILLS) / sizeof(COUNTED_KILLS[0]));
    for (int32_t i = 0; i < counted; ++i)
        if (COUNTED_KILLS[i] == unit)
        {
            // The unit's place in COUNTED_KILLS picks its bit: the third entry has i = 2 and uses
            // B_FIRST_KILL_BIT << 2. If he dies, respawns and dies again, the bit is already set
            // and kills stays as it was. A longer list takes further bits of flagsB, which must be
            // free.
            uint32_t bit = B_FIRST_KILL_BIT << i;
            if (!(s_state.flagsB & bit))
            {
                s_state.flagsB |= bit;
                ++s_state.kills;
            }
        }
}

// Derived from the list, so adding a unit to COUNTED_KILLS raises the target along with it.
constexpr int32_t KILLS_NEEDED = int32_t(sizeof(COUNTED_KILLS) / sizeof(COUNTED_KILLS[0]));

// ---------------------------------------------------------------------------
// The charges.

bool Defused(int32_t i)
{
    // An exact comparison is right here because a finished charge holds exactly 0.0, not a small
    // remainder.
    return s_state.workLeft[i] == 0.0f;
}

// Shared by the moment of defusing and by GameLoaded, so both leave the same light and sound
// behind.
void SwitchChargeOff(int32_t i)
{
    g_Script->SwitchOffLight(kChargeEffects[i].light);
    g_Script->DisableSoundEnvironment(kChargeEffects[i].soundEnvironment);
}

void PairCheck()
{
    if (s_state.workLeft[2] != 0.0f || s_state.workLeft[3] != 0.0f)
        return;
    ActivateAll(PAIR_HUNTERS);
    for (HLOID unit : PAIR_HUNTERS)
        g_Script->UnitHuntEnemy(unit);
    g_Script->DoorOpenAndHold(126);
    g_Script->DoorOpenAndHold(135);
    ActivateAll(PAIR_UNITS);
    // Of this group, entries 2 and 3 are told to hunt; the others are just activated. The order
    // inside PAIR_UNITS therefore matters.
    g_Script->UnitHuntEnemy(PAIR_UNITS[2]);
    g_Script->UnitHuntEnemy(PAIR_UNITS[3]);
}

void ChargeFollowUp(int32_t i)
{
    // Selected by the charge's id, not its number, so the cases survive a reordering of kCharges.
    switch (kCharges[i].target)
    {
    case CHARGE_161:
        ActivateAll(CHARGE161_UNITS);
        g_Script->UnitHuntEnemy(CHARGE161_UNITS[0]);
        for (HLOID door : {123, 112, 119, 124})
            g_Script->DoorOpenAndHold(door);
        break;
    case CHARGE_170:
        g_Script->UnitActivate(CHARGE170_UNIT);
        g_Script->UnitHuntEnemy(CHARGE170_UNIT);
        for (HLOID door : {113, 114, 125})
            g_Script->DoorOpenAndHold(door);
        break;
    case CHARGE_171:
    case CHARGE_172:
        PairCheck();
        break;
    case CHARGE_173:
        g_Script->UnitActivate(CHARGE173_UNITS[0]);
        g_Script->UnitHuntEnemy(CHARGE173_UNITS[0]);
        g_Script->DoorOpenAndHold(128);
        g_Script->DoorOpenAndHold(118);
        g_Script->UnitActivate(CHARGE173_UNITS[1]);
        break;
    case CHARGE_174:
        g_Script->UnitActivate(CHARGE174_UNIT);
        g_Script->UnitHuntEnemy(CHARGE174_UNIT);
        g_Script->DoorSetOpen(130, 1.0f);
        break;
    default:
        break;
    }
    // Placed after the switch so that it applies to each charge, including one without a case of
    // its own.
    SwitchChargeOff(i);
}

// Called once per charge, from DefuseEvent on the step that finishes the work. By then workLeft is
// already 0.0, which PairCheck and DefuseOpenCount both rely on to include this charge.
void ChargeDefused(int32_t i, HLOID soldier)
{
    g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, kCharges[i].target);
    SaySquadLine(soldier, LINES_DEFUSED);
    g_Script->ShowScreenText(TEXT_CHARGE_DEFUSED, 5000);
    ChargeFollowUp(i);
    // Completion is judged by the number of charges still open, so the order in which the squad
    // defuses them does not matter.
    if (DefuseOpenCount(s_charges) == 0)
        g_Script->CompleteObjective(OBJECTIVE_CHARGES);
}

// The squad speaks up as it comes near a charge, and the prompt shows when
// the player's own soldier stands beside one.
void ChargeApproachLines()
{
    for (int32_t i = 0; i < CHARGE_COUNT; ++i)
    {
        // A defused charge drops out of all three stages below: no lines and no prompt.
        if (!(s_state.workLeft[i] > 0.0f))
            continue;
        HLOID charge = kCharges[i].target;
        // Each charge goes through three stages, at most one a frame: the line at 1000, the line
        // at 200, then the prompt. A stage is left only once its line could be spoken, so a
        // soldier who is busy talking delays it instead of losing it.
        if (!s_farLineSaid[i])
        {
            HLOID unit = g_Script->FindPlayerUnitNearUnit(charge, CHARGE_FAR);
            // SOLDIER_5 does not open the far stage. While the search answers with him, the charge
            // waits for another soldier.
            if (unit != HLOID_NONE && unit != SOLDIER_5 && AliveAndSilent(unit))
            {
                s_farLineSaid[i] = true;
                SaySquadLine(unit, LINES_CHARGE_FAR);
            }
        }
        else if (!s_nearLineSaid[i])
        {
            HLOID unit = g_Script->FindPlayerUnitNearUnit(charge, CHARGE_NEAR);
            if (AliveAndSilent(unit))
            {
                s_nearLineSaid[i] = true;
                SaySquadLine(unit, LINES_CHARGE_NEAR);
            }
        }
        else if (s_state.defuser[i] == HLOID_NONE && g_Script->PlayerIsNearUnit(charge, CHARGE_NEAR))
            g_Script->ShowScreenText(TEXT_DEFUSE_PROMPT, 3000);
    }
}

// ---------------------------------------------------------------------------
// The sequences, one step a frame each.

void DebugKeys()
{
    // The keys below interfere with the running mission, so nothing past this test may run in
    // normal play.
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(KEY_2))
    {
        // Everything is switched off before the squad is activated again; in the other order the
        // soldiers would be switched off too.
        g_Script->DeactivateAll();
        for (HLOID unit : {SOLDIER_0, SOLDIER_4, SOLDIER_5, SOLDIER_3})
        {
            g_Script->UnitActivate(unit);
            g_Script->UnitSetPositionRotation(unit, 56);
        }
    }
    if (g_Script->IsKeyPressed(KEY_3))
        RulePair(VEHICLE_104, 2, 1);
    if (g_Script->IsKeyPressed(KEY_4))
        RulePair(VEHICLE_104, 5, 0);
    // Starts the end cut-scene without its objective or its waiting time. The test for 0 keeps the
    // key from restarting an ending that is under way or over.
    if (g_Script->IsKeyPressed(KEY_5) && s_state.ending == 0)
        s_state.ending = 1;
    if (g_Script->IsKeyPressed(KEY_6))
    {
        g_Script->UnitActivate(VEHICLE_103);
        g_Script->ActivateCamera(10);
        FollowPath(VEHICLE_103, 184);
    }
}

void Unit203Step()
{
    if (!Due(s_state.unit203Time))
        return;
    // Two steps, one of them an event: the door is opened here, and when DOOR_134 reports state 2,
    // LevelHandleEvent sends the guard hunting. He does not hunt before his way out is open.
    g_Script->UnitActivate(GUARD_203);
    g_Script->DoorOpenAndHold(DOOR_134);
}

void OpeningSoundStep()
{
    // Runs beside OpeningStep with its own phase, so skipping the cut-scene does not cut off the
    // volume fade or the first line.
    int32_t& phase = s_state.openingSound;
    switch (phase)
    {
    case 0:
        if (Now() > 2000)
        {
            g_Script->FadeInMasterVolume(2);
            phase = 1;
        }
        break;
    case 1:
        if (Now() > 1000)
            phase = 2;
        break;
    case 2:
        // Waits for silence before speaking; the next phase waits for silence again and then ends
        // the sequence at 4.
        if (!g_Script->UnitIsSpeaking(SOLDIER_0))
        {
            g_Script->UnitSay3D(SOLDIER_0, 2832, s_bank, SAY_RANGE, nullptr);
            phase = 3;
        }
        break;
    case 3:
        if (!g_Script->UnitIsSpeaking(SOLDIER_0))
            phase = 4;
        break;
    default:
        break;
    }
}

// Officer 12 walks off along his path.
void SendOfficerOff()
{
    g_Script->GruntSetFlag20000(OFFICER_12, 0);
    RulePair(OFFICER_12, 1, 0);
    FollowPath(OFFICER_12, 0);
    g_Script->GruntModeRun(OFFICER_12);
}

void OpeningStep()
{
    // The phases run 0, 1, 2, 3, 5, 4, 7, 8; 5 comes before 4. Counted from phase 1 the waits are
    // 4000, 2000, 1000 and 1000, so the scene lasts about 8000 when nobody skips it.
    int32_t& phase = s_state.opening;
    int32_t& due = s_state.openingDue;
    // The jump stands before the switch, so a skip is carried out in the same frame. Phase 0 is
    // excluded because the scene has not begun, and 7 and 8 because it is already closing or
    // closed.
    if (phase >= 1 && phase <= 6 && g_Script->IsSkipPressed())
        phase = 7;
    switch (phase)
    {
    case 0:
    {
        HLOID opener = g_Script->FindPlayerUnitInRegion(REGION_OPENING);
        // Remembered in the saved state because the same soldier speaks when the scene closes,
        // many frames later.
        s_state.opener = opener;
        if (opener == HLOID_NONE)
            break;
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->StartCutScene(0);
        g_Script->SetPlayerControl(0);
        g_Script->NightVisionOff();
        g_Script->ActivateCamera(5);
        g_Script->EnableLetterBox();
        // Must come before the activations that follow, which pick the few units the scene needs
        // out of a world at rest.
        g_Script->DeactivateAll();
        Activate({CHARGE_161, OFFICER_12});
        g_Script->GruntEquipItemByKey(OFFICER_12, HLOID_NONE);
        g_Script->GruntSetFlag20000(OFFICER_12, 1);
        RulePair(OFFICER_12, 1, 1);
        ActivateAll(OPENING_ARRIVALS);
        g_Script->GruntModeRun(RUNNER_20);
        phase = 1;
        break;
    }
    case 1:
        g_Script->FadeScreenUp(1000.0f, 0, 0, 0);
        due = Now() + 4000;
        phase = 2;
        break;
    case 2:
        if (Due(due))
        {
            g_Script->ActivateCamera(6);
            due = Now() + 2000;
            phase = 3;
        }
        break;
    case 3:
        if (Due(due))
        {
            SendOfficerOff();
            due = Now() + 1000;
            phase = 5;
        }
        break;
    case 5:
        if (Due(due))
        {
            due = Now() + 1000;
            g_Script->FadeScreenDown(1000.0f, 0, 0, 0);
            phase = 4;
        }
        break;
    case 4:
    case 6:
        if (Due(due))
            phase = 7;
        break;
    case 7:
        // The common end of the full and the skipped scene, so it repeats whatever a skip may have
        // missed. The officer is sent off again and placed at waypoint 1, which leaves him in the
        // same spot either way.
        ActivateAll(OPENING_CAST);
        SendOfficerOff();
        g_Script->UnitSetPositionRotation(OFFICER_12, 1);
        g_Script->StopCutScene();
        g_Script->CompleteObjective(OBJECTIVE_OPENING);
        // Starts the next link: when this path ends, UnitEvent sets the deadline for Unit9Step.
        FollowPath(VEHICLE_9, 2);
        g_Script->RestoreNightVision();
        g_Script->FadeScreenUp(0.0f, 0, 0, 0);
        due = 0;
        SaySquadLine(s_state.opener, LINES_OPENER);
        phase = 8;
        break;
    default:
        break;
    }
}

// Vehicle 9 stops at the end of its path and lets its men out.
void Unit9Step()
{
    if (!Due(s_state.unit9Due))
        return;
    // Cleared first so that the men are let out once.
    s_state.unit9Due = 0;
    if (Alive(VEHICLE_9))
    {
        if (Alive(CREW_13))
        {
            // Each man leaves the vehicle before he is given his path, and a dead one is passed
            // over without holding up the other.
            g_Script->GruntDisembarkVehicle(CREW_13, 0);
            FollowPath(CREW_13, 6);
        }
        if (Alive(CREW_14))
        {
            g_Script->GruntDisembarkVehicle(CREW_14, 0);
            FollowPath(CREW_14, 4);
        }
        Activate({DROPPED_16, DROPPED_15});
        ScriptVector3 at = g_Script->UnitGetPosition(VEHICLE_9);
        // The offsets are added along the world's axes and are not turned with the vehicle. A
        // vehicle at x 100 puts unit 16 at x 130.4277 and unit 15 at 30.4277, 100 apart. They suit
        // the heading the vehicle has where path 2 ends; another end point may need other numbers.
        const float at16[3] = {at.x + 30.4277f, at.y - 7.56969f, at.z + 465.457f};
        const float at15[3] = {at.x - 69.5723f, at.y - 8.56969f, at.z + 465.457f};
        g_Script->UnitPlaceAt(DROPPED_16, at16);
        g_Script->UnitPlaceAt(DROPPED_15, at15);
        FollowPath(DROPPED_15, 8);
        FollowPath(DROPPED_16, 11);
    }
    // Outside the test on purpose: the escort moves on even if the vehicle was lost, while the two
    // dropped men do not appear in that case.
    FollowPath(ESCORT_11, 152);
}

void RegionTriggers()
{
    // Each region has its own bit and is tested independently, so the squad may enter them in any
    // order or miss one. Some of the spawn points enabled here lead further: when point 4, point 6
    // or the waves' gate is disabled, LevelHandleEvent wakes more units or allows the waves.
    uint32_t& a = s_state.flagsA;
    if (!(a & A_REGION_1) && g_Script->IsInRegion(1))
    {
        a |= A_REGION_1;
        g_Script->EnableSpawnPoint(0);
        ActivateAll(REGION1_UNITS);
        // Starts at 1 because charge 0, CHARGE_161, was already activated for the opening scene.
        for (int32_t i = 1; i < CHARGE_COUNT; ++i)
            g_Script->UnitActivate(kCharges[i].target);
    }
    if (!(a & A_REGION_2))
    {
        // This region needs to know who entered, since that soldier speaks; the others need just a
        // yes or no.
        HLOID unit = g_Script->FindPlayerUnitInRegion(2);
        if (unit != HLOID_NONE)
        {
            a |= A_REGION_2;
            SaySquadLine(unit, LINES_REGION2);
            g_Script->EnableSpawnPoint(1);
            g_Script->EnableSpawnPoint(2);
            ActivateAll(REGION2_UNITS);
        }
    }
    if (!(a & A_REGION_3) && g_Script->IsInRegion(3))
    {
        a |= A_REGION_3;
        g_Script->EnableSpawnPoint(3);
    }
    if (!(a & A_REGION_4) && g_Script->IsInRegion(4))
    {
        a |= A_REGION_4;
        g_Script->EnableSpawnPoint(4);
    }
    if (!(a & A_REGION_5) && g_Script->IsInRegion(5))
    {
        a |= A_REGION_5;
        g_Script->EnableSpawnPoint(5);
        g_Script->EnableSpawnPoint(6);
        ActivateAll(REGION5_UNITS);
    }
    if (!(a & A_REGION_6) && g_Script->IsInRegion(6))
    {
        a |= A_REGION_6;
        for (int32_t point : {9, 7, 8})
            g_Script->EnableSpawnPoint(point);
    }
}

void BriefingStep()
{
    // A talk in turns: the contact in phases 1 and 3, a squad soldier in 2 and 4, finished at 5.
    // Leaving phase 0 also has an effect elsewhere, because WaveStep sends waves only while this
    // phase is 0.
    int32_t& phase = s_state.briefing;
    switch (phase)
    {
    case 0:
        if (g_Script->IsInRegion(REGION_BRIEFING))
        {
            phase = 1;
            ActivateAll(BRIEFING_UNITS);
        }
        break;
    case 1:
        if (SayInTurn(true, CONTACT_178, 3150, 200))
            phase = 2;
        break;
    case 2:
    case 4:
    {
        // Both answers share this code; the phase chooses the table and the pause, 300 after the
        // first answer and 0 after the last.
        const int32_t(&lines)[4] = phase == 2 ? LINES_BRIEFING_A : LINES_BRIEFING_B;
        HLOID speaker = FirstLivingSoldier();
        // With nobody left to answer, the talk goes on without him.
        if (speaker == HLOID_NONE && !ExchangeBusy(s_state.exchange))
            ++phase;
        else if (SayInTurn(true, speaker, SquadLine(speaker, lines), phase == 2 ? 300 : 0))
            ++phase;
        break;
    }
    case 3:
        if (SayInTurn(true, CONTACT_178, 2163, 500))
            phase = 4;
        break;
    default:
        break;
    }
}

void PrisonerStep()
{
    uint32_t& a = s_state.flagsA;
    uint32_t& b = s_state.flagsB;
    // Nothing below can happen until the squad has entered the prisoner's region, because this
    // block returns until then.
    if (!(a & A_REGION_8))
    {
        if (!g_Script->IsInRegion(REGION_PRISONER))
            return;
        a |= A_REGION_8;
        ActivateAll(REGION8_FIRST);
        g_Script->GruntEquipItemByKey(PRISONER_151, HLOID_NONE);
        g_Script->GruntSetFlag20000(PRISONER_151, 1);
        RulePair(PRISONER_151, 1, 1);
        ActivateAll(REGION8_SECOND);
        g_Script->UnitEnableStateFlag8000(CONTACT_178, 0);
        // Gives the contact 20000 before he is sent on. The deadline is saved, so a load does not
        // start the wait afresh.
        s_state.unit178Due = Now() + 20000;
    }
    if (Due(s_state.unit178Due))
    {
        s_state.unit178Due = 0;
        // The same two-way handling as for guard 77: a contact still walking is led from waypoint
        // 40 to 183, and one without a path is started on it.
        g_Script->SetNextWaypoint(40, 183);
        if (g_Script->UnitHasNoWaypointPath(CONTACT_178))
            FollowPath(CONTACT_178, 183);
        b |= B_LINE_3303_PENDING;
    }
    // The exchange may be taken by the briefing when the line falls due, so the wish is kept as a
    // bit and tried again each frame. The bit falls when the line is over, not when it starts.
    if ((b & B_LINE_3303_PENDING) && SayInTurn(true, CONTACT_178, 3303, 200))
        b &= ~B_LINE_3303_PENDING;
}

void Pair77Lines()
{
    if (!(s_state.flagsA & A_77_RELEASED) || (s_state.flagsA & A_LINE_2126_SAID))
        return;
    if (!(s_state.flagsB & B_LINE_2264_SAID))
    {
        if (SayInTurn(true, VEHICLE_103, 2264, 400))
            s_state.flagsB |= B_LINE_2264_SAID;
    }
    else if (SayInTurn(true, VEHICLE_103, 2126, 0))
        s_state.flagsA |= A_LINE_2126_SAID;
}

// The end gathers whoever of the squad lives: a soldier lost on the way does
// not keep the others from leaving.
void EndingStep()
{
    // The phases run from 0 to 12 without a 2. Phases 1 to 10 can be skipped; all ways through the
    // scene meet in phase 11, which completes the mission.
    int32_t& phase = s_state.ending;
    int32_t& due = s_state.endDue;
    if (phase != 0 && phase < 11 && g_Script->IsSkipPressed())
        phase = 11;
    switch (phase)
    {
    case 0:
        // Three conditions: the end objective was completed, 3000 has passed since then, and
        // someone of the squad lives. The flag is needed beside the time, because an endArmTime of
        // 0 would already count as past.
        if ((s_state.flagsA & A_END_ARMED) && Now() > s_state.endArmTime &&
            FirstLivingSoldier() != HLOID_NONE)
            phase = 1;
        break;
    case 1:
    {
        g_Script->ResetWorldEffects();
        g_Script->NightVisionOff();
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->SetPlayerControl(0);
        g_Script->EnableLetterBox();
        g_Script->StartCutScene(1);
        // The world is put to rest first, and the vehicles and living soldiers are activated again
        // below. Moving this call after them would empty the scene.
        g_Script->DeactivateAll();
        for (HLOID unit : {SOLDIER_0, SOLDIER_3, SOLDIER_5, SOLDIER_4})
            if (Alive(unit))
                g_Script->GruntResetAI(unit);
        // Each soldier has his own waypoint, and his path in the later phases belongs to the same
        // man, so the pairs here should be changed together with those paths.
        const struct
        {
            HLOID unit;
            int32_t waypoint;
        } places[] = {{SOLDIER_0, 90}, {SOLDIER_4, 91}, {SOLDIER_3, 92}, {SOLDIER_5, 89}};
        for (const auto& place : places)
            if (Alive(place.unit))
                g_Script->UnitSetPositionRotation(place.unit, place.waypoint);
        Activate({VEHICLE_103, VEHICLE_104});
        for (HLOID unit : kSquad)
            if (Alive(unit))
                g_Script->UnitActivate(unit);
        g_Script->ActivateCamera(9);
        due = Now() + 1000;
        RulePair(VEHICLE_104, 2, 1);
        g_Script->FadeScreenUp(1000.0f, 0, 0, 0);
        phase = 3;
        break;
    }
    case 3:
        if (Due(due))
        {
            g_Script->UnitSay3D(VEHICLE_104, 1840, s_bank, SAY_RANGE, nullptr);
            RulePair(VEHICLE_104, 2, 0);
            RulePair(VEHICLE_104, 5, 1);
            if (Alive(SOLDIER_0))
            {
                FollowPath(SOLDIER_0, 95);
                g_Script->GruntModeRun(SOLDIER_0);
            }
            due = Now() + 400;
            phase = 4;
        }
        break;
    case 4:
    case 5:
    case 6:
        // One soldier leaves per phase. Counted from soldier 0's start, soldier 3 follows after
        // 400, soldier 4 after 900 and soldier 5 after 1200. A dead soldier's phase still takes
        // its time but gives no orders.
        if (Due(due))
        {
            const HLOID unit = phase == 4 ? SOLDIER_3 : phase == 5 ? SOLDIER_4 : SOLDIER_5;
            const int32_t path = phase == 4 ? 93 : phase == 5 ? 94 : 96;
            if (Alive(unit))
            {
                FollowPath(unit, path);
                if (phase == 4)
                    g_Script->GruntModeRun(unit);
            }
            // The 0 after the last soldier is a signal: phase 7 reads it as "still boarding" and
            // would skip its check of the squad if a time were left here.
            due = phase == 4 ? Now() + 500 : phase == 5 ? Now() + 300 : 0;
            ++phase;
        }
        break;
    case 7:
        // The deadline has two meanings in this phase. At 0 the squad is still on its way, and
        // each soldier whose path has run out is deactivated. Once none is left active it holds
        // the vehicle's departure time. With no living soldier still active, the wait ends in the
        // same frame.
        if (due == 0)
        {
            bool anyActive = false;
            for (HLOID unit : kSquad)
            {
                if (!Alive(unit) || !g_Script->UnitIsActive(unit))
                    continue;
                if (g_Script->UnitHasNoWaypointPath(unit))
                    g_Script->UnitDeactivate(unit);
                else
                    anyActive = true;
            }
            if (!anyActive)
            {
                RulePair(VEHICLE_104, 5, 0);
                RulePair(VEHICLE_104, 2, 1);
                due = Now() + 1000;
            }
        }
        else if (Due(due))
        {
            // From here the scene runs on time alone: camera 10 after 3000, the fade 2000 later,
            // and the end 1000 after that.
            FollowPath(VEHICLE_103, 184);
            due = Now() + 3000;
            phase = 8;
        }
        break;
    case 8:
        if (Due(due))
        {
            g_Script->ActivateCamera(10);
            due = Now() + 2000;
            phase = 9;
        }
        break;
    case 9:
        if (Due(due))
        {
            g_Script->FadeScreenDown(1000.0f, 0, 0, 0);
            due = Now() + 1000;
            phase = 10;
        }
        break;
    case 10:
        if (Due(due))
            phase = 11;
        break;
    case 11:
        g_Script->StopCutScene();
        MissionComplete();
        // Set in the same frame as the completion, so the case cannot run twice.
        phase = END_MARKER_END;
        break;
    default:
        break;
    }
}

bool SquadIn(int32_t region)
{
    for (HLOID unit : kSquad)
        if (g_Script->UnitIsInRegion(unit, region))
            return true;
    return false;
}

// Used both to hold back a new wave and, in UnitEvent, to notice that the last of the old one is
// gone.
bool AnyWaveActive()
{
    for (HLOID unit : {WAVE_157, WAVE_158, WAVE_159, WAVE_160})
        if (g_Script->UnitIsActive(unit))
            return true;
    return false;
}

void WaveStep()
{
    // Waves need the gate's spawn point disabled, the briefing not yet begun, the pause over and
    // the previous pair gone. Once the squad enters the briefing region, no further wave comes.
    if (!(s_state.flagsA & A_WAVES_ALLOWED) || s_state.briefing != 0 || Now() <= s_state.waveDue ||
        AnyWaveActive())
        return;
    HLOID pair[2];
    // A pair comes back only where no squad soldier stands, so the player does not see it appear
    // in his region. Region A is preferred when both are empty; with soldiers in both, nothing
    // happens and the test is repeated next frame.
    if (!SquadIn(REGION_WAVE_A))
    {
        pair[0] = WAVE_157;
        pair[1] = WAVE_158;
    }
    else if (!SquadIn(REGION_WAVE_B))
    {
        pair[0] = WAVE_159;
        pair[1] = WAVE_160;
    }
    else
        return;
    for (HLOID unit : pair)
    {
        g_Script->UnitRespawn(unit);
        g_Script->UnitHuntEnemy(unit);
    }
}

// ---------------------------------------------------------------------------
// Events.

int32_t UnitEvent(int32_t code, int32_t* args)
{
    // The unit is the first argument in all the events sent here. The answer is 1 for a handled
    // code and 0 for an unknown one.
    HLOID unit = args[0];
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        // A soldier killed at a charge leaves it to the others.
        DefuseRelease(s_charges, unit);
        switch (unit)
        {
        case TRUCKMAN_98:
        case TRUCKMAN_100:
        case TRUCKMAN_101:
            ReleasePair77();
            CountKill(unit);
            // Each of these deaths enables a spawn point of its own: 98 gives 14, 100 gives 15,
            // 101 gives 17, and 99 below gives 16. Truckman 99 is kept apart because his death
            // does not release crew 71.
            g_Script->EnableSpawnPoint(unit == TRUCKMAN_98 ? 14 : unit == TRUCKMAN_100 ? 15 : 17);
            ReleaseCrew71();
            break;
        case TRUCKMAN_99:
            ReleasePair77();
            CountKill(unit);
            g_Script->EnableSpawnPoint(16);
            break;
        case 72:
        case 74:
        case 75:
        case 76:
        case GUARD_102:
            g_Script->ShowScreenText(TEXT_COUNTED_KILL, 5000);
            ReleasePair77();
            CountKill(unit);
            break;
        case GUARD_152:
            ReleasePrisoner();
            break;
        default:
            break;
        }
        // Tested after the switch, so it sees a kill counted in this very event.
        if (s_state.kills >= KILLS_NEEDED)
            g_Script->CompleteObjective(OBJECTIVE_KILLS);
        return 1;
    case EVENT_DEAD_UNIT_REMOVED:
        // The range test needs the four wave ids to be consecutive. The pause starts when the last
        // active one is gone and is shortened at random: a draw of 2 gives 8000 - 2000 = 6000.
        if (unit >= WAVE_157 && unit <= WAVE_160 && !AnyWaveActive())
            s_state.waveDue = Now() + 8000 - g_Script->GetRandom(4) * 1000;
        return 1;
    case EVENT_UNIT_ALARMED:
        if (unit == GUARD_152)
            ReleasePrisoner();
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        int32_t waypoint = args[1];
        // The contact's arrival brings the three truckmen out. They get down before they are given
        // their paths, and at the end of those UnitEvent makes them kneel and releases crew 71,
        // unless a death has released it already.
        if (unit == CONTACT_178 && waypoint == 57)
        {
            g_Script->UnitEnableStateFlag8000(CONTACT_178, 1);
            for (HLOID man : {TRUCKMAN_98, TRUCKMAN_100, TRUCKMAN_101})
                g_Script->GruntDisembarkVehicle(man, 0);
            g_Script->UnitSay3D(TRUCKMAN_98, 84, s_bank, SAY_RANGE, nullptr);
            const struct
            {
                HLOID unit;
                int32_t path;
            } paths[] = {{TRUCKMAN_98, 59}, {TRUCKMAN_100, 58}, {TRUCKMAN_101, 60}};
            for (const auto& p : paths)
            {
                FollowPath(p.unit, p.path);
                g_Script->GruntModeRun(p.unit);
            }
        }
        else if (unit == GUARD_77 && waypoint == 88)
        {
            // Ends what ReleasePair77 began: the state flag is back on and both guards can be
            // distracted again.
            g_Script->UnitEnableStateFlag8000(GUARD_77, 1);
            g_Script->UnitIgnoreDistractions(GUARD_77, 0);
            g_Script->UnitIgnoreDistractions(GUARD_102, 0);
        }
        else if ((unit == POSTED_66 && waypoint == 150) || (unit == POSTED_69 && waypoint == 176))
            g_Script->GruntModeCrawl(unit);
        else if ((unit == POSTED_66 && waypoint == 164) ||
                 (unit == POSTED_67 && (waypoint == 83 || waypoint == 173)) ||
                 (unit == POSTED_68 && (waypoint == 80 || waypoint == 179)) ||
                 (unit == POSTED_69 && waypoint == 86))
            g_Script->GruntModeKneel(unit);
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
        switch (unit)
        {
        case VEHICLE_9:
            s_state.unit9Due = Now() + 2000;
            break;
        case RUNNER_20:
            g_Script->GruntModeRun(RUNNER_20);
            break;
        case TRUCKMAN_98:
        case TRUCKMAN_100:
        case TRUCKMAN_101:
            ReleaseCrew71();
            g_Script->GruntModeKneel(unit);
            break;
        case LEADER_70:
            for (HLOID u : {LEADER_70, ESCORT_94, ESCORT_95})
                g_Script->UnitIgnoreDistractions(u, 0);
            break;
        case VEHICLE_71:
            for (HLOID u : {VEHICLE_71, CREW_96, CREW_97})
                g_Script->UnitIgnoreDistractions(u, 0);
            Vehicle71Done();
            break;
        case 72:
            g_Script->GruntModeCrawl(unit);
            break;
        case 74:
        case 75:
            g_Script->GruntModeKneel(unit);
            break;
        default:
            break;
        }
        return 1;
    case EVENT_UNIT_ARRIVED:
        if (unit >= POSTED_66 && unit <= POSTED_69)
            g_Script->UnitHuntEnemy(unit);
        return 1;
    case EVENT_SPAWNED_UNIT:
    {
        const struct
        {
            HLOID unit;
            int32_t waypoint;
        } posts[] = {{POSTED_66, 150}, {POSTED_67, 83}, {POSTED_68, 80}, {POSTED_69, 86}};
        // A posted unit is routed to its post and leaves early, so it does not hunt at once like
        // other spawned units. Unit 66 runs to waypoint 150, and the waypoint event there makes
        // him crawl; 67, 68 and 69 kneel at 83, 80 and 86. Hunting begins with the arrival event.
        for (const auto& post : posts)
            if (post.unit == unit)
            {
                g_Script->UnitSetStateFlag8(unit);
                RouteToWaypoint(unit, post.waypoint);
                g_Script->GruntModeRun(unit);
                return 1;
            }
        g_Script->UnitHuntEnemy(unit);
        return 1;
    }
    default:
        return 0;
    }
}

// One defusing action passes through these events: the query whether the soldier has a charge to
// work on, the start, repeated queries whether he is done, and the end. The argument block is read
// as the structure of the given event, and answers are written back into it.
int32_t DefuseEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_QUERY_DEFUSE:
    {
        auto* query = reinterpret_cast<EventQueryDefuseArgs*>(args);
        query->answer = DefuseFindCharge(s_charges, query->unit) >= 0 ? 1 : 0;
        return 1;
    }
    case EVENT_DEFUSE_STARTED:
        DefuseStart(s_charges, reinterpret_cast<EventDefuseStartedArgs*>(args)->unit);
        return 1;
    case EVENT_QUERY_DEFUSE_DONE:
    {
        auto* query = reinterpret_cast<EventQueryDefuseDoneArgs*>(args);
        // This query also does the work: each call moves the charge on by a step. ChargeDefused
        // therefore hangs on the finishing result alone.
        const DefuseOutcome outcome = DefuseStep(s_charges, query->unit);
        if (outcome.result == DEFUSE_FINISHED)
            ChargeDefused(outcome.charge, query->unit);
        // Any outcome but working ends the action, so a soldier whose charge has gone is let go as
        // well as one who has finished.
        query->answer = outcome.result == DEFUSE_WORKING ? 0 : 1;
        return 1;
    }
    case EVENT_DEFUSE_ENDED:
        DefuseRelease(s_charges, reinterpret_cast<EventDefuseEndedArgs*>(args)->unit);
        return 1;
    case EVENT_QUERY_DEFUSE_PROGRESS:
        DefuseAnswerProgress(s_charges, args);
        return 1;
    default:
        return 0;
    }
}

// Derives the side effects of progress from the restored state instead of saving them: lights,
// sounds and markers follow from workLeft, the hidden objective from the completed one. Anything
// new that ChargeDefused changes for good may need a counterpart here.
void GameLoaded()
{
    for (int32_t i = 0; i < CHARGE_COUNT; ++i)
        if (Defused(i))
        {
            SwitchChargeOff(i);
            g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, kCharges[i].target);
        }
    if (g_Script->IsObjectiveCompleted(OBJECTIVE_CHARGES))
        g_Script->SetObjectiveHidden(OBJECTIVE_VEHICLE, 1);
    // A line that was under way when the game was saved is asked to start again, so that the
    // sequence waiting for its end can go on.
    if (s_state.exchange.state == 1 || s_state.exchange.state == 2)
        ExchangeRequestRestart();
}
} // namespace

const LevelDescription g_LevelDescription = {1, 7, &s_state, int32_t(sizeof(Tarvel08State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel08State;
// The limits follow the code: opening ends at 8, briefing at 5, ending at 12. A new phase at the
// end of a sequence needs its limit raised here, and a new time, id or counter in the state needs
// its own row. Arrays are listed element by element.
const StateBound kStateBounds[] = {
    STATE_BOUND_TIME(S, openingDue),
    STATE_BOUND_TIME(S, endDue),
    STATE_BOUND_TIME(S, endArmTime),
    STATE_BOUND_TIME(S, unit9Due),
    STATE_BOUND_NUMBER(S, openingSound, 0, 4),
    STATE_BOUND_NUMBER(S, opening, 0, 8),
    STATE_BOUND_NUMBER(S, briefing, 0, 5),
    STATE_BOUND_NUMBER(S, ending, 0, 12),
    STATE_BOUND_ID(S, defuser[0]),
    STATE_BOUND_ID(S, defuser[1]),
    STATE_BOUND_ID(S, defuser[2]),
    STATE_BOUND_ID(S, defuser[3]),
    STATE_BOUND_ID(S, defuser[4]),
    STATE_BOUND_ID(S, defuser[5]),
    STATE_BOUND_REAL(S, workLeft[0], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[1], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[2], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[3], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[4], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[5], 0, DEFUSE_WORK),
    STATE_BOUND_NUMBER(S, kills, 0, 10000),
    STATE_BOUND_ID(S, opener),
    STATE_BOUND_TIME(S, waveDue),
    STATE_BOUND_TIME(S, unit178Due),
    STATE_BOUND_TIME(S, unit203Time),
    STATE_BOUND_EXCHANGE(S, exchange),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadGoatAnims();
    g_Script->LoadAnimSlot("DEFUSE_NUKE", "kneeling_plant_c4.prs");
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_1", "kneeling_plant_c4.prs");
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_2", "vehicle_pose.prs");
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_5", "point_n_wave.prs");
    // Loaded before any line can be spoken; every speech call in the mission passes this bank.
    s_bank = g_Script->LoadSoundBank("Tarvel08.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel08.dll"), LevelEntryKey("Tarvel09.dll"));
    g_Script->SetExperienceCap(175);
    g_Script->LoadStringTable("M08Strs.loc");
    g_Script->LoadEnvironment("Tarvel08.env");
    g_Script->LoadWorldImage("GWTarvel8.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    // Sets the parts whose starting value is not zero, such as an absent defuser or opener and the
    // full work on each charge. The approach lines are cleared too because they lie outside the
    // state.
    ResetExchange(s_state.exchange);
    DefuseReset(s_charges);
    for (int32_t i = 0; i < CHARGE_COUNT; ++i)
    {
        s_farLineSaid[i] = false;
        s_nearLineSaid[i] = false;
    }
    s_state.opener = HLOID_NONE;
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : kSquad)
            g_Script->GruntRaiseExperienceLevel(unit, 4);
    // Follows the raise above, so the enemies are matched to the squad as it will play.
    SetEnemyExperienceFromSquad();
    LevelSetupWorld();
}

void LevelSetupWorld()
{
    // Runs for a new game and for a restored one. A restored game gets its full volume at once,
    // because the fade-in belongs to phase 0 of OpeningSoundStep, which may lie behind it.
    if (!LevelIsRestoring())
    {
        g_Script->SetObjectiveHidden(OBJECTIVE_VEHICLE, 0);
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
    }
    else
        g_Script->SetMasterVolume(1.0f);
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    g_Script->SetSideAlertnessLevel(2, 4);
    g_Script->SetSideAlertnessLevel(1, 3);
    g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
    // Links and door settings are handed to the game again on each set-up, as they are not part of
    // the script's state.
    for (const DoorLink& link : kDoorLinks)
        g_Script->DoorAddRouterLinks(link.door, link.a, link.b, 1);
    g_Script->DoorOpenAndHold(120);
    for (HLOID door : {123, 113, 126, 128, 130, 134})
        g_Script->DoorRelease(door);
    g_Script->UnitEnableStateFlag8000(VEHICLE_103, 0);
    g_Script->UnitEnableStateFlag8000(VEHICLE_104, 0);
}

void LevelAfterStateLoaded() {}

void LevelFrameLogic()
{
    // The order matters. The exchange is moved on before the steps that ask about it, and when it
    // is idle the briefing gets it before the prisoner scene, and that before vehicle 103. A debug
    // key that starts the ending takes effect in the same frame.
    DebugKeys();
    ExchangeStep(s_state.exchange, s_bank);
    Unit203Step();
    ChargeApproachLines();
    OpeningSoundStep();
    OpeningStep();
    Unit9Step();
    RegionTriggers();
    BriefingStep();
    PrisonerStep();
    Pair77Lines();
    EndingStep();
    WaveStep();
}

int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    // Answers 1 for each code the mission knows, even those it does nothing about, and 0 for the
    // rest.
    switch (code)
    {
    case EVENT_UNIT_KILLED:
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_UNIT_ALARMED:
    case EVENT_UNIT_REACHED_WAYPOINT:
    case EVENT_UNIT_WAYPOINTS_ENDED:
    case EVENT_UNIT_ARRIVED:
    case EVENT_SPAWNED_UNIT:
        return UnitEvent(code, args);
    case EVENT_QUERY_DEFUSE:
    case EVENT_DEFUSE_STARTED:
    case EVENT_QUERY_DEFUSE_DONE:
    case EVENT_DEFUSE_ENDED:
    case EVENT_QUERY_DEFUSE_PROGRESS:
        return DefuseEvent(code, args);
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == VEHICLE_71)
            Vehicle71Done();
        return 1;
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_MISSION_COMPLETE:
        MissionComplete();
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        // The doors drive units here: door 134 in state 2 sets guard 203 hunting, and door 137 in
        // that state frees the prisoner.
        if (args[1] == 2 && args[0] == DOOR_134)
            g_Script->UnitHuntEnemy(GUARD_203);
        else if (args[1] == 2 && args[0] == DOOR_137)
            ReleasePrisoner();
        return 1;
    case EVENT_EXPLOSIVE_DETONATED:
    {
        HLOID explosive = reinterpret_cast<EventExplosiveDetonatedArgs*>(args)->explosive;
        // Other explosives are ignored; just the mission's own six charges count for this
        // objective.
        for (const DefuseCharge& charge : kCharges)
            if (charge.target == explosive)
                g_Script->CompleteObjective(OBJECTIVE_CHARGE_LOST);
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case TIME_OF_DAY_EVENT:
        // Half past two in the afternoon; a speed of zero keeps it there for the whole mission.
        g_Script->SetTimeOfDay(14.5f);
        g_Script->SetSpeedOfDay(0.0f);
        return 1;
    case EVENT_GAME_LOADED:
        GameLoaded();
        return 1;
    case EVENT_SPAWN_POINT_DISABLED:
        // Once set, this bit is not cleared again; WaveStep then decides by itself when a pair
        // comes.
        if (args[0] == SPAWN_WAVES_GATE)
            s_state.flagsA |= A_WAVES_ALLOWED;
        else if (args[0] == 4)
            g_Script->UnitActivate(SPAWN4_UNIT);
        else if (args[0] == 6)
            ActivateAll(SPAWN6_UNITS);
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        if (args[0] == OBJECTIVE_CHARGES)
            g_Script->SetObjectiveHidden(OBJECTIVE_VEHICLE, 1);
        else if (args[0] == OBJECTIVE_END)
        {
            // EndingStep reads both values. The 3000 leaves a moment of play between the completed
            // objective and the cut-scene.
            s_state.endArmTime = Now() + 3000;
            s_state.flagsA |= A_END_ARMED;
        }
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        query->answer = (query->vehicle == VEHICLE_9 || query->vehicle == VEHICLE_103) ? 1 : 0;
        return 1;
    }
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_FEATURE_DESTROYED:
    case EVENT_UNIT_HEALED:
    case EVENT_SWITCH_CHANGED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
    case EVENT_CHARGE_PLACED:
    case EVENT_OBJECT_HIT:
    case EVENT_UNIT_EMBARKED:
    case EVENT_UNIT_DISEMBARKED:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_OBJECTIVES_SCREEN:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_THREAT_TRACKED:
    case EVENT_PLAY_STARTED:
    case EVENT_USE_ITEM_EQUIPPED:
    case EVENT_RESERVED_89:
        return 1;
    default:
        return 0;
    }
}
