// Mission 7: the squad defuses five charges, each watched through a region, a
// waypoint and a light that pulses from red through yellow to green and beeps
// while a soldier works on it. Around it run an opening cut-scene, three
// alerts, a gas release that chokes every side, a chain reaction of thirteen
// objects, a switch that unlocks the fifth charge, reinforcements, and the
// extraction that ends the mission.

#include "LevelDefuse.h"
#include "LevelFrame.h"
#include "Tarvel07Ids.h"

#include <cmath>

namespace
{
constexpr int32_t CHARGE_COUNT = 5;
constexpr int32_t FIFTH_CHARGE = 4;

// Level state handed to the engine as one raw block through g_LevelDescription. Deadlines are
// absolute game times in which 0 means unarmed, so code that finishes with one sets it back to 0.
// What must survive a save belongs in here; s_nextBeep sits outside because its beeps can simply
// be scheduled again.
struct Tarvel07State
{
    uint32_t flagsA;
    int32_t alertDue[3];
    int32_t runner93Killed;
    int32_t gasSoundDue;
    int32_t coughStartDue;
    int32_t reserved28;
    int32_t extractionDue;
    int32_t chainDue;
    int32_t unlockDue;
    int32_t coughDue[4]; // 0, 17, 19, 18
    // Index i means the same charge here, in workLeft, kCharges, kChargeLights and s_nextBeep.
    // HLOID_NONE marks a charge nobody is working on, and it is what makes an unfinished light
    // pulse instead of burn steadily.
    HLOID defusers[CHARGE_COUNT];
    // Counts down from DEFUSE_WORK to 0. Zero means defused, and that test decides whether a
    // charge still gets its marker, its pulse and its beeps.
    float workLeft[CHARGE_COUNT];
    int32_t opening; // 0..6
    int32_t openingDue;
    int32_t driverDue;
    // The sine of gasAngle, from 0 to 1. It scales both the screen tint and the damage, and keeps
    // its last value once GasRamp stops running.
    float gasLevel;
    float gasAngle;
    float pulsePhase;
    int32_t cameraReturnDue;
    int32_t reinforcementDue;
    uint32_t flagsB;
};
LEVEL_SCRIPT_STATE(Tarvel07State);
// Thirty-four fields of four bytes make 136. Adding, removing or widening a field stops the build
// here, a reminder that the block's layout is also the layout of the saved data.
static_assert(sizeof(Tarvel07State) == 136, "the mission's saved state is thirty-four words");

Tarvel07State s_state;
ScriptSoundBank* s_bank = nullptr;
// Game time of each charge's next beep, 0 when none is scheduled. LevelInitStartValues clears it,
// because the array is not part of s_state.
int32_t s_nextBeep[CHARGE_COUNT] = {};

const LevelAward kAwards[] = {{5, 0}, {10, 1}, {20, 2}, {25, 3}};
constexpr int32_t PROMOTION_SWITCH = 300;
constexpr int32_t PROMOTION_MINIMUM = 30;

// The larger corner comes first, matching the argument order of the SetMapWorldBounds call in
// LevelInitAssets.
const float kMapMax[3] = {16980.0f, 0.0f, 17441.0f};
const float kMapMin[3] = {-13629.0f, 0.0f, -13392.0f};

// The five charges: the region a soldier defuses from and the waypoint that
// marks it (also its objective marker); each has its light.
const DefuseCharge kCharges[CHARGE_COUNT] = {{13, 98}, {14, 97}, {15, 96}, {16, 95}, {24, 94}};
// Runs parallel to kCharges, and the light numbers are not in order: charge 2 uses light 8 and
// charge 4 uses light 6. Reordering one table means reordering the other.
const int32_t kChargeLights[CHARGE_COUNT] = {4, 5, 8, 7, 6};
// Holds pointers into s_state, so the shared defuse helpers work directly on the mission's saved
// arrays and no copying back is needed.
const DefuseSet kDefuse = {kCharges, CHARGE_COUNT, DEFUSE_AT_WAYPOINT, 0, s_state.defusers, s_state.workLeft};

// The order matters: coughDue[i] is the cough deadline of kSquad[i].
const HLOID kSquad[4] = {LEADER, MEMBER_17, MEMBER_19, MEMBER_18};

const HLOID kChain[13] = {114, 122, 113, 121, 120, 117, 119, 116, 123, 125, 118, 124, 115};

const float kGasColour[4] = {175.0f / 255.0f, 209.0f / 255.0f, 142.0f / 255.0f, 1.0f};

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = PI / 2.0f;
// The gas thickens at this rate (radians of its angle per second of frame
// time) once it chokes, two thirds of it before, up to a tenth of pi. The
// rate is the step of a frame at the engine's expected 30 frames a second.
constexpr float GAS_FRAMES_PER_SECOND = 30.0f;
// At GAS_RATE, which is about 0.058 radians a second, going from 0 to half pi would take 810 steps
// of this size, or 27 seconds. The slow rate reaches pi / 10 in about 8.1 seconds.
constexpr float GAS_STEP = 0.0019392548f; // pi / 1620
constexpr float GAS_RATE = GAS_STEP * GAS_FRAMES_PER_SECOND;
constexpr float GAS_SLOW_RATE = GAS_RATE * 2.0f / 3.0f;
constexpr float GAS_SLOW_TOP = PI / 10.0f;
constexpr float GAS_SCREEN_SCALE = 0.75f;
// Multiplied by gasLevel before use. When choking starts at the slow top, the level is sin(pi /
// 10), about 0.31, so the damage value begins near 4.6 and climbs to 15.
constexpr float GAS_DAMAGE = 15.0f;

// The opening waits this long past its camera cut for the truck to stop at
// its waypoint; a truck that never arrives does not hold the cut-scene.
constexpr int32_t TRUCK_WAIT_LIMIT = 20000;

struct Line
{
    HLOID unit;
    int32_t line;
};
const Line kDefuseStartLines[] = {{LEADER, 1287}, {MEMBER_17, 1435}, {MEMBER_19, 3815}, {MEMBER_18, 1074}};
const Line kBreachLines[] = {{LEADER, 3906}, {MEMBER_17, 1603}, {MEMBER_19, 3554}, {MEMBER_18, 2402}};

struct GasFeature
{
    HLOID feature;
    // Emitter 0 is a real emitter (feature 330 uses 4 and 0), which is why unused places hold -1
    // and the reader tests for >= 0 rather than for non-zero.
    int32_t emitters[3]; // -1 ends the list
    int32_t soundEnvironment;
};
const GasFeature kGasFeatures[] = {
    {328, {11, -1, -1}, 20}, {329, {11, -1, -1}, 20}, {321, {9, -1, -1}, 21},  {322, {12, 10, -1}, 20},
    {331, {3, -1, -1}, 24},  {332, {3, -1, -1}, 24},  {330, {4, 0, -1}, 24},   {326, {5, 7, 8}, 25},
    {333, {13, 6, -1}, 25},  {334, {15, 14, -1}, 26}, {336, {16, -1, -1}, 26},
};

struct DoorLink
{
    HLOID door;
    int32_t a;
    int32_t b;
};
// Each row gives a door one pair of router nodes. A door may appear in several rows to receive
// several pairs, as door 175 does with three.
const DoorLink kDoorLinks[] = {
    {213, 20, 21},   {214, 19, 30},   {255, 247, 248}, {208, 218, 204}, {261, 217, 267}, {260, 214, 265},
    {228, 354, 268}, {258, 273, 60},  {259, 61, 274},  {221, 266, 283}, {141, 87, 88},   {219, 212, 213},
    {317, 264, 276}, {175, 359, 361}, {175, 201, 355}, {175, 201, 362},
};
const HLOID kReleasedDoors[] = {228, 208, 219, 141, 175, 317, 221, 260};

const HLOID kHunters[] = {31,  32,  33,  34,  38,  39,  40,  41,  82,  83,  84,  88,  89,  90,
                          91,  92,  96,  97,  98,  99,  100, 101, 106, 107, 108, 109, 110, 111,
                          112, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193,
                          194, 262, 263, 278, 279, 313, 314, 315, 316, 392, 393, 394, 395, 396};

// The comparison is strict: a deadline armed for 5000 at time 10000 is not due at 15000 but is at
// 15001. Nothing is cleared here, so a caller has to re-arm the deadline, zero it or move on to
// another state, or it will fire again on the next frame.
bool Due(int32_t deadline)
{
    return deadline != 0 && Now() > deadline;
}

// A deadline that falls on game time 0 would read as unarmed.
int32_t Arm(int32_t delay)
{
    int32_t due = Now() + delay;
    return due == 0 ? 1 : due;
}

// Used before most scripted lines so that a new line does not cut into one being spoken. This test
// goes by health, while AliveAndSilent asks UnitIsDead.
bool Free(HLOID unit)
{
    return g_Script->UnitGetHealth(unit) > 0.0f && !g_Script->UnitIsSpeaking(unit);
}

bool AliveAndSilent(HLOID unit)
{
    return !g_Script->UnitIsDead(unit) && !g_Script->UnitIsSpeaking(unit);
}

void Say(HLOID unit, int32_t line)
{
    g_Script->UnitSay(unit, line, s_bank, nullptr);
}

bool IsSquad(HLOID unit)
{
    return Contains(kSquad, unit);
}

// The position is zeroed first, so the caller has defined numbers even if the lookup writes
// nothing.
void WaypointPosition(int32_t waypoint, float* position)
{
    position[0] = position[1] = position[2] = 0.0f;
    g_Script->GetWaypointPosition(position, waypoint);
}

void ActivateAndRun(HLOID unit)
{
    g_Script->UnitActivate(unit);
    g_Script->GruntModeRun(unit);
}

// Reached from two places, entering region 2 and unit 42's arrival. Both go through the
// A_UNITS_35_37 bit, so it runs once. Units 36 and 37 ignore distractions until unit 35 reaches
// waypoint 27.
void ActivateUnits35To37()
{
    for (HLOID unit : {35, 36, 37})
        g_Script->UnitActivate(unit);
    g_Script->UnitIgnoreDistractions(36, 1);
    g_Script->UnitIgnoreDistractions(37, 1);
}

// Changes the route link and records the result in flagsB at the same time. GameLoaded reads those
// bits to rebuild the links, so a link changed without going through here would be lost on
// loading.
void SetLink(int32_t a, int32_t b, uint32_t bit, int32_t on)
{
    if (on)
    {
        g_Script->LinkRouteNodes(a, b, 1);
        s_state.flagsB |= bit;
    }
    else
    {
        g_Script->UnlinkRouteNodes(a, b, 1);
        s_state.flagsB &= ~bit;
    }
}

void SetLink1To0(int32_t on)
{
    SetLink(1, 0, B_LINK_1_0, on);
}

void SetLink42To43(int32_t on)
{
    SetLink(42, 43, B_LINK_42_43, on);
}

void DropSquadConnectors()
{
    for (HLOID unit : kSquad)
        g_Script->RemoveConnectorsExceptWeapon(unit);
}

// Clears before adding, so calling it again does not double the markers. Both LevelSetupWorld and
// GameLoaded use it, and charges with no work left get no marker.
void ShowDefuseMarkers()
{
    g_Script->ClearObjectiveMarkers(OBJECTIVE_DEFUSE);
    for (int32_t i = 0; i < CHARGE_COUNT; ++i)
        if (s_state.workLeft[i] > 0.0f)
            g_Script->AddObjectivePositionMarker(OBJECTIVE_DEFUSE, kCharges[i].target);
}

// ---------------------------------------------------------------------------
// The charge lights: red with all the work left, yellow half way, green when
// defused; a charge nobody works on pulses with s.

struct LightColours
{
    // In an unfinished charge's pair, a is the half-bright colour with a fixed blue part of 0x1E
    // and b is the full colour with no blue. SetLightColours takes them in that order.
    uint32_t a;
    uint32_t b;
};

// Maps the remaining share of work to a colour. With 75% left, red is 255 and green is 0.25 * 510
// = 127, giving b = 0xFFFF7F00 and a = 0xFF7F3F1E. Both branches meet at 50%, where red and green
// are 255. A charge being worked on ignores s and stays at full strength.
LightColours ChargeColours(float workLeft, bool worked, float s)
{
    const float r = workLeft / DEFUSE_WORK;
    // A finished charge leaves before the pulse is applied, so its green is steady. The same pair
    // is written out in DefuseEvent when the last of the work is done.
    if (r <= 0.0f)
        return {0xFF00801Eu, 0xFF00FF00u};
    uint32_t red;
    uint32_t green;
    if (r > 0.5f)
    {
        red = 255;
        green = uint32_t((1.0f - r) * 510.0f);
    }
    else
    {
        red = uint32_t(r * 510.0f);
        green = 255;
    }
    // The channels are added into one word below, so a value above 255 would carry into the
    // neighbouring channel.
    if (red > 255)
        red = 255;
    if (green > 255)
        green = 255;
    if (!worked)
    {
        const float scale = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        red = uint32_t(float(red) * scale);
        green = uint32_t(float(green) * scale);
    }
    return {0xFF000000u + (red >> 1) * 0x10000u + (green >> 1) * 0x100u + 0x1Eu,
            0xFF000000u + red * 0x10000u + green * 0x100u};
}

// Stays between 0.5 and 1 while the phase lies in 0 to pi, so an idle charge dims to half but does
// not go dark.
float PulseScale()
{
    return 0.5f + 0.5f * std::sin(s_state.pulsePhase);
}

void SetChargeLight(int32_t i, float s)
{
    LightColours c = ChargeColours(s_state.workLeft[i], s_state.defusers[i] != HLOID_NONE, s);
    g_Script->SetLightColours(kChargeLights[i], c.a, c.b, 0.0f);
}

void SetAllChargeLights()
{
    const float s = PulseScale();
    for (int32_t i = 0; i < CHARGE_COUNT; ++i)
        SetChargeLight(i, s);
}

int32_t NextBeep()
{
    return Arm(2000 + g_Script->GetRandom(2000));
}

// Runs once a frame while the defuse objective is active. The phase advances by pi / 60 per call,
// not by elapsed time, so one pulse takes 60 frames.
void DefuseLightsAndBeeps()
{
    // Taking off pi rather than two pi is enough: the sine is 0 at both 0 and pi, so the
    // brightness does not jump, and the negative half of the wave is left out.
    if (s_state.pulsePhase > PI)
        s_state.pulsePhase -= PI;
    const float s = PulseScale();
    s_state.pulsePhase += PI / 60.0f;
    for (int32_t i = 0; i < CHARGE_COUNT; ++i)
    {
        // Defused charges are passed over, which leaves the steady green set by DefuseEvent in
        // place.
        if (!(s_state.workLeft[i] > 0.0f))
            continue;
        SetChargeLight(i, s);
        if (s_state.defusers[i] == HLOID_NONE)
            continue;
        // The first frame of work only schedules a beep, so the first one sounds two to four
        // seconds in rather than at once. Later beeps keep the same random spacing.
        if (s_nextBeep[i] == 0)
            s_nextBeep[i] = NextBeep();
        else if (Due(s_nextBeep[i]))
        {
            float at[3];
            WaypointPosition(kCharges[i].target, at);
            g_Script->PlayBankSoundAt(s_bank, SOUND_BEEP, at[0], at[1], at[2]);
            s_nextBeep[i] = NextBeep();
        }
    }
}

// ---------------------------------------------------------------------------
// The gas.

void ApplyGasScreen()
{
    g_Script->SetScreenEffectScale(0.0f);
    g_Script->SetScreenEffectColour(kGasColour);
    g_Script->SetEnvironmentFlag8(1);
}

// Starts the gas once, however many features burst or debug keys are pressed. The sound follows
// after 5 seconds and the choking 12 seconds after that, so people begin to suffer about 17
// seconds after the release.
void ReleaseGas()
{
    if (s_state.flagsB & B_GAS_RELEASED)
        return;
    s_state.gasSoundDue = Arm(5000);
    s_state.gasAngle = 0.0f;
    ApplyGasScreen();
    s_state.flagsB |= B_GAS_RELEASED;
}

// Gives each squad member a separate random start within 7 seconds so that they do not all cough
// together. Setting A_CHOKING switches Triggers from GasBeforeChoking to GasDamageAndCoughs and
// lets GasRamp go past its slow top.
void StartCoughs()
{
    if (s_state.flagsA & A_CHOKING)
        return;
    for (int32_t& due : s_state.coughDue)
        due = Arm(g_Script->GetRandom(7000));
    s_state.flagsA |= A_CHOKING;
}

void GasRamp()
{
    // The clamp comes before the sine, because past half pi the sine would fall and the gas would
    // thin again. B_GAS_TOP stops further calls from Triggers; this last call still writes the
    // full level of 1 and the full tint of 0.75.
    if (s_state.gasAngle >= HALF_PI)
    {
        s_state.flagsB |= B_GAS_TOP;
        s_state.gasAngle = HALF_PI;
    }
    s_state.gasLevel = std::sin(s_state.gasAngle);
    g_Script->SetScreenEffectScale(GAS_SCREEN_SCALE * s_state.gasLevel);
    const float delta = g_Script->GetFrameDelta();
    // A frame with no elapsed time leaves the angle alone. Written this way round, the test also
    // rejects a delta that is not a number.
    if (!(delta > 0.0f))
        return;
    // Before choking, the angle halts at pi / 10 and the level waits at about 0.31. Once choking
    // begins it climbs at the full rate, needing about 21.6 more seconds to reach the top.
    if (s_state.flagsA & A_CHOKING)
        s_state.gasAngle += GAS_RATE * delta;
    else if (s_state.gasAngle < GAS_SLOW_TOP)
    {
        s_state.gasAngle += GAS_SLOW_RATE * delta;
        if (s_state.gasAngle > GAS_SLOW_TOP)
            s_state.gasAngle = GAS_SLOW_TOP;
    }
}

// Runs each frame from the start of choking, and goes on after the ramp has ended because gasLevel
// keeps its value.
void GasDamageAndCoughs()
{
    for (int32_t side : {0, 1, 2})
        g_Script->DamageGroup(GAS_DAMAGE * s_state.gasLevel, side);
    for (int32_t i = 0; i < 4; ++i)
    {
        if (!Due(s_state.coughDue[i]))
            continue;
        // A member who is dead or speaking misses this cough, but the deadline below moves on
        // regardless. The next attempt comes three to six seconds later instead of on every frame.
        if (AliveAndSilent(kSquad[i]))
            g_Script->GruntSpeak78(kSquad[i]);
        s_state.coughDue[i] = Arm(3000 + g_Script->GetRandom(3000));
    }
}

// Two deadlines run one after the other. The sound's deadline starts the cough deadline and clears
// itself, and coughStartDue is tested first, so the sound plays once. Before any release both are
// 0 and nothing happens.
void GasBeforeChoking()
{
    if (s_state.coughStartDue != 0)
    {
        if (Due(s_state.coughStartDue))
            StartCoughs();
    }
    else if (Due(s_state.gasSoundDue))
    {
        g_Script->PlayBankSound(s_bank, SOUND_GAS);
        s_state.coughStartDue = Arm(12000);
        s_state.gasSoundDue = 0;
    }
}

// Each burst feature triggers its own emitters and sound environment, even when the gas is already
// out. Only the first one gets past the guard in ReleaseGas.
void GasFeatureDestroyed(const GasFeature& gas)
{
    for (int32_t emitter : gas.emitters)
        if (emitter >= 0)
            g_Script->TriggerParticleEmitter(emitter);
    g_Script->EnableSoundEnvironment(gas.soundEnvironment);
    ReleaseGas();
}

// ---------------------------------------------------------------------------
// The chain reaction.

void ArmChain()
{
    // A deadline already running is kept. Without this test, a quick series of destroyed objects
    // would keep pushing the next step back, and the report caused by ChainStep's own kill would
    // overwrite the random delay it has just set.
    if (s_state.chainDue == 0)
        s_state.chainDue = Arm(50);
}

// Destroys one living object per call, starting from a random place and wrapping round the table.
// With start 11 it tries places 11, 12, 0, 1 and so on, so it finds a living object if one is
// left, whatever the starting point.
void ChainStep()
{
    const int32_t count = int32_t(sizeof(kChain) / sizeof(kChain[0]));
    const int32_t start = g_Script->GetRandom(count);
    for (int32_t n = 0; n < count; ++n)
    {
        HLOID object = kChain[(start + n) % count];
        if (g_Script->UnitIsDead(object) == 0)
        {
            // The deadline is set first: the kill reports back at once.
            s_state.chainDue = Arm(g_Script->GetRandom(500));
            g_Script->UnitKill(object, HLOID_NONE);
            return;
        }
    }
    // No living object remains, so the deadline is cleared and Triggers stops calling this.
    s_state.chainDue = 0;
}

// ---------------------------------------------------------------------------

void CameraCut(int32_t camera)
{
    g_Script->EndPlayersScopeView();
    g_Script->SetPlayerViewports(0);
    g_Script->setScreenSwitchLocked(1);
    g_Script->ActivateCamera(camera);
    // Triggers hands the view back when this passes. A second cut within the five seconds replaces
    // the deadline, so the later camera gets its full time.
    s_state.cameraReturnDue = Arm(5000);
}

// Called when someone enters region 48 or when one of the three spawn points runs out. Whichever
// comes first closes all three points and allows the extraction.
void CloseReinforcements()
{
    for (int32_t point : {15, 18, 19})
        g_Script->DisableSpawnPoint(point, 1);
    s_state.flagsB |= B_REINFORCEMENTS_CLOSED | B_EXTRACTION_ALLOWED;
}

void MissionComplete()
{
    LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards,
                         int32_t(sizeof(kAwards) / sizeof(kAwards[0])));
}

