// Mission 4: the squad moves through a base watched by twenty-five sentries;
// an alerted sentry runs to the nearest alarm switch of its group and raises
// the alarm, which the player can switch off again at any alarm switch. The
// squad brings vehicle 105 through four checkpoints, and how often the alarm
// was raised decides the experience awarded at objective 5.

#include "LevelFrame.h"

#include <iterator>

namespace
{
// Everything a saved game keeps. Each field ending in Due holds a moment on the Now() clock, or 0
// when that timer is off, so clearing a timer means writing 0. The size is asserted below, so
// adding or removing a field changes the saved layout.
struct Tarvel04State
{
    int32_t reserved[2];
    // Both are started when a runner reaches the switch: switchWorkDue makes him work it, and the
    // later fallbackDue raises the alarm if no switch event has done so by then.
    int32_t switchWorkDue;
    int32_t fallbackDue;
    int32_t squadLineDue;
    int32_t sentry65LineDue;
    int32_t vehicleReminderDue;
    int32_t sentry65Lines;
    int32_t openingLineDue;
    // The one sentry now on his way to a switch, or HLOID_NONE. While it is set,
    // WatchForAlarmRunner picks nobody else.
    HLOID runner;
    // Index into kSentries of the next sentry to look at. It is used without a range check, so it
    // must stay within the table's 25 entries.
    int32_t cursor; // 0..24
    // The alarm waypoint the runner heads for, or -1. Its group decides which group RaiseAlarm
    // alerts, so it must be read before RaiseAlarm clears it.
    int32_t runnerWaypoint;
    int32_t explosives1;
    int32_t explosives2;
    // Counts raised alarms over the whole mission. ResetAlarm leaves it alone, because
    // AwardKillExperience picks its row by it.
    int32_t alarmCount;
    uint32_t flagsA;
    uint32_t flagsB;
    int32_t weapon167Due;
    int32_t weapon168Due;
};
LEVEL_SCRIPT_STATE(Tarvel04State);
static_assert(sizeof(Tarvel04State) == 76, "the mission's saved state is nineteen words");

// Most bits of flagsA mark something done once and are never cleared. The exceptions are A_ALARM
// and A_ALARM_LINE, which follow the alarm, the A_PAIR bits, which follow the door links, and the
// A_SWITCH bits, which start set and are cleared when their switch is used.
enum : uint32_t
{
    A_FIELD1_WARNED = 0x1,
    A_FIELD2_WARNED = 0x2,
    A_ALARM_LINE = 0x4,
    A_LINE2942 = 0x10,
    A_LINE1166 = 0x20,
    // First of four neighbouring bits; Checkpoints also uses 0x80, 0x100 and 0x200, which have no
    // names here, so they are not free for other uses.
    A_CHECKPOINT1 = 0x40,
    A_UNITS112 = 0x800,
    A_UNITS113_SENT = 0x1000,
    A_UNITS134 = 0x2000,
    A_OBJECTIVE8 = 0x8000,
    A_OBJECTIVE10 = 0x10000,
    A_PAIR102 = 0x20000,
    A_PAIR57 = 0x40000,
    A_PAIR159 = 0x80000,
    A_ALARM = 0x100000,
    A_SWITCH_85AA = 0x200000,
    A_SWITCH_85EA = 0x400000,
    A_SWITCH_F12A = 0x800000,
    A_EMPTY_VEHICLE_TEXT = 0x4000000,
    A_SENTRY65_RUN = 0x8000000,
    A_CHARGE_REGION47 = 0x10000000,
    A_CHARGE_REGION46 = 0x20000000,
    A_UNIT24_HUNTS = 0x80000000,
};
constexpr uint32_t B_UNIT28_HUNTS = 0x2;

constexpr HLOID LEADER = 0;
constexpr HLOID VEHICLE = 105;
// One past the real groups 0 to 3. UnitGroup and WaypointGroup return it for an unlisted number,
// including the waypoint -1.
constexpr int32_t NO_GROUP = 4;
// The time the players see their lost vehicle before the mission fails.
constexpr int32_t VEHICLE_LOSS_FAILURE_DELAY = 3000;

// The order in which sentries are looked at, one living and active sentry a frame. The length 25
// is repeated in WatchForAlarmRunner and in the bound of cursor.
const HLOID kSentries[25] = {14, 23, 24, 25, 26, 28, 64, 61, 53, 48, 63, 65, 46,
                             44, 43, 45, 40, 39, 41, 42, 38, 37, 35, 34, 36};
const int32_t kAlarmWaypoints[8] = {197, 198, 199, 200, 201, 202, 203, 252};
const uint32_t kAlarmSwitches[8] = {0xE7AF85F1u, 0xE7AF8547u, 0xE7AF859Cu, 0xE7AF851Cu,
                                    0xE7AF8571u, 0xAF85F1C7u, 0xAF85F171u, 0xAF85F1F1u};
// An alarm sound belongs to a destructible object: it plays only while that object still stands.
struct AlarmSound
{
    HLOID object;
    int32_t environment;
};
const AlarmSound kAlarmSounds[7] = {{141, 6},  {140, 7},  {139, 32}, {138, 33},
                                    {137, 34}, {136, 35}, {135, 36}};

// A switch that works once. Its bit stays set until then, so a loaded game can show the switch as
// used or unused.
struct OneWaySwitch
{
    uint32_t key;
    uint32_t bit;
};
const OneWaySwitch kOneWaySwitches[3] = {
    {0xE7AF85AAu, A_SWITCH_85AA}, {0xE7AF85EAu, A_SWITCH_85EA}, {0xAF85F12Au, A_SWITCH_F12A}};

// The units AlertGroup alerts, by group. They match UnitGroup except for unit 129, who is alerted
// with group 1 but is in no group there and so cannot become a runner.
const HLOID kGroup0[] = {64, 61, 53, 48, 63, 65, 14, 23};
const HLOID kGroup1[] = {46, 44, 43, 45, 129, 24};
const HLOID kGroup2[] = {25, 26, 40, 39, 41, 42, 38};
const HLOID kGroup3[] = {37, 35, 34, 36, 28};

// A unit paired with a number whose meaning depends on the table: a waypoint to run to, a waypoint
// to face, or in kCrews the id of the vehicle he boards.
struct Post
{
    HLOID unit;
    int32_t waypoint;
};
// Where each group's units run when the alarm is raised. Units who crew a vehicle are left out, as
// are 36, 43 and 44.
const Post kPosts0[] = {{64, 269}, {61, 267}, {53, 266}, {48, 263}, {63, 268}, {65, 290}};
const Post kPosts1[] = {{46, 262}, {45, 261}};
const Post kPosts2[] = {{40, 258}, {39, 257}, {41, 259}, {42, 260}, {38, 256}};
const Post kPosts3[] = {{37, 216}, {35, 254}, {34, 253}};
// The waypoint each unit turns towards once he is at his post. It need not be the one he ran to:
// unit 37 runs to 216 but faces 255.
const Post kFacings[] = {{34, 253}, {35, 254}, {37, 255}, {38, 256}, {39, 257}, {40, 258},
                         {41, 259}, {42, 260}, {45, 261}, {46, 262}, {48, 263}, {53, 266},
                         {61, 267}, {63, 268}, {64, 269}, {65, 290}};
// The second number is a vehicle here, not a waypoint: TakePost boards it and RaiseAlarm asks for
// its position. No unit is in both this table and kFacings.
const Post kCrews[] = {{14, 13}, {23, 173}, {24, 18}, {25, 174}, {26, 169}, {28, 29}};

// Two doors that open the way together. Row i of links holds the two route markers joined through
// doors[i], and bit records in flagsA whether the links are on.
struct DoorPair
{
    HLOID doors[2];
    int32_t links[2][2];
    uint32_t bit;
};
const DoorPair kDoorPairs[3] = {{{102, 103}, {{417, 416}, {414, 415}}, A_PAIR102},
                                {{57, 58}, {{470, 472}, {471, 473}}, A_PAIR57},
                                {{159, 158}, {{479, 481}, {480, 482}}, A_PAIR159}};

Tarvel04State s_state;
ScriptSoundBank* s_bank = nullptr;

const LevelAward kAwards[] = {{5, 0}, {10, 1}, {15, 2}};
constexpr int32_t PROMOTION_SWITCH = 50;
constexpr int32_t PROMOTION_MINIMUM = 25;

// The map's corners. Both sides are 39000 long (19127 + 19873 and 18661 + 20339), so the mapped
// area is square; the height is the same in both.
const float kMapMax[3] = {19127.0f, -1157.0f, 18661.0f};
const float kMapMin[3] = {-19873.0f, -1157.0f, -20339.0f};

// False for a timer that is off. The comparison is strict, so a timer set to 5000 first counts as
// due at 5001.
bool Due(int32_t time)
{
    return time != 0 && Now() > time;
}

// A unit who can be given a line now. Callers that find him busy leave their flag or timer as it
// is and so try again on a later frame.
bool Free(HLOID unit)
{
    return !g_Script->UnitIsDead(unit) && !g_Script->UnitIsSpeaking(unit);
}

bool Raised()
{
    return (s_state.flagsA & A_ALARM) != 0;
}

int32_t UnitGroup(HLOID unit)
{
    switch (unit)
    {
    case 14:
    case 23:
    case 48:
    case 53:
    case 61:
    case 63:
    case 64:
    case 65:
        return 0;
    case 24:
    case 43:
    case 44:
    case 45:
    case 46:
        return 1;
    case 25:
    case 26:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
        return 2;
    case 28:
    case 34:
    case 35:
    case 36:
    case 37:
        return 3;
    default:
        return NO_GROUP;
    }
}

int32_t WaypointGroup(int32_t waypoint)
{
    switch (waypoint)
    {
    case 197:
    case 198:
    case 199:
        return 0;
    case 200:
        return 1;
    case 201:
    case 202:
        return 2;
    case 203:
    case 252:
        return 3;
    default:
        return NO_GROUP;
    }
}

// Unlike a plain move order this reports whether a route was found, so a caller can avoid treating
// a unit who cannot get there as under way.
bool RouteTo(HLOID unit, int32_t waypoint)
{
    float point[3];
    g_Script->GetWaypointPosition(point, waypoint);
    return g_Script->GruntRouteToPoint(unit, point[0], point[1], point[2]) != 0;
}

// Puts all eight switches and the sounds in line with the alarm. SetSwitchOn takes the opposite of
// the alarm (0 while raised) and SetSwitchValue takes the alarm itself; SwitchChanged writes the
// same pairs for a single switch, so both places must agree.
void SetAlarmSwitches(bool on)
{
    for (uint32_t key : kAlarmSwitches)
        g_Script->SetSwitchOn(key, on ? 0 : 1);
    for (uint32_t key : kAlarmSwitches)
        g_Script->SetSwitchValue(key, on ? 1 : 0);
    for (const AlarmSound& sound : kAlarmSounds)
    {
        // Switching off silences every sound, but switching on skips those whose object has been
        // destroyed, so a wrecked one stays silent through later alarms and loads.
        if (!on)
            g_Script->DisableSoundEnvironment(sound.environment);
        else if (!g_Script->UnitIsDead(sound.object))
            g_Script->EnableSoundEnvironment(sound.environment);
    }
}

// Routes through walls 165 and 166 are open only once the wall is destroyed. It works from the
// walls themselves and not from a flag, so it can be run again at any time, as setup, loading and
// a wall's destruction do.
void UpdateWallLinks()
{
    const bool wall165 = g_Script->UnitIsDead(165) != 0;
    SetRouteLink(wall165, 537, 535);
    SetRouteLink(wall165, 538, 536);
    const bool wall166 = g_Script->UnitIsDead(166) != 0;
    SetRouteLink(wall166, 539, 541);
    SetRouteLink(wall166, 540, 457);
}

// Links and bit change together here, because EVENT_GAME_LOADED rebuilds the links from the bit
// alone.
void SetDoorPairLinks(const DoorPair& pair, bool on)
{
    for (const auto& link : pair.links)
        SetRouteLink(on, link[0], link[1]);
    if (on)
        s_state.flagsA |= pair.bit;
    else
        s_state.flagsA &= ~pair.bit;
}

const DoorPair* PairOf(HLOID door)
{
    for (const DoorPair& pair : kDoorPairs)
        if (pair.doors[0] == door || pair.doors[1] == door)
            return &pair;
    return nullptr;
}

// Does nothing until LaterRows has activated the unit and set A_UNITS134. LaterRows calls it again
// itself if the alarm is already up at that moment.
void SendUnit134()
{
    if (!(s_state.flagsA & A_UNITS134))
        return;
    g_Script->UnitSetWaypointPath(134, 229);
    g_Script->UnitSetBehaviour(134, 0);
}

// Leaves the unit ignoring distractions for the run; UnitArrived lifts that and makes him kneel.
void SendUnit111()
{
    if (g_Script->UnitIsActive(111) != 1)
        return;
    g_Script->UnitIgnoreDistractions(111, 1);
    RouteToWaypoint(111, 237);
    g_Script->GruntModeRun(111);
    g_Script->UnitSetStateFlag8(111);
    g_Script->GruntSetAlertnessLevel(111, 3);
}

// Sends both towards 112. UnitArrived has them board it, and EVENT_UNIT_EMBARKED undoes the
// ignored distractions and state flag 8 set here. A unit without a route keeps his normal
// behaviour.
void SendUnits113And114()
{
    for (const Post& p : {Post{113, 248}, Post{114, 249}})
        if (RouteTo(p.unit, p.waypoint))
        {
            g_Script->GruntModeRun(p.unit);
            g_Script->UnitIgnoreDistractions(p.unit, 1);
            g_Script->UnitSetStateFlag8(p.unit);
        }
}

template <size_t N> void AlertList(const HLOID (&units)[N])
{
    for (HLOID unit : units)
        g_Script->UnitSetCurrentAlertness(unit, 3);
}

// Raises alertness only, not the alarm. Level 3 is one of the two levels WatchForAlarmRunner looks
// for, so an alert given in quiet, as by an explosion, can lead to a runner.
void AlertGroup(int32_t group)
{
    switch (group)
    {
    case 0:
        AlertList(kGroup0);
        break;
    case 1:
        AlertList(kGroup1);
        break;
    case 2:
        SendUnit134();
        SendUnit111();
        AlertList(kGroup2);
        break;
    case 3:
        AlertList(kGroup3);
        // Units 113 and 114 may not be activated yet. The bit below is set all the same, and
        // LaterRows sends them without testing it if the alarm is up when it activates them.
        if ((s_state.flagsA & A_UNITS112) && !(s_state.flagsA & A_UNITS113_SENT))
            SendUnits113And114();
        s_state.flagsA |= A_UNITS113_SENT;
        break;
    default:
        break;
    }
}

// A unit already fighting somebody is left to it. State flag 10, which TakePost sets on a kneeling
// unit, is cleared before he is told to move.
void SendToPost(const Post& post)
{
    if (g_Script->UnitHasTrackedThreat(post.unit))
        return;
    g_Script->UnitSetStateFlag10(post.unit, 0);
    RouteToWaypoint(post.unit, post.waypoint);
    g_Script->GruntModeRun(post.unit);
}

template <size_t N> void SendPosts(const Post (&posts)[N])
{
    for (const Post& post : posts)
        SendToPost(post);
}

void SendGroupToPosts(int32_t group)
{
    switch (group)
    {
    case 0:
        SendPosts(kPosts0);
        break;
    case 1:
        SendPosts(kPosts1);
        break;
    case 2:
        SendPosts(kPosts2);
        break;
    case 3:
        SendPosts(kPosts3);
        break;
    default:
        break;
    }
}

// Group 0 has two spawn points, 0 and 1; the others have one each, numbered one above the group,
// so group 3 enables point 4. Enabling 0, 1 or 4 also brings up an objective through
// EVENT_SPAWN_POINT_ENABLED.
void EnableGroupSpawns(int32_t group)
{
    switch (group)
    {
    case 0:
        g_Script->EnableSpawnPoint(0);
        g_Script->EnableSpawnPoint(1);
        break;
    case 1:
    case 2:
    case 3:
        g_Script->EnableSpawnPoint(group + 1);
        break;
    default:
        break;
    }
}

// Returns the first entry for the unit, or null if the table has none; callers use the null to
// tell whether the table applies to him.
const Post* Find(const Post* begin, const Post* end, HLOID unit)
{
    for (const Post* p = begin; p != end; ++p)
        if (p->unit == unit)
            return p;
    return nullptr;
}

// Called when a unit arrives while the alarm is up. A crewman boards his vehicle; another listed
// unit turns to his facing, drops his path and kneels. A unit in neither table is left as he is.
void TakePost(HLOID unit)
{
    if (const Post* crew = Find(std::begin(kCrews), std::end(kCrews), unit))
    {
        g_Script->GruntEmbarkVehicle(unit, crew->waypoint);
        return;
    }
    if (const Post* facing = Find(std::begin(kFacings), std::end(kFacings), unit))
    {
        g_Script->UnitSetRotation(unit, facing->waypoint);
        g_Script->UnitSetWaypointPath(unit, -1);
        g_Script->GruntModeKneel(unit);
        g_Script->UnitSetBehaviour(unit, 7);
        g_Script->UnitSetStateFlag10(unit, 1);
    }
}

// Only switches of the unit's own group count. Returns -1 for a unit without a group or when no
// such waypoint is nearer than 100000.
int32_t NearestAlarmWaypoint(HLOID unit)
{
    const int32_t group = UnitGroup(unit);
    if (group == NO_GROUP)
        return -1;
    int32_t best = -1;
    float bestDistance = 100000.0f;
    for (int32_t waypoint : kAlarmWaypoints)
    {
        if (WaypointGroup(waypoint) != group)
            continue;
        const float d = g_Script->UnitDistanceToWaypoint(unit, waypoint);
        // Within 500 the first match in table order wins, even if a later one is closer: a group 0
        // sentry 480 from waypoint 197 and 100 from 198 gets 197.
        if (d < 500.0f)
            return waypoint;
        if (d < bestDistance)
        {
            bestDistance = d;
            best = waypoint;
        }
    }
    return best;
}

// Returns true only when the unit is on his way, and the caller records him as runner only then.
// The shout comes before the route is tried, so it can be heard even if no route is found.
bool SendRunnerToAlarm(HLOID unit, int32_t waypoint)
{
    if (Raised() || !Alive(unit))
        return false;
    g_Script->GruntSpeak(unit, 3, 1, nullptr, 0);
    g_Script->UnitSetStateFlag10(unit, 0);
    if (!RouteTo(unit, waypoint))
        return false;
    g_Script->GruntModeRun(unit);
    // Keeps him from being drawn off before he reaches the switch; RunnerReachedAlarm undoes both
    // calls, and RaiseAlarm lets him notice distractions again if the alarm comes first.
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->UnitSetStateFlag8(unit);
    return true;
}

// Reached from UnitArrived for an ordinary runner and from waypoint 289 for unit 65. The unit's
// distractions are restored in any case; the rest happens only once per run.
void RunnerReachedAlarm(HLOID unit)
{
    Tarvel04State& s = s_state;
    g_Script->UnitIgnoreDistractions(unit, 0);
    g_Script->UnitClearStateFlag8(unit);
    // A running fallback timer means the arrival was already handled. Without this test a second
    // arrival event would push both timers back.
    if (s.fallbackDue != 0 || s.runner == HLOID_NONE)
        return;
    g_Script->UnitSetBehaviour(s.runner, 1);
    g_Script->GruntPlaceNearWaypoint(s.runner, s.runnerWaypoint, 100.0f);
    s.switchWorkDue = Now() + 1000;
    // The runner works the switch at 1000 and the alarm follows by itself at 2500, unless the
    // switch event raises it in between, in which case RaiseAlarm clears both timers.
    s.fallbackDue = Now() + 2500;
}

// The single way into the raised state, used by the switch event, the fallback timer and a debug
// key. A call while the alarm is already up changes nothing, so alarmCount counts each alarm once.
void RaiseAlarm(int32_t group)
{
    Tarvel04State& s = s_state;
    if (Raised())
        return;
    ++s.alarmCount;
    // A timer that is already running is kept. The first shot comes after 1000; WeaponTimers sets
    // the longer gaps that follow.
    if (group == 0 && s.weapon167Due == 0)
        s.weapon167Due = Now() + 1000;
    if (group == 2 && s.weapon168Due == 0)
        s.weapon168Due = Now() + 1000;
    // An alarm raised with no runner (a switch worked by another hand) sends nobody back.
    if (s.runner != HLOID_NONE)
    {
        g_Script->UnitIgnoreDistractions(s.runner, 0);
        if (const Post* crew = Find(std::begin(kCrews), std::end(kCrews), s.runner))
        {
            // A crewman who left his vehicle to run is sent back to it. When he arrives the alarm
            // is up, so TakePost has him board it. This must come before the runner is cleared
            // below.
            const ScriptVector3 p = g_Script->UnitGetPosition(crew->waypoint);
            g_Script->GruntRouteToPoint(s.runner, p.x, p.y, p.z);
        }
    }
    // From here Raised() is true, so units arriving at the posts assigned below go to TakePost.
    s.flagsA |= A_ALARM;
    s.runner = HLOID_NONE;
    s.runnerWaypoint = -1;
    s.switchWorkDue = 0;
    s.fallbackDue = 0;
    g_Script->ShowScreenText(int32_t(0xD451C58D), 5000);
    SetAlarmSwitches(true);
    if (!g_Script->UnitIsDead(LEADER))
        g_Script->UnitSay(LEADER, 2804, s_bank, nullptr);
    s.flagsA |= A_ALARM_LINE;
    // Due between about 45000 and 90000 after the alarm, and spoken only while it is still up.
    s.squadLineDue = Now() + 45000 + g_Script->GetRandom(45000);
    AlertGroup(group);
    EnableGroupSpawns(group);
    SendGroupToPosts(group);
}

// Undoes the alarm's flags, timers and sounds but sends nobody home and leaves alarmCount as it
// was. squadLineDue can stay, since only AlarmRaisedRows reads it and the next RaiseAlarm sets it
// anew.
void ResetAlarm()
{
    Tarvel04State& s = s_state;
    s.flagsA &= ~(A_ALARM | A_ALARM_LINE);
    s.weapon167Due = 0;
    s.weapon168Due = 0;
    s.switchWorkDue = 0;
    s.fallbackDue = 0;
    s.runner = HLOID_NONE;
    s.runnerWaypoint = -1;
    // Starts the search for a runner at a random place in kSentries, so the same sentry is not
    // always the first to be considered.
    s.cursor = g_Script->GetRandom(24);
    SetAlarmSwitches(false);
}

// Rows go by the number of alarms, with four or more sharing the last row of zeros; columns go by
// rank in kills. With one alarm and kills of 5, 9, 9 and 2 for units 0, 12, 11 and 10, unit 12
// gets 18, 11 gets 16, 0 gets 14 and 10 gets 12.
void AwardKillExperience()
{
    static const int32_t kRows[5][4] = {
        {24, 22, 20, 18}, {18, 16, 14, 12}, {12, 10, 8, 6}, {6, 4, 2, 0}, {0, 0, 0, 0}};
    const int32_t row = s_state.alarmCount < 4 ? (s_state.alarmCount < 0 ? 0 : s_state.alarmCount) : 4;
    const HLOID squad[4] = {0, 12, 11, 10};
    int32_t kills[4];
    bool ranked[4] = {};
    for (int32_t i = 0; i < 4; ++i)
        kills[i] = g_Script->GruntGetKillCount(squad[i]);
    for (int32_t k = 0; k < 4; ++k)
    {
        int32_t best = -1;
        // Picks the highest count not yet ranked. The comparison is strict, so on a tie the unit
        // earlier in squad goes first, and a negative count is never ranked.
        for (int32_t i = 0; i < 4; ++i)
            if (!ranked[i] && kills[i] >= 0 && (best < 0 || kills[i] > kills[best]))
                best = i;
        if (best < 0)
            break;
        ranked[best] = true;
        g_Script->GruntAddExperiencePoints(squad[best], kRows[row][k]);
    }
}

// Each squad member has his own wording of the warning; a unit not in the list stays silent.
void SquadWarningLine(HLOID unit)
{
    const struct
    {
        HLOID unit;
        int32_t line;
    } lines[] = {{0, 2788}, {10, 1027}, {11, 3956}, {12, 2180}};
    for (const auto& l : lines)
        if (l.unit == unit)
            g_Script->UnitSay(unit, l.line, s_bank, nullptr);
}

// Looks at one sentry a frame and, if he is alerted and sees no threat, makes him the runner. The
// cursor moves on afterwards, so over successive frames everyone gets a turn.
void WatchForAlarmRunner()
{
    Tarvel04State& s = s_state;
    if (s.runner != HLOID_NONE)
        return;
    HLOID unit = HLOID_NONE;
    // Skips dead and inactive sentries. The limit of 25 steps covers the whole table once, so the
    // loop ends even when nobody is left.
    for (int32_t steps = 0; steps < 25; ++steps)
    {
        const HLOID candidate = kSentries[s.cursor];
        if (g_Script->UnitGetActiveFlag(candidate) && Alive(candidate))
        {
            unit = candidate;
            break;
        }
        s.cursor = (s.cursor + 1) % 25;
    }
    if (unit == HLOID_NONE)
        return;
    const int32_t alertness = g_Script->GruntGetAlertnessLevel(unit);
    const bool alerted = alertness == 3 || alertness == 4;
    // Unit 65's first run is special: he goes even with a threat in sight, along a fixed path to
    // the switch at 199. Once A_SENTRY65_RUN is set he is not chosen again.
    const bool sentry65Run = unit == 65 && !(s.flagsA & A_SENTRY65_RUN);
    if (alerted && (!g_Script->UnitHasTrackedThreat(unit) || sentry65Run))
    {
        if (unit == 65)
        {
            if (sentry65Run)
            {
                s.sentry65LineDue = Now() + 1000;
                s.flagsA |= A_SENTRY65_RUN;
                s.runnerWaypoint = 199;
                s.runner = 65;
                g_Script->GruntModeRun(65);
                g_Script->UnitIgnoreDistractions(65, 1);
                g_Script->UnitSetStateFlag8(65);
                // He follows path 277 and not a route from SendRunnerToAlarm, so his arrival is
                // noticed by waypoint 289 in EVENT_UNIT_REACHED_WAYPOINT.
                g_Script->UnitSetWaypointPath(65, 277);
                g_Script->UnitSetBehaviour(65, 0);
            }
        }
        else if (unit != 37 || (s.flagsA & A_PAIR102))
        {
            if ((unit == 14 || unit == 24 || unit == 25 || unit == 26 || unit == 28 || unit == 43 ||
                 unit == 44) &&
                g_Script->GruntIsInVehicle(unit, -1) == 1)
                g_Script->GruntDisembarkVehicle(unit, 0);
            // A unit still in his vehicle after the order to leave is passed over now and
            // considered again when the cursor comes back to him.
            if (!g_Script->GruntIsInVehicle(unit, -1))
            {
                s.runnerWaypoint = NearestAlarmWaypoint(unit);
                if (s.runnerWaypoint != -1 && SendRunnerToAlarm(unit, s.runnerWaypoint))
                {
                    s.runner = unit;
                    return;
                }
            }
        }
    }
    s.cursor = (s.cursor + 1) % 25;
}

// Weapon 167 goes first: 168 is looked at only while 167's timer is off. If both are running, 168
// waits until objective 1 is no longer active and 167's timer has been cleared.
void WeaponTimers()
{
    Tarvel04State& s = s_state;
    if (Due(s.weapon167Due))
    {
        if (g_Script->IsObjectiveActive(1))
        {
            // The next shot follows after 180000 plus a random part of up to about 120000.
            s.weapon167Due = Now() + 180000 + g_Script->GetRandom(120000);
            g_Script->WeaponFire(167);
        }
        else
            s.weapon167Due = 0;
    }
    else if (s.weapon167Due == 0 && Due(s.weapon168Due))
    {
        // Weapon 168 keeps its timer as weapon 167 does: cleared once its objective is over.
        if (g_Script->IsObjectiveActive(2))
        {
            s.weapon168Due = Now() + 180000 + g_Script->GetRandom(120000);
            g_Script->WeaponFire(168);
        }
        else
            s.weapon168Due = 0;
    }
}

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(2))
        ResetAlarm();
    if (g_Script->IsKeyPressed(3))
        RaiseAlarm(0);
    if (g_Script->IsKeyPressed(4))
        g_Script->UnitSetPositionRotation(LEADER, 34);
    if (g_Script->IsKeyPressed(5))
        g_Script->UnitSetPositionRotation(LEADER, 135);
}

