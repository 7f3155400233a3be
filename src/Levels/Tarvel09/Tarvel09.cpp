// Mission 9: an officer talks with the squad's fourth man and is driven away;
// region triggers wake the enemy groups, doors let out guards and vehicles, a
// pair of guards keeps coming back until the squad is far enough in, and the
// mission ends once the squad gathers in the last building with no enemy left
// in it: an end cut-scene plays and the mission is complete.

#include "LevelFrame.h"

#include <initializer_list>
#include <utility>

namespace
{
// This whole block is handed over for saving through g_LevelDescription, so progress that must
// survive a reload belongs here and not in a plain static. In the time fields zero means not
// armed, which is why the code writes zero once a deadline has been dealt with. A phase field
// holds the step that runs next, so a loaded game carries on in the middle of a scene.
struct Tarvel09State
{
    uint32_t flags;
    int32_t guardsResumeTime; // guard 253 waits at his waypoint until then
    int32_t endPhase;         // 0..7
    // The opening and the end can share this field because OpeningStep touches it only in phase 1
    // and puts it back to zero when it asks for the first line. EndStep reads zero as the sign
    // that objective 4 may be watched, so a leftover value here would hold the ending back.
    int32_t sharedTimer;      // the opening's first delay, then the end's
    int32_t region20Phase;    // 0..3
    int32_t openingPhase;     // 0 none, 1..4 running, 6 finished
    int32_t objective1Time;   // the fourth man's line is pending from then
    int32_t respawnTime;
    int32_t chatStartTime;
    int32_t chatLineTime;
    int32_t departureTime; // the officer's car leaves then
    int32_t region20Time;
    SpeechExchange exchange;
    uint32_t switchWord;
};
LEVEL_SCRIPT_STATE(Tarvel09State);
// Twelve words stand before the exchange, the exchange takes five and switchWord one: 18 words of
// 4 bytes make 72. A field added, removed or resized breaks this check, which warns that the
// layout of saved games has changed.
static_assert(sizeof(Tarvel09State) == 72, "the mission's saved state is eighteen words");

// Bits of Tarvel09State::flags. They are one-way latches that keep a trigger from firing twice,
// also after a reload, except F_GUARD_WAITS, which DoorState clears again.
enum : uint32_t
{
    F_SUPPORT_TEAM = 0x2,
    F_OBJECTIVE4_WATCH = 0x10,
    F_REGION35 = 0x20,
    F_REGION36 = 0x40,
    F_REGION34 = 0x100,
    F_OBJECTIVE4_LINE = 0x200,
    F_REGION37 = 0x400,
    F_REGION6 = 0x800,
    F_SPAWN12 = 0x1000,
    F_SPAWN11 = 0x2000,
    F_REGION40 = 0x8000,
    F_REGION20 = 0x10000,
    F_GUARD_WAITS = 0x20000,
};

// Bits of switchWord. The two switch bits start set and are cleared when their switch is used, so
// a set bit means not used yet. The two chat bits mark whose turn it is in ObjectiveChat, and at
// most one of them is set at a time.
enum : uint32_t
{
    SW_SWITCH_A = 0x1,
    SW_SWITCH_B = 0x2,
    SW_CHAT_A = 0x4,
    SW_CHAT_B = 0x8,
};
constexpr uint32_t SWITCH_A = 0xE7AF852A;
constexpr uint32_t SWITCH_B = 0xE7AF8547;

// The squad: soldiers 0 to 3; the fourth man speaks most of the lines.
constexpr HLOID FOURTH_MAN = 3;
constexpr HLOID OFFICER = 149;
constexpr HLOID OFFICERS_CAR = 145;
constexpr HLOID CONTACT = 341;
constexpr HLOID GUARD = 253;

constexpr int32_t TEXT_FEATURE_WARNING = 0x13C1CB3B;
constexpr int32_t TEXT_ENEMY_IN_BUILDING = 0x1C9F848E;
constexpr int32_t TEXT_OBJECTIVE4 = 0x4A649B68;

constexpr int32_t END_REGION = 33;
constexpr int32_t LAST_OBJECTIVE = 4;

Tarvel09State s_state;
ScriptSoundBank* s_bank = nullptr;

const LevelAward kAwards[] = {{15, 0}, {20, 1}, {25, 2}, {30, 3}, {35, 4}, {40, 5}};
constexpr int32_t PROMOTION_SWITCH = 100;
constexpr int32_t PROMOTION_MINIMUM = 60;

const float kMapMax[3] = {21453.0f, -1133.0f, 21138.0f};
const float kMapMin[3] = {-11747.0f, -1133.0f, -12061.0f};

// A route through a door: the door's id and the two route nodes it joins. The first entry of the
// table joins nodes 11 and 10 through door 311.
struct DoorLink
{
    HLOID door;
    int32_t a;
    int32_t b;
};
const DoorLink kDoorLinks[] = {
    {311, 11, 10},   {312, 12, 13},   {363, 577, 578}, {368, 800, 564}, {369, 529, 530}, {382, 406, 407},
    {383, 111, 110}, {384, 121, 122}, {386, 148, 147}, {393, 378, 369}, {395, 2, 0},     {396, 3, 1},
};
struct MarkerPair
{
    int32_t a;
    int32_t b;
};
const MarkerPair kUnlinked[] = {{965, 964}, {964, 961}, {961, 960}, {961, 958}, {960, 957},
                                {958, 957}, {957, 954}, {954, 967}, {954, 953}, {953, 968},
                                {967, 968}, {968, 969}, {970, 969}, {967, 970}};

// A squad member's line for a place, by soldier 0 to 3.
const int32_t kRegionLines[4] = {2870, 676, 1083, 3427};
const int32_t kObjective4Lines[4] = {3862, 901, 2149, 773};
const int32_t kFeatureLines[4] = {3637, 1673, 1620, 2365};
// Lines for spotting and destroying the vehicles, by soldier 0 to 3.
const int32_t kSpotLines325[4] = {3599, 3124, 3500, 3576};
const int32_t kSpotLinesConvoy[4] = {4036, 2685, 3990, 3013};
const int32_t kKillLines325[4] = {398, 2628, 142, 1422};
const int32_t kKillLinesConvoy[4] = {141, 637, 3045, 1893};

// A time armed (nonzero) and gone by.
bool Passed(int32_t time)
{
    // The zero test comes first because Now() is greater than zero for most of the game, so an
    // unarmed timer would otherwise count as run out. The comparison is strict: a timer armed at
    // 5000 with a delay of 2000 holds 7000 and has passed from 7001 on.
    return time != 0 && Now() > time;
}

bool IsSquad(HLOID unit)
{
    // Both bounds matter, since callers use the id straight away as an index into line tables of
    // four entries.
    return unit >= 0 && unit <= 3;
}

// A squad member says his own line when he is free to speak.
void SquadLine(HLOID unit, const int32_t (&lines)[4])
{
    // The squad test must stay in front, because it guards the table index below. A line that
    // can't be spoken now is dropped and not queued, so a caller that wants it said later has to
    // check the speaker itself, as PlaceTriggers does for regions 36 and 37.
    if (!IsSquad(unit) || g_Script->UnitIsSpeaking(unit) || !Alive(unit))
        return;
    g_Script->UnitSay(unit, lines[unit], s_bank, nullptr);
}

// Meant to be called each frame with the same arguments until it returns true. The first call that
// finds the exchange free starts the line and returns false; later calls ask whether that line has
// finished. The opening, the region 20 talk and the objective chat share one exchange, so a caller
// that finds it busy with another talk simply waits.
bool SayInTurn(HLOID speaker, int32_t line, int32_t pause)
{
    if (!ExchangeBusy(s_state.exchange))
    {
        StartExchange(s_state.exchange, speaker, line, pause, s_bank);
        return false;
    }
    return ExchangeFinished(s_state.exchange, line) != 0;
}

void StartSupportTeam()
{
    // Two events lead here, a squad arrival in region 15 and the destruction of 293. The latch
    // makes the second one do nothing, so the three units are activated once.
    if (s_state.flags & F_SUPPORT_TEAM)
        return;
    s_state.flags |= F_SUPPORT_TEAM;
    g_Script->DoorOpenAndHold(395);
    g_Script->DoorOpenAndHold(396);
    for (HLOID unit : {308, 310, 309})
    {
        g_Script->UnitActivate(unit);
        g_Script->UnitIgnoreDistractions(unit, 1);
    }
    g_Script->EnableSpawnPoint(20);
}

// True when none of the four respawning guards is active. It gates both the arming of the respawn
// delay and the respawn itself, so a new pair comes only after the previous one has gone.
bool GuardsGone()
{
    for (HLOID unit : {416, 417, 419, 418})
        if (g_Script->UnitIsActive(unit))
            return false;
    return true;
}

bool SquadGatheredIn(int32_t region)
{
    return LivingUnitsAllInRegion({2, 0, 1, 3}, region) == 1;
}

// Order matters here. DeactivateAll switches off the squad as well, so the four soldiers are reset
// and placed at their marks first and activated again afterwards, together with the contact.
// Setting endPhase to 1 hands the scene over to EndStep, which plays the rest from sharedTimer.
void StartEndCutScene()
{
    g_Script->DeactivateUnitsInRegion(-1, 0);
    g_Script->SetPlayerControl(0);
    g_Script->EnableLetterBox();
    g_Script->StartCutScene(1);
    g_Script->DeactivateAll();
    g_Script->NightVisionOff();
    for (HLOID unit : {3, 2, 0, 1})
        g_Script->GruntResetAI(unit);
    g_Script->UnitSetPositionRotation(3, 52);
    g_Script->UnitSetPositionRotation(1, 53);
    g_Script->UnitSetPositionRotation(2, 50);
    g_Script->UnitSetPositionRotation(0, 51);
    for (HLOID unit : {3, 2, 1, 0, CONTACT})
        g_Script->UnitActivate(unit);
    for (HLOID unit : {3, 2, 1, 0})
        g_Script->GruntModeRun(unit);
    g_Script->SetPlayerViewports(0);
    g_Script->ActivateCamera(3);
    g_Script->GruntApplyRulePair(1, 2, 1);
    g_Script->GruntApplyRulePair(0, 1, 1);
    s_state.sharedTimer = Now() + 500;
    s_state.endPhase = 1;
}

// Reached both when the scene runs out and when the player skips it, so everything the scene
// leaves behind has to be undone here. Phase 6 makes the next EndStep complete the mission.
void StopEndCutScene()
{
    s_state.endPhase = 6;
    g_Script->FadeScreenDown(0.0f, 0, 0, 0);
    g_Script->StopCutScene();
    // The fourth man turned to his comrade for the scene; he lets him go.
    g_Script->UnitClearForcedTarget(FOURTH_MAN);
}

void MissionComplete()
{
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                         int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
}

// Phases 1 and 2 are the talk, 3 sends the officer off on foot, and 4 waits for the car. Phase 5
// isn't used: the step goes from 4 to 6, which falls into the default and ends the sequence.
void OpeningStep()
{
    switch (s_state.openingPhase)
    {
    case 1:
        if (!ExchangeBusy(s_state.exchange))
        {
            // Cleared once the line was asked for: a line refused because
            // its speaker was still talking is asked for again.
            if (Now() > s_state.sharedTimer)
            {
                g_Script->UnitSetForcedTarget(OFFICER, FOURTH_MAN);
                StartExchange(s_state.exchange, FOURTH_MAN, 2055, 200, s_bank);
                s_state.sharedTimer = 0;
            }
        }
        else if (ExchangeFinished(s_state.exchange, 2055))
            s_state.openingPhase = 2;
        break;
    case 2:
        if (SayInTurn(OFFICER, 3186, 300))
            s_state.openingPhase = 3;
        break;
    case 3:
        g_Script->UnitClearForcedTarget(OFFICER);
        g_Script->UnitSetWaypointPath(OFFICER, 10);
        g_Script->UnitSetBehaviour(OFFICER, 0);
        g_Script->GruntModeWalk(OFFICER);
        s_state.openingPhase = 4;
        break;
    case 4:
        // ReachedWaypoint arms this time when the officer gets to waypoint 11 and boards. Until
        // then it is zero and Passed keeps the phase waiting, however long his walk takes.
        if (Passed(s_state.departureTime))
        {
            g_Script->UnitSetWaypointPath(OFFICERS_CAR, 42);
            g_Script->UnitSetBehaviour(OFFICERS_CAR, 0);
            s_state.departureTime = 0;
            s_state.openingPhase = 6;
        }
        break;
    default:
        break;
    }
}

// Runs on its own phase and timer, apart from F_REGION20, which governs the units and doors of the
// same region. The delay of 10000 starts when the player is first seen in the region and goes on
// even if he leaves.
void Region20Exchange()
{
    switch (s_state.region20Phase)
    {
    case 0:
        if (s_state.region20Time == 0)
        {
            if (g_Script->IsPlayerInRegion(20))
                s_state.region20Time = Now() + 10000;
        }
        else if (Passed(s_state.region20Time))
        {
            s_state.region20Time = 0;
            s_state.region20Phase = 1;
        }
        break;
    case 1:
        if (SayInTurn(CONTACT, 2990, 600))
            s_state.region20Phase = 2;
        break;
    case 2:
        // This turn is written out instead of using SayInTurn so that the line starts only when
        // the fourth man is alive and silent. If he is dead, the phase stays at 2 and the exchange
        // remains free for the other talks.
        if (ExchangeBusy(s_state.exchange))
        {
            if (ExchangeFinished(s_state.exchange, 1717))
                s_state.region20Phase = 3;
        }
        else if (!g_Script->UnitIsSpeaking(FOURTH_MAN) && Alive(FOURTH_MAN))
            StartExchange(s_state.exchange, FOURTH_MAN, 1717, 0, s_bank);
        break;
    default:
        break;
    }
}

// Called from EndStep while sharedTimer is zero. Enemies are checked before the squad, so the
// objective can't complete while one is still in the building. On success the timer is armed with
// 3000, which both stops further calls and sets the earliest start of the end scene.
void Objective4Watch()
{
    if (!(s_state.flags & F_OBJECTIVE4_WATCH) || !g_Script->IsObjectiveActive(LAST_OBJECTIVE))
        return;
    if (g_Script->IsGroupInRegion(END_REGION, 1))
    {
        // The check for enemies blocks completion wherever the player is, but he is told about it
        // only while he stands in the building himself.
        if (g_Script->IsPlayerInRegion(END_REGION))
            g_Script->ShowMessage(TEXT_ENEMY_IN_BUILDING);
        return;
    }
    if (SquadGatheredIn(END_REGION))
    {
        g_Script->CompleteObjective(LAST_OBJECTIVE);
        s_state.sharedTimer = Now() + 3000;
        if (!(s_state.flags & F_OBJECTIVE4_LINE))
        {
            HLOID unit = g_Script->FindPlayerUnitInRegion(END_REGION);
            if (unit != HLOID_NONE && !g_Script->UnitIsSpeaking(unit) && Alive(unit))
            {
                s_state.flags |= F_OBJECTIVE4_LINE;
                if (IsSquad(unit))
                    g_Script->UnitSay(unit, kObjective4Lines[unit], s_bank, nullptr);
            }
        }
        g_Script->ShowMessage(TEXT_OBJECTIVE4);
    }
}

// Drives the ending, one phase per call at most. From the start of the scene the delays are 500,
// 4500, 500, 1000 and 1000, so it lasts at least 7500, and longer if the fourth man is still
// speaking in phase 3.
void EndStep()
{
    int32_t& timer = s_state.sharedTimer;
    switch (s_state.endPhase)
    {
    case 0:
        // A zero timer means the objective is still open. After completion the timer must run out
        // and the squad must also be in the building at that moment; if someone has walked out,
        // the scene waits until they are together again.
        if (timer == 0)
            Objective4Watch();
        else if (Passed(timer) && SquadGatheredIn(END_REGION))
            StartEndCutScene();
        break;
    case 1:
        if (Passed(timer))
        {
            g_Script->UnitSay(FOURTH_MAN, 399, s_bank, nullptr);
            g_Script->UnitSetForcedTarget(FOURTH_MAN, 1);
            timer = Now() + 4500;
            s_state.endPhase = 2;
        }
        break;
    case 2:
        if (Passed(timer))
        {
            g_Script->ActivateCamera(4);
            timer = Now() + 500;
            s_state.endPhase = 3;
        }
        break;
    case 3:
        if (Passed(timer) && !g_Script->UnitIsSpeaking(FOURTH_MAN))
        {
            timer = Now() + 1000;
            s_state.endPhase = 4;
        }
        break;
    case 4:
        if (Passed(timer))
        {
            timer = Now() + 1000;
            // The fade's 1000 matches the timer set just above, so the scene is torn down when the
            // screen has gone dark.
            g_Script->FadeScreenDown(1000.0f, 0, 0, 0);
            s_state.endPhase = 5;
        }
        break;
    case 5:
        if (Passed(timer))
            StopEndCutScene();
        break;
    case 6:
        MissionComplete();
        // Moving to phase 7 keeps MissionComplete from being called again on the next frame.
        s_state.endPhase = 7;
        break;
    default:
        break;
    }
}

// Entering region 6 turns the respawns on for good and region 34 turns them off for good. In
// between, a pair returns when the delay set on the last guard's removal has run out and none of
// the four is active.
void GuardRespawns()
{
    uint32_t& flags = s_state.flags;
    if (!(flags & F_REGION6) && g_Script->IsInRegion(6))
        flags |= F_REGION6;
    if (!(flags & F_REGION6) || (flags & F_REGION34))
        return;
    if (!g_Script->HasGameTimePassed(s_state.respawnTime) || !GuardsGone())
        return;
    // Units 419 and 418 are preferred once spawn point 12 has been enabled, provided region 39 is
    // empty. If it is occupied, the else branch tries 416 and 417 under the same condition on
    // region 38. With both regions occupied nothing happens and the test is repeated next frame.
    if ((flags & F_SPAWN12) && !g_Script->IsInRegion(39))
    {
        for (HLOID unit : {419, 418})
        {
            g_Script->UnitRespawn(unit);
            g_Script->UnitHuntEnemy(unit);
        }
    }
    else if (!g_Script->IsInRegion(38))
    {
        for (HLOID unit : {416, 417})
        {
            g_Script->UnitRespawn(unit);
            g_Script->UnitHuntEnemy(unit);
        }
    }
}

// Completing objective 5 arms chatStartTime. When the squad has fallen silent, a further 3000
// passes, then the contact and the fourth man speak in turn. The end of the talk opens door 386,
// whose state report in turn starts the watch for objective 4, so a talk that stalls also holds up
// the ending.
void ObjectiveChat()
{
    if (s_state.chatStartTime != 0 && Passed(s_state.chatStartTime))
    {
        bool speaking = false;
        for (HLOID unit : {3, 1, 2, 0})
            speaking = speaking || g_Script->UnitIsSpeaking(unit);
        if (!speaking)
        {
            // Cleared here so that the wait for silence runs once; otherwise chatLineTime would be
            // pushed forward again each frame and the talk would not begin.
            s_state.chatStartTime = 0;
            s_state.chatLineTime = Now() + 3000;
            s_state.switchWord |= SW_CHAT_A;
        }
    }
    if (!Passed(s_state.chatLineTime))
        return;
    if (s_state.switchWord & SW_CHAT_A)
    {
        if (SayInTurn(CONTACT, 1613, 1500))
            s_state.switchWord = (s_state.switchWord & ~SW_CHAT_A) | SW_CHAT_B;
    }
    else if (s_state.switchWord & SW_CHAT_B)
    {
        if (SayInTurn(FOURTH_MAN, 1973, 0))
        {
            g_Script->EnableSpawnPoint(21);
            g_Script->DoorOpenAndHold(386);
            s_state.switchWord &= ~SW_CHAT_B;
            s_state.chatLineTime = 0;
        }
    }
}

// The order inside matters in one place: region 34 is tested before GuardRespawns, so the respawns
// stop in the very frame the squad gets there.
void PlaceTriggers()
{
    uint32_t& flags = s_state.flags;
    if (!(flags & F_REGION35))
    {
        HLOID unit = g_Script->FindPlayerUnitInRegion(35);
        if (unit != HLOID_NONE)
        {
            for (HLOID enemy : {115, 116, 114})
            {
                g_Script->UnitSetStateFlag10(enemy, 0);
                g_Script->UnitHuntEnemy(enemy);
            }
            // The latch is set whether or not the line can be spoken, because the hunt must be
            // ordered just once. For regions 36 and 37 below the line is the whole effect, so
            // there the bit waits until the unit found is able to speak.
            flags |= F_REGION35;
            SquadLine(unit, kRegionLines);
        }
    }
    for (auto [bit, region] : {std::pair<uint32_t, int32_t>{F_REGION36, 36}, {F_REGION37, 37}})
    {
        if (flags & bit)
            continue;
        HLOID unit = g_Script->FindPlayerUnitInRegion(region);
        if (unit != HLOID_NONE && !g_Script->UnitIsSpeaking(unit) && Alive(unit))
        {
            SquadLine(unit, kRegionLines);
            flags |= bit;
        }
    }
    if (g_Script->IsInRegion(34))
        flags |= F_REGION34;
    if (s_state.objective1Time != 0)
    {
        // The line is worth saying only soon after objective 1. If the fourth man is busy or dead
        // for 10000, it is dropped so that it doesn't come out of place much later.
        if (g_Script->HasGameTimePassed(s_state.objective1Time + 10000))
            s_state.objective1Time = 0;
        else if (Passed(s_state.objective1Time) && !g_Script->UnitIsSpeaking(FOURTH_MAN) && Alive(FOURTH_MAN))
        {
            g_Script->UnitSay(FOURTH_MAN, 1334, s_bank, nullptr);
            s_state.objective1Time = 0;
        }
    }
    GuardRespawns();
    if (!(flags & F_SUPPORT_TEAM) && g_Script->IsInRegion(15))
        StartSupportTeam();
    ObjectiveChat();
    if (!(flags & F_REGION20) && g_Script->IsInRegion(20) == 1)
    {
        flags |= F_REGION20;
        g_Script->DoorOpenAndHold(311);
        g_Script->DoorOpenAndHold(312);
        for (HLOID unit : {293, 294, 295})
        {
            g_Script->UnitActivate(unit);
            g_Script->UnitIgnoreDistractions(unit, 1);
        }
        g_Script->UnitActivate(299);
        g_Script->UnitRush(299);
        g_Script->UnitActivate(300);
        g_Script->UnitSetBehaviour(300, 11);
        // Undoes the 0 given to 325 in LevelSetupWorld when a new game starts.
        g_Script->UnitEnableStateFlag8000(325, 1);
    }
}

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(2))
    {
        g_Script->UnitActivate(300);
        g_Script->UnitSetBehaviour(300, 11);
        g_Script->SetPlayerCameraTarget(300);
    }
    if (g_Script->IsKeyPressed(3))
        g_Script->TeleportPlayerToWaypoint(61);
    if (g_Script->IsKeyPressed(4))
        g_Script->TeleportPlayerToWaypoint(41);
    if (g_Script->IsKeyPressed(5))
        StartEndCutScene();
}

