// Mission 2: the squad is dropped at dawn, a spotter team walks a mortar
// barrage onto it until the crew is attacked, two helicopter strikes come in on
// laser designation, a convoy has to be stopped, and the mission ends with a
// cut-scene once the squad gathers at the last objective.

#include "LevelFrame.h"

#include <initializer_list>

namespace
{
// The whole block is saved and restored as raw words, so field order and size are part of the save
// format. The numbers in unused56 and unused72 are byte offsets: fourteen words precede the first,
// 14 * 4 = 56, and eighteen precede the second. Those fields hold the later ones in place. A field
// that is added, moved or resized shifts what follows, and a new one also needs a row in
// kStateBounds.
struct Tarvel02State
{
    // One-shot marks: a bit is set when its event has been dealt with, and nothing in the mission
    // clears it again. That is why a region trigger fires once even though the player may stand in
    // the region for many frames.
    uint32_t flagsA;
    int32_t openingPhase;    // 0..3
    int32_t helicopterPhase; // the first helicopter, 0..10
    int32_t convoyPhase;     // 0..11
    int32_t spotterPhase;    // 0..5
    int32_t endPhase;        // 0..8
    int32_t helicopterCallTime;
    // Used for three things in turn by ConvoyStep: the moment the convoy appeared, the end of its
    // 30000 wait, and the short gap of 699 before the second helicopter's last line. The phase
    // tells which meaning holds.
    int32_t convoyTimer;
    int32_t firstStrikeTime;
    int32_t secondStrikeTime;
    int32_t failureDue; // the mission fails then, once a man it needs is dead
    int32_t barrageStart;
    // Zero means nothing is pending. WaypointsEnded sets it when unit 59 finishes its path, and
    // Unit59Arrives clears it.
    int32_t unit59Due;
    int32_t cutSceneTimer;
    int32_t unused56;
    int32_t impactSpeaker;  // 0..2
    int32_t whistleSpeaker; // 0..2
    int32_t spawned14;
    int32_t unused72[5];
    SpeechExchange exchange;
    // Mixed use, unlike flagsA: B_HELICOPTER_LINE, B_SECOND_GREETING and B_SECOND_STRIKE mark work
    // still owed and are cleared when it is done, while the other bits record something finished
    // and stay set.
    uint32_t flagsB;
};
LEVEL_SCRIPT_STATE(Tarvel02State);
static_assert(sizeof(Tarvel02State) == 116, "the mission's saved state is twenty-nine words");

enum : uint32_t
{
    A_REGION31 = 0x1,
    A_REGION17 = 0x2,
    A_REGION4 = 0x4,
    A_REGION47 = 0x8,
    A_REGION5 = 0x10,
    A_ALARM = 0x20,
    A_BARRAGE_STARTED = 0x40,
    A_CREW_ATTACKED = 0x80,
    A_REGION7_RUNNER = 0x100,
    A_REGION19 = 0x200,
    A_CONVOY_AT_GOAL = 0x400,
    A_REGION29 = 0x800,
    A_SPOTTERS_PLACED = 0x1000,
    A_REGION30 = 0x2000,
    A_LAST_PHASE = 0x4000,
    A_REACTION_LINE = 0x80000,
    A_UNIT341 = 0x100000,
    A_BARRAGE_OVER = 0x200000,
    A_UNIT386_SENT = 0x400000,
    A_SECOND_HELICOPTER = 0x800000,
};
enum : uint32_t
{
    B_LINE111 = 0x1,
    B_HELICOPTER_LINE = 0x2,
    B_SECOND_GREETING = 0x4,
    B_SECOND_STRIKE = 0x8,
    B_SECOND_LEAVING = 0x10,
    B_CONVOY_LINE = 0x20,
    B_CONVOY_STRUCK = 0x40, // the second strike's aftermath was dealt once
};

constexpr HLOID FIRST_HELICOPTER = 22;
constexpr HLOID FIRST_TARGET = 21;
constexpr HLOID SECOND_HELICOPTER = 60;
constexpr HLOID CONVOY_LEAD = 41;
constexpr HLOID SPOTTER = 132;
constexpr int32_t TEXT_ENEMY_AT_OBJECTIVE = 0x57696b8c;
constexpr int32_t TEXT_GATHER = 0x4a649b68;
constexpr int32_t LAST_OBJECTIVE = 7;
// The sound of the gate truck's engine, at its emitter.
constexpr int32_t GATE_TRUCK_SOUND = 2782;

Tarvel02State s_state;
ScriptSoundBank* s_bank = nullptr;
ScriptSoundBank* s_mortarBank = nullptr;
int32_t s_restart = 0;

const LevelAward kAwards[] = {{10, 0}, {20, 1}};
constexpr int32_t PROMOTION_SWITCH = 10;
constexpr int32_t PROMOTION_MINIMUM = 30;

// The map's corners, the largest first as the map takes them.
const float kMapMax[3] = {18140.0f, 0.0f, 15390.0f};
const float kMapMin[3] = {-11740.0f, 0.0f, -18990.0f};

// The loader is handed the table without a count, so the closing -1 row has to stay last. New
// lines go in above it.
KeyFrameAnimEntry s_faceTalk[] = {{3523, "FaceTalk.kan", nullptr}, {746, "FaceTalk.kan", nullptr},
                                  {837, "FaceTalk.kan", nullptr},  {3176, "FaceTalk.kan", nullptr},
                                  {1019, "FaceTalk.kan", nullptr}, {-1, nullptr, nullptr}};

// The barrage's emitters: the unit standing by each (or none) and its emitter.
struct EmitterPair
{
    HLOID unit;
    int32_t emitter;
};
// BarrageRecord.pair is an index into this table, not an emitter number: pair 12 is {105, 9},
// which means emitter 9 with unit 105 beside it. Reordering rows would move the first salvo and
// change which impacts end the barrage, since FireRecord tests the index itself.
const EmitterPair kPairs[] = {{96, 0},   {97, 2},   {194, 1},  {98, 3},   {195, 11}, {99, 4},
                              {100, 5},  {-1, 12},  {101, 6},  {102, 8},  {103, 7},  {104, 10},
                              {105, 9},  {145, 13}, {106, 14}, {107, 15}, {-1, 19},  {108, 16},
                              {109, 17}, {-1, 20},  {110, 18}, {-1, 28},  {-1, 29}};
// AimSalvo searches indices 0 to 20. The last two rows, 21 and 22, are used for smoke and must
// stay behind this limit, or a salvo could be aimed at them.
constexpr int32_t AIMABLE_PAIRS = 21;

// One step of a salvo. The table is working data as well as a script: AimSalvo rewrites the pairs
// and clears the done marks for each new salvo, and LevelInitStartValues puts the first salvo
// back.
struct BarrageRecord
{
    // Counted from s_state.barrageStart, not from the record before it, so records with the same
    // delay fall in the same frame in table order.
    int32_t delay;
    int32_t kind;
    // Index into kPairs, or -1 for a record that happens at no place, such as the mortar's report.
    int32_t pair;
    int32_t done;
};
// A salvo: 0 the mortar's report, 1 the whistle, 2 the shot, 3 the impact, 4 the
// smoke left behind. Records 1-3 fall on the nearest pair, 4-5 on the second,
// 6-7 on the third.
BarrageRecord s_barrage[] = {{0, 0, -1, 0},     {500, 1, 12, 0},  {500, 2, 12, 0},   {1300, 3, 12, 0},
                             {6500, 2, 13, 0},  {7300, 3, 13, 0}, {12500, 2, 14, 0}, {13300, 3, 14, 0},
                             {13300, 4, 21, 0}, {1300, 4, 22, 0}};
// Three units take turns at playing the impact sound, and three at the whistle, so that successive
// sounds come from different units. The sound itself is placed at the emitter's position.
const HLOID kImpactSpeakers[3] = {96, 97, 98};
const HLOID kWhistleSpeakers[3] = {98, 99, 97};

// Units whose removal gives a reserved slot back.
const HLOID kSlotHolders[] = {24, 26, 27, 42, 43, 67, 73, 111, 132, 342, 345, 368};

// The comparison is strict, so a time equal to now has not passed yet. A stored zero counts as
// long past, which is why callers that use zero for "not set" test for it first.
bool Passed(int32_t time)
{
    return Now() > time;
}

// Lowers the reserved count, whatever the name suggests: a scripted unit about to be activated
// takes up one of the slots held back for such units. LevelSetupWorld starts the count at 2. No
// lower limit is applied here, so each call needs a matching GiveSlotBack when the unit is gone.
void Reserve(int32_t count = 1)
{
    g_Script->SetReservedSlots(g_Script->GetReservedSlots() - count);
}

// The counterpart of Reserve. It runs when the body of a unit in kSlotHolders is removed and when
// vehicles 384 and 385 leave. A unit that is newly given a slot through Reserve must be added to
// kSlotHolders, or its slot is never returned.
void GiveSlotBack()
{
    g_Script->SetReservedSlots(g_Script->GetReservedSlots() + 1);
}

// A special unit comes into play only where a slot is free; else it dies.
int32_t ActivateOrKill(HLOID unit)
{
    // The free count is asked anew for each unit, so in a loop the order of the ids decides who
    // gets the last slots. Callers here ignore the result and go on giving orders to the unit even
    // when it was killed.
    if (g_Script->GetFreeSlotCount() >= 1)
    {
        g_Script->UnitActivate(unit);
        return 1;
    }
    g_Script->UnitKill(unit, HLOID_NONE);
    return 0;
}

void Remove(HLOID unit)
{
    // An active unit is gibbed, one that is alive but not active is killed, and a dead inactive
    // one is left alone. Callers use this to clear out a slot holder just before Reserve is called
    // for its successor, as with 26 before 43 or 73 before 368.
    if (g_Script->UnitIsActive(unit))
        g_Script->GruntGib(unit);
    else if (Alive(unit))
        g_Script->UnitKill(unit, HLOID_NONE);
}

void Walker(HLOID unit, int32_t path)
{
    // The path is set first and behaviour 0 last, the same pairing used wherever this mission
    // sends a unit along a path. Despite the name the unit runs.
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->GruntModeRun(unit);
    g_Script->UnitSetBehaviour(unit, 0);
}

void Runner(HLOID unit)
{
    // No path is set here. The unit stays deaf to distractions until its path ends, where
    // WaypointsEnded lifts that, and state flag 10 stays on until Hunt clears it.
    ActivateOrKill(unit);
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->GruntModeRun(unit);
    g_Script->UnitSetStateFlag10(unit, 1);
    g_Script->GruntSetAlertnessLevel(unit, 4);
}

void Hunt(HLOID unit)
{
    // State flag 10 was put on by Runner or PlaceSpotterTeam for the scripted part of the unit's
    // life, and comes off before it is told to hunt.
    g_Script->UnitSetStateFlag10(unit, 0);
    g_Script->UnitHuntEnemy(unit);
}

// The routes through the places the strikes open exist once what blocked them
// is destroyed.
void RouteLinkRule()
{
    // The links are worked out from what is dead now, not from a stored flag, so the rule can be
    // run at any time and as often as needed: at setup, after a load and after each destruction.
    // While a blocker stands its links are set to closed.
    const bool gate = g_Script->UnitIsDead(140) != 0;
    SetRouteLink(gate, 287, 523);
    SetRouteLink(gate, 288, 458);
    const bool bunker = g_Script->UnitIsDead(142) != 0;
    SetRouteLink(bunker, 326, 525);
    SetRouteLink(bunker, 336, 524);
    const bool tower = g_Script->UnitIsDead(144) != 0;
    SetRouteLink(tower, 515, 371);
    SetRouteLink(tower, 516, 372);
    if (tower)
    {
        for (int32_t emitter : {30, 31, 32, 33, 34, 27, 23, 25, 24, 26})
            g_Script->StopParticleEmitter(emitter);
        g_Script->SwitchOffLight(74);
        g_Script->SwitchOffLight(75);
    }
}

// The exchange speaks by speaker: the spotter team in the world around them,
// the driver of the opening nearer, everyone else on the radio.
void Say(HLOID speaker, int32_t line, int32_t pause)
{
    // Range 0 is the radio case.
    float range = 0.0f;
    if (speaker == 132 || speaker == 133 || speaker == 137)
        range = 2000.0f;
    else if (speaker == 92)
        range = 1000.0f;
    StartExchangeInRange(s_state.exchange, speaker, line, range, pause, s_bank);
}

bool SayInTurn(bool trigger, HLOID speaker, int32_t line, int32_t pause)
{
    if (!ExchangeBusy(s_state.exchange))
    {
        if (trigger)
            Say(speaker, line, pause);
        return false;
    }
    return ExchangeFinished(s_state.exchange, line) != 0;
}

bool EmitterPosition(int32_t emitter, float* out)
{
    // The first three floats of the emitter's record are its position. When there is no record,
    // out is left untouched, so callers must check the result before using it.
    const int32_t* record = g_Script->GetParticleEmitter(emitter);
    if (!record)
        return false;
    const auto* position = reinterpret_cast<const float*>(record);
    out[0] = position[0];
    out[1] = position[1];
    out[2] = position[2];
    return true;
}

void PlaceSpotterTeam()
{
    // Three events can get here first: the player entering region 26, unit 131 being alerted, or
    // 133 or 137 tracking a threat. The flag keeps the later ones from taking a second slot.
    if (s_state.flagsA & A_SPOTTERS_PLACED)
        return;
    s_state.flagsA |= A_SPOTTERS_PLACED;
    // The spotter is activated without a check because he uses a reserved slot. His two companions
    // get in only if a slot is free, and die otherwise.
    Reserve();
    g_Script->UnitActivate(SPOTTER);
    g_Script->GruntModeKneel(SPOTTER);
    g_Script->GruntPullTrigger(SPOTTER);
    // Hold fire and flag 20000 keep him in his scripted pose. AttackMortarCrew lifts both when the
    // crew is attacked.
    g_Script->GruntSetHoldFire(SPOTTER, 1);
    g_Script->GruntSetFlag20000(SPOTTER, 1);
    g_Script->UnitSetStateFlag10(SPOTTER, 1);
    g_Script->GruntSetAlertnessLevel(SPOTTER, 4);
    g_Script->UnitIgnoreDistractions(SPOTTER, 1);
    for (HLOID unit : {133, 137})
    {
        ActivateOrKill(unit);
        g_Script->GruntModeKneel(unit);
        g_Script->UnitSetStateFlag10(unit, 1);
    }
}

void StartBarrage()
{
    if (s_state.flagsA & A_BARRAGE_STARTED)
        return;
    s_state.flagsA |= A_BARRAGE_STARTED;
    // Every record's delay counts from this moment. Later salvos do not come through here:
    // AimSalvo sets a new start itself.
    s_state.barrageStart = Now();
    for (int32_t p : {5, 6, 7})
        g_Script->DisableSpawnPoint(p, 1);
    // Undoes what FirstRegionTriggers did to 131 on entering region 31, where he was made to hold
    // fire and ignore distractions. Spawn points 5 to 7, opened at the same time, are closed
    // above.
    g_Script->GruntSetFlag20000(131, 0);
    g_Script->GruntReleaseWeaponTrigger(131);
    g_Script->GruntSetHoldFire(131, 0);
    g_Script->UnitClearFlag400000(131);
    g_Script->UnitIgnoreDistractions(131, 0);
}

void AttackMortarCrew()
{
    // There is no guard, since this may run several times: on entering region 47 or region 2, when
    // object 135 is destroyed and when the spotter dies. The flag stops SpotterStep at once and
    // keeps BarrageStep from aiming another salvo, though a salvo already under way goes on.
    s_state.flagsA |= A_CREW_ATTACKED;
    g_Script->GruntSetHoldFire(SPOTTER, 0);
    g_Script->GruntSetFlag20000(SPOTTER, 0);
    g_Script->GruntGiveItem(SPOTTER, 399);
    for (HLOID unit : {133, 137, 132})
        Hunt(unit);
    const int32_t line = s_state.exchange.line;
    // These four are the spotter team's own lines. Cutting them frees the exchange, which would
    // otherwise stay busy and hold up everybody else's lines. Lines of other speakers are left to
    // finish.
    if (line == 2714 || line == 2374 || line == 2487 || line == 2868)
        ResetExchange(s_state.exchange);
}

void CallFirstHelicopter()
{
    // Stops the call for designation that HelicopterStep may still be playing on this unit. Phase
    // 4 then lasts until the helicopter reaches waypoint 3, where ReachedWaypoint sets phase 5 and
    // the strike may begin.
    g_Script->UnitStopSound(FIRST_HELICOPTER);
    g_Script->UnitActivate(FIRST_HELICOPTER);
    g_Script->UnitIgnoreDistractions(FIRST_HELICOPTER, 1);
    s_state.flagsB |= B_HELICOPTER_LINE;
    s_state.helicopterPhase = 4;
}

void CallSecondHelicopter()
{
    // The call can come from the player's designation or from ConvoyStep once the lead vehicle is
    // dead, so the flag lets only the first one through.
    if (s_state.flagsA & A_SECOND_HELICOPTER)
        return;
    s_state.flagsA |= A_SECOND_HELICOPTER;
    if (s_state.exchange.speaker == SECOND_HELICOPTER)
    {
        g_Script->UnitStopSound(SECOND_HELICOPTER);
        ResetExchange(s_state.exchange);
    }
    g_Script->UnitActivate(SECOND_HELICOPTER);
    g_Script->UnitIgnoreDistractions(SECOND_HELICOPTER, 1);
    s_state.flagsB |= B_SECOND_GREETING;
    s_state.convoyPhase = 7;
}

void RaiseAlarm()
{
    // The alarm can be raised by the player entering region 0, by 129 being fully alerted in
    // region 25, or by 7 or 129 reaching the waypoint they ran to. Only the first counts.
    if (s_state.flagsA & A_ALARM)
        return;
    s_state.flagsA |= A_ALARM;
    for (int32_t p : {1, 2, 3, 4, 27, 29})
        g_Script->EnableSpawnPoint(p);
    Walker(130, 48);
    g_Script->UnitIgnoreDistractions(130, 1);
    g_Script->GruntSetFlag40000(130, 1);
    g_Script->GruntSetFlag2000000(130, 1);
    g_Script->GruntSetAlertnessLevel(130, 4);
    for (HLOID unit : {7, 8})
    {
        g_Script->UnitIgnoreDistractions(unit, 0);
        Hunt(unit);
    }
    // Each of these six spawn points is drawn separately, so anything from none to all six may
    // open.
    for (int32_t p = 21; p <= 26; ++p)
        if (g_Script->GetRandom(2))
            g_Script->EnableSpawnPoint(p);
}

void SendUnit386()
{
    if (s_state.flagsA & A_UNIT386_SENT)
        return;
    // HelicopterStep sets the same flag when it sends 386 along path 164. After that neither the
    // third spawn of unit 14 nor the closing of spawn point 1 can rush him.
    s_state.flagsA |= A_UNIT386_SENT;
    g_Script->UnitRush(386);
}

void StartEndCutScene()
{
    g_Script->ResetWorldEffects();
    g_Script->NightVisionOff();
    // The screen goes dark at once, so the moves below are not seen. EndStep brings the picture
    // back in phase 1.
    g_Script->FadeScreenDown(0.0f, 0, 0, 0);
    g_Script->SetPlayerControl(0);
    g_Script->EnableLetterBox();
    g_Script->StartCutScene(1);
    // Everyone is switched off before the cast is reset and placed, and then only the seven units
    // listed further down are switched on again. Other units stay out of the scene.
    g_Script->DeactivateAll();
    for (HLOID unit : {0, 6, 5, 4, 345})
        g_Script->GruntResetAI(unit);
    g_Script->UnitSetPositionRotation(0, 83);
    g_Script->UnitSetPositionRotation(4, 82);
    g_Script->UnitSetPositionRotation(6, 84);
    g_Script->UnitSetPositionRotation(5, 85);
    g_Script->UnitSetPositionRotation(345, 86);
    for (HLOID unit : {397, 398, 0, 6, 4, 5, 345})
        g_Script->UnitActivate(unit);
    g_Script->GruntModeKneel(5);
    g_Script->SetPlayerViewports(0);
    g_Script->ActivateCamera(1);
    g_Script->GruntModeRun(345);
    // The same 2000 as the fade-up that EndStep starts in phase 1, so the first spoken line comes
    // when the picture is about fully up.
    s_state.cutSceneTimer = Now() + 2000;
    s_state.endPhase = 1;
}

void MissionComplete()
{
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards, 2);
}

