// The shared library frame, exercised through the test mission plug-in with
// the recording table standing in for the game.

#include "platform/module/Module.h"
#include "support/files/CheckoutPaths.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Loads a test mission library, hands its set-up function a recording table and drives the
// callbacks it returns, checking which numbered slots get called, in what order and with what
// arguments. Tests bind first, then run frames or raise events, usually clearing the record in
// between so that the checks cover just the last step. Answers and hooks set on the table outlast
// that clearing. The library keeps its state in statics, so some tests release and reload it to
// start from nothing, after which the set-up function and callbacks must be fetched again.
class LevelFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder must be set before the load, which gives a bare file name.
        SetPluginFolder((BinaryDir() + "/tests/plugins").c_str());
        module = LoadLibraryA("TestLevel.dll");
        ASSERT_NE(module, nullptr) << ModuleLastError();
        setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
        ASSERT_NE(setup, nullptr);
    }
    void TearDown() override
    {
        // Clean-up also runs after a failed set-up, when there may be no library to release.
        if (module)
            FreeLibrary(module);
    }

    // Can be called repeatedly on one loaded library. The check is a non-fatal one because a fatal
    // assertion cannot be used in a function that returns a value.
    LevelCallbacks* Bind()
    {
        LevelCallbacks* callbacks = setup(fake.Table());
        EXPECT_NE(callbacks, nullptr);
        return callbacks;
    }

    // Raises an event the way the game's senders do, through the callback.
    int32_t Raise(LevelCallbacks* callbacks, int32_t code, int32_t* block)
    {
        // The result is 1 when the script handled the event and 0 when it left it alone. An
        // answer, if there is one, comes back in the block.
        return callbacks->LevelEvent(code, block);
    }

    CRecordingScriptTable fake;
    // Tests that reload the library store the new handle here, so the clean-up releases the one
    // loaded last.
    ModuleHandle module = nullptr;
    LevelSetupFunction setup = nullptr;
};

// Takes a slot out of a recorded list so that the rest can be compared in order. It works on its
// own copy.
std::vector<int32_t> Without(std::vector<int32_t> slots, int32_t slot)
{
    slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
    return slots;
}
} // namespace

TEST_F(LevelFrame, SetupChecksTheVersionKeepsTheSideAndRunsInit)
{
    fake.SetAnswer(306, 0x102); // only the low byte is the side
    LevelCallbacks* callbacks = Bind();
    ASSERT_NE(callbacks, nullptr);

    // The whole list is compared, so an extra, lost or reordered call fails. The version check in
    // slot 0 has to come first, because a refused library must call nothing else.
    const std::vector<int32_t> expected = {0, 306, 4, 1, 13, 356, 357, 362, 32, 28, 31, 307, 398};
    EXPECT_EQ(fake.Slots(), expected);
    const ScriptCall* version = fake.Find(0);
    EXPECT_EQ(version->Int(0), 1);
    EXPECT_EQ(version->Int(1), 7);
    EXPECT_EQ(version->Int(2), LEVEL_SCRIPT_TABLE_BYTES);
    EXPECT_EQ(fake.Find(356)->Int(0), 5);
    EXPECT_EQ(fake.Find(1)->Text(0), "SCRIPTED_ANIM_1");
    EXPECT_EQ(callbacks->LevelStateSize(), 44);
}

