// The script functions that queue camera and script events on the timed
// callback ring, called through the script function table as a level script
// calls them: what each queues, when its callback runs, the level events that
// reach the script, cancelling, and a saved game of a ring holding them.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "engine/EngineRoot.h"
#include "game/GameCalls.h"
#include "game/RingScriptEvents.h"
#include "game/TimedCallbackIds.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/Camera.h"
#include "script/ScriptFunctionTable.h"
#include "support/devices/CameraBlocks.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// What the bound level script was told: each event's code and block.
struct HeardEvent
{
    int32_t code;
    intptr_t object;
    intptr_t value;
    intptr_t third;
};
std::vector<HeardEvent> s_Heard;
int32_t s_ScriptBound = 1;

int32_t RecordLevelEvent(int32_t code, int32_t* args)
{
    const auto* block = reinterpret_cast<const EventTimedArgs*>(args);
    s_Heard.push_back({code, block ? block->object : 0, block ? block->value : 0, block ? block->third : 0});
    return 1;
}

// A level script's own ring callback: it reads its words back.
std::vector<intptr_t> s_ScriptRuns;
void ScriptCallback(TimedCallbackRecord* record)
{
    s_ScriptRuns.push_back(record->userWords[TIMED_RECORD_OBJECT_WORD]);
    s_ScriptRuns.push_back(record->userWords[TIMED_RECORD_VALUE_WORD]);
}

class RingScriptFuncs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Heard.clear();
        s_ScriptRuns.clear();
        s_ScriptBound = 1;
        savedCalls = g_GameCalls;
        g_GameCalls.levelScriptBound = [] { return s_ScriptBound; };
        g_GameCalls.levelEvent = RecordLevelEvent;

        game.m_Time = 10000;
        game.m_Running = 1;
        real.m_Time = 50000;
        real.m_Running = 1;
        camerasClock.m_Time = 10000;
        manager.SetClock(&camerasClock);
        ASSERT_EQ(ReadTwoFreeCameras(manager), 1);

        ring.SetClocks(&game, &real);
        SetTimedCallbackIds(&ring);
        ASSERT_EQ(ring.Allocate(&buffer), 1);

        savedRing = g_pTimedCallbackRing;
        savedManager = g_pCameraManager;
        savedEnvironment = g_pEnvironment;
        g_pTimedCallbackRing = &ring;
        g_pCameraManager = &manager;
        g_pEnvironment = &world;
        world.m_EnvFlags = 0;
    }
    void TearDown() override
    {
        g_pTimedCallbackRing = savedRing;
        g_pCameraManager = savedManager;
        g_pEnvironment = savedEnvironment;
        g_GameCalls = savedCalls;
    }
    // The level frame's update at a game time.
    void At(uint32_t gameTime)
    {
        game.m_Time = gameTime;
        ring.Update();
    }

    const ScriptFunctionTable& table = g_ScriptFunctionTable;
    CLinearBuffer buffer{65536, "ring slots test"};
    CGameClock game, real, camerasClock;
    CTimedCallbackRing ring{16};
    CCamera render;
    CCameraManager manager{&render};
    CEnvironment world{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
    GameUpwardCalls savedCalls{};
    CTimedCallbackRing* savedRing = nullptr;
    CCameraManager* savedManager = nullptr;
    CEnvironment* savedEnvironment = nullptr;
};
} // namespace

// Slot 383 switches viewport 0 to the camera once its delay (truncated to
// whole milliseconds) has passed on the game clock, then frees its record.
TEST_F(RingScriptFuncs, AQueuedCameraSwitchesWhenItsDelayHasPassed)
{
    TimedCallbackRecord* record = table.QueueCameraEventObject(1, 250.9f);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags, TCB_PROTECTED | TCB_ONCE | TCB_CUT_SCENE);
    EXPECT_EQ(record->callback, ActivateCameraCallback);
    EXPECT_EQ(record->userWords[TIMED_RECORD_OBJECT_WORD], 1);
    EXPECT_EQ(record->startTime, 10250u);
    At(10250);
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    At(10251);
    EXPECT_EQ(manager.GetViewportCamera(0), 1);
    EXPECT_EQ(record->kind, TIMED_CALLBACK_FREE);

    // A camera event is cleared with the other cut-scene events.
    ASSERT_NE(table.QueueCameraEventObject(0, 100.0f), nullptr);
    ring.RemoveAllCutSceneEvents();
    At(20000);
    EXPECT_EQ(manager.GetViewportCamera(0), 1);
}