// ---------------------------------------------------------------------------

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    float point[3];
    if (g_Script->IsKeyPressed(2))
        g_Script->TeleportPlayerToWaypoint(55);
    if (g_Script->IsKeyPressed(3) && EmitterPosition(1, point))
    {
        g_Script->ExplosionAtPosition(point[0], point[1], point[2], 400.0f, 100.0f, 400130);
        g_Script->UnitKill(194, HLOID_NONE);
    }
    if (g_Script->IsKeyPressed(4))
        g_Script->TriggerParticleEmitter(1);
    if (g_Script->IsKeyPressed(5))
    {
        ScriptVector3 at = g_Script->UnitGetPosition(0);
        const float aim[3] = {at.x, at.y, at.z};
        g_Script->AddTimedEvent(199, aim, HLOID_NONE, 0.0f, 1, 0, 0);
    }
    if (g_Script->IsKeyPressed(6))
    {
        g_Script->TeleportPlayerToWaypoint(55);
        StartBarrage();
    }
    if (g_Script->IsKeyPressed(7))
        g_Script->UnitSay(0, 3523, s_bank, nullptr);
    if (g_Script->IsKeyPressed(8))
    {
        g_Script->TeleportPlayerToWaypoint(129);
        CallFirstHelicopter();
    }
    if (g_Script->IsKeyPressed(9))
        g_Script->UnitSay(25, 3580, s_bank, nullptr);
    if (g_Script->IsKeyPressed(10))
    {
        g_Script->TeleportPlayerToWaypoint(57);
        g_Script->UnitActivate(341);
        g_Script->SetPlayerCameraTarget(341);
    }
}