// A unit in a vehicle has to be told to leave it before he is told to hunt.
void SendHunter(HLOID unit)
{
    if (g_Script->GruntIsInVehicle(unit, -1) == 1)
        g_Script->GruntDisembarkVehicle(unit, 0);
    g_Script->UnitHuntEnemy(unit);
}

// Runs each frame while the alarm is up. The two hunts are one-time for the mission, since
// ResetAlarm does not clear their bits.
void AlarmRaisedRows()
{
    Tarvel04State& s = s_state;
    // Once per alarm: RaiseAlarm sets the bit, and the leader's line waits until he has finished
    // speaking and has a threat in view.
    if ((s.flagsA & A_ALARM_LINE) && !g_Script->UnitIsSpeaking(LEADER) &&
        g_Script->UnitHasTrackedThreat(LEADER) == 1)
    {
        g_Script->UnitSay(LEADER, 28, s_bank, nullptr);
        s.flagsA &= ~A_ALARM_LINE;
    }
    // Needs at least one of the other three alive to talk to; otherwise the timer stays due and
    // nothing is said.
    if (Due(s.squadLineDue) && Free(LEADER) &&
        (!g_Script->UnitIsDead(12) || !g_Script->UnitIsDead(11) || !g_Script->UnitIsDead(10)))
    {
        g_Script->UnitSay(LEADER, 3373, s_bank, nullptr);
        s.squadLineDue = 0;
    }
    if (!(s.flagsA & A_UNIT24_HUNTS) && g_Script->IsInRegion(29))
    {
        SendHunter(24);
        s.flagsA |= A_UNIT24_HUNTS;
    }
    if (!(s.flagsB & B_UNIT28_HUNTS) && g_Script->IsInRegion(31))
    {
        SendHunter(28);
        if (!g_Script->UnitIsDead(37))
        {
            g_Script->UnitSetStateFlag10(37, 0);
            g_Script->UnitHuntEnemy(37);
        }
        s.flagsB |= B_UNIT28_HUNTS;
    }
}

