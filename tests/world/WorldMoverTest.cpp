// The world mover on a small course: walking down a ramp keeps it on the
// floor, a wall stops it, and walking off a ledge makes it fall and land once
// with the height it fell.

#include "world/WorldMover.h"

#include "world/CourseWorld.h"
#include "world/env/FloorContact.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using course_world::CourseWorld;

struct Landings
{
    std::vector<float> heights;
};

void RecordLanding(void* user, float height)
{
    static_cast<Landings*>(user)->heights.push_back(height);
}

class WorldMoverTest : public CourseWorld
{
protected:
    WorldMoverTest()
    {
        m_Mover.Clear();
        m_Mover.SetPoint(0, FVEC3(0, 40, 0), 30.0f);
        m_Mover.m_Gravity = 9.81f;
        m_Mover.m_pZone = m_Zone;
    }

    // Walks along the direction for the number of frames; the results.
    std::vector<int32_t> Walk(const FVEC3& direction, float speed, int32_t frames)
    {
        std::vector<int32_t> results;
        m_Mover.m_WantedDirection = direction;
        m_Mover.m_WantedSpeed = speed;
        for (int32_t i = 0; i < frames; i++)
        {
            Tick();
            results.push_back(m_Mover.Step(nullptr, RecordLanding, &m_Landings, 0x71, &m_Slide));
        }
        return results;
    }

    CWorldMover m_Mover;
    Landings m_Landings;
    float m_Slide = -1.0f;
};

TEST_F(WorldMoverTest, WalkingDownTheRampKeepsTheMoverOnItsFloor)
{
    m_Mover.m_Position = FVEC3(0, 0, 0);
    // 250 units a second for 8 seconds: 2000 units east, down the ramp onto the lower floor.
    for (int32_t frame = 0; frame < 200; frame++)
    {
        Walk(FVEC3(1, 0, 0), 250.0f, 1);
        const float x = m_Mover.m_Position.x;
        const float floor = x < 500.0f ? 0.0f : (x < 1500.0f ? -(x - 500.0f) / 10.0f : -100.0f);
        EXPECT_NEAR(m_Mover.m_Position.y, floor, 6.0f) << "at x " << x;
        EXPECT_EQ(m_Mover.m_OnFloor, 1) << "at x " << x;
    }
    EXPECT_NEAR(m_Mover.m_Position.x, 2000.0f, 10.0f);
    EXPECT_NEAR(m_Mover.m_Position.y, -100.0f, 1.0f);
    EXPECT_TRUE(m_Landings.heights.empty()) << "a ramp is walked, not fallen down";
}

TEST_F(WorldMoverTest, AWallStopsTheMoverAndReportsTheHitWithItsSlide)
{
    m_Mover.m_Position = FVEC3(0, 0, 0);
    const std::vector<int32_t> results = Walk(FVEC3(-1, 0, 0), 250.0f, 60);
    // The sphere (radius 30) rests against the wall's face at x -300.
    EXPECT_NEAR(m_Mover.m_Position.x, -270.0f, 2.0f);
    EXPECT_NEAR(m_Mover.m_Position.y, 0.0f, 1.0f);
    EXPECT_EQ(results.back(), MOVER_HIT);
    EXPECT_GE(m_Slide, 0.0f);
    EXPECT_LE(m_Slide, 1.0f);
    // Walking along the wall slides past it.
    Walk(FVEC3(-1, 0, 1), 250.0f, 10);
    EXPECT_NEAR(m_Mover.m_Position.z, 10 * DT * 250.0f * std::sqrt(0.5f), 1.0f);
    EXPECT_NEAR(m_Mover.m_Position.x, -270.0f, 5.0f);
}

