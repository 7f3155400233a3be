// Mission 1: the squad rides into the valley in truck 195 while the commander
// briefs it over the radio and helicopters strike the positions ahead; once
// the truck stops the squad is released, region by region enemy groups and
// friendly vehicles come in, and a closing cut-scene at the convoy ends it.

#include "LevelFrame.h"

namespace
{
// Everything the mission must remember across a saved game, held as plain words and driven by
// three things: the phase and its step counters, one-shot time words, and two words of event
// flags. A time word of 0 means not running; a positive value is the game time at which its owner
// acts and then usually sets it back to 0.
struct Tarvel01State
{
    // The one speech slot that the scripted dialogue shares, so a line that is started and never
    // heard out keeps the others waiting.
    SpeechExchange exchange;
    uint32_t flagsA;
    int32_t kill55Time;
    int32_t phase;     // 1 introduction, 2 main
    int32_t introStep; // 0..10
    int32_t mainStep;  // 0..16
    int32_t kill197Time;
    int32_t kill198Time;
    int32_t leave204Time;
    int32_t kill199Time;
    int32_t kill200Time;
    int32_t line245Time;
    int32_t friendlyCheckTime; // object 252 fires at each check until the group came
    int32_t line2334Time;
    int32_t spawns45Time;
    int32_t cutSceneTimer;
    int32_t line1507Time;
    int32_t helicopter206Time;
    int32_t helicopter37Time;
    int32_t dismountDeadline;
    int32_t line3911Time;
    int32_t line3099Time;
    // Shared by two hints: until A_RIDE_HINT_OVER is set it times the hint on the ride, afterwards
    // the hint near the truck. The value -1 keeps the first one showing with no end, as Passed
    // refuses negative times.
    int32_t rideHintTimer; // -1 open-ended; later the near-truck hint's repeat time
    // Any value but 0 counts as released. The time only limits how long the soldier-switching hint
    // shows, and 1 is a time long gone, so it ends that hint at once.
    int32_t release;       // 0 before; the release time + 20000; 1 once the player switched
    int32_t vehicleHintTime;
    int32_t truck277SearchEnd; // -1 once it left
    int32_t objectivesHintEnd;
    int32_t line2382Time;
    int32_t helicopter12FireTime;
    uint32_t flagsB;
};
LEVEL_SCRIPT_STATE(Tarvel01State);
// The 29 words from flagsA to flagsB take 116 bytes, which leaves 20 for the exchange. Adding,
// removing or resizing a field changes the saved layout, and with it this number and kStateBounds.
static_assert(sizeof(Tarvel01State) == 136, "the mission's saved state is thirty-four words");

// Bits of flagsA. They are stored in saved games, so an existing bit must keep its value. The
// unsigned base type is needed because A_UNIT7_OUT takes the top bit, 0x80000000.
enum : uint32_t
{
    A_FADED_IN = 0x1,
    A_HELICOPTER206_LEFT = 0x2,
    A_HELICOPTER37_LEFT = 0x4,
    A_TRUCK277_ACTIVE = 0x8,
    A_TRUCK203_STOPPED = 0x10,
    A_HELICOPTER56_ACTIVE = 0x20,
    A_FRIENDS_IN = 0x40,
    A_RIDE_HINT_OVER = 0x80,
    A_LINE2472 = 0x800,
    A_ENEMIES_WARNING = 0x1000,
    A_ANSWER612 = 0x2000,
    A_LINE1113 = 0x4000,
    A_LINE1454 = 0x8000,
    A_REGION4 = 0x100000,
    A_UNIT55_AT_182 = 0x200000,
    A_REGION30 = 0x400000,
    A_REGION16 = 0x1000000,
    A_OBJECTIVES_SEEN = 0x2000000,
    A_REGION11 = 0x4000000,
    A_REGION1 = 0x8000000,
    A_SKIPPED = 0x10000000,
    A_LINE3989 = 0x20000000,
    A_UNIT6_OUT = 0x40000000,
    A_UNIT7_OUT = 0x80000000,
};
// Bits of flagsB, the second word. Some of them are requests rather than records: B_LINE40,
// B_LINE1525, B_LINE3219, B_LINE2703, B_LINE2423 and B_OBJECTIVE4_LINE are set to ask for a line
// and cleared once it was heard, while B_LINE2068, B_LINE2661 and B_LINE2456 are set once their
// line is over.
enum : uint32_t
{
    B_OBJECTIVE4_LINE = 0x1,
    B_CHARGE_PLACED = 0x2,
    B_LINE2068 = 0x4,
    B_LINE40 = 0x8,
    B_LINE2661 = 0x10,
    B_LINE3219 = 0x20,
    B_LINE1525 = 0x40,
    B_LINE2703 = 0x80,
    B_HELICOPTER56_AT_45 = 0x200,
    B_LINE2423 = 0x400,
    B_LINE2148_STARTED = 0x800,
    B_SPAWNED241 = 0x1000,
    B_SPAWNED238 = 0x2000,
    B_SPAWNED240 = 0x4000,
    B_SPAWNED239 = 0x8000,
    B_REGION33 = 0x10000,
    B_REGION34 = 0x20000,
    B_NEAR_TRUCK_HINT = 0x40000,
    B_VEHICLE_HINT = 0x80000,
    B_LINE2456 = 0x100000,
};

// Unit 0 is a real soldier here, so 0 can't stand for "no unit"; HLOID_NONE is what the kills pass
// where there is no killer.
constexpr HLOID LEADER = 0;
constexpr HLOID COMMANDER = 12;
constexpr HLOID TRUCK = 195;
constexpr HLOID SQUAD[] = {0, 6, 7, 8};
constexpr int32_t PHASE_INTRODUCTION = 1;
constexpr int32_t PHASE_MAIN = 2;
constexpr int32_t MAIN_STEP_DONE = 16;
// The time a lost convoy man or vehicle leaves the players before the mission fails.
constexpr int32_t CONVOY_LOSS_FAILURE_DELAY = 3000;

// The region-1 wave, activated while slots are free.
const HLOID kRegion1Wave[] = {235, 38, 39, 40, 41};
// The spawned units the remaining-enemies warning counts, their bits and spawn points.
struct SpawnedWatch
{
    HLOID unit;
    uint32_t bit;
    int32_t point;
};
// Region30 reads each row as one possible source of enemies: the unit counts while it is spawned
// and alive, and the point counts while it is not disabled. SpawnedUnit sets the bit, since a unit
// that has not come in yet could not be judged by its being alive alone.
const SpawnedWatch kSpawnedWatch[] = {
    {241, B_SPAWNED241, 15}, {238, B_SPAWNED238, 14}, {240, B_SPAWNED240, 12}, {239, B_SPAWNED239, 13}};

// The block that g_LevelDescription hands over by address and size. The pointers to the sound
// banks stay outside it, as they hold good only for the running process and are loaded anew by
// LevelInitAssets.
Tarvel01State s_state;
ScriptSoundBank* s_bank = nullptr;
ScriptSoundBank* s_mortarBank = nullptr;
int32_t s_skipped = 0; // the next frame allows pausing again

const LevelAward kAwards[] = {{15, 0}};
constexpr int32_t PROMOTION_SWITCH = 60;
constexpr int32_t PROMOTION_MINIMUM = 20;

// The map's corners, the largest first as the map takes them.
const float kMapMax[3] = {22940.0f, 0.0f, 27040.0f};
// Both axes span the same length, so the map is square: 22940 + 24940 = 47880 and 27040 + 20840 =
// 47880.
const float kMapMin[3] = {-24940.0f, 0.0f, -20840.0f};

// A time word passes once it is set and the game clock went beyond it.
bool Passed(int32_t time)
{
    // The test for a positive time must come first: it keeps the unset 0 and the special -1 from
    // being taken for moments that lie in the past.
    return time > 0 && g_Script->HasGameTimePassed(time);
}

// Like Passed, but measured against Now() with a strict comparison, so a time equal to the present
// moment has not passed yet.
bool After(int32_t time)
{
    return time > 0 && Now() > time;
}

// Puts a line into the shared exchange. Callers first make sure that it is idle, or have just
// heard the previous line to its end; a line put in over another would leave the first one's owner
// waiting for an end that never comes.
void Say(HLOID speaker, int32_t line, int32_t pause)
{
    StartExchange(s_state.exchange, speaker, line, pause, s_bank);
}

// Starts the line while the exchange is idle and the trigger holds; true once
// it was heard to its end.
bool SayInTurn(bool trigger, HLOID speaker, int32_t line, int32_t pause)
{
    // Must be called again each frame until it returns true. The frame that starts the line
    // returns false, and later frames ask for the end of this very line, so another owner's line
    // gives false too. The trigger counts only while the exchange is idle: once the line runs, the
    // trigger may drop without harm. A heard line still counts as busy until its owner asks for it
    // here.
    if (!ExchangeBusy(s_state.exchange))
    {
        if (trigger)
            Say(speaker, line, pause);
        return false;
    }
    return ExchangeFinished(s_state.exchange, line) != 0;
}

// Looks at the units themselves and not at the exchange, so it also notices speech that was
// started directly with UnitSay.
bool SquadSpeaking()
{
    for (HLOID unit : SQUAD)
        if (g_Script->UnitIsSpeaking(unit))
            return true;
    return false;
}

bool Released()
{
    return s_state.release != 0;
}

// The ride is over once the truck has no path left (or no truck is left).
bool RideOver()
{
    // Answers several queries in LevelHandleEvent: leaving the truck, the vehicle menu, orders,
    // and whether men the players do not control may fire. Without the second test a truck
    // destroyed halfway along its path could leave them refused for good.
    return g_Script->UnitHasNoWaypointPath(TRUCK) || g_Script->UnitIsDead(TRUCK);
}

void Run(HLOID unit)
{
    g_Script->UnitActivate(unit);
    g_Script->GruntModeRun(unit);
}

void FollowPath(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

// Text ids are 32-bit values passed as signed words, which is why callers cast those with the top
// bit set, such as 0xee0926dd.
void ShowKeyMessage(int32_t text, int32_t control)
{
    g_Script->ShowMessage(text, g_Script->GetControlKeyName(control));
}

// The routes through the bunker (229) and the gate (311) open once they are destroyed.
void RouteLinks229()
{
    // Read from the bunker's present state instead of being told, so the same call serves the
    // world set-up, the moment of destruction and a loaded game, and it closes the links as well
    // as opening them.
    const bool open = g_Script->UnitIsDead(229) != 0;
    SetRouteLink(open, 166, 167);
    SetRouteLink(open, 169, 168);
}

void RouteLinks311()
{
    const bool open = g_Script->UnitIsDead(311) != 0;
    SetRouteLink(open, 195, 0);
    SetRouteLink(open, 196, 1);
    SetRouteLink(open, 197, 2);
}

// Before the release the squad rides locked and silent; after it, free.
void ApplySquadRelease(bool released)
{
    // Sets both states in full and depends on nothing but its argument, so it can be repeated. The
    // world set-up, ReleaseSquad and the return of a saved state all use it.
    g_Script->setScreenSwitchLocked(released ? 0 : 1);
    for (HLOID unit : SQUAD)
    {
        g_Script->GruntSetSilent(unit, released ? 0 : 1);
        g_Script->UnitEnableStateFlag8000(unit, released ? 1 : 0);
    }
}

void ReleaseSquad()
{
    // Several events may end the ride. Without this guard a later one would overwrite the 1 that
    // marks a player's first switch and bring the key hint back for another 20 seconds.
    if (Released())
        return;
    // Released() holds from this moment; the 20000 only dates the end of the hint. Released at
    // 90000, the squad is free at once and Hints shows the switching key until 110000.
    s_state.release = Now() + 20000;
    ApplySquadRelease(true);
}

void SquadScriptValues()
{
    for (HLOID unit : {0, 6, 8, 7})
        g_Script->GruntSetScriptInt(unit, 23);
}

// Ends the opening shots, not the briefing: introStep is left alone and the lines go on during the
// ride. It runs on the skip key, when the truck reaches waypoint 114, or when the truck is lost.
// A_SKIPPED keeps it to one run, and s_skipped makes the next frame allow pausing, which
// LevelSetupWorld had forbidden.
void SkipIntroduction()
{
    s_state.flagsA |= A_SKIPPED;
    g_Script->DisableLetterBox();
    g_Script->ActivateCamera(0);
    g_Script->SetPlayerViewports(1);
    g_Script->ClearMovieText();
    s_skipped = 1;
}

// Reached by two ways, from FriendlyGroup once objective 5 or 9 is complete and from Region20 when
// that region is entered, so the flag lets only the first of them act. Clearing the check time
// stops object 252 from firing, and B_LINE2423 asks Region20 for the commander's line.
void BringInFriends()
{
    if (s_state.flagsA & A_FRIENDS_IN)
        return;
    s_state.flagsA |= A_FRIENDS_IN;
    g_Script->UnitIgnoreDistractions(209, 0);
    g_Script->UnitIgnoreDistractions(210, 0);
    for (HLOID unit : {55, 63, 255})
    {
        g_Script->UnitActivate(unit);
        g_Script->UnitIgnoreDistractions(unit, 1);
    }
    g_Script->GruntSetAlertnessLevel(63, 4);
    g_Script->GruntSetAlertnessLevel(255, 4);
    s_state.friendlyCheckTime = 0;
    s_state.flagsB |= B_LINE2423;
}

// Called when the search time is up or when vehicle 55 is destroyed, whichever is first. The -1
// shuts out the other: the frame logic skips the timer, and waypoint 196 starts a search only from
// 0.
void Truck277Leaves()
{
    s_state.truck277SearchEnd = -1;
    g_Script->VehicleSetSearchlight(277, 0);
    FollowPath(277, 197);
}

// The convoy the mission ends with is lost: the players see it and, as no one
// can finish the mission then, it fails a moment later.
void ConvoyLost(HLOID unit)
{
    for (HLOID member : {0, 7, 6, 8})
        g_Script->HeadCamOff(member);
    g_Script->NightVisionOff();
    g_Script->SetPlayerCameraTarget(unit);
    g_Script->SetPlayerControl(0);
    // The steps before the last still fail, the closing scene among them. Once MAIN_STEP_DONE is
    // reached the mission has been reported complete, and a deadline set then would fail it
    // afterwards.
    if (s_state.mainStep < MAIN_STEP_DONE)
        g_Script->SetMissionDeadline(CONVOY_LOSS_FAILURE_DELAY);
}

// The squad's truck is lost on the ride: the introduction goes on without it
// and the squad is free at once.
void TruckLost()
{
    // Step 1 is left only when the truck reaches waypoint 114, which a lost truck can't do, so the
    // briefing would stop there. From step 2 on the lines carry themselves and the step is left as
    // it is.
    if (s_state.phase == PHASE_INTRODUCTION && s_state.introStep <= 1)
    {
        s_state.introStep = 2;
        if (!(s_state.flagsA & A_SKIPPED))
            SkipIntroduction();
    }
    // With both bits set TruckStop no longer looks for riders to put out of a truck that is gone.
    s_state.flagsA |= A_RIDE_HINT_OVER | A_UNIT6_OUT | A_UNIT7_OUT;
    ReleaseSquad();
}

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(2))
        g_Script->UnitActivate(212);
    if (g_Script->IsKeyPressed(3))
        g_Script->UnitActivate(278);
    // Jumps to the closing scene. DebugKeys runs before the phase is looked at, so
    // ClosingCutSceneSetUp follows in the same frame, with the squad already ordered out of its
    // vehicle.
    if (g_Script->IsKeyPressed(4))
    {
        s_state.phase = PHASE_MAIN;
        s_state.mainStep = 6;
        for (HLOID unit : {6, 7, 0, 8})
            g_Script->GruntDisembarkVehicle(unit, 1);
    }
}

