// Trails: the ring of trails, the ring of points, fading, the strip queued on
// the order table and the save records; the anti-aircraft guns' bursts.

#include "world/effects/TrailManager.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "world/effects/AATracerManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class TrailManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreInitRandomTables(3);
        clock.m_Time = 1000;
        clock.m_Running = 1;
        trails.SetClock(&clock);
        ASSERT_EQ(trails.Allocate(&buffer), 1);
    }
    CGameClock clock;
    CLinearBuffer buffer{1 << 20, "trail test"};
    CTrailManager trails{32};
};

TEST_F(TrailManagerTest, AllTrailsTakenGivesNull)
{
    for (int32_t i = 0; i < 32; ++i)
    {
        CTrail* t = trails.StartTrail(0, 1, 1, 1, 1, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(trails.IndexOf(t), i);
        if (i % 2)
            t->StartFade();
    }
    EXPECT_EQ(trails.StartTrail(0, 1, 1, 1, 1, nullptr), nullptr);
    EXPECT_EQ(trails.IndexOf(nullptr), -1);
    trails.KillAll();
    EXPECT_NE(trails.StartTrail(0, 1, 1, 1, 1, nullptr), nullptr);
}

TEST_F(TrailManagerTest, RingKeepsTheLastPoints)
{
    const FVEC3 first(0, 0, 0);
    CTrail* t = trails.StartTrail(0, 1, 1, 1, 1, &first);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Capacity, 32);
    EXPECT_FLOAT_EQ(t->m_Width, 100.0f);
    // A second point in the start millisecond is not taken.
    t->AddPoint(FVEC3(1, 0, 0));
    EXPECT_EQ(t->m_Count, 1);
    clock.m_Time += 1;
    for (int32_t i = 1; i < 40; ++i)
        t->AddPoint(FVEC3(float(i), 0, 0));
    EXPECT_EQ(t->m_Count, 32);
    EXPECT_FLOAT_EQ(t->GetPoint(0).x, 8.0f);
    EXPECT_FLOAT_EQ(t->GetPoint(31).x, 39.0f);

    // Paused clock with flag 0x08: no points.
    CTrail* paused = trails.StartTrail(TRAIL_NO_POINTS_PAUSED | TRAIL_DOUBLE_RING, 1, 1, 1, 1, nullptr);
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->m_Capacity, 64);
    clock.m_Running = 0;
    paused->AddPoint(FVEC3(0, 0, 0));
    EXPECT_EQ(paused->m_Count, 0);
    CTrail* random = trails.StartTrail(TRAIL_RANDOM_RING, 1, 1, 1, 1, nullptr);
    EXPECT_GE(random->m_Capacity, 16);
    EXPECT_LT(random->m_Capacity, 64);
}

TEST_F(TrailManagerTest, FadingTrailRetiresAndFrees)
{
    CTrail* t = trails.StartTrail(0, 1, 1, 1, 1, nullptr);
    clock.m_Time += 1;
    for (int32_t i = 0; i < 32; ++i)
        t->AddPoint(FVEC3(float(i), 0, 0));
    t->StartFade();
    // 30 frames a second: s = trunc(0.0333 x 128) = 4 points a frame.
    int32_t frames = 0;
    clock.m_FrameDelta = 1.0f / 30.0f;
    while (t->GetState() != TRAIL_FREE && frames < 100)
    {
        clock.m_Time += 33;
        trails.Update();
        ++frames;
    }
    // 31 points to fade at 4 a frame: 8 frames, then two to retire.
    EXPECT_EQ(frames, 10);
}

