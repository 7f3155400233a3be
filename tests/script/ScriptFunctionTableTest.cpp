#include "script/ScriptFunctionTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const void* EntryAt(const ScriptFunctionTable& table, int32_t slot)
{
    const void* entry = nullptr;
    std::memcpy(&entry, reinterpret_cast<const char*>(&table) + size_t(slot) * sizeof(void*), sizeof(entry));
    return entry;
}
} // namespace

TEST(ScriptFunctionTable, SlotsSitAtTheirNumbersWithTheirNames)
{
    EXPECT_EQ(sizeof(ScriptFunctionTable), 636u * 8u);
    EXPECT_EQ(LEVEL_SCRIPT_TABLE_BYTES, 5088);
    for (int32_t n = 0; n < LEVEL_SCRIPT_SLOT_COUNT; ++n)
    {
        EXPECT_EQ(g_ScriptSlotInfo[n].number, n);
        EXPECT_NE(EntryAt(g_ScriptFunctionTable, n), nullptr) << "slot " << n;
    }
    struct
    {
        int32_t slot;
        const char* name;
    } const cases[] = {
        {0, "CheckScriptVersion"},    {1, "LoadAnimSlot"},
        {13, "LoadSoundBank"},        {23, "StopSoundStream2"},
        {28, "LoadEnvironment"},      {73, "GetUnitPointer2"},
        {90, "GruntRouteToPoint"},    {162, "NoOp162"},
        {238, "PlayBankSoundAt"},     {242, "DebugPrint"},
        {306, "GetPlayerSide"},       {349, "goToScreen"},
        {375, "debugTextPrintf"},     {453, "FindActiveTimedEvent"},
        {464, "ShowMessage"},         {547, "ShowBriefingScreen"},
        {561, "SetSoundMute2"},       {609, "IsLevelStartMoviePending"},
        {615, "StopEMovie"},          {629, "LoadKeyFrameAnimTable"},
        {635, "VehicleDynamicsCall"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(g_ScriptSlotInfo[c.slot].name, c.name) << "slot " << c.slot;

    EXPECT_EQ(offsetof(ScriptFunctionTable, GetPlayerSide), 306u * sizeof(void*));
    EXPECT_EQ(offsetof(ScriptFunctionTable, VehicleDynamicsCall), 635u * sizeof(void*));
}

TEST(ScriptFunctionTable, SharedAndDoNothingSlotsKeepTheirResults)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    EXPECT_EQ(t.StopSoundStream, t.StopSoundStream2);
    EXPECT_EQ(t.GetUnitPointer, t.GetUnitPointer2);
    EXPECT_EQ(t.SetSoundMute, t.SetSoundMute2);

    EXPECT_EQ(t.RegisterSpeechFile("T01.psf", 3), 0);
    EXPECT_EQ(t.ReturnOne281(), 1);
    EXPECT_EQ(t.ReturnOne281(5, 6.0), 1);
    EXPECT_EQ(t.ReturnZero282(7), 0);
    EXPECT_EQ(t.NoOp404(), 0);
    EXPECT_EQ(t.NoOp581(), 0);
    EXPECT_EQ(t.ReturnOne599(3), 1);
    t.SetSpeechSection(0);
    t.DebugPrint("value %d %f\n", 3, 2.5);
    t.NoOp162(1, 2, 3);
    t.NoOp508("Released Tank!\n"); // one script hands it a debug text

    const int32_t doNothing[] = {26,  162, 163, 242, 405, 449, 466, 467, 468,
                                 469, 508, 528, 546, 580, 592, 594, 596};
    for (int32_t slot : doNothing)
        EXPECT_EQ(g_ScriptSlotInfo[slot].kind, SCRIPT_SLOT_EMPTY) << slot;
    for (int32_t slot : {281, 599})
        EXPECT_EQ(g_ScriptSlotInfo[slot].kind, SCRIPT_SLOT_RETURNS_ONE) << slot;
    for (int32_t slot : {25, 282, 404, 581})
        EXPECT_EQ(g_ScriptSlotInfo[slot].kind, SCRIPT_SLOT_RETURNS_ZERO) << slot;
}

TEST(ScriptFunctionTable, SlotsWithoutABodyAnswerNeutrallyAndAreListed)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    EXPECT_EQ(g_ScriptSlotInfo[61].kind, SCRIPT_SLOT_PENDING);
    EXPECT_EQ(t.UnitIsActive(5), 0);
    EXPECT_EQ(t.GetUnitPointer(5), nullptr);
    ScriptVector3 position = t.UnitGetPosition(5);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(t.FindActiveTimedEvent(), 0);
    EXPECT_EQ(t.GetControlKeyName(3), nullptr);
    t.ShowMessage(1234, 5, 6.0);
    t.GruntRouteToPoint(4, 1.0f, 2.0f, 3.0f);

    int32_t pending = CountPendingScriptSlots();
    EXPECT_GT(pending, 500);
    EXPECT_LT(pending, LEVEL_SCRIPT_SLOT_COUNT);
}

