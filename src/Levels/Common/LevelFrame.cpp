/*
 * Connects a level's own code to the game. LevelSetup stores the game's function table, checks its
 * version, resets the level through FrameLevelInit and hands back the callbacks by which the game
 * then updates, saves and restores it. Those callbacks add the shared steps (music cue, one-time
 * start, state checks) around the Level... functions and g_LevelDescription that each level
 * supplies. The rest are helpers for level code, chiefly the speech exchange, a small state
 * machine that ExchangeStep moves on and ExchangeFinished collects. Nearly all of it calls through
 * g_Script, so LevelSetup must run first.
 */
#include "LevelFrame.h"

#include <cstdio>
#include <cstring>

// Null until LevelSetup stores the table; the helpers below use it without a test.
const ScriptFunctionTable* g_Script = nullptr;
int32_t g_PlayerSide = 0;

// A library is only ever built against this header's table; a build that
// must present another triple (to check that the game refuses it) says so.
#ifndef LEVEL_FRAME_TABLE_BYTES
#define LEVEL_FRAME_TABLE_BYTES LEVEL_SCRIPT_TABLE_BYTES
#endif

namespace
{
// These flags belong to the loaded library and are not part of the saved state. After a restore
// the music cue therefore plays again, while the one-time start does not.
int32_t s_musicCuePlayed = 0;
int32_t s_started = 0;
int32_t s_restoring = 0;
// One flag for all exchanges: the first ExchangeStep after the request uses it up, whichever
// exchange that call was given.
int32_t s_exchangeRestart = 0;

constexpr int32_t LEVEL_MUSIC_CUE = 23;
// All three limits are counted from the exchange's startTime, in the units of GetGameTime, not
// from the moment a state was entered.
constexpr int32_t EXCHANGE_SPEAK_TIMEOUT = 2000;
constexpr int32_t EXCHANGE_LINE_TIMEOUT = 20000;
constexpr int32_t EXCHANGE_DROP_TIMEOUT = 25000;

void FrameLevelInit()
{
    // Every bind starts the level afresh, even when the library stayed
    // mapped since the last one.
    s_musicCuePlayed = 0;
    s_started = 0;
    s_restoring = 0;
    s_exchangeRestart = 0;
    LevelInitAssets();
    if (g_LevelDescription.isMission)
    {
        // The state is cleared before LevelInitStartValues runs, so start values set there last,
        // while anything LevelInitAssets wrote into the state is lost.
        if (g_LevelDescription.state && g_LevelDescription.stateBytes > 0)
            std::memset(g_LevelDescription.state, 0, size_t(g_LevelDescription.stateBytes));
        s_musicCuePlayed = 0;
        s_restoring = g_Script->IsRestoringSavedGame();
        // A restored game has had its start already.
        s_started = s_restoring != 0;
    }
    LevelInitStartValues();
}

int32_t FrameLevelUpdate()
{
    if (!s_musicCuePlayed)
    {
        if (g_LevelDescription.isMission)
            g_Script->PlayMusicCue(LEVEL_MUSIC_CUE);
        else
            g_Script->SetSpeechSection(0);
        s_musicCuePlayed = 1;
    }
    if (!s_started)
    {
        // Set before the call, so the start cannot run twice. LevelFrameLogic follows in the same
        // update and can rely on the start having been done.
        s_started = 1;
        LevelOneTimeStart();
    }
    LevelFrameLogic();
    return 0;
}

int32_t FrameLevelEvent(int32_t code, int32_t* args)
{
    return LevelHandleEvent(code, args);
}

// The bytes of state that travel: never more than the slot's share, so a
// wrong description cannot write over what follows the slot.
size_t StateBytes()
{
    if (!g_LevelDescription.state || g_LevelDescription.stateBytes <= 0)
        return 0;
    int32_t bytes = g_LevelDescription.stateBytes;
    return size_t(bytes < LEVEL_SCRIPT_STATE_MAX_BYTES ? bytes : LEVEL_SCRIPT_STATE_MAX_BYTES);
}

// A mission's state goes into a fixed slot, whatever its size, so every
// mission's saved games have the same shape; the bytes past the state are
// left as they are.
uint8_t* FrameLevelSaveState(uint8_t* cursor)
{
    // A level that is not a mission takes no room in the save: the cursor comes back where it was,
    // here and in FrameLevelLoadState, so the two stay in step.
    if (!g_LevelDescription.isMission || !cursor)
        return cursor;
    std::memcpy(cursor, g_LevelDescription.state, StateBytes());
    // Moves on by the whole slot, not by the bytes copied, so what follows is found at the same
    // place for every mission.
    return cursor + LEVEL_SCRIPT_SAVE_SLOT_BYTES;
}

// Null when every bounded field of the saved state at the cursor holds a
// value the level can reach; else the reason, naming the first field that
// does not.
const char* RefuseSavedState(const uint8_t* saved, char* why, size_t size)
{
    const double now = double(Now());
    const size_t bytes = StateBytes();
    for (size_t i = 0; i < g_LevelStateBounds.count; ++i)
    {
        const StateBound& field = g_LevelStateBounds.fields[i];
        // A field that does not lie wholly within the bytes that travel is not checked: one at
        // offset 8 needs at least 12 bytes of state.
        if (field.offset + 4 > bytes)
            continue;
        int32_t word = 0;
        float real = 0.0f;
        // The same four bytes are read both ways and the field's kind picks one. Copying them
        // avoids any demand on the alignment of the save buffer.
        std::memcpy(&word, saved + field.offset, 4);
        std::memcpy(&real, saved + field.offset, 4);
        const double value = field.kind == STATE_REAL ? double(real) : double(word);
        // For a time, highest is an allowance past the present clock: with now at 5000 and highest
        // at 2000, values up to 7000 pass.
        const double highest = field.kind == STATE_TIME ? now + field.highest : field.highest;
        // A NaN fails both comparisons and so is refused.
        if (value >= field.lowest && value <= highest)
            continue;
        std::snprintf(why, size, "%s is %g, outside %g to %g", field.name, value, field.lowest, highest);
        return why;
    }
    return nullptr;
}

uint8_t* FrameLevelLoadState(uint8_t* cursor)
{
    if (!g_LevelDescription.isMission || !cursor)
        return cursor;
    // An impossible state is refused before the world is touched: the reason
    // goes back in the slot, as the interface asks.
    char why[LEVEL_SCRIPT_SAVE_SLOT_BYTES];
    // The buffer is as large as the slot, so the reason, cut short by snprintf if need be, fits
    // when copied back over the refused state.
    if (RefuseSavedState(cursor, why, sizeof why))
    {
        std::memcpy(cursor, why, sizeof why);
        return nullptr;
    }
    // The world is set up first, so that state values written during the setup are replaced by the
    // saved ones. LevelAfterStateLoaded comes last because it is to see the restored state.
    LevelSetupWorld();
    std::memcpy(g_LevelDescription.state, cursor, StateBytes());
    LevelAfterStateLoaded();
    return cursor + LEVEL_SCRIPT_SAVE_SLOT_BYTES;
}

int32_t FrameLevelStateSize()
{
    return g_LevelDescription.isMission ? int32_t(StateBytes()) : 0;
}

// Filled by position: the order must match the members of LevelCallbacks.
LevelCallbacks s_callbacks = {FrameLevelInit,      FrameLevelUpdate,    FrameLevelEvent,
                              FrameLevelSaveState, FrameLevelLoadState, FrameLevelStateSize};
} // namespace