void EndStep()
{
    int32_t& phase = s_state.endPhase;
    // Skipping works in phases 1 to 6 and jumps to 7, so a skipped scene and one that played out
    // both finish through the same MissionComplete call on the following frame. Phase 0 means the
    // scene has not started.
    if (phase != 0 && phase < 7 && g_Script->IsSkipPressed())
    {
        phase = 7;
        g_Script->StopCutScene();
        return;
    }
    switch (phase)
    {
    case 1:
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        phase = 2;
        break;
    case 2:
        if (Passed(s_state.cutSceneTimer))
            phase = 3;
        break;
    case 3:
        if (!ExchangeBusy(s_state.exchange))
            g_Script->ActivateCamera(1);
        if (SayInTurn(true, 345, 414, 200))
            phase = 5;
        break;
    case 5:
        Walker(0, 162);
        Walker(6, 160);
        Walker(4, 160);
        Walker(5, 158);
        Walker(345, 156);
        g_Script->FadeScreenDown(2000.0f, 0, 0, 0);
        // Matches the length of the fade-down, so the cut-scene stops once the screen is dark
        // while the cast is still moving off.
        s_state.cutSceneTimer = Now() + 2000;
        phase = 6;
        break;
    case 6:
        if (Passed(s_state.cutSceneTimer))
        {
            phase = 7;
            g_Script->StopCutScene();
        }
        break;
    case 7:
        MissionComplete();
        // Phase 8 has no case, so the mission is completed once and not on every later frame.
        phase = 8;
        break;
    default:
        break;
    }
}

void OpeningStep()
{
    // The first frame places the squad and puts 92 into vehicle 384, which waits until his line is
    // over before it sets off. The second vehicle, 385, follows when 384 reaches waypoint 31, in
    // ReachedWaypoint.
    switch (s_state.openingPhase)
    {
    case 0:
        s_state.openingPhase = 1;
        g_Script->UnitStopSound(92);
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        g_Script->GruntModeRun(5);
        g_Script->DoorSetOpen(69, 1.0f);
        g_Script->DoorSetOpen(68, 1.0f);
        g_Script->UnitSetPositionRotation(0, 101);
        g_Script->UnitSetPositionRotation(4, 102);
        g_Script->UnitSetPositionRotation(6, 103);
        g_Script->UnitSetPositionRotation(5, 104);
        g_Script->GruntEmbarkVehicle(92, 384);
        break;
    case 1:
        if (SayInTurn(true, 92, 1019, 200))
            s_state.openingPhase = 2;
        break;
    case 2:
        g_Script->UnitSetWaypointPath(384, 31);
        g_Script->UnitSetBehaviour(384, 0);
        s_state.openingPhase = 3;
        break;
    default:
        break;
    }
}