// Runs each frame while the alarm is down: finds a runner, then steps through the two timers his
// arrival started.
void QuietRows()
{
    Tarvel04State& s = s_state;
    WatchForAlarmRunner();
    if (Due(s.switchWorkDue))
    {
        if (s.runner != HLOID_NONE)
            g_Script->GruntSetAction(s.runner, 4);
        s.switchWorkDue = 0;
    }
    if (Due(s.fallbackDue))
    {
        s.switchWorkDue = 0;
        s.fallbackDue = 0;
        // If no alarm waypoint is recorded this yields NO_GROUP and the alarm is not raised.
        const int32_t group = WaypointGroup(s.runnerWaypoint);
        if (group != NO_GROUP)
            RaiseAlarm(group);
    }
}

// Takes the checkpoints strictly in order. With 0x40 set and 0x80 clear, only regions 28 and 25
// are tested, and the last two wait.
void Checkpoints()
{
    static const struct
    {
        uint32_t bit;
        int32_t vehicleRegion;
        int32_t squadRegion;
        bool needsObjective1;
    } kCheckpoints[] = {
        {0x40, 27, 26, true}, {0x80, 28, 25, true}, {0x100, 30, 29, false}, {0x200, 32, 31, false}};
    for (const auto& c : kCheckpoints)
    {
        if (s_state.flagsA & c.bit)
            continue;
        if (g_Script->UnitIsInRegion(VEHICLE, c.vehicleRegion))
            s_state.flagsA |= c.bit;
        else if (Free(LEADER) && g_Script->UnitIsInRegion(LEADER, c.squadRegion) &&
                 (!c.needsObjective1 || g_Script->IsObjectiveCompleted(1)))
        {
            g_Script->UnitSay(LEADER, 3499, s_bank, nullptr);
            s_state.flagsA |= c.bit;
        }
        return; // one checkpoint a frame
    }
}