// Exported under its plain C name so that the game can look it up in the library. The result
// points at a static object of the library: the caller must not free it, nor use it once the
// library is unloaded.
extern "C" __attribute__((visibility("default"))) LevelCallbacks* LevelSetup(const ScriptFunctionTable* table)
{
    if (!table)
        return nullptr;
    g_Script = table;
    // A game built with another table would be called through the wrong
    // slots: the library refuses to run there.
    if (!table->CheckScriptVersion(LEVEL_SCRIPT_VERSION_MAJOR, LEVEL_SCRIPT_VERSION_MINOR,
                                   LEVEL_FRAME_TABLE_BYTES))
        return nullptr;
    // Only the low byte of the answer counts; 0x101 would be taken as 1.
    g_PlayerSide = int32_t(uint8_t(table->GetPlayerSide()));
    // Runs last because the level's own init code may already use g_Script and g_PlayerSide.
    s_callbacks.LevelInit();
    return &s_callbacks;
}

// Holds the answer taken at the bind, so it stays the same until the next LevelSetup; 0 for a
// level that is not a mission.
int32_t LevelIsRestoring()
{
    return s_restoring;
}

// Puts side 1 below the average of side 0 by 3 levels on easy, 1 on the two hard settings and 2
// otherwise. The fraction is dropped: an average of 5.7 gives 3.7 and so 3 on the middle setting,
// while 2.5 on easy falls below zero and becomes 0.
void SetEnemyExperienceFromSquad()
{
    float level = g_Script->GetSideAverageExperience(0);
    if (g_Script->IsDifficultyEasy())
        level -= 3.0f;
    else if (g_Script->IsDifficultyHard() || g_Script->IsDifficultyHardest())
        level -= 1.0f;
    else
        level -= 2.0f;
    if (level < 0.0f)
        level = 0.0f;
    g_Script->SetSideExperienceLevel(1, int32_t(level));
}