void HelicopterStep()
{
    // Some phases have no case that ends them and wait for an event: 3 ends when the player
    // designates the target, 4 when the helicopter reaches waypoint 3. Phase 10 is the end, and
    // ConvoyStep waits for it.
    int32_t& phase = s_state.helicopterPhase;
    switch (phase)
    {
    case 0:
        if (g_Script->IsInRegion(10))
        {
            Reserve();
            g_Script->UnitActivate(24);
            g_Script->UnitSetBehaviour(24, 11);
            phase = 1;
        }
        break;
    case 1:
        if (g_Script->IsInRegion(1))
        {
            // The wait before the call varies: a draw of 0 gives 4000 and a draw of 3 gives 7000.
            s_state.helicopterCallTime = Now() + (g_Script->GetRandom(4) + 4) * 1000;
            phase = 2;
        }
        break;
    case 2:
        if (Passed(s_state.helicopterCallTime))
        {
            g_Script->UnitSay(FIRST_HELICOPTER, 2186, s_bank, nullptr);
            g_Script->ActivateObjective(3);
            // Marks 386 as already sent, because he gets his own path here and SendUnit386 must
            // not override it later.
            s_state.flagsA |= A_UNIT386_SENT;
            g_Script->UnitIgnoreDistractions(386, 1);
            Walker(386, 164);
            phase = 3;
        }
        break;
    case 4:
    case 5:
        if (s_state.flagsB & B_HELICOPTER_LINE)
        {
            if (SayInTurn(true, FIRST_HELICOPTER, 675, 200))
                s_state.flagsB &= ~B_HELICOPTER_LINE;
        }
        else if (phase == 5)
        {
            // If the target has been destroyed some other way, the warning and the shot are
            // skipped. Phase 6 then moves on at once, because its own test also accepts a dead
            // target.
            if (!Alive(FIRST_TARGET))
            {
                s_state.firstStrikeTime = Now();
                phase = 6;
            }
            else if (SayInTurn(true, FIRST_HELICOPTER, 2367, 0))
            {
                g_Script->FlyingVehicleFire(FIRST_HELICOPTER, FIRST_TARGET, 1);
                // LevelSetupWorld turned state flag 8000 off on both strike targets. It is turned
                // on again as the strike begins.
                g_Script->UnitEnableStateFlag8000(FIRST_TARGET, 1);
                g_Script->UnitEnableStateFlag8000(140, 1);
                s_state.firstStrikeTime = Now();
                phase = 6;
            }
        }
        break;
    case 6:
        // The outcome does not depend on the shot hitting: after 1500 the target is killed by the
        // script. Otherwise a miss would leave the helicopter waiting here for good.
        if (!Alive(FIRST_TARGET) || Passed(s_state.firstStrikeTime + 1500))
        {
            g_Script->UnitKill(FIRST_TARGET, HLOID_NONE);
            s_state.firstStrikeTime = Now();
            phase = 7;
        }
        break;
    case 7:
        // Leaves 5000 between the end of the first target and the warning for the second.
        if (Passed(s_state.firstStrikeTime + 5000))
            phase = 8;
        break;
    case 8:
        if (SayInTurn(true, FIRST_HELICOPTER, 2367, 0))
        {
            g_Script->UnitEnableStateFlag8000(140, 1);
            g_Script->FlyingVehicleFire(FIRST_HELICOPTER, 140, 1);
            s_state.firstStrikeTime = Now();
            phase = 9;
        }
        break;
    case 9:
        if (!Alive(140) || Passed(s_state.firstStrikeTime + 1500))
        {
            // Destroying 140 also opens spawn point 20 and the gate's routes, through the handler
            // for destroyed objects. The helicopter then flies off and is switched off at waypoint
            // 35.
            g_Script->UnitKill(140, HLOID_NONE);
            g_Script->UnitSetWaypointPath(FIRST_HELICOPTER, 4);
            g_Script->UnitSetBehaviour(FIRST_HELICOPTER, 0);
            phase = 10;
        }
        break;
    default:
        break;
    }
}

void FirstRegionTriggers()
{
    uint32_t& a = s_state.flagsA;
    if (!(a & A_REGION31) && g_Script->IsInRegion(31))
    {
        a |= A_REGION31;
        // Closes the spawn points that the alarm opened. The event for the closing of point 1 also
        // leads to SendUnit386.
        for (int32_t p : {1, 2, 3, 4})
            g_Script->DisableSpawnPoint(p, 1);
        g_Script->UnitActivate(25);
        // Two slots, one each for 27 and 26.
        Reserve(2);
        g_Script->UnitActivate(27);
        g_Script->UnitActivate(26);
        g_Script->VehicleSetThrottle(25, 0.5f);
        Listen({25, 26, 27}, 1);
        for (int32_t p : {5, 6, 7})
            g_Script->EnableSpawnPoint(p);
        // 131 is posted with his fire held until StartBarrage releases him. If he is alerted
        // before that, LevelHandleEvent brings the spotter team in and starts the countdown to the
        // barrage.
        ActivateOrKill(131);
        g_Script->GruntSetAlertnessLevel(131, 3);
        g_Script->GruntSetFlag20000(131, 1);
        g_Script->GruntPullTrigger(131);
        g_Script->GruntSetHoldFire(131, 1);
        g_Script->UnitSetFlag400000(131);
        g_Script->UnitIgnoreDistractions(131, 1);
        g_Script->UnitSetStateFlag10(131, 1);
    }
    if (!(a & A_REGION30) && g_Script->IsInRegion(30))
    {
        a |= A_REGION30;
        g_Script->UnitKill(144, HLOID_NONE);
        // Called directly because the handler for destroyed objects updates the routes for 140 and
        // 142 but not for 144. Without this call the tower's routes would stay closed and its
        // lights and emitters on.
        RouteLinkRule();
        g_Script->TriggerParticleEmitter(36);
        g_Script->UnitSay3D(25, 3580, s_bank, 5000.0f, nullptr);
        g_Script->UnitSetWaypointPath(25, 126);
        g_Script->UnitSetBehaviour(25, 0);
        ScriptVector3 at = g_Script->UnitGetPosition(144);
        const float point[3] = {at.x, at.y, at.z};
        g_Script->ShakeCamerasNearPoint(point, 2000.0f, 10.0f, 0.0f, 400.0f);
    }
    if (!(a & A_REGION47) && g_Script->IsInRegion(47))
    {
        a |= A_REGION47;
        AttackMortarCrew();
    }
}

void ConvoyStep()
{
    int32_t& phase = s_state.convoyPhase;
    uint32_t& b = s_state.flagsB;
    switch (phase)
    {
    case 0:
        if (g_Script->IsInRegion(2))
        {
            // Reaching the convoy's region ends the mortar episode, however far it had got, so its
            // lines cannot hold up those of the convoy.
            AttackMortarCrew();
            g_Script->UnitActivate(CONVOY_LEAD);
            Reserve();
            g_Script->UnitActivate(42);
            // 26 makes room for 43. The slot comes back through kSlotHolders when the body is
            // removed.
            Remove(26);
            Reserve();
            g_Script->UnitActivate(43);
            g_Script->VehicleSetThrottle(CONVOY_LEAD, 0.5f);
            g_Script->UnitSetStateFlag10(CONVOY_LEAD, 1);
            Listen({41, 42, 43}, 1);
            g_Script->UnitActivate(358);
            g_Script->ActivateObjective(4);
            s_state.convoyTimer = Now();
            phase = 1;
        }
        break;
    case 1:
        // These four spawn points are open for one frame only: phase 2, which runs on the next
        // frame, closes them and leaves 9 and 12 open instead.
        for (int32_t p : {0, 8, 10, 11})
            g_Script->EnableSpawnPoint(p);
        phase = 2;
        break;
    case 2:
        for (int32_t p : {8, 10, 11, 0})
            g_Script->DisableSpawnPoint(p, 1);
        g_Script->EnableSpawnPoint(9);
        g_Script->EnableSpawnPoint(12);
        s_state.convoyTimer = Now() + 30000;
        phase = 3;
        break;
    case 3:
        if (Passed(s_state.convoyTimer))
        {
            Listen({41, 42, 43}, 0);
            g_Script->UnitSetWaypointPath(CONVOY_LEAD, 66);
            g_Script->UnitSetBehaviour(CONVOY_LEAD, 0);
            phase = 4;
        }
        break;
    case 4:
        // The flag is set when the lead vehicle finishes its path and also when it is destroyed,
        // so an early kill does not leave the mission waiting here.
        if (s_state.flagsA & A_CONVOY_AT_GOAL)
            phase = 5;
        break;
    case 5:
        // The first helicopter must have finished both strikes and been switched off before the
        // second is offered, so the two are not in play at once.
        if (s_state.helicopterPhase == 10 && !g_Script->UnitIsActive(FIRST_HELICOPTER))
        {
            g_Script->CompleteObjective(4);
            g_Script->ActivateObjective(8);
            phase = 6;
        }
        break;
    case 6:
        if (!Alive(CONVOY_LEAD))
            CallSecondHelicopter();
        else if (!(b & B_CONVOY_LINE) && SayInTurn(true, SECOND_HELICOPTER, 3589, 0))
            b |= B_CONVOY_LINE;
        break;
    case 7:
    case 8:
        if (b & B_SECOND_GREETING)
        {
            const bool alive = Alive(CONVOY_LEAD);
            // One of the two greetings is started, depending on whether the lead vehicle still
            // lives. While the exchange is busy the trigger is not looked at, so a greeting begun
            // before the vehicle died is still seen to finish.
            if (SayInTurn(alive, SECOND_HELICOPTER, 3447, 200) ||
                SayInTurn(!alive, SECOND_HELICOPTER, 1749, 200))
                b &= ~B_SECOND_GREETING;
        }
        else if (phase == 8 && (b & B_SECOND_STRIKE) && SayInTurn(true, SECOND_HELICOPTER, 2367, 0))
        {
            b &= ~B_SECOND_STRIKE;
            g_Script->UnitEnableStateFlag8000(142, 1);
            // With the lead vehicle already gone the shot goes at 142, so the strike still takes
            // place.
            g_Script->FlyingVehicleFire(SECOND_HELICOPTER, Alive(CONVOY_LEAD) ? CONVOY_LEAD : 142, 1);
            s_state.secondStrikeTime = Now();
            phase = 9;
        }
        break;
    case 9:
        // Dealt once: the helicopter, sent along its path every frame, would
        // start that path again and never reach its end.
        if (!(b & B_CONVOY_STRUCK) && (!Alive(CONVOY_LEAD) || Passed(s_state.secondStrikeTime + 1500)))
        {
            b |= B_CONVOY_STRUCK;
            // Both are killed whichever was fired at. The units after that were running their
            // paths while 142 stood; they now turn to hunting, and SpawnedUnit does the same for
            // any that spawn later.
            g_Script->UnitKill(142, HLOID_NONE);
            g_Script->UnitKill(CONVOY_LEAD, HLOID_NONE);
            for (HLOID unit : {52, 53, 57, 51, 50, 56})
                Hunt(unit);
            g_Script->UnitSetWaypointPath(SECOND_HELICOPTER, 14);
            g_Script->UnitSetBehaviour(SECOND_HELICOPTER, 0);
        }
        break;
    case 10:
        if (!(b & B_SECOND_LEAVING))
        {
            if (SayInTurn(true, SECOND_HELICOPTER, 1911, 0))
            {
                b |= B_SECOND_LEAVING;
                ScriptVector3 at = g_Script->UnitGetPosition(SECOND_HELICOPTER);
                g_Script->ExplosionAtPosition(at.x, at.y, at.z, 800.0f, 0.0f, 0x25B0A);
                s_state.convoyTimer = Now() + 699;
            }
        }
        else if (Passed(s_state.convoyTimer) && SayInTurn(true, SECOND_HELICOPTER, 3269, 0))
            phase = 11;
        break;
    default:
        break;
    }
}

