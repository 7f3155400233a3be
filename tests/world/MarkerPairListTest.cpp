// The ladder list and the repeller pool.

#include "world/effects/MarkerPairList.h"
#include "world/effects/RepellerManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(MarkerPairListTest, HoldsTwentyLadders)
{
    MarkerPairList list;
    list.Clear();
    const FVEC3 bottom(0, 0, 0), top(0, 300, 0);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(list.AddFromObject(nullptr, &bottom, &top), 1);
    EXPECT_EQ(list.AddFromObject(nullptr, &bottom, &top), 0);
    EXPECT_EQ(list.count, 20);
}

TEST(MarkerPairListTest, ConnectorsDecideWhatIsAdded)
{
    MarkerPairList list;
    list.Clear();
    const FVEC3 bottom(100, 0, 100), top(100, 300, 200);
    EXPECT_EQ(list.AddFromObject(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.AddFromObject(nullptr, &bottom, nullptr), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.AddFromObject(nullptr, &bottom, &top), 1);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].flags, 0);
    // Heading of (0, 300, 100): straight along +z.
    EXPECT_NEAR(list.entries[0].yaw, 0.0f, 1e-3);
}

// Connectors in the model's space are placed by the owner's instance: a
// ladder turned a quarter about y and moved reads its ends in world space.
TEST(MarkerPairListTest, ConnectorsFollowTheInstance)
{
    MarkerPairList list;
    list.Clear();
    CEnvInstance instance;
    instance.m_Matrix.Identity();
    instance.m_Matrix.RotateY(90.0f);
    instance.m_Matrix.SetTranslation(FVEC3(1000, 50, -200));
    const FVEC3 bottom(0, 0, 0), top(0, 300, 100);
    EXPECT_EQ(list.AddFromObject(nullptr, instance, nullptr, nullptr), 1);
    EXPECT_EQ(list.AddFromObject(nullptr, instance, &bottom, nullptr), 0);
    EXPECT_EQ(list.count, 0);
    ASSERT_EQ(list.AddFromObject(nullptr, instance, &bottom, &top), 1);
    ASSERT_EQ(list.count, 1);
    const MarkerPair& e = list.entries[0];
    FVEC3 expected;
    instance.m_Matrix.TransformPoint(top, expected);
    EXPECT_NEAR(e.bottom.x, 1000.0f, 1e-3);
    EXPECT_NEAR(e.bottom.y, 50.0f, 1e-3);
    EXPECT_NEAR(e.bottom.z, -200.0f, 1e-3);
    EXPECT_NEAR(e.top.x, expected.x, 1e-3);
    EXPECT_NEAR(e.top.y, 350.0f, 1e-3);
    EXPECT_NEAR(e.top.z, expected.z, 1e-3);
    // The top lies a quarter turn away from +z, so the heading is 90 or 270.
    EXPECT_NEAR(std::fabs(e.top.x - 1000.0f), 100.0f, 1e-3);
    EXPECT_NEAR(std::fmod(e.yaw, 180.0f), 90.0f, 1e-2);
}

// The model's connectors 3 and 4 are the ladder's ends; a model without
// them adds nothing, one with a bottom only refuses.
TEST(MarkerPairListTest, ModelConnectorsThreeAndFourAreTheEnds)
{
    MarkerPairList list;
    list.Clear();
    FVEC3 points[2] = {FVEC3(10, 0, 0), FVEC3(10, 250, 0)};
    int32_t connectors[5] = {-1, -1, -1, 0, 1};
    CEnvObject model;
    model.m_pPoints = points;
    model.m_PointCount = 2;
    CEnvInstance instance;
    instance.m_Matrix.Identity();
    instance.m_Matrix.SetTranslation(FVEC3(0, 100, 0));
    instance.m_pObject = &model;
    EXPECT_EQ(list.AddFromObject(nullptr, instance), 1) << "no connector table";
    model.m_pFiveValues = connectors;
    connectors[4] = -1;
    EXPECT_EQ(list.AddFromObject(nullptr, instance), 0) << "bottom without a top";
    EXPECT_EQ(list.count, 0);
    connectors[4] = 1;
    ASSERT_EQ(list.AddFromObject(nullptr, instance), 1);
    ASSERT_EQ(list.count, 1);
    EXPECT_NEAR(list.entries[0].bottom.y, 100.0f, 1e-3);
    EXPECT_NEAR(list.entries[0].top.y, 350.0f, 1e-3);
    EXPECT_NEAR(list.entries[0].top.x, 10.0f, 1e-3);
    model.m_pPoints = nullptr;
    model.m_pFiveValues = nullptr;
}

TEST(MarkerPairListTest, NearestEnd)
{
    MarkerPairList list;
    list.Clear();
    int32_t index = 5, end = 5;
    EXPECT_EQ(list.FindNearestEnd(FVEC3(0, 0, 0), &index, &end), 0.0f);
    EXPECT_EQ(index, -1);

    const FVEC3 b0(0, 0, 0), t0(0, 400, 0), b1(1000, 0, 0), t1(1000, 400, 0);
    list.AddFromObject(nullptr, &b0, &t0);
    list.AddFromObject(nullptr, &b1, &t1);
    // 193.1 below the top is distance 0 from that end.
    EXPECT_FLOAT_EQ(list.FindNearestEnd(FVEC3(1000, 400 - 193.1f, 0), &index, &end), 0.0f);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(end, 1);
    EXPECT_FLOAT_EQ(list.FindNearestEnd(FVEC3(10, 0, 0), &index, &end), 10.0f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(end, 0);
    // A tie keeps the earlier candidate; a skipped entry is passed over.
    EXPECT_FLOAT_EQ(list.FindNearestEnd(FVEC3(500, 0, 0), &index, &end), 500.0f);
    EXPECT_EQ(index, 0);
    list.entries[0].flags = 1;
    list.FindNearestEnd(FVEC3(10, 0, 0), &index, &end);
    EXPECT_EQ(index, 1);
}

TEST(RepellerManagerTest, PoolAndClear)
{
    CRepellerManager none(0);
    EXPECT_EQ(none.GetCapacity(), 0);
    EXPECT_EQ(none.GetRecord(0), nullptr);
    none.Clear();

    CRepellerManager pool(225);
    ASSERT_EQ(pool.GetCapacity(), 225);
    EXPECT_EQ(pool.GetCount(), 0);
    for (int32_t i = 0; i < 225; ++i)
        EXPECT_EQ(pool.GetRecord(i)->flags, 0);
    EXPECT_EQ(pool.GetRecord(225), nullptr);
    pool.Clear();
    EXPECT_EQ(pool.GetCount(), 0);
}
} // namespace