// ---------------------------------------------------------------------------
// The opening cut-scene.

void TruckStopped()
{
    // Takes the opening from step 1 to step 2. Both the truck's arrival in ReachedWaypoint and the
    // time limit in OpeningStep lead here, and either route leaves step 1, so the other can no
    // longer act.
    g_Script->ActivateCamera(10);
    g_Script->GruntDisembarkVehicle(OPENING_DRIVER, 0);
    s_state.openingDue = Arm(6000);
    s_state.opening = 2;
}

// Called each frame, and acts on one step at a time. Step 0 waits for the region, steps 1 to 4
// play the scene, step 5 restores play, and step 6 remains for the sounds that follow the death of
// unit 93.
void OpeningStep()
{
    int32_t& state = s_state.opening;
    switch (state)
    {
    case 0:
        if (g_Script->IsInRegion(REGION_OPENING) != 1)
            break;
        g_Script->UnitActivate(SQUAD_VEHICLE);
        g_Script->UnitActivate(RUNNER_93);
        // The screen goes black with no fade time before the scene is set up, and fades up only
        // after the truck, driver and camera are in place.
        g_Script->FadeScreenDown(0.0f, 0, 0, 0);
        g_Script->StartCutScene(1);
        g_Script->UnitActivate(OPENING_TRUCK);
        g_Script->UnitActivate(OPENING_DRIVER);
        // The truck and its driver are both activated before this, since the driver is put aboard
        // here and ordered out again in TruckStopped.
        g_Script->GruntEmbarkVehicle(OPENING_DRIVER, OPENING_TRUCK);
        g_Script->SetPlayerControl(0);
        g_Script->ActivateCamera(2);
        g_Script->EnableLetterBox();
        s_state.openingDue = Arm(5500);
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        state = 1;
        break;
    case 1:
        if (!Due(s_state.openingDue))
            break;
        g_Script->ActivateCamera(9);
        // openingDue is not re-armed in this step, so the difference is the time since the cut to
        // camera 9. The cut comes 5.5 seconds after the start, so a truck that fails to arrive is
        // given up about 25.5 seconds into the scene.
        if (Now() - s_state.openingDue > TRUCK_WAIT_LIMIT)
            TruckStopped();
        break;
    case 2:
        if (Due(s_state.openingDue))
        {
            s_state.openingDue = Arm(3000);
            g_Script->ActivateCamera(11);
            state = 3;
        }
        break;
    case 3:
        if (Due(s_state.openingDue))
        {
            s_state.openingDue = Arm(1000);
            g_Script->FadeScreenDown(1000.0f, 0, 0, 0);
            state = 4;
        }
        break;
    // Waits out the one-second fade begun in step 3, so that play is restored behind a black
    // screen.
    case 4:
        if (Due(s_state.openingDue))
            state = 5;
        break;
    // A skip jumps straight here from any of steps 1 to 4. Whatever must happen whether or not the
    // scene was watched, such as sending unit 93 on its path, therefore belongs in this step.
    case 5:
        g_Script->StopCutScene();
        g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
        g_Script->UnitSetWaypointPath(RUNNER_93, RUNNER_PATH);
        g_Script->GruntModeRun(RUNNER_93);
        g_Script->UnitSetStateFlag8(RUNNER_93);
        state = 6;
        break;
    case 6:
    {
        if (s_state.runner93Killed == 0)
            break;
        // runner93Killed holds the time of death, not a deadline. The sound plays once after 10
        // seconds, environment 3 is on from 20 seconds, and after 30 seconds it is switched off
        // and the time cleared, which ends the sequence.
        const int32_t since = Now() - s_state.runner93Killed;
        if (!(s_state.flagsA & A_SOUND_AFTER_93) && since > 10000)
        {
            s_state.flagsA |= A_SOUND_AFTER_93;
            g_Script->PlayBankSound(s_bank, SOUND_AFTER_93);
        }
        if ((s_state.flagsA & A_SOUND_AFTER_93) && since > 20000)
            g_Script->EnableSoundEnvironment(3);
        if (since > 30000)
        {
            g_Script->DisableSoundEnvironment(3);
            s_state.runner93Killed = 0;
        }
        break;
    }
    default:
        break;
    }
}

