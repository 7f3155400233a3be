// Mission 3: the squad escorts its leader through a shelled town in eight
// stages: the opening and its mortar barrage, the street fights, the leader's
// kicks through doors, the squad's vehicle driving ahead, the demolition
// soldiers placing their charges, the convoy, and a finale in which the squad
// boards two vehicles while the charges go off.

#include "LevelFrame.h"
#include "Tarvel03Ids.h"

#include <initializer_list>

namespace
{
// Keeps the mission's progress in one plain block that goes into the saved game: a step counter
// for most scenes, bits for things that have happened, and times in milliseconds. Each frame
// LevelFrameLogic runs the handler of the current stage, then the barrage and the checks shared by
// the stages. LevelHandleEvent turns engine events into bits, deadlines and new stages, which
// those handlers read on a later pass. Spoken lines share one exchange, so a scene has to hold its
// step until its line has been collected. A deadline of zero is not armed, so a handler clears it
// once it has fired.
struct Tarvel03State
{
    uint32_t flagsA;
    uint32_t flagsB;
    int32_t stage;   // 0..8
    int32_t opening; // 0..21
    int32_t stage1;  // 0..2
    int32_t stage2;  // 0..3
    int32_t stage3;  // 0..9
    // Stages 4 and 6 have no counter: stage 4 ends with VehicleAtSquare, and stage 6 is carried on
    // by the demolition soldiers' events until the leader reaches waypoint 162.
    int32_t stage5;  // 0..6
    int32_t stage7;  // 0..7
    int32_t finale;  // 0..12
    // Zero until BarrageStart; LevelFrameLogic and LevelAfterStateLoaded take a nonzero value to
    // mean that the barrage has begun.
    int32_t barrageStart;
    int32_t chainTime; // the street chain's last explosion
    // Set to 15 s when unit 16 reaches waypoint 72 and pushed back to 10 s while it tracks a
    // threat; once due, Stage2 sends the unit away.
    int32_t unit16Due;
    uint32_t shellSteps; // three bits a shell: its next step, 5 once it has fallen
    int32_t stage4Start;
    int32_t patternOffset;  // records into the barrage table
    uint32_t spawnsAllowed; // two bits a capped spawn point: the spawns it has left
    int32_t stageTimer;     // the convoy's in stage 7, the finale's in stage 8
    int32_t doorsDue;       // doors 113 and 112
    // Serves two kicks: door 116 in stage 2 and doors 211 and 212 in stages 5 and 6.
    // VehicleAtSquare clears it between them, because LeadersKick reads zero as a kick not yet
    // begun.
    int32_t kickDue;
    int32_t stage5Due;
    int32_t woundedDue;
    int32_t injuredDue;
    int32_t unit186Due;
    // The path unit 186 takes when unit186Due runs out; -1 until its first stop has chosen one.
    int32_t unit186Path;
    int32_t stage3Due;
    int32_t objective1Due;
    int32_t stage7Due;
    SpeechExchange exchange;
    uint32_t flagsC;
};
LEVEL_SCRIPT_STATE(Tarvel03State);
// The layout is the save format: 28 words before the exchange, 5 in it and 1 after it make 34
// words, or 136 bytes. A field added, removed or resized stops the build here.
static_assert(sizeof(Tarvel03State) == 136, "the mission's saved state is thirty-four words");

Tarvel03State s_state;
ScriptSoundBank* s_bank = nullptr;
ScriptSoundBank* s_mortarBank = nullptr;
// Divisor for the health fraction in VehicleRemarks. It is outside the saved state, so
// LevelInitStartValues reads it again and keeps it above zero.
float s_vehicleFullHealth = 1.0f;
// Outside the saved state as well: the street draws begin again from seed 1 whenever
// LevelInitStartValues runs.
uint32_t s_random = 1;
// The barrage pattern being played, as a record index into the table.
int32_t s_barrageCursor = 0;

const LevelAward kAwards[] = {{20, 0}, {25, 1}};
constexpr int32_t PROMOTION_SWITCH = 130;
constexpr int32_t PROMOTION_MINIMUM = 35;

// The map is a square, 11095 + 11905 = 23000 units along the first axis and 7936 + 15064 = 23000
// along the third. The middle value is the same in both corners, so the bounds have no height.
const float kMapMax[3] = {11095.0f, -3041.0f, 7936.0f};
const float kMapMin[3] = {-11905.0f, -3041.0f, -15064.0f};

constexpr float SPEECH_RANGE = 10000.0f;
// The vehicle is sent 20 s into stage 4; when it has not reached the square
// this long after the stage began (lost, or stuck on the way) the leader goes
// on without it.
constexpr int32_t VEHICLE_ACTIVATION_DELAY = 20000;
// Counted from the start of stage 4, like the activation delay, which leaves the vehicle 160 s of
// driving once it has been activated.
constexpr int32_t VEHICLE_RUN_LIMIT = 180000;
// The finale waits this long at most for the squad to reach its vehicles.
constexpr int32_t FINALE_BOARDING_LIMIT = 30000;

// ---------------------------------------------------------------------------
// The mortar barrage: three patterns of eight shells, each shell a five-step
// script timed from the barrage's start.

struct Shell
{
    HLOID object; // destroyed at the impact
    int32_t waypoint;
    int32_t delay;
};
constexpr int32_t SHELLS = 8;
constexpr int32_t PATTERNS = 3;
// Pattern p takes records 8p to 8p + 7, whatever the row breaks: the second begins at {101, 126,
// 0} and the third at {100, 130, 0}. The cursor has to be a multiple of SHELLS, or eight records
// read from it would mix two patterns.
const Shell kBarrage[SHELLS * PATTERNS] = {
    {97, 124, 0},     {101, 126, 250},  {100, 130, 1000}, {106, 128, 1750}, {103, 127, 2250},
    {98, 125, 3000},  {104, 131, 3250}, {105, 129, 3750}, {101, 126, 0},    {104, 131, 250},
    {97, 124, 1000},  {100, 130, 1750}, {105, 129, 2250}, {106, 128, 3000}, {103, 127, 3250},
    {98, 125, 3750},  {100, 130, 0},    {98, 125, 250},   {101, 126, 1000}, {97, 124, 1750},
    {105, 129, 2250}, {103, 127, 3000}, {106, 128, 3250}, {98, 125, 3750},
};
// Added to the shell's own delay, one entry for each step. The shell with delay 250 gives its
// first sound after 250 ms, its second after 1050 ms, its timed event one frame later, and its
// impact after 1850 ms. The last entry is zero, so the closing step follows on the next frame.
const int32_t kShellStepTime[] = {0, 800, 800, 1600, 0};
// One past the last index of kShellStepTime. BarrageStep tests it before reading the table, so a
// stored step of 5, 6 or 7 cannot index beyond the end.
constexpr uint32_t SHELL_FALLEN = 5;

// Shell n uses bits 3n to 3n + 2, so eight shells take the low 24 bits; shell 2, for example, is
// in bits 6 to 8.
uint32_t ShellStep(int32_t shell)
{
    return (s_state.shellSteps >> (3 * shell)) & 7u;
}

void SetShellStep(int32_t shell, uint32_t step)
{
    // The shell's old three bits are cleared first, since OR alone would merge the two values:
    // step 1 over step 2 would read as 3. The step must stay within 0 to 7 or it spills into the
    // next shell.
    s_state.shellSteps = (s_state.shellSteps & ~(7u << (3 * shell))) | (step << (3 * shell));
}

// ---------------------------------------------------------------------------
// Spawn points whose spawns the script counts. The level gives them no limit;
// the script keeps each one's allowance in its state and turns the point off
// for good after the last allowed spawn, so the game's records stay its own.

const int32_t kCappedPoints[] = {13, 14, 15, 16, 17, 7, 9, 10, 12};
// The position of a point in the list fixes both its two bits in spawnsAllowed and its spent bit
// in flagsB. Reordering the list would give one point's saved allowance to another, and two bits
// for each point leave room for sixteen.
constexpr int32_t CAPPED_POINTS = int32_t(sizeof(kCappedPoints) / sizeof(kCappedPoints[0]));
// The largest number that fits in a point's two bits.
constexpr int32_t MAX_ALLOWANCE = 3;

// Answers -1 for a point the script does not count; callers test for that before using the result
// as a shift.
int32_t CappedIndex(int32_t point)
{
    for (int32_t i = 0; i < CAPPED_POINTS; ++i)
        if (kCappedPoints[i] == point)
            return i;
    return -1;
}

int32_t Allowance(int32_t i)
{
    return int32_t((s_state.spawnsAllowed >> (2 * i)) & 3u);
}

void SetAllowance(int32_t i, int32_t n)
{
    // Clamped to 0 to 3 before packing, as a larger number would run into the next point's bits.
    // For index 2, an allowance of 3 sets bits 4 and 5.
    n = n < 0 ? 0 : n > MAX_ALLOWANCE ? MAX_ALLOWANCE : n;
    s_state.spawnsAllowed = (s_state.spawnsAllowed & ~(3u << (2 * i))) | (uint32_t(n) << (2 * i));
}

// Needs nine consecutive bits of flagsB, from B_CAP_SPENT_FIRST upwards, one for each entry of
// kCappedPoints.
uint32_t CapSpentBit(int32_t i)
{
    return B_CAP_SPENT_FIRST << i;
}

bool Capped(int32_t i)
{
    // An allowance of zero has two meanings, and the spent bit tells them apart: with the bit the
    // point has used up its cap, without it the script has set no cap and the point follows the
    // level's own count.
    return Allowance(i) > 0 || (s_state.flagsB & CapSpentBit(i));
}

// The spawns a point has left: the script's count for a capped point, the
// level's otherwise.
int32_t SpawnsLeft(int32_t point)
{
    const SpawnPointRecord* record = g_Script->GetSpawnPoint(point);
    const int32_t i = CappedIndex(point);
    if (i >= 0 && Capped(i))
    {
        const int32_t allowed = Allowance(i);
        // The smaller count wins, and a negative count from the level is taken as no limit. With 2
        // allowed, a level count of 1 gives 1, while a level count of -1 gives 2.
        if (record && record->remaining >= 0 && record->remaining < allowed)
            return record->remaining;
        return allowed;
    }
    return record ? record->remaining : 0;
}

bool GroupClear(int32_t point)
{
    const SpawnPointRecord* record = g_Script->GetSpawnPoint(point);
    // A point without a record is reported as not clear, so ReleaseCappedPoint leaves it turned
    // off.
    if (!record)
        return false;
    // With no current group to inspect, nothing from the point can still be in play, so it counts
    // as clear. The range test also protects the array access below.
    if (!record->groups || record->currentGroup < 0 || record->currentGroup >= record->groupCount)
        return true;
    const HLOID* group = record->groups[record->currentGroup];
    for (int32_t u = 0; group && u < record->groupSize; ++u)
        if (g_Script->UnitIsActive(group[u]))
            return false;
    return true;
}

// A point its cap turned off for good comes back once it is allowed more and
// its last group is out of play, as a point off for now would.
void ReleaseCappedPoint(int32_t i)
{
    // Three things are needed: the cap turned the point off, it has been allowed more, and its
    // last group is out of play. When one is missing nothing is lost, because RegionsAndDeadlines
    // tries again every frame.
    if (!(s_state.flagsB & CapSpentBit(i)) || Allowance(i) == 0 || !GroupClear(kCappedPoints[i]))
        return;
    s_state.flagsB &= ~CapSpentBit(i);
    g_Script->ForceEnableSpawnPoint(kCappedPoints[i]);
}

// The point spawns n more times from now on.
void AllowSpawns(int32_t point, int32_t n)
{
    const int32_t i = CappedIndex(point);
    if (i >= 0)
        SetAllowance(i, n);
}

void AllowSpawnsAndEnable(int32_t point, int32_t n)
{
    AllowSpawns(point, n);
    const int32_t i = CappedIndex(point);
    // A spent point takes the slower way back through ReleaseCappedPoint, which may have to wait
    // for its last group. A point that is not spent, or that the script does not count, is enabled
    // at once.
    if (i >= 0 && (s_state.flagsB & CapSpentBit(i)))
        ReleaseCappedPoint(i);
    else
        g_Script->EnableSpawnPoint(point);
}

void PointSpawned(int32_t point)
{
    const int32_t i = CappedIndex(point);
    // A point with no allowance is not being counted; going on would mark it spent at its first
    // spawn and turn it off.
    if (i < 0 || Allowance(i) == 0)
        return;
    // With 3 allowed, the first two spawns lower the count to 2 and 1, and the third brings it to
    // 0, sets the spent bit and turns the point off.
    SetAllowance(i, Allowance(i) - 1);
    if (Allowance(i) == 0)
    {
        s_state.flagsB |= CapSpentBit(i);
        g_Script->DisableSpawnPoint(point, 1);
    }
}

// ---------------------------------------------------------------------------

int32_t NextRandom()
{
    // A linear congruential step that relies on unsigned wraparound, answering 15 bits from the
    // upper half. From seed 1 the state becomes 2745024 and the first answer is 41.
    s_random = s_random * 214013u + 2531011u;
    return int32_t((s_random >> 16) & 0x7FFFu);
}

bool Passed(int32_t time)
{
    return Now() > time;
}

// A deadline is armed when nonzero and due on the first frame past it.
bool Due(int32_t deadline)
{
    return deadline != 0 && Now() > deadline;
}

bool Silent(HLOID unit)
{
    // Any answer other than 1 counts as silence.
    return g_Script->UnitIsSpeaking(unit) != 1;
}

bool NoPath(HLOID unit)
{
    return g_Script->UnitHasNoWaypointPath(unit) != 0;
}

// The shape of every scripted line: started while the exchange is idle and the
// trigger holds, collected while it is busy. Answers 1 once the line is over.
bool SayInTurn(bool trigger, HLOID speaker, int32_t line, int32_t pause = 0)
{
    if (!ExchangeBusy(s_state.exchange))
    {
        // The trigger and the pause matter only on the frame that starts the line. Once the
        // exchange is busy, the line is collected even if the trigger no longer holds.
        if (trigger)
            StartExchange(s_state.exchange, speaker, line, pause, s_bank);
        return false;
    }
    // Passing the line number matters because stage scenes, the squad's remark 3991 and the
    // leader's answer 1220 use the same exchange. The caller has to keep asking each frame until
    // it gets true before it moves on.
    return ExchangeFinished(s_state.exchange, line) != 0;
}

void SayHere(HLOID unit, int32_t line)
{
    g_Script->UnitSay3D(unit, line, s_bank, SPEECH_RANGE, nullptr);
}

void Follow(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

void RunAlongPath(HLOID unit, int32_t path)
{
    // Does nothing for a dead unit, so scenes can send the leader on without testing him
    // themselves.
    if (!Alive(unit))
        return;
    g_Script->UnitSetStateFlag10(unit, 1);
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->UnitSetStateFlag8(unit);
    g_Script->GruntModeRun(unit);
    g_Script->UnitSetBehaviour(unit, 0);
    g_Script->UnitSetWaypointPath(unit, path);
}

void PrepareRunner(HLOID unit)
{
    g_Script->GruntModeRun(unit);
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->UnitSetStateFlag8(unit);
    g_Script->UnitSetStateFlag10(unit, 1);
}

// Brings a demolition soldier into play, running and deaf to distractions. ChargePlaced later
// takes back the distraction setting and flag 20000.
void ActivateEscort(HLOID unit)
{
    g_Script->UnitActivate(unit);
    g_Script->GruntModeRun(unit);
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->UnitSetBehaviour(unit, 0);
    g_Script->UnitSetStateFlag8(unit);
    g_Script->UnitSetStateFlag10(unit, 1);
    g_Script->GruntSetFlag20000(unit, 1);
}

void Hunt(HLOID unit)
{
    g_Script->UnitSetStateFlag10(unit, 0);
    g_Script->UnitHuntEnemy(unit);
}

// Called as a demolition soldier reaches the waypoint for his charge; the hold lasts until
// ChargePlaced lifts it.
void HoldFire(HLOID unit)
{
    g_Script->GruntPullTrigger(unit);
    g_Script->GruntSetHoldFire(unit, 1);
}

void Kneel(HLOID unit, bool heed)
{
    g_Script->GruntModeKneel(unit);
    if (heed)
        g_Script->UnitIgnoreDistractions(unit, 0);
}

void OpenAndHold(std::initializer_list<HLOID> doors)
{
    for (HLOID door : doors)
        g_Script->DoorOpenAndHold(door);
}

void MortarImpact(HLOID object, int32_t waypoint)
{
    float at[3] = {};
    g_Script->GetWaypointPosition(at, waypoint);
    g_Script->PlayBankSoundAt(s_mortarBank, 31, at[0], at[1], at[2]);
    g_Script->ExplosionAtPosition(at[0], at[1], at[2], 400.0f, 100.0f, 0x61B02);
    // The object is killed with no killer named, so its loss is not put down to a unit.
    g_Script->UnitKill(object, HLOID_NONE);
}

// The link is derived from whether the bridge feature is dead and not from a saved bit. It can
// therefore be called again at setup, after a load and when a feature is destroyed, each time with
// the right result.
void UpdateBridgeRoute()
{
    if (g_Script->UnitIsDead(BRIDGE_FEATURE))
        g_Script->LinkRouteNodes(BRIDGE_MARKER_A, BRIDGE_MARKER_B, 1);
    else
        g_Script->UnlinkRouteNodes(BRIDGE_MARKER_A, BRIDGE_MARKER_B, 1);
}

void PickRandomStreetSpawn(HLOID unit)
{
    const int32_t r = NextRandom() % 4;
    const int32_t own = STREET_SPAWN_FIRST + (unit - STREET_SPAWN_OWNER_FIRST);
    // The draw r is 0 to 3 and the unit's own point is stepped over by taking the next one. For a
    // unit whose own point is at offset 2, draws 0, 1, 2 and 3 give offsets 0, 1, 3 and 3. The
    // points used therefore span five, from STREET_SPAWN_FIRST on.
    const int32_t point = STREET_SPAWN_FIRST + r == own ? STREET_SPAWN_FIRST + 1 + r : STREET_SPAWN_FIRST + r;
    AllowSpawnsAndEnable(point, 1);
}

void GiveSpawnIfAlive(HLOID unit, int32_t point)
{
    // Tops the point up from one spawn to two for as long as the given unit lives, so it does not
    // run dry before he is dead. The test is for exactly one, which leaves a point with more
    // spawns, none, or a negative level count alone.
    if (Alive(unit) && SpawnsLeft(point) == 1)
        AllowSpawns(point, 2);
}

void EnableStreetSpawns()
{
    // Reached both from the opening's step 19 and from region 7; the bit makes the second call do
    // nothing. Stage 3 also waits for this bit before it begins.
    if (s_state.flagsA & A_STREET_SPAWNS)
        return;
    s_state.flagsA |= A_STREET_SPAWNS;
    for (int32_t point : {0, 1, 3})
        g_Script->EnableSpawnPoint(point);
}

void StreetWave()
{
    // Region 10, damage to units 4 to 6 and the death of one of them all lead here, so the bit
    // keeps the wave from starting twice.
    if (s_state.flagsA & A_STREET_WAVE)
        return;
    s_state.flagsA |= A_STREET_WAVE;
    // Gives the street objective five minutes; after that the opening's step 21 completes it, so
    // the mission cannot stall there.
    s_state.objective1Due = Now() + 300000;
    g_Script->UnitActivate(200);
    g_Script->UnitRush(200);
    g_Script->EnableSpawnPoint(4);
    for (HLOID unit : {4, 5, 6})
    {
        // Lifts the restraint that UnitSpawned puts on units 4 to 6 when they appear before the
        // wave.
        g_Script->GruntModeRun(unit);
        g_Script->UnitIgnoreDistractions(unit, 0);
    }
    g_Script->UnitSetWaypointPath(7, 172);
    g_Script->GruntModeRun(7);
    g_Script->EnableSpawnPoint(2);
    if (Silent(LEADER))
        g_Script->UnitSay(LEADER, 3545, s_bank, nullptr);
}

void ActivateVehicle()
{
    // Set first because VehicleRemarks takes this bit as its sign to stop waiting for activation
    // and start watching the vehicle's health.
    s_state.flagsA |= A_VEHICLE_ACTIVE;
    g_Script->UnitActivate(VEHICLE);
    g_Script->UnitSetStateFlag8(VEHICLE);
    g_Script->UnitSetCanAcquireTargets(VEHICLE, 0, 0);
    g_Script->UnitSay(VEHICLE, 3511, s_bank, nullptr);
}

void InjuredSoldierScene()
{
    // Can be asked for twice, by the completion of objective 6 and by injuredDue; the bit lets the
    // first one win.
    if (s_state.flagsA & A_INJURED_SCENE)
        return;
    s_state.flagsA |= A_INJURED_SCENE;
    // The next soldier follows after two minutes even if objective 8 is not completed by then.
    s_state.woundedDue = Now() + 120000;
    g_Script->UnitSay(DEMOLITION_61, 1404, s_bank, nullptr);
    ActivateEscort(DEMOLITION_61);
    g_Script->UnitSetHealthFraction(DEMOLITION_61, 0.6f);
}

void WoundedSoldierScene()
{
    if (s_state.flagsA & A_WOUNDED_SCENE)
        return;
    // The leader's reply is only noted here, since the exchange may be busy; RegionsAndDeadlines
    // speaks it when the exchange is free and then clears the bit.
    s_state.flagsA |= A_WOUNDED_SCENE | A_LEADER_ANSWER;
    g_Script->UnitSay(DEMOLITION_68, 1892, s_bank, nullptr);
    ActivateEscort(DEMOLITION_68);
    g_Script->UnitSetHealthFraction(DEMOLITION_68, 0.75f);
    for (int32_t i = 0; i < 6; ++i)
        g_Script->GruntAddBloodSplat(DEMOLITION_68);
}

void StopOpening()
{
    // The cut scene may be ended by the skip key or by unit 36's arrival or death; the bit allows
    // one stop.
    if (s_state.flagsA & A_OPENING_STOPPED)
        return;
    s_state.flagsA |= A_OPENING_STOPPED;
    g_Script->StopCutScene();
}

void MissionComplete()
{
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                         int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
}

void BarrageStart()
{
    // The saved offset and the cursor are set together, since LevelAfterStateLoaded rebuilds the
    // cursor from the offset.
    s_state.patternOffset = 0;
    s_barrageCursor = 0;
    s_state.shellSteps = 0;
    s_state.barrageStart = Now();
}

void BarrageStep()
{
    if (s_state.flagsA & A_BARRAGE_OVER)
        return;
    int32_t fallen = 0;
    for (int32_t n = 0; n < SHELLS; ++n)
    {
        const uint32_t step = ShellStep(n);
        // Shells that have fallen are counted anew each frame and skipped, so the total needs no
        // field of its own.
        if (step >= SHELL_FALLEN)
        {
            ++fallen;
            continue;
        }
        const Shell& shell = kBarrage[s_barrageCursor + n];
        // At most one step for each shell in a frame: steps 1 and 2 share the time 800 but run on
        // successive frames. After a long frame a late shell catches up one step at a time.
        if (!Passed(s_state.barrageStart + shell.delay + kShellStepTime[step]))
            continue;
        // The step is counted before its calls, which may raise events.
        SetShellStep(n, step + 1);
        float at[3] = {};
        switch (step)
        {
        case 0:
            g_Script->PlayBankSound(s_mortarBank, 0);
            break;
        case 1:
            g_Script->GetWaypointPosition(at, shell.waypoint);
            g_Script->PlayBankSoundAt(s_mortarBank, 2119, at[0], at[1], at[2]);
            break;
        case 2:
            g_Script->GetWaypointPosition(at, shell.waypoint);
            g_Script->AddTimedEvent(SHELL_TIMED_EVENT, at, HLOID_NONE, 0.0f, 1, 0, 0);
            break;
        case 3:
            MortarImpact(shell.object, shell.waypoint);
            break;
        default:
            // The closing step has no call to make. The shell is counted here because its step was
            // already moved to SHELL_FALLEN above, after the test that counts the others.
            ++fallen;
            break;
        }
    }
    // All eight are down, and the bit makes later frames return at the top.
    if (fallen == SHELLS)
        s_state.flagsA |= A_BARRAGE_OVER;
}

// The squad's vehicle reached the square, or the leader goes on without it.
void VehicleAtSquare()
{
    // Arrival at waypoint 11, the vehicle's destruction and the time limit can each lead here, in
    // the same stage or long after it. The stage test lets the first one through and keeps a late
    // one from setting the mission back to stage 5.
    if (s_state.stage != 4)
        return;
    s_state.stage = 5;
    // Clears what the kick in stage 2 may have left, so that LeadersKick waits for the leader to
    // finish path 154 before it starts a new one.
    s_state.kickDue = 0;
    // Units 39 and 40 are passed in as if they had just been killed, which allows a spawn at two
    // draws and starts the street fight; each later death of units 37 to 41 makes another draw.
    PickRandomStreetSpawn(39);
    PickRandomStreetSpawn(40);
    g_Script->UnitIgnoreDistractions(LEADER, 1);
    RunAlongPath(LEADER, 154);
}

// ---------------------------------------------------------------------------
// The frame's parts.

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(KEY_2))
    {
        s_state.stage = 4;
        g_Script->UnitEnableStateFlag8000(DEMOLITION_68, 1);
    }
    if (g_Script->IsKeyPressed(KEY_3))
    {
        // Repeats what the end of stage 3 does: starts the stage's clock, lets the leader heed
        // distractions and enables points 5 and 6.
        s_state.stage4Start = Now();
        g_Script->UnitIgnoreDistractions(LEADER, 0);
        g_Script->EnableSpawnPoint(5);
        g_Script->EnableSpawnPoint(6);
    }
    if (g_Script->IsKeyPressed(KEY_4))
    {
        g_Script->UnitSetWaypointPath(VEHICLE, 12);
        g_Script->VehicleSetThrottle(VEHICLE, 0.5f);
    }
    if (g_Script->IsKeyPressed(KEY_5))
        for (HLOID door : {211, 212})
            g_Script->DoorSetFlags(door, 0x18, 0);
    if (g_Script->IsKeyPressed(KEY_6))
        g_Script->TeleportPlayerToWaypoint(11);
}