void LaterRows()
{
    Tarvel04State& s = s_state;
    // No warning is given once the count of explosives in the field is used up, and each field is
    // warned about once.
    if (!(s.flagsA & A_FIELD1_WARNED) && s.explosives1 > 0)
    {
        const HLOID unit = g_Script->FindPlayerUnitInRegion(17);
        if (unit != HLOID_NONE && Free(unit))
        {
            SquadWarningLine(unit);
            s.flagsA |= A_FIELD1_WARNED;
        }
    }
    if (!(s.flagsA & A_FIELD2_WARNED) && s.explosives2 > 0)
    {
        const HLOID unit = g_Script->FindPlayerUnitInRegion(18);
        if (unit != HLOID_NONE)
        {
            SquadWarningLine(unit);
            s.flagsA |= A_FIELD2_WARNED;
        }
    }
    Checkpoints();
    // The bit is set even when the vehicle is already there and nothing is said, so driving away
    // later does not bring the line up.
    if (!(s.flagsA & A_LINE2942) && Free(LEADER) && g_Script->IsInRegion(22))
    {
        if (!g_Script->UnitIsInRegion(VEHICLE, 22))
            g_Script->UnitSay(LEADER, 2942, s_bank, nullptr);
        s.flagsA |= A_LINE2942;
    }
    else if (!(s.flagsA & A_LINE1166) && Free(LEADER) && g_Script->IsInRegion(21))
    {
        g_Script->UnitSay(LEADER, 1166, s_bank, nullptr);
        s.flagsA |= A_LINE1166;
    }
    if (!(s.flagsA & A_UNITS112) && (g_Script->IsInRegion(37) || g_Script->IsInRegion(36) ||
                                     g_Script->IsInRegion(35) || g_Script->IsInRegion(34)))
    {
        for (HLOID unit : {112, 114, 113})
            g_Script->UnitActivate(unit);
        s.flagsA |= A_UNITS112;
        // The alarm may have been raised before these units were activated, when AlertGroup could
        // not send them, so they are sent here.
        if (Raised())
        {
            SendUnits113And114();
            s.flagsA |= A_UNITS113_SENT;
        }
    }
    if (!(s.flagsA & A_UNITS134) &&
        (g_Script->IsInRegion(38) || g_Script->IsInRegion(39) || g_Script->IsInRegion(40)))
    {
        g_Script->UnitActivate(134);
        g_Script->UnitActivate(110);
        s.flagsA |= A_UNITS134;
        if (Raised())
            SendUnit134();
    }
    if (g_Script->IsObjectiveCompleted(2) && g_Script->IsPlayerInRegion(0) &&
        !g_Script->UnitIsInRegion(VEHICLE, 0))
    {
        // The first frame only starts a wait of 5000. The timer is never cleared, so after that
        // the message is shown on each frame in which the conditions hold.
        if (s.vehicleReminderDue == 0)
            s.vehicleReminderDue = Now() + 5000;
        else if (Due(s.vehicleReminderDue))
            g_Script->ShowMessage(int32_t(0x98E2E149));
    }
}