// Triggers calls this just before OpeningStep, so a skip takes effect in the same frame. The range
// test keeps the skip key from doing anything before the scene starts or after it has ended.
void OpeningSkipAndDriver()
{
    if (s_state.opening < 1 || s_state.opening > 4)
        return;
    if (g_Script->IsSkipPressed())
        s_state.opening = 5;
    if (Due(s_state.driverDue))
    {
        g_Script->UnitSetWaypointPath(OPENING_DRIVER, DRIVER_PATH);
        g_Script->UnitSetBehaviour(OPENING_DRIVER, 0);
        g_Script->UnitSetStateFlag8(OPENING_DRIVER);
        g_Script->GruntModeRun(OPENING_DRIVER);
        s_state.driverDue = 0;
    }
}

// ---------------------------------------------------------------------------
// The frame's triggers.

void DebugKeys()
{
    if (!g_Script->AreDebugKeysActive())
        return;
    if (g_Script->IsKeyPressed(KEY_2))
        g_Script->TeleportPlayerToWaypoint(76);
    if (g_Script->IsKeyPressed(KEY_3))
    {
        g_Script->SetPlayerCameraTarget(388);
        g_Script->UnitKill(388, HLOID_NONE);
        g_Script->TeleportPlayerToWaypoint(90);
    }
    if (g_Script->IsKeyPressed(KEY_4))
        g_Script->TeleportPlayerToWaypoint(99);
    if (g_Script->IsKeyPressed(KEY_5))
        g_Script->CompleteObjective(OBJECTIVE_DEFUSE);
    if (g_Script->IsKeyPressed(KEY_6))
        ReleaseGas();
}