void VehicleRemark(uint32_t flag, int32_t line)
{
    s_state.flagsA |= flag;
    // Cuts off what the vehicle is saying so that the remark is heard at once.
    g_Script->UnitStopSound(VEHICLE);
    g_Script->UnitSay(VEHICLE, line, s_bank, nullptr);
    g_Script->ShowScreenText(TEXT_VEHICLE_DAMAGED, 5000);
}

void VehicleRemarks()
{
    if (!Alive(VEHICLE))
        return;
    uint32_t& a = s_state.flagsA;
    if (!(a & A_VEHICLE_ACTIVE))
    {
        // stage4Start is zero until stage 4 begins, and without that test the delay would count
        // from the start of the mission. The stage itself is not tested, so a vehicle still
        // waiting is activated even if the mission has moved on.
        if (s_state.stage4Start != 0 && Passed(s_state.stage4Start + VEHICLE_ACTIVATION_DELAY))
            ActivateVehicle();
        return;
    }
    const float h = g_Script->UnitGetHealth(VEHICLE) / s_vehicleFullHealth;
    if (NoPath(VEHICLE))
    {
        if (!(a & A_REMARK_PARKED) && h < 1.0f)
            VehicleRemark(A_REMARK_PARKED, 2103);
    }
    else if (!(a & A_REMARK_DRIVING))
    {
        if (h < 1.0f)
            VehicleRemark(A_REMARK_DRIVING, 2730);
    }
    else if (!(a & A_REMARK_BADLY) && h < 0.75f)
        VehicleRemark(A_REMARK_BADLY, 2731);
}