// The answers to the vehicle spot and kill queries: the lines word holds a
// line in each half; the word after it names the bank the lines are in.
int32_t BankWord()
{
    return int32_t(uint32_t(reinterpret_cast<uintptr_t>(s_bank)));
}

void SetLowLine(EventQuerySpeechLineArgs& query, int32_t line)
{
    query.lines = (query.lines & 0xFFFF0000u) | (uint32_t(line) & 0xFFFFu);
}

// For 325 and the convoy the speaker's own line replaces the default; other vehicles keep the line
// that came in. Either way the lower half is then copied to the upper. Soldier 1 spotting 327 gets
// 2685, which is 0x0A7D, so the word becomes 0x0A7D0A7D.
void AnswerSpotLine(EventQuerySpeechLineArgs& query)
{
    const bool convoy = query.vehicle >= 327 && query.vehicle <= 332;
    if ((query.vehicle == 325 || convoy) && IsSquad(query.speaker))
        SetLowLine(query, (convoy ? kSpotLinesConvoy : kSpotLines325)[query.speaker]);
    const uint32_t low = query.lines & 0xFFFFu;
    query.lines = low | (low << 16);
    query.value1 = BankWord();
    query.value2 = 1;
}

// Unlike the spot answer this changes just the lower half, and leaves the query untouched for
// other vehicles or speakers.
void AnswerKillLine(EventQuerySpeechLineArgs& query)
{
    const bool convoy = query.vehicle >= 327 && query.vehicle <= 332;
    if ((query.vehicle == 325 || convoy) && IsSquad(query.speaker))
        SetLowLine(query, (convoy ? kKillLinesConvoy : kKillLines325)[query.speaker]);
}

