// Mission 5: the squad advances through three phases of defenders to six
// demolition targets (two of them turning radar dishes); a C4 charge or a
// blast in a target's region destroys it, and reinforcement waves answer the
// targets' loss, each cut to the free unit capacity.

#include "LevelFrame.h"

namespace
{
// This block is handed to the level frame by address and size, and the assert pins it at 52 bytes.
// Eight four-byte fields make 32, which leaves 20 for the exchange. Adding, removing or resizing a
// field changes the layout of existing saves as well as the assert.
struct Tarvel05State
{
    // Holds the A_ bits and also the six target bits from kTargets. Nothing here clears a bit once
    // set, so each one marks something that happens once per mission.
    uint32_t flagsA;
    // The step Advance will try next; 3 means its last step has run.
    int32_t phase; // 0..3
    // Set to 2000 after vehicle 246 runs out of waypoints. As with the other deadlines here, 0
    // means nothing is scheduled.
    int32_t ambushDeadline;
    int32_t reserved;
    int32_t silenceDeadline;
    int32_t rushDeadline;
    int32_t openingState; // 0..3
    // The single exchange shared by every spoken line of the mission, so only one scripted line
    // can be in progress at a time.
    SpeechExchange exchange;
    // Mixes three kinds of bits: spoken lines waiting their turn, which are cleared once said;
    // waves already released, which stay set; and the two switches, which start set and are
    // cleared on use.
    uint32_t flagsB;
};
LEVEL_SCRIPT_STATE(Tarvel05State);
static_assert(sizeof(Tarvel05State) == 52, "the mission's saved state is thirteen words");

// The gap between 0x8 and 0x400 is not free: kTargets uses 0x10 to 0x200 of the same word for its
// targets.
enum : uint32_t
{
    A_UNIT262_SENT = 0x1,
    A_REGION2 = 0x2,
    A_REGION4 = 0x4,
    A_REGION3 = 0x8,
    A_GUARD_WAVE_USED = 0x400,
    A_LINE3446 = 0x800,
    A_LINE1317 = 0x1000,
    A_LINE2054 = 0x2000,
    A_REGION30 = 0x4000,
    A_REGION31 = 0x8000,
    A_WAVE416 = 0x10000,
    A_REGION35 = 0x20000,
    A_SPAWN12 = 0x40000,
};
enum : uint32_t
{
    B_SWITCH_8571 = 0x1,
    B_SWITCH_8531 = 0x2,
    B_ALL_TARGETS_WAVE = 0x4,
    B_THREE_TARGETS_WAVE = 0x8,
    B_LINE46 = 0x10,
    B_LINE3561 = 0x20,
    B_LINE493 = 0x40,
    B_LINE1366 = 0x80,
};

constexpr uint32_t SWITCH_8571 = 0xE7AF8571u;
constexpr uint32_t SWITCH_8531 = 0xE7AF8531u;
constexpr HLOID LEADER = 0;
constexpr HLOID SQUAD_VEHICLE = 371;
// The time the players see their lost vehicle before the mission fails.
constexpr int32_t VEHICLE_LOSS_FAILURE_DELAY = 3000;

// The bit lives in flagsA and records that C4 was placed or a blast went off in the region. It
// only silences the hint; whether the target counts as lost is decided by TargetDone.
struct Target
{
    HLOID target;
    int32_t region;
    uint32_t bit;
};
// The bits do not follow the order of the rows, so keep each one with its target: saved games
// store them.
const Target kTargets[] = {{396, 5, 0x200}, {464, 7, 0x80}, {465, 6, 0x100},
                           {318, 9, 0x10},  {319, 8, 0x20}, {320, 10, 0x40}};

Tarvel05State s_state;
// Kept outside the saved state because a pointer means nothing in a later run; LevelInitAssets
// fills it again.
ScriptSoundBank* s_bank = nullptr;

const LevelAward kAwards[] = {{20, 0}, {25, 1}, {30, 2}};
constexpr int32_t PROMOTION_SWITCH = 10;
constexpr int32_t PROMOTION_MINIMUM = 35;

// The two corners span 37400 in x (23324 + 14076) and 38000 in z (17075 + 20925); y is left at 0
// in both.
const float kMapMax[3] = {23324.0f, 0.0f, 17075.0f};
const float kMapMin[3] = {-14076.0f, 0.0f, -20925.0f};
// The radar dishes turn about their joint at this rate.
const float kDishTurnRate[3] = {0.0f, 0.0f, 40.0f};

// Zero means no deadline, so callers reset the field to 0 once they have acted. The comparison is
// strict: a deadline of 5000 is not yet due at 5000.
bool Due(int32_t time)
{
    return time != 0 && Now() > time;
}

// Meant to be called every frame until it returns true. With the exchange idle, a true trigger
// starts the line and the call still returns false; while the exchange is busy the trigger is
// ignored and only the end of this line counts. The caller must then change its own flag or state,
// or the line would start again.
bool SayInTurn(bool trigger, HLOID speaker, int32_t line, int32_t pause)
{
    if (!ExchangeBusy(s_state.exchange))
    {
        if (trigger)
            StartExchange(s_state.exchange, speaker, line, pause, s_bank);
        return false;
    }
    return ExchangeFinished(s_state.exchange, line) != 0;
}

// Stops at the first silent unit; an empty list would therefore count as all speaking.
bool AllSpeaking(std::initializer_list<HLOID> units)
{
    for (HLOID unit : units)
        if (!g_Script->UnitIsSpeaking(unit))
            return false;
    return true;
}

// A target counts once it is destroyed: a charge set in its region that is
// taken away again leaves it standing.
bool TargetDone(const Target& t)
{
    return g_Script->UnitIsDead(t.target) != 0;
}

bool AllTargetsDone()
{
    for (const Target& t : kTargets)
        if (!TargetDone(t))
            return false;
    return true;
}

// Looks only at 318, 319 and 320; the state of the other three targets does not matter.
bool ThreeTargetsDone()
{
    for (const Target& t : kTargets)
        if ((t.target == 318 || t.target == 319 || t.target == 320) && !TargetDone(t))
            return false;
    return true;
}

// Order in the list is priority. The free count is read once and counted down here: with 2 free
// slots, {420, 419, 418} activates 420 and 419 and leaves 418 out. Units left out are not retried,
// since the callers run once.
void ActivateByCapacity(std::initializer_list<HLOID> units)
{
    int32_t free = g_Script->GetFreeSlotCount();
    for (HLOID unit : units)
    {
        if (free <= 0)
            break;
        g_Script->UnitActivate(unit);
        --free;
    }
}

// Runs when ambushDeadline falls due. If the vehicle died during the wait nothing happens, and as
// the caller has already cleared the deadline there is no second attempt.
void AmbushAtVehicle246()
{
    if (!Alive(246))
        return;
    for (HLOID unit : {247, 249})
    {
        if (!Alive(unit))
            continue;
        g_Script->GruntDisembarkVehicle(unit, 0);
        g_Script->UnitHuntEnemy(unit);
    }
    const ScriptVector3 p = g_Script->UnitGetPosition(246);
    int32_t free = g_Script->GetFreeSlotCount();
    // Offsets from the vehicle's position. Both units share the same x offset and stand 100 apart
    // in z (30.43 and -69.57).
    const struct
    {
        HLOID unit;
        float dy;
        float dz;
    } placed[] = {{251, -7.5696859f, 30.427658f}, {250, -8.5696859f, -69.572342f}};
    for (const auto& u : placed)
    {
        // A unit without a slot is killed instead of being left inactive. With one free slot, 251
        // is placed and 250 is killed.
        if (free > 0)
        {
            g_Script->UnitActivate(u.unit);
            const float at[3] = {p.x - 465.45749f, p.y + u.dy, p.z + u.dz};
            g_Script->UnitPlaceAt(u.unit, at);
            --free;
        }
        else
            g_Script->UnitKill(u.unit, HLOID_NONE);
    }
    g_Script->UnitHuntEnemy(251);
    g_Script->UnitHuntEnemy(250);
}

// Reached from region 2 and from the loss of vehicle 261, whichever comes first; the flag keeps
// the second from restarting the path.
void SendUnit262()
{
    if (s_state.flagsA & A_UNIT262_SENT)
        return;
    s_state.flagsA |= A_UNIT262_SENT;
    g_Script->UnitSetWaypointPath(262, 6);
    g_Script->UnitSetBehaviour(262, 0);
}

// Region 3, the end of spawn point 7 and a debug key all lead here, and the flag lets only the
// first through. 416 and its passenger 417 are activated regardless of capacity; only the other
// three are limited by it.
void Release416Wave()
{
    if (s_state.flagsA & A_WAVE416)
        return;
    s_state.flagsA |= A_WAVE416;
    g_Script->UnitActivate(416);
    g_Script->UnitActivate(417);
    ActivateByCapacity({420, 419, 418});
}

// Has no check of its own, so callers must test B_ALL_TARGETS_WAVE first. Enabling spawn point 7
// also starts a chain: when that point is later disabled, the event handler brings in 430 and the
// 416 wave.
void ReleaseAllTargetsWave()
{
    for (HLOID unit : {325, 294, 295})
        g_Script->UnitActivate(unit);
    g_Script->DoorOpenAndHold(310);
    g_Script->DoorOpenAndHold(311);
    for (int32_t point : {7, 9, 10, 14})
        g_Script->EnableSpawnPoint(point);
    s_state.flagsB |= B_ALL_TARGETS_WAVE;
}

// Shares its flag with region 25. Once that region has been entered, this returns at once even
// though the wave never came.
void ReleaseGuardWave()
{
    if (s_state.flagsA & A_GUARD_WAVE_USED)
        return;
    s_state.flagsA |= A_GUARD_WAVE_USED;
    for (HLOID unit : {284, 285, 286})
        g_Script->UnitActivate(unit);
    g_Script->DoorOpenAndHold(393);
    g_Script->DoorOpenAndHold(394);
}

// Spawn point 11 is enabled even when the guard wave was already used or cancelled. Callers must
// test B_THREE_TARGETS_WAVE first.
void ThreeTargetsWave()
{
    ReleaseGuardWave();
    g_Script->EnableSpawnPoint(11);
    s_state.flagsB |= B_THREE_TARGETS_WAVE;
}

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    // The kills satisfy the target checks in RegionTriggers, so both target waves follow as they
    // would in normal play.
    if (g_Script->IsKeyPressed(2))
        for (const Target& t : kTargets)
            g_Script->UnitKill(t.target, HLOID_NONE);
    if (g_Script->IsKeyPressed(3))
    {
        Release416Wave();
        g_Script->SetPlayerCameraTarget(416);
    }
    if (g_Script->IsKeyPressed(4))
        g_Script->TeleportPlayerToWaypoint(139);
    if (g_Script->IsKeyPressed(5))
        for (HLOID feature : {469, 226, 225})
            g_Script->UnitKill(feature, HLOID_NONE);
}