void OpeningStep()
{
    int32_t& state = s_state.opening;
    uint32_t& a = s_state.flagsA;
    // Skipping is accepted after the first five seconds and stops the cut scene alone; the steps
    // below carry on from where they are.
    if (Passed(5000) && g_Script->IsSkipPressed())
        StopOpening();
    // Kept as a bit, because step 19 may come to ask for it long after the region was entered.
    if (g_Script->IsInRegion(7))
        a |= A_REGION_7;
    // Checked outside the switch because unit 35 can reach waypoint 17 and arm it while step 8 is
    // still waiting for unit 36.
    if (Due(s_state.doorsDue))
    {
        s_state.doorsDue = 0;
        OpenAndHold({113, 112});
    }
    switch (state)
    {
    case 0:
        if (Passed(2000))
        {
            state = 1;
            g_Script->FadeInMasterVolume(2);
        }
        break;
    case 1:
        state = 2;
        break;
    case 2:
        // The forced target is set before the line starts and not again while it runs; it is
        // cleared once the line is over.
        if (!ExchangeBusy(s_state.exchange))
            g_Script->UnitSetForcedTarget(LEADER, 0);
        if (SayInTurn(true, LEADER, 3472))
        {
            state = 6;
            g_Script->UnitClearForcedTarget(LEADER);
        }
        break;
    case 6:
        if (!ExchangeBusy(s_state.exchange))
        {
            g_Script->UnitClearForcedTarget(LEADER);
            g_Script->UnitSetForcedTarget(OPENING_35, LEADER);
        }
        if (SayInTurn(true, OPENING_35, 4066))
            state = 7;
        break;
    case 7:
        state = 8;
        g_Script->UnitSetWaypointPath(OPENING_35, 165);
        g_Script->GruntModeRun(OPENING_35);
        g_Script->UnitSetWaypointPath(OPENING_36, 19);
        g_Script->GruntModeRun(OPENING_36);
        break;
    case 8:
        // Unit 36 killed on his way ends the opening as his arrival would.
        if ((a & A_36_AT_19) || g_Script->UnitIsDead(OPENING_36))
        {
            state = 9;
            StopOpening();
        }
        break;
    case 9:
        // The doors open 500 ms after unit 35 stops by them; he killed
        // before that, they open at once.
        if (!(a & (A_DOOR_113_OPEN | A_DOOR_112_OPEN)) && s_state.doorsDue == 0 &&
            g_Script->UnitIsDead(OPENING_35))
            s_state.doorsDue = Now();
        // Both doors must have reported themselves open through DoorStateChanged, otherwise the
        // two men would be sent at a closed door.
        if ((a & A_DOOR_113_OPEN) && (a & A_DOOR_112_OPEN))
        {
            state = 10;
            // These paths lead the two men to waypoints 18 and 20, where ReachedWaypoint brings a
            // shell down on each.
            g_Script->UnitSetWaypointPath(OPENING_35, 18);
            g_Script->UnitSetWaypointPath(OPENING_36, 20);
            g_Script->UnitSetLockedWithItem(OPENING_35, 0);
            g_Script->UnitSetLockedWithItem(OPENING_36, 0);
        }
        break;
    case 10:
        // Unit 35's death counts as his arrival, so losing him early does not hold back the
        // barrage.
        if (g_Script->UnitIsInRegion(OPENING_35, 0) || g_Script->UnitIsDead(OPENING_35))
        {
            state = 11;
            float at[3] = {};
            g_Script->GetWaypointPosition(at, 132);
            g_Script->PlayBankSoundAt(s_mortarBank, 2119, at[0], at[1], at[2]);
            g_Script->PlayBankSound(s_bank, 215);
            BarrageStart();
        }
        break;
    case 11:
        state = 12;
        break;
    case 12:
        state = 13;
        SayHere(LEADER, 981);
        break;
    case 13:
        // Step 14 has no case: the script waits until the leader reaches waypoint 56, where
        // ReachedWaypoint sets step 15 and the first explosion of the chain.
        state = 14;
        g_Script->UnitClearForcedTarget(LEADER);
        RunAlongPath(LEADER, 134);
        break;
    case 15:
    case 16:
    case 17:
        // Each link fires two seconds after the one before, so the explosions for steps 15, 16 and
        // 17 come about 2, 4 and 6 s after the one at waypoint 56.
        if (Passed(s_state.chainTime + 2000))
        {
            static const struct
            {
                HLOID object;
                int32_t waypoint;
                int32_t next;
            } chain[] = {{110, 123, 16}, {111, 120, 17}, {109, 122, 19}};
            // The index is 0 to 2 because only steps 15 to 17 reach this code.
            const auto& link = chain[state - 15];
            state = link.next;
            s_state.chainTime = Now();
            MortarImpact(link.object, link.waypoint);
        }
        break;
    case 19:
        // Both are remembered bits, so it makes no difference if the leader reached waypoint 57
        // while the chain was still going off.
        if ((a & A_LEADER_AT_57) && (a & A_REGION_7))
        {
            state = 20;
            EnableStreetSpawns();
        }
        break;
    case 20:
        if (Silent(LEADER))
        {
            state = 21;
            RunAlongPath(LEADER, 139);
        }
        break;
    case 21:
        if (NoPath(LEADER))
        {
            // Looked at once the leader has come to a halt. The call below does not move the stage
            // itself; that waits for A_OBJECTIVE_1_DONE, which the completion event sets.
            if (Due(s_state.objective1Due))
            {
                s_state.objective1Due = 0;
                g_Script->CompleteObjective(OBJECTIVE_STREET);
            }
            if (a & A_OBJECTIVE_1_DONE)
            {
                s_state.stage = 1;
                RunAlongPath(LEADER, 141);
            }
        }
        break;
    default:
        break;
    }
    if (a & A_REGION_7)
        EnableStreetSpawns();
}