// Handles a change to an alarm switch according to the side of the soldier who made it. Side 0 can
// only end an alarm and others can only raise one; a change that does neither is written back.
void SwitchChanged(uint32_t key, HLOID soldier)
{
    Tarvel04State& s = s_state;
    for (uint32_t alarm : kAlarmSwitches)
    {
        if (alarm != key)
            continue;
        if (g_Script->UnitGetSide(soldier) == 0)
        {
            if (Raised())
                ResetAlarm();
            else
            {
                // No alarm to end: the switch gets the idle pair of values again, as
                // SetAlarmSwitches(false) gives it.
                g_Script->SetSwitchOn(key, 1);
                g_Script->SetSwitchValue(key, 0);
            }
        }
        else if (!Raised())
        {
            // The group comes from the runner's waypoint and not from the key, so with no waypoint
            // recorded nothing is raised.
            const int32_t group = WaypointGroup(s.runnerWaypoint);
            if (group != NO_GROUP)
                RaiseAlarm(group);
        }
        else
        {
            g_Script->SetSwitchOn(key, 0);
            g_Script->SetSwitchValue(key, 1);
        }
        return;
    }
    for (const OneWaySwitch& sw : kOneWaySwitches)
        if (sw.key == key)
        {
            g_Script->SetSwitchValue(key, 0);
            // The cleared bit makes EVENT_GAME_LOADED give the switch the value 0 again.
            s.flagsA &= ~sw.bit;
        }
}