void Unit59Arrives()
{
    // Cleared before anything else, so the arrival is handled once even when 59 is dead and
    // nothing comes of it.
    s_state.unit59Due = 0;
    if (!Alive(59))
        return;
    for (HLOID unit : {67, 63})
        if (Alive(unit))
        {
            g_Script->GruntDisembarkVehicle(unit, 0);
            g_Script->UnitHuntEnemy(unit);
        }
    ScriptVector3 at = g_Script->UnitGetPosition(59);
    // Both places lie 465.457 lower in x than unit 59 and 100 apart in z (30.4277 and -69.5723).
    // The offsets are in world axes and do not turn with the vehicle, so they fit the heading it
    // has at the end of its path.
    const float left[3] = {at.x - 465.457f, at.y - 7.56969f, at.z + 30.4277f};
    const float right[3] = {at.x - 465.457f, at.y - 8.56969f, at.z - 69.5723f};
    ActivateOrKill(64);
    ActivateOrKill(65);
    g_Script->UnitPlaceAt(64, left);
    g_Script->UnitPlaceAt(65, right);
    g_Script->UnitHuntEnemy(64);
    g_Script->UnitHuntEnemy(65);
}

void LaterRegionTriggers()
{
    uint32_t& a = s_state.flagsA;
    uint32_t& b = s_state.flagsB;
    if (!(a & A_REGION17) && g_Script->IsInRegion(17))
    {
        a |= A_REGION17;
        g_Script->UnitActivate(59);
        // The slot is for 67. Unit 63 comes only if another slot is free.
        Reserve();
        g_Script->UnitActivate(67);
        ActivateOrKill(63);
        // These two run off and are switched off at waypoints 116 and 151 by ReachedWaypoint.
        // Region 29 brings them back later and sends them at the player.
        Walker(339, 116);
        Walker(390, 151);
        Listen({339, 390}, 1);
    }
    if (s_state.unit59Due != 0 && Passed(s_state.unit59Due))
        Unit59Arrives();
    if (!(a & A_REGION19) && g_Script->IsInRegion(19))
    {
        a |= A_REGION19;
        ActivateOrKill(340);
        ActivateOrKill(391);
        g_Script->UnitRush(340);
        g_Script->UnitRush(391);
        Reserve();
        g_Script->UnitActivate(73);
        g_Script->EnableSpawnPoint(18);
    }
    if (!(a & A_REGION4) && g_Script->IsInRegion(4))
    {
        a |= A_REGION4;
        Walker(340, 119);
        g_Script->UnitIgnoreDistractions(340, 1);
        for (HLOID unit : {89, 88, 91, 90})
            Runner(unit);
    }
    if (!(a & A_UNIT341) && g_Script->IsInRegion(35))
    {
        a |= A_UNIT341;
        g_Script->UnitActivate(341);
    }
    if (!(a & A_REGION5) && g_Script->IsInRegion(5))
    {
        a |= A_REGION5;
        // The spotter and 67 are cleared out to make room for 342 and 345, the two men the mission
        // cannot end without. That is why those two get reserved slots and not ActivateOrKill.
        Remove(132);
        Remove(67);
        Reserve(2);
        g_Script->UnitActivate(342);
        g_Script->UnitRush(342);
        g_Script->UnitActivate(345);
        g_Script->GruntModeKneel(345);
        for (int32_t p : {14, 15, 16, 17})
            g_Script->EnableSpawnPoint(p);
    }
    if ((a & A_REGION5) && !(b & B_LINE111) && SayInTurn(true, 342, 111, 0))
        b |= B_LINE111;
    if (!(a & A_LAST_PHASE) && (b & B_LINE111) && !g_Script->UnitIsSpeaking(342))
    {
        a |= A_LAST_PHASE;
        // Vehicle 367 is only readied here. It drives off when door 383 reports state 2, in
        // LevelHandleEvent.
        g_Script->UnitActivate(367);
        Remove(73);
        Reserve();
        g_Script->UnitActivate(368);
        g_Script->DoorOpenAndHold(382);
        g_Script->DoorOpenAndHold(383);
        g_Script->VehicleSetThrottle(367, 0.5f);
        float point[3];
        if (EmitterPosition(21, point))
            g_Script->PlayBankSoundAt(s_bank, GATE_TRUCK_SOUND, point[0], point[1], point[2]);
        g_Script->TriggerParticleEmitter(21);
    }
    if (!(a & A_REGION29) && g_Script->IsInRegion(29))
    {
        a |= A_REGION29;
        ActivateOrKill(339);
        ActivateOrKill(390);
        g_Script->UnitRush(339);
        g_Script->UnitRush(390);
        // The barrage starts here even if the spotter team was never met. The region's flag also
        // lets SpotterStep leave phase 1, where the spotter's next line is held back.
        StartBarrage();
    }
}

void SpotterStep()
{
    if (s_state.flagsA & A_CREW_ATTACKED)
        return;
    // There are three ways in: phase 0 when the player comes near, phase 2 when 131 is alerted,
    // and phase 4 when a companion tracks a threat. All end in StartBarrage and phase 5, and the
    // barrage's own flag makes a second start harmless.
    int32_t& phase = s_state.spotterPhase;
    switch (phase)
    {
    case 0:
    {
        const bool there = !ExchangeBusy(s_state.exchange) && g_Script->IsInRegion(26);
        if (there)
            PlaceSpotterTeam();
        if (SayInTurn(there, SPOTTER, 2714, 0))
            phase = 1;
        break;
    }
    case 1:
        if ((s_state.flagsA & A_REGION29) && SayInTurn(true, SPOTTER, 2487, 200))
            phase = 2;
        break;
    case 2:
        if (SayInTurn(true, SPOTTER, 2868, 200))
            phase = 3;
        break;
    case 3:
        StartBarrage();
        phase = 5;
        break;
    case 4:
        if (!ExchangeBusy(s_state.exchange) || ExchangeFinished(s_state.exchange, 2374))
        {
            StartBarrage();
            phase = 5;
        }
        break;
    default:
        break;
    }
}