void Stage1()
{
    int32_t& state = s_state.stage1;
    // Nothing is said until the leader kneels at waypoint 22, which sets this bit.
    if (!(s_state.flagsA & A_LEADER_AT_22))
        return;
    if (state == 0 && SayInTurn(true, LEADER, 3448))
    {
        state = 1;
        RunAlongPath(LEADER, 144);
    }
    else if (state == 1 && g_Script->IsInRegion(8) && NoPath(LEADER))
    {
        state = 2;
        s_state.stage = 2;
        // The kick is started here, and Stage2 opens door 116 400 ms later. The leader stays
        // locked until DoorStateChanged reports the door open and sends him through it.
        s_state.kickDue = Now() + 400;
        g_Script->UnitSetLockedWithItem(LEADER, 1);
        g_Script->GruntApplyRulePair(LEADER, 4, 1);
    }
}

void Stage2()
{
    int32_t& state = s_state.stage2;
    uint32_t& a = s_state.flagsA;
    // Units 187 and 188 are brought in once, whichever step stage 2 has reached.
    if (!(a & A_REGION_2) && g_Script->IsInRegion(2))
    {
        a |= A_REGION_2;
        g_Script->UnitActivate(187);
        g_Script->UnitActivate(188);
        g_Script->UnitEnableFlag200(LEADER, 1);
        g_Script->UnitEnableStateFlag8000(LEADER, 1);
    }
    switch (state)
    {
    case 0:
        // This step does not advance itself: the door's open event sets stage2 to 1.
        if (Due(s_state.kickDue))
        {
            s_state.kickDue = 0;
            g_Script->DoorOpenAndHold(116);
        }
        break;
    case 1:
        if (a & A_REGION_6)
        {
            state = 2;
            g_Script->UnitActivate(16);
            g_Script->UnitEnableFlag200(LEADER, 0);
            g_Script->UnitEnableStateFlag8000(LEADER, 0);
        }
        break;
    case 2:
        if (!NoPath(LEADER))
            break;
        // The leader goes on when unit 16 is dead or out of play. Otherwise the unit leaves once
        // unit16Due passes, and each frame in which it tracks a threat puts that off to 10 s from
        // then. It drives path 5 and is deactivated at waypoint 9, which satisfies this test.
        if (g_Script->UnitIsDead(16) || !g_Script->UnitIsActive(16))
        {
            state = 3;
            RunAlongPath(LEADER, 147);
        }
        else if (Due(s_state.unit16Due))
        {
            s_state.unit16Due = 0;
            Follow(16, 5);
            g_Script->UnitSetCanAcquireTargets(16, 0, 1);
            g_Script->UnitEnableFlag200(LEADER, 1);
            g_Script->UnitEnableStateFlag8000(LEADER, 1);
        }
        else if (g_Script->UnitHasTrackedThreat(16))
            s_state.unit16Due = Now() + 10000;
        break;
    case 3:
        // Region 2 is required because entering it brings units 187 and 188 into play; without it,
        // the check that they are gone could be met before the fight.
        if ((a & A_REGION_2) && !Alive(187) && !Alive(188) && NoPath(LEADER))
        {
            s_state.stage = 3;
            RunAlongPath(LEADER, 148);
            g_Script->UnitIgnoreDistractions(LEADER, 1);
        }
        break;
    default:
        break;
    }
}

// Stage 3's lines in turn: speaker, line, pause (-1 draws 1 to 3 s), and
// whether the squad's vehicle must live for it to be said.
struct StageLine
{
    HLOID speaker;
    int32_t line;
    int32_t pause;
    bool needsVehicle;
};
const StageLine kStage3Lines[] = {
    {VEHICLE, 1172, 0, true},         {LEADER, 2995, 0, true},         {DEMOLITION_68, 3570, -1, false},
    {DEMOLITION_22, 3571, -1, false}, {DEMOLITION_61, 3574, 0, false}, {LEADER, 3620, 0, false},
    {LEADER, 3598, 5000, false},
};

void Stage3()
{
    int32_t& state = s_state.stage3;
    if (state == 0)
    {
        // The street spawns must be on as well as the leader in place, so the conversation does
        // not start ahead of the street fight.
        if ((s_state.flagsA & A_LEADER_AT_26) && (s_state.flagsA & A_STREET_SPAWNS))
        {
            state = 1;
            g_Script->CompleteObjective(2);
            g_Script->ActivateObjective(15);
            g_Script->ActivateObjective(OBJECTIVE_ESCORT);
        }
    }
    else if (state >= 1 && state <= 7)
    {
        // Steps 1 to 7 say entries 0 to 6, so a line added to the table also needs the step limits
        // here, the value 8 below and the bound on stage3 moved.
        const StageLine& line = kStage3Lines[state - 1];
        // A line of the vehicle's is passed over if the vehicle is lost before it starts. If it is
        // lost during the line, the exchange is busy, and the other branch still collects it.
        if (line.needsVehicle && !Alive(VEHICLE) && !ExchangeBusy(s_state.exchange))
        {
            ++state;
        }
        else
        {
            const bool idle = !ExchangeBusy(s_state.exchange);
            int32_t pause = line.pause;
            // Drawn only while the exchange is idle, since a pause is used only when a line
            // starts.
            if (idle && pause < 0)
                pause = 1000 + g_Script->GetRandom(2000);
            if (SayInTurn(true, line.speaker, line.line, pause))
                ++state;
        }
        // Runs on the frame in which the last line ends, as the step has just been raised; 8 s
        // later stage 4 begins.
        if (state == 8)
            s_state.stage3Due = Now() + 8000;
    }
    else if (state == 8 && Due(s_state.stage3Due))
    {
        state = 9;
        s_state.stage3Due = 0;
        s_state.stage = 4;
        s_state.stage4Start = Now();
        g_Script->UnitIgnoreDistractions(LEADER, 0);
        g_Script->EnableSpawnPoint(5);
        g_Script->EnableSpawnPoint(6);
    }
}

void Stage4()
{
    // The order is held until the vehicle has no path of its own, then given once; a second order
    // would start the drive again.
    if (!(s_state.flagsB & B_VEHICLE_SENT) && NoPath(VEHICLE))
    {
        s_state.flagsB |= B_VEHICLE_SENT;
        Follow(VEHICLE, 11);
    }
    // The leader does not wait for a vehicle that is lost or never arrives.
    if (!Alive(VEHICLE) || Passed(s_state.stage4Start + VEHICLE_RUN_LIMIT))
        VehicleAtSquare();
}

void LeadersKick()
{
    // The bit is also set by Stage7, so the doors are opened by one of the two and not by both.
    if (s_state.flagsC & C_DOORS_211_212)
        return;
    if (s_state.kickDue == 0)
    {
        // The kick waits until the leader has ended his path and stands at the doors.
        if (NoPath(LEADER))
        {
            s_state.kickDue = Now() + 400;
            g_Script->UnitSetLockedWithItem(LEADER, 1);
            g_Script->GruntApplyRulePair(LEADER, 4, 1);
        }
    }
    else if (Passed(s_state.kickDue))
    {
        // Door 211's open event then unlocks the leader and sends him along path 233.
        s_state.flagsC |= C_DOORS_211_212;
        OpenAndHold({211, 212});
    }
}