// Events only raise a bit; the line is spoken here when the exchange is free. The order of the
// tests is the priority when several wait: 46, 493, 1366, then 3561. A bit is cleared only when
// its line has finished, so a line whose trigger is false simply stays pending.
void PendingLines()
{
    Tarvel05State& s = s_state;
    if ((s.flagsB & B_LINE46) && SayInTurn(Alive(45), 45, 46, 200))
        s.flagsB &= ~B_LINE46;
    if ((s.flagsB & B_LINE493) && SayInTurn(Alive(43) && !AllSpeaking({0, 47, 45}), 43, 493, 300))
        s.flagsB &= ~B_LINE493;
    const bool leaderFree = Alive(LEADER) && !AllSpeaking({43, 47, 45});
    if ((s.flagsB & B_LINE1366) && SayInTurn(leaderFree, LEADER, 1366, 200))
        s.flagsB &= ~B_LINE1366;
    if ((s.flagsB & B_LINE3561) && SayInTurn(leaderFree, LEADER, 3561, 200))
        s.flagsB &= ~B_LINE3561;
}

// Each state waits for its line to finish before moving on. The state is saved, so a restored game
// continues at the same step and does not replay the opening.
void Opening()
{
    Tarvel05State& s = s_state;
    switch (s.openingState)
    {
    case 0:
        if (Now() > 0)
        {
            g_Script->FadeInMasterVolume(2);
            s.openingState = 1;
        }
        break;
    case 1:
        if (Now() > 2000)
        {
            for (int32_t env : {0, 1, 2, 3})
                g_Script->EnableSoundEnvironment(env);
            if (SayInTurn(!g_Script->UnitIsSpeaking(47), 47, 2852, 200))
                s.openingState = 2;
        }
        break;
    case 2:
        if (SayInTurn(true, LEADER, 2563, 0))
        {
            // Both deadlines count from the end of the leader's line. If it ends at 15000, the
            // rush is due after 25000 and the sound environments go off after 75000.
            s.silenceDeadline = Now() + 60000;
            s.rushDeadline = Now() + 10000;
            s.openingState = 3;
        }
        break;
    default:
        break;
    }
}

