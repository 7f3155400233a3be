#pragma once
// The frame every level-script library shares: the LevelSetup export, the six
// callbacks, the saved-state slot, the enemy experience rule, the mission end
// handlers and the speech exchange. Each library supplies its description and
// the hooks declared at the bottom.
//
// Libraries keep all their state in static data (no heap, no threads); only
// the ScriptState block survives a saved game, so it holds no pointers.

#include "script/LevelScriptInterface.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// The game's table, kept by LevelSetup; every call into the game goes through it.
extern const ScriptFunctionTable* g_Script;
// The player's side, taken from the game when the library is bound.
extern int32_t g_PlayerSide;

struct LevelDescription
{
    int32_t isMission;  // 0 for a training level
    int32_t level;      // as passed to SetLevelNumber
    void* state;        // the ScriptState block (missions), else null
    int32_t stateBytes; // its size; 0 in training
};

// A ScriptState block is copied whole into the saved game.
#define LEVEL_SCRIPT_STATE(Type)                                                                             \
    static_assert(sizeof(Type) <= LEVEL_SCRIPT_STATE_MAX_BYTES, "a script state keeps at most 136 bytes");   \
    static_assert(std::is_trivially_copyable_v<Type>, "a script state is plain words")

// The values a restored game may hold in one field of a mission's
// ScriptState: its stage and step numbers, indexes into the library's tables,
// object ids, times and amounts. A saved state with any field outside its
// bounds is refused whole, with the field named, before any of it is applied
// (flag words hold any mix of their one-shot bits and are not listed).
enum StateFieldKind : int32_t
{
    STATE_NUMBER, // a 32-bit integer from lowest to highest
    STATE_TIME,   // a game-clock time in ms: from lowest to the saved game's clock plus highest
    STATE_REAL,   // a float from lowest to highest
};

struct StateBound
{
    const char* name;
    size_t offset;
    StateFieldKind kind;
    double lowest;
    double highest;
};

// The library's table of bounds (empty for training, which keeps no state).
struct LevelStateBounds
{
    const StateBound* fields;
    size_t count;
};

// The longest a mission arms a deadline ahead of the game clock, and the
// furthest back a time it keeps may lie (a time taken before the level's
// start, as "long ago").
constexpr double STATE_TIME_AHEAD = 600000.0;
constexpr double STATE_TIME_BEHIND = -600000.0;
// The largest object id a level names.
constexpr double STATE_LARGEST_ID = 65535.0;

#define STATE_BOUND_NUMBER(Type, field, lowest, highest)                                                     \
    StateBound                                                                                               \
    {                                                                                                        \
#field, offsetof(Type, field), STATE_NUMBER, double(lowest), double(highest)                         \
    }
// A deadline or a time something happened: 0 when unarmed, -1 where the
// library keeps that for "none".
#define STATE_BOUND_TIME(Type, field)                                                                        \
    StateBound                                                                                               \
    {                                                                                                        \
#field, offsetof(Type, field), STATE_TIME, STATE_TIME_BEHIND, STATE_TIME_AHEAD                       \
    }
#define STATE_BOUND_REAL(Type, field, lowest, highest)                                                       \
    StateBound                                                                                               \
    {                                                                                                        \
#field, offsetof(Type, field), STATE_REAL, double(lowest), double(highest)                           \
    }
// An object id, HLOID_NONE for none.
#define STATE_BOUND_ID(Type, field) STATE_BOUND_NUMBER(Type, field, HLOID_NONE, STATE_LARGEST_ID)
// The five words of a speech exchange kept in the state.
#define STATE_BOUND_EXCHANGE(Type, field)                                                                    \
    STATE_BOUND_NUMBER(Type, field.state, 0, 4), STATE_BOUND_ID(Type, field.speaker),                        \
        STATE_BOUND_TIME(Type, field.pause), STATE_BOUND_NUMBER(Type, field.line, 0, 0xFFFF),                \
        STATE_BOUND_TIME(Type, field.startTime)

// The five words of the speech exchange, kept inside a mission's ScriptState.
struct SpeechExchange
{
    int32_t state; // 0 idle .. 4 finished
    HLOID speaker;
    int32_t pause; // a length in states 1 and 2, a due time in state 3
    int32_t line;  // 16 bits used; 3424 when idle
    int32_t startTime;
};
constexpr int32_t SPEECH_IDLE_LINE = 3424;