void Stage5()
{
    int32_t& state = s_state.stage5;
    const bool vehicle = Alive(VEHICLE);
    switch (state)
    {
    case 0:
        state = 1;
        break;
    case 1:
        // A dead vehicle's line is dropped only while the exchange is idle; one already being said
        // has to be collected first, or it would block those after it.
        if (!vehicle && !ExchangeBusy(s_state.exchange))
            state = 2;
        else if (SayInTurn(vehicle, VEHICLE, 1156))
            state = 2;
        break;
    case 2:
        if (!vehicle && !ExchangeBusy(s_state.exchange))
            state = 3;
        else if (SayInTurn(vehicle, LEADER, 595))
            state = 3;
        break;
    case 3:
        if (SayInTurn(true, DEMOLITION_22, 2345))
            state = 4;
        break;
    case 4:
        state = 5;
        s_state.stage5Due = Now() + 2000;
        break;
    case 5:
        if (Due(s_state.stage5Due))
        {
            state = 6;
            s_state.stage5Due = 0;
            s_state.stage = 6;
            // Objective and bit change together, because GameLoaded hides the objective again
            // whenever the bit is set. From here stage 6 is driven by the demolition soldiers.
            s_state.flagsC &= ~C_OBJECTIVE_3_HIDDEN;
            g_Script->SetObjectiveHidden(OBJECTIVE_ESCORT, 0);
            g_Script->ActivateObjective(OBJECTIVE_CHARGES);
            ActivateEscort(DEMOLITION_22);
            g_Script->UnitSetHealthFraction(DEMOLITION_22, 0.8f);
        }
        break;
    default:
        break;
    }
}

// Reached either when the vehicle gets to waypoint 16 or when 150 s have gone by. Both callers set
// stage7 to 1, so it is done once.
void EscortDone()
{
    g_Script->CompleteObjective(OBJECTIVE_ESCORT);
    g_Script->ActivateObjective(10);
    g_Script->UnitDeactivate(VEHICLE);
}

void Stage7()
{
    int32_t& state = s_state.stage7;
    uint32_t& a = s_state.flagsA;
    // If the leader got to stage 7 without the kick having been played, the doors are opened now
    // so that the way is not left shut.
    if (!(s_state.flagsC & C_DOORS_211_212))
    {
        s_state.flagsC |= C_DOORS_211_212;
        OpenAndHold({211, 212});
    }
    switch (state)
    {
    case 0:
        // The zero deadline marks the first frame of the stage: the vehicle is sent off and given
        // 150 s. Waypoint 16 ends the step sooner and clears the deadline.
        if (s_state.stage7Due == 0)
        {
            s_state.stage7Due = Now() + 150000;
            s_state.flagsC |= C_OBJECTIVE_3_HIDDEN;
            g_Script->CompleteObjective(OBJECTIVE_CHARGES);
            g_Script->SetObjectiveHidden(OBJECTIVE_ESCORT, 1);
            g_Script->UnitSetWaypointPath(VEHICLE, 12);
            g_Script->VehicleSetThrottle(VEHICLE, 0.5f);
        }
        else if (Due(s_state.stage7Due))
        {
            state = 1;
            s_state.stage7Due = 0;
            EscortDone();
        }
        break;
    case 1:
    {
        int32_t pause = 0;
        // The leader's line is held back by a pause of 10 to 20 s, drawn as it is handed to the
        // exchange.
        if (!ExchangeBusy(s_state.exchange))
            pause = 10000 + g_Script->GetRandom(10000);
        if (SayInTurn(true, LEADER, 2667, pause))
        {
            state = 2;
            g_Script->DisableSpawnPoint(11, 1);
        }
        break;
    }
    case 2:
        // Objective 9 may have been completed before this step; its bit is remembered, so the line
        // then starts as soon as the exchange is free.
        if (SayInTurn((a & A_OBJECTIVE_9_DONE) != 0, CONVOY_DRIVER, 1523))
            state = 3;
        break;
    case 3:
        state = 4;
        s_state.stageTimer = Now() + 3000;
        if (Alive(SQUAD_0) && Silent(SQUAD_0))
            g_Script->UnitSay(SQUAD_0, 1819, s_bank, nullptr);
        g_Script->CompleteObjective(10);
        g_Script->UnitActivate(FINALE_VEHICLE_86);
        g_Script->ActivateObjective(11);
        g_Script->ActivateObjective(OBJECTIVE_FINALE);
        // Each of the four points gets three more spawns, including those that earlier used up
        // their allowance; such a point returns when its last group is out of play.
        for (int32_t point : {7, 12, 10, 9})
            AllowSpawnsAndEnable(point, 3);
        for (HLOID unit : {83, 84, 85})
            g_Script->UnitActivate(unit);
        Listen({83, 84, 85}, 1);
        g_Script->UnitSetStateFlag8(83);
        if (Alive(16))
            g_Script->UnitActivate(186);
        break;
    case 4:
        // A convoy driver lost before his line leaves it unsaid.
        if (!Alive(CONVOY_DRIVER) && !ExchangeBusy(s_state.exchange))
            state = 5;
        else if (SayInTurn(Passed(s_state.stageTimer) && g_Script->UnitIsInRegion(CONVOY_DRIVER, 1),
                           CONVOY_DRIVER, 2003))
            state = 5;
        break;
    case 5:
        // The explosion waits for the driver to finish speaking within region 1, or for his death,
        // so that losing him does not stop the mission.
        if ((Silent(CONVOY_DRIVER) && g_Script->UnitIsInRegion(CONVOY_DRIVER, 1)) || !Alive(CONVOY_DRIVER))
        {
            state = 6;
            // The bridge feature is killed in step 7, at least 150 ms after the explosion set off
            // below.
            s_state.stageTimer = Now() + 150;
            for (HLOID unit : {87, 89, 88})
                g_Script->UnitActivate(unit);
            float at[3] = {};
            g_Script->GetWaypointPosition(at, 164);
            g_Script->ExplosionAtPosition(at[0], at[1], at[2], 800.0f, 0.0f, 0x25B0A);
        }
        break;
    case 6:
        state = 7;
        Follow(CONVOY_DRIVER, 118);
        g_Script->GruntModeRun(CONVOY_DRIVER);
        g_Script->UnitIgnoreDistractions(CONVOY_DRIVER, 1);
        break;
    case 7:
        if (Due(s_state.stageTimer))
        {
            s_state.stageTimer = 0;
            // Its destruction comes back as an event, and UpdateBridgeRoute then links the route
            // nodes.
            g_Script->UnitKill(BRIDGE_FEATURE, HLOID_NONE);
        }
        // Shown again each frame until the finale objective is completed and StartFinale takes
        // over.
        g_Script->ShowMessage(TEXT_CONVOY);
        break;
    default:
        break;
    }
}

// The squad at the finale: each man, his vehicle and his end-of-path bit.
struct FinaleSeat
{
    HLOID unit;
    HLOID vehicle;
    uint32_t pathEnded;
    int32_t path;
};
// The order here differs from the order of the markers in StartFinale, which keeps its own list of
// the men.
const FinaleSeat kFinaleSeats[] = {
    {SQUAD_0, FINALE_VEHICLE_86, B_PATH_ENDED_0, 75},
    {SQUAD_3, FINALE_VEHICLE_86, B_PATH_ENDED_3, 77},
    {SQUAD_32, FINALE_VEHICLE_87, B_PATH_ENDED_32, 76},
    {SQUAD_31, FINALE_VEHICLE_87, B_PATH_ENDED_31, 78},
};
constexpr uint32_t B_PATHS_ENDED = B_PATH_ENDED_0 | B_PATH_ENDED_3 | B_PATH_ENDED_32 | B_PATH_ENDED_31;

// 1 when every living man of the squad has ended his path: the dead are not
// waited for.
bool LivingSquadAtVehicles()
{
    for (const FinaleSeat& seat : kFinaleSeats)
        if (!(s_state.flagsB & seat.pathEnded) && Alive(seat.unit))
            return false;
    return true;
}

void StartFinale()
{
    // A second completion event would otherwise begin the finale again from its first step.
    if (s_state.stage == 8)
        return;
    s_state.stage = 8;
    s_state.finale = 0;
    s_state.stageTimer = Now();
    // PathEnded sets these bits for any path a squad member finishes during the mission. Left set,
    // they would have the men board before running their finale paths.
    s_state.flagsB &= ~B_PATHS_ENDED;
    // Drops a line still in progress, since the units that were speaking are about to be
    // deactivated.
    ResetExchange(s_state.exchange);
    g_Script->ResetWorldEffects();
    g_Script->NightVisionOff();
    g_Script->FeatureMakeDynamic(FINALE_FEATURE);
    // Everything is taken out of play first, and only what the finale needs is activated again
    // below; moving those activations above this call would undo them.
    g_Script->DeactivateAll();
    g_Script->EnableLetterBox();
    for (HLOID unit : {205, 206, 207, 208, 210, 204, 209})
        g_Script->UnitActivate(unit);
    g_Script->FeatureMakeStatic(FINALE_FEATURE);
    g_Script->StartCutScene(LEVEL_CUTSCENE);
    g_Script->SetPlayerControl(0);
    for (const FinaleSeat& seat : kFinaleSeats)
        g_Script->GruntResetAI(seat.unit);
    const int32_t markers[] = {100, 101, 102, 103};
    // Paired by index with the markers: SQUAD_31 goes to marker 102 and SQUAD_32 to 103.
    const HLOID placed[] = {SQUAD_0, SQUAD_3, SQUAD_31, SQUAD_32};
    for (int32_t i = 0; i < 4; ++i)
        g_Script->UnitSetPositionRotation(placed[i], markers[i]);
    for (HLOID unit : placed)
        g_Script->UnitActivate(unit);
    for (const FinaleSeat& seat : kFinaleSeats)
    {
        Follow(seat.unit, seat.path);
        g_Script->GruntModeRun(seat.unit);
    }
    for (HLOID unit : {86, 87, 88, 89})
        g_Script->UnitActivate(unit);
    g_Script->UnitSetPositionRotation(CONVOY_DRIVER, 119);
    for (HLOID unit : {86, 87, 88, 89})
        g_Script->UnitEnableStateFlag8000(unit, 0);
    for (HLOID charge : {121, 123, 122})
        g_Script->UnitActivate(charge);
    g_Script->SetPlayerViewports(0);
    g_Script->ActivateCamera(5);
}

