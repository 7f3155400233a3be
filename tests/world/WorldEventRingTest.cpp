// The world event ring: priorities when the ring is full, expiry, spread and
// the perception test.

#include "world/effects/WorldEventRing.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <gtest/gtest.h>

namespace
{
class WorldEventRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.m_Time = 5000;
        clock.m_FrameDelta = 0.0f;
        ring.SetClock(&clock);
        ASSERT_EQ(ring.Allocate(&buffer), 1);
    }
    WorldEventRequest Request(int32_t priority, int32_t value = 0, float radius = 500.0f)
    {
        WorldEventRequest r = {};
        r.position = FVEC3(0, 0, 0);
        r.kind = 1;
        r.duration = 1000;
        r.radius = radius;
        r.priority = priority;
        r.value = value;
        return r;
    }

    CGameClock clock;
    CLinearBuffer buffer{65536, "event test"};
    CWorldEventRing ring{50};
};

TEST_F(WorldEventRingTest, NothingWithoutRecords)
{
    CWorldEventRing empty(50);
    EXPECT_EQ(empty.Add(Request(5)), 0);
    empty.Update();
    empty.TestUnit(nullptr);
}

TEST_F(WorldEventRingTest, FullRingByPriority)
{
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(ring.Add(Request(5, i)), 1);
    EXPECT_EQ(ring.GetNextIndex(), 0);
    // A lower priority is dropped.
    EXPECT_EQ(ring.Add(Request(2, 100)), 0);
    for (int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(ring.GetEvent(i)->value, i);
    // Priority 3 searches the whole ring and replaces where it ended.
    EXPECT_EQ(ring.Add(Request(3, 103)), 1);
    EXPECT_EQ(ring.GetEvent(0)->value, 103);
    EXPECT_EQ(ring.GetNextIndex(), 1);
    // Equal or higher priority replaces at the next index at once.
    EXPECT_EQ(ring.Add(Request(5, 105)), 1);
    EXPECT_EQ(ring.GetEvent(1)->value, 105);
    EXPECT_EQ(ring.Add(Request(6, 106)), 1);
    EXPECT_EQ(ring.GetEvent(2)->value, 106);
    EXPECT_EQ(ring.GetNextIndex(), 3);
}

TEST_F(WorldEventRingTest, SearchPassesHigherPrioritiesAndWraps)
{
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(ring.Add(Request(i == 2 ? 1 : 9, i)), 1);
    // From index 0 the search passes 0 and 1 (priority 9) and stops at 2.
    EXPECT_EQ(ring.Add(Request(4, 200)), 1);
    EXPECT_EQ(ring.GetEvent(2)->value, 200);
    EXPECT_EQ(ring.GetNextIndex(), 3);

    // Free the last record: from 48 the search wraps back to 49 then to 0.
    CWorldEventRing small(3);
    CLinearBuffer b(4096, "small");
    small.SetClock(&clock);
    ASSERT_EQ(small.Allocate(&b), 1);
    EXPECT_EQ(small.Add(Request(1, 1)), 1);
    EXPECT_EQ(small.Add(Request(9, 2)), 1);
    EXPECT_EQ(small.Add(Request(9, 3)), 1);
    EXPECT_EQ(small.GetNextIndex(), 0);
    EXPECT_EQ(small.Add(Request(9, 4)), 1);
    EXPECT_EQ(small.GetEvent(0)->value, 4);
    // Next index 1: both 1 and 2 are of higher priority, the search wraps to 0.
    EXPECT_EQ(small.Add(Request(8, 5)), 0);
    EXPECT_EQ(small.Add(Request(9, 6)), 1);
    EXPECT_EQ(small.GetEvent(1)->value, 6);
}

TEST_F(WorldEventRingTest, EventsSpreadAndExpire)
{
    ASSERT_EQ(ring.Add(Request(5, 1, 500.0f)), 1);
    clock.m_FrameDelta = 0.01f;
    clock.m_Time += 10;
    ring.Update();
    EXPECT_FLOAT_EQ(ring.GetEvent(0)->currentRadius, 300.0f);
    clock.m_Time += 10;
    ring.Update();
    EXPECT_FLOAT_EQ(ring.GetEvent(0)->currentRadius, 500.0f);
    clock.m_Time = 6000;
    ring.Update();
    EXPECT_EQ(ring.GetEvent(0)->state, WORLD_EVENT_LIVE);
    clock.m_Time = 6001;
    ring.Update();
    EXPECT_EQ(ring.GetEvent(0)->state, WORLD_EVENT_FREE);
}

class Perceiver : public CWorldEventPerceiver
{
public:
    CHLO* GetEventSelf() const override { return self; }
    FVEC3 GetEventPosition() const override { return position; }
    int32_t AcceptsStimulus(const WorldEvent& event) override { return event.kind != rejectedKind; }
    float GetPerceptionFactor() const override { return factor; }
    void HandleWorldEvent(const WorldEvent& event) override
    {
        ++handled;
        lastValue = event.value;
    }

    CHLO* self = nullptr;
    FVEC3 position{0, 0, 0};
    int32_t rejectedKind = -1;
    float factor = 1.0f;
    int32_t handled = 0;
    int32_t lastValue = -1;
};

TEST_F(WorldEventRingTest, PerceptionRadius)
{
    ASSERT_EQ(ring.Add(Request(5, 7, 500.0f)), 1);
    struct Case
    {
        float distance;
        float factor;
        int32_t noticed;
    };
    const Case cases[] = {{499.0f, 1.0f, 1}, {500.0f, 1.0f, 0}, {999.0f, 2.0f, 1}, {250.0f, 0.5f, 0}};
    for (const Case& c : cases)
    {
        Perceiver unit;
        unit.position = FVEC3(0, 0, c.distance);
        unit.factor = c.factor;
        ring.TestUnit(&unit);
        EXPECT_EQ(unit.handled, c.noticed) << c.distance << " x " << c.factor;
    }
    // The owner and a unit that refuses the stimulus notice nothing.
    Perceiver owner;
    owner.self = reinterpret_cast<CHLO*>(&owner);
    WorldEventRequest own = Request(5, 8);
    own.owner = owner.self;
    ring.Clear();
    ASSERT_EQ(ring.Add(own), 1);
    ring.TestUnit(&owner);
    EXPECT_EQ(owner.handled, 0);
    Perceiver picky;
    picky.rejectedKind = 1;
    ring.TestUnit(&picky);
    EXPECT_EQ(picky.handled, 0);
    // Only the first perceived event is handled.
    ASSERT_EQ(ring.Add(Request(5, 9)), 1);
    Perceiver other;
    ring.TestUnit(&other);
    EXPECT_EQ(other.handled, 1);
    EXPECT_EQ(other.lastValue, 8);
}
} // namespace
