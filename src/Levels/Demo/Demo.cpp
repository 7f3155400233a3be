// The demo level's script: it loads the level through the script function
// table as every level library does (the soldiers' animations, the level's
// strings, its world, the map image and box), and plays the level's mission:
// the mission's music, a sky that turns to dusk within a minute, the yard's
// objective, marker and guards, the lever's alarm, and the mission's end once
// the crate stack is destroyed and the squad has reached the yard (the
// mission's objectives chain the two). An object marked with the laser
// designator takes an air strike a few seconds later.

#include "DemoFlock.h"
#include "DemoMovies.h"
#include "DemoSequence.h"
#include "DemoStaging.h"
#include "DemoUnits.h"
#include "LevelFrame.h"

namespace
{
struct DemoState
{
    int32_t frames;
    int32_t flags;   // DEMO_* one-shot triggers
    int32_t alarmOn; // the lever's alarm sounds
    uint32_t lever;  // the key of the lever that sounds it, once pulled
    DemoShowProgress show;
    // The designated strike: where it comes down and when (game seconds;
    // 0 when none is on its way).
    float strikeAt[3];
    float strikeDue;
};
LEVEL_SCRIPT_STATE(DemoState);

enum : int32_t
{
    DEMO_YARD_REACHED = 0x1,
};

DemoState s_state;
// The alarm's looped sound while it plays (not saved: the load starts it again).
ScriptLoopedSound* s_alarm = nullptr;

// The soldiers' animations of the data pack, slot name and file.
struct DemoAnim
{
    const char* slot;
    const char* file;
};
const DemoAnim kAnims[] = {
#include "DemoAnimTable.inc"
};

// The map's world box: what the map image shows, the three rooms and the
// yard south of them.
const float kMapMax[3] = {4100.0f, 0.0f, 1120.0f};
const float kMapMin[3] = {-120.0f, 0.0f, -2200.0f};

// The level's texts (its own string table) and mission record.
constexpr int32_t TEXT_TITLE = 0x44454D01;
constexpr int32_t TEXT_LINE_1 = 0x44454D02;
constexpr int32_t TEXT_LINE_2 = 0x44454D03;
constexpr int32_t EXPERIENCE_CAP = 90;
const LevelAward kAwards[] = {{15, 0}, {25, 1}};
constexpr int32_t PROMOTION_SWITCH = 1;
constexpr int32_t PROMOTION_MINIMUM = 20;

// The sky: from the afternoon (half past two) to dusk within a minute of play,
// then it stays.
constexpr float DAY_SPEED = 330.0f;
constexpr float DUSK_HOUR = 19.5f;

// The yard: its centre waypoint, how near a squad member comes to enter it,
// the objective and marker it brings and its guards' spawn point.
constexpr int32_t YARD_WAYPOINT = 10;
constexpr float YARD_RADIUS = 800.0f;
constexpr int32_t YARD_OBJECTIVE = 3;
constexpr int32_t YARD_SPAWN_POINT = 0;

// The air strike on a designated object: it comes down this long after the
// mark, with the radius and damage of a heavy bomb.
constexpr float STRIKE_DELAY_SECONDS = 3.0f;
constexpr float STRIKE_RADIUS = 800.0f;
constexpr float STRIKE_DAMAGE = 400.0f;
constexpr int32_t STRIKE_FLAGS = 0x25B0A;

// The alarm: the enemy's alertness while it sounds.
constexpr int32_t ENEMY_SIDE = 1;
constexpr int32_t ALERTNESS_ALARMED = 4;

void SoundAlarm()
{
    g_Script->SetSwitchValue(s_state.lever, s_state.alarmOn);
    if (s_state.alarmOn)
    {
        if (!s_alarm)
            s_alarm = g_Script->PlayLoopedSound(g_Script->FindNamedSample("Alarm"));
        g_Script->SetSideAlertnessLevel(ENEMY_SIDE, ALERTNESS_ALARMED);
    }
    else
        s_alarm = g_Script->ReleaseLoopedSound(s_alarm);
}
} // namespace

const LevelDescription g_LevelDescription = {1, 0, &s_state, int32_t(sizeof(DemoState))};

// The values a saved game may bring back in the state.
namespace
{
using S = DemoState;
const StateBound kStateBounds[] = {
    STATE_BOUND_NUMBER(S, frames, 0, INT32_MAX),
    STATE_BOUND_NUMBER(S, alarmOn, 0, 1),
    STATE_BOUND_NUMBER(S, show.step, 0, 6), // the doorway sequence, waiting .. done
    STATE_BOUND_REAL(S, show.sequenceStart, -600, STATE_TIME_AHEAD),
    STATE_BOUND_REAL(S, show.hintUntil, -600, STATE_TIME_AHEAD),
    STATE_BOUND_REAL(S, strikeAt[0], -1.0e7, 1.0e7),
    STATE_BOUND_REAL(S, strikeAt[1], -1.0e7, 1.0e7),
    STATE_BOUND_REAL(S, strikeAt[2], -1.0e7, 1.0e7),
    STATE_BOUND_REAL(S, strikeDue, 0, STATE_TIME_AHEAD),
};
} // namespace
const LevelStateBounds g_LevelStateBounds = {kStateBounds, sizeof kStateBounds / sizeof kStateBounds[0]};