// Slots 384 and 388 run the script's own callback with the record, whose
// pointer-sized words carry what the script queued; during a cut-scene slot
// 388's event runs on the real clock while the game clock stands.
TEST_F(RingScriptFuncs, AScriptCallbackRunsOnceWithTheWordsItWasGiven)
{
    TimedCallbackRecord* plain = table.QueueCameraEventCallback(ScriptCallback, 100.0f);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->flags, TCB_PROTECTED | TCB_ONCE | TCB_CUT_SCENE);
    int32_t scriptData = 0;
    const auto pointer = reinterpret_cast<intptr_t>(&scriptData);
    TimedCallbackRecord* carried = table.QueueCameraEvent(ScriptCallback, pointer, -7, 300.0f);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->flags, TCB_PROTECTED | TCB_ONCE);
    At(10101);
    EXPECT_EQ(s_ScriptRuns, (std::vector<intptr_t>{0, 0}));
    At(10301);
    At(10400);
    EXPECT_EQ(s_ScriptRuns, (std::vector<intptr_t>{0, 0, pointer, -7}));

    // In a cut-scene: the real clock, and it comes while the game is paused.
    s_ScriptRuns.clear();
    world.m_EnvFlags = 0x1;
    TimedCallbackRecord* inCutScene = table.QueueCameraEvent(ScriptCallback, 5, 6, 200.0f);
    ASSERT_NE(inCutScene, nullptr);
    EXPECT_EQ(inCutScene->flags, TCB_PROTECTED | TCB_ONCE | TCB_CUT_SCENE | TCB_REAL_CLOCK);
    EXPECT_EQ(inCutScene->startTime, 50200u);
    game.m_Running = 0;
    real.m_Time = 50201;
    At(10400);
    EXPECT_EQ(s_ScriptRuns, (std::vector<intptr_t>{5, 6}));
    EXPECT_EQ(inCutScene->kind, TIMED_CALLBACK_FREE);
}

// Slot 435 tells the level script EVENT_TIMED with the queued word: with a
// duration, every interval until the duration has passed; without, once.
TEST_F(RingScriptFuncs, ATimedEventReachesTheScriptEveryIntervalForItsDuration)
{
    TimedCallbackRecord* lasting = table.QueueCameraEventTimed(41, 0.0f, 500, 3000);
    ASSERT_NE(lasting, nullptr);
    EXPECT_EQ(lasting->flags, TCB_EXPIRES | TCB_PROTECTED | TCB_CUT_SCENE);
    EXPECT_EQ(lasting->callback, ForwardRingEventToScript);
    for (uint32_t t = 10000; t <= 14000; t += 100)
        At(t);
    ASSERT_EQ(s_Heard.size(), 6u); // 10500, 11000 ... 13000
    for (const HeardEvent& heard : s_Heard)
    {
        EXPECT_EQ(heard.code, EVENT_TIMED);
        EXPECT_EQ(heard.object, 41);
        EXPECT_EQ(heard.value, 0);
    }
    EXPECT_EQ(lasting->kind, TIMED_CALLBACK_FREE);

    s_Heard.clear();
    TimedCallbackRecord* once = table.QueueCameraEventTimed(-3, 50.0f, 0, 0);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->flags, TCB_PROTECTED | TCB_ONCE | TCB_CUT_SCENE);
    At(14051);
    At(15000);
    ASSERT_EQ(s_Heard.size(), 1u);
    EXPECT_EQ(s_Heard[0].object, -3);

    // With no script bound the event goes nowhere.
    s_Heard.clear();
    s_ScriptBound = 0;
    ASSERT_NE(table.QueueCameraEventTimed(8, 0.0f, 0, 0), nullptr);
    At(16000);
    EXPECT_TRUE(s_Heard.empty());
}