TEST(ScriptFunctionTable, VersionCheckAcceptsOnlyThisTable)
{
    ResetScriptVersionCheck();
    EXPECT_EQ(ScriptVersionChecked(), 0);
    EXPECT_EQ(ScriptVersionAccepted(), 0);

    EXPECT_EQ(g_ScriptFunctionTable.CheckScriptVersion(1, 7, LEVEL_SCRIPT_TABLE_BYTES), 1);
    EXPECT_EQ(ScriptVersionChecked(), 1);
    EXPECT_EQ(ScriptVersionAccepted(), 1);

    struct
    {
        int32_t major, minor, bytes;
    } const wrong[] = {{1, 7, 2544}, {1, 6, 5088}, {2, 7, 5088}, {0, 0, 0}};
    for (const auto& w : wrong)
    {
        ResetScriptVersionCheck();
        EXPECT_EQ(g_ScriptFunctionTable.CheckScriptVersion(w.major, w.minor, w.bytes), 0);
        EXPECT_EQ(ScriptVersionAccepted(), 0);
    }
    ResetScriptVersionCheck();
    g_ScriptFunctionTable.CheckScriptVersion(1, 7, 2544);
    EXPECT_EQ(
        std::string(ScriptVersionMessage()),
        "Level script is out of date and needs re-building : game version 1.7:5088, script version 1.7:2544");
}