// Shows the hint while the player stands in the region of a living target whose bit is unset, and
// returns after the first match so that one frame asks for one message. Since the bit is never
// cleared, the hint stays off even if the charge is taken away again.
void TargetHints()
{
    for (const Target& t : kTargets)
        if (!(s_state.flagsA & t.bit) && Alive(t.target) && g_Script->IsPlayerInRegion(t.region))
        {
            g_Script->ShowMessage(0x13C1CB3B);
            return;
        }
}

// Takes at most one step per frame, and the phases must be passed in order: region 1 has no effect
// here until region 0 has been reached.
void Advance()
{
    Tarvel05State& s = s_state;
    switch (s.phase)
    {
    case 0:
        // Needs no condition, so it runs on the first frame of a new mission.
        g_Script->DoorOpenAndHold(315);
        g_Script->DoorOpenAndHold(314);
        g_Script->UnitActivate(239);
        g_Script->EnableSpawnPoint(0);
        g_Script->DoorOpenAndHold(75);
        s.phase = 1;
        break;
    case 1:
        if (g_Script->IsInRegion(0))
        {
            for (HLOID unit : {246, 247, 249})
                g_Script->UnitActivate(unit);
            s.flagsB |= B_LINE3561;
            g_Script->EnableSpawnPoint(1);
            // Cancels the rush of 398 and 399 if it has not started yet, because the same two
            // units are sent along new paths just below.
            s.rushDeadline = 0;
            // The path numbers come back as waypoints in the event handler: 398 reaching 115 or
            // 399 reaching 117 is deactivated there. Change both places together.
            const struct
            {
                HLOID unit;
                int32_t path;
            } runners[] = {{398, 115}, {399, 117}};
            for (const auto& r : runners)
            {
                g_Script->UnitIgnoreDistractions(r.unit, 1);
                g_Script->UnitSetWaypointPath(r.unit, r.path);
                g_Script->UnitSetBehaviour(r.unit, 0);
                g_Script->GruntModeRun(r.unit);
                g_Script->UnitSetStateFlag8(r.unit);
            }
            s.phase = 2;
        }
        break;
    case 2:
        if (g_Script->IsInRegion(1))
        {
            g_Script->UnitActivate(255);
            g_Script->EnableSpawnPoint(3);
            g_Script->EnableSpawnPoint(4);
            for (HLOID unit : {260, 261, 263, 262, 264})
                g_Script->UnitActivate(unit);
            s.phase = 3;
        }
        break;
    default:
        break;
    }
}