void LevelInitAssets()
{
    for (const DemoAnim& anim : kAnims)
        g_Script->LoadAnimSlot(anim.slot, anim.file);
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->SetExperienceCap(EXPERIENCE_CAP);
    // The texts come before the world, whose objectives name them.
    g_Script->LoadStringTable("DemoStrs.loc");
    g_Script->SetMissionTextId(TEXT_TITLE, 0);
    g_Script->SetMissionTextId(TEXT_LINE_1, 1);
    g_Script->SetMissionTextId(TEXT_LINE_2, 2);
    g_Script->LoadEnvironment("Demo.env");
    g_Script->LoadWorldImage("GWDemo.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
    DemoPresentationInit(&s_state.show);
}

void LevelInitStartValues()
{
    s_alarm = nullptr;
    if (!LevelIsRestoring())
        DemoLoadOpening();
}

void LevelOneTimeStart()
{
    SetEnemyExperienceFromSquad();
    LevelSetupWorld();
    DemoUnitsStart();
    DemoStagingStart();
}

void LevelSetupWorld()
{
    // The demo opens with no briefing, whose end would let the pause key
    // work: it works from the level's first frame, and again from the first
    // frame of a loaded game (the level start forbids it while a script runs).
    g_Script->SetPauseAllowed(1);
    DemoPutCrowsOverTheYard();
    // The yard's guards come wherever the squad is, not by guard area.
    g_Script->SetSpawnAreaMode(0);
    g_Script->SetSpeedOfDay(DAY_SPEED);
    g_Script->StopTimeOfDayAt(DUSK_HOUR);
    DemoLinkDoorRoutes();
}

void LevelAfterStateLoaded()
{
    DemoPresentationLoaded();
}

void LevelFrameLogic()
{
    ++s_state.frames;
    if (!(s_state.flags & DEMO_YARD_REACHED) &&
        g_Script->IsSideUnitNearWaypoint(YARD_WAYPOINT, g_PlayerSide, YARD_RADIUS))
    {
        s_state.flags |= DEMO_YARD_REACHED;
        g_Script->ActivateObjective(YARD_OBJECTIVE);
        g_Script->AddObjectivePositionMarker(YARD_OBJECTIVE, YARD_WAYPOINT);
        g_Script->EnableSpawnPoint(YARD_SPAWN_POINT);
    }
    if (s_state.strikeDue > 0.0f && g_Script->GetGameTimeSecondsExact() >= s_state.strikeDue)
    {
        s_state.strikeDue = 0.0f;
        g_Script->ExplosionAtPosition(s_state.strikeAt[0], s_state.strikeAt[1], s_state.strikeAt[2],
                                      STRIKE_RADIUS, STRIKE_DAMAGE, STRIKE_FLAGS);
    }
    DemoPresentationFrame();
    DemoUnitsFrame();
}

int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_SWITCH_CHANGED:
    {
        // Each pull of the lever switches the alarm.
        const auto* change = reinterpret_cast<const EventSwitchChangedArgs*>(args);
        s_state.lever = change->key;
        s_state.alarmOn = !s_state.alarmOn;
        SoundAlarm();
        return 1;
    }
    case EVENT_MISSION_COMPLETE:
        if (s_alarm)
            s_alarm = g_Script->ReleaseLoopedSound(s_alarm);
        LevelMissionComplete(PROMOTION_SWITCH, PROMOTION_MINIMUM, kAwards, 2);
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    case EVENT_QUERY_VEHICLE_MENU:
    case EVENT_QUERY_DISEMBARK:
        // The game asks before a rider's crew screen opens and before he
        // gets out, with the answer word at 0: every rider of the demo may
        // change his seat and climb out of a vehicle that stands.
        args[2] = 1;
        return 1;
    case EVENT_QUERY_SWITCH_SOLDIER:
        // Asked with the answer at 0 before the player takes another
        // soldier: the demo's player may always switch.
        args[0] = 1;
        return 1;
    case EVENT_QUERY_DESIGNATE:
    {
        // The designator marks an object: one strike at a time answers it.
        auto* mark = reinterpret_cast<EventQueryDesignateArgs*>(args);
        if (s_state.strikeDue > 0.0f || !g_Script->IsValidUnitId(mark->sighted))
            return 1;
        const ScriptVector3 at = g_Script->UnitGetPosition(mark->sighted);
        s_state.strikeAt[0] = at.x;
        s_state.strikeAt[1] = at.y;
        s_state.strikeAt[2] = at.z;
        s_state.strikeDue = g_Script->GetGameTimeSecondsExact() + STRIKE_DELAY_SECONDS;
        mark->answer = 1;
        return 1;
    }
    case EVENT_GAME_LOADED:
        // The saved game holds the switch's state; the alarm's sound is the
        // script's to start again.
        if (s_state.alarmOn)
            SoundAlarm();
        return 1;
    default:
        return DemoPresentationEvent(code, args);
    }
}