// Shows the hints in the order of the ride: first the one that belongs to the moving truck, then
// the switching key after the release, and then the two vehicle hints. The early returns keep a
// later hint from covering an earlier one. Messages are shown again each frame for as long as
// their condition holds.
void Hints()
{
    Tarvel01State& s = s_state;
    if (!(s.flagsA & A_RIDE_HINT_OVER) && s.rideHintTimer != 0)
    {
        // A timer of -1 never passes, so the message stays until waypoint 15 ends it, a shot by a
        // player's soldier gives it 2 more seconds, or a player embarks and sets the timer to 1.
        if (Passed(s.rideHintTimer))
        {
            s.rideHintTimer = 0;
            s.flagsA |= A_RIDE_HINT_OVER;
        }
        else
            ShowKeyMessage(0x4b4c1804, 8);
        return;
    }
    if (!Released())
        return;
    if (!g_Script->HasGameTimePassed(s.release))
    {
        ShowKeyMessage(0x66254e7e, 23);
        return;
    }
    // The hint is over only when its time has passed and its flag is set. The first frame in a
    // vehicle sets both, so it shows for 20 seconds counted from the first use and not from the
    // start of the mission.
    if (!(Passed(s.vehicleHintTime) && (s.flagsB & B_VEHICLE_HINT)) && g_Script->IsAnyPlayerInVehicle())
    {
        ShowKeyMessage(int32_t(0xee0926dd), 6);
        if (!(s.flagsB & B_VEHICLE_HINT))
        {
            s.vehicleHintTime = Now() + 20000;
            s.flagsB |= B_VEHICLE_HINT;
        }
    }
    // The same rule with the ride hint's timer, free for this use by now. A player who embarks
    // sets it to 1, which ends the hint early if it was already shown.
    if (!(Passed(s.rideHintTimer) && (s.flagsB & B_NEAR_TRUCK_HINT)) && !g_Script->IsAnyPlayerInVehicle() &&
        g_Script->PlayerIsNearUnit(TRUCK, 400.0f))
    {
        g_Script->ShowMessage(0x7417cc1d, g_Script->GetControlKeyName(7), g_Script->GetControlKeyName(6));
        if (!(s.flagsB & B_NEAR_TRUCK_HINT))
        {
            s.rideHintTimer = Now() + 20000;
            s.flagsB |= B_NEAR_TRUCK_HINT;
        }
    }
}