void LevelMissionComplete(int32_t promotionSwitch, int32_t promotionMinimum, const LevelAward* awards,
                          int32_t awardCount)
{
    if (g_LevelDescription.isMission)
    {
        // The promotion rule and award thresholds go in before EndMission, which closes the
        // mission.
        g_Script->SetPromotionRule(promotionSwitch, promotionMinimum);
        for (int32_t i = 0; i < awardCount; ++i)
            g_Script->SetAwardThreshold(awards[i].threshold, awards[i].award);
    }
    g_Script->EndMission(2);
}

void LevelMissionFailed()
{
    g_Script->EndMission(1);
}

// State 4, a line that is over but not yet collected, still counts as busy.
int32_t ExchangeBusy(const SpeechExchange& exchange)
{
    return exchange.state != 0;
}

void ResetExchange(SpeechExchange& exchange)
{
    exchange.state = 0;
    exchange.speaker = HLOID_NONE;
    exchange.pause = 0;
    exchange.startTime = 0;
    exchange.line = SPEECH_IDLE_LINE;
}

void StartExchange(SpeechExchange& exchange, HLOID speaker, int32_t line, int32_t pause,
                   ScriptSoundBank* bank)
{
    StartExchange3D(exchange, speaker, line, 0, pause, bank);
}

void StartExchange3D(SpeechExchange& exchange, HLOID speaker, int32_t line, int32_t in3D, int32_t pause,
                     ScriptSoundBank* bank)
{
    constexpr float SPEECH_3D_RANGE = 4000.0f;
    // Only exactly 1 asks for 3D speech; a range of 0 selects plain UnitSay.
    StartExchangeInRange(exchange, speaker, line, in3D == 1 ? SPEECH_3D_RANGE : 0.0f, pause, bank);
}

void StartExchangeInRange(SpeechExchange& exchange, HLOID speaker, int32_t line, float range, int32_t pause,
                          ScriptSoundBank* bank)
{
    // A speaker who is already talking leaves the exchange untouched, and the caller is not told.
    // Otherwise the exchange is overwritten, even if it was still busy with another speaker.
    if (g_Script->UnitIsSpeaking(speaker) == 1)
        return;
    if (range > 0.0f)
        g_Script->UnitSay3D(speaker, line, bank, range, nullptr);
    else
        g_Script->UnitSay(speaker, line, bank, nullptr);
    exchange.speaker = speaker;
    exchange.line = line;
    exchange.pause = pause;
    exchange.startTime = g_Script->GetGameTime();
    exchange.state = 1;
}

// Moves the exchange on by at most one state a call, so it has to be called regularly. State 1
// waits for the voice to start, 2 for it to end, 3 for the pause to run out, and 4 for
// ExchangeFinished to collect the line.
void ExchangeStep(SpeechExchange& exchange, ScriptSoundBank* bank)
{
    if (s_exchangeRestart == 1)
    {
        // Copied first, because ResetExchange wipes the speaker and line that the new start needs.
        SpeechExchange kept = exchange;
        ResetExchange(exchange);
        StartExchange(exchange, kept.speaker, kept.line, kept.pause, bank);
        s_exchangeRestart = 0;
    }
    int32_t now = g_Script->GetGameTime();
    switch (exchange.state)
    {
    case 1:
        if (g_Script->UnitIsSpeaking(exchange.speaker))
            exchange.state = 2;
        else if (now - exchange.startTime > EXCHANGE_SPEAK_TIMEOUT)
            exchange.state = 4;
        break;
    case 2:
        if (!g_Script->UnitIsSpeaking(exchange.speaker))
        {
            if (exchange.pause == 0)
                exchange.state = 4;
            else
            {
                // From here on pause holds the clock time at which the pause ends, no longer its
                // length: 500 at time 8000 becomes 8500.
                exchange.pause = now + exchange.pause;
                exchange.state = 3;
            }
        }
        // Tested after the change above, so a line that ends past the limit goes straight to state
        // 4 and skips its pause.
        if (now - exchange.startTime > EXCHANGE_LINE_TIMEOUT)
            exchange.state = 4;
        break;
    case 3:
        if (now >= exchange.pause)
        {
            exchange.pause = 0;
            exchange.state = 4;
        }
        break;
    case 4:
        // Frees an exchange whose end nobody collected, which would otherwise stay busy.
        if (now - exchange.startTime > EXCHANGE_DROP_TIMEOUT)
            ResetExchange(exchange);
        break;
    default:
        break;
    }
}

