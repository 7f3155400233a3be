// The timed callback ring on driven clocks: one-off and repeating records,
// expiry, a stopped game clock, protected records, keys, and the sky's flash
// cycle running through it.

#include "movie/TimedCallbackRing.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "support/files/SkyRecords.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Holds userWords[0], the tag, of each record whose callback ran, in call order. It outlives a
// single test, so SetUp empties it.
std::vector<uint32_t> g_Runs;
void Record(TimedCallbackRecord* record)
{
    g_Runs.push_back(uint32_t(record->userWords[0]));
}
// The codes a saved game keeps: Record is 100, FreeSelf has none.
int32_t ToId(TimedCallback callback)
{
    // -1 means the callback has no code, which keeps its record out of the save.
    return callback == Record ? 100 : -1;
}
// The reverse of ToId. A code other than 100 gives null, and an entry read with such a code leaves
// its record free.
TimedCallback FromId(int32_t id)
{
    return id == 100 ? Record : nullptr;
}
// Frees itself on its first run.
void FreeSelf(TimedCallbackRecord* record)
{
    g_Runs.push_back(uint32_t(record->userWords[0]));
    CTimedCallbackRing::FreeRecord(record);
}

// Drives a ring of eight records from two clocks set by hand. Game time starts at 1000 and real
// time at 5000, so a start time shows which clock it was taken from: a delay of 10 gives 1010 on
// one and 5010 on the other.
class TimedCallbackRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Runs.clear();
        game.m_Time = 1000;
        game.m_Running = 1;
        real.m_Time = 5000;
        ring.SetClocks(&game, &real);
        ASSERT_EQ(ring.Allocate(&buffer), 1);
    }
    // Fields not set here, such as key, duration and the other user words, are zero; tests that
    // need them fill them in before adding the request.
    TimedCallbackRequest Request(uint32_t tag, uint32_t delay, int32_t interval, uint32_t flags)
    {
        TimedCallbackRequest r{};
        r.callback = Record;
        r.delay = delay;
        r.interval = interval;
        r.flags = flags;
        r.userWords[0] = intptr_t(tag);
        return r;
    }
    // Moves the game clock alone and updates once; a test that needs real time to pass sets that
    // clock itself.
    void At(uint32_t gameTime)
    {
        game.m_Time = gameTime;
        ring.Update();
    }

    // Members are destroyed in reverse order, so the ring goes before the clocks and the buffer it
    // was given.
    CLinearBuffer buffer{65536, "ring test"};
    CGameClock game, real;
    CTimedCallbackRing ring{8};
};

TEST_F(TimedCallbackRingTest, OneOffAndRepeatingRecords)
{
    TimedCallbackRecord* once = ring.Add(Request(1, 500, 0, TCB_ONCE));
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->startTime, 1500u);
    At(1500); // not yet later than its start
    EXPECT_TRUE(g_Runs.empty());
    EXPECT_EQ(ring.GetPendingCount(), 1);
    At(1501);
    ASSERT_EQ(g_Runs.size(), 1u);
    EXPECT_EQ(once->kind, TIMED_CALLBACK_FREE);
    At(1600);
    EXPECT_EQ(g_Runs.size(), 1u);

    // Every 100 ms for 1000 ms from its start, then freed.
    g_Runs.clear();
    // The game clock stands at 1600 here, so the record starts at 1600 and its 1000 ms end at
    // 2600, before the loop's last update at 2700.
    TimedCallbackRequest repeat = Request(2, 0, 100, TCB_EXPIRES);
    repeat.duration = 1000;
    TimedCallbackRecord* r = ring.Add(repeat);
    ASSERT_NE(r, nullptr);
    for (uint32_t t = 1610; t <= 2700; t += 10)
        At(t);
    EXPECT_EQ(r->kind, TIMED_CALLBACK_FREE);
    // Ten intervals of 100 ms fit in the duration; the range leaves room for one more run at its
    // edge.
    EXPECT_GE(g_Runs.size(), 10u);
    EXPECT_LE(g_Runs.size(), 11u);

    // A record freed by its own callback stays free.
    TimedCallbackRequest self = Request(3, 0, 0, 0);
    self.callback = FreeSelf;
    TimedCallbackRecord* s = ring.Add(self);
    At(2800);
    EXPECT_EQ(s->kind, TIMED_CALLBACK_FREE);
    // If the record were still pending after freeing itself, this update could run it again and
    // tag 3 would be counted twice.
    At(2900);
    EXPECT_EQ(g_Runs.back(), 3u);
    EXPECT_EQ(std::count(g_Runs.begin(), g_Runs.end(), 3u), 1);
}