void FinaleStep()
{
    int32_t& state = s_state.finale;
    int32_t& timer = s_state.stageTimer;
    // The order to board is repeated every frame until the man is in his vehicle, so one that did
    // not take effect is tried again.
    for (const FinaleSeat& seat : kFinaleSeats)
        if ((s_state.flagsB & seat.pathEnded) && Alive(seat.unit) &&
            !g_Script->GruntIsInVehicle(seat.unit, seat.vehicle))
            g_Script->GruntEmbarkVehicle(seat.unit, seat.vehicle);
    // Skipping goes to step 11, which ends the mission properly; from step 11 on it has no effect,
    // so the mission is not completed twice.
    if (state < 11 && g_Script->IsSkipPressed())
        state = 11;
    switch (state)
    {
    case 0:
        if (Passed(timer + 1000))
        {
            state = 1;
            g_Script->GruntEmbarkVehicle(CONVOY_DRIVER, FINALE_VEHICLE_86);
        }
        break;
    case 1:
        // A man who cannot reach his vehicle is not waited for for ever.
        if (LivingSquadAtVehicles() || Passed(timer + 1000 + FINALE_BOARDING_LIMIT))
        {
            state = 2;
            timer = Now();
            SayHere(CONVOY_DRIVER, 3044);
        }
        break;
    case 2:
        if (Passed(timer + 2000))
        {
            state = 3;
            timer = Now();
            Follow(FINALE_VEHICLE_86, 47);
        }
        break;
    case 3:
        if (Passed(timer + 1000))
        {
            state = 4;
            // From this step on the timer holds the time at which the next step is due, and no
            // longer the time the last one began.
            timer = Now() + 4000;
            Follow(FINALE_VEHICLE_87, 50);
            g_Script->ActivateCamera(6);
        }
        break;
    case 4:
    case 5:
        if (Passed(timer))
        {
            // The camera is chosen before the step is raised: step 4 shows camera 8 and step 5
            // camera 7, two seconds apart.
            g_Script->ActivateCamera(state == 4 ? 8 : 7);
            timer = Now() + 2000;
            ++state;
        }
        break;
    case 6:
        if (Passed(timer))
        {
            state = 7;
            timer = Now() + 2000;
            g_Script->ActivateCamera(9);
            // The charges were activated by StartFinale, after its DeactivateAll, so that they are
            // in play for this.
            for (HLOID charge : {121, 122, 123})
                g_Script->DetonateCharge(charge);
            g_Script->UnitKill(206, HLOID_NONE);
            g_Script->PlayBankSound(s_bank, 2127);
            g_Script->UnitKill(208, HLOID_NONE);
        }
        break;
    case 7:
        if (Passed(timer))
        {
            state = 9;
            timer = Now() + 2000;
            g_Script->ActivateCamera(10);
            g_Script->FeatureMakeDynamic(FINALE_FEATURE);
            const float push[3] = {1000.0f, 0.0f, -400.0f};
            const float at[3] = {0.0f, 1000.0f, 0.0f};
            g_Script->FeaturePushAt(FINALE_FEATURE, push, at);
            const ScriptVector3 where = g_Script->UnitGetPosition(FINALE_FEATURE);
            g_Script->PlayBankSoundAt(s_bank, 2779, where.x, where.y, where.z);
        }
        break;
    case 9:
        if (Passed(timer))
            state = 11;
        break;
    case 11:
        state = 12;
        g_Script->StopCutScene();
        MissionComplete();
        break;
    default:
        break;
    }
}

void RegionsAndDeadlines()
{
    uint32_t& a = s_state.flagsA;
    if (g_Script->IsInRegion(3))
        a |= A_REGION_3;
    // The bit also tells GameLoaded to stop the emitter again after a load.
    if (!(a & A_REGION_6) && g_Script->IsInRegion(6))
    {
        a |= A_REGION_6;
        g_Script->StopParticleEmitter(LEVEL_PARTICLE_EMITTER);
    }
    // Each deadline is cleared before its scene is called. If the objective has already brought
    // the scene on, the scene's own bit makes the call do nothing.
    if (Due(s_state.woundedDue))
    {
        s_state.woundedDue = 0;
        WoundedSoldierScene();
    }
    if (Due(s_state.injuredDue))
    {
        s_state.injuredDue = 0;
        InjuredSoldierScene();
    }
    if (g_Script->IsInRegion(10))
        StreetWave();
    if (!(a & A_REGION_11) && g_Script->IsInRegion(11))
    {
        a |= A_REGION_11;
        Hunt(5);
        Hunt(6);
    }
    if (!(a & A_REGION_12) && g_Script->IsInRegion(12))
    {
        a |= A_REGION_12;
        Hunt(4);
    }
    if (!(s_state.flagsB & B_LINE_3991))
    {
        const int32_t s3 = s_state.stage3;
        if (!ExchangeBusy(s_state.exchange))
        {
            // The remark is allowed before stage 3's conversation or after it, not between its
            // lines, where it would take the exchange from the next speaker.
            if (g_Script->UnitIsInRegion(SQUAD_3, 15) && (s3 == 0 || s3 == 8 || s3 == 9))
                StartExchange(s_state.exchange, SQUAD_3, 3991, 1000, s_bank);
        }
        else if (ExchangeFinished(s_state.exchange, 3991))
            s_state.flagsB |= B_LINE_3991;
    }
    // The leader answers the wounded soldier's call once the exchange is free.
    if ((s_state.flagsA & A_LEADER_ANSWER) && SayInTurn(Alive(LEADER), LEADER, 1220))
        s_state.flagsA &= ~A_LEADER_ANSWER;
    if (Due(s_state.unit186Due))
    {
        s_state.unit186Due = 0;
        Follow(186, s_state.unit186Path);
    }
    // Units 69 and 76 come in when soldier 68 has reached waypoint 93 and unit 29 is dead, in
    // either order. Clearing the bit makes it happen once.
    if ((s_state.flagsC & C_68_AT_93) && g_Script->UnitIsDead(29))
    {
        s_state.flagsC &= ~C_68_AT_93;
        g_Script->UnitActivate(69);
        g_Script->UnitActivate(76);
        g_Script->UnitSetStateFlag8(69);
        Listen({69, 76}, 1);
    }
    // Asked every frame, because a spent point can come back only when its last group has left
    // play, and no event is used for that.
    for (int32_t i = 0; i < CAPPED_POINTS; ++i)
        ReleaseCappedPoint(i);
}

// ---------------------------------------------------------------------------
// Events.

void ReachedWaypoint(HLOID unit, int32_t waypoint)
{
    uint32_t& a = s_state.flagsA;
    switch (unit)
    {
    case VEHICLE:
        if (waypoint == 11)
            VehicleAtSquare();
        else if (waypoint == 15)
            g_Script->VehicleSetThrottle(VEHICLE, 1.0f);
        else if (waypoint == 16 && s_state.stage == 7 && s_state.stage7 == 0)
        {
            // Arrival ends the escort before its 150 s are up; the deadline is cleared so that it
            // cannot fire later.
            s_state.stage7 = 1;
            s_state.stage7Due = 0;
            EscortDone();
        }
        break;
    case 16:
        if (waypoint == 9)
            g_Script->UnitDeactivate(16);
        else if (waypoint == 71)
            SayHere(LEADER, 2448);
        else if (waypoint == 72)
        {
            a |= A_16_AT_72;
            s_state.unit16Due = Now() + 15000;
            g_Script->VehicleSetSearchlight(16, 1);
        }
        break;
    case DEMOLITION_22:
        if (waypoint == 80)
            HoldFire(unit);
        else if (waypoint == 81)
        {
            g_Script->UnitActivate(29);
            g_Script->UnitActivate(30);
            g_Script->UnitSetStateFlag8(29);
            Listen({29, 30}, 1);
            g_Script->EnableSpawnPoint(8);
            g_Script->EnableSpawnPoint(7);
        }
        else if (waypoint == 83)
        {
            // The removal of the marker is recorded so that GameLoaded can repeat it. The
            // soldier's departure also starts the two minutes after which soldier 61 comes in, if
            // objective 6 has not brought him sooner.
            s_state.flagsC |= C_MARKER_22;
            s_state.injuredDue = Now() + 120000;
            g_Script->UnitDeactivate(unit);
            g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, unit);
        }
        break;
    case 29:
        if (waypoint == 30)
            Listen({29, 30}, 0);
        break;
    case LEADER:
        switch (waypoint)
        {
        case 21:
        case 28:
            Kneel(LEADER, true);
            break;
        case 22:
            a |= A_LEADER_AT_22;
            Kneel(LEADER, false);
            break;
        case 25:
            // With both men already gone there is no one to warn of, and the leader runs on
            // instead of kneeling.
            if (!Alive(187) && !Alive(188))
            {
                // The stage is moved on only from 2, so that passing here later does not set it
                // back.
                if (s_state.stage == 2)
                    s_state.stage = 3;
                RunAlongPath(LEADER, 148);
                break;
            }
            if (Silent(LEADER))
            {
                g_Script->UnitSay(LEADER, 1595, s_bank, nullptr);
                g_Script->UnitActivate(187);
                g_Script->UnitActivate(188);
                g_Script->UnitSetCurrentAlertness(187, 4);
                g_Script->UnitSetStateFlag8(187);
                g_Script->UnitSetStateFlag10(187, 0);
                // A threat unit 187 has found for itself is kept; otherwise the leader is made his
                // target.
                if (!g_Script->UnitHasTrackedThreat(187))
                {
                    g_Script->UnitSetTarget(187, LEADER);
                    g_Script->UnitSetBehaviour(187, 4);
                }
            }
            Kneel(LEADER, true);
            break;
        case 26:
            a |= A_LEADER_AT_26;
            break;
        case 56:
            s_state.chainTime = Now();
            // Takes the opening out of step 14, where it has been waiting, and starts the clock
            // for the three explosions that follow.
            s_state.opening = 15;
            MortarImpact(108, 121);
            break;
        case 57:
            a |= A_LEADER_AT_57;
            break;
        case 134:
        case 141:
            if (Silent(LEADER))
                g_Script->UnitSay(LEADER, waypoint == 134 ? 2489 : 3379, s_bank, nullptr);
            break;
        case 146:
            Kneel(LEADER, false);
            break;
        case 162:
            // This is how stage 6 ends: soldier 68's departure sent the leader along path 159, and
            // his arrival here starts the convoy.
            s_state.stage = 7;
            g_Script->UnitDeactivate(LEADER);
            g_Script->UnitSay(LEADER, 427, s_bank, nullptr);
            break;
        default:
            break;
        }
        break;
    case OPENING_35:
        if (waypoint == 17)
        {
            // Gives the kick half a second before OpeningStep opens doors 113 and 112; he stays
            // locked until both report open.
            s_state.doorsDue = Now() + 500;
            g_Script->GruntApplyRulePair(OPENING_35, 3, 1);
            g_Script->UnitSetLockedWithItem(OPENING_35, 1);
        }
        else if (waypoint == 18)
        {
            MortarImpact(99, 132);
            g_Script->GruntGib(OPENING_35);
        }
        break;
    case OPENING_36:
        if (waypoint == 19)
        {
            a |= A_36_AT_19;
            g_Script->UnitSetLockedWithItem(OPENING_36, 1);
        }
        else if (waypoint == 20)
        {
            MortarImpact(102, 133);
            g_Script->GruntGib(OPENING_36);
        }
        break;
    case 52:
        if (waypoint == 37)
            Listen({52, 53, 54}, 0);
        break;
    case DEMOLITION_61:
        if (waypoint == 44)
            HoldFire(unit);
        else if (waypoint == 83)
        {
            s_state.flagsC |= C_MARKER_61;
            g_Script->UnitDeactivate(unit);
            g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, unit);
        }
        else if (waypoint == 88)
        {
            for (HLOID u : {52, 53, 54})
                g_Script->UnitActivate(u);
            g_Script->UnitSetStateFlag8(52);
            Listen({52, 53, 54}, 1);
            g_Script->EnableSpawnPoint(9);
            g_Script->EnableSpawnPoint(10);
        }
        break;
    case DEMOLITION_68:
        if (waypoint == 43)
            HoldFire(unit);
        else if (waypoint == 83)
        {
            s_state.flagsC |= C_MARKER_68;
            g_Script->UnitDeactivate(unit);
            g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, unit);
            // Soldier 68 is the last of the three in the script's order, so his leaving play is
            // what sets the leader moving again.
            RunAlongPath(LEADER, 159);
        }
        else if (waypoint == 93)
        {
            s_state.flagsC |= C_68_AT_93;
            g_Script->EnableSpawnPoint(0);
            g_Script->EnableSpawnPoint(12);
        }
        break;
    case 69:
        if (waypoint == 40)
            g_Script->VehicleSetThrottle(69, 0.5f);
        else if (waypoint == 41)
        {
            g_Script->VehicleSetThrottle(69, 1.0f);
            Listen({69, 76}, 0);
        }
        break;
    case 83:
        if (waypoint == 45)
        {
            g_Script->UnitKill(115, HLOID_NONE);
            Listen({83, 84, 85}, 0);
        }
        break;
    case CONVOY_DRIVER:
        if (waypoint == 119)
            g_Script->GruntEmbarkVehicle(CONVOY_DRIVER, FINALE_VEHICLE_86);
        break;
    case 186:
    {
        // Unit 186 waits 20 s at each of three stops: waypoint 166 sends it on path 210, 215 on
        // path 216, and 223 on path 166. Other waypoints give -1 and change nothing.
        const int32_t next = waypoint == 166 ? 210 : waypoint == 215 ? 216 : waypoint == 223 ? 166 : -1;
        if (next >= 0)
        {
            s_state.unit186Path = next;
            s_state.unit186Due = Now() + 20000;
        }
        break;
    }
    default:
        break;
    }
}

