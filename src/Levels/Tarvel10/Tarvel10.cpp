// Mission 10, the campaign's last: waves brought in region by region, two air
// strikes the squad calls in with the laser designator, and an extraction
// vehicle that comes for the squad once the last wave is beaten.

#include "LevelFrame.h"

namespace
{
// Holds what must survive a saved game. The fields ending in Due and the two timers are moments on
// the Now() clock, not durations, and 0 means nothing is pending.
struct Tarvel10State
{
    // Set 5 seconds after objective 4 is completed. It stays due until unit 120 is alive and not
    // speaking.
    int32_t line3366Due;
    int32_t call2871Due;
    int32_t activate127Due;
    int32_t checkTimer;  // the region-36 check
    int32_t gatherTimer; // the squad gathered round unit 127
    int32_t stop38Due;   // after unit 127 stopped at waypoint 38
    uint32_t flags;
    int32_t lineUsed[3]; // the strike lines 2937, 2648 and 1688
};
LEVEL_SCRIPT_STATE(Tarvel10State);
static_assert(sizeof(Tarvel10State) == 40, "the mission's saved state is ten words");

// These bits are stored in the saved flags word, so a new flag needs a free bit and the existing
// values must keep their meaning. Most are set once and stay set; F_POINT18_LAST is cleared again
// when it has been used.
enum : uint32_t
{
    F_REGION3_REMARK = 0x1,
    F_UNIT18_SPOTTED = 0x2,
    F_UNIT135_SPOTTED = 0x4,
    F_CHARGE_IN_REGION0 = 0x8,
    F_FIRST_STRIKE = 0x10,
    F_SECOND_STRIKE = 0x20,
    F_REGION11 = 0x40,
    F_REGION20 = 0x80,
    F_REGION2 = 0x100,
    F_REGION10 = 0x200,
    F_REGION26 = 0x400,
    F_REGION13_UNITS = 0x800,
    F_LAST_WAVE = 0x1000,
    F_OBJECTIVE4 = 0x2000,
    F_SPAWN28 = 0x4000,
    F_PICKUP_SENT = 0x8000,
    F_AT_76 = 0x10000,
    F_POINT18_LOW = 0x20000,
    F_VEHICLE177_LOST = 0x40000,
    F_REGION35 = 0x80000,
    F_REGION36_CLEAR = 0x100000,
    F_CALL_MADE = 0x200000,
    F_CALL_TEXT = 0x400000,
    F_LINE310 = 0x800000,
    F_AT_38 = 0x1000000,
    // Spawn point 18 has one spawn left once vehicle 177 is lost.
    F_POINT18_LAST = 0x2000000,
};

// The order matters in IsStrikeTarget, where the first member found with a designator decides the
// answer.
constexpr HLOID SQUAD[] = {120, 1, 103, 101};
constexpr HLOID EXTRACTION = 127;
constexpr int32_t POINT18 = 18;
// Index n here belongs to lineUsed[n] in the state, so the two arrays must keep the same length
// and order.
constexpr int32_t STRIKE_LINES[3] = {2937, 2648, 1688};
// The time the players see their lost extraction before the mission fails.
constexpr int32_t EXTRACTION_LOSS_FAILURE_DELAY = 3000;

Tarvel10State s_state;
// This pointer is not part of the saved state. LevelInitAssets has to set it before a unit is told
// to speak.
ScriptSoundBank* s_bank = nullptr;

// Used below the two hard difficulties. The hard table has the same rows plus {90, 6}.
const LevelAward kAwards[] = {{15, 0}, {20, 1}, {25, 2}, {30, 3}, {35, 4}, {40, 5}};
const LevelAward kHardAwards[] = {{15, 0}, {20, 1}, {25, 2}, {30, 3}, {35, 4}, {40, 5}, {90, 6}};
constexpr int32_t PROMOTION_SWITCH = 100;
constexpr int32_t PROMOTION_MINIMUM = 60;

const float kMapMax[3] = {21878.0f, -2264.0f, 15546.0f};
const float kMapMin[3] = {-10764.0f, -2264.0f, -17095.0f};

// The comparison is strict: a time of 15000 passes at 15001, not at 15000. Nothing is reset here,
// so a caller that wants to act once must clear the time or keep a flag.
bool Passed(int32_t time)
{
    return time != 0 && Now() > time;
}

bool Silent(HLOID unit)
{
    return !g_Script->UnitIsSpeaking(unit);
}

// Turns presence in a region into a one-time trigger. The flag is set only when the region test
// succeeds, and being saved it also keeps the trigger from firing again after a load.
bool Entered(uint32_t flag, int32_t region)
{
    if ((s_state.flags & flag) || !g_Script->IsInRegion(region))
        return false;
    s_state.flags |= flag;
    return true;
}

void RunIgnoring(HLOID unit)
{
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->GruntModeRun(unit);
}

// Behaviour 0 undoes the 1 that ReachedWaypoint sets when the extraction vehicle stops, so
// SendPickUp can use this to move it on from waypoint 38.
void FollowPath(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

// Answers both the sighted-target and the designator query, so the two cannot disagree. Units 104
// and 124 stand for the first strike, 105 and 121 for the second; a dead target or a strike
// already called gives no.
bool IsStrikeTarget(HLOID unit)
{
    if (!Alive(unit))
        return false;
    if (unit == 104 || unit == 124)
    {
        if (s_state.flags & F_FIRST_STRIKE)
            return false;
        // The first strike needs a designator holder outside region 3. The search ends at the
        // first holder in SQUAD order, and with no holder the answer is no. The second strike has
        // no such condition.
        for (HLOID member : SQUAD)
            if (g_Script->GruntHoldsLaserDesignator(member))
                return !g_Script->UnitIsInRegion(member, 3);
        return false;
    }
    if (unit == 105 || unit == 121)
        return !(s_state.flags & F_SECOND_STRIKE);
    return false;
}

// A strike line neither strike said yet: the first free one from a random
// start, so the draw always ends.
int32_t PickStrikeLine()
{
    const int32_t start = g_Script->GetRandom(3);
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t n = ((start % 3) + 3 + i) % 3;
        if (!s_state.lineUsed[n])
        {
            s_state.lineUsed[n] = 1;
            return STRIKE_LINES[n];
        }
    }
    // Two one-time strikes use up at most two of the three lines, so this is reached only if the
    // state already marks all three as used.
    return STRIKE_LINES[0];
}

// This only launches the aircraft. The damage follows in ReachedWaypoint, when 111 reaches
// waypoint 22 or 110 reaches waypoint 27, and PathEnded later deactivates the aircraft.
void SendAircraft(HLOID aircraft)
{
    g_Script->UnitActivate(aircraft);
    g_Script->VehicleSetThrottle(aircraft, 1.0f);
    // The strike's own aircraft calls it.
    g_Script->UnitSay(aircraft, PickStrikeLine(), s_bank, nullptr);
}

// Each strike is called once.
void CallAirStrike(HLOID unit)
{
    // Checks just the target pair and the one-time flag; the tests for a living target and for the
    // designator holder's region belong to IsStrikeTarget.
    if ((unit == 104 || unit == 124) && !(s_state.flags & F_FIRST_STRIKE))
    {
        SendAircraft(111);
        s_state.flags |= F_FIRST_STRIKE;
    }
    else if ((unit == 105 || unit == 121) && !(s_state.flags & F_SECOND_STRIKE))
    {
        SendAircraft(110);
        s_state.flags |= F_SECOND_STRIKE;
        // The second strike also sets unit 84 hunting. State flag 10 is cleared before the hunt
        // order, as it is for units 36 and 135.
        if (Alive(84))
        {
            g_Script->UnitSetStateFlag10(84, 0);
            g_Script->UnitHuntEnemy(84);
        }
    }
}

// The victims are a fixed list, killed wherever they stand and with no killer named. The victim
// only gives the place for the camera shake and the sound.
void StrikeImpact(std::initializer_list<HLOID> killed, HLOID victim)
{
    for (HLOID unit : killed)
        g_Script->UnitKill(unit, HLOID_NONE);
    const ScriptVector3 p = g_Script->UnitGetPosition(victim);
    const float at[3] = {p.x, p.y, p.z};
    g_Script->ShakeCamerasNearPoint(at, 5000.0f, 50.0f, 0.0f, 1200.0f);
    g_Script->UnitSay3D(victim, 499, s_bank, 5000.0f, nullptr);
}

// The living squad stands round the stopped vehicle: a fallen man does not
// hold the end.
bool SquadGathered()
{
    // Waypoint 76 is the vehicle's final stop. Without this test, men standing near it at waypoint
    // 38 or on the way would count as gathered.
    if (!(s_state.flags & F_AT_76))
        return false;
    const ScriptVector3 p = g_Script->UnitGetPosition(EXTRACTION);
    const float at[3] = {p.x, p.y, p.z};
    int32_t living = 0;
    for (HLOID member : SQUAD)
    {
        if (g_Script->UnitIsDead(member))
            continue;
        ++living;
        // One living member beyond 2000 is enough to fail. With two dead and two at 1500 the squad
        // is gathered; move one of them to 2500 and it is not.
        if (!g_Script->UnitIsNearPoint(member, at, 2000.0f))
            return false;
    }
    // With the whole squad dead the loop rejects nobody, so this count is what keeps an empty
    // squad from completing the mission.
    return living > 0;
}

// The flag keeps Closing from sending the vehicle a second time, also when the debug key has
// already sent it.
void SendPickUp()
{
    FollowPath(EXTRACTION, 75);
    g_Script->VehicleSetThrottle(EXTRACTION, 0.2f);
    s_state.flags |= F_PICKUP_SENT;
}

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(2))
        g_Script->TeleportPlayerToWaypoint(24);
    if (g_Script->IsKeyPressed(3))
        g_Script->TeleportPlayerToWaypoint(84);
    if (g_Script->IsKeyPressed(4))
        SendPickUp();
    // Kills one target of each strike and the four features 114 to 117, which also ends the charge
    // reminder in LevelFrameLogic.
    if (g_Script->IsKeyPressed(5))
        for (HLOID unit : {104, 105, 117, 115, 116, 114})
            g_Script->UnitKill(unit, HLOID_NONE);
}

