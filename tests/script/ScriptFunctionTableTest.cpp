/*
 * Checks the table of function pointers that level scripts call by slot: position, name and entry
 * of the slots, then the answers of chosen entries called through it. The version check leaves its
 * outcome in shared state, so the test resets that state before each attempt it judges. The last
 * test fixes offsets and sizes in the event argument blocks, where a moved word would be read as
 * another value.
 */
#include "script/ScriptFunctionTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Views the table as a row of pointer-sized words, so one loop can reach members of different
// function types. The slot is not checked and must lie in 0 to LEVEL_SCRIPT_SLOT_COUNT - 1; slot
// 306 starts at byte 2448 with 8-byte pointers.
const void* EntryAt(const ScriptFunctionTable& table, int32_t slot)
{
    const void* entry = nullptr;
    std::memcpy(&entry, reinterpret_cast<const char*>(&table) + size_t(slot) * sizeof(void*), sizeof(entry));
    return entry;
}
} // namespace

TEST(ScriptFunctionTable, SlotsSitAtTheirNumbersWithTheirNames)
{
    // Holds for 8-byte pointers only: 636 slots give 5088 bytes, while 4-byte pointers would give
    // 2544, the size the version test expects to be refused.
    EXPECT_EQ(sizeof(ScriptFunctionTable), 636u * 8u);
    EXPECT_EQ(LEVEL_SCRIPT_TABLE_BYTES, 5088);
    for (int32_t n = 0; n < LEVEL_SCRIPT_SLOT_COUNT; ++n)
    {
        // The rows are found by index, so a row added or dropped in the middle shows up as a
        // number that no longer equals its place.
        EXPECT_EQ(g_ScriptSlotInfo[n].number, n);
        EXPECT_NE(EntryAt(g_ScriptFunctionTable, n), nullptr) << "slot " << n;
    }
    // Samples from the first slot to the last; a shift between two of them is caught at the next
    // one.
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

    // Ties the member itself to its slot, apart from the name list, which could be right while the
    // struct is out of order.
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
    // Called with no arguments and with an int and a double: the answer must not depend on what a
    // script passes.
    EXPECT_EQ(t.ReturnOne281(), 1);
    EXPECT_EQ(t.ReturnOne281(5, 6.0), 1);
    EXPECT_EQ(t.ReturnZero282(7), 0);
    EXPECT_EQ(t.NoOp404(), 0);
    EXPECT_EQ(t.NoOp581(), 0);
    EXPECT_EQ(t.ReturnOne599(3), 1);
    // These calls have no answer to compare; they show that the slots take such arguments and
    // return.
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
    EXPECT_EQ(t.FindEMovie("Intro"), nullptr);
    EXPECT_EQ(t.UnitIsActive(5), 0);
    EXPECT_EQ(t.GetUnitPointer(5), nullptr);
    // The vector comes back by value, so the neutral answer is a zeroed struct and not a null
    // pointer.
    ScriptVector3 position = t.UnitGetPosition(5);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(t.FindActiveTimedEvent(), 0);
    EXPECT_EQ(t.FindEMovie("Intro"), nullptr);
    t.ShowMessage(1234, 5, 6.0);
    t.GruntRouteToPoint(4, 1.0f, 2.0f, 3.0f);

    // Only an upper bound, so giving another slot a body does not break the test.
    int32_t pending = CountPendingScriptSlots();
    EXPECT_LT(pending, LEVEL_SCRIPT_SLOT_COUNT);
}

TEST(ScriptFunctionTable, VersionCheckAcceptsOnlyThisTable)
{
    // The outcome outlives a single test, so the starting values hold only after a reset.
    ResetScriptVersionCheck();
    EXPECT_EQ(ScriptVersionChecked(), 0);
    EXPECT_EQ(ScriptVersionAccepted(), 0);

    EXPECT_EQ(g_ScriptFunctionTable.CheckScriptVersion(1, 7, LEVEL_SCRIPT_TABLE_BYTES), 1);
    EXPECT_EQ(ScriptVersionChecked(), 1);
    EXPECT_EQ(ScriptVersionAccepted(), 1);

    // The first three rows each change one part of the accepted 1, 7, 5088, so every part is shown
    // to matter; the last shows that zeros are no wildcard.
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
    // The text is compared whole: it names the game's version and table size first, then the
    // numbers the script passed.
    EXPECT_EQ(
        std::string(ScriptVersionMessage()),
        "Level script is out of date and needs re-building : game version 1.7:5088, script version 1.7:2544");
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
    // Three pointer-sized words, 24 bytes with 8-byte pointers.
    EXPECT_EQ(sizeof(EventTimedArgs), 3 * sizeof(void*));
    EXPECT_EQ(sizeof(TimedCallbackRecord::userWords[0]), sizeof(void*));
    // The code packs two numbers into one value, 3090 in the upper bits and 1460 in the low 16:
    // 3090 * 65536 + 1460 = 202507700.
    EXPECT_EQ(EVENT_SPOT_LINES & 0xFFFF, 1460);
    EXPECT_EQ(EVENT_SPOT_LINES >> 16, 3090);
}
