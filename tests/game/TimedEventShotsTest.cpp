// A scripted barrage through the timed callback ring: the list's scheduler
// puts one repeating record in the ring, each run fires the slot's next shot,
// and the record and the slot are free once the last shot is out.

#include "game/TimedEventShots.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "game/Game.h"
#include "game/TimedCallbackIds.h"
#include "movie/TimedCallbackRing.h"
#include "units/objects/TimedEventList.h"
#include "world/WorldGlobals.h"

#include <gtest/gtest.h>

namespace
{
CTimedEventList* s_List = nullptr;

class TimedEventShots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.m_Time = 1000;
        game.m_Running = 1;
        ring.SetClocks(&game, &real);
        ASSERT_EQ(ring.Allocate(&buffer), 1);
        SetTimedCallbackIds(&ring);
        savedRing = g_pTimedCallbackRing;
        g_pTimedCallbackRing = &ring;
        savedCalls = g_GameSaveCalls;
        s_List = &list;
        g_GameSaveCalls.timedEvents = [] { return s_List; };
        savedSchedule = g_pfnScheduleTimedEvent;
        savedFire = g_pfnTimedEventFire;
        InstallTimedEventShots();
    }
    void TearDown() override
    {
        g_pfnScheduleTimedEvent = savedSchedule;
        g_pfnTimedEventFire = savedFire;
        g_GameSaveCalls = savedCalls;
        g_pTimedCallbackRing = savedRing;
        s_List = nullptr;
    }

    CLinearBuffer buffer{65536, "timed event shots test"};
    CGameClock game, real;
    CTimedCallbackRing ring{8};
    CTimedEventList list{TIMED_EVENT_SLOTS};
    CTimedCallbackRing* savedRing = nullptr;
    GameSaveCalls savedCalls{};
    TimedEventScheduler savedSchedule = nullptr;
    TimedEventFire savedFire = nullptr;
};
} // namespace

TEST_F(TimedEventShots, ABarrageFiresItsShotsAfterTheDelayAndEnds)
{
    list.Add(FVEC3(0.0f, 0.0f, 0.0f), nullptr, nullptr, 3, 500, 100, 10.0f);
    ASSERT_EQ(list.slots[0].inUse, 1);
    // Its record has a code, so a saved game keeps a barrage in flight.
    EXPECT_EQ(ring.CountPending(), 1);
    const struct
    {
        uint32_t time;
        uint32_t shots;
        int32_t inUse;
    } steps[] = {{1400, 0, 1}, {1600, 1, 1}, {1650, 1, 1}, {1700, 2, 1}, {1800, 3, 0}};
    for (const auto& s : steps)
    {
        game.m_Time = s.time;
        ring.Update();
        EXPECT_EQ(list.slots[0].shotsFired, s.shots) << s.time;
        EXPECT_EQ(list.slots[0].inUse, s.inUse) << s.time;
    }
    game.m_Time = 1900;
    ring.Update();
    EXPECT_EQ(ring.GetPendingCount(), 0);
}