// Slot 436 frees the first pending record carrying the word; slot 520 queues
// a record that runs nothing and only carries its three words.
TEST_F(RingScriptFuncs, AnEventIsCancelledByItsWordAndAFullEventOnlyCarriesWords)
{
    TimedCallbackRecord* first = table.QueueCameraEventTimed(77, 100.0f, 0, 0);
    TimedCallbackRecord* second = table.QueueCameraEventTimed(77, 100.0f, 0, 0);
    TimedCallbackRecord* other = table.QueueCameraEventTimed(78, 100.0f, 0, 0);
    ASSERT_TRUE(first && second && other);
    table.CancelCameraEvent(99); // no record carries it
    EXPECT_EQ(ring.CountPending(), 3);
    table.CancelCameraEvent(77);
    EXPECT_EQ(first->kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(second->kind, TIMED_CALLBACK_PENDING);
    At(10101);
    ASSERT_EQ(s_Heard.size(), 2u);
    EXPECT_EQ(s_Heard[0].object, 77);
    EXPECT_EQ(s_Heard[1].object, 78);

    TimedCallbackRecord* full = table.QueueCameraEventFull(1, 2, 3, -50, 100, 400);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->flags, TCB_EXPIRES | TCB_PROTECTED);
    EXPECT_EQ(full->callback, EmptyRingCallback);
    EXPECT_EQ(full->startTime, 10101u); // a negative delay is none
    EXPECT_EQ(full->userWords[4], 1);
    EXPECT_EQ(full->userWords[5], 2);
    EXPECT_EQ(full->userWords[6], 3);
    At(10400);
    EXPECT_EQ(full->kind, TIMED_CALLBACK_PENDING);
    At(10502);
    EXPECT_EQ(full->kind, TIMED_CALLBACK_FREE);
    TimedCallbackRecord* brief = table.QueueCameraEventFull(4, 5, 6, 10, 0, 0);
    ASSERT_NE(brief, nullptr);
    EXPECT_EQ(brief->flags, TCB_PROTECTED | TCB_ONCE);
    table.CancelCameraEvent(4);
    EXPECT_EQ(brief->kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(s_Heard.size(), 2u);
}

// Delays a script passes that no clock can hold are clamped, never undefined.
TEST_F(RingScriptFuncs, DelaysOutsideTheClocksRangeAreClamped)
{
    const struct
    {
        float delay;
        uint32_t start;
    } cases[] = {
        {-20.0f, 10000u},
        {std::numeric_limits<float>::quiet_NaN(), 10000u},
        {1.0e20f, 10000u + uint32_t(INT32_MAX)},
        {0.999f, 10000u},
    };
    for (const auto& c : cases)
    {
        TimedCallbackRecord* record = table.QueueCameraEventObject(1, c.delay);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->startTime, c.start) << c.delay;
    }
}

// With no ring the slots queue nothing and answer null.
TEST_F(RingScriptFuncs, WithoutARingNothingIsQueued)
{
    g_pTimedCallbackRing = nullptr;
    EXPECT_EQ(table.QueueCameraEventObject(1, 0.0f), nullptr);
    EXPECT_EQ(table.QueueCameraEventCallback(ScriptCallback, 0.0f), nullptr);
    EXPECT_EQ(table.QueueCameraEvent(ScriptCallback, 1, 2, 0.0f), nullptr);
    EXPECT_EQ(table.QueueCameraEventTimed(1, 0.0f, 0, 0), nullptr);
    EXPECT_EQ(table.QueueCameraEventFull(1, 2, 3, 0, 0, 0), nullptr);
    table.CancelCameraEvent(1);
}