void Timers()
{
    Tarvel01State& s = s_state;
    if (Passed(s.spawns45Time))
    {
        g_Script->EnableSpawnPoint(4);
        g_Script->EnableSpawnPoint(5);
        s.spawns45Time = 0;
    }
    if (Passed(s.helicopter206Time))
    {
        g_Script->UnitActivate(206);
        s.helicopter206Time = 0;
    }
    if (Passed(s.helicopter37Time))
    {
        g_Script->UnitActivate(37);
        s.helicopter37Time = 0;
    }
    // A chain that starts at helicopter 12's waypoint 23: reached at 10000, it fires at 10400 and
    // unit 197 is killed at 12000. The kill is made by the script, so the strike succeeds whatever
    // the shot itself does, and 197's end lets the briefing go past step 3 and sends the
    // helicopter on.
    if (After(s.helicopter12FireTime))
    {
        g_Script->FlyingVehicleFire(COMMANDER, 197, 1);
        s.kill197Time = Now() + 1600;
        s.helicopter12FireTime = 0;
    }
    if (Passed(s.kill197Time))
    {
        s.kill197Time = 0;
        g_Script->UnitKill(197, HLOID_NONE);
    }
    if (Passed(s.kill198Time))
    {
        s.kill198Time = 0;
        g_Script->UnitKill(198, HLOID_NONE);
    }
}

void Truck203Exchange()
{
    Tarvel01State& s = s_state;
    if (!(s.flagsA & A_TRUCK203_STOPPED))
        return;
    if (!(s.flagsB & B_LINE2148_STARTED))
    {
        if (!ExchangeBusy(s.exchange))
        {
            Say(7, 2148, 300);
            // The line is noted as started only if the exchange really took it; otherwise the next
            // frame tries again.
            if (ExchangeBusy(s.exchange) && s.exchange.line == 2148)
                s.flagsB |= B_LINE2148_STARTED;
        }
        return;
    }
    // Called for its effect, not its result: it takes the ended first line out of the exchange,
    // which leaves the slot idle for the leader's answer below.
    ExchangeFinished(s.exchange, 2148);
    if (SayInTurn(true, LEADER, 4006, 0))
        s.flagsA &= ~A_TRUCK203_STOPPED;
}

void KillTimers()
{
    Tarvel01State& s = s_state;
    if (Passed(s.leave204Time))
    {
        s.leave204Time = 0;
        // Two seconds lie between the truck's stop and this moment, enough for either to be lost,
        // so both are checked again before 204 is told to get out.
        if (Alive(203) && Alive(204))
        {
            g_Script->GruntDisembarkVehicle(204, 0);
            g_Script->UnitSetStateFlag10(204, 1);
        }
    }
    // The middle of the second chain of strikes: helicopter 206 fires at 199 at its waypoint 153,
    // 199 is killed 1600 later, and helicopter 37 comes in after a random number of whole seconds.
    // It fires at 200 at waypoint 183, with the same 1600 before the kill below.
    if (Passed(s.kill199Time))
    {
        s.kill199Time = 0;
        g_Script->UnitKill(199, HLOID_NONE);
        s.helicopter37Time = Now() + 1000 * g_Script->GetRandom(5);
    }
    if (Passed(s.kill200Time))
    {
        s.kill200Time = 0;
        g_Script->UnitKill(200, HLOID_NONE);
    }
}

// Lines that wait for a time or a flag. The order here is also their rank: when several are due
// and the exchange is idle, the first one asked takes it, and the rest keep their time or flag and
// try again in later frames.
void RadioLines()
{
    Tarvel01State& s = s_state;
    if (Passed(s.line245Time) && SayInTurn(Alive(LEADER), LEADER, 245, 0))
        s.line245Time = 0;
    if ((s.flagsB & B_LINE1525) && SayInTurn(true, 206, 1525, 0))
        s.flagsB &= ~B_LINE1525;
    if ((s.flagsB & B_LINE3219) && SayInTurn(true, 37, 3219, 0))
        s.flagsB &= ~B_LINE3219;
    // Both of helicopter 56's marks are needed, set at waypoints 45 and 46. It fires at 55 only
    // after its line was heard to the end, and the kill follows 1600 later in LevelFrameLogic.
    if ((s.flagsB & B_HELICOPTER56_AT_45) && (s.flagsB & B_LINE2703) && SayInTurn(true, 56, 2703, 0))
    {
        g_Script->FlyingVehicleFire(56, 55, 1);
        s.kill55Time = Now() + 1600;
        s.flagsB &= ~B_LINE2703;
    }
    if (s.flagsB & B_OBJECTIVE4_LINE)
    {
        // While the leader is speaking this line SquadSpeaking is true, so its end is asked for
        // only after he falls silent. A charge placed beforehand or a dead leader stops the line
        // from starting, but not from being heard out.
        if (!SquadSpeaking() && SayInTurn(!(s.flagsB & B_CHARGE_PLACED) && Alive(LEADER), LEADER, 804, 500))
        {
            s.line3911Time = Now() + 10000;
            s.flagsB &= ~B_OBJECTIVE4_LINE;
        }
    }
    else if (After(s.line3911Time) && SayInTurn(true, COMMANDER, 3911, 500))
        s.line3911Time = 0;
    if (After(s.line2334Time))
    {
        // The warning makes sense only while the bunker stands. If it or the leader is gone the
        // time word stays set and the line simply never starts.
        const bool trigger = !SquadSpeaking() && Alive(229) && Alive(LEADER);
        if (SayInTurn(trigger, LEADER, 2334, 0))
            s.line2334Time = 0;
    }
}

// Runs in three stages, each of which returns until it is done: entering the region activates
// objective 4, then the hint for the objectives screen shows, and then the place for the charge is
// pointed out while a player stands in region 32.
void Region16()
{
    Tarvel01State& s = s_state;
    if (!(s.flagsA & A_REGION16))
    {
        if (g_Script->IsInRegion(16))
        {
            s.flagsA |= A_REGION16;
            g_Script->ActivateObjective(4);
            s.flagsB |= B_OBJECTIVE4_LINE;
        }
        return;
    }
    if (!(s.flagsA & A_OBJECTIVES_SEEN))
    {
        // Set once, when the hint first shows. A player who has opened the objectives screen at
        // any time before has already set A_OBJECTIVES_SEEN and does not get this hint.
        if (s.objectivesHintEnd == 0)
            s.objectivesHintEnd = Now() + 20000;
        if (!Passed(s.objectivesHintEnd))
            ShowKeyMessage(int32_t(0x9eda9507), 15);
        else
            s.flagsA |= A_OBJECTIVES_SEEN;
        return;
    }
    if (!(s.flagsB & B_CHARGE_PLACED) && Alive(229) && g_Script->IsPlayerInRegion(32))
        g_Script->ShowMessage(0x13c1cb3b);
}

// Sends riders 6 and 7 ahead once the truck is at the end of its path and standing.
// ReachedWaypoint then takes over: the second of them to arrive at his post finds the other one's
// bit set and his path finished, and releases the squad.
void TruckStop()
{
    Tarvel01State& s = s_state;
    struct Rider
    {
        HLOID unit;
        int32_t path;
        uint32_t bit;
    };
    for (const Rider& r : {Rider{6, 203, A_UNIT6_OUT}, Rider{7, 207, A_UNIT7_OUT}})
    {
        if (s.flagsA & r.bit)
            continue;
        if (!g_Script->UnitHasNoWaypointPath(TRUCK) || g_Script->UnitHasMoved(TRUCK))
            continue;
        // A rider whom a player controls is not moved by the script, and his bit stays clear until
        // the deadline sets it.
        if (g_Script->GruntIsInVehicle(r.unit, TRUCK) && g_Script->GruntIsPlayerControlled(r.unit) == 0)
        {
            g_Script->GruntDisembarkVehicle(r.unit, 0);
            FollowPath(r.unit, r.path);
            g_Script->UnitIgnoreDistractions(r.unit, 1);
            g_Script->UnitSetStateFlag10(r.unit, 1);
            g_Script->GruntModeRun(r.unit);
            s.flagsA |= r.bit;
        }
    }
    // The deadline is 20 seconds after the truck's waypoint 22. It closes the search for riders
    // even if one of them never got out.
    if (Passed(s.dismountDeadline))
    {
        s.flagsA |= A_UNIT6_OUT | A_UNIT7_OUT;
        s.dismountDeadline = 0;
        // With both riders who lead the squad off dead, nobody would release it.
        if (!Alive(6) && !Alive(7))
            ReleaseSquad();
    }
}