// The flag is set when the line ends, not when it starts, so a line that has not finished is asked
// for again. The conditions matter only at the start; a speaker who leaves the region while
// talking does not undo the line.
void SquadLines()
{
    Tarvel05State& s = s_state;
    if (!(s.flagsA & A_LINE3446) &&
        SayInTurn(Alive(47) && g_Script->UnitIsInRegion(47, 27) && !AllSpeaking({0, 43, 45}), 47, 3446, 200))
        s.flagsA |= A_LINE3446;
    if (!(s.flagsA & A_LINE1317) &&
        SayInTurn(Alive(LEADER) && g_Script->UnitIsInRegion(LEADER, 28) && !AllSpeaking({43, 47, 45}), LEADER,
                  1317, 200))
        s.flagsA |= A_LINE1317;
    // Unit 325 is activated by ReleaseAllTargetsWave, so this line cannot come before that wave
    // unless 325 becomes active some other way.
    if (!(s.flagsA & A_LINE2054) &&
        SayInTurn(g_Script->UnitIsActive(325) && Alive(43) && g_Script->UnitIsInRegion(43, 27) && Alive(325),
                  43, 2054, 200))
        s.flagsA |= A_LINE2054;
}

void RegionTriggers()
{
    Tarvel05State& s = s_state;
    // Sets the bit as it reports the entry, so each trigger answers true once per mission, also
    // across a saved game.
    auto entered = [&s](uint32_t bit, int32_t region)
    {
        if ((s.flagsA & bit) || !g_Script->IsInRegion(region))
            return false;
        s.flagsA |= bit;
        return true;
    };
    if (entered(A_REGION2, 2))
    {
        SendUnit262();
        g_Script->UnitActivate(274);
    }
    if (entered(A_REGION4, 4))
    {
        g_Script->DoorOpenAndHold(94);
        g_Script->EnableSpawnPoint(8);
    }
    if (entered(A_REGION3, 3))
    {
        Release416Wave();
        g_Script->UnitActivate(277);
    }
    // Reaching region 25 first cancels the guard wave for good.
    entered(A_GUARD_WAVE_USED, 25);
    if (entered(A_REGION30, 30))
        for (HLOID unit : {405, 404})
        {
            g_Script->UnitActivate(unit);
            g_Script->UnitRush(unit);
        }
    if (entered(A_REGION31, 31))
    {
        g_Script->UnitActivate(406);
        g_Script->UnitActivate(407);
    }
    // The first five units come regardless of capacity; the last four share the slots that are
    // free. With 3 free, 281, 282 and 283 arrive and 305 does not.
    if (entered(A_REGION35, 35))
    {
        for (HLOID unit : {423, 424, 422, 421, 280})
            g_Script->UnitActivate(unit);
        ActivateByCapacity({281, 282, 283, 305});
    }
    // Needs both the loss of the targets and presence in region 38, in either order; the bit is
    // set only when both hold.
    if (!(s.flagsA & A_SPAWN12) && (g_Script->IsObjectiveCompleted(5) || AllTargetsDone()) &&
        g_Script->IsInRegion(38))
    {
        g_Script->EnableSpawnPoint(12);
        s.flagsA |= A_SPAWN12;
    }
    // The completion of objectives 5 and 3 can release the same two waves. The flags make sure
    // that whichever is noticed first, the event or this check, is the only release.
    if (!(s.flagsB & B_ALL_TARGETS_WAVE) && AllTargetsDone())
        ReleaseAllTargetsWave();
    if (!(s.flagsB & B_THREE_TARGETS_WAVE) && ThreeTargetsDone())
        ThreeTargetsWave();
}