void ExtractionMessage()
{
    // Speaks only while the hold objective is active or completed and objective 5 is still open.
    // The message to wait needs someone standing in the extraction region; elsewhere the message
    // to go there is shown even when the extraction is not ready.
    const bool holdActive = g_Script->IsObjectiveActive(OBJECTIVE_HOLD_7) == 1 ||
                            g_Script->IsObjectiveCompleted(OBJECTIVE_HOLD_7) == 1;
    if (!holdActive || g_Script->IsObjectiveCompleted(OBJECTIVE_5) == 1)
        return;
    const bool notReady = g_Script->IsObjectiveCompleted(OBJECTIVE_HOLD_7) != 1 ||
                          !(s_state.flagsB & B_EXTRACTION_ALLOWED) ||
                          g_Script->IsGroupInRegion(REGION_EXTRACTION_ENEMY, 1) == 1;
    if (notReady && g_Script->IsInRegion(REGION_EXTRACTION))
        g_Script->ShowMessage(TEXT_EXTRACTION_WAIT);
    else
        g_Script->ShowMessage(TEXT_EXTRACTION_GO);
}

// An alert raised when its deadline falls due; its sound environment is
// switched off 30 seconds later.
void AlertStep(int32_t index, uint32_t bit, void (*raise)())
{
    // One slot serves two deadlines, and the bit tells which is running. If the first alert is
    // armed at 100000 with a delay of 10000, it is raised just after 110000 and its sound stops
    // just after 140000. The index is also the number of the sound environment, so the two must
    // stay matched.
    int32_t& due = s_state.alertDue[index];
    if (!(s_state.flagsA & bit))
    {
        if (Due(due))
        {
            raise();
            due = Arm(30000);
            s_state.flagsA |= bit;
        }
    }
    else if (Due(due))
    {
        g_Script->DisableSoundEnvironment(index);
        due = 0;
    }
}

void RaiseFirstAlert()
{
    g_Script->SetSideAlertnessLevel(1, 3);
    g_Script->DoorSetOpen(228, 1.0f);
    g_Script->EnableSpawnPoint(0);
    g_Script->EnableSoundEnvironment(0);
    if (Free(LEADER))
        Say(LEADER, 1612);
}

void RaiseSecondAlert()
{
    g_Script->SetSideAlertnessLevel(1, 3);
    g_Script->EnableSoundEnvironment(1);
    g_Script->EnableSpawnPoint(1);
    ActivateRunner(43);
    g_Script->UnitIgnoreDistractions(43, 0);
}

void RaiseThirdAlert()
{
    g_Script->SetSideAlertnessLevel(1, 3);
    g_Script->EnableSoundEnvironment(2);
    g_Script->EnableSpawnPoint(2);
}

// A trigger that runs once, when its bit is clear and the condition holds.
bool Once(uint32_t& flags, uint32_t bit, bool condition)
{
    // The condition is an argument, so a caller's region query runs on every frame, even after the
    // bit is set. Put a test in front with && where the query should be held back, as the spawn
    // point 3 trigger does.
    if ((flags & bit) || !condition)
        return false;
    flags |= bit;
    return true;
}

// The on-screen hint returns on each frame the player stands in the region until the obstacle is
// dead or breached, whereas the spoken line is given once.
void BreachHint()
{
    uint32_t& b = s_state.flagsB;
    if ((b & B_BREACHED) || g_Script->UnitIsDead(BREACH_295) != 0)
        return;
    if (g_Script->IsPlayerInRegion(BREACH_REGION))
        g_Script->ShowMessage(TEXT_BREACH_HINT);
    if (b & B_REGION_40_LINE)
        return;
    const HLOID u = g_Script->FindPlayerUnitInRegion(BREACH_REGION);
    if (u == HLOID_NONE)
        return;
    for (const Line& l : kBreachLines)
        if (u != l.unit && AliveAndSilent(l.unit))
        {
            Say(l.unit, l.line);
            b |= B_REGION_40_LINE;
            return;
        }
}

// Works in stages: objective 4 must be complete, then the extraction must be allowed, then it
// opens, and only then is the squad's gathering timed. The opening frame returns early, so the
// region is first checked a frame later.
void Extraction()
{
    uint32_t& b = s_state.flagsB;
    if (!(b & B_EXTRACTION_OPEN))
    {
        if (g_Script->IsObjectiveCompleted(OBJECTIVE_4) != 1)
            return;
        if (b & B_EXTRACTION_ALLOWED)
        {
            b |= B_EXTRACTION_OPEN;
            s_state.extractionDue = 0;
        }
        else if (g_Script->IsSpawnPointDisabled(15) == 1 || g_Script->IsSpawnPointDisabled(18) == 1 ||
                 g_Script->IsSpawnPointDisabled(19) == 1)
            b |= B_EXTRACTION_ALLOWED;
        return;
    }
    // B_GAS_RELEASED is not cleared anywhere in the mission, so once the gas is out the mission
    // cannot be completed through this route.
    if (b & B_GAS_RELEASED)
        return;
    // An enemy inside the region cancels the countdown. When the region is clear again, the squad
    // has to wait the full five seconds from the start.
    if (g_Script->IsGroupInRegion(REGION_EXTRACTION_ENEMY, 1) == 1)
    {
        s_state.extractionDue = 0;
        return;
    }
    // The living squad gathers: one who died does not hold the extraction.
    if (!LivingUnitsAllInRegion({LEADER, MEMBER_17, MEMBER_19, MEMBER_18}, REGION_EXTRACTION))
        return;
    if (s_state.extractionDue == 0)
        s_state.extractionDue = Arm(5000);
    else if (Due(s_state.extractionDue))
    {
        // Set before completing, and Triggers tests it before calling here, so the mission is
        // completed only once by this path.
        b |= B_ENDED;
        MissionComplete();
    }
}