// Entering region 1 starts the wave once; what follows waits for A_REGION1 and brings in truck 277
// and the two lines in their turn.
void Region1Wave()
{
    Tarvel01State& s = s_state;
    if (!(s.flagsA & A_REGION1) && g_Script->IsInRegion(1))
    {
        s.flagsA |= A_REGION1;
        // A new game reserves 4 slots. This hands back 2 for units 209 and 210, and main step 4
        // hands back the other 2 for the convoy's first vehicle and its man.
        g_Script->SetReservedSlots(g_Script->GetReservedSlots() - 2);
        for (HLOID unit : {209, 210})
        {
            g_Script->UnitActivate(unit);
            g_Script->UnitSetBehaviour(unit, 11);
        }
        // Counted after 209 and 210 are in, and then kept by hand. With 3 slots free, 235, 38 and
        // 39 are activated while 40 and 41 are killed. That is not the same as leaving them out:
        // UnitKilled answers the deaths of 38 to 41 by enabling spawn points.
        int32_t free = g_Script->GetFreeSlotCount();
        for (HLOID unit : kRegion1Wave)
        {
            if (free > 0)
            {
                g_Script->UnitActivate(unit);
                --free;
            }
            else
                g_Script->UnitKill(unit, HLOID_NONE);
        }
        g_Script->UnitSetCanAcquireTargets(277, 0, 0);
    }
    if (!(s.flagsA & A_REGION1))
        return;
    // Truck 277 waits until helicopter 206 has left the map, whichever of that and the entry into
    // region 1 comes later.
    if ((s.flagsA & A_HELICOPTER206_LEFT) && !(s.flagsA & A_TRUCK277_ACTIVE))
    {
        g_Script->UnitActivate(277);
        s.flagsA |= A_TRUCK277_ACTIVE;
    }
    if (!(s.flagsB & B_LINE2068))
    {
        if (SayInTurn(true, COMMANDER, 2068, 300))
            s.flagsB |= B_LINE2068;
    }
    else if (!(s.flagsA & A_LINE1454) && SayInTurn(true, 85, 1454, 2500))
        s.flagsA |= A_LINE1454;
}

// Prepares two arrivals: helicopter 56, once vehicle 55 stands at waypoint 182 and helicopter 37
// has gone, and the friendly group, once objective 5 or 9 is complete.
void FriendlyGroup()
{
    Tarvel01State& s = s_state;
    if ((s.flagsA & A_UNIT55_AT_182) && (s.flagsA & A_HELICOPTER37_LEFT) &&
        !(s.flagsA & A_HELICOPTER56_ACTIVE))
    {
        s.flagsA |= A_HELICOPTER56_ACTIVE;
        g_Script->UnitActivate(56);
        if (!ExchangeBusy(s.exchange) && Alive(LEADER))
            Say(LEADER, 738, 0);
    }
    // The leader's line 738 is only heard out.
    ExchangeFinished(s.exchange, 738);
    if (After(s.friendlyCheckTime))
    {
        if (g_Script->IsObjectiveCompleted(5) || g_Script->IsObjectiveCompleted(9))
        {
            BringInFriends();
            // Needed although BringInFriends clears the time as well, because that returns early
            // when the group is already in. Region 11 entered late would otherwise leave this
            // check running each frame.
            s.friendlyCheckTime = 0;
        }
        else
        {
            // While neither objective is complete, object 252 fires again every 20 seconds.
            // Completing one brings the check forward to 1.5 seconds later, through the event
            // handler.
            s.friendlyCheckTime = Now() + 20000;
            g_Script->WeaponFire(252);
        }
    }
    if (!(s.flagsA & A_REGION11) && g_Script->IsInRegion(11))
    {
        s.flagsA |= A_REGION11;
        // The first check comes 3 seconds after the region is entered, the later ones 20 seconds
        // apart.
        s.friendlyCheckTime = Now() + 3000;
        g_Script->UnitActivate(212);
        g_Script->VehicleSetThrottle(212, 1.0f);
        s.flagsB |= B_LINE40;
    }
    if ((s.flagsB & B_LINE40) && SayInTurn(true, COMMANDER, 40, 3000))
        s.flagsB &= ~B_LINE40;
}

void Region30()
{
    Tarvel01State& s = s_state;
    if (!(s.flagsA & A_REGION30) && g_Script->IsInRegion(30))
    {
        s.flagsA |= A_REGION30;
        if (s.line2382Time == 0)
            s.line2382Time = Now() + 30000;
    }
    if (After(s.line2382Time) && SayInTurn(true, COMMANDER, 2382, 1000))
        s.line2382Time = 0;
    // The warning is tried only with an idle exchange and a player in the region. If no enemies
    // are left the flag stays clear and the count is made again in the next frame.
    if (!(s.flagsA & A_ENEMIES_WARNING) && !ExchangeBusy(s.exchange) && g_Script->IsPlayerInRegion(30))
    {
        bool remaining = false;
        for (const SpawnedWatch& w : kSpawnedWatch)
            if (((s.flagsB & w.bit) && Alive(w.unit)) || !g_Script->IsSpawnPointDisabled(w.point))
                remaining = true;
        if (remaining)
        {
            Say(COMMANDER, 1692, 500);
            s.flagsA |= A_ENEMIES_WARNING;
        }
    }
    // The reply follows in the same frame in which the commander's line ends, before another owner
    // can take the exchange. It is asked for each frame until the leader has finished it.
    if ((s.flagsA & A_ENEMIES_WARNING) && !(s.flagsA & A_ANSWER612))
    {
        if (ExchangeFinished(s.exchange, 1692) && Alive(LEADER))
            Say(LEADER, 612, 0);
        if (ExchangeFinished(s.exchange, 612))
            s.flagsA |= A_ANSWER612;
    }
}

void Region20()
{
    Tarvel01State& s = s_state;
    // The spawn points are disabled only if this region is what brings the friends in. If they
    // came through an objective, the function goes straight on to the lines below: the commander's
    // 2423 first, then the leader's 1113.
    if (!(s.flagsA & A_FRIENDS_IN))
    {
        if (g_Script->IsInRegion(20))
        {
            BringInFriends();
            for (int32_t point : {10, 9, 8, 11})
                g_Script->DisableSpawnPoint(point, 1);
        }
        return;
    }
    if (s.flagsB & B_LINE2423)
    {
        if (SayInTurn(true, COMMANDER, 2423, 500))
            s.flagsB &= ~B_LINE2423;
    }
    else if (!(s.flagsA & A_LINE1113) && SayInTurn(Alive(LEADER), LEADER, 1113, 0))
        s.flagsA |= A_LINE1113;
}

// Carries the briefing from the black opening screen to the main phase. It waits on events at
// three places: step 1 for the truck's waypoint 114, step 3 for the strike on 197, and step 8 for
// region 21 or 27.
void IntroductionStep()
{
    Tarvel01State& s = s_state;
    // The screen and sound were shut down in LevelInitStartValues. Both come back in the first
    // frame in which the game clock has begun to run, and only once.
    if (!(s.flagsA & A_FADED_IN) && Now() > 0)
    {
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        g_Script->FadeInMasterVolume(2);
        s.flagsA |= A_FADED_IN;
    }
    if (Passed(s.line1507Time) && SayInTurn(!g_Script->UnitIsSpeaking(COMMANDER), COMMANDER, 1507, 0))
        s.line1507Time = 0;
    struct Line
    {
        HLOID speaker;
        int32_t line;
        int32_t pause;
    };
    // Steps 2 to 7 of the briefing on the ride.
    static const Line kBriefing[] = {{LEADER, 2698, 500},   {COMMANDER, 3326, 300}, {LEADER, 1208, 500},
                                     {COMMANDER, 759, 200}, {LEADER, 2767, 500},    {LEADER, 819, 0}};
    switch (s.introStep)
    {
    case 0:
        for (HLOID unit : {249, 202, 201})
            g_Script->UnitSetBehaviour(unit, 11);
        Listen({249, 202, 201, 209, 210, 198}, 1);
        g_Script->SetMovieTextColour(0, 1.0f, 1.0f, 1.0f);
        g_Script->SetMovieText(0x47e1cfe3, 0);
        g_Script->SetMovieText(int32_t(0xcc94d519), 0);
        s.introStep = 1;
        break;
    case 1:
        break; // the truck reaching waypoint 114 moves it on
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    {
        const Line& l = kBriefing[s.introStep - 2];
        // The strike on 197 is waited for, unless the helicopter that flies it is lost.
        const bool ready = s.introStep != 3 || g_Script->UnitIsDead(197) || !Alive(COMMANDER);
        if (SayInTurn(ready, l.speaker, l.line, l.pause))
            ++s.introStep;
        break;
    }
    case 8:
        if (SayInTurn(g_Script->IsInRegion(21) || g_Script->IsInRegion(27), COMMANDER, 2888, 0))
            s.introStep = 10;
        break;
    // Runs for one frame, since it changes the phase. It disables the eight points that UnitKilled
    // may have enabled, and the flag keeps Region30 from starting its warning after this.
    case 10:
        for (int32_t point : {10, 9, 8, 11, 15, 14, 12, 13})
            g_Script->DisableSpawnPoint(point, 1);
        s.flagsA |= A_ENEMIES_WARNING;
        g_Script->UnitActivate(276);
        g_Script->UnitRush(276);
        s.phase = PHASE_MAIN;
        break;
    default:
        break;
    }
}

