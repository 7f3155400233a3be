// The barrage list: ten slots, the centred run of aim points, sides of the
// line by shot number, and the slot freed after the last shot.

#include "units/objects/TimedEventList.h"
#include "units/objects/HLO.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<TimedEventSchedule> s_Scheduled;

class TimedEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedScheduler = g_pfnScheduleTimedEvent;
        g_pfnScheduleTimedEvent = [](const TimedEventSchedule& schedule) { s_Scheduled.push_back(schedule); };
        s_Scheduled.clear();
    }
    void TearDown() override { g_pfnScheduleTimedEvent = savedScheduler; }

    TimedEventScheduler savedScheduler = nullptr;
    CTimedEventList list{TIMED_EVENT_SLOTS};
};
} // namespace

TEST_F(TimedEvents, ABarrageIsCentredOnThePointAndScheduledOnce)
{
    list.Add(FVEC3(10.0f, 0.0f, 1000.0f), nullptr, nullptr, 4, 200, 50, 100.0f);
    ASSERT_EQ(s_Scheduled.size(), 1u);
    EXPECT_EQ(s_Scheduled[0].slot, 0);
    EXPECT_EQ(s_Scheduled[0].shots, 4u);
    EXPECT_EQ(s_Scheduled[0].point.z, 1000.0f);
    // z moves back by half the run and up to half a spacing more.
    EXPECT_LE(list.slots[0].aimPoint.z, 800.0f);
    EXPECT_GE(list.slots[0].aimPoint.z, 750.0f);
    const float start = list.slots[0].aimPoint.z;
    for (int32_t shot = 0; shot < 3; ++shot)
        EXPECT_EQ(list.FireShot(0, 4), 0);
    EXPECT_FLOAT_EQ(list.slots[0].aimPoint.z, start + 300.0f);
    EXPECT_EQ(list.FireShot(0, 4), 1);
    int32_t slot = -1;
    EXPECT_EQ(list.FindActive(&slot), 0);
}

TEST_F(TimedEvents, TheEleventhBarrageIsDroppedAndClearFreesAll)
{
    for (int32_t i = 0; i < TIMED_EVENT_SLOTS + 1; ++i)
        list.Add(FVEC3(0.0f, 0.0f, 0.0f), nullptr, nullptr, 1, 0, 0, 10.0f);
    EXPECT_EQ(s_Scheduled.size(), size_t(TIMED_EVENT_SLOTS));
    int32_t slot = -1;
    EXPECT_EQ(list.FindActive(&slot), 1);
    EXPECT_EQ(slot, 0);
    list.FireShot(0, 1);
    list.FindActive(&slot);
    EXPECT_EQ(slot, 1);
    list.Clear();
    EXPECT_EQ(list.FindActive(&slot), 0);
    // A shot for a freed or unknown slot is over at once.
    EXPECT_EQ(list.FireShot(3, 1), 1);
    EXPECT_EQ(list.FireShot(12, 1), 1);
}