// The five features go together: losing one takes down those still alive. The Alive test passes
// over features that are already gone, and the squad's line depends on who destroyed the one
// reported.
void FeatureDestroyed(HLOID feature, HLOID attacker)
{
    if (feature != 171 && feature != 172 && (feature < 215 || feature > 217))
        return;
    for (HLOID other : {217, 215, 216, 172, 171})
        if (Alive(other))
            g_Script->UnitKill(other, HLOID_NONE);
    if (IsSquad(attacker))
        g_Script->UnitSay(attacker, kFeatureLines[attacker], s_bank, nullptr);
}

void KillPair(HLOID vehicle)
{
    static const HLOID kPairs[][2] = {{327, 329}, {328, 330}, {331, 332}};
    for (const auto& pair : kPairs)
        if (vehicle == pair[0] || vehicle == pair[1])
        {
            g_Script->UnitKill(pair[1], HLOID_NONE);
            g_Script->UnitKill(pair[0], HLOID_NONE);
        }
}

// Enabling one point sets off the next stage, so the script forms chains: objective 6 enables 3,
// which enables 4 and 5, while 9 enables 11 and 12 enables 13 to 15.
void SpawnPointEnabled(int32_t point)
{
    switch (point)
    {
    case 3:
        g_Script->EnableSpawnPoint(4);
        g_Script->EnableSpawnPoint(5);
        break;
    case 6:
        g_Script->EnableSpawnPoint(7);
        g_Script->EnableSpawnPoint(10);
        g_Script->DoorOpenAndHold(363);
        break;
    case 8:
        g_Script->DoorOpenAndHold(368);
        break;
    case 9:
        g_Script->PlayBankSound(s_bank, 2869);
        for (HLOID unit : {253, 254, 255})
        {
            g_Script->UnitActivate(unit);
            g_Script->UnitIgnoreDistractions(unit, 1);
        }
        g_Script->EnableSpawnPoint(11);
        g_Script->DoorOpenAndHold(369);
        g_Script->UnitActivate(256);
        g_Script->UnitActivate(261);
        g_Script->GruntModeRun(261);
        g_Script->UnitActivate(260);
        g_Script->UnitIgnoreDistractions(260, 1);
        g_Script->GruntModeRun(260);
        // Point 11 is enabled a few lines up, before 260 is activated. If its event has already
        // been handled by now, the hunt order came too early, so the flag has it given again here.
        // If the event comes later, case 11 gives the order itself.
        if (s_state.flags & F_SPAWN11)
        {
            g_Script->UnitSetStateFlag10(260, 0);
            g_Script->UnitHuntEnemy(260);
        }
        break;
    case 11:
        s_state.flags |= F_SPAWN11;
        g_Script->UnitSetStateFlag10(260, 0);
        g_Script->UnitHuntEnemy(260);
        break;
    case 12:
        s_state.flags |= F_SPAWN12;
        for (int32_t p : {13, 14, 15})
            g_Script->EnableSpawnPoint(p);
        g_Script->DoorOpenAndHold(383);
        break;
    case 18:
        g_Script->DoorOpenAndHold(393);
        break;
    default:
        break;
    }
}