// Activates the units running, one for each free slot, skipping those already
// in play or dead, so that a step that repeats while it waits adds no one twice.
void ActivateRunnersWhileFree(std::initializer_list<HLOID> units)
{
    // The count is taken once and lowered by hand. With 2 slots free and {77, 76, 73, 78} given,
    // 77 and 76 start now; a later call passes over them and starts 73 and 78 if slots have become
    // free.
    int32_t free = g_Script->GetFreeSlotCount();
    for (HLOID unit : units)
    {
        if (free <= 0)
            break;
        if (g_Script->UnitIsActive(unit) || g_Script->UnitIsDead(unit))
            continue;
        Run(unit);
        --free;
    }
}

// Builds the scene behind a black screen. The screen goes dark before anyone is moved, then the
// world is emptied and only the living squad, vehicles 266 and 267 and the men 85 and 86 are
// brought back. Step 7 fades up in the next frame, when the scene is in place.
void ClosingCutSceneSetUp()
{
    g_Script->ResetWorldEffects();
    g_Script->NightVisionOff();
    g_Script->FadeScreenDown(0.0f, 0, 0, 0);
    g_Script->StartCutScene(0);
    g_Script->SetPlayerControl(0);
    g_Script->SetPlayerViewports(0);
    g_Script->ActivateCamera(2);
    g_Script->EnableLetterBox();
    const struct
    {
        HLOID unit;
        int32_t waypoint;
    } places[] = {{0, 133}, {6, 135}, {7, 132}, {8, 134}};
    for (const auto& p : places)
        g_Script->UnitSetPositionRotation(p.unit, p.waypoint);
    // Empties the stage, so each unit the scene needs has to be activated again after this call.
    // The squad goes through the list of the living so that fallen men are not brought back.
    g_Script->DeactivateAll();
    g_Script->UnitActivateLivingList(SQUAD, int32_t(sizeof(SQUAD) / sizeof(SQUAD[0])));
    for (HLOID unit : {266, 267, 86, 85})
        g_Script->UnitActivate(unit);
    for (HLOID unit : {266, 267, 86, 85})
        g_Script->UnitEnableStateFlag8000(unit, 0);
    g_Script->UnitSetPositionRotation(266, 92);
    g_Script->UnitSetPositionRotation(267, 189);
    for (HLOID vehicle : {266, 267})
    {
        g_Script->UnitSetBehaviour(vehicle, 1);
        // Path -1 takes the vehicles off their routes; otherwise they might drive on from the
        // places they were just given.
        g_Script->UnitSetWaypointPath(vehicle, -1);
    }
    g_Script->GruntDisembarkVehicle(85, 1);
    g_Script->UnitSetPositionRotation(85, 214);
    for (HLOID unit : SQUAD)
        g_Script->GruntResetAI(unit);
    g_Script->GruntModeRun(0);
    g_Script->GruntModeRun(6);
    g_Script->GruntModeKneel(7);
    g_Script->GruntModeKneel(8);
    // Drops whatever line was under way. Step 8 starts its line only in an idle exchange and then
    // waits for the end of 3235, so another line left in the slot would hold up the scene.
    ResetExchange(s_state.exchange);
}

void MissionComplete()
{
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                         int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
}

// Shows what still keeps the mission from ending, one message at a time: unit 81 alive, then group
// 1 in region 26, and then the gathering itself. Only the last case can finish the step, when the
// living squad stands in region 6 and both vehicles have come to the end of their paths.
void ConvoyGathered()
{
    if (g_Script->UnitIsActive(81) && Alive(81))
        g_Script->ShowMessage(0x4ece85ea);
    else if (g_Script->IsGroupInRegion(26, 1))
        g_Script->ShowMessage(0x57696b8c);
    else
    {
        g_Script->ShowMessage(int32_t(0xe5e89fd0));
        // The squad's living members gather: a fallen man does not hold the end.
        if (LivingUnitsAllInRegion({0, 6, 8, 7}, 6) && g_Script->UnitHasNoWaypointPath(266) &&
            g_Script->UnitHasNoWaypointPath(267))
        {
            g_Script->CompleteObjective(3);
            s_state.mainStep = 6;
        }
    }
}

// Runs the step of the main phase, one per frame. Steps 0 to 5 follow the squad through the
// regions, 6 to 15 play the closing scene, and 16 is the end. Values 9 and 14 are not used: step 8
// leads to 10 and 13 to 15.
void MainStep()
{
    Tarvel01State& s = s_state;
    // Skipping is possible once the scene is visible. Step 15 still waits for the timer last set,
    // so a skip early in step 8 takes effect when the rest of its 2 seconds is over.
    if (s.mainStep >= 8 && s.mainStep <= 13 && g_Script->IsSkipPressed())
        s.mainStep = 15;
    switch (s.mainStep)
    {
    case 0:
        if (g_Script->IsInRegion(2))
        {
            g_Script->UnitActivate(278);
            g_Script->VehicleSetThrottle(278, 1.0f);
            for (int32_t point : {17, 0, 1})
                g_Script->EnableSpawnPoint(point);
            // The two runners are extras and come in only as far as there is room: one free slot
            // gives 79, two or more give 80 as well.
            const int32_t free = g_Script->GetFreeSlotCount();
            if (free > 0)
                Run(79);
            if (free > 1)
                Run(80);
            s.mainStep = 1;
        }
        break;
    case 1:
        if (!(s.flagsA & A_REGION4) && g_Script->IsInRegion(4))
        {
            s.flagsA |= A_REGION4;
            g_Script->UnitSetWaypointPath(276, 193);
            g_Script->GruntModeWalk(276);
            g_Script->UnitIgnoreDistractions(276, 1);
            const int32_t free = g_Script->GetFreeSlotCount();
            g_Script->UnitActivate(275);
            if (free > 0)
                Run(115);
            if (free > 1)
                Run(114);
        }
        if (!(s.flagsB & B_LINE2661))
        {
            if (SayInTurn(true, COMMANDER, 2661, 3000))
                s.flagsB |= B_LINE2661;
        }
        else if (!(s.flagsB & B_LINE2456))
        {
            if (SayInTurn(true, COMMANDER, 2456, 0))
                s.flagsB |= B_LINE2456;
        }
        if (!(s.flagsA & A_LINE2472) && SayInTurn(g_Script->IsInRegion(7), COMMANDER, 2472, 0))
            s.flagsA |= A_LINE2472;
        if (g_Script->IsInRegion(3))
        {
            g_Script->EnableSpawnPoint(2);
            g_Script->EnableSpawnPoint(3);
            // This part repeats each frame while the squad is in region 3 and the leader's line is
            // not over, so the runners that found no slot at first get another chance.
            ActivateRunnersWhileFree({77, 76, 73, 78});
            if (!ExchangeBusy(s.exchange))
                Say(LEADER, 2532, 0);
        }
        if (ExchangeFinished(s.exchange, 2532))
            s.mainStep = 2;
        break;
    case 2:
        if (g_Script->IsInRegion(5))
        {
            g_Script->UnitActivate(81);
            g_Script->UnitIgnoreDistractions(81, 1);
            g_Script->GruntModeRun(81);
            g_Script->GruntSetAlertnessLevel(81, 4);
            s.mainStep = 3;
        }
        break;
    case 3:
        // A dead leader can't speak, so the step is passed over instead of waiting for his line.
        if (!Alive(LEADER) || SayInTurn(true, LEADER, 3710, 0))
            s.mainStep = 4;
        break;
    case 4:
        if (g_Script->IsInRegion(10))
        {
            g_Script->SetReservedSlots(g_Script->GetReservedSlots() - 2);
            g_Script->UnitActivate(266);
            g_Script->UnitActivate(86);
            g_Script->UnitEnableStateFlag8000(266, 0);
            g_Script->UnitEnableStateFlag8000(86, 0);
            g_Script->VehicleSetThrottle(266, 0.5f);
            s.mainStep = 5;
        }
        break;
    case 5:
        if (g_Script->IsObjectiveCompleted(6) && g_Script->IsPlayerInRegion(10))
            ConvoyGathered();
        break;
    case 6:
        ClosingCutSceneSetUp();
        s.mainStep = 7;
        break;
    case 7:
        g_Script->FadeScreenUp(500.0f, 0, 0, 0);
        s.cutSceneTimer = Now() + 2000;
        s.mainStep = 8;
        break;
    case 8:
        if (!Passed(s.cutSceneTimer))
            break;
        // Written out instead of using SayInTurn because the camera has to change in the same
        // frame in which the line starts. Step 11 does the same.
        if (!ExchangeBusy(s.exchange))
        {
            g_Script->ActivateCamera(4);
            Say(85, 3235, 300);
        }
        else if (ExchangeFinished(s.exchange, 3235))
        {
            s.mainStep = 10;
            for (HLOID unit : {0, 6, 8, 7})
                g_Script->UnitSetWaypointPath(unit, -1);
            g_Script->ActivateCamera(3);
        }
        break;
    case 10:
        if (SayInTurn(true, LEADER, 1844, 0))
            s.mainStep = 11;
        break;
    case 11:
        if (!ExchangeBusy(s.exchange))
        {
            g_Script->ActivateCamera(5);
            Say(85, 2775, 0);
        }
        else if (ExchangeFinished(s.exchange, 2775))
            s.mainStep = 12;
        break;
    case 12:
    {
        g_Script->ActivateCamera(6);
        const struct
        {
            HLOID unit;
            int32_t path;
        } paths[] = {{0, 95}, {6, 137}, {7, 200}, {8, 96}};
        for (const auto& p : paths)
        {
            FollowPath(p.unit, p.path);
            g_Script->GruntModeRun(p.unit);
        }
        g_Script->GruntEmbarkVehicle(85, 266);
        s.mainStep = 13;
        s.cutSceneTimer = Now() + 2000;
        break;
    }
    // The fade takes 1000 and step 15 waits the same time, so the scene is stopped once the screen
    // is dark.
    case 13:
        if (After(s.cutSceneTimer))
        {
            g_Script->FadeScreenDown(1000.0f, 0, 0, 0);
            s.mainStep = 15;
            s.cutSceneTimer = Now() + 1000;
        }
        break;
    case 15:
        if (After(s.cutSceneTimer))
        {
            g_Script->StopCutScene();
            // Set before the mission is reported, so the step can't run again and ConvoyLost no
            // longer sets a deadline.
            s.mainStep = MAIN_STEP_DONE;
            MissionComplete();
        }
        break;
    default:
        break;
    }
}