// The strip's points carry the trail's blend mode as the order table reads
// it: the first blend bit draws the strip added to the picture (bit 0, as a
// tracer and a spark are drawn), the second pins it to the far plane (bit 1).
TEST_F(TrailManagerTest, DrawQueuesAThinningStripInItsBlendMode)
{
    CCamera camera;
    camera.SetFov(90.0f, 1.0f, 1000.0f);
    camera.SetFarDistance(1000.0f);
    camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
    camera.UpdateViewVolume();
    CItemArena arena(65536);
    ASSERT_EQ(arena.Init(&buffer), 1);
    COrderTable table(64, nullptr, &camera, nullptr);
    ASSERT_EQ(table.Init(&buffer), 1);
    const struct
    {
        uint32_t kind;
        uint32_t pointFlags;
    } cases[] = {{0, 0}, {TRAIL_BLEND_1, 1}, {TRAIL_BLEND_2, 2}, {TRAIL_BLEND_1 | TRAIL_BLEND_2, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        trails.KillAll();
        arena.Reset();
        table.Clear();
        const FVEC3 first(-50, 0, 200);
        CTrail* t = trails.StartTrail(c.kind, 1, 0.5f, 0.25f, 1, &first);
        clock.m_Time += 1;
        for (int32_t i = 1; i < 6; ++i)
            t->AddPoint(FVEC3(-50.0f + 20.0f * float(i), 0, 200));
        TrailDrawView view = {&table, &arena, &camera, CColour(1, 1, 1, 1), 0};
        trails.Draw(view);
        int32_t items = 0;
        for (int32_t b = 0; b < table.GetBucketCount(); ++b)
            for (COrderItem* item = table.GetBucket(b); item; item = item->next)
            {
                ASSERT_EQ(item->type, ORDER_TRAIL_POINT);
                const OrderTrailItem* point = static_cast<const OrderTrailItem*>(item);
                EXPECT_EQ(point->flags, c.pointFlags);
                EXPECT_EQ(point->colour & 0x00FFFFFFu, 0x00FF7F3Fu);
                ++items;
            }
        EXPECT_EQ(items, 6);
    }
}

TEST_F(TrailManagerTest, SaveAndLoad)
{
    const FVEC3 first(1, 2, 3);
    CTrail* t = trails.StartTrail(TRAIL_AMBIENT, 0.5f, 0.5f, 0.5f, 1, &first);
    t->m_Width = 25.0f;
    std::vector<uint8_t> bytes(32 * CTrailManager::SAVE_RECORD_SIZE);
    EXPECT_EQ(trails.Save(bytes.data()), bytes.data() + bytes.size());
    CTrailManager other(32);
    CLinearBuffer b(1 << 20, "other");
    ASSERT_EQ(other.Allocate(&b), 1);
    EXPECT_EQ(other.Load(bytes.data(), bytes.data() + 10, 32), nullptr);
    // A ring capacity past the points is refused for that record.
    bytes[CTrailManager::SAVE_RECORD_SIZE * 0 + 773] = 200;
    EXPECT_NE(other.Load(bytes.data(), bytes.data() + bytes.size(), 32), nullptr);
    EXPECT_EQ(other.GetTrail(0)->GetState(), TRAIL_FREE);
    bytes[773] = 32;
    EXPECT_NE(other.Load(bytes.data(), bytes.data() + bytes.size(), 32), nullptr);
    const CTrail* loaded = other.GetTrail(0);
    EXPECT_EQ(loaded->GetState(), TRAIL_LIVE);
    EXPECT_EQ(loaded->m_Header & TRAIL_AMBIENT, TRAIL_AMBIENT);
    EXPECT_FLOAT_EQ(loaded->m_Width, 25.0f);
    EXPECT_FLOAT_EQ(loaded->GetPoint(0).z, 3.0f);
    EXPECT_EQ(other.GetTrail(1)->GetState(), TRAIL_FREE);
}

struct ShotLog
{
    std::vector<AATracerShot> shots;
    static void Record(const AATracerShot& shot, void* context)
    {
        static_cast<ShotLog*>(context)->shots.push_back(shot);
    }
};

TEST(AATracerManagerTest, BurstFiresOneMoreRoundThanItsShots)
{
    CoreInitRandomTables(5);
    CGameClock clock;
    clock.m_Running = 1;
    CAATracerManager guns(32);
    guns.SetClock(&clock);
    ShotLog log;
    guns.SetFireCallback(&ShotLog::Record, &log);
    std::string text = "AATRACERS 1 100 200 300\n";
    std::vector<char> source(text.begin(), text.end());
    source.push_back(0);
    char* cursor = source.data();
    ASSERT_EQ(guns.Read(&cursor, 106), 1);
    ASSERT_EQ(guns.GetGunCount(), 1);
    CAATracerGun* gun = guns.GetGun(0);
    EXPECT_FLOAT_EQ(gun->position.y, 200.0f);
    EXPECT_FLOAT_EQ(gun->aimOffset.y, 100000.0f);
    gun->shots = 2;
    gun->countdown = 0.05f;
    gun->aimDrift = FVEC3(0, 0, 0);
    clock.m_FrameDelta = 0.1f;
    guns.Update();
    ASSERT_EQ(log.shots.size(), 1u);
    EXPECT_FLOAT_EQ(gun->countdown, 0.4f);
    EXPECT_EQ(log.shots[0].kind, 99);
    EXPECT_FLOAT_EQ(log.shots[0].speed, 3000.0f);
    EXPECT_EQ(log.shots[0].trailKind, 0x140u);
    for (int32_t i = 0; i < 10; ++i)
        guns.Update();
    // Three rounds 0.4 s apart, then a pause of 1.5 to 4 s.
    EXPECT_EQ(log.shots.size(), 3u);
    EXPECT_GE(gun->countdown, 1.5f - 0.6f);
    EXPECT_GE(gun->shots, 2);

    // An aim driven past the limit stops there and loses its drift.
    gun->aimOffset.x = 49990.0f;
    gun->aimDrift.x = 40000.0f;
    clock.m_FrameDelta = 0.01f;
    guns.Update();
    EXPECT_FLOAT_EQ(gun->aimOffset.x, 50000.0f);
    EXPECT_LE(std::fabs(gun->aimDrift.x), 200.0f);

    // No guns with a count of 0; a count past the limit is refused.
    text = "AATRACERS 0\n";
    source.assign(text.begin(), text.end());
    source.push_back(0);
    cursor = source.data();
    EXPECT_EQ(guns.Read(&cursor, 106), 1);
    EXPECT_EQ(guns.GetGunCount(), 0);
    text = "AATRACERS 100000\n";
    source.assign(text.begin(), text.end());
    source.push_back(0);
    cursor = source.data();
    EXPECT_EQ(guns.Read(&cursor, 106), 0);
}
} // namespace