TEST_F(LevelFrame, FirstFramePlaysTheCueAndRunsTheStartOnce)
{
    LevelCallbacks* callbacks = Bind();
    // With the hard answer set, 3.5 - 1 = 2.5, and the fraction is dropped to give the 2 expected
    // below.
    fake.SetAnswerFloat(316, 3.5); // squad average experience
    fake.SetAnswer(285, 0);
    fake.SetAnswer(286, 1); // hard: enemy level = 3.5 - 1
    fake.Clear();
    callbacks->LevelUpdate();

    std::vector<int32_t> slots = fake.Slots();
    ASSERT_GE(slots.size(), 6u);
    EXPECT_EQ(slots[0], 24);
    EXPECT_EQ(fake.Find(24)->Int(0), 23);
    EXPECT_EQ(fake.Count(168), 1u);
    EXPECT_EQ(fake.Find(319)->Int(0), 1);
    EXPECT_EQ(fake.Find(319)->Int(1), 2);
    EXPECT_EQ(fake.Count(83), 1u) << "world set-up on the first frame";

    // A second frame must repeat neither the cue, the one-time start nor the world set-up.
    fake.Clear();
    callbacks->LevelUpdate();
    EXPECT_EQ(fake.Count(24), 0u);
    EXPECT_EQ(fake.Count(168), 0u);
    EXPECT_EQ(fake.Count(83), 0u);
}

TEST_F(LevelFrame, EnemyExperienceFollowsDifficulty)
{
    // An average of 5.5 gives 2 on easy, 3 with no flag set and 4 on hard or hardest. Fractions
    // are dropped, and 2.5 on easy would fall below 0.
    struct
    {
        int32_t easy, hard, hardest;
        double average;
        int32_t expected;
    } const cases[] = {
        {1, 0, 0, 2.5, 0}, // below 0 becomes 0
        {1, 0, 0, 5.5, 2}, {0, 1, 0, 5.5, 4}, {0, 0, 1, 5.5, 4}, {0, 0, 0, 5.5, 3},
    };
    for (const auto& c : cases)
    {
        // The level is set in the one-time start on the first frame, so each case loads the
        // library anew to get a first frame again. The old set-up pointer dies with the released
        // library.
        FreeLibrary(module);
        module = LoadLibraryA("TestLevel.dll");
        setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
        LevelCallbacks* callbacks = Bind();
        fake.SetAnswer(285, c.easy);
        fake.SetAnswer(286, c.hard);
        fake.SetAnswer(287, c.hardest);
        fake.SetAnswerFloat(316, c.average);
        fake.Clear();
        callbacks->LevelUpdate();
        ASSERT_NE(fake.Find(319), nullptr);
        EXPECT_EQ(fake.Find(319)->Int(1), c.expected) << c.average << " easy " << c.easy;
    }
}

TEST_F(LevelFrame, EventsAnswerThroughTheBlockOrTheResult)
{
    LevelCallbacks* callbacks = Bind();
    fake.Clear();

    EXPECT_EQ(Raise(callbacks, EVENT_MISSION_COMPLETE, nullptr), 1);
    EXPECT_EQ(fake.Slots(), (std::vector<int32_t>{360, 361, 361, 355}));
    // Calls are picked by position here because slot 361 is called twice and the second one is
    // meant.
    EXPECT_EQ(fake.calls[0].Int(0), 60);
    EXPECT_EQ(fake.calls[2].Int(0), 25);
    EXPECT_EQ(fake.calls[3].Int(0), 2);

    fake.Clear();
    EXPECT_EQ(Raise(callbacks, EVENT_MISSION_FAILED, nullptr), 1);
    EXPECT_EQ(fake.Find(355)->Int(0), 1);

    // No word of this block starts at 0, so an answer of 0 must have been written by the script.
    EventQueryEmbarkArgs embark = {4, 99, 1};
    EXPECT_EQ(Raise(callbacks, EVENT_QUERY_EMBARK, reinterpret_cast<int32_t*>(&embark)), 1);
    EXPECT_EQ(embark.answer, 0);

    // An unlisted code leaves the pre-filled answer standing.
    EventQueryOrdersArgs orders = {4, EVENT_ORDERS_ALL};
    EXPECT_EQ(Raise(callbacks, EVENT_QUERY_ORDERS, reinterpret_cast<int32_t*>(&orders)), 0);
    EXPECT_EQ(orders.answer, 255);
    EventQueryCullUnitArgs cull = {4, 1};
    EXPECT_EQ(Raise(callbacks, EVENT_QUERY_CULL_UNIT, reinterpret_cast<int32_t*>(&cull)), 0);
    EXPECT_EQ(cull.answer, 1);
    EXPECT_EQ(Raise(callbacks, EVENT_QUERY_TRAINING, nullptr), 0);

    // A block carrying a pointer is read through full-width words.
    const float position[3] = {120.0f, 0.0f, 0.0f};
    EventChargePlacedArgs charge = {position, 7, 1};
    fake.Clear();
    EXPECT_EQ(Raise(callbacks, EVENT_CHARGE_PLACED, reinterpret_cast<int32_t*>(&charge)), 1);
    // 127 is the position's 120 plus the 7 that follows the pointer, so both were read from the
    // right places in the block.
    EXPECT_EQ(fake.Find(359)->Int(0), 127);
}