// Turns arrivals into the next links of the script: helicopters fire and leave, the truck's
// waypoints time the ride, and the two riders release the squad. It mostly sets flags and times,
// which the functions called each frame then act on.
void ReachedWaypoint(HLOID unit, int32_t waypoint)
{
    Tarvel01State& s = s_state;
    switch (unit)
    {
    case 6:
    case 7:
    {
        const bool six = unit == 6;
        if (waypoint != (six ? 206 : 211))
            break;
        if (!six)
            g_Script->UnitEnableStateFlag8000(7, 1);
        g_Script->UnitIgnoreDistractions(unit, 0);
        g_Script->UnitSetStateFlag10(unit, 0);
        g_Script->GruntModeKneel(unit);
        const uint32_t otherOut = six ? A_UNIT7_OUT : A_UNIT6_OUT;
        // The first of the two to arrive finds the other still on his path and does nothing. When
        // 7 is at his post and 6 then reaches waypoint 206, 7 has no path left and the squad is
        // released.
        if (!Released() && (s.flagsA & otherOut) && g_Script->UnitHasNoWaypointPath(six ? 7 : 6))
            ReleaseSquad();
        break;
    }
    case 12:
        // The check for 0 keeps a second arrival from putting off a shot that is already timed.
        if (waypoint == 23 && s.helicopter12FireTime == 0)
            s.helicopter12FireTime = Now() + 400;
        else if (waypoint == 99)
            g_Script->UnitDeactivate(12);
        break;
    case 13:
        if (waypoint == 25)
        {
            g_Script->FlyingVehicleFire(13, 198, 1);
            s.kill198Time = Now() + 1600;
        }
        else if (waypoint == 27)
            g_Script->UnitDeactivate(13);
        break;
    case 37:
        if (waypoint == 31)
        {
            s.flagsA |= A_HELICOPTER37_LEFT;
            g_Script->UnitDeactivate(37);
        }
        else if (waypoint == 183)
        {
            g_Script->FlyingVehicleFire(37, 200, 1);
            s.kill200Time = Now() + 1600;
        }
        break;
    case 55:
        if (waypoint == 182)
        {
            Listen({55, 63, 255}, 0);
            s.flagsA |= A_UNIT55_AT_182;
        }
        break;
    case 56:
        // The marks are given only while vehicle 55 lives. If it has been destroyed already, the
        // helicopter neither speaks nor fires and just flies on to waypoint 50.
        if ((waypoint == 45 || waypoint == 46) && Alive(55))
            s.flagsB |= waypoint == 45 ? B_HELICOPTER56_AT_45 : B_LINE2703;
        else if (waypoint == 50)
            g_Script->UnitDeactivate(56);
        break;
    case TRUCK:
        switch (waypoint)
        {
        // Starts the ride hint, with no end as yet. A hint already timed by a shot is left alone.
        case 3:
            if (s.rideHintTimer == 0)
                s.rideHintTimer = -1;
            break;
        case 15:
            s.rideHintTimer = 0;
            s.flagsA |= A_RIDE_HINT_OVER;
            break;
        case 20:
            g_Script->GruntApplyRulePair(14, 1, 1);
            break;
        case 21:
            g_Script->UnitActivate(203);
            g_Script->UnitActivate(204);
            g_Script->UnitEnableStateFlag8000(203, 0);
            g_Script->UnitEnableStateFlag8000(204, 0);
            break;
        // The truck's arrival starts the next events side by side: spawn points 4 and 5 after 8
        // seconds, the deadline for the riders after 20, and helicopter 206 after 20 plus a random
        // number of seconds. A random 7 makes it 27 seconds, or 27000.
        case 22:
            g_Script->UnitEnableStateFlag8000(TRUCK, 1);
            s.spawns45Time = Now() + 8000;
            s.helicopter206Time = Now() + (20 + g_Script->GetRandom(20)) * 1000;
            s.dismountDeadline = Now() + 20000;
            // This remark goes past the exchange, so it is left out when a scripted line is
            // running or the leader already speaks; nobody waits for it.
            if (!ExchangeBusy(s.exchange) && !g_Script->UnitIsSpeaking(LEADER))
                g_Script->UnitSay(LEADER, 3456, s_bank, nullptr);
            g_Script->DeactivateObjective(1);
            break;
        case 114:
            if (s.introStep < 2)
                s.introStep = 2;
            if (!(s.flagsA & A_SKIPPED))
                SkipIntroduction();
            break;
        default:
            break;
        }
        break;
    case 206:
        if (waypoint == 153)
        {
            g_Script->FlyingVehicleFire(206, 199, 1);
            s.kill199Time = Now() + 1600;
        }
        else if (waypoint == 179)
        {
            // The helicopter's departure is what Region1Wave waits for before it activates truck
            // 277.
            s.flagsA |= A_HELICOPTER206_LEFT;
            g_Script->UnitDeactivate(206);
        }
        break;
    case 266:
        if (waypoint == 84)
        {
            g_Script->UnitActivate(267);
            g_Script->VehicleSetThrottle(267, 0.5f);
            g_Script->UnitActivate(85);
            g_Script->UnitEnableStateFlag8000(267, 0);
            g_Script->UnitEnableStateFlag8000(85, 0);
        }
        break;
    case 276:
        if (waypoint == 192)
        {
            g_Script->UnitEndRush(276);
            g_Script->GruntModeKneel(276);
        }
        else if (waypoint == 194)
            g_Script->UnitDeactivate(276);
        break;
    case 277:
        if (waypoint == 196)
        {
            g_Script->UnitSetCanAcquireTargets(277, 1, 0);
            // The search lasts 30 seconds. A value of -1 means the truck has already been sent
            // away, and this arrival must not start a new one.
            if (s.truck277SearchEnd == 0)
                s.truck277SearchEnd = Now() + 30000;
        }
        else if (waypoint == 198)
            g_Script->UnitDeactivate(277);
        break;
    default:
        break;
    }
}

// What units do at the end of their paths. Soldiers 45 and 49 take their places in vehicles 88 and
// 89, the runners and vehicles 212 and 278 go out of play, and truck 203's stop starts its
// exchange and the two seconds after which 204 gets out.
void WaypointsEnded(HLOID unit)
{
    Tarvel01State& s = s_state;
    switch (unit)
    {
    case 45:
    case 49:
        g_Script->UnitEndRush(unit);
        g_Script->GruntEmbarkVehicle(unit, unit == 45 ? 88 : 89);
        break;
    case 73:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 114:
    case 115:
    case 212:
    case 278:
        g_Script->UnitDeactivate(unit);
        break;
    case 81:
        g_Script->UnitEndRush(81);
        g_Script->GruntModeKneel(81);
        break;
    case TRUCK:
        g_Script->UnitSetFlag40000000(TRUCK, 0);
        break;
    case 203:
        g_Script->UnitEnableStateFlag8000(203, 1);
        g_Script->UnitEnableStateFlag8000(204, 1);
        s.leave204Time = Now() + 2000;
        s.flagsA |= A_TRUCK203_STOPPED;
        break;
    case 238:
    case 239:
    case 240:
    case 241:
        g_Script->UnitEndRush(unit);
        break;
    default:
        break;
    }
}