int32_t ExchangeFinished(SpeechExchange& exchange, int32_t line)
{
    // The reset makes this answer 1 once for each finished line; a caller asking about another
    // line leaves the exchange as it is.
    if (exchange.line != line || exchange.state != 4)
        return 0;
    ResetExchange(exchange);
    return 1;
}

void ExchangeRequestRestart()
{
    s_exchangeRestart = 1;
}

int32_t Now()
{
    return g_Script->GetGameTime();
}

bool Alive(HLOID unit)
{
    return g_Script->UnitGetHealth(unit) > 0.0f;
}

void Listen(std::initializer_list<HLOID> units, int32_t ignore)
{
    for (HLOID unit : units)
        g_Script->UnitIgnoreDistractions(unit, ignore);
}

void RouteToWaypoint(HLOID unit, int32_t waypoint)
{
    float point[3];
    g_Script->GetWaypointPosition(point, waypoint);
    g_Script->GruntRouteToPoint(unit, point[0], point[1], point[2]);
}

void SetRouteLink(bool on, int32_t a, int32_t b)
{
    if (on)
        g_Script->LinkRouteNodes(a, b, 1);
    else
        g_Script->UnlinkRouteNodes(a, b, 1);
}

int32_t AnswerQuery(int32_t code, int32_t* args, int32_t value)
{
    switch (code)
    {
// The answer is written through the block type belonging to each code, so a code must be paired
// with its own block. The result 1 says that an answer was written.
#define LEVEL_QUERY_ANSWER(code, Block)                                                                      \
    case code:                                                                                               \
        reinterpret_cast<Block*>(args)->answer = value;                                                      \
        return 1;
        LEVEL_QUERY_ANSWER(EVENT_QUERY_DESIGNATE, EventQueryDesignateArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_EMBARK, EventQueryEmbarkArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_DISEMBARK, EventQueryDisembarkArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_SCRIPT_ACTION, EventQueryScriptActionArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_PLACE_CHARGE, EventQueryPlaceChargeArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_DROP_ITEM, EventQueryDropItemArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_PICKUP, EventQueryPickupArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_VEHICLE_MENU, EventQueryVehicleMenuArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_SWITCH_SOLDIER, EventQuerySwitchSoldierArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_RADIO_COUNT, EventQueryRadioCountArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_SELECT_ITEM, EventQuerySelectItemArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_SIGHTED_TARGET, EventQuerySightedTargetArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_FIRE, EventQueryFireArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_FIRE_MODE, EventQueryFireModeArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_LADDER, EventQueryLadderArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_ORDERS, EventQueryOrdersArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_FORCE_SPAWN_POINT, EventQueryForceSpawnPointArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_INVENTORY_MENU, EventQueryInventoryMenuArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_RADIO, EventQueryRadioArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_DESIGNATOR, EventQueryDesignatorArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_NIGHT_VISION, EventQueryNightVisionArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_ORDERS_ENABLED, EventQueryOrdersEnabledArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_CREW_ANIMATIONS, EventQueryCrewAnimationsArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_USE, EventQueryUseArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_SHOW_PANEL, EventQueryShowPanelArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_CULL_UNIT, EventQueryCullUnitArgs)
        LEVEL_QUERY_ANSWER(EVENT_QUERY_DAMAGE_FLASH, EventQueryDamageFlashArgs)
#undef LEVEL_QUERY_ANSWER
    default:
        // Other codes leave args untouched, and the caller can go on to handle them itself.
        return 0;
    }
}

void DebugPrintSwitchChange(const int32_t* args)
{
    if (!g_Script->AreDebugKeysActive())
        return;
    const auto* change = reinterpret_cast<const EventSwitchChangedArgs*>(args);
    // The casts give the variable arguments the types that %d and %f expect.
    g_Script->DebugPrint("switch %d changed to %f", int(change->key), double(change->one));
}

void ActivateRunner(HLOID unit)
{
    g_Script->UnitActivate(unit);
    g_Script->UnitIgnoreDistractions(unit, 1);
    g_Script->GruntModeRun(unit);
    g_Script->UnitSetStateFlag10(unit, 1);
}

// Dead units are passed over, and one living unit outside the region settles the answer as 0. With
// three units, one dead and two inside, it is 1; with all dead or an empty list it is 0, so a lost
// group never counts as having arrived.
int32_t LivingUnitsAllInRegion(std::initializer_list<HLOID> units, int32_t region)
{
    int32_t living = 0;
    for (HLOID unit : units)
    {
        if (g_Script->UnitIsDead(unit))
            continue;
        if (!g_Script->UnitIsInRegion(unit, region))
            return 0;
        ++living;
    }
    return living > 0 ? 1 : 0;
}