// An award of the mission: its score threshold and award index.
struct LevelAward
{
    int32_t threshold;
    int32_t award;
};

// The restore flag taken at init (missions only).
int32_t LevelIsRestoring();

void SetEnemyExperienceFromSquad();
void LevelMissionComplete(int32_t promotionSwitch, int32_t promotionMinimum, const LevelAward* awards,
                          int32_t awardCount);
void LevelMissionFailed();

int32_t ExchangeBusy(const SpeechExchange& exchange);
void ResetExchange(SpeechExchange& exchange);
void StartExchange(SpeechExchange& exchange, HLOID speaker, int32_t line, int32_t pause,
                   ScriptSoundBank* bank);
// The same, the line heard in the world around its speaker when in3D is 1.
void StartExchange3D(SpeechExchange& exchange, HLOID speaker, int32_t line, int32_t in3D, int32_t pause,
                     ScriptSoundBank* bank);
// The same, heard in the world within the range given, or everywhere for 0.
void StartExchangeInRange(SpeechExchange& exchange, HLOID speaker, int32_t line, float range, int32_t pause,
                          ScriptSoundBank* bank);
void ExchangeStep(SpeechExchange& exchange, ScriptSoundBank* bank);
int32_t ExchangeFinished(SpeechExchange& exchange, int32_t line);
// After a saved game is restored, the line that was playing starts again.
void ExchangeRequestRestart();

// The game clock in milliseconds.
int32_t Now();
// 1 while the unit has health left.
bool Alive(HLOID unit);
// Every one of the units ignores distractions (1) or heeds them again (0).
void Listen(std::initializer_list<HLOID> units, int32_t ignore);
// The unit walks its own route to a waypoint's position.
void RouteToWaypoint(HLOID unit, int32_t waypoint);

template <size_t N> bool Contains(const HLOID (&list)[N], HLOID unit)
{
    for (HLOID u : list)
        if (u == unit)
            return true;
    return false;
}

// Links the two route nodes both ways when on, else unlinks them.
void SetRouteLink(bool on, int32_t a, int32_t b);

// Sets the answer word of a query's block to the value, where that code's
// block keeps it; 1 (listed) for a query with an answer word, 0 for any other.
int32_t AnswerQuery(int32_t code, int32_t* args, int32_t value);

// With the debug keys active, prints the switch that changed.
void DebugPrintSwitchChange(const int32_t* args);

// A soldier sent off at a run who lets nothing turn him aside.
void ActivateRunner(HLOID unit);

// 1 when every living one of the units stands in the region and one at least
// lives: a mission's end that gathers its squad does not wait for the dead.
int32_t LivingUnitsAllInRegion(std::initializer_list<HLOID> units, int32_t region);

// The key word of a campaign entry's name, as the game keys the entries of its
// campaign sequence (a level passes its own and the next mission's).
constexpr uint32_t LevelEntryKey(const char* name)
{
    uint32_t r = 1;
    for (const char* p = name; *p; ++p)
    {
        uint32_t c = uint8_t(*p);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        for (int b = 0; b < 8; ++b)
        {
            uint32_t bit = (c >> b) & 1u;
            uint32_t feedback = bit ^ (r & 1u) ^ ((r >> 1) & 1u) ^ ((r >> 21) & 1u) ^ ((r >> 31) & 1u);
            r = (r << 1) | feedback;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// Supplied by each library.

extern const LevelDescription g_LevelDescription;
// The bounds of the state a saved game may bring back (missions).
extern const LevelStateBounds g_LevelStateBounds;

// Init steps up to the level's own unit preparation (assets, banks, level
// number and keys, strings, environment, map, speech files).
void LevelInitAssets();
// Init's last steps, after the frame zeroed the state and took the restore
// flag: the state's start values and any opening screen or volume change.
void LevelInitStartValues();
// The one-time start on the first frame (squad preparation, enemy experience,
// world set-up).
void LevelOneTimeStart();
// The world set-up that runs on the first frame and again on load; it never
// touches the ScriptState.
void LevelSetupWorld();
// After a saved state was copied back: rebuild what derives from it.
void LevelAfterStateLoaded();
// The per-frame logic.
void LevelFrameLogic();
// The event switch: 0 for codes the library does not list (the block is left
// alone, so the sender's pre-filled answer stands).
int32_t LevelHandleEvent(int32_t code, int32_t* args);