void VehicleDestroyed(HLOID vehicle)
{
    Tarvel01State& s = s_state;
    switch (vehicle)
    {
    case 48:
        if (!g_Script->UnitIsSpeaking(COMMANDER))
            s.line3099Time = Now() + 1000;
        break;
    // The loss of 55 opens the way on: 311 is killed with it, whose end opens the gate's route
    // links, and truck 277 is sent away without waiting for its search to end.
    case 55:
        g_Script->UnitKill(311, HLOID_NONE);
        Truck277Leaves();
        if (!g_Script->UnitIsSpeaking(COMMANDER))
            g_Script->UnitSay(COMMANDER, 382, s_bank, nullptr);
        break;
    case 197:
        FollowPath(12, 24);
        break;
    case 198:
        FollowPath(13, 26);
        break;
    case 199:
        g_Script->UnitKill(226, HLOID_NONE);
        // The helicopter may be in one of two places when its target dies. If it has used up its
        // path it is sent off on a new one with a line to speak; if it is still flying, the link
        // from waypoint 153 to 179 set below leads it on. Unit 200 and helicopter 37 are handled
        // the same way.
        if (g_Script->UnitHasNoWaypointPath(206))
        {
            s.flagsB |= B_LINE1525;
            g_Script->UnitSetCanAcquireTargets(206, 0, 1);
            FollowPath(206, 179);
        }
        g_Script->SetNextWaypoint(153, 179);
        g_Script->RemoveCorpsesInRegion(25);
        break;
    case 200:
        g_Script->UnitKill(227, HLOID_NONE);
        g_Script->UnitKill(231, HLOID_NONE);
        if (g_Script->UnitHasNoWaypointPath(37))
        {
            s.flagsB |= B_LINE3219;
            g_Script->UnitSetCanAcquireTargets(37, 0, 1);
            FollowPath(37, 28);
        }
        g_Script->SetNextWaypoint(183, 28);
        s.line245Time = Now() + 4000;
        g_Script->RemoveCorpsesInRegion(24);
        break;
    case 266:
    case 267:
        ConvoyLost(vehicle);
        break;
    case TRUCK:
        TruckLost();
        break;
    default:
        break;
    }
}

// Gives a newly spawned unit its first task. Soldiers 45 and 49 rush to their posts unless their
// region has already been entered, in which case they hunt at once; 238 to 241 are also noted for
// Region30's count; the rest hunt.
void SpawnedUnit(HLOID unit)
{
    const uint32_t b = s_state.flagsB;
    switch (unit)
    {
    case 45:
    case 49:
        if (b & (unit == 45 ? B_REGION33 : B_REGION34))
            g_Script->UnitHuntEnemy(unit);
        else
            g_Script->UnitRush(unit);
        break;
    case 238:
    case 239:
    case 240:
    case 241:
        for (const SpawnedWatch& w : kSpawnedWatch)
            if (w.unit == unit)
                s_state.flagsB |= w.bit;
        g_Script->UnitRush(unit);
        break;
    default:
        g_Script->UnitHuntEnemy(unit);
        break;
    }
}

// The deaths of 38 to 41 each enable two spawn points. For 38 these are 10, which Region20 may
// disable, and 15, which is watched for unit 241 in kSpawnedWatch.
void UnitKilled(HLOID unit)
{
    const struct
    {
        HLOID unit;
        int32_t points[2];
    } waves[] = {{38, {10, 15}}, {39, {9, 14}}, {40, {8, 12}}, {41, {11, 13}}};
    for (const auto& w : waves)
        if (w.unit == unit)
            for (int32_t point : w.points)
                g_Script->EnableSpawnPoint(point);
    if (unit == 85 || unit == 86)
        ConvoyLost(unit);
}
} // namespace