// There is one chance for a remark. The flag is set as soon as a player unit is found in region 3,
// even if that unit is speaking or has no line in the table.
void Region3Remark()
{
    if (s_state.flags & F_REGION3_REMARK)
        return;
    const HLOID unit = g_Script->FindPlayerUnitInRegion(3);
    if (unit == HLOID_NONE)
        return;
    const struct
    {
        HLOID unit;
        int32_t line;
    } remarks[] = {{1, 3286}, {101, 2902}, {103, 2370}, {120, 1203}};
    for (const auto& r : remarks)
        if (r.unit == unit && Silent(unit) && Alive(unit))
            g_Script->UnitSay(unit, r.line, s_bank, nullptr);
    s_state.flags |= F_REGION3_REMARK;
}

void Calls()
{
    Tarvel10State& s = s_state;
    if (Passed(s.line3366Due) && Silent(120) && Alive(120))
    {
        g_Script->UnitSay(120, 3366, s_bank, nullptr);
        s.line3366Due = 0;
    }
    if (Passed(s.call2871Due))
    {
        s.activate127Due = Now() + 90000;
        g_Script->UnitSay(EXTRACTION, 2871, s_bank, nullptr);
        s.call2871Due = 0;
        // Being in the else branch, the text comes at the earliest one frame after the call, and
        // then waits until unit 127 has finished speaking.
        s.flags |= F_CALL_MADE;
    }
    else if ((s.flags & F_CALL_MADE) && !(s.flags & F_CALL_TEXT) && Silent(EXTRACTION))
    {
        g_Script->ShowScreenText(int32_t(0xDFE0EF70), 5000);
        s.flags |= F_CALL_TEXT;
    }
    if (Passed(s.activate127Due))
    {
        g_Script->UnitActivate(EXTRACTION);
        s.activate127Due = 0;
    }
}