// Doors opened by the script report back here, and units get their paths on that report instead of
// at the moment of opening: 293 waits for door 311 and 308 for door 395.
void DoorState(HLOID door, int32_t state)
{
    if (door == 311 && state == 2)
    {
        g_Script->UnitSetWaypointPath(293, 34);
        g_Script->UnitSetBehaviour(293, 0);
    }
    else if (door == 382 && state == 0)
    {
        g_Script->SetAIHandlerValue(1);
        s_state.flags &= ~F_GUARD_WAITS;
    }
    else if (door == 384 && state == 0)
    {
        g_Script->DisableSpawnPoint(16, 1);
        // Sets the latch without running the region 20 trigger, so if the squad hasn't been there
        // yet, its units and doors stay as they are from now on.
        s_state.flags |= F_REGION20;
    }
    else if (door == 386 && state == 0)
    {
        s_state.flags |= F_OBJECTIVE4_WATCH;
        g_Script->UnitActivate(342);
        g_Script->UnitActivate(343);
        g_Script->TriggerParticleEmitter(0);
    }
    else if (door == 395 && state == 2)
    {
        g_Script->UnitSetWaypointPath(308, 39);
        g_Script->UnitSetBehaviour(308, 0);
    }
}

void ReachedWaypoint(HLOID unit, int32_t waypoint)
{
    if (unit == OFFICERS_CAR && waypoint == 44)
    {
        for (HLOID u : {OFFICER, 148, OFFICERS_CAR})
            g_Script->UnitDeactivate(u);
    }
    else if (unit == OFFICER && waypoint == 11)
    {
        g_Script->GruntEmbarkVehicleSeat(OFFICER, OFFICERS_CAR, 2);
        // The test for zero keeps a repeated arrival from putting the departure off.
        if (s_state.departureTime == 0)
            s_state.departureTime = Now() + 2000;
    }
    else if (unit == GUARD && waypoint == 23)
    {
        Listen({253, 254, 255}, 0);
        // LevelFrameLogic sends the guard on along path 24 when this time has passed. The AI
        // handler value stays 0 beyond that, until door 382 reports state 0, and F_GUARD_WAITS
        // records it so that it can be set again after a load.
        s_state.guardsResumeTime = Now() + 30000;
        g_Script->SetAIHandlerValue(0);
        s_state.flags |= F_GUARD_WAITS;
    }
    else if (unit == GUARD && waypoint == 27)
    {
        for (HLOID u : {253, 254, 255})
            g_Script->UnitDeactivate(u);
    }
    else if (unit == 293 && waypoint == 35)
    {
        Listen({293, 294, 295}, 0);
        g_Script->EnableSpawnPoint(16);
    }
}