void PathEnded(HLOID unit)
{
    // The squad comes first and returns at once, so none of the rules below applies to these men.
    for (const FinaleSeat& seat : kFinaleSeats)
        if (seat.unit == unit)
        {
            s_state.flagsB |= seat.pathEnded;
            return;
        }
    static const HLOID hunters[] = {24, 26, 46, 47, 58, 59, 60, 64, 65, 71, 73, 74, 77, 78, 79, 80, 81, 82};
    if (unit == 7 || unit == 200)
        g_Script->UnitEndRush(unit);
    else if (unit >= 17 && unit <= 21)
    {
        // Units 17 to 21 ran in deaf to distractions; at the end of their path they turn on the
        // vehicle and heed what is around them again.
        g_Script->UnitSetTarget(unit, VEHICLE);
        g_Script->UnitSetBehaviour(unit, 4);
        g_Script->UnitIgnoreDistractions(unit, 0);
    }
    else if (unit == 23)
    {
        Hunt(23);
        g_Script->UnitSetTarget(23, DEMOLITION_22);
    }
    else if (Contains(hunters, unit))
        Hunt(unit);
    else if (unit >= 37 && unit <= 41)
        g_Script->UnitIgnoreDistractions(unit, 0);
    else if (unit == 70 || unit == 72 || unit == 75)
    {
        Hunt(unit);
        g_Script->UnitSetTarget(unit, DEMOLITION_68);
    }
    else if (unit == 186)
        g_Script->VehicleSetSearchlight(186, 1);
}

void OpenDoorAndHunt(HLOID door, HLOID unit)
{
    g_Script->DoorSetOpen(door, 1.0f);
    Hunt(unit);
}

void UnitSpawned(HLOID unit)
{
    static const HLOID runners[] = {17, 18, 19, 20, 21, 23, 24, 58, 59, 65, 71, 75, 80, 81, 82};
    if (unit >= 4 && unit <= 6)
    {
        // A man who appears after the wave has started is left free. Restraining him now would
        // last, as StreetWave does not run a second time.
        if (s_state.flagsA & A_STREET_WAVE)
            return;
        g_Script->GruntSetFlag8000000(unit, 1);
        g_Script->GruntSetAlertnessLevel(unit, 4);
        g_Script->UnitSetStateFlag10(unit, 1);
        g_Script->UnitIgnoreDistractions(unit, 1);
    }
    else if (unit == 7)
    {
        g_Script->UnitRush(7);
        g_Script->GruntModeCrawl(7);
    }
    else if (unit == 8 || unit == 182)
        OpenDoorAndHunt(192, unit);
    else if (unit == 9 || unit == 178 || unit == 180)
    {
        g_Script->UnitRush(unit);
        g_Script->UnitEndRush(unit);
    }
    else if (Contains(runners, unit))
        PrepareRunner(unit);
    else if (unit == 26)
    {
        // While unit 29 lives, point 7 is topped up each time unit 26 appears with one spawn left.
        // Units 60, 64 and 70 do the same further down for points 9, 10 and 12.
        GiveSpawnIfAlive(29, 7);
        PrepareRunner(unit);
    }
    else if (unit >= 37 && unit <= 41)
    {
        g_Script->UnitIgnoreDistractions(unit, 1);
        g_Script->GruntModeRun(unit);
        g_Script->UnitSetStateFlag10(unit, 1);
    }
    else if (unit == 46 || unit == 47 || unit == 77 || unit == 78)
        OpenDoorAndHunt(185, unit);
    else if (unit == 60 || unit == 64 || unit == 70)
    {
        if (unit == 60)
            GiveSpawnIfAlive(52, 9);
        else if (unit == 64)
            GiveSpawnIfAlive(52, 10);
        else
            GiveSpawnIfAlive(69, 12);
        PrepareRunner(unit);
    }
    else if ((unit >= 72 && unit <= 74) || unit == 79)
        OpenDoorAndHunt(184, unit);
    else if (unit == 179 || unit == 181)
        Hunt(unit);
}

void UnitKilled(HLOID unit, HLOID killer)
{
    if (unit >= 4 && unit <= 6)
        StreetWave();
    else if (unit == DEMOLITION_22 || unit == DEMOLITION_61 || unit == DEMOLITION_68)
    {
        const int32_t text = unit == DEMOLITION_22   ? TEXT_DEMOLITION_22_LOST
                             : unit == DEMOLITION_61 ? TEXT_DEMOLITION_61_LOST
                                                     : TEXT_DEMOLITION_68_LOST;
        g_Script->ShowScreenText(text, 3000);
    }
    else if (unit == LEADER)
    {
        // The head cameras go off before the view is turned to the leader and control is taken
        // away.
        for (HLOID member : {SQUAD_0, SQUAD_31, SQUAD_3, SQUAD_32})
            g_Script->HeadCamOff(member);
        g_Script->SetPlayerCameraTarget(LEADER);
        g_Script->SetPlayerControl(0);
        // The players' control is gone: the mission fails once the cameras
        // have shown him, whatever the level's objectives make of it.
        g_Script->SetMissionDeadline(3000);
    }
    else if (unit == OPENING_35 || unit == OPENING_36)
    {
        // A man killed by no one (a shell, a fall) fails nothing.
        if (killer >= 0 && g_Script->UnitGetSide(killer) == 0)
            g_Script->SetMissionDeadline(3000);
    }
    else if (unit >= 37 && unit <= 41)
        PickRandomStreetSpawn(unit);
}

void DoorStateChanged(HLOID door, int32_t state)
{
    // The script acts on state 2 alone; other door states pass without effect.
    if (state != 2)
        return;
    switch (door)
    {
    case 112:
        s_state.flagsA |= A_DOOR_112_OPEN;
        break;
    case 113:
        s_state.flagsA |= A_DOOR_113_OPEN;
        g_Script->DeactivateObjective(13);
        g_Script->DeactivateObjective(14);
        break;
    case 116:
        // Completes the kick that Stage1 began: stage 2 leaves its first step, and the leader is
        // unlocked before he is given a path.
        s_state.stage2 = 1;
        g_Script->UnitSetLockedWithItem(LEADER, 0);
        RunAlongPath(LEADER, 24);
        break;
    case 211:
        // Door 211 answers for the pair, so the leader gets one order although two doors open.
        g_Script->UnitSetLockedWithItem(LEADER, 0);
        RunAlongPath(LEADER, 233);
        break;
    default:
        break;
    }
}

void ChargePlaced(HLOID unit, int32_t isC4)
{
    // Other kinds of charge leave the soldier where he is, still holding his fire.
    if (isC4 != 1)
        return;
    int32_t path;
    switch (unit)
    {
    case DEMOLITION_22:
        path = 81;
        break;
    case DEMOLITION_61:
        path = 88;
        break;
    case DEMOLITION_68:
        path = 99;
        break;
    default:
        return;
    }
    // Undoes HoldFire and the settings ActivateEscort gave him, then sends him on to the waypoint
    // where his next fight begins.
    g_Script->GruntPullTrigger(unit);
    g_Script->GruntSetHoldFire(unit, 0);
    g_Script->GruntSetFlag20000(unit, 0);
    g_Script->UnitIgnoreDistractions(unit, 0);
    Follow(unit, path);
}

// Repeats calls whose results are recorded in the state as bits: markers removed, an objective
// hidden, an emitter stopped. A new call of this kind needs a bit and a place here, or it may be
// lost on loading.
void GameLoaded()
{
    const uint32_t c = s_state.flagsC;
    if (c & C_MARKER_68)
        g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, DEMOLITION_68);
    if (c & C_MARKER_22)
        g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, DEMOLITION_22);
    if (c & C_MARKER_61)
        g_Script->RemoveObjectiveUnitMarker(OBJECTIVE_CHARGES, DEMOLITION_61);
    if (c & C_OBJECTIVE_3_HIDDEN)
        g_Script->SetObjectiveHidden(OBJECTIVE_ESCORT, 1);
    if (s_state.flagsA & A_REGION_6)
        g_Script->StopParticleEmitter(LEVEL_PARTICLE_EMITTER);
    UpdateBridgeRoute();
    // An exchange saved in state 1 or 2 was still under way, so a restart of its line is
    // requested.
    if (s_state.exchange.state == 1 || s_state.exchange.state == 2)
        ExchangeRequestRestart();
}
} // namespace