// Picks the doors by the unit's number: 288, for example, holds 372 and 373 open and then hunts. A
// number outside every group opens nothing and just hunts.
void SpawnedUnit(HLOID unit)
{
    auto hold = [](std::initializer_list<HLOID> doors)
    {
        for (HLOID door : doors)
            g_Script->DoorOpenAndHold(door);
    };
    if (unit >= 287 && unit <= 289)
        hold({372, 373});
    else if (unit >= 290 && unit <= 292)
        hold({384, 324});
    else if (unit >= 296 && unit <= 300)
        hold({73});
    else if (unit >= 301 && unit <= 304)
        hold({104});
    else if (unit >= 408 && unit <= 410)
        hold({93});
    else if (unit >= 425 && unit <= 428)
        hold({377, 395, 378, 379, 376, 397});
    else if (unit == 245 || unit == 271 || unit == 272)
    {
        // These three run their path undisturbed and skip the hunt order below. Their distractions
        // are switched back on when their waypoints end.
        hold({unit == 245 ? 76 : 96});
        g_Script->GruntModeRun(unit);
        g_Script->UnitIgnoreDistractions(unit, 1);
        g_Script->UnitSetStateFlag10(unit, 1);
        return;
    }
    g_Script->UnitHuntEnemy(unit);
}

void VehicleDestroyed(HLOID vehicle)
{
    Tarvel05State& s = s_state;
    switch (vehicle)
    {
    case 246:
        // The line is queued only if its speaker is alive at this moment; otherwise the bit would
        // wait forever and never be said.
        if (Alive(45))
            s.flagsB |= B_LINE46;
        break;
    case 261:
        // Sends 262 now if region 2 has not already done so.
        SendUnit262();
        g_Script->DoorOpenAndHold(91);
        g_Script->EnableSpawnPoint(5);
        g_Script->EnableSpawnPoint(6);
        g_Script->DoorOpenAndHold(105);
        s.flagsB |= B_LINE493;
        break;
    case 262:
        s.flagsB |= B_LINE1366;
        break;
    case SQUAD_VEHICLE:
        // The players see their vehicle lost; the mission cannot go on without it.
        for (HLOID unit : {0, 45, 47, 43})
            g_Script->HeadCamOff(unit);
        g_Script->SetPlayerCameraTarget(SQUAD_VEHICLE);
        g_Script->SetPlayerControl(0);
        g_Script->SetMissionDeadline(VEHICLE_LOSS_FAILURE_DELAY);
        break;
    default:
        break;
    }
}