// The mission's per-frame work. Plain triggers use Once, which spends its bit as soon as the
// condition holds. Triggers for spoken lines set their bit by hand after speaking, so a speaker
// who is busy gets another chance on a later frame.
void Triggers()
{
    uint32_t& a = s_state.flagsA;
    uint32_t& b = s_state.flagsB;

    if (Once(b, B_REGION_41, g_Script->IsInRegion(41) == 1))
    {
        g_Script->UnitActivate(269);
        g_Script->GruntSetAlertnessLevel(269, 4);
        g_Script->UnitSetStateFlag10(269, 1);
        g_Script->GruntModeKneel(269);
        g_Script->EnableSpawnPoint(17);
    }
    if (Once(b, B_REGION_42, g_Script->IsInRegion(42) == 1))
    {
        g_Script->EnableSpawnPoint(16);
        g_Script->DoorOpenAndHold(317);
    }
    if (Once(b, B_REGION_34, g_Script->IsInRegion(34) == 1))
        for (HLOID unit : {281, 282, 280})
            g_Script->UnitActivate(unit);
    if (Once(b, B_REGION_35, g_Script->IsInRegion(35) == 1))
        for (HLOID unit : {284, 283})
            g_Script->UnitActivate(unit);

    OpeningSkipAndDriver();
    OpeningStep();

    // Undoes what CameraCut did: it returns to camera 0, brings back the player viewports and
    // unlocks screen switching. Anything more that CameraCut changes needs its counterpart here.
    if (s_state.cameraReturnDue != 0 && g_Script->HasGameTimePassed(s_state.cameraReturnDue))
    {
        g_Script->ActivateCamera(0);
        g_Script->ResetAllCameras();
        g_Script->SetPlayerViewports(1);
        g_Script->setScreenSwitchLocked(0);
        s_state.cameraReturnDue = 0;
    }
    ExtractionMessage();
    DebugKeys();

    AlertStep(0, A_ALERT_1, RaiseFirstAlert);
    if (Once(b, B_REGION_1, g_Script->IsInRegion(1) == 1))
    {
        ActivateRunner(42);
        g_Script->UnitActivate(207);
        g_Script->GruntModeRun(207);
    }
    AlertStep(1, A_ALERT_2, RaiseSecondAlert);
    if (Once(a, A_UNITS_35_37, g_Script->IsInRegion(2) == 1))
    {
        ActivateUnits35To37();
        // If unit 42 was already on its way to rouse units 35 to 37, the errand is now pointless,
        // so it may be distracted again and is routed to waypoint 45 instead.
        if (b & B_42_SENT)
        {
            float at[3];
            WaypointPosition(45, at);
            g_Script->UnitIgnoreDistractions(42, 0);
            g_Script->UnitSetStateFlag10(42, 0);
            g_Script->GruntRouteToPoint(42, at[0], at[1], at[2]);
        }
    }
    AlertStep(2, A_ALERT_3, RaiseThirdAlert);
    if (!(a & A_LINE_1667) && g_Script->UnitIsDead(275) == 1 && g_Script->IsInRegion(36) && Free(LEADER))
    {
        Say(LEADER, 1667);
        a |= A_LINE_1667;
    }
    if (Once(a, A_REGION_4, g_Script->IsInRegion(4) != 0))
    {
        for (HLOID unit : {79, 80, 81})
            g_Script->UnitActivate(unit);
        g_Script->UnitIgnoreDistractions(80, 1);
        g_Script->UnitIgnoreDistractions(81, 1);
    }
    if (Once(a, A_REGION_5, g_Script->IsInRegion(5) != 0))
    {
        for (HLOID unit : {85, 86, 87})
            g_Script->UnitActivate(unit);
        g_Script->UnitIgnoreDistractions(86, 1);
        g_Script->UnitIgnoreDistractions(87, 1);
    }
    if ((a & A_REGION_5) && Once(a, A_SPAWN_3, g_Script->IsSpawnPointDisabled(2) != 0))
    {
        g_Script->EnableSpawnPoint(3);
        g_Script->DoorSetOpen(141, 1.0f);
    }
    if (!(a & A_LINE_3695) && g_Script->UnitIsInRegion(LEADER, 37) == 1 && Free(LEADER))
    {
        Say(LEADER, 3695);
        a |= A_LINE_3695;
    }
    if (!(a & A_LINE_1716) && g_Script->UnitIsInRegion(MEMBER_19, 32) && Free(MEMBER_19))
    {
        // The bit is set even when the line is not spoken: with the first charge already defused,
        // the remark about it is dropped for good rather than kept waiting.
        if (s_state.workLeft[0] > 0.0f)
            Say(MEMBER_19, 1716);
        a |= A_LINE_1716;
    }
    if (!(a & A_LINE_1594) && Free(MEMBER_18) && g_Script->UnitIsDead(284) && g_Script->UnitIsDead(283) &&
        g_Script->IsInRegion(38) == 1)
    {
        Say(MEMBER_18, 1594);
        a |= A_LINE_1594;
    }
    if (!(a & A_LINE_2437) && g_Script->UnitIsInRegion(LEADER, 52) && Free(LEADER))
    {
        Say(LEADER, 2437);
        a |= A_LINE_2437;
    }
    if (Once(a, A_REGION_10, g_Script->IsInRegion(10) != 0))
    {
        ActivateAndRun(95);
        ActivateAndRun(94);
        for (int32_t point : {4, 5, 6})
            g_Script->EnableSpawnPoint(point);
    }
    if (Once(a, A_REGION_12, g_Script->IsInRegion(12) != 0))
    {
        ActivateAndRun(102);
        ActivateAndRun(103);
    }
    if (Once(a, A_REGION_17, g_Script->IsInRegion(17) != 0))
        g_Script->ActivateObjective(OBJECTIVE_3);
    if (Once(a, A_REGION_19, g_Script->IsInRegion(19) != 0))
    {
        g_Script->DoorSetOpen(219, 1.0f);
        g_Script->EnableSpawnPoint(13);
    }
    if (g_Script->IsObjectiveActive(OBJECTIVE_DEFUSE) == 1)
        DefuseLightsAndBeeps();
    if ((b & B_GAS_RELEASED) && !(b & B_GAS_TOP))
        GasRamp();
    // The choking state replaces the waiting state. StartCoughs sets the bit during this call, so
    // damage and coughs begin on the following frame.
    if (a & A_CHOKING)
        GasDamageAndCoughs();
    else
        GasBeforeChoking();
    if (Once(a, A_REGION_29, g_Script->IsInRegion(29) != 0))
        g_Script->UnitActivateList(kChain, int32_t(sizeof(kChain) / sizeof(kChain[0])));
    BreachHint();
    if ((b & B_LINE_1042_PENDING) &&
        (g_Script->UnitIsInRegion(MEMBER_17, 51) || g_Script->UnitIsInRegion(MEMBER_17, 8)) &&
        AliveAndSilent(MEMBER_17))
    {
        Say(MEMBER_17, 1042);
        b &= ~B_LINE_1042_PENDING;
    }
    if (Due(s_state.chainDue))
        ChainStep();
    // SwitchChanged arms this for one second. Until the bit is set, DefuseEvent refuses work on
    // the fifth charge.
    if (Due(s_state.unlockDue))
    {
        b |= B_FIFTH_UNLOCKED;
        s_state.unlockDue = 0;
    }
    if (!(b & B_REINFORCEMENTS) && g_Script->IsObjectiveCompleted(OBJECTIVE_4) == 1 &&
        (g_Script->IsInRegion(49) || g_Script->IsInRegion(50)))
    {
        for (int32_t point : {15, 18, 19})
            g_Script->EnableSpawnPoint(point);
        g_Script->DoorOpenAndHold(213);
        // Holding out for a minute is enough to allow the extraction, even if the spawn points
        // have not been exhausted and nobody has entered region 48.
        s_state.reinforcementDue = Arm(60000);
        g_Script->ActivateObjective(OBJECTIVE_HOLD_7);
        b |= B_REINFORCEMENTS;
    }
    if ((b & B_REINFORCEMENTS) && !(b & B_REINFORCEMENTS_CLOSED) && g_Script->IsInRegion(48) == 1)
        CloseReinforcements();
    if (!(b & B_EXTRACTION_ALLOWED) && Due(s_state.reinforcementDue))
        b |= B_EXTRACTION_ALLOWED;
    if (!(b & B_ENDED))
        Extraction();
}

// ---------------------------------------------------------------------------
// Events.