// The region triggers are independent of each other and may fire in whatever order the squad takes
// the map.
void Regions()
{
    if (Entered(F_REGION11, 11))
    {
        g_Script->UnitActivate(25);
        g_Script->UnitActivate(26);
        g_Script->UnitSetWaypointPath(25, 0);
        g_Script->DisableSpawnPoint(1, 1);
        // Unit 26 ignores distractions until unit 25 reaches the end of its path, where PathEnded
        // lifts this. Units 44 and 43 are paired the same way below.
        g_Script->UnitIgnoreDistractions(26, 1);
    }
    if (Entered(F_REGION2, 2))
        for (HLOID unit : {75, 76, 77})
            g_Script->UnitActivate(unit);
    // Entered is not used here because it would spend the flag while aircraft 111 is still
    // speaking. This way the line waits for silence, and region 13's units keep their own flag.
    if (!(s_state.flags & F_LINE310) && g_Script->IsInRegion(13) && Silent(111))
    {
        g_Script->UnitSay(111, 310, s_bank, nullptr);
        s_state.flags |= F_LINE310;
    }
    if (Entered(F_REGION10, 10))
    {
        g_Script->UnitActivate(43);
        g_Script->UnitActivate(44);
        g_Script->UnitIgnoreDistractions(44, 1);
        FollowPath(129, 51);
        FollowPath(20, 53);
        RunIgnoring(129);
        RunIgnoring(20);
        // Closes points 0 and 19, open since the mission's start, and points 1 and 2, which an
        // alarm may have opened.
        for (int32_t point : {0, 19, 1, 2, 3, 4, 5})
            g_Script->DisableSpawnPoint(point, 1);
    }
    if (Entered(F_REGION26, 26))
    {
        // Both settings hold until unit 139 reaches waypoint 67, where ReachedWaypoint reverses
        // them.
        g_Script->UnitIgnoreDistractions(139, 1);
        g_Script->UnitSetStateFlag10(139, 0);
        FollowPath(139, 67);
    }
    if (Entered(F_REGION13_UNITS, 13))
    {
        g_Script->UnitSetStateFlag10(36, 0);
        g_Script->UnitHuntEnemy(36);
        for (HLOID unit : {38, 37})
        {
            FollowPath(unit, 55);
            RunIgnoring(unit);
        }
    }
    if (Entered(F_REGION20, 20))
    {
        g_Script->UnitActivate(175);
        g_Script->UnitActivate(176);
        g_Script->GruntSetAlertnessLevel(176, 4);
    }
}