// Works alongside the checks in RegionTriggers: the wave flags are tested because the targets'
// loss may already have released the wave.
void ObjectiveCompleted(int32_t objective)
{
    Tarvel05State& s = s_state;
    switch (objective)
    {
    case 3:
        if (!(s.flagsB & B_THREE_TARGETS_WAVE))
            ThreeTargetsWave();
        break;
    case 5:
        if (!(s.flagsB & B_ALL_TARGETS_WAVE))
            ReleaseAllTargetsWave();
        g_Script->ActivateObjective(10);
        break;
    case 6:
        g_Script->EnableSpawnPoint(1);
        break;
    case 9:
        g_Script->DoorOpenAndHold(313);
        g_Script->DoorOpenAndHold(312);
        g_Script->EnableSpawnPoint(2);
        break;
    default:
        break;
    }
}

// Asked both when one of the three is destroyed and after loading, so the sound tied to them goes
// silent only with the last one.
bool FeaturesAllDead()
{
    return g_Script->UnitIsDead(469) && g_Script->UnitIsDead(226) && g_Script->UnitIsDead(225);
}
} // namespace

const LevelDescription g_LevelDescription = {1, 4, &s_state, int32_t(sizeof(Tarvel05State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel05State;
// The two ranges match the cases in Advance and Opening. A new step there needs a higher upper
// bound here, or saves made in that step fall outside it.
const StateBound kStateBounds[] = {
    STATE_BOUND_NUMBER(S, phase, 0, 3),        STATE_BOUND_TIME(S, ambushDeadline),
    STATE_BOUND_TIME(S, silenceDeadline),      STATE_BOUND_TIME(S, rushDeadline),
    STATE_BOUND_NUMBER(S, openingState, 0, 3), STATE_BOUND_EXCHANGE(S, exchange),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

// The sound bank must be loaded before the first frame, since ExchangeStep and SayInTurn both pass
// it on.
void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadGoatAnims();
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_1", "kneeling_plant_c4.prs");
    s_bank = g_Script->LoadSoundBank("Tarvel05.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel05.dll"), LevelEntryKey("Tarvel06.dll"));
    g_Script->SetExperienceCap(47);
    g_Script->LoadStringTable("M05Strs.loc");
    g_Script->LoadEnvironment("Tarvel05.env");
    g_Script->LoadWorldImage("GWTarvel5.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    ResetExchange(s_state.exchange);
    // Both switches start as on. Each bit is dropped when its switch is used, so that loading a
    // game can put the right value back.
    s_state.flagsB = B_SWITCH_8571 | B_SWITCH_8531;
    // Each dish turns about its model's joint.
    g_Script->UnitAttachModel(464, kDishTurnRate, "M5_RADAR_DISH");
    g_Script->UnitAttachModel(465, kDishTurnRate, "M5_RADAR_DISH");
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : {0, 47, 43, 45})
            g_Script->GruntRaiseExperienceLevel(unit, 5);
    // Comes after the squad's raise so that it runs with the squad's final levels.
    SetEnemyExperienceFromSquad();
    LevelSetupWorld();
}

// Serves a new mission and a restored one; only the part that tests LevelIsRestoring differs.
void LevelSetupWorld()
{
    // The order matters: all vehicles are closed first, then the squad's own is opened again.
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->VehicleSetEnterable(SQUAD_VEHICLE, 1);
    g_Script->SetSwitchValue(0xE7AF852Au, 0);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    // Each row is a door followed by the two router numbers it links.
    static const int32_t kLinks[][3] = {
        {314, 45, 1},  {75, 46, 2},   {76, 4, 3},    {91, 17, 57},  {105, 14, 15}, {104, 268, 266},
        {73, 0, 47},   {313, 5, 48},  {393, 67, 68}, {310, 49, 50}, {90, 53, 218}, {143, 54, 55},
        {114, 18, 19}, {93, 58, 20},  {94, 21, 22},  {388, 59, 23}, {95, 24, 25},  {96, 27, 26},
        {382, 33, 32}, {383, 35, 34}, {384, 70, 71}, {385, 38, 43}, {324, 36, 37}, {373, 63, 64},
        {372, 65, 66}, {377, 12, 13}, {378, 69, 7},  {379, 9, 8},   {376, 62, 6},  {397, 56, 61}};
    for (const auto& link : kLinks)
        g_Script->DoorAddRouterLinks(link[0], link[1], link[2], 1);
    g_Script->DoorSetFlags(388, 16, 8);
    for (HLOID door : {102, 103, 93,  315, 314, 313, 312, 91,  105, 96,  94,  310, 311,
                       104, 73,  143, 324, 395, 378, 379, 376, 397, 372, 373, 393, 394})
        g_Script->DoorRelease(door);
    for (HLOID door : {385, 382, 383})
        g_Script->DoorOpenAndHold(door);
    // A new mission starts silent and dark, and Opening fades the sound in. A restored game may
    // already be past that step, so the volume is set to full at once; otherwise it could stay
    // silent.
    if (!LevelIsRestoring())
    {
        g_Script->SetMasterVolume(0.0f);
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->GruntModeKneel(47);
    }
    else
        g_Script->SetMasterVolume(1.0f);
    g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
}

void LevelAfterStateLoaded() {}

// The exchange is stepped before anything asks about it, so lines are judged on this frame's
// state. PendingLines comes before Opening and SquadLines and so gets first use of an idle
// exchange.
void LevelFrameLogic()
{
    Tarvel05State& s = s_state;
    DebugKeys();
    ExchangeStep(s.exchange, s_bank);
    PendingLines();
    Opening();
    // The rush activates two units, so it waits for two free slots. Until then the deadline stays
    // set and is tested again each frame, unless reaching region 0 cancels it.
    if (s.rushDeadline != 0 && g_Script->HasGameTimePassed(s.rushDeadline) &&
        g_Script->GetFreeSlotCount() >= 2)
    {
        s.rushDeadline = 0;
        g_Script->DoorOpenAndHold(374);
        g_Script->DoorOpenAndHold(375);
        for (HLOID unit : {398, 399})
            g_Script->UnitActivate(unit);
        for (HLOID unit : {398, 399})
            g_Script->UnitRush(unit);
    }
    if (Due(s.silenceDeadline))
    {
        for (int32_t env : {0, 1, 2, 3})
            g_Script->DisableSoundEnvironment(env);
        s.silenceDeadline = 0;
    }
    TargetHints();
    Advance();
    if (Due(s.ambushDeadline))
    {
        s.ambushDeadline = 0;
        AmbushAtVehicle246();
    }
    SquadLines();
    RegionTriggers();
}

// Returns 1 for events it accepts, including those it does nothing about, and 0 for unknown codes.
// The queries return whatever AnswerQuery gives, and the type behind args depends on the code.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    Tarvel05State& s = s_state;
    switch (code)
    {
    case EVENT_UNIT_KILLED:
    {
        const HLOID unit = args[0];
        // A vehicle is lost with its man: if 247 dies inside 246, or 417 inside 416, the vehicle
        // is killed too. If he has already got out, it is left alone.
        if (unit == 247 && g_Script->GruntIsInVehicle(247, 246))
            g_Script->UnitKill(246, HLOID_NONE);
        else if (unit == 417 && g_Script->GruntIsInVehicle(417, 416))
            g_Script->UnitKill(416, HLOID_NONE);
        else if (unit == 406 || unit == 407)
            g_Script->EnableSpawnPoint(13);
        return 1;
    }
    case EVENT_UNIT_ALARMED:
    {
        const HLOID unit = args[0];
        // These are the units brought in by region 35. The guard wave comes at most once, but
        // spawn point 9 is enabled on each alarm.
        if (unit == 280 || unit == 281 || unit == 282 || unit == 283 || unit == 305)
        {
            ReleaseGuardWave();
            g_Script->EnableSpawnPoint(9);
        }
        else if (unit == 406 || unit == 407)
        {
            g_Script->EnableSpawnPoint(13);
            g_Script->EnableSpawnPoint(16);
        }
        return 1;
    }
    case EVENT_OBJECT_DESTROYED:
        if (args[0] == 464)
            g_Script->DisableSoundEnvironment(11);
        else if (args[0] == 465)
            g_Script->DisableSoundEnvironment(12);
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        VehicleDestroyed(args[0]);
        return 1;
    case EVENT_FEATURE_DESTROYED:
        if ((args[0] == 225 || args[0] == 226 || args[0] == 469) && FeaturesAllDead())
            g_Script->DisableSoundEnvironment(13);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        const HLOID unit = args[0];
        const int32_t waypoint = args[1];
        // The same runners use two pairs of waypoints: 115 and 117 remove them, while 116 and 118
        // only end their rush.
        if ((unit == 398 && waypoint == 115) || (unit == 399 && waypoint == 117))
            g_Script->UnitDeactivate(unit);
        else if ((unit == 398 && waypoint == 116) || (unit == 399 && waypoint == 118))
            g_Script->UnitEndRush(unit);
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
    {
        const HLOID unit = args[0];
        if (unit == 416)
        {
            g_Script->GruntDisembarkVehicle(417, 0);
            g_Script->UnitHuntEnemy(417);
        }
        else if (unit == 245 || unit == 271 || unit == 272)
            g_Script->UnitIgnoreDistractions(unit, 0);
        else if (unit == 246)
            s.ambushDeadline = Now() + 2000;
        else if (unit == 404 || unit == 405)
            g_Script->UnitEndRush(unit);
        return 1;
    }
    case EVENT_SWITCH_CHANGED:
    {
        const uint32_t key = reinterpret_cast<const EventSwitchChangedArgs*>(args)->key;
        // Any changed switch is put back to 0. For the two known ones the bit is cleared as well,
        // so a load restores 0 and not 1.
        g_Script->SetSwitchValue(key, 0);
        if (key == SWITCH_8531)
            s.flagsB &= ~B_SWITCH_8531;
        else if (key == SWITCH_8571)
            s.flagsB &= ~B_SWITCH_8571;
        return 1;
    }
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case EVENT_DOOR_STATE:
    {
        const auto* door = reinterpret_cast<const EventDoorStateArgs*>(args);
        // Only state 0 has consequences. Doors 114 and 116 work as a pair, each holding the other
        // open.
        if (door->state != 0)
            return 1;
        if (door->door == 114)
            g_Script->DoorOpenAndHold(116);
        else if (door->door == 116)
            g_Script->DoorOpenAndHold(114);
        else if (door->door == 388)
        {
            g_Script->UnitActivate(415);
            g_Script->UnitActivate(414);
        }
        return 1;
    }
    case EVENT_CHARGE_PLACED:
    {
        const auto* placed = reinterpret_cast<const EventChargePlacedArgs*>(args);
        // Placing C4 marks the target but does not harm it; the kill comes with the detonation.
        // Each region is tested, so a charge where two overlap marks both targets.
        if (placed->isC4 && placed->position)
            for (const Target& t : kTargets)
                if (g_Script->IsPointInRegion(placed->position, t.region))
                    s.flagsA |= t.bit;
        return 1;
    }
    case EVENT_EXPLOSIVE_DETONATED:
    {
        const auto* blast = reinterpret_cast<const EventExplosiveDetonatedArgs*>(args);
        // Any explosive counts here, not only C4. A blast in region 7 kills target 464 and sets
        // 0x80; a target already dead is passed over.
        if (blast->position)
            for (const Target& t : kTargets)
                if (Alive(t.target) && g_Script->IsPointInRegion(blast->position, t.region))
                {
                    g_Script->UnitKill(t.target, HLOID_NONE);
                    s.flagsA |= t.bit;
                }
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case 42:
    case 43:
        return 0;
    // Searchlight, sound environment and switch values are applied again from the units and flags
    // that were restored.
    case EVENT_GAME_LOADED:
        if (g_Script->UnitIsActive(430))
            g_Script->VehicleSetSearchlight(430, 1);
        if (FeaturesAllDead())
            g_Script->DisableSoundEnvironment(13);
        g_Script->SetSwitchValue(SWITCH_8571, (s.flagsB & B_SWITCH_8571) ? 1 : 0);
        g_Script->SetSwitchValue(SWITCH_8531, (s.flagsB & B_SWITCH_8531) ? 1 : 0);
        // An exchange saved in state 1 or 2 asks to be restarted after the load.
        if (s.exchange.state == 1 || s.exchange.state == 2)
            ExchangeRequestRestart();
        return 1;
    case EVENT_SPAWNED_UNIT:
        SpawnedUnit(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_DISABLED:
        // Spawn points form chains: the end of 2 opens 15, and the end of 7 brings in 430 with its
        // light on, plus the 416 wave if it has not come yet.
        if (args[0] == 2)
            g_Script->EnableSpawnPoint(15);
        else if (args[0] == 7)
        {
            g_Script->UnitActivate(430);
            g_Script->VehicleSetSearchlight(430, 1);
            Release416Wave();
        }
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        ObjectiveCompleted(args[0]);
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        query->answer = query->vehicle == SQUAD_VEHICLE ? 1 : 0;
        return 1;
    }
    case EVENT_MISSION_COMPLETE:
        LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                             int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    // Accepted without any action, unlike unknown codes, which return 0.
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_UNIT_ARRIVED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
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
    case EVENT_UNIT_ALERTED:
    case 89:
        return 1;
    default:
        return 0;
    }
}