void UnitAlarmed(HLOID unit)
{
    uint32_t& a = s_state.flagsA;
    uint32_t& b = s_state.flagsB;
    // Several alarmed units may report in a row. Only the first starts the clock, so later reports
    // do not delay the alert.
    auto armIfUnarmed = [](int32_t& due, int32_t delay)
    {
        if (due == 0)
            due = Arm(delay);
    };
    if ((unit >= 20 && unit <= 23) || (unit >= 28 && unit <= 30))
    {
        if (!(a & A_ALERT_1))
        {
            armIfUnarmed(s_state.alertDue[0], 10000);
            if (Once(b, B_SPAWN_14, true))
                g_Script->EnableSpawnPoint(14);
        }
        return;
    }
    // Unit 42 is sent to waypoint 42 only while units 35 to 37 are still inactive. There is no
    // return here: the unit is also in the next group, so its alarm starts the second alert as
    // well.
    if (unit == 42 && !(a & A_UNITS_35_37) && Once(b, B_42_SENT, true))
    {
        float at[3];
        WaypointPosition(42, at);
        g_Script->UnitIgnoreDistractions(42, 1);
        g_Script->UnitSetStateFlag10(42, 0);
        g_Script->GruntRouteToPoint(42, at[0], at[1], at[2]);
    }
    if (unit == 42 || unit == 36 || unit == 37 || unit == 45 || unit == 126)
    {
        if (!(a & A_ALERT_2))
            armIfUnarmed(s_state.alertDue[1], 2500);
        return;
    }
    if ((unit >= 74 && unit <= 78) || unit == 275)
        if (!(a & A_ALERT_3))
            armIfUnarmed(s_state.alertDue[2], 2500);
}

void VehicleDestroyed(HLOID vehicle)
{
    switch (vehicle)
    {
    case 79:
        if (AliveAndSilent(MEMBER_18))
            Say(MEMBER_18, 3734);
        // Units 80 and 81 go with vehicle 79, and 86 and 87 with vehicle 85. Losing one vehicle
        // frees the other vehicle's pair to react, provided that vehicle is still standing.
        // Otherwise a pair is freed when its own vehicle reaches its waypoint.
        if (!g_Script->UnitIsDead(85))
        {
            g_Script->UnitIgnoreDistractions(86, 0);
            g_Script->UnitIgnoreDistractions(87, 0);
        }
        break;
    case 85:
        if (!g_Script->UnitIsDead(79))
        {
            g_Script->UnitIgnoreDistractions(80, 0);
            g_Script->UnitIgnoreDistractions(81, 0);
        }
        break;
    case 35:
        if (AliveAndSilent(MEMBER_19))
            Say(MEMBER_19, 2881);
        break;
    case CHAIN_VEHICLE:
        // Objects 119 and 116 and this vehicle bring each other down. FeatureDestroyed checks
        // whether the vehicle is already dead before killing it, so the reports do not go round in
        // a circle.
        g_Script->UnitKill(119, HLOID_NONE);
        g_Script->UnitKill(116, HLOID_NONE);
        ArmChain();
        break;
    default:
        break;
    }
}

void FeatureDestroyed(HLOID feature)
{
    for (const GasFeature& gas : kGasFeatures)
        if (gas.feature == feature)
        {
            GasFeatureDestroyed(gas);
            return;
        }
    switch (feature)
    {
    case 242:
    case 243:
        SetLink1To0(1);
        break;
    case CHAIN_TRIGGER:
        g_Script->UnitKill(243, HLOID_NONE);
        g_Script->UnitKill(242, HLOID_NONE);
        g_Script->SwitchOnLight(74);
        SetLink1To0(1);
        s_state.flagsB |= B_LINE_1042_PENDING;
        ArmChain();
        CameraCut(8);
        break;
    case 116:
    case 119:
        if (!g_Script->UnitIsDead(CHAIN_VEHICLE))
            g_Script->UnitKill(CHAIN_VEHICLE, HLOID_NONE);
        ArmChain();
        break;
    case 113:
    case 114:
    case 115:
    case 117:
    case 118:
    case 120:
    case 121:
    case 123:
    case 124:
    case 125:
        ArmChain();
        break;
    case BREACH_295:
        SetLink42To43(1);
        s_state.flagsB |= B_BREACHED;
        break;
    default:
        break;
    }
}

void ReachedWaypoint(HLOID unit, int32_t waypoint)
{
    // Only a truck still awaited moves the opening on; one that arrives after
    // a skip or the wait's limit changes nothing.
    if (unit == OPENING_TRUCK && waypoint == TRUCK_STOP_WAYPOINT)
    {
        if (s_state.opening == 1)
            TruckStopped();
    }
    else if (unit == 35 && waypoint == 27)
    {
        g_Script->NoOp508("Released Tank!\n");
        g_Script->UnitIgnoreDistractions(36, 0);
        g_Script->UnitIgnoreDistractions(37, 0);
    }
    else if (unit == 85 && waypoint == 74)
    {
        g_Script->UnitIgnoreDistractions(86, 0);
        g_Script->UnitIgnoreDistractions(87, 0);
    }
    else if (unit == 79 && waypoint == 67)
    {
        g_Script->UnitIgnoreDistractions(80, 0);
        g_Script->UnitIgnoreDistractions(81, 0);
    }
}

void WaypointsEnded(HLOID unit)
{
    if (unit == 94 || unit == 95 || unit == 102 || unit == 103)
        g_Script->UnitDeactivate(unit);
    else if (unit == 42 || unit == 43)
        g_Script->UnitIgnoreDistractions(unit, 0);
    else if (unit == 267 || unit == 268)
        g_Script->UnitEndRush(unit);
}

// Finishes unit 42's errand. If nobody has entered region 2 yet, its arrival activates units 35 to
// 37, and it then goes over to waypoint path 43.
void Arrived(HLOID unit)
{
    if (unit != 42 || !(s_state.flagsB & B_42_SENT))
        return;
    if (Once(s_state.flagsA, A_UNITS_35_37, true))
        ActivateUnits35To37();
    g_Script->UnitIgnoreDistractions(42, 0);
    g_Script->UnitSetWaypointPath(42, 43);
    g_Script->UnitSetBehaviour(42, 0);
}

void UnitDamaged(HLOID unit)
{
    // The game reports a damaged vehicle too: only soldiers choke.
    if (!(s_state.flagsA & A_CHOKING) || g_Script->HLOIsGrunt(unit) != 1)
        return;
    const float maximum = g_Script->UnitGetMaxHealth(unit);
    // Acts below 40% of maximum health: with a maximum of 100, a soldier at 39 is affected and one
    // at 40 is not.
    if (!(g_Script->UnitGetHealth(unit) < 0.4f * maximum))
        return;
    g_Script->GruntApplyRule104(unit);
    // Only a kit with uses left has anything to lose: not every man of the
    // squad carries one.
    if (IsSquad(unit) && g_Script->GruntHasMediKitLeft(unit))
        g_Script->GruntEmptyMediKit(unit);
}

void SwitchChanged(const EventSwitchChangedArgs& change)
{
    if (g_Script->AreDebugKeysActive())
        g_Script->DebugPrint("switch %d changed to %f", int(change.key), double(change.one));
    if (change.key != SWITCH_UNLOCK)
        return;
    s_state.flagsA |= A_LINE_1594;
    // Remembered so that GameLoaded can put the switch back to 0 instead of 1.
    s_state.flagsB |= B_SWITCH_WORKED;
    s_state.unlockDue = Arm(1000);
    g_Script->SetSwitchValue(SWITCH_UNLOCK, 0);
    CameraCut(4);
}

void ObjectiveCompleted(int32_t objective)
{
    switch (objective)
    {
    case OBJECTIVE_DEFUSE:
        for (HLOID unit : {104, 105, 178})
            g_Script->UnitActivate(unit);
        g_Script->UnitSetCurrentAlertness(105, 4);
        g_Script->UnitSetCurrentAlertness(178, 4);
        // Enabling point 12 also opens door 208, through the spawn point event in
        // LevelHandleEvent.
        g_Script->EnableSpawnPoint(12);
        g_Script->DoorSetOpen(175, 1.0f);
        for (HLOID door : {260, 221, 261})
            g_Script->DoorOpenAndHold(door);
        CameraCut(6);
        break;
    case OBJECTIVE_3:
        if (AliveAndSilent(MEMBER_19))
            Say(MEMBER_19, 1368);
        break;
    case OBJECTIVE_4:
        g_Script->SetObjectiveHidden(OBJECTIVE_HIDDEN_6, 1);
        s_state.flagsB |= B_OBJECTIVE_6_HIDDEN;
        break;
    case OBJECTIVE_HOLD_7:
        s_state.flagsB |= B_EXTRACTION_ALLOWED;
        break;
    default:
        break;
    }
}