// Nothing here runs before objective 4. After that the last wave, the clearing of region 36, the
// vehicle's departure and the gathering each wait on flags, so the order of the blocks can delay a
// step by a frame but not skip it.
void Closing()
{
    Tarvel10State& s = s_state;
    if (!(s.flags & F_OBJECTIVE4))
        return;
    if (!(s.flags & F_REGION36_CLEAR))
    {
        // Without this test, region 36 standing empty before the last wave would count as cleared.
        if (s.flags & F_LAST_WAVE)
        {
            // Polls about every 5 seconds. If group 1 is found in region 36 at 10000, the timer is
            // set to 15000; the first frame after that only clears it, and the next frame looks
            // again. Once the region is found empty the flag stays set, even if the group returns.
            if (s.checkTimer != 0)
            {
                if (Passed(s.checkTimer))
                    s.checkTimer = 0;
            }
            else if (!g_Script->IsGroupInRegion(36, 1))
                s.flags |= F_REGION36_CLEAR;
            else
            {
                s.gatherTimer = 0;
                s.checkTimer = Now() + 5000;
            }
        }
        if (!(s.flags & F_REGION36_CLEAR) && g_Script->IsPlayerInRegion(4))
            g_Script->ShowMessage(int32_t(0xB5665D79));
    }
    if (!(s.flags & F_LAST_WAVE) &&
        (g_Script->IsInRegion(1) || g_Script->IsInRegion(23) || g_Script->IsInRegion(4)))
    {
        // Gives back the two slots that completing objective 4 reserved: 2 - 2 leaves 0 if nothing
        // else changed the number.
        g_Script->SetReservedSlots(g_Script->GetReservedSlots() - 2);
        for (HLOID unit : {177, 178, 179})
            g_Script->UnitActivate(unit);
        // Once door 180 reports state 2, LevelHandleEvent puts unit 177 on path 79, which is why
        // the unit is activated before the door is opened.
        g_Script->DoorOpenAndHold(180);
        g_Script->EnableSpawnPoint(27);
        g_Script->EnableSpawnPoint(28);
        // F_SPAWN28 is set here too, so that completing objective 3 later does not enable point 28
        // again.
        s.flags |= F_LAST_WAVE | F_SPAWN28;
    }
    if ((s.flags & F_SPAWN28) && g_Script->IsInRegion(37))
        g_Script->DisableSpawnPoint(28, 1);
    if (!(s.flags & F_PICKUP_SENT))
    {
        // The vehicle leaves waypoint 38 when all three conditions hold, or 40 seconds after it
        // stopped there. If it stops at 100000 it goes just after 140000, even with vehicle 177
        // still alive.
        const uint32_t ready = F_AT_38 | F_VEHICLE177_LOST | F_POINT18_LOW;
        if ((s.flags & ready) == ready || Passed(s.stop38Due))
        {
            g_Script->ActivateObjective(6);
            SendPickUp();
        }
    }
    // The squad must stay gathered for 2 seconds without a break. Gathering at 50000 sets the
    // timer to 52000; if a living man steps out at 51000 it drops to 0 and starts afresh when he
    // returns. The completion test stops the call from repeating while they stay.
    if (s.flags & F_REGION36_CLEAR)
    {
        if (!SquadGathered())
            s.gatherTimer = 0;
        else if (s.gatherTimer == 0)
            s.gatherTimer = Now() + 2000;
        else if (Passed(s.gatherTimer) && !g_Script->IsObjectiveCompleted(6))
            g_Script->CompleteObjective(6);
    }
}