// A saved game keeps the camera, timed and full events (the game's own
// callbacks) with their times and words, and leaves out the script's own
// callbacks; after loading, the restored events fire as they would have.
TEST_F(RingScriptFuncs, ASavedGameKeepsTheQueuedEventsAndTheyFireAfterLoading)
{
    ASSERT_NE(table.QueueCameraEventObject(1, 400.0f), nullptr);
    ASSERT_NE(table.QueueCameraEventCallback(ScriptCallback, 100.0f), nullptr);
    ASSERT_NE(table.QueueCameraEvent(ScriptCallback, 1, 2, 100.0f), nullptr);
    ASSERT_NE(table.QueueCameraEventTimed(-41, 200.0f, 500, 1500), nullptr);
    ASSERT_NE(table.QueueCameraEventFull(0x7ABCDEF0, -2, 3, 300, 0, 0), nullptr);
    ASSERT_EQ(ring.CountPending(), 3);
    std::vector<uint8_t> block(3 * TIMED_CALLBACK_SAVE_ENTRY);
    ASSERT_EQ(ring.WriteSave(block.data(), block.size(), 1), block.data() + block.size());
    // Byte 64 of each entry names the callback by its saved-game code.
    EXPECT_EQ(block[64], TimedCallbackIdOf(ActivateCameraCallback));
    EXPECT_EQ(block[TIMED_CALLBACK_SAVE_ENTRY + 64], TimedCallbackIdOf(ForwardRingEventToScript));
    EXPECT_EQ(block[2 * TIMED_CALLBACK_SAVE_ENTRY + 64], TimedCallbackIdOf(EmptyRingCallback));

    CLinearBuffer otherBuffer{65536, "ring slots test"};
    CTimedCallbackRing restored{16};
    restored.SetClocks(&game, &real);
    SetTimedCallbackIds(&restored);
    ASSERT_EQ(restored.Allocate(&otherBuffer), 1);
    ASSERT_EQ(restored.ReadSave(block.data(), block.size(), 3), block.data() + block.size());

    const TimedCallbackRecord* camera = restored.GetRecord(0);
    EXPECT_EQ(camera->callback, ActivateCameraCallback);
    EXPECT_EQ(camera->flags, TCB_PROTECTED | TCB_ONCE | TCB_CUT_SCENE);
    EXPECT_EQ(camera->startTime, 10400u);
    EXPECT_EQ(camera->userWords[TIMED_RECORD_OBJECT_WORD], 1);
    const TimedCallbackRecord* timed = restored.GetRecord(1);
    EXPECT_EQ(timed->callback, ForwardRingEventToScript);
    EXPECT_EQ(timed->interval, 500);
    EXPECT_EQ(timed->duration, 1500u);
    EXPECT_EQ(timed->userWords[TIMED_RECORD_OBJECT_WORD], -41);
    const TimedCallbackRecord* full = restored.GetRecord(2);
    EXPECT_EQ(full->callback, EmptyRingCallback);
    EXPECT_EQ(full->userWords[4], 0x7ABCDEF0);
    EXPECT_EQ(full->userWords[5], -2);
    EXPECT_EQ(full->userWords[6], 3);
    EXPECT_EQ(restored.GetRecord(3)->kind, TIMED_CALLBACK_FREE);

    // The restored events fire: the timed one every 500 ms from 10200 until
    // 11700, the camera switch after 10400.
    for (uint32_t t = 10000; t <= 12000; t += 50)
    {
        game.m_Time = t;
        restored.Update();
    }
    EXPECT_EQ(manager.GetViewportCamera(0), 1);
    ASSERT_EQ(s_Heard.size(), 3u); // 10700, 11200, 11700
    EXPECT_EQ(s_Heard[0].object, -41);
    EXPECT_TRUE(s_ScriptRuns.empty()); // the script's own callbacks were not saved
    EXPECT_EQ(restored.CountPending(), 0);
}