void GameLoaded()
{
    // The state block keeps these facts only as bits and numbers, so each is applied to the world
    // again here: the switch, the markers, the charge lights, both route links and the hidden
    // objective. A new bit with a lasting effect on the world needs a line here too.
    g_Script->SetSwitchValue(SWITCH_UNLOCK, (s_state.flagsB & B_SWITCH_WORKED) ? 0 : 1);
    ShowDefuseMarkers();
    SetAllChargeLights();
    SetLink1To0((s_state.flagsB & B_LINK_1_0) ? 1 : 0);
    SetLink42To43((s_state.flagsB & B_LINK_42_43) ? 1 : 0);
    g_Script->SetObjectiveHidden(OBJECTIVE_HIDDEN_6, (s_state.flagsB & B_OBJECTIVE_6_HIDDEN) ? 1 : 0);
    if (g_Script->UnitIsDead(CHAIN_TRIGGER))
        g_Script->SwitchOnLight(74);
    if (s_state.flagsB & B_GAS_RELEASED)
        ApplyGasScreen();
}

void SpawnedUnit(HLOID unit)
{
    if (Contains(kHunters, unit))
        g_Script->UnitHuntEnemy(unit);
    else if (unit == 267 || unit == 268)
    {
        // The 42 to 43 link exists once the obstacle BREACH_295 is gone. With the way open these
        // two hunt at once; otherwise they rush, and WaypointsEnded stops the rush at the end of
        // their path.
        if (s_state.flagsB & B_LINK_42_43)
        {
            g_Script->UnitSetStateFlag10(unit, 0);
            g_Script->UnitHuntEnemy(unit);
        }
        else
            g_Script->UnitRush(unit);
    }
}

bool SpotVehicle(HLOID vehicle)
{
    return vehicle >= SPOT_VEHICLE_FIRST && vehicle <= SPOT_VEHICLE_LAST;
}

// The defuse events.
int32_t DefuseEvent(int32_t code, int32_t* args)
{
    // The usual course is a query whether work may begin, a start that claims the charge, repeated
    // steps that use up the work, and an end that releases it. Answers are written into the
    // event's own arguments; the return value only says that the code was handled.
    switch (code)
    {
    case EVENT_QUERY_DEFUSE:
    {
        auto* query = reinterpret_cast<EventQueryDefuseArgs*>(args);
        const int32_t charge = DefuseFindCharge(kDefuse, query->unit);
        if (charge < 0)
            query->answer = 0;
        else if (charge == FIFTH_CHARGE)
            query->answer = (s_state.flagsB & B_FIFTH_UNLOCKED) ? 1 : 0;
        else
            query->answer = 1;
        return 1;
    }
    case EVENT_DEFUSE_STARTED:
    {
        const HLOID unit = reinterpret_cast<EventDefuseStartedArgs*>(args)->unit;
        const int32_t charge = DefuseStart(kDefuse, unit);
        if (charge < 0)
            return 1;
        // Once the first charge is being worked on, MEMBER_19's line about it has no purpose, so
        // it is marked as spoken.
        if (charge == 0)
            s_state.flagsA |= A_LINE_1716;
        for (const Line& l : kDefuseStartLines)
            if (l.unit == unit)
                Say(unit, l.line);
        return 1;
    }
    case EVENT_QUERY_DEFUSE_DONE:
    {
        auto* query = reinterpret_cast<EventQueryDefuseDoneArgs*>(args);
        const DefuseOutcome outcome = DefuseStep(kDefuse, query->unit);
        // Everything but work in progress answers 1, so the soldier also stops when the step
        // reports some other result than finishing.
        query->answer = outcome.result == DEFUSE_WORKING ? 0 : 1;
        if (outcome.result == DEFUSE_FINISHED)
        {
            const int32_t i = outcome.charge;
            g_Script->ShowScreenText(TEXT_CHARGE_DEFUSED, 5000);
            // The frame code skips a charge with no work left, so the final green has to be set
            // here, at the moment it is finished.
            g_Script->SetLightColours(kChargeLights[i], 0xFF00801Eu, 0xFF00FF00u, 0.0f);
            s_nextBeep[i] = 0;
            g_Script->RemoveObjectivePositionMarker(OBJECTIVE_DEFUSE, kCharges[i].target);
            if (DefuseOpenCount(kDefuse) == 0)
                g_Script->CompleteObjective(OBJECTIVE_DEFUSE);
        }
        return 1;
    }
    case EVENT_DEFUSE_ENDED:
        DefuseRelease(kDefuse, reinterpret_cast<EventDefuseEndedArgs*>(args)->unit);
        return 1;
    case EVENT_QUERY_DEFUSE_PROGRESS:
        DefuseAnswerProgress(kDefuse, args);
        return 1;
    default:
        return 0;
    }
}
} // namespace

const LevelDescription g_LevelDescription = {1, 6, &s_state, int32_t(sizeof(Tarvel07State))};