const LevelDescription g_LevelDescription = {1, 2, &s_state, int32_t(sizeof(Tarvel03State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel03State;
// The counters are used as indexes and switch values, so their limits must follow the code: stage3
// up to 9, opening up to 21. The pattern offset may be at most 8 * 2 = 16, the start of the third
// pattern. Flag words and packed bits have no entry.
const StateBound kStateBounds[] = {
    STATE_BOUND_NUMBER(S, stage, 0, 8),
    STATE_BOUND_NUMBER(S, opening, 0, 21),
    STATE_BOUND_NUMBER(S, stage1, 0, 2),
    STATE_BOUND_NUMBER(S, stage2, 0, 3),
    STATE_BOUND_NUMBER(S, stage3, 0, 9),
    STATE_BOUND_NUMBER(S, stage5, 0, 6),
    STATE_BOUND_NUMBER(S, stage7, 0, 7),
    STATE_BOUND_NUMBER(S, finale, 0, 12),
    STATE_BOUND_TIME(S, barrageStart),
    STATE_BOUND_TIME(S, chainTime),
    STATE_BOUND_TIME(S, unit16Due),
    STATE_BOUND_TIME(S, stage4Start),
    STATE_BOUND_NUMBER(S, patternOffset, 0, SHELLS*(PATTERNS - 1)),
    STATE_BOUND_TIME(S, stageTimer),
    STATE_BOUND_TIME(S, doorsDue),
    STATE_BOUND_TIME(S, kickDue),
    STATE_BOUND_TIME(S, stage5Due),
    STATE_BOUND_TIME(S, woundedDue),
    STATE_BOUND_TIME(S, injuredDue),
    STATE_BOUND_TIME(S, unit186Due),
    STATE_BOUND_ID(S, unit186Path),
    STATE_BOUND_TIME(S, stage3Due),
    STATE_BOUND_TIME(S, objective1Due),
    STATE_BOUND_TIME(S, stage7Due),
    STATE_BOUND_EXCHANGE(S, exchange),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_3", "Kicking_Door_Open.prs");
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_4", "Kicking_Open_Sewer_Door.prs");
    // The two banks are kept for the whole mission: s_bank for speech and other sounds,
    // s_mortarBank for the shells.
    s_bank = g_Script->LoadSoundBank("Tarvel03.sbk");
    s_mortarBank = g_Script->LoadSoundBank("Mortar.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel03.dll"), LevelEntryKey("Tarvel04.dll"));
    g_Script->SetExperienceCap(160);
    g_Script->LoadStringTable("M03Strs.loc");
    g_Script->LoadEnvironment("Tarvel03.env");
    g_Script->LoadWorldImage("GWTarvel3.img");
    g_Script->putBoidsIntoRegion(14, 10);
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    ResetExchange(s_state.exchange);
    // Zero could be taken for a path number, so the value for no path is set explicitly.
    s_state.unit186Path = -1;
    s_random = 1;
    s_barrageCursor = 0;
    const float full = g_Script->UnitGetMaxHealth(VEHICLE);
    // Keeps the divisor in VehicleRemarks positive even if the vehicle reports no maximum health.
    s_vehicleFullHealth = full > 0.0f ? full : 1.0f;
    g_Script->FeatureMakeStatic(FINALE_FEATURE);
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : {SQUAD_0, SQUAD_3, SQUAD_32, SQUAD_31})
            g_Script->GruntRaiseExperienceLevel(unit, 3);
    SetEnemyExperienceFromSquad();
    LevelSetupWorld();
}

void LevelSetupWorld()
{
    // A restored game does not replay the opening's camera work. It also sets the volume at once,
    // because the fade in the opening's first step may lie behind it.
    if (!LevelIsRestoring())
    {
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        g_Script->StartCutScene(LEVEL_CUTSCENE);
        g_Script->SetPlayerControl(0);
        g_Script->EnableLetterBox();
        g_Script->SetPlayerViewports(0);
        g_Script->ActivateCamera(1);
    }
    else
        g_Script->SetMasterVolume(1.0f);
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    // These are the doors that the leader's two kicks open and hold later on.
    for (HLOID door : {116, 211, 212})
        g_Script->DoorRelease(door);
    for (const Tarvel03DoorLink& link : LEVEL_DOOR_LINKS)
        g_Script->DoorAddRouterLinks(link.door, link.a, link.b, 1);
    UpdateBridgeRoute();
    g_Script->SetSideAlertnessLevel(1, 4);
    g_Script->SetSideAlertnessLevel(2, 4);
    g_Script->FeatureMakeStatic(FINALE_FEATURE);
}

// The barrage's pattern comes back from the saved offset; an offset that
// names no pattern of the table plays the first.
void LevelAfterStateLoaded()
{
    s_barrageCursor = 0;
    if (s_state.barrageStart != 0)
    {
        const int32_t offset = s_state.patternOffset;
        // The offset must lie in the table and start a pattern: 8 selects records 8 to 15, while
        // 12 would straddle two patterns and 24 is past the end, so both leave the cursor at 0.
        if (offset >= 0 && offset % SHELLS == 0 && offset < SHELLS * PATTERNS)
            s_barrageCursor = offset;
    }
}

void LevelFrameLogic()
{
    DebugKeys();
    // The exchange is advanced before the stages ask about it, so a scene works with this frame's
    // state of its line.
    ExchangeStep(s_state.exchange, s_bank);
    VehicleRemarks();
    // The stage is read once here, so a handler that changes it hands over on the next frame.
    switch (s_state.stage)
    {
    case 0:
        OpeningStep();
        break;
    case 1:
        Stage1();
        break;
    case 2:
        Stage2();
        break;
    case 3:
        Stage3();
        break;
    case 4:
        Stage4();
        break;
    case 5:
        Stage5();
        // Runs beside the conversation, so the leader can kick the doors while others are still
        // talking.
        LeadersKick();
        break;
    case 6:
        // Stage 6 has nothing else to do each frame: charges, deadlines and waypoints carry it on
        // through events.
        LeadersKick();
        break;
    case 7:
        Stage7();
        break;
    case 8:
        FinaleStep();
        break;
    default:
        break;
    }
    // Kept out of the stage switch so that shells still in the air go on falling if the stage
    // changes.
    if (s_state.barrageStart != 0)
        BarrageStep();
    RegionsAndDeadlines();
}

// Answers 1 for an event the mission accepts, even when it does nothing with it, and 0 for the
// rest. What args holds depends on the code, so it is read only inside the matching case.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        UnitKilled(args[0], args[1]);
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == VEHICLE)
        {
            // The line is given to the driver because the vehicle itself is gone. The leader is
            // then sent on at once, if stage 4 is still waiting for it.
            g_Script->UnitSay(VEHICLE_DRIVER, 2732, s_bank, nullptr);
            VehicleAtSquare();
        }
        return 1;
    case EVENT_FEATURE_DESTROYED:
        if (args[0] == BRIDGE_FEATURE)
            UpdateBridgeRoute();
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        ReachedWaypoint(args[0], args[1]);
        return 1;
    case EVENT_UNIT_WAYPOINTS_ENDED:
        PathEnded(args[0]);
        return 1;
    case EVENT_UNIT_DAMAGED:
        // A wound is enough to start the wave; the men need not be killed first.
        if (args[0] >= 4 && args[0] <= 6)
            StreetWave();
        return 1;
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_SPAWN_POINT_SPAWNED:
        PointSpawned(args[0]);
        return 1;
    case EVENT_MISSION_COMPLETE:
        MissionComplete();
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        DoorStateChanged(args[0], args[1]);
        return 1;
    case EVENT_CHARGE_PLACED:
    {
        const auto* placed = reinterpret_cast<const EventChargePlacedArgs*>(args);
        ChargePlaced(placed->unit, placed->isC4);
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_PLACE_CHARGE:
        return AnswerQuery(code, args, 1);
    case EVENT_UNIT_EMBARKED:
        // The bit is set only when the line is really said. If he is already speaking as he
        // boards, a later boarding can still bring it.
        if (args[0] == SQUAD_32 && (args[1] == 119 || args[1] == 177) &&
            !(s_state.flagsA & A_32_BOARDED_LINE) && Silent(SQUAD_32))
        {
            s_state.flagsA |= A_32_BOARDED_LINE;
            SayHere(SQUAD_32, 2229);
        }
        return 1;
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case 42:
    case 43:
        return 0;
    case 70:
        g_Script->SetTimeOfDay(14.5f);
        g_Script->SetSpeedOfDay(0.0f);
        return 1;
    case EVENT_GAME_LOADED:
        GameLoaded();
        return 1;
    case EVENT_SPAWNED_UNIT:
        UnitSpawned(args[0]);
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        // Completion is handled here whoever caused it, the players or the script's own deadline,
        // so the rest of the mission has one place to follow.
        switch (args[0])
        {
        case OBJECTIVE_STREET:
            s_state.flagsA |= A_OBJECTIVE_1_DONE;
            break;
        case 6:
            InjuredSoldierScene();
            break;
        case 8:
            WoundedSoldierScene();
            break;
        case 9:
            s_state.flagsA |= A_OBJECTIVE_9_DONE;
            break;
        case OBJECTIVE_FINALE:
            StartFinale();
            break;
        default:
            break;
        }
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        // The answer is written back into the event's own arguments: 1 for the two finale vehicles
        // and 0 for others.
        query->answer = query->vehicle == FINALE_VEHICLE_86 || query->vehicle == FINALE_VEHICLE_87 ? 1 : 0;
        return 1;
    }
    // These codes are known and need no action, but they answer 1 where an unknown code answers 0.
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_UNIT_ALARMED:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_UNIT_ARRIVED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
    case EVENT_EXPLOSIVE_DETONATED:
    case EVENT_OBJECT_HIT:
    case EVENT_UNIT_DISEMBARKED:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_OBJECTIVES_SCREEN:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_THREAT_TRACKED:
    case EVENT_PLAY_STARTED:
    case EVENT_USE_ITEM_EQUIPPED:
    case EVENT_SPAWN_POINT_DISABLED:
    case 89:
        return 1;
    default:
        return 0;
    }
}
