/*
 * Drives a recording script function table through its function pointers. Calls are stored in
 * order with their slot number and typed arguments, while the value returned is whatever the test
 * set for that slot beforehand, or 0. A hook on a slot runs inside the call and may use the table
 * again. Each test builds its own table, so nothing carries over.
 */
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

TEST(RecordingScriptTable, RecordsCallsInOrderWithTheirArguments)
{
    CRecordingScriptTable fake;
    const ScriptFunctionTable* t = fake.Table();
    const float corner[3] = {1.0f, 2.0f, 3.0f};
    t->LoadAnimSlot("SCRIPTED_ANIM_1", "Wave.prs");
    t->UnitIsNearUnit(4, 9, 250.5f);
    t->SetMapWorldBounds(corner, corner);
    t->GruntRouteToPoint(4, 10.0f, 20.0f, 30.0f);
    t->debugTextPrintf("unit %d at %.1f", 4, 2.5);
    t->ReturnOne281();

    ASSERT_EQ(fake.Slots(), (std::vector<int32_t>{1, 97, 31, 90, 375, 281}));
    EXPECT_EQ(fake.calls[0].Text(0), "SCRIPTED_ANIM_1");
    EXPECT_EQ(fake.calls[0].Text(1), "Wave.prs");
    EXPECT_EQ(fake.calls[1].Int(1), 9);
    EXPECT_EQ(fake.calls[1].args[2].kind, ScriptArg::FLOAT);
    EXPECT_FLOAT_EQ(float(fake.calls[1].Float(2)), 250.5f);
    // Pointers are kept as addresses, so this compares identity, not the three floats.
    EXPECT_EQ(fake.calls[2].Pointer(0), corner);
    EXPECT_FLOAT_EQ(float(fake.calls[3].Float(3)), 30.0f);
    // The variadic call is stored with its text already formatted, as argument 1.
    EXPECT_EQ(fake.calls[4].Text(1), "unit 4 at 2.5");
    EXPECT_EQ(fake.calls[5].args.size(), 0u);
}

TEST(RecordingScriptTable, AnswersAsScriptedPerSlot)
{
    CRecordingScriptTable fake;
    const ScriptFunctionTable* t = fake.Table();
    EXPECT_EQ(t->UnitIsActive(3), 0) << "unscripted slots answer 0";

    int bank = 0;
    fake.SetAnswer(61, 1);
    fake.SetAnswerFloat(316, 4.75);
    fake.SetAnswerPointer(13, &bank);
    fake.SetAnswerVector(74, ScriptVector3{1.0f, 2.0f, 3.0f});
    // The cast makes the shift 64 bits wide; an answer cut to 32 bits would come back as 7.
    fake.SetAnswer(453, int64_t(1) << 32 | 7);
    EXPECT_EQ(t->UnitIsActive(3), 1);
    EXPECT_FLOAT_EQ(t->GetSideAverageExperience(0), 4.75f);
    EXPECT_EQ(static_cast<void*>(t->LoadSoundBank("x.sbk")), &bank);
    EXPECT_FLOAT_EQ(t->UnitGetPosition(2).z, 3.0f);
    EXPECT_EQ(t->FindActiveTimedEvent(), int64_t(1) << 32 | 7);

    EXPECT_EQ(t->CheckScriptVersion(1, 7, LEVEL_SCRIPT_TABLE_BYTES), 1);
    // No answer is set for this slot: the table size passed in decides between 1 and 0.
    EXPECT_EQ(t->CheckScriptVersion(1, 7, 2544), 0);
}

TEST(RecordingScriptTable, AHookMayCallBackIntoTheTable)
{
    CRecordingScriptTable fake;
    const ScriptFunctionTable* t = fake.Table();
    // Enabling a spawn point raises its event before the call returns; here
    // the "event" is a further recorded call made from inside the first.
    fake.SetHook(270, [t](const ScriptCall& call) { t->AddScore(int32_t(call.Int(0)) * 10); });
    fake.SetAnswer(270, 1);
    EXPECT_EQ(t->EnableSpawnPoint(3), 1);
    // The outer call is recorded before its hook runs, so 270 precedes 359, whose argument is 3 *
    // 10.
    ASSERT_EQ(fake.Slots(), (std::vector<int32_t>{270, 359}));
    EXPECT_EQ(fake.calls[1].Int(0), 30);
}