TEST_F(WorldMoverTest, WalkingOffALedgeFallsAndLandsOnceWithTheHeightFallen)
{
    m_Mover.m_Position = FVEC3(0, 0, 400);
    std::vector<int32_t> results = Walk(FVEC3(0, 0, 1), 250.0f, 8);
    bool fell = false;
    float before = 0.0f;
    for (int32_t frame = 0; frame < 100 && m_Landings.heights.empty(); frame++)
    {
        before = m_Mover.m_Position.y;
        results.push_back(Walk(FVEC3(0, 0, 1), 250.0f, 1).back());
        fell = fell || !m_Mover.m_OnFloor;
    }
    EXPECT_TRUE(fell);
    // The fall is measured from the floor it left (height 0) to where the
    // landing step began, a last fall step above the ground.
    ASSERT_EQ(m_Landings.heights.size(), 1u);
    EXPECT_FLOAT_EQ(m_Landings.heights[0], 0.0f - before);
    EXPECT_GT(m_Landings.heights[0], 240.0f);
    EXPECT_LE(m_Landings.heights[0], 300.0f);
    EXPECT_EQ(results.back(), MOVER_LANDED);
    EXPECT_EQ(std::count(results.begin(), results.end(), MOVER_LANDED), 1);
    Walk(FVEC3(0, 0, 0), 0.0f, 5);
    EXPECT_NEAR(m_Mover.m_Position.y, -300.0f, 1.0f);
    EXPECT_EQ(m_Landings.heights.size(), 1u);
    EXPECT_EQ(m_Mover.IsSettled(), 1);
}

TEST_F(WorldMoverTest, AMoverAtRestStopsMovingItsSpheresAndFloorFollowingOffNeverFalls)
{
    m_Mover.m_Position = FVEC3(0, 0, 0);
    Walk(FVEC3(0, 0, 0), 0.0f, 3);
    EXPECT_EQ(m_Mover.m_StillnessCounter <= 0, true);
    m_Mover.m_Flags &= ~MOVER_FULL_STEP;
    Walk(FVEC3(0, 0, 0), 0.0f, 1);
    EXPECT_EQ(m_Mover.m_Flags & MOVER_FULL_STEP, 0u) << "the rest shortcut makes no sphere move";

    // Without floor following the mover walks off the ledge in the air.
    m_Mover.m_Position = FVEC3(0, 0, 400);
    m_Mover.SetMode(0);
    Walk(FVEC3(0, 0, 1), 250.0f, 20);
    EXPECT_NEAR(m_Mover.m_Position.z, 600.0f, 0.1f);
    EXPECT_NEAR(m_Mover.m_Position.y, 0.0f, 1.0f);
    EXPECT_EQ(m_Mover.m_OnFloor, 1);
    EXPECT_TRUE(m_Landings.heights.empty());
}

TEST_F(WorldMoverTest, TheMinimumSpeedRaisesASlowWalkButMovesNothingWithoutADirection)
{
    m_Mover.m_Position = FVEC3(0, 0, 0);
    m_Mover.m_MinimumSpeed = 100.0f;
    Walk(FVEC3(0, 0, 1), 10.0f, 5);
    EXPECT_NEAR(m_Mover.m_Position.z, 100.0f * 5 * DT, 0.5f);
    const FVEC3 before = m_Mover.m_Position;
    Walk(FVEC3(0, 0, 0), 10.0f, 5);
    EXPECT_NEAR(m_Mover.m_Position.z, before.z, 0.01f);
}

TEST_F(WorldMoverTest, AFloorContactFollowsItsPolygonAndForgetsItOffTheEdge)
{
    CollisionResult hit;
    ASSERT_EQ(m_World->LineTest(m_Zone, FVEC3(1000, 100, 300), FVEC3(1000, -1000, 300), &hit, 0, nullptr), 1);
    CFloorContact contact;
    contact.SetFromHit(hit);
    // Frames this contact skips answer 0: try two frames.
    float height = 0.0f;
    int32_t found = 0;
    for (int32_t i = 0; i < 2 && !found; i++, Tick())
        found = contact.Update(FVEC3(1100, 50, 300), &height);
    ASSERT_EQ(found, 1);
    EXPECT_NEAR(height, -60.0f, 0.5f);
    for (int32_t i = 0; i < 2 && contact.m_pPolygon; i++, Tick())
        contact.Update(FVEC3(3000, 50, 3000), &height);
    EXPECT_EQ(contact.m_pPolygon, nullptr);
}
} // namespace