TEST_F(TimedCallbackRingTest, AStoppedGameClockSkipsCallbacksButNotTheRealClock)
{
    TimedCallbackRecord* onGame = ring.Add(Request(1, 10, 0, TCB_ONCE));
    TimedCallbackRecord* onReal = ring.Add(Request(2, 10, 0, TCB_ONCE | TCB_REAL_CLOCK));
    EXPECT_EQ(onReal->startTime, 5010u);
    game.m_Running = 0;
    // Both records are due, 5100 being past 5010 and 1100 past 1010, so the missing call of tag 1
    // is not down to its delay.
    real.m_Time = 5100;
    At(1100);
    // The game record counts as run and is freed; only the real one was called.
    EXPECT_EQ(onGame->kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(onReal->kind, TIMED_CALLBACK_FREE);
    ASSERT_EQ(g_Runs.size(), 1u);
    EXPECT_EQ(g_Runs[0], 2u);
}

TEST_F(TimedCallbackRingTest, ProtectedRecordsKeysAndRemoval)
{
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_NE(ring.Add(Request(i, 1000, 0, TCB_PROTECTED)), nullptr);
    // With all eight records protected, a plain request is refused, while a protected one takes
    // over record 0 even though that is protected too.
    EXPECT_EQ(ring.Add(Request(9, 0, 0, 0)), nullptr);
    TimedCallbackRecord* forced = ring.Add(Request(10, 0, 0, TCB_PROTECTED));
    ASSERT_EQ(forced, ring.GetRecord(0));
    EXPECT_EQ(forced->userWords[0], 10);

    // Keys count up from 1, and the requests added above, whose key is 0, have used none up.
    EXPECT_EQ(ring.NextKey(), 1u);
    EXPECT_EQ(ring.NextKey(), 2u);
    EXPECT_EQ(ring.NextKey(), 3u);

    ring.Clear();
    // Requests a and b share key 7 but b lacks the cut-scene flag, and c has the flag under
    // another key. Each removal below therefore has one record left to free. The order matters:
    // RemoveByKey(7) first would take a and b together.
    TimedCallbackRequest a = Request(1, 0, 0, TCB_CUT_SCENE);
    a.key = 7;
    TimedCallbackRequest b = Request(2, 0, 0, 0);
    b.key = 7;
    TimedCallbackRequest c = Request(3, 0, 0, TCB_CUT_SCENE);
    c.key = 8;
    TimedCallbackRecord* ra = ring.Add(a);
    TimedCallbackRecord* rb = ring.Add(b);
    TimedCallbackRecord* rc = ring.Add(c);
    ring.RemoveCutSceneEventsByKey(7);
    EXPECT_EQ(ra->kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(rb->kind, TIMED_CALLBACK_PENDING);
    ring.RemoveAllCutSceneEvents();
    EXPECT_EQ(rc->kind, TIMED_CALLBACK_FREE);
    ring.RemoveByKey(7);
    EXPECT_EQ(rb->kind, TIMED_CALLBACK_FREE);

    // Without records nothing is stored.
    ring.Forget();
    EXPECT_EQ(ring.Add(Request(1, 0, 0, 0)), nullptr);
    TimedCallbackRecord outside;
    InitTimedCallbackRecord(&outside);
    EXPECT_EQ(outside.kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(outside.interval, -1);
}

// The sky's flash phases scheduled on the ring follow each other on the game clock.
CTimedCallbackRing* g_pRing = nullptr;
// The sky's hook takes no ring argument, so the ring reaches it through g_pRing. A non-zero result
// says the phase was stored.
int32_t ScheduleOnRing(uint32_t delayMs, uint32_t cycle)
{
    return AddSkyFlash(g_pRing, delayMs, cycle) ? 1 : 0;
}

TEST_F(TimedCallbackRingTest, SkyFlashesRunThroughTheRing)
{
    CSky sky(nullptr, nullptr, nullptr, nullptr, nullptr, &game);
    g_pSky = &sky;
    g_pRing = &ring;
    // The hook and the ring must be in place before Apply, which schedules the first phase.
    g_pfnScheduleSkyFlash = ScheduleOnRing;
    SkySettings record = DefaultSky(12.0f);
    // Equal limits fix the delay at exactly 2 seconds, which makes the phase times below
    // predictable.
    record.flashDelayMin = record.flashDelayMax = 2.0f;
    sky.Apply(record);
    At(3000); // the first phase is due after 2 seconds
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_NONE));
    At(3001);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_RISING));
    // Each phase is scheduled when the one before it runs: the run at 3001 sets the next for 5001,
    // and as a record runs only after its start, that comes at 5002. The one after is due at 7002
    // and runs at 7003.
    At(5001);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_RISING));
    At(5002);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_FALLING));
    At(7003);
    EXPECT_EQ(sky.GetFlashPhase(), int32_t(CSky::FLASH_RISING));
    // The sky is local to this test, so the global pointer must not outlive it.
    g_pfnScheduleSkyFlash = nullptr;
    g_pSky = nullptr;
}
} // namespace