void ReachedWaypoint(HLOID unit, int32_t waypoint)
{
    Tarvel10State& s = s_state;
    // Each row is a unit, the waypoint where it leaves the mission and the spawn point that closes
    // with it.
    const struct
    {
        HLOID unit;
        int32_t waypoint;
        int32_t point;
    } leavers[] = {{20, 54, 20}, {37, 57, 8}, {38, 57, 7}, {129, 52, 6}};
    for (const auto& l : leavers)
        if (l.unit == unit && l.waypoint == waypoint)
        {
            g_Script->DisableSpawnPoint(l.point, 1);
            g_Script->UnitDeactivate(unit);
            return;
        }
    if (unit == 110 && waypoint == 27)
        StrikeImpact({105, 121, 122, 123}, 105);
    else if (unit == 111 && waypoint == 22)
    {
        StrikeImpact({104, 124, 125, 126}, 104);
        g_Script->UnitKill(169, HLOID_NONE);
    }
    else if (unit == EXTRACTION && (waypoint == 76 || waypoint == 38))
    {
        g_Script->UnitSetBehaviour(EXTRACTION, 1);
        g_Script->VehicleSetThrottle(EXTRACTION, 0.0f);
        if (waypoint == 76)
            s.flags |= F_AT_76;
        else
        {
            // Starts the 40-second limit that Closing uses when the other conditions for leaving
            // are not met.
            s.stop38Due = Now() + 40000;
            s.flags |= F_AT_38;
        }
    }
    else if (unit == 139 && waypoint == 67)
    {
        g_Script->UnitIgnoreDistractions(139, 0);
        g_Script->UnitSetStateFlag10(139, 1);
    }
}

// The units whose rush ends here are the same ones that Spawned starts rushing, unit 29 included.
// A unit added to one list belongs in the other, or its rush is not ended at the path's end.
void PathEnded(HLOID unit)
{
    switch (unit)
    {
    case 20:
    case 36:
    case 37:
    case 38:
    case 129:
        g_Script->GruntModeKneel(unit);
        g_Script->UnitEndRush(unit);
        break;
    case 24:
    case 29:
    case 84:
    case 85:
    case 172:
    case 173:
        g_Script->UnitEndRush(unit);
        break;
    case 25:
        g_Script->UnitIgnoreDistractions(26, 0);
        break;
    case 43:
        g_Script->UnitIgnoreDistractions(44, 0);
        break;
    case 110:
    case 111:
        g_Script->UnitDeactivate(unit);
        break;
    default:
        break;
    }
}