const LevelDescription g_LevelDescription = {1, 0, &s_state, int32_t(sizeof(Tarvel01State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel01State;
// A field added to the state needs a row here as well. The two flag words have none. Note that
// rideHintTimer and truck277SearchEnd may hold -1 besides ordinary times.
const StateBound kStateBounds[] = {
    STATE_BOUND_EXCHANGE(S, exchange),      STATE_BOUND_TIME(S, kill55Time),
    STATE_BOUND_NUMBER(S, phase, 0, 2),     STATE_BOUND_NUMBER(S, introStep, 0, 10),
    STATE_BOUND_NUMBER(S, mainStep, 0, 16), STATE_BOUND_TIME(S, kill197Time),
    STATE_BOUND_TIME(S, kill198Time),       STATE_BOUND_TIME(S, leave204Time),
    STATE_BOUND_TIME(S, kill199Time),       STATE_BOUND_TIME(S, kill200Time),
    STATE_BOUND_TIME(S, line245Time),       STATE_BOUND_TIME(S, friendlyCheckTime),
    STATE_BOUND_TIME(S, line2334Time),      STATE_BOUND_TIME(S, spawns45Time),
    STATE_BOUND_TIME(S, cutSceneTimer),     STATE_BOUND_TIME(S, line1507Time),
    STATE_BOUND_TIME(S, helicopter206Time), STATE_BOUND_TIME(S, helicopter37Time),
    STATE_BOUND_TIME(S, dismountDeadline),  STATE_BOUND_TIME(S, line3911Time),
    STATE_BOUND_TIME(S, line3099Time),      STATE_BOUND_TIME(S, rideHintTimer),
    STATE_BOUND_TIME(S, release),           STATE_BOUND_TIME(S, vehicleHintTime),
    STATE_BOUND_TIME(S, truck277SearchEnd), STATE_BOUND_TIME(S, objectivesHintEnd),
    STATE_BOUND_TIME(S, line2382Time),      STATE_BOUND_TIME(S, helicopter12FireTime),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_1", "point_n_wave.prs");
    s_bank = g_Script->LoadSoundBank("Tarvel01.sbk");
    s_mortarBank = g_Script->LoadSoundBank("Mortar.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel01.dll"), LevelEntryKey("Tarvel02.dll"));
    g_Script->SetExperienceCap(90);
    g_Script->LoadStringTable("M01Strs.loc");
    g_Script->LoadEnvironment("Tarvel01.env");
    g_Script->LoadWorldImage("GWTarvel1.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
    for (HLOID unit : {114, 80, 76, 78})
        g_Script->UnitSetTexture(unit, "Local_Civ_01_Dark", 0);
}

void LevelInitStartValues()
{
    // Not part of the saved state, so it would otherwise keep its value from the game played
    // before.
    s_skipped = 0;
    ResetExchange(s_state.exchange);
    // A new game opens black and silent until the ride fades in.
    if (!LevelIsRestoring())
    {
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->SetMasterVolume(0.0f);
    }
    if (g_Script->ReturnOne599(0) <= 1)
        g_Script->SetRendererValues(0.0f, 1.0f, 0.35f);
}

void LevelOneTimeStart()
{
    g_Script->GruntRaiseExperienceLevel(0, 3);
    for (HLOID unit : {6, 8, 7})
        g_Script->GruntRaiseExperienceLevel(unit, 2);
    // Has to come after the squad's levels were raised, since the enemies' experience is taken
    // from the squad.
    SetEnemyExperienceFromSquad();
    SquadScriptValues();
    LevelSetupWorld();
}

// Runs for new and restored games alike. In a restored game the saved state is not back yet, so
// what is read from it here is provisional: LevelAfterStateLoaded applies the release again, and
// the loaded state replaces the phase set at the end.
void LevelSetupWorld()
{
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->VehicleSetEnterable(TRUCK, 1);
    g_Script->ClearSideRelation(0, 2);
    g_Script->UnitIgnoreDistractions(TRUCK, 1);
    ApplySquadRelease(Released());
    if (LevelIsRestoring())
        g_Script->SetMasterVolume(1.0f);
    else
    {
        // The opening belongs to a new game only: the truck starts to drive, the camera and letter
        // box are set, 4 slots are reserved and pausing is forbidden until SkipIntroduction has
        // run.
        g_Script->LockPlayerSideUnits();
        g_Script->UnitSetFlag40000000(TRUCK, 1);
        g_Script->VehicleSetThrottle(TRUCK, 1.0f);
        g_Script->UnitEnableStateFlag8000(TRUCK, 0);
        g_Script->ActivateCamera(1);
        g_Script->SetPlayerViewports(0);
        g_Script->EnableLetterBox();
        s_state.line1507Time = Now() + 1000;
        g_Script->SetReservedSlots(4);
        g_Script->SetPauseAllowed(0);
    }
    for (HLOID helicopter : {12, 13, 37, 56})
        g_Script->UnitSetCanAcquireTargets(helicopter, 0, 0);
    g_Script->UnitSetVisualRange(277, 20000.0f);
    RouteLinks229();
    RouteLinks311();
    s_state.phase = PHASE_INTRODUCTION;
}

// After a load: the squad's script values again, and the release as the saved
// state has it (the world set-up ran before the state came back).
void LevelAfterStateLoaded()
{
    SquadScriptValues();
    ApplySquadRelease(Released());
}

// The order matters. The exchange is advanced before anyone asks about a line, and after that the
// first function with a line due gets the idle exchange, so moving a call changes which line is
// heard first. The step of the current phase comes last.
void LevelFrameLogic()
{
    Tarvel01State& s = s_state;
    if (!(s.flagsB & B_REGION33) && g_Script->IsInRegion(33))
    {
        g_Script->UnitHuntEnemy(45);
        s.flagsB |= B_REGION33;
    }
    if (!(s.flagsB & B_REGION34) && g_Script->IsInRegion(34))
    {
        g_Script->UnitHuntEnemy(49);
        s.flagsB |= B_REGION34;
    }
    // Stands before the skip test, so a skip in this frame allows pausing only in the next one.
    if (s_skipped)
    {
        g_Script->SetPauseAllowed(1);
        s_skipped = 0;
    }
    ExchangeStep(s.exchange, s_bank);
    if (s.phase == PHASE_INTRODUCTION && s.introStep >= 1 && !(s.flagsA & A_SKIPPED) &&
        g_Script->IsSkipPressed())
        SkipIntroduction();
    DebugKeys();
    Hints();
    Timers();
    Truck203Exchange();
    KillTimers();
    RadioLines();
    Region16();
    TruckStop();
    if (!(s.flagsA & A_LINE3989) && SayInTurn(g_Script->IsInRegion(31), COMMANDER, 3989, 0))
        s.flagsA |= A_LINE3989;
    if (Passed(s.line3099Time) && SayInTurn(true, COMMANDER, 3099, 0))
        s.line3099Time = 0;
    if (s.truck277SearchEnd != -1 && Passed(s.truck277SearchEnd))
        Truck277Leaves();
    Region1Wave();
    FriendlyGroup();
    Region30();
    Region20();
    // Completes helicopter 56's attack. The kill has its own consequences in VehicleDestroyed, and
    // path 47 then takes the helicopter away.
    if (Passed(s.kill55Time))
    {
        g_Script->UnitKill(55, HLOID_NONE);
        s.kill55Time = 0;
        FollowPath(56, 47);
    }
    // The phase is tested once per frame, so when the introduction ends, the first main step runs
    // in the following frame.
    if (s.phase == PHASE_INTRODUCTION)
        IntroductionStep();
    else if (s.phase == PHASE_MAIN)
        MainStep();
}

// Takes the engine's events and queries. The layout of args depends on the code, so each case must
// read it in its own form. Queries write their answer into args; the return value only tells
// whether the code is one the level handles.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    Tarvel01State& s = s_state;
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        UnitKilled(args[0]);
        return 1;
    case EVENT_OBJECT_DESTROYED:
        if (args[0] == 226)
        {
            g_Script->UnitDeactivate(202);
            g_Script->UnitDeactivate(199);
            g_Script->DisableSpawnPoint(4, 1);
        }
        else if (args[0] == 227)
        {
            g_Script->UnitDeactivate(201);
            g_Script->UnitDeactivate(200);
            g_Script->DisableSpawnPoint(6, 1);
            g_Script->EnableSpawnPoint(16);
            g_Script->EnableSpawnPoint(7);
        }
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        VehicleDestroyed(args[0]);
        return 1;
    case EVENT_FEATURE_DESTROYED:
        if (args[0] == 229)
        {
            // Points 4 and 5 go first for a reason: disabling them makes the handler for
            // EVENT_SPAWN_POINT_DISABLED enable 6 and 7 in their place, and these are to be closed
            // too.
            for (int32_t point : {4, 5, 6, 7})
                g_Script->DisableSpawnPoint(point, 1);
            g_Script->EnableSpawnPoint(18);
            RouteLinks229();
        }
        else if (args[0] == 311)
            RouteLinks311();
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        ReachedWaypoint(args[0], args[1]);
        return 1;
    case EVENT_UNIT_WAYPOINTS_ENDED:
        WaypointsEnded(args[0]);
        return 1;
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_MISSION_COMPLETE:
        MissionComplete();
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_CHARGE_PLACED:
    {
        const auto* placed = reinterpret_cast<const EventChargePlacedArgs*>(args);
        // Only C4 placed in region 16 counts. The check of line2334Time keeps a second charge from
        // putting off the leader's line while it is still due.
        if (placed->isC4 && placed->position && g_Script->IsPointInRegion(placed->position, 16) &&
            s.line2334Time == 0)
        {
            s.flagsB |= B_CHARGE_PLACED;
            if (s.exchange.line != 804)
                s.flagsB &= ~B_OBJECTIVE4_LINE;
            s.line2334Time = Now() + 1000;
        }
        return 1;
    }
    case EVENT_EXPLOSIVE_DETONATED:
    {
        const auto* blast = reinterpret_cast<const EventExplosiveDetonatedArgs*>(args);
        // The script destroys the bunker or the gate itself, so where the explosive goes off
        // decides the matter and not the damage it does. The position may be missing and is tested
        // first.
        if (blast->position && g_Script->IsPointInRegion(blast->position, 16))
            g_Script->UnitKill(229, HLOID_NONE);
        else if (blast->position && g_Script->IsPointInRegion(blast->position, 28))
            g_Script->UnitKill(311, HLOID_NONE);
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    {
        auto* query = reinterpret_cast<EventQueryDisembarkArgs*>(args);
        query->answer = query->vehicle == TRUCK ? (RideOver() ? 1 : 0) : 1;
        return 1;
    }
    case EVENT_UNIT_EMBARKED:
        // A 1 is a time long past, so whichever hint uses this timer ends in the next frame.
        // Getting out does the same for the vehicle hint.
        if (g_Script->GruntIsPlayerControlled(args[0]) == 1)
            s.rideHintTimer = 1;
        return 1;
    case EVENT_UNIT_DISEMBARKED:
        if (g_Script->GruntIsPlayerControlled(args[0]))
            s.vehicleHintTime = 1;
        if (args[0] == 204)
            g_Script->UnitSetStateFlag10(204, 1);
        return 1;
    case EVENT_OBJECTIVES_SCREEN:
        if (reinterpret_cast<const EventObjectivesScreenArgs*>(args)->opened)
            s.flagsA |= A_OBJECTIVES_SEEN;
        return 1;
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_VEHICLE_MENU:
        reinterpret_cast<EventQueryVehicleMenuArgs*>(args)->answer = Released() && RideOver() ? 1 : 0;
        return 1;
    case EVENT_QUERY_SWITCH_SOLDIER:
    {
        auto* query = reinterpret_cast<EventQuerySwitchSoldierArgs*>(args);
        // Refused until the release. The first request after it sets the 1 that ends the key hint,
        // so a player who switches after 5 seconds does not see it for the other 15.
        if (!Released())
        {
            query->answer = 0;
            return 1;
        }
        if (s.release != 1)
        {
            s.release = 1;
            if (s.vehicleHintTime == 0)
                s.vehicleHintTime = Now() + 20000;
        }
        query->answer = 1;
        return 1;
    }
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case EVENT_WEAPON_FIRED:
    {
        const HLOID shooter = args[0];
        if (Contains(SQUAD, shooter) && !(s.flagsA & A_RIDE_HINT_OVER) &&
            g_Script->GruntIsPlayerControlled(shooter))
        {
            // A shot shows that the player knows the control: a hint on display goes after 2 more
            // seconds, and one that has not started yet is never shown.
            if (s.rideHintTimer == -1)
                s.rideHintTimer = Now() + 2000;
            else if (s.rideHintTimer == 0)
                s.flagsA |= A_RIDE_HINT_OVER;
        }
        return 1;
    }
    case EVENT_QUERY_FIRE:
    {
        // Squad members the players do not control hold fire on the ride.
        auto* query = reinterpret_cast<EventQueryFireArgs*>(args);
        query->answer = g_Script->GruntIsPlayerControlled(query->unit) == 1 || RideOver() ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_ORDERS:
        reinterpret_cast<EventQueryOrdersArgs*>(args)->answer = Released() ? EVENT_ORDERS_ALL : 0;
        return 1;
    case 70:
        g_Script->SetTimeOfDay(14.5f);
        g_Script->SetSpeedOfDay(0.0f);
        return 1;
    case EVENT_GAME_LOADED:
        g_Script->SetPauseAllowed(1);
        RouteLinks229();
        RouteLinks311();
        // A line that was under way when the game was saved has to be started again, or the step
        // waiting for its end would not go on.
        if (s.exchange.state == 1 || s.exchange.state == 2)
            ExchangeRequestRestart();
        return 1;
    case EVENT_SPAWNED_UNIT:
        SpawnedUnit(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_DISABLED:
        if (args[0] == 4)
            g_Script->EnableSpawnPoint(6);
        else if (args[0] == 5)
            g_Script->EnableSpawnPoint(7);
        return 1;
    case EVENT_SPAWN_POINT_EXHAUSTED:
        if (args[0] == 4 && g_Script->GetRandom(2))
            g_Script->EnableSpawnPoint(6);
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        // Brings the next check forward to 1.5 seconds from now, even if region 11 has not been
        // entered and no check was running.
        if ((args[0] == 5 || args[0] == 9) && !(s.flagsA & A_FRIENDS_IN))
            s.friendlyCheckTime = Now() + 1500;
        return 1;
    case EVENT_QUERY_ORDERS_ENABLED:
        reinterpret_cast<EventQueryOrdersEnabledArgs*>(args)->answer = RideOver() ? 1 : 0;
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        query->answer = query->vehicle == TRUCK || query->vehicle == 203 ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_SHOW_PANEL:
    {
        auto* query = reinterpret_cast<EventQueryShowPanelArgs*>(args);
        // Writes an answer only to refuse. In the other cases the value the engine put there
        // stands.
        if (!Released() && query->unit != LEADER)
            query->answer = 0;
        return 1;
    }
    case 42:
    case 43:
        return 0;
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_UNIT_ALARMED:
    case EVENT_UNIT_ARRIVED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_DOOR_STATE:
    case EVENT_TIMED:
    case EVENT_OBJECT_HIT:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_THREAT_TRACKED:
    case EVENT_PLAY_STARTED:
    case EVENT_USE_ITEM_EQUIPPED:
    case 89:
        return 1;
    default:
        return 0;
    }
}