TEST_F(LevelFrame, AnEventRaisedInsideASlotCallReachesTheScript)
{
    LevelCallbacks* callbacks = Bind();
    // The game's EnableSpawnPoint tells the script before returning.
    fake.SetHook(270,
                 [callbacks](const ScriptCall& call)
                 {
                     // The event arrives while the library is still inside its own frame call, so
                     // the script must cope with being entered again. The block lives just for the
                     // length of this call.
                     EventSpawnPointArgs block = {int32_t(call.Int(0))};
                     callbacks->LevelEvent(EVENT_SPAWN_POINT_ENABLED, reinterpret_cast<int32_t*>(&block));
                 });
    fake.Clear();
    callbacks->LevelUpdate();
    const ScriptCall* score = fake.Find(359);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->Int(0), 3) << "the frame logic saw the event's effect after its own call";
}

TEST_F(LevelFrame, StateTravelsThroughTheFixedSaveSlot)
{
    LevelCallbacks* callbacks = Bind();
    callbacks->LevelUpdate();
    callbacks->LevelUpdate();
    callbacks->LevelUpdate();

    uint8_t buffer[200];
    // The fill pattern shows which bytes the save touches: the 44 bytes of state are written, yet
    // the returned pointer moves on by the whole fixed slot.
    std::memset(buffer, 0xEE, sizeof(buffer));
    uint8_t* end = callbacks->LevelSaveState(buffer);
    EXPECT_EQ(end, buffer + LEVEL_SCRIPT_SAVE_SLOT_BYTES);
    EXPECT_EQ(buffer[44], 0xEE) << "bytes past the state are not written";
    int32_t frames = 0;
    // The frame counter lies 4 bytes into the state, after the count of set-ups that another test
    // reads from the start.
    std::memcpy(&frames, buffer + 4, 4);
    EXPECT_EQ(frames, 3);

    // Restoring: the level is bound afresh with the restore flag set, then
    // the state is loaded and the saved game announced.
    FreeLibrary(module);
    module = LoadLibraryA("TestLevel.dll");
    setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
    fake.Clear();
    // The flag has to be set before the bind, because set-up itself asks slot 307 and leaves out
    // the opening fade when it answers 1.
    fake.SetAnswer(307, 1);
    callbacks = Bind();
    EXPECT_EQ(fake.Count(398), 0u) << "no opening fade when restoring";
    fake.Clear();
    EXPECT_EQ(callbacks->LevelLoadState(buffer), buffer + LEVEL_SCRIPT_SAVE_SLOT_BYTES);
    EXPECT_EQ(fake.Slots(), (std::vector<int32_t>{48, 83, 339}))
        << "the clock for the state's check, then the world set-up before the state comes back";
    // The 3 is the saved frame count, which shows that this call already sees the restored state.
    EXPECT_EQ(fake.Find(339)->Int(1), 3);
    // After this event the next frame plays the cue again, but the restored state still knows that
    // the one-time start has been run.
    EXPECT_EQ(Raise(callbacks, EVENT_GAME_LOADED, nullptr), 1);

    fake.Clear();
    callbacks->LevelUpdate();
    EXPECT_EQ(fake.Count(24), 1u) << "the music cue plays again";
    EXPECT_EQ(fake.Count(168), 0u) << "no second one-time start";
    EXPECT_EQ(fake.Count(83), 0u);
}