// Gives a fresh unit its standing order by number. The first matching branch wins, so a number
// placed in both tables would hunt and not rush.
void Spawned(HLOID unit)
{
    static const HLOID kHunters[] = {16,  17,  18,  19,  30,  41,  42,  45,  47,  48,  52,
                                     53,  54,  56,  60,  63,  64,  81,  82,  128, 130, 131,
                                     132, 133, 134, 140, 141, 142, 143, 144, 168};
    static const HLOID kRushers[] = {20, 36, 37, 38, 84, 85, 129, 172, 173, 24};
    if (Contains(kHunters, unit))
        g_Script->UnitHuntEnemy(unit);
    else if (Contains(kRushers, unit))
        g_Script->UnitRush(unit);
    else if (unit == 22)
        g_Script->UnitSetStateFlag8(22);
    else if (unit == 29)
    {
        // One of the random outcomes sends unit 29 along path 86; otherwise it keeps the path it
        // already has.
        if (g_Script->GetRandom(2) == 0)
            g_Script->UnitSetWaypointPath(29, 86);
        g_Script->UnitRush(29);
    }
    else if (unit == 169)
    {
        g_Script->UnitSetStateFlag8(169);
        g_Script->GruntSetAlertnessLevel(169, 4);
    }
    else if (unit == 49)
        g_Script->GruntSetAlertnessLevel(49, 4);
    else if (unit == 181 || unit == 182)
    {
        g_Script->DoorOpenAndHold(199);
        g_Script->UnitHuntEnemy(unit);
    }
}

// Spawn point 18 is left with at most one spawn: its record is the game's to
// keep, so the script disables the point after that spawn.
void CapPoint18()
{
    // A count of 0 or 1 already leaves at most one spawn and needs no cap. A count of 5, or an
    // endless point at -1, sets the flag, and PointSpawned then closes the point after the next
    // spawn.
    const SpawnPointRecord* point = g_Script->GetSpawnPoint(POINT18);
    if (point && (point->remaining < 0 || point->remaining > 1))
        s_state.flags |= F_POINT18_LAST;
}

void PointSpawned(int32_t index)
{
    if (index != POINT18)
        return;
    // The capped case is settled first because the record may still show many spawns, or an
    // endless count, which the test below would not call low.
    if (s_state.flags & F_POINT18_LAST)
    {
        s_state.flags &= ~F_POINT18_LAST;
        s_state.flags |= F_POINT18_LOW;
        g_Script->DisableSpawnPoint(POINT18, 1);
        return;
    }
    // An endless point (a count below 0) never runs low.
    const SpawnPointRecord* point = g_Script->GetSpawnPoint(POINT18);
    // A count of 2 or less is low enough for the vehicle to leave; 3 is not.
    if (point && point->remaining >= 0 && point->remaining <= 2)
        s_state.flags |= F_POINT18_LOW;
}

void SpotterRemark(HLOID unit, uint32_t flag, int32_t line)
{
    if (s_state.flags & flag)
        return;
    s_state.flags |= flag;
    g_Script->UnitSay3D(unit, line, s_bank, 1000.0f, nullptr);
    g_Script->UnitSetCurrentAlertness(unit, 4);
}
} // namespace