// The values a saved game may bring back in the state.
namespace
{
using S = Tarvel07State;
// Limits follow what the code can produce. The phase is wrapped before it is advanced, so between
// frames it can stand one step above pi, hence the extra PI / 60. The opening's limit is the last
// case in OpeningStep and has to grow with it.
const StateBound kStateBounds[] = {
    STATE_BOUND_TIME(S, alertDue[0]),
    STATE_BOUND_TIME(S, alertDue[1]),
    STATE_BOUND_TIME(S, alertDue[2]),
    STATE_BOUND_TIME(S, runner93Killed),
    STATE_BOUND_TIME(S, gasSoundDue),
    STATE_BOUND_TIME(S, coughStartDue),
    STATE_BOUND_TIME(S, extractionDue),
    STATE_BOUND_TIME(S, chainDue),
    STATE_BOUND_TIME(S, unlockDue),
    STATE_BOUND_TIME(S, coughDue[0]),
    STATE_BOUND_TIME(S, coughDue[1]),
    STATE_BOUND_TIME(S, coughDue[2]),
    STATE_BOUND_TIME(S, coughDue[3]),
    STATE_BOUND_ID(S, defusers[0]),
    STATE_BOUND_ID(S, defusers[1]),
    STATE_BOUND_ID(S, defusers[2]),
    STATE_BOUND_ID(S, defusers[3]),
    STATE_BOUND_ID(S, defusers[4]),
    STATE_BOUND_REAL(S, workLeft[0], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[1], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[2], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[3], 0, DEFUSE_WORK),
    STATE_BOUND_REAL(S, workLeft[4], 0, DEFUSE_WORK),
    STATE_BOUND_NUMBER(S, opening, 0, 6),
    STATE_BOUND_TIME(S, openingDue),
    STATE_BOUND_TIME(S, driverDue),
    STATE_BOUND_REAL(S, gasLevel, 0, 1),
    STATE_BOUND_REAL(S, gasAngle, 0, HALF_PI),
    STATE_BOUND_REAL(S, pulsePhase, 0, PI + PI / 60.0f),
    STATE_BOUND_TIME(S, cameraReturnDue),
    STATE_BOUND_TIME(S, reinforcementDue),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnims();
    g_Script->LoadGoatAnims();
    g_Script->LoadDefuseNukeAnim();
    g_Script->LoadAnimSlot("GAS_CHOKE", "Choke_Standing.prs");
    g_Script->LoadAnimSlot("GAS_CHOKE_KNEELING", "Choke_Kneeling.prs");
    g_Script->LoadAnimSlot("GAS_CHOKE_PRONE", "Choke_Prone.prs");
    // The handle is kept outside the saved state, so it has to be loaded here before any line,
    // beep or gas sound is played through it.
    s_bank = g_Script->LoadSoundBank("Tarvel07.sbk");
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetLevelKeys(LevelEntryKey("Tarvel07.dll"), LevelEntryKey("Tarvel08.dll"));
    g_Script->SetExperienceCap(343);
    g_Script->LoadStringTable("M07Strs.loc");
    g_Script->LoadEnvironment("Tarvel07.env");
    g_Script->LoadWorldImage("GWTarvel7.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
}

void LevelInitStartValues()
{
    DefuseReset(kDefuse);
    for (int32_t& beep : s_nextBeep)
        beep = 0;
    g_Script->putBoidsIntoRegion(43, 5);
    g_Script->putBoidsIntoRegion(44, 7);
}

void LevelOneTimeStart()
{
    if (g_Script->ReturnZero282() == 1 || g_Script->IsGameRunning() == 1)
        for (HLOID unit : kSquad)
            g_Script->GruntRaiseExperienceLevel(unit, 6);
    // Comes after the squad's own raise, because the enemy's experience is derived from the
    // squad's.
    SetEnemyExperienceFromSquad();
    DropSquadConnectors();
    LevelSetupWorld();
}

void LevelSetupWorld()
{
    // A fresh start sets the links, the hidden objective and the lights to their opening values. A
    // restore must not, as that would overwrite the saved link bits before GameLoaded reads them.
    if (!LevelIsRestoring())
    {
        SetLink1To0(0);
        SetLink42To43(0);
        g_Script->SetObjectiveHidden(OBJECTIVE_HIDDEN_6, 0);
        SetAllChargeLights();
    }
    else
        g_Script->SetMasterVolume(1.0f);
    ShowDefuseMarkers();
    g_Script->SetAllVehiclesEnterable(0);
    g_Script->VehicleSetEnterable(SQUAD_VEHICLE, 1);
    g_Script->SetPauseAllowed(1);
    g_Script->ClearSideRelation(0, 2);
    for (HLOID door : kReleasedDoors)
        g_Script->DoorRelease(door);
    for (const DoorLink& link : kDoorLinks)
        g_Script->DoorAddRouterLinks(link.door, link.a, link.b, 1);
    for (HLOID door : {255, 258, 259})
        g_Script->DoorSetFlags(door, 0, 8);
    g_Script->FadeScreenUp(2000.0f, 0, 0, 0);
}

// Repeats for a loaded game what LevelOneTimeStart does for a new one.
void LevelAfterStateLoaded()
{
    DropSquadConnectors();
}

void LevelFrameLogic()
{
    Triggers();
}

// Receives the engine's events with arguments whose layout depends on the code, so each case must
// cast to the structure that belongs to it. Most known codes return 1, including those listed at
// the end that need no action; unknown codes return 0.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
    {
        const HLOID unit = reinterpret_cast<EventUnitKilledArgs*>(args)->unit;
        // A squad member who dies gives up his charge, so it does not stay claimed by a dead man.
        // For unit 93, Arm(0) records the present time while avoiding 0, which would mean not
        // killed.
        if (IsSquad(unit))
            DefuseRelease(kDefuse, unit);
        else if (unit == RUNNER_93)
            s_state.runner93Killed = Arm(0);
        return 1;
    }
    case EVENT_UNIT_ALARMED:
        UnitAlarmed(args[0]);
        return 1;
    case EVENT_VEHICLE_DESTROYED:
        VehicleDestroyed(args[0]);
        return 1;
    case EVENT_FEATURE_DESTROYED:
        FeatureDestroyed(args[0]);
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
    {
        const auto* reached = reinterpret_cast<EventUnitReachedWaypointArgs*>(args);
        ReachedWaypoint(reached->unit, reached->waypoint);
        return 1;
    }
    case EVENT_UNIT_WAYPOINTS_ENDED:
        WaypointsEnded(args[0]);
        return 1;
    case EVENT_UNIT_ARRIVED:
        Arrived(args[0]);
        return 1;
    case EVENT_UNIT_DAMAGED:
        UnitDamaged(args[0]);
        return 1;
    case EVENT_SWITCH_CHANGED:
        SwitchChanged(*reinterpret_cast<EventSwitchChangedArgs*>(args));
        return 1;
    case EVENT_QUERY_DESIGNATE:
        return AnswerQuery(code, args, 0);
    case EVENT_QUERY_RADIO_COUNT:
        return AnswerQuery(code, args, 0);
    case EVENT_MISSION_COMPLETE:
        MissionComplete();
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_CHARGE_PLACED:
    {
        const auto* placed = reinterpret_cast<EventChargePlacedArgs*>(args);
        // Placing the charge is enough to silence the hint. The route link opens later, when
        // BREACH_295 is actually destroyed.
        if (placed->isC4 && g_Script->UnitIsInRegion(placed->unit, BREACH_REGION) == 1)
            s_state.flagsB |= B_BREACHED;
        return 1;
    }
    case EVENT_EXPLOSIVE_DETONATED:
    {
        const auto* blast = reinterpret_cast<EventExplosiveDetonatedArgs*>(args);
        // A blast inside the region destroys the obstacle outright. That kill comes back as a
        // destroyed feature, which opens the link. The position is tested because it may be null.
        if (!g_Script->UnitIsDead(BREACH_295) && blast->position &&
            g_Script->IsPointInRegion(blast->position, BREACH_REGION))
            g_Script->UnitKill(BREACH_295, HLOID_NONE);
        return 1;
    }
    case EVENT_QUERY_DISEMBARK:
    case EVENT_QUERY_PLACE_CHARGE:
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_PICKUP:
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_SWITCH_SOLDIER:
        return AnswerQuery(code, args, 1);
    case EVENT_UNIT_DISEMBARKED:
        if (args[0] == OPENING_DRIVER)
            s_state.driverDue = Arm(500);
        return 1;
    case 42:
    case 43:
        return 0;
    case EVENT_GAME_LOADED:
        GameLoaded();
        return 1;
    case EVENT_SPAWNED_UNIT:
        SpawnedUnit(args[0]);
        return 1;
    case EVENT_SPAWN_POINT_ENABLED:
        if (args[0] == 3)
            g_Script->DoorOpenAndHold(141);
        else if (args[0] == 12)
            g_Script->DoorOpenAndHold(208);
        else if (args[0] == 14)
            g_Script->DoorOpenAndHold(214);
        return 1;
    case EVENT_SPAWN_POINT_DISABLED:
        // These points hand over to one another: 6 enables 7, 7 enables 8, 8 enables 9, and 9
        // enables 10 and 11 together. Entering region 10 starts the series by enabling point 6.
        if (args[0] >= 6 && args[0] <= 8)
            g_Script->EnableSpawnPoint(args[0] + 1);
        else if (args[0] == 9)
        {
            g_Script->EnableSpawnPoint(10);
            g_Script->EnableSpawnPoint(11);
        }
        return 1;
    case EVENT_SPAWN_POINT_EXHAUSTED:
        if (args[0] == 15 || args[0] == 18 || args[0] == 19)
            CloseReinforcements();
        return 1;
    case EVENT_OBJECTIVE_COMPLETED:
        ObjectiveCompleted(args[0]);
        return 1;
    case EVENT_QUERY_DEFUSE:
    case EVENT_DEFUSE_STARTED:
    case EVENT_QUERY_DEFUSE_DONE:
    case EVENT_DEFUSE_ENDED:
    case EVENT_QUERY_DEFUSE_PROGRESS:
        return DefuseEvent(code, args);
    case EVENT_QUERY_CREW_ANIMATIONS:
    {
        auto* query = reinterpret_cast<EventQueryCrewAnimationsArgs*>(args);
        query->answer = query->vehicle == SQUAD_VEHICLE ? 1 : 0;
        return 1;
    }
    case EVENT_QUERY_SPOT_LINE:
    {
        // Both lines travel in the one lines word: the loud one in the low
        // half, the quiet one in the high half.
        auto* query = reinterpret_cast<EventQuerySpeechLineArgs*>(args);
        if (SpotVehicle(query->vehicle))
            query->lines = 3364u | (1154u << 16);
        return 1;
    }
    case EVENT_QUERY_KILL_LINE:
    {
        auto* query = reinterpret_cast<EventQuerySpeechLineArgs*>(args);
        // Only the low half is replaced; whatever the high half held is kept.
        if (SpotVehicle(query->vehicle))
            query->lines = (query->lines & 0xFFFF0000u) | 3573u;
        return 1;
    }
    case EVENT_QUERY_DAMAGE_FLASH:
        // Gas damage arrives on every frame once choking starts, so the damage flash is turned off
        // for as long as it lasts.
        if (s_state.flagsA & A_CHOKING)
            reinterpret_cast<EventQueryDamageFlashArgs*>(args)->answer = 0;
        return 1;
    case EVENT_QUERY_COUNT_KILL:
        return SpotVehicle(reinterpret_cast<EventQueryCountKillArgs*>(args)->vehicle) ? 1 : 0;
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_OBJECT_DESTROYED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_DOOR_STATE:
    case EVENT_TIMED:
    case EVENT_OBJECT_HIT:
    case EVENT_UNIT_EMBARKED:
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