float DistanceSquared(const float* a, ScriptVector3 b)
{
    // Left squared, because the distances are only compared with one another and the order is the
    // same without the root.
    const float dx = a[0] - b.x;
    const float dy = a[1] - b.y;
    const float dz = a[2] - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The next salvo falls on the three pairs nearest the player's soldier.
void AimSalvo()
{
    // Falls back to unit 0 when the game reports no player unit.
    HLOID target = g_Script->GetPlayerUnit(0);
    if (target == HLOID_NONE)
        target = 0;
    const ScriptVector3 at = g_Script->UnitGetPosition(target);
    int32_t nearest[3] = {-1, -1, -1};
    float distance[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t pair = 0; pair < AIMABLE_PAIRS; ++pair)
    {
        float point[3];
        if (!EmitterPosition(kPairs[pair].emitter, point))
            continue;
        const float d = DistanceSquared(point, at);
        // Keeps the three nearest pairs sorted by moving the rest down. If pairs 0, 1 and 2 lie at
        // 9, 4 and 6, the list reads 0, then 1 0, then 1 2 0. An empty slot is taken without
        // looking at its distance, so the zeros it starts with do no harm.
        for (int32_t slot = 0; slot < 3; ++slot)
            if (nearest[slot] < 0 || d < distance[slot])
            {
                for (int32_t k = 2; k > slot; --k)
                {
                    nearest[k] = nearest[k - 1];
                    distance[k] = distance[k - 1];
                }
                nearest[slot] = pair;
                distance[slot] = d;
                break;
            }
    }
    // Rows are nearest, second and third; -1 only fills up a row. The report (record 0) and the
    // smoke (8 and 9) keep their pairs. If fewer than three emitters were found, the records of
    // the empty slot keep the pair they had.
    const int32_t records[3][3] = {{1, 2, 3}, {4, 5, -1}, {6, 7, -1}};
    for (int32_t slot = 0; slot < 3; ++slot)
        if (nearest[slot] >= 0)
            for (int32_t r : records[slot])
                if (r >= 0)
                    s_barrage[r].pair = nearest[slot];
    // Clearing the marks and moving the start makes the table play again from the beginning. The
    // longest delay is 13300, so a salvo follows the one before it after a little more than that.
    for (BarrageRecord& record : s_barrage)
        record.done = 0;
    s_state.barrageStart = Now();
    g_Script->UnitSay3D(SPOTTER, 3134, s_bank, 2000.0f, nullptr);
}

HLOID NextSpeaker(int32_t& turn, const HLOID (&speakers)[3])
{
    // turn is the saved index, advanced in place from 0 to 1 to 2 and back to 0. kStateBounds
    // limits both counters to 0..2, which is what keeps this lookup inside the array after a load.
    const HLOID speaker = speakers[turn];
    turn = (turn + 1) % 3;
    return speaker;
}

void FireRecord(const BarrageRecord& record)
{
    float point[3] = {0.0f, 0.0f, 0.0f};
    // A record without a pair leaves the point at zero, which is fine for the report as it uses no
    // position. A record whose emitter cannot be found is dropped, not tried again, as BarrageStep
    // has already marked it done.
    const EmitterPair* pair = record.pair >= 0 ? &kPairs[record.pair] : nullptr;
    if (pair && !EmitterPosition(pair->emitter, point))
        return;
    switch (record.kind)
    {
    case 0:
        g_Script->PlayBankSound(s_mortarBank, 0);
        break;
    case 1:
        g_Script->UnitPlaySoundAt(NextSpeaker(s_state.whistleSpeaker, kWhistleSpeakers), 2119, point,
                                  s_mortarBank, 8000.0f, nullptr);
        if (!(s_state.flagsA & A_REACTION_LINE))
        {
            s_state.flagsA |= A_REACTION_LINE;
            const struct
            {
                HLOID unit;
                int32_t line;
            } reactions[] = {{0, 2599}, {4, 2503}, {6, 967}, {5, 2599}};
            for (const auto& reaction : reactions)
                if (!g_Script->UnitIsDead(reaction.unit))
                {
                    g_Script->UnitSay(reaction.unit, reaction.line, s_bank, nullptr);
                    break;
                }
        }
        break;
    case 2:
        g_Script->AddTimedEvent(199, point, HLOID_NONE, 0.0f, 1, 0, 0);
        break;
    case 3:
        g_Script->UnitPlaySoundAt(NextSpeaker(s_state.impactSpeaker, kImpactSpeakers), 31, point,
                                  s_mortarBank, 8000.0f, nullptr);
        g_Script->ExplosionAtPosition(point[0], point[1], point[2], 400.0f, 100.0f, 400130);
        if (pair && pair->unit != HLOID_NONE)
            g_Script->UnitKill(pair->unit, HLOID_NONE);
        // Once the crew is attacked, an impact on a pair whose index leaves 2 when divided by 3
        // ends the barrage. In the first salvo that is pair 14 (14 % 3 = 2), while 12 and 13 give
        // 0 and 1 and do not. A salvo without such a pair simply runs out, since BarrageStep aims
        // no other.
        if ((s_state.flagsA & A_CREW_ATTACKED) && record.pair % 3 == 2 && record.pair <= 20)
            s_state.flagsA |= A_BARRAGE_OVER;
        break;
    case 4:
        if (pair)
            g_Script->TriggerParticleEmitter(pair->emitter);
        break;
    default:
        break;
    }
}

void BarrageStep()
{
    if (!(s_state.flagsA & A_BARRAGE_STARTED) || (s_state.flagsA & A_BARRAGE_OVER))
        return;
    // Turns false as soon as one record is still waiting, so the next salvo is aimed in the same
    // frame that fires the last record of this one.
    bool all = true;
    for (BarrageRecord& record : s_barrage)
    {
        if (record.done)
            continue;
        if (Passed(s_state.barrageStart + record.delay))
        {
            // Marked before firing, so each record is fired once per salvo whatever FireRecord
            // makes of it.
            record.done = 1;
            FireRecord(record);
            // Stops in the middle of the table: when record 7 ends the barrage, the smoke of
            // record 8 with the same delay is no longer started.
            if (s_state.flagsA & A_BARRAGE_OVER)
                return;
        }
        else
            all = false;
    }
    if (all && !(s_state.flagsA & A_CREW_ATTACKED))
        AimSalvo();
}

void AlarmAndRunner()
{
    if (!(s_state.flagsA & A_ALARM) &&
        (g_Script->IsInRegion(0) ||
         (g_Script->GruntGetAlertnessLevel(129) == 4 && g_Script->UnitIsInRegion(129, 25))))
        RaiseAlarm();
    if (!(s_state.flagsA & A_REGION7_RUNNER) && g_Script->IsInRegion(7))
    {
        s_state.flagsA |= A_REGION7_RUNNER;
        // 391 runs out of sight and is switched off at waypoint 155. Region 19 brings him back.
        Walker(391, 154);
        g_Script->UnitIgnoreDistractions(391, 1);
        g_Script->EnableSpawnPoint(19);
    }
}

void Objective7Check()
{
    if (!(s_state.flagsA & A_LAST_PHASE))
        return;
    if (g_Script->IsObjectiveActive(LAST_OBJECTIVE))
    {
        // The objective cannot be completed while group 1 has someone in region 34, even with the
        // squad gathered in region 23. Completing it raises the event that starts the closing
        // cut-scene.
        if (g_Script->IsGroupInRegion(34, 1))
            g_Script->ShowMessage(TEXT_ENEMY_AT_OBJECTIVE);
        else if (LivingUnitsAllInRegion({6, 5, 4, 0}, 23))
            g_Script->CompleteObjective(LAST_OBJECTIVE);
        g_Script->ShowMessage(TEXT_GATHER);
    }
    else if (g_Script->IsInRegion(34))
        g_Script->ShowMessage(TEXT_ENEMY_AT_OBJECTIVE);
}

// The mission cannot go on without the two men its end needs: it fails a
// moment after the cameras turn to the fallen one.
void KeyManKilled(HLOID unit)
{
    for (HLOID squad : {0, 5, 6, 4})
        g_Script->HeadCamOff(squad);
    g_Script->SetPlayerCameraTarget(unit);
    g_Script->SetPlayerControl(0);
    // Only the first death sets the time, so losing the second man meanwhile does not put the
    // failure off. LevelFrameLogic ends the mission when the time has passed.
    if (s_state.failureDue == 0)
        s_state.failureDue = Now() + 3000;
}

void ReachedWaypoint(HLOID unit, int32_t waypoint)
{
    // Much of the helicopters' timing lives here: their phases move when a waypoint is reached,
    // not when a timer runs out. Changing a path means checking these numbers, or a phase will
    // wait for a waypoint that is never reached.
    if (unit == FIRST_HELICOPTER && waypoint == 3)
        s_state.helicopterPhase = 5;
    else if (unit == FIRST_HELICOPTER && waypoint == 35)
        g_Script->UnitDeactivate(FIRST_HELICOPTER);
    else if (unit == CONVOY_LEAD && waypoint == 66)
        g_Script->VehicleSetThrottle(CONVOY_LEAD, 1.0f);
    else if (unit == SECOND_HELICOPTER && waypoint == 13)
    {
        // Arms the strike together with phase 8. ConvoyStep clears the bit as it fires, so one
        // approach gives one shot.
        s_state.flagsB |= B_SECOND_STRIKE;
        s_state.convoyPhase = 8;
    }
    else if (unit == SECOND_HELICOPTER && waypoint == 14)
        s_state.convoyPhase = 10;
    else if (unit == SECOND_HELICOPTER && waypoint == 16)
    {
        g_Script->UnitActivate(359);
        g_Script->UnitDeactivate(SECOND_HELICOPTER);
    }
    else if (unit == 111 && waypoint == 57)
    {
        // 111 has kept running past everything since objective 5 was completed; from here on he
        // reacts again.
        g_Script->UnitSetStateFlag10(111, 0);
        g_Script->UnitIgnoreDistractions(111, 0);
    }
    else if ((unit == 339 && waypoint == 116) || (unit == 340 && waypoint == 119) ||
             (unit == 386 && waypoint == 165) || (unit == 390 && waypoint == 151) ||
             (unit == 391 && waypoint == 155))
        g_Script->UnitDeactivate(unit);
    else if (unit == 384 && waypoint == 31)
    {
        g_Script->UnitSetWaypointPath(385, 31);
        g_Script->UnitSetBehaviour(385, 0);
    }
}

void WaypointsEnded(HLOID unit)
{
    // Mostly hands units back to their normal behaviour: whatever a trigger made ignore
    // distractions on its way starts to react again at the end of its path.
    switch (unit)
    {
    case 25:
        Listen({25, 26, 27}, 0);
        break;
    case 130:
        g_Script->UnitIgnoreDistractions(130, 0);
        Hunt(130);
        break;
    case CONVOY_LEAD:
        Listen({41, 42, 43}, 0);
        g_Script->UnitSetStateFlag10(CONVOY_LEAD, 0);
        s_state.flagsA |= A_CONVOY_AT_GOAL;
        break;
    case 59:
        // Passengers get out 2000 after the vehicle stops, from LaterRegionTriggers.
        s_state.unit59Due = Now() + 2000;
        break;
    case 58:
    case 339:
    case 340:
    case 390:
    case 391:
        g_Script->GruntModeKneel(unit);
        g_Script->UnitIgnoreDistractions(unit, 0);
        break;
    case 50:
    case 51:
    case 52:
    case 53:
    case 56:
    case 57:
    case 88:
    case 89:
    case 90:
    case 91:
    case 386:
        g_Script->UnitIgnoreDistractions(unit, 0);
        break;
    case 341:
    case 358:
    case 359:
        g_Script->UnitDeactivate(unit);
        break;
    case 342:
        g_Script->GruntApplyRulePair(342, 4, 1);
        g_Script->UnitIgnoreDistractions(342, 0);
        g_Script->GruntModeKneel(342);
        break;
    case 384:
    case 385:
        g_Script->UnitDeactivate(unit);
        // The vehicles 384 and 385 are not in kSlotHolders, so their slots are given back here,
        // and their drivers 92 and 93 are switched off with them.
        GiveSlotBack();
        g_Script->UnitDeactivate(unit == 384 ? 92 : 93);
        break;
    case 387:
    case 388:
        Hunt(unit);
        break;
    default:
        break;
    }
}

void ThreatTracked(HLOID unit)
{
    if (unit == 7 || unit == 129)
    {
        // Before the alarm, 7 and 129 run for waypoints 47 and 43, and the alarm is raised on
        // arrival. A man killed on the way does not raise it like this. Once the alarm is up they
        // are left as they are.
        if (s_state.flagsA & A_ALARM)
            return;
        RouteToWaypoint(unit, unit == 7 ? 47 : 43);
        g_Script->UnitIgnoreDistractions(unit, 1);
        g_Script->GruntModeRun(unit);
        g_Script->GruntSetFlag40000(unit, 1);
        g_Script->GruntSetAlertnessLevel(unit, 4);
    }
    else if ((unit == 133 || unit == 137) && !(s_state.flagsA & A_BARRAGE_STARTED) &&
             s_state.spotterPhase < 3)
    {
        PlaceSpotterTeam();
        if (!ExchangeBusy(s_state.exchange))
            Say(unit, 2374, 0);
        s_state.spotterPhase = 4;
    }
}

void SpawnedUnit(HLOID unit)
{
    if (unit == 14)
    {
        // Exactly the third spawn sends 386. The count goes on rising afterwards without further
        // effect.
        if (++s_state.spawned14 == 3)
            SendUnit386();
        g_Script->UnitHuntEnemy(unit);
    }
    else if ((unit >= 50 && unit <= 53) || unit == 56 || unit == 57)
    {
        // While 142 stands, these units run their paths first. Once it is destroyed they hunt at
        // once, as ConvoyStep orders those already on the map to do.
        if (g_Script->UnitIsDead(142))
            g_Script->UnitHuntEnemy(unit);
        else
            Runner(unit);
    }
    else if (unit == 58)
        Runner(unit);
    else if (unit == 62)
    {
        // The flag stays on while 62 makes for waypoint 41. On arrival he boards vehicle 364 and
        // the flag is cleared.
        g_Script->UnitSetStateFlag8(62);
        g_Script->UnitIgnoreDistractions(62, 1);
        g_Script->GruntModeRun(62);
        RouteToWaypoint(62, 41);
    }
    else if (unit == 387 || unit == 388)
        g_Script->UnitRush(unit);
    else
        g_Script->UnitHuntEnemy(unit);
}

bool MayBeDesignated(HLOID unit)
{
    // Says when the designator accepts a unit: 25 as long as it lives, the two strike targets only
    // in the phase that waits for them. The phases must agree with those tested under
    // EVENT_QUERY_DESIGNATE, or the player could mark a target and get no strike.
    return (unit == 25 || (unit == FIRST_TARGET && s_state.helicopterPhase == 3) ||
            (unit == CONVOY_LEAD && s_state.convoyPhase == 6)) &&
           Alive(unit);
}
} // namespace