TEST_F(LevelFrame, ABindStartsTheLevelAfreshEvenWhileStillLoaded)
{
    LevelCallbacks* callbacks = Bind();
    callbacks->LevelUpdate();
    callbacks->LevelEvent(EVENT_GAME_LOADED, nullptr); // a restart of the line is pending

    // The same library bound again without being released in between.
    callbacks = Bind();
    // Clearing after the bind leaves out the calls of set-up, so the counts below are those of the
    // first frame.
    fake.Clear();
    callbacks->LevelUpdate();
    EXPECT_EQ(fake.Count(24), 1u) << "the music cue plays on the new level's first frame";
    EXPECT_EQ(fake.Count(168), 1u) << "the one-time start runs again";
    EXPECT_EQ(fake.Count(552), 0u) << "no line restarted from the previous level";
}

TEST_F(LevelFrame, ReleasingTheLibraryResetsItsStatics)
{
    // The count of set-ups lives through further binds of the same loaded library, so three binds
    // give 3.
    Bind();
    Bind();
    uint8_t buffer[LEVEL_SCRIPT_SAVE_SLOT_BYTES];
    LevelCallbacks* callbacks = setup(fake.Table());
    callbacks->LevelSaveState(buffer);
    int32_t inits = 0;
    std::memcpy(&inits, buffer, 4);
    EXPECT_EQ(inits, 3);

    // The release must really unload the library. If something still held it, the statics would
    // live on and the next bind would count 4 instead of 1.
    FreeLibrary(module);
    module = LoadLibraryA("TestLevel.dll");
    setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
    callbacks = Bind();
    callbacks->LevelSaveState(buffer);
    std::memcpy(&inits, buffer, 4);
    EXPECT_EQ(inits, 1);
}

TEST_F(LevelFrame, SpeechExchangeRunsOneLineAtATime)
{
    LevelCallbacks* callbacks = Bind();
    // The clock stands still at 1000 for the whole test, so what moves the exchange on is the
    // speaking answer in slot 553 and not passing time.
    fake.SetAnswer(48, 1000); // game time
    callbacks->LevelUpdate(); // frame 1
    fake.Clear();
    callbacks->LevelUpdate(); // frame 2 starts the line
    const ScriptCall* say = fake.Find(552);
    ASSERT_NE(say, nullptr);
    EXPECT_EQ(say->Int(0), 20);
    EXPECT_EQ(say->Int(1), 1500);

    fake.SetAnswer(553, 1); // speaking
    callbacks->LevelUpdate();
    fake.SetAnswer(553, 0); // silent again with no pause: the line is over
    fake.Clear();
    callbacks->LevelUpdate();
    // Clock reads are left out of the comparison. What remains is the question whether the line is
    // still spoken, then the script collecting its end with the same 1500 that the line was
    // started with.
    EXPECT_EQ(Without(fake.Slots(), 48), (std::vector<int32_t>{553, 359}));
    EXPECT_EQ(fake.Find(359)->Int(0), 1500);
    fake.Clear();
    callbacks->LevelUpdate();
    EXPECT_EQ(fake.Count(359), 0u) << "collected once";
}

TEST_F(LevelFrame, WrongTripleIsRefusedByTheLibraryItself)
{
    // This second library is loaded beside the fixture's own, so the test has to release it
    // itself.
    ModuleHandle old = LoadLibraryA("TestLevelOldTable.dll");
    ASSERT_NE(old, nullptr) << ModuleLastError();
    auto oldSetup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(old, "LevelSetup"));
    ASSERT_NE(oldSetup, nullptr);
    EXPECT_EQ(oldSetup(fake.Table()), nullptr);
    EXPECT_EQ(fake.Slots(), (std::vector<int32_t>{0})) << "nothing called past the check";
    // The third number is the table size the library expects. This one asks for 2544 and gives up
    // with a null result, so a caller must check the result before using the callbacks.
    EXPECT_EQ(fake.Find(0)->Int(2), 2544);
    FreeLibrary(old);
}