TEST(LevelEventCodes, CodesKeepTheirNumbers)
{
    struct
    {
        int32_t code;
        int32_t expected;
    } const cases[] = {
        {EVENT_UNIT_KILLED, 0},
        {EVENT_DEAD_UNIT_REMOVED, 1},
        {EVENT_ITEM_DROPPED, 2},
        {EVENT_ITEM_PICKED_UP, 3},
        {EVENT_UNIT_ALARMED, 4},
        {EVENT_OBJECT_DESTROYED, 5},
        {EVENT_VEHICLE_DESTROYED, 6},
        {EVENT_FEATURE_DESTROYED, 7},
        {EVENT_UNIT_REACHED_WAYPOINT, 8},
        {EVENT_UNIT_WAYPOINTS_ENDED, 9},
        {EVENT_UNIT_ARRIVED, 10},
        {EVENT_UNIT_HEALED, 11},
        {EVENT_UNIT_DAMAGED, 12},
        {EVENT_SWITCH_CHANGED, 13},
        {EVENT_RADIO_USED, 14},
        {EVENT_QUERY_DESIGNATE, 15},
        {EVENT_SPAWN_POINT_SPAWNED, 16},
        {EVENT_MISSION_COMPLETE, 17},
        {EVENT_MISSION_FAILED, 18},
        {EVENT_CUTSCENE_ENDED, 19},
        {EVENT_SCRIPT_ACTION, 20},
        {EVENT_DOOR_STATE, 21},
        {EVENT_TIMED, 22},
        {EVENT_CHARGE_PLACED, 23},
        {EVENT_EXPLOSIVE_DETONATED, 24},
        {EVENT_OBJECT_HIT, 25},
        {EVENT_QUERY_EMBARK, 26},
        {EVENT_QUERY_DISEMBARK, 27},
        {EVENT_UNIT_EMBARKED, 28},
        {EVENT_UNIT_DISEMBARKED, 29},
        {EVENT_UNIT_CHANGED_SEAT, 30},
        {EVENT_ANTITANK_DISCARDED, 31},
        {EVENT_VEHICLE_HIT, 32},
        {EVENT_OBJECTIVES_SCREEN, 33},
        {EVENT_QUERY_SCRIPT_ACTION, 35},
        {EVENT_QUERY_PLACE_CHARGE, 36},
        {EVENT_QUERY_DROP_ITEM, 37},
        {EVENT_QUERY_PICKUP, 38},
        {EVENT_QUERY_VEHICLE_MENU, 39},
        {EVENT_QUERY_SWITCH_SOLDIER, 40},
        {EVENT_QUERY_RADIO_COUNT, 41},
        {EVENT_QUERY_SELECT_ITEM, 46},
        {EVENT_THREAT_TRACKED, 47},
        {EVENT_PLAY_STARTED, 50},
        {EVENT_WEAPON_FIRED, 51},
        {EVENT_TARGET_CYCLED_UP, 53},
        {EVENT_TARGET_CYCLED_DOWN, 54},
        {EVENT_FIRE_MODE_CHANGED, 55},
        {EVENT_ZOOM_CHANGED, 56},
        {EVENT_CHARGE_DETONATED, 57},
        {EVENT_QUERY_SIGHTED_TARGET, 58},
        {EVENT_QUERY_FIRE, 59},
        {EVENT_QUERY_FIRE_MODE, 60},
        {EVENT_QUERY_LADDER, 61},
        {EVENT_QUERY_ORDERS, 62},
        {EVENT_QUERY_FORCE_SPAWN_POINT, 63},
        {EVENT_USE_ITEM_EQUIPPED, 64},
        {EVENT_QUERY_INVENTORY_MENU, 66},
        {EVENT_UNIT_LANDED, 67},
        {EVENT_QUERY_RADIO, 68},
        {EVENT_QUERY_DESIGNATOR, 69},
        {EVENT_GAME_LOADED, 71},
        {EVENT_QUERY_TRAINING, 72},
        {EVENT_AREA_ACTIVATED, 73},
        {EVENT_AREA_DEACTIVATED, 74},
        {EVENT_SPAWNED_UNIT, 75},
        {EVENT_SPAWN_POINT_ENABLED, 76},
        {EVENT_SPAWN_POINT_DISABLED, 77},
        {EVENT_SPAWN_POINT_EXHAUSTED, 78},
        {EVENT_OBJECTIVE_COMPLETED, 79},
        {EVENT_QUERY_DEFUSE, 80},
        {EVENT_DEFUSE_STARTED, 81},
        {EVENT_QUERY_DEFUSE_DONE, 82},
        {EVENT_DEFUSE_ENDED, 83},
        {EVENT_QUERY_DEFUSE_PROGRESS, 84},
        {EVENT_UNIT_ALERTED, 85},
        {EVENT_QUERY_NIGHT_VISION, 86},
        {EVENT_SMOKE_LANDED, 87},
        {EVENT_QUERY_ORDERS_ENABLED, 88},
        {EVENT_QUERY_CREW_ANIMATIONS, 90},
        {EVENT_QUERY_SPOT_LINE, 91},
        {EVENT_QUERY_KILL_LINE, 92},
        {EVENT_USE_POSITION, 93},
        {EVENT_QUERY_USE, 94},
        {EVENT_QUERY_SHOW_PANEL, 95},
        {EVENT_QUERY_CULL_UNIT, 96},
        {EVENT_QUERY_DAMAGE_FLASH, 97},
        {EVENT_QUERY_COUNT_KILL, 98},
        {EVENT_QUERY_DESTRUCTION, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, c.expected);
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), 89u);
}

TEST(LevelEventCodes, BlocksKeepTheWordOrderOfTheSenders)
{
    // The answer word sits where the sender pre-fills it.
    EXPECT_EQ(offsetof(EventObjectDestroyedArgs, answer), 8u);
    EXPECT_EQ(offsetof(EventQueryDesignateArgs, answer), 0u);
    EXPECT_EQ(offsetof(EventQueryEmbarkArgs, answer), 8u);
    EXPECT_EQ(offsetof(EventQuerySelectItemArgs, answer), 12u);
    EXPECT_EQ(offsetof(EventQueryDefuseArgs, answer), 0u);
    EXPECT_EQ(offsetof(EventQueryDefuseProgressArgs, answer), 4u);
    EXPECT_EQ(offsetof(EventQueryCrewAnimationsArgs, answer), 0u);
    EXPECT_EQ(offsetof(EventQueryNightVisionArgs, answer), 8u);
    EXPECT_EQ(offsetof(EventRadioUsedArgs, x), 12u);
    // Pointers travel in pointer-sized words.
    EXPECT_EQ(sizeof(EventChargePlacedArgs::position), sizeof(void*));
    EXPECT_EQ(sizeof(EventTimedArgs), 3 * sizeof(void*));
    EXPECT_EQ(sizeof(TimedCallbackRecord::userWords[0]), sizeof(void*));
    EXPECT_EQ(EVENT_SPOT_LINES & 0xFFFF, 1460);
    EXPECT_EQ(EVENT_SPOT_LINES >> 16, 3090);
}