const LevelDescription g_LevelDescription = {1, 1, &s_state, int32_t(sizeof(Tarvel02State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel02State;
// Phases and speaker turns are used in switches and as an array index, so a value outside these
// ranges would stall a sequence or read past a table. When a phase is added, its upper limit has
// to be raised here too.
const StateBound kStateBounds[] = {
    STATE_BOUND_NUMBER(S, openingPhase, 0, 3),
    STATE_BOUND_NUMBER(S, helicopterPhase, 0, 10),
    STATE_BOUND_NUMBER(S, convoyPhase, 0, 11),
    STATE_BOUND_NUMBER(S, spotterPhase, 0, 5),
    STATE_BOUND_NUMBER(S, endPhase, 0, 8),
    STATE_BOUND_TIME(S, helicopterCallTime),
    STATE_BOUND_TIME(S, convoyTimer),
    STATE_BOUND_TIME(S, firstStrikeTime),
    STATE_BOUND_TIME(S, secondStrikeTime),
    STATE_BOUND_TIME(S, failureDue),
    STATE_BOUND_TIME(S, barrageStart),
    STATE_BOUND_TIME(S, unit59Due),
    STATE_BOUND_TIME(S, cutSceneTimer),
    STATE_BOUND_NUMBER(S, impactSpeaker, 0, 2),
    STATE_BOUND_NUMBER(S, whistleSpeaker, 0, 2),
    STATE_BOUND_NUMBER(S, spawned14, 0, 10000),
    STATE_BOUND_EXCHANGE(S, exchange),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadRelaxedAnims();
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadKeyFrameAnimTable(s_faceTalk);
    g_Script->LoadAnimSlot("SCRIPTED_ANIM_4", "Wave_Weapon.prs");
    s_bank = g_Script->LoadSoundBank("Tarvel02.sbk");
    s_mortarBank = g_Script->LoadSoundBank("Mortar.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel02.dll"), LevelEntryKey("Tarvel03.dll"));
    g_Script->SetExperienceCap(54);
    g_Script->LoadStringTable("M02Strs.loc");
    g_Script->LoadEnvironment("Tarvel02.env");
    g_Script->LoadWorldImage("GWTarvel2.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    ResetExchange(s_state.exchange);
    s_restart = 0;
    for (BarrageRecord& record : s_barrage)
        record.done = 0;
    // Repeats the pairs in s_barrage's own table. AimSalvo overwrites those during play, so a
    // mission started again would otherwise open with the targets of the last salvo.
    const int32_t firstSalvo[] = {-1, 12, 12, 12, 13, 13, 14, 14, 21, 22};
    for (size_t i = 0; i < sizeof(firstSalvo) / sizeof(firstSalvo[0]); ++i)
        s_barrage[i].pair = firstSalvo[i];
    g_Script->FadeScreenDown(0.0f, 0, 0, 0);
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : {0, 6, 4, 5})
            g_Script->GruntRaiseExperienceLevel(unit, 3);
    // Comes after the squad's experience may have been raised by 3, as the enemy's level is taken
    // from it.
    SetEnemyExperienceFromSquad();
    LevelAfterStateLoaded();
    LevelSetupWorld();
}

void LevelSetupWorld()
{
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    for (HLOID door : {68, 69, 116, 382, 383, 380, 381})
        g_Script->DoorRelease(door);
    g_Script->DoorAddRouterLinks(68, 5, 6, 1);
    g_Script->DoorAddRouterLinks(116, 128, 129, 1);
    for (HLOID unit : {384, 385, 92, 93, 22, 60, 341, 359, 358})
        g_Script->UnitEnableStateFlag8000(unit, 0);
    g_Script->GruntSetExperienceLevel(342, 9);
    g_Script->GruntSetExperienceLevel(345, 9);
    for (HLOID unit : {92, 93, 342, 345})
        g_Script->GruntSetAlertnessLevel(unit, 4);
    // What stands above and below this block is set on a load as well. Inside are the starting
    // values and random draws, which must not be repeated over a restored game.
    if (!LevelIsRestoring())
    {
        g_Script->SetTimeOfDay(6.21f);
        g_Script->StopTimeOfDayAt(14.0f);
        g_Script->SetSpeedOfDay(10.0f);
        g_Script->SetReservedSlots(2);
        g_Script->GruntModeKneel(4);
        g_Script->GruntModeKneel(5);
        g_Script->GruntPullTrigger(92);
        g_Script->GruntSetHoldFire(92, 1);
        g_Script->GruntSetFlag20000(92, 1);
        // All five are brought in first, and the draws below then decide their posts. With even
        // draws, 9 runs path 130 half the time, is switched off a quarter of the time and
        // otherwise stays where he is.
        for (HLOID unit : {9, 7, 8, 129, 130})
            ActivateOrKill(unit);
        g_Script->UnitSetStateFlag10(130, 1);
        if (g_Script->GetRandom(2))
            Walker(9, 130);
        else if (g_Script->GetRandom(2))
            g_Script->UnitDeactivate(9);
        if (g_Script->GetRandom(2))
            Walker(7, 136);
        if (g_Script->GetRandom(2))
            g_Script->UnitSetPositionRotation(129, 134);
        else if (g_Script->GetRandom(2))
            g_Script->UnitDeactivate(129);
        if (g_Script->GetRandom(2))
            g_Script->UnitSetPositionRotation(8, 135);
        else
            g_Script->GruntEmbarkVehicle(8, 389);
        if (g_Script->GetRandom(2))
            g_Script->UnitDeactivate(130);
    }
    RouteLinkRule();
    g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
    // Turned off until the strikes: HelicopterStep turns it on again for 21 and 140, and
    // ConvoyStep for 142.
    for (HLOID unit : {21, 140, 142})
        g_Script->UnitEnableStateFlag8000(unit, 0);
}

// The squad's script values, set on the first frame and again on a load.
void LevelAfterStateLoaded()
{
    const struct
    {
        HLOID unit;
        int32_t value;
    } values[] = {{0, 48}, {6, 60}, {4, 1}, {5, 8}};
    for (const auto& v : values)
        g_Script->GruntSetScriptInt(v.unit, v.value);
}

void LevelFrameLogic()
{
    DebugKeys();
    if (s_restart)
    {
        // Copied first because the reset wipes the exchange. The line that was running when the
        // game was saved is then spoken again from its beginning.
        const SpeechExchange kept = s_state.exchange;
        ResetExchange(s_state.exchange);
        Say(kept.speaker, kept.line, kept.pause);
        s_restart = 0;
    }
    // Runs before the steps, so they see a finished line in the same frame. The order of the steps
    // also decides who gets an idle exchange: when several want to speak, the one called earlier
    // wins and the others try again later.
    ExchangeStep(s_state.exchange, s_bank);
    if (s_state.failureDue != 0 && Passed(s_state.failureDue))
    {
        // Cleared first, so the failure is reported once.
        s_state.failureDue = 0;
        LevelMissionFailed();
    }
    EndStep();
    OpeningStep();
    HelicopterStep();
    FirstRegionTriggers();
    ConvoyStep();
    LaterRegionTriggers();
    SpotterStep();
    BarrageStep();
    AlarmAndRunner();
    Objective7Check();
}

int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    // In general 1 means the code is known to the mission and 0 that it is not. Answers to queries
    // are written into args, except for EVENT_QUERY_DESTRUCTION.
    switch (code)
    {
    case EVENT_UNIT_KILLED:
        if (args[0] == SPOTTER)
            AttackMortarCrew();
        else if (args[0] == 342 || args[0] == 345)
            KeyManKilled(args[0]);
        return 1;
    case EVENT_DEAD_UNIT_REMOVED:
        // Only units that took a slot through Reserve give one back; counting every removed body
        // would make the reserve grow without end.
        if (Contains(kSlotHolders, args[0]))
            GiveSlotBack();
        return 1;
    case EVENT_OBJECT_DESTROYED:
        if (args[0] == 140)
        {
            g_Script->EnableSpawnPoint(20);
            RouteLinkRule();
        }
        else if (args[0] == 142)
            RouteLinkRule();
        else if (args[0] == 194)
            args[2] = 0;
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == 25)
            g_Script->EnableSpawnPoint(28);
        else if (args[0] == CONVOY_LEAD)
        {
            g_Script->UnitKill(142, HLOID_NONE);
            g_Script->CompleteObjective(4);
            // Objective 8 is activated and completed in one go, because destroying the lead
            // vehicle settles it even if it had not been given yet. The flag lets ConvoyStep leave
            // phase 4.
            g_Script->ActivateObjective(8);
            g_Script->CompleteObjective(8);
            s_state.flagsA |= A_CONVOY_AT_GOAL;
        }
        else if (args[0] == 59)
            g_Script->EnableSpawnPoint(13);
        return 1;
    case EVENT_FEATURE_DESTROYED:
        if (args[0] == 135)
        {
            g_Script->GruntSetHoldFire(SPOTTER, 0);
            g_Script->GruntSetFlag20000(SPOTTER, 0);
            // AttackMortarCrew lifts the spotter's hold on fire but not his deafness to
            // distractions, so that is done here.
            g_Script->UnitIgnoreDistractions(SPOTTER, 0);
            AttackMortarCrew();
        }
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        ReachedWaypoint(args[0], args[1]);
        return 1;
    case EVENT_UNIT_WAYPOINTS_ENDED:
        WaypointsEnded(args[0]);
        return 1;
    case EVENT_UNIT_ARRIVED:
        if (args[0] == 7)
            RaiseAlarm();
        else if (args[0] == 62)
        {
            g_Script->GruntEmbarkVehicle(62, 364);
            g_Script->UnitIgnoreDistractions(62, 0);
            g_Script->UnitClearStateFlag8(62);
        }
        else if (args[0] == 129)
        {
            g_Script->UnitIgnoreDistractions(129, 0);
            Hunt(129);
            RaiseAlarm();
        }
        return 1;
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_QUERY_DESIGNATE:
    {
        auto* query = reinterpret_cast<EventQueryDesignateArgs*>(args);
        // Every sighting is answered with 1, but a helicopter is called only in the phase that
        // waits for it. Designating the same target again does not start the strike over.
        query->answer = 1;
        if (query->sighted == FIRST_TARGET && s_state.helicopterPhase == 3)
            CallFirstHelicopter();
        else if (query->sighted == 25)
        {
            if (!g_Script->UnitIsSpeaking(326))
                g_Script->UnitSay(326, 102, s_bank, nullptr);
        }
        else if (query->sighted == CONVOY_LEAD && s_state.convoyPhase == 6)
            CallSecondHelicopter();
        return 1;
    }
    case EVENT_MISSION_COMPLETE:
        MissionComplete();
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_DOOR_STATE:
        if (args[0] == 383 && args[1] == 2)
        {
            g_Script->UnitSetWaypointPath(367, 127);
            g_Script->UnitSetBehaviour(367, 0);
        }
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
    case EVENT_THREAT_TRACKED:
        ThreatTracked(args[0]);
        return 1;
    case EVENT_QUERY_SIGHTED_TARGET:
    {
        auto* query = reinterpret_cast<EventQuerySightedTargetArgs*>(args);
        // Writes only a yes. For other units the answer keeps the value it came with.
        if (MayBeDesignated(query->unit))
            query->answer = 1;
        return 1;
    }
    case EVENT_QUERY_DESIGNATOR:
    {
        auto* query = reinterpret_cast<EventQueryDesignatorArgs*>(args);
        if (MayBeDesignated(query->sighted))
            query->answer = 1;
        return 1;
    }
    case EVENT_GAME_LOADED:
        RouteLinkRule();
        // A line was under way when the game was saved. It is not started here but by the next
        // LevelFrameLogic.
        if (s_state.exchange.state == 1 || s_state.exchange.state == 2)
            s_restart = 1;
        return 1;
    case EVENT_SPAWNED_UNIT:
        SpawnedUnit(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_DISABLED:
        if (args[0] == 1)
            SendUnit386();
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        if (args[0] == 5)
        {
            // 27 makes room for 111, who runs with distractions ignored until waypoint 57.
            Remove(27);
            Reserve();
            g_Script->UnitActivate(111);
            g_Script->GruntSetFlag40000(111, 1);
            g_Script->GruntModeRun(111);
            g_Script->DoorSetOpen(116, 1.0f);
            g_Script->UnitSetStateFlag10(111, 1);
            g_Script->UnitIgnoreDistractions(111, 1);
        }
        else if (args[0] == LAST_OBJECTIVE)
            StartEndCutScene();
        return 1;
    case EVENT_UNIT_ALERTED:
        if (args[0] == 131 && !(s_state.flagsA & A_BARRAGE_STARTED) && s_state.spotterPhase < 2)
        {
            PlaceSpotterTeam();
            s_state.spotterPhase = 2;
        }
        return 1;
    case EVENT_QUERY_CREW_ANIMATIONS:
        args[0] = args[1] == 59 ? 1 : 0;
        return 1;
    case EVENT_QUERY_DESTRUCTION:
        // Here the return value is itself the answer, so 0 means no for this object and not that
        // the code is unknown.
        return args[0] == 194 ? 1 : 0;
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_UNIT_ALARMED:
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
    case EVENT_PLAY_STARTED:
    case EVENT_WEAPON_FIRED:
    case EVENT_USE_ITEM_EQUIPPED:
    case 70:
    case 89:
        // The codes listed above are known but need nothing in this mission.
        return 1;
    default:
        return 0;
    }
}