// Hunting is the default for a spawned unit. The exceptions rush along their way first, and
// EVENT_UNIT_WAYPOINTS_ENDED ends that rush. For 115 and 116 it depends on region 35: once the
// squad has been there, newcomers hunt at once like the units already present.
void SpawnedUnit(HLOID unit)
{
    if (unit == 115 || unit == 116)
    {
        if (s_state.flags & F_REGION35)
        {
            g_Script->UnitSetStateFlag10(unit, 0);
            g_Script->UnitHuntEnemy(unit);
        }
        else
            g_Script->UnitRush(unit);
    }
    else if (unit == 249)
    {
        g_Script->GruntSetFlag8000000(249, 1);
        g_Script->UnitRush(249);
    }
    else if (unit == 121 || unit == 337)
        g_Script->UnitRush(unit);
    else
        g_Script->UnitHuntEnemy(unit);
}
} // namespace

const LevelDescription g_LevelDescription = {1, 8, &s_state, int32_t(sizeof(Tarvel09State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel09State;
// The upper bounds follow the highest phase the steps can set: 7 in EndStep, 3 in Region20Exchange
// and 6 in OpeningStep. A new phase needs its bound raised here as well.
const StateBound kStateBounds[] = {
    STATE_BOUND_TIME(S, guardsResumeTime),     STATE_BOUND_NUMBER(S, endPhase, 0, 7),
    STATE_BOUND_TIME(S, sharedTimer),          STATE_BOUND_NUMBER(S, region20Phase, 0, 3),
    STATE_BOUND_NUMBER(S, openingPhase, 0, 6), STATE_BOUND_TIME(S, objective1Time),
    STATE_BOUND_TIME(S, respawnTime),          STATE_BOUND_TIME(S, chatStartTime),
    STATE_BOUND_TIME(S, chatLineTime),         STATE_BOUND_TIME(S, departureTime),
    STATE_BOUND_TIME(S, region20Time),         STATE_BOUND_EXCHANGE(S, exchange),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadGoatAnims();
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_1", "upright_at_ease.prs");
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_2", "hero_pose_01.prs");
    // The speech calls and the answers to the vehicle queries use this bank, so it has to be
    // loaded before the first frame.
    s_bank = g_Script->LoadSoundBank("Tarvel09.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel09.dll"), LevelEntryKey("Tarvel10.dll"));
    g_Script->SetExperienceCap(204);
    g_Script->LoadStringTable("M09Strs.loc");
    g_Script->LoadEnvironment("Tarvel09.env");
    g_Script->LoadWorldImage("GWTarvel9.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    for (HLOID unit : {145, 149, 148, 341, 253, 254, 255})
        g_Script->UnitEnableStateFlag8000(unit, 0);
    ResetExchange(s_state.exchange);
    s_state.switchWord = SW_SWITCH_A | SW_SWITCH_B;
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : {3, 2, 1, 0})
            g_Script->GruntRaiseExperienceLevel(unit, 4);
    // Comes after the squad's levels are raised, so that the enemies are matched to the raised
    // values.
    SetEnemyExperienceFromSquad();
    g_Script->UnitEnableStateFlag8000(OFFICER, 0);
    LevelSetupWorld();
}

// Sets up what a new start and a restored game have in common. Anything that would overwrite saved
// progress belongs inside the LevelIsRestoring test, as the opening's phase and timer do.
void LevelSetupWorld()
{
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    for (HLOID door : {311, 312, 386, 382, 384})
        g_Script->DoorRelease(door);
    g_Script->SetSideAlertnessLevel(2, 4);
    g_Script->UnitIgnoreDistractions(OFFICER, 1);
    g_Script->UnitSetStateFlag10(OFFICER, 1);
    g_Script->UnitIgnoreDistractions(OFFICERS_CAR, 1);
    for (HLOID unit : {13, 118, 117, 126, 247, 124})
        g_Script->UnitActivate(unit);
    g_Script->EnableSpawnPoint(0);
    g_Script->UnitActivate(114);
    g_Script->GruntModeRun(114);
    g_Script->UnitSetStateFlag10(114, 1);
    g_Script->UnitIgnoreDistractions(114, 1);
    g_Script->UnitSetStateFlag8(114);
    for (const DoorLink& link : kDoorLinks)
        g_Script->DoorAddRouterLinks(link.door, link.a, link.b, 1);
    if (!LevelIsRestoring())
    {
        s_state.openingPhase = 1;
        s_state.sharedTimer = Now() + 1000;
        g_Script->UnitEnableStateFlag8000(325, 0);
    }
    for (const MarkerPair& pair : kUnlinked)
        g_Script->UnlinkRouteNodes(pair.a, pair.b, 1);
}

void LevelAfterStateLoaded()
{
    g_Script->UnitEnableStateFlag8000(OFFICER, 0);
    if (s_state.flags & F_GUARD_WAITS)
        g_Script->SetAIHandlerValue(0);
}

// ExchangeStep runs before the scenes so that they see the talk's current state in the same frame.
// The skip test stands before EndStep, so a skipped scene completes the mission without another
// frame in between.
void LevelFrameLogic()
{
    DebugKeys();
    // The warning is tied to 217, so it ends when that feature goes down, which FeatureDestroyed
    // brings about when one of the others in the group is destroyed.
    if (Alive(217) && g_Script->IsPlayerInRegion(18))
        g_Script->ShowMessage(TEXT_FEATURE_WARNING);
    ExchangeStep(s_state.exchange, s_bank);
    OpeningStep();
    if (Passed(s_state.guardsResumeTime))
    {
        g_Script->UnitSetWaypointPath(GUARD, 24);
        g_Script->UnitSetBehaviour(GUARD, 0);
        Listen({253, 254, 255}, 1);
        if (Alive(GUARD))
            g_Script->UnitSay(GUARD, 1829, s_bank, nullptr);
        s_state.guardsResumeTime = 0;
    }
    if (!(s_state.flags & F_REGION40) && g_Script->IsInRegion(40))
    {
        s_state.flags |= F_REGION40;
        Listen({13, 118, 117}, 1);
        g_Script->UnitSetWaypointPath(13, 64);
        g_Script->UnitSetBehaviour(13, 0);
    }
    Region20Exchange();
    // Phases 1 to 5 are the running scene; at 6 and 7 it has already been stopped, and skipping
    // again would complete the mission twice.
    if (s_state.endPhase != 0 && s_state.endPhase < 6 && g_Script->IsSkipPressed())
        StopEndCutScene();
    EndStep();
    PlaceTriggers();
}

// Returns 1 for the codes the mission knows, including the long list at the end that needs no
// action, and 0 for others. The layout of args depends on the code, so a case must read it as its
// own event defines it.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_DEAD_UNIT_REMOVED:
        // GuardsGone makes the delay start with the last guard removed, not the first. The delay
        // is 8000 plus 1000 for each unit of the random number, so the pairs don't return at a
        // fixed beat.
        if (args[0] >= 416 && args[0] <= 419 && GuardsGone())
            s_state.respawnTime = Now() + 8000 + 1000 * g_Script->GetRandom(4);
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == 293)
            StartSupportTeam();
        else
            KillPair(args[0]);
        return 1;
    case EVENT_FEATURE_DESTROYED:
        FeatureDestroyed(args[0], args[1]);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        ReachedWaypoint(args[0], args[1]);
        return 1;
    case EVENT_UNIT_WAYPOINTS_ENDED:
        switch (args[0])
        {
        case 13:
            Listen({13, 118, 117}, 0);
            break;
        case 114:
        case 115:
        case 116:
        case 121:
        case 249:
        case 260:
        case 299:
        case 337:
            g_Script->UnitEndRush(args[0]);
            break;
        case 308:
            Listen({308, 310, 309}, 0);
            break;
        default:
            break;
        }
        return 1;
    case EVENT_SWITCH_CHANGED:
    {
        const auto* change = reinterpret_cast<const EventSwitchChangedArgs*>(args);
        // The switch is put back to 0 at once, and the use is remembered in switchWord instead,
        // from which EVENT_GAME_LOADED sets it again.
        g_Script->SetSwitchValue(change->key, 0);
        if (change->key == SWITCH_A)
            s_state.switchWord &= ~SW_SWITCH_A;
        else if (change->key == SWITCH_B)
            s_state.switchWord &= ~SW_SWITCH_B;
        return 1;
    }
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_MISSION_COMPLETE:
        MissionComplete();
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        DoorState(args[0], args[1]);
        return 1;
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
        args[2] = 1;
        return 1;
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case EVENT_GAME_LOADED:
        g_Script->SetSwitchValue(SWITCH_A, int32_t(s_state.switchWord & SW_SWITCH_A));
        // SW_SWITCH_B is bit 1, so the shift turns 0x2 into 1 and gives this switch the same
        // values 0 and 1 as the first.
        g_Script->SetSwitchValue(SWITCH_B, int32_t((s_state.switchWord & SW_SWITCH_B) >> 1));
        // A talk saved in one of these two states is asked to start again, so that the phase
        // waiting for its line can go on.
        if (s_state.exchange.state == 1 || s_state.exchange.state == 2)
            ExchangeRequestRestart();
        return 1;
    case EVENT_SPAWNED_UNIT:
        SpawnedUnit(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_ENABLED:
        SpawnPointEnabled(args[0]);
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        // The time is set to now with no delay, which marks the line as pending; PlaceTriggers
        // says it as soon as the fourth man is free.
        if (args[0] == 1)
            s_state.objective1Time = Now();
        else if (args[0] == 5)
            s_state.chatStartTime = Now() + 2000;
        else if (args[0] == 6)
            g_Script->EnableSpawnPoint(3);
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
        args[0] = args[1] == OFFICERS_CAR ? 1 : 0;
        return 1;
    case EVENT_QUERY_SPOT_LINE:
        AnswerSpotLine(*reinterpret_cast<EventQuerySpeechLineArgs*>(args));
        return 1;
    case EVENT_QUERY_KILL_LINE:
        AnswerKillLine(*reinterpret_cast<EventQuerySpeechLineArgs*>(args));
        return 1;
    case EVENT_USE_POSITION:
    {
        auto* use = reinterpret_cast<EventUsePositionArgs*>(args);
        // The orientation pointer is tested because it may be null, in which case there is nothing
        // to turn.
        if (use->usePoint == 386 && use->orientation)
            use->orientation[1] = 90.0f;
        return 1;
    }
    case EVENT_UNIT_KILLED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_UNIT_ALARMED:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_UNIT_ARRIVED:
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
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_THREAT_TRACKED:
    case EVENT_PLAY_STARTED:
    case EVENT_USE_ITEM_EQUIPPED:
    case EVENT_SPAWN_POINT_DISABLED:
        return 1;
    default:
        return 0;
    }
}