TEST_F(TimedCallbackRingTest, PendingRecordsWithACodeAreSavedAndComeBack)
{
    ring.SetCallbackConversions(ToId, FromId);
    TimedCallbackRequest kept = Request(7, 500, 100, TCB_EXPIRES);
    kept.duration = 2000;
    kept.position = FVEC3(1.0f, 2.0f, 3.0f);
    kept.userWords[6] = 0xCAFE;
    kept.userWords[5] = -1;                    // a negative word comes back negative
    ring.Add(Request(1, 0, 0, TCB_NOT_SAVED)); // not saved
    ring.Add(kept);
    TimedCallbackRequest uncoded = Request(2, 0, 0, 0);
    uncoded.callback = FreeSelf; // no code: not saved
    ring.Add(uncoded);
    ASSERT_EQ(ring.CountPending(), 1);

    // Room for two entries, so the returned pointer shows how much was written and not merely
    // where the block ends.
    uint8_t block[2 * TIMED_CALLBACK_SAVE_ENTRY] = {};
    EXPECT_EQ(ring.WriteSave(block, 0, 0), block); // nothing asked, nothing written
    // One byte too few for an entry is refused with null.
    EXPECT_EQ(ring.WriteSave(block, TIMED_CALLBACK_SAVE_ENTRY - 1, 1), nullptr);
    ASSERT_EQ(ring.WriteSave(block, sizeof block, 1), block + TIMED_CALLBACK_SAVE_ENTRY);
    EXPECT_EQ(block[0], TIMED_CALLBACK_PENDING);
    // Byte 64 of an entry holds the code from ToId, and byte 0 the record's kind.
    EXPECT_EQ(block[64], 100);

    CLinearBuffer otherBuffer{65536, "ring test"};
    CTimedCallbackRing restored{8};
    restored.SetClocks(&game, &real);
    // Needed before ReadSave, which turns code 100 back into Record through FromId.
    restored.SetCallbackConversions(ToId, FromId);
    ASSERT_EQ(restored.Allocate(&otherBuffer), 1);
    ASSERT_EQ(restored.ReadSave(block, sizeof block, 1), block + TIMED_CALLBACK_SAVE_ENTRY);
    // Entries are packed: the kept request was added second but comes back in record 0.
    const TimedCallbackRecord* r = restored.GetRecord(0);
    EXPECT_EQ(r->kind, TIMED_CALLBACK_PENDING);
    EXPECT_EQ(r->callback, Record);
    // 1000 + 500, the game clock not having moved between the save and the read.
    EXPECT_EQ(r->startTime, 1500u);
    EXPECT_EQ(r->interval, 100);
    EXPECT_EQ(r->duration, 2000u);
    EXPECT_EQ(r->flags, TCB_EXPIRES);
    EXPECT_EQ(FVEC3(r->position[0], r->position[1], r->position[2]), FVEC3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(r->userWords[0], 7);
    EXPECT_EQ(r->userWords[5], -1);
    EXPECT_EQ(r->userWords[6], 0xCAFE);
    EXPECT_EQ(r->extra, nullptr);
    game.m_Time = 1600;
    restored.Update();
    EXPECT_EQ(g_Runs, std::vector<uint32_t>{7});
}

TEST_F(TimedCallbackRingTest, ABrokenSavedCountReadsNothingPastTheBlock)
{
    ring.SetCallbackConversions(ToId, FromId);
    ring.Add(Request(3, 0, 0, 0));
    uint8_t block[TIMED_CALLBACK_SAVE_ENTRY] = {};
    ASSERT_NE(ring.WriteSave(block, sizeof block, 1), nullptr);
    // More entries than the block holds: refused, the ring left clear.
    EXPECT_EQ(ring.ReadSave(block, sizeof block, 2), nullptr);
    EXPECT_EQ(ring.GetRecord(0)->kind, TIMED_CALLBACK_FREE);
    // An entry of another kind, or whose code names no callback, stays free.
    block[0] = 42;
    // A skipped entry is no failure: the read still returns a position, unlike the refused count
    // above.
    EXPECT_NE(ring.ReadSave(block, sizeof block, 1), nullptr);
    EXPECT_EQ(ring.GetRecord(0)->kind, TIMED_CALLBACK_FREE);
    block[0] = TIMED_CALLBACK_PENDING;
    block[64] = 9;
    EXPECT_NE(ring.ReadSave(block, sizeof block, 1), nullptr);
    EXPECT_EQ(ring.GetRecord(0)->kind, TIMED_CALLBACK_FREE);
    // More entries than the ring's records: the first eight come back.
    std::vector<uint8_t> many(20 * TIMED_CALLBACK_SAVE_ENTRY, 0);
    for (size_t i = 0; i < 20; ++i)
    {
        many[i * TIMED_CALLBACK_SAVE_ENTRY] = TIMED_CALLBACK_PENDING;
        many[i * TIMED_CALLBACK_SAVE_ENTRY + 64] = 100;
    }
    // The returned position lies past all twenty entries, though the ring holds eight, so whatever
    // follows them in a save would still be found.
    EXPECT_EQ(ring.ReadSave(many.data(), many.size(), 20), many.data() + many.size());
    EXPECT_EQ(ring.GetRecord(7)->kind, TIMED_CALLBACK_PENDING);
}