const LevelDescription g_LevelDescription = {1, 9, &s_state, int32_t(sizeof(Tarvel10State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel10State;
// Has a row for each time and each lineUsed entry. A new field of either kind needs its own row,
// and a fourth strike line would need one too.
const StateBound kStateBounds[] = {
    STATE_BOUND_TIME(S, line3366Due),         STATE_BOUND_TIME(S, call2871Due),
    STATE_BOUND_TIME(S, activate127Due),      STATE_BOUND_TIME(S, checkTimer),
    STATE_BOUND_TIME(S, gatherTimer),         STATE_BOUND_TIME(S, stop38Due),
    STATE_BOUND_NUMBER(S, lineUsed[0], 0, 1), STATE_BOUND_NUMBER(S, lineUsed[1], 0, 1),
    STATE_BOUND_NUMBER(S, lineUsed[2], 0, 1),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadGoatAnims();
    s_bank = g_Script->LoadSoundBank("Tarvel10.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    // The campaign's last mission is its own successor.
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel10.dll"), LevelEntryKey("Tarvel10.dll"));
    g_Script->SetExperienceCap(201);
    g_Script->LoadStringTable("M10Strs.loc");
    g_Script->LoadEnvironment("Tarvel10.env");
    g_Script->LoadWorldImage("GWTarvel10.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

// Nothing to set: the state has static storage and starts as zeros, which already means no timer
// pending, no flag set and no line used.
void LevelInitStartValues() {}

void LevelOneTimeStart()
{
    // The squad's levels are raised before SetEnemyExperienceFromSquad is called, so that call
    // comes after their final values are in place.
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : SQUAD)
            g_Script->GruntRaiseExperienceLevel(unit, 4);
    SetEnemyExperienceFromSquad();
    LevelSetupWorld();
}

void LevelSetupWorld()
{
    // The general ban comes first, since the other way round it would also take in vehicle 4, the
    // one exception.
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->VehicleSetEnterable(4, 1);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    g_Script->UnitSetSide(EXTRACTION, 0);
    for (HLOID unit : {127, 111, 110})
        g_Script->UnitEnableStateFlag8000(unit, 0);
    static const int32_t kLinks[][3] = {{156, 53, 52},   {157, 53, 52},   {158, 259, 260}, {159, 268, 269},
                                        {199, 281, 282}, {180, 272, 274}, {180, 271, 273}};
    for (const auto& link : kLinks)
        g_Script->DoorAddRouterLinks(link[0], link[1], link[2], 1);
    // A restored game must not open these points again. Regions closes them on entering region 10,
    // and with that flag already saved it would not close them a second time.
    if (!LevelIsRestoring())
    {
        g_Script->EnableSpawnPoint(0);
        g_Script->EnableSpawnPoint(19);
    }
    g_Script->RaiseAllAlertness(3);
}

void LevelAfterStateLoaded() {}

void LevelFrameLogic()
{
    DebugKeys();
    // The reminder shows while a player is in region 0, at least one of the four features is alive
    // and no C4 has been placed there. The break limits it to one message a frame.
    if (!(s_state.flags & F_CHARGE_IN_REGION0) && g_Script->IsPlayerInRegion(0))
        for (HLOID feature : {117, 115, 116, 114})
            if (Alive(feature))
            {
                g_Script->ShowMessage(0x13C1CB3B);
                break;
            }
    if (Entered(F_REGION35, 35))
        g_Script->UnitActivate(27);
    Region3Remark();
    Calls();
    Regions();
    Closing();
}

// The meaning of args depends on the code, and queries are answered by writing into it, each in
// its own slot. The result is 1 for the codes handled here and 0 for 42, 43 and unknown ones.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    Tarvel10State& s = s_state;
    switch (code)
    {
    case EVENT_UNIT_ALARMED:
        if (args[0] == 13 || args[0] == 14 || args[0] == 15 || args[0] == 128)
        {
            g_Script->EnableSpawnPoint(1);
            g_Script->EnableSpawnPoint(2);
        }
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == 2)
        {
            g_Script->SwitchOffLight(19);
            g_Script->SwitchOffLight(8);
        }
        else if (args[0] == EXTRACTION)
            g_Script->SetMissionDeadline(EXTRACTION_LOSS_FAILURE_DELAY);
        else if (args[0] == 177)
        {
            // Losing vehicle 177 is one of the conditions for the pickup. Capping point 18 helps
            // bring about another, since the spawn that uses up the cap also marks the point as
            // low.
            s.flags |= F_VEHICLE177_LOST;
            CapPoint18();
        }
        return 1;
    case EVENT_FEATURE_DESTROYED:
        // Destroying one of the four takes the others with it. The Alive test ends the chain if
        // these kills raise the same event again.
        if (args[0] >= 114 && args[0] <= 117)
            for (HLOID feature : {117, 115, 116, 114})
                if (Alive(feature))
                    g_Script->UnitKill(feature, HLOID_NONE);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        ReachedWaypoint(args[0], args[1]);
        return 1;
    case EVENT_UNIT_WAYPOINTS_ENDED:
        PathEnded(args[0]);
        return 1;
    case EVENT_QUERY_DESIGNATE:
        CallAirStrike(reinterpret_cast<const EventQueryDesignateArgs*>(args)->sighted);
        return 1;
    case EVENT_SPAWN_POINT_SPAWNED:
        PointSpawned(args[0]);
        return 1;
    case EVENT_MISSION_COMPLETE:
        if (g_Script->IsDifficultyHard() || g_Script->IsDifficultyHardest())
            LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kHardAwards,
                                 int32_t(sizeof(kHardAwards) / sizeof(kHardAwards[0])));
        else
            LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                                 int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        if (args[0] == 180 && args[1] == 2)
            FollowPath(177, 79);
        return 1;
    case EVENT_CHARGE_PLACED:
    {
        const auto* placed = reinterpret_cast<const EventChargePlacedArgs*>(args);
        if (placed->isC4 && placed->position && g_Script->IsPointInRegion(placed->position, 0))
            s.flags |= F_CHARGE_IN_REGION0;
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
        args[2] = 1;
        return 1;
    case EVENT_QUERY_PLACE_CHARGE:
        args[1] = 1;
        return 1;
    case EVENT_QUERY_SWITCH_SOLDIER:
        args[0] = 1;
        return 1;
    case EVENT_QUERY_RADIO_COUNT:
        args[1] = 0;
        return 1;
    case 42:
    case 43:
        return 0;
    case EVENT_THREAT_TRACKED:
        // SpotterRemark guards itself with the flag. Unit 135 needs the extra test before the
        // call, because the call sets that flag and the hunt order must be given just once.
        if (args[0] == 18)
            SpotterRemark(18, F_UNIT18_SPOTTED, 3845);
        else if (args[0] == 135 && !(s.flags & F_UNIT135_SPOTTED))
        {
            SpotterRemark(135, F_UNIT135_SPOTTED, 246);
            g_Script->UnitSetStateFlag10(135, 0);
            g_Script->UnitHuntEnemy(135);
        }
        return 1;
    case EVENT_QUERY_SIGHTED_TARGET:
    {
        auto* query = reinterpret_cast<EventQuerySightedTargetArgs*>(args);
        query->answer = IsStrikeTarget(query->unit) ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_DESIGNATOR:
    {
        auto* query = reinterpret_cast<EventQueryDesignatorArgs*>(args);
        query->answer = IsStrikeTarget(query->sighted) ? 1 : 0;
        return 1;
    }
    case 70:
        g_Script->SetTimeOfDay(14.5f);
        g_Script->SetSpeedOfDay(0.0f);
        return 1;
    case EVENT_SPAWNED_UNIT:
        Spawned(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_ENABLED:
        // Doors and units tied to a spawn point react to its being enabled, whichever code did it.
        // Objective 4, for example, enables point 18, and doors 156 and 157 open from here.
        switch (args[0])
        {
        case 5:
            g_Script->DoorOpenAndHold(158);
            break;
        case 9:
            g_Script->DoorOpenAndHold(159);
            break;
        case 10:
            g_Script->UnitActivate(46);
            break;
        case 18:
            g_Script->DoorOpenAndHold(156);
            g_Script->DoorOpenAndHold(157);
            break;
        case 25:
            g_Script->UnitActivate(61);
            break;
        default:
            break;
        }
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        if (args[0] == 3)
        {
            if (!(s.flags & F_SPAWN28))
            {
                g_Script->EnableSpawnPoint(28);
                s.flags |= F_SPAWN28;
            }
            // Completing objective 3 meets the point 18 condition outright, whatever its count.
            s.flags |= F_POINT18_LOW;
        }
        else if (args[0] == 4)
        {
            // Closing later takes these two slots off again when it starts the last wave.
            g_Script->SetReservedSlots(2);
            g_Script->EnableSpawnPoint(POINT18);
            g_Script->DisableSpawnPoint(16, 1);
            g_Script->DisableSpawnPoint(9, 1);
            s.call2871Due = Now() + 30000;
            s.line3366Due = Now() + 5000;
            s.flags |= F_OBJECTIVE4;
        }
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
        args[0] = args[1] == 4 ? 1 : 0;
        return 1;
    // These events need no action in this mission but are still reported as handled.
    case EVENT_UNIT_KILLED:
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_UNIT_ARRIVED:
    case EVENT_UNIT_HEALED:
    case EVENT_SWITCH_CHANGED:
    case EVENT_RADIO_USED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
    case EVENT_EXPLOSIVE_DETONATED:
    case EVENT_OBJECT_HIT:
    case EVENT_UNIT_EMBARKED:
    case EVENT_UNIT_DISEMBARKED:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_OBJECTIVES_SCREEN:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_PLAY_STARTED:
    case EVENT_USE_ITEM_EQUIPPED:
    case EVENT_GAME_LOADED:
    case EVENT_SPAWN_POINT_DISABLED:
    case 89:
        return 1;
    default:
        return 0;
    }
}