void DoorState(HLOID door, int32_t state)
{
    const DoorPair* pair = PairOf(door);
    if (!pair)
        return;
    if (pair->bit == A_PAIR57 && state == 0)
        s_state.flagsA |= A_LINE2942;
    if (state != 2)
        return;
    g_Script->DoorSetFlags(door, 16, 8);
    // Either door reaching state 2 turns on the links of both. The test avoids setting them again
    // for the second door.
    if (!(s_state.flagsA & pair->bit))
        SetDoorPairLinks(*pair, true);
    // Doors 158 and 159 also draw out four units of group 3, whether or not the alarm is up.
    if (pair->bit == A_PAIR159)
        for (HLOID unit : {37, 35, 34, 36})
        {
            g_Script->UnitSetStateFlag10(unit, 0);
            g_Script->UnitHuntEnemy(unit);
        }
}

void ObjectiveCompleted(int32_t objective)
{
    Tarvel04State& s = s_state;
    switch (objective)
    {
    case 1:
        g_Script->DisableSpawnPoint(0, 1);
        g_Script->DisableSpawnPoint(1, 1);
        break;
    case 2:
    case 4:
        g_Script->ActivateObjective(3);
        break;
    case 5:
        AwardKillExperience();
        break;
    case 7:
        // Objective 8 normally appears when spawn point 0 or 1 is enabled. If that never happened
        // it is given and completed at once here, with 10 experience points for each squad member.
        if (!(s.flagsA & A_OBJECTIVE8))
        {
            g_Script->ActivateObjective(8);
            g_Script->CompleteObjective(8);
            g_Script->DisableSpawnPoint(0, 1);
            g_Script->DisableSpawnPoint(1, 1);
            for (HLOID unit : {0, 12, 11, 10})
                g_Script->GruntAddExperiencePoints(unit, 10);
        }
        break;
    case 9:
        // The same for objective 10 and spawn point 4, without the extra points.
        if (!(s.flagsA & A_OBJECTIVE10))
        {
            g_Script->ActivateObjective(10);
            g_Script->CompleteObjective(10);
            g_Script->DisableSpawnPoint(4, 1);
        }
        break;
    default:
        break;
    }
}

// The units with a fixed errand come first. For the rest the alarm decides: while it is up an
// arrival means a post, and while it is down only the current runner matters.
void UnitArrived(HLOID unit)
{
    switch (unit)
    {
    case 108:
        g_Script->GruntEmbarkVehicle(108, 172);
        g_Script->UnitIgnoreDistractions(108, 0);
        break;
    case 111:
        g_Script->UnitIgnoreDistractions(111, 0);
        g_Script->GruntModeKneel(111);
        break;
    case 113:
    case 114:
        g_Script->GruntEmbarkVehicleSeat(unit, 112, 1);
        break;
    default:
        if (Raised())
            TakePost(unit);
        else if (unit == s_state.runner)
            RunnerReachedAlarm(unit);
        break;
    }
}

// Sorts an explosion by the explosive's id first: the two fields count down and alert their group
// while it is quiet. Other explosives matter only by place, in region 47 or 46, where they bring
// down wall 165 or 166.
void Detonated(HLOID explosive, const float* position)
{
    Tarvel04State& s = s_state;
    if ((explosive >= 67 && explosive <= 76) || (explosive >= 78 && explosive <= 84))
    {
        --s.explosives1;
        if (!Raised())
            AlertGroup(0);
    }
    else if ((explosive >= 91 && explosive <= 98) || explosive == 100 || explosive == 101)
    {
        --s.explosives2;
        if (!Raised())
            AlertGroup(1);
    }
    else if (position && g_Script->IsPointInRegion(position, 47))
        g_Script->UnitKill(165, HLOID_NONE);
    else if (position && g_Script->IsPointInRegion(position, 46))
        g_Script->UnitKill(166, HLOID_NONE);
}
} // namespace

// The frame is given the address and size of s_state, so anything that has to survive saving
// belongs in that struct. s_bank lies outside it.
const LevelDescription g_LevelDescription = {1, 3, &s_state, int32_t(sizeof(Tarvel04State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel04State;
// The limits follow from the code: cursor must index kSentries, and the counts start at 16 and 10.
// The first field has seventeen ids, 67 to 76 and 78 to 84, so its count can end at -1 when all
// have gone off; the second has ten and ends at 0.
const StateBound kStateBounds[] = {
    STATE_BOUND_TIME(S, switchWorkDue),          STATE_BOUND_TIME(S, fallbackDue),
    STATE_BOUND_TIME(S, squadLineDue),           STATE_BOUND_TIME(S, sentry65LineDue),
    STATE_BOUND_TIME(S, vehicleReminderDue),     STATE_BOUND_NUMBER(S, sentry65Lines, 0, 10000),
    STATE_BOUND_TIME(S, openingLineDue),         STATE_BOUND_ID(S, runner),
    STATE_BOUND_NUMBER(S, cursor, 0, 24),        STATE_BOUND_ID(S, runnerWaypoint),
    STATE_BOUND_NUMBER(S, explosives1, -1, 16),  STATE_BOUND_NUMBER(S, explosives2, 0, 10),
    STATE_BOUND_NUMBER(S, alarmCount, 0, 10000), STATE_BOUND_TIME(S, weapon167Due),
    STATE_BOUND_TIME(S, weapon168Due),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadGoatAnims();
    // The spoken lines of this script take their sound from this bank, so it has to be loaded
    // before the first of them.
    s_bank = g_Script->LoadSoundBank("Tarvel04.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel04.dll"), LevelEntryKey("Tarvel05.dll"));
    g_Script->SetExperienceCap(60);
    g_Script->LoadStringTable("M04Strs.loc");
    g_Script->LoadEnvironment("Tarvel04.env");
    g_Script->LoadWorldImage("GWTarvel4.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

// Sets only the values that do not start at zero. Zero already suits the rest: timers off, no
// alarms counted, and the cursor on the first sentry.
void LevelInitStartValues()
{
    Tarvel04State& s = s_state;
    s.runner = HLOID_NONE;
    s.runnerWaypoint = -1;
    s.explosives1 = 16;
    s.explosives2 = 10;
    s.flagsA = A_SWITCH_85AA | A_SWITCH_85EA | A_SWITCH_F12A;
    if (g_Script->ReturnOne599(0) < 2)
        g_Script->SetRendererValues(0.0f, 1.0f, 0.35f);
}

// Squad levels are raised before SetEnemyExperienceFromSquad runs, so the raise is in place when
// the enemy's level is set from them.
void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : {0, 12, 11, 10})
            g_Script->GruntRaiseExperienceLevel(unit, 4);
    SetEnemyExperienceFromSquad();
    LevelSetupWorld();
}

// Prepares the world for both a fresh start and a restored game. What depends on the state is set
// here only for a fresh start; for a restored one EVENT_GAME_LOADED does it from the saved flags.
void LevelSetupWorld()
{
    for (const DoorPair& pair : kDoorPairs)
        for (HLOID door : pair.doors)
            g_Script->DoorRelease(door);
    for (const DoorPair& pair : kDoorPairs)
        for (int32_t i = 0; i < 2; ++i)
            g_Script->DoorAddRouterLinks(pair.doors[i], pair.links[i][0], pair.links[i][1], 1);
    if (LevelIsRestoring())
        g_Script->SetMasterVolume(1.0f);
    else
    {
        for (const DoorPair& pair : kDoorPairs)
            SetDoorPairLinks(pair, false);
        s_state.openingLineDue = Now() + 1000;
        SetAlarmSwitches(false);
    }
    UpdateWallLinks();
    // The general ban comes first, then the exception for the squad's vehicle; the other way round
    // the vehicle would be barred too.
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->VehicleSetEnterable(VEHICLE, 1);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    g_Script->GruntModeKneel(129);
}

// Empty because EVENT_GAME_LOADED brings links, switches and sounds in line with the loaded state.
void LevelAfterStateLoaded() {}

// The work of one frame. Exactly one of AlarmRaisedRows and QuietRows runs, chosen after the
// timers above, and the rows of LaterRows run in either case.
void LevelFrameLogic()
{
    Tarvel04State& s = s_state;
    DebugKeys();
    WeaponTimers();
    // The hint shows while the player stands by a wall that is intact and has had no C4 placed at
    // it. EVENT_CHARGE_PLACED sets the bit that ends it.
    if (!(s.flagsA & A_CHARGE_REGION47) && Alive(165) && g_Script->IsPlayerInRegion(47))
        g_Script->ShowMessage(0x13C1CB3B);
    else if (!(s.flagsA & A_CHARGE_REGION46) && Alive(166) && g_Script->IsPlayerInRegion(46))
        g_Script->ShowMessage(0x13C1CB3B);
    if (Due(s.openingLineDue))
    {
        g_Script->UnitSay3D(LEADER, 2953, s_bank, 1000.0f, nullptr);
        s.openingLineDue = 0;
    }
    if (Due(s.sentry65LineDue) && Free(65))
    {
        g_Script->UnitSetCurrentAlertness(65, 4);
        g_Script->GruntSpeak(65, 3, 1, nullptr, 0);
        // Unit 65 shouts again after 2000 plus a random part. The third shout alerts group 0 and
        // stops the timer, so even if he never reaches the switch the others are warned.
        s.sentry65LineDue = Now() + 2000 + g_Script->GetRandom(4000);
        if (++s.sentry65Lines >= 3)
        {
            AlertGroup(0);
            s.sentry65LineDue = 0;
        }
    }
    if (Raised())
        AlarmRaisedRows();
    else
        QuietRows();
    LaterRows();
}

// Returns 1 for events the script knows, including those it ignores, and 0 for 42, 43 and unknown
// codes. The meaning of args depends on the code; some cases read it through a struct.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    Tarvel04State& s = s_state;
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        if (args[0] == 107)
            g_Script->EnableSpawnPoint(5);
        else if (args[0] == 65)
            s.sentry65LineDue = 0;
        // Frees the place for another runner and drops the timers, so a switch he had reached but
        // not yet worked raises no alarm. This is separate from the chain above because unit 65
        // can be the runner too.
        if (args[0] == s.runner)
        {
            s.switchWorkDue = 0;
            s.fallbackDue = 0;
            s.runner = HLOID_NONE;
            s.cursor = g_Script->GetRandom(24);
        }
        return 1;
    case EVENT_UNIT_ALARMED:
        g_Script->UnitSetStateFlag10(args[0], 0);
        if (args[0] == 110)
            SendUnit134();
        else if ((args[0] == 113 || args[0] == 114) && !(s.flagsA & A_UNITS113_SENT))
        {
            SendUnits113And114();
            s.flagsA |= A_UNITS113_SENT;
        }
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == VEHICLE)
        {
            // The vehicle the squad must bring through is lost: the mission fails.
            g_Script->SetPlayerCameraTarget(VEHICLE);
            g_Script->ShowScreenText(0x4082CF20, 5000);
            g_Script->SetMissionDeadline(VEHICLE_LOSS_FAILURE_DELAY);
        }
        return 1;
    case EVENT_FEATURE_DESTROYED:
        if (args[0] == 165 || args[0] == 166)
            UpdateWallLinks();
        // Silences the sound at once if the alarm is up; SetAlarmSwitches keeps it off afterwards.
        for (const AlarmSound& sound : kAlarmSounds)
            if (sound.object == args[0])
                g_Script->DisableSoundEnvironment(sound.environment);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        if (args[0] == 65 && args[1] == 289)
            RunnerReachedAlarm(65);
        return 1;
    case EVENT_UNIT_ARRIVED:
        UnitArrived(args[0]);
        return 1;
    case EVENT_UNIT_DAMAGED:
        // Told once per mission, the first time the vehicle is damaged with nobody aboard.
        if (args[0] == VEHICLE && !(s.flagsA & A_EMPTY_VEHICLE_TEXT) &&
            g_Script->VehicleHasCrew(VEHICLE) == 0)
        {
            g_Script->ShowScreenText(0x034F2A8A, 5000);
            s.flagsA |= A_EMPTY_VEHICLE_TEXT;
        }
        return 1;
    case EVENT_SWITCH_CHANGED:
    {
        const auto* change = reinterpret_cast<const EventSwitchChangedArgs*>(args);
        // The event's value is passed on as the soldier who worked the switch, whose side
        // SwitchChanged asks for.
        SwitchChanged(change->key, change->value);
        return 1;
    }
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_MISSION_COMPLETE:
        LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                             int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        DoorState(args[0], args[1]);
        return 1;
    case EVENT_CHARGE_PLACED:
    {
        const auto* placed = reinterpret_cast<const EventChargePlacedArgs*>(args);
        if (placed->isC4 && placed->position)
        {
            if (g_Script->IsPointInRegion(placed->position, 47))
                s.flagsA |= A_CHARGE_REGION47;
            else if (g_Script->IsPointInRegion(placed->position, 46))
                s.flagsA |= A_CHARGE_REGION46;
        }
        return 1;
    }
    case EVENT_EXPLOSIVE_DETONATED:
    {
        const auto* blast = reinterpret_cast<const EventExplosiveDetonatedArgs*>(args);
        Detonated(blast->explosive, blast->position);
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_UNIT_EMBARKED:
        if (args[0] == 113 || args[0] == 114)
        {
            g_Script->UnitIgnoreDistractions(args[0], 0);
            g_Script->UnitClearStateFlag8(args[0]);
        }
        return 1;
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case 42:
    case 43:
        return 0;
    case EVENT_GAME_LOADED:
        UpdateWallLinks();
        // Every door pair's links as the saved game has them.
        for (const DoorPair& pair : kDoorPairs)
            SetDoorPairLinks(pair, (s.flagsA & pair.bit) != 0);
        // Uses the saved alarm flag. Objects already destroyed stay silent, because the function
        // asks whether each still stands.
        SetAlarmSwitches(Raised());
        for (const OneWaySwitch& sw : kOneWaySwitches)
            g_Script->SetSwitchValue(sw.key, (s.flagsA & sw.bit) ? 1 : 0);
        return 1;
    case EVENT_AREA_ACTIVATED:
    {
        const int32_t area = args[0];
        // Area numbers are the alarm groups. An area activated while the alarm is up gets the same
        // alert, posts and spawns that RaiseAlarm gave to its own group.
        if (area >= 0 && area <= 3 && Raised())
        {
            AlertGroup(area);
            SendGroupToPosts(area);
            EnableGroupSpawns(area);
        }
        return 1;
    }
    case EVENT_SPAWNED_UNIT:
    {
        const HLOID unit = args[0];
        static const HLOID kHunters[] = {115, 116, 117, 118, 119, 120, 121, 122,
                                         127, 128, 130, 131, 149, 150, 163, 164};
        // Unit 108 runs to waypoint 228, and UnitArrived then has him board 172. The units in
        // kHunters go straight for the enemy.
        if (unit == 108)
        {
            RouteToWaypoint(108, 228);
            g_Script->GruntModeRun(108);
        }
        else if (Contains(kHunters, unit))
            g_Script->UnitHuntEnemy(unit);
        return 1;
    }
    case EVENT_SPAWN_POINT_ENABLED:
        // The bit keeps the objective from being activated twice and tells ObjectiveCompleted that
        // it has already appeared.
        if ((args[0] == 0 || args[0] == 1) && !(s.flagsA & A_OBJECTIVE8))
        {
            g_Script->ActivateObjective(8);
            s.flagsA |= A_OBJECTIVE8;
        }
        else if (args[0] == 4 && !(s.flagsA & A_OBJECTIVE10))
        {
            g_Script->ActivateObjective(10);
            s.flagsA |= A_OBJECTIVE10;
        }
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        ObjectiveCompleted(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_DISABLED:
        // Point 3 takes over whenever point 4 is disabled, including when completing objective 9
        // disables it.
        if (args[0] == 4)
            g_Script->EnableSpawnPoint(3);
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        query->answer = query->vehicle == VEHICLE ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_CULL_UNIT:
    {
        auto* query = reinterpret_cast<EventQueryCullUnitArgs*>(args);
        // Answers 0 for these three only; for other units the answer already in the query is left
        // as it is.
        if (query->unit == 36 || query->unit == 113 || query->unit == 114)
            query->answer = 0;
        return 1;
    }
    // Known events that this mission has no use for. They still return 1, unlike unknown codes.
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_UNIT_WAYPOINTS_ENDED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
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
    case 89:
        return 1;
    default:
        return 0;
    }
}
