// The world's part in a frame: the views it keeps for the visibility
// queries, the queues emptied before a view and flushed after it, the far
// late pass drawn with the far distance stretched and put back.

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/LateRenderer.h"
#include "render/OrderTable.h"
#include "render/lights/Lights.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Each test drives one CEnvironment with a real camera, arena and order table, and reads the
// outcome from public state and two global logs. The fixture publishes its own camera as the
// current one and installs a callback through which late-queued instances are recorded rather than
// drawn. The two logs grow in step, one entry each per callback, so equal indexes describe the
// same instance, and they must be emptied before each test because they outlive the fixture.
std::vector<const CEnvInstance*> g_Flushed;
std::vector<float> g_FarDuringFlush;

class EnvironmentViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(arena.Init(&pool), 1);
        ASSERT_EQ(table.Init(&pool), 1);
        world = std::make_unique<CEnvironment>(nullptr, nullptr, nullptr, &arena, &table, nullptr, &late1,
                                               &late2, nullptr, nullptr, nullptr);
        camera.SetDefaultFov(90.0f);
        camera.SetFov(90.0f, 10.0f, 1000.0f);
        camera.SetFarDistance(1000.0f);
        camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
        camera.UpdateViewVolume();
        previous = CCamera::GetCurrent();
        camera.Publish();
        g_Flushed.clear();
        g_FarDuringFlush.clear();
        // The callback reads the far distance at the moment an instance is flushed, so a change
        // made and undone within one flush still shows. It asks the current camera, which is why
        // the fixture's camera has to be published first.
        CLateRenderer::SetInstanceRenderer(
            [](CEnvInstance* instance, CViewVolume*, uint32_t)
            {
                g_Flushed.push_back(instance);
                g_FarDuringFlush.push_back(CCamera::GetCurrent()->GetFarDistance());
            });
    }
    void TearDown() override
    {
        CLateRenderer::SetInstanceRenderer(nullptr);
        // The world holds pointers to the table and the arena, so it goes before they are
        // released.
        world.reset();
        table.Release();
        arena.Release();
        if (previous)
            previous->Publish();
    }
    void Name(CEnvInstance& instance, const char* name)
    {
        instance.SetDefaults(nullptr, 0);
        instance.Init(0, nullptr, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), name);
    }

    CLinearBuffer pool{65536, "views pool"};
    CItemArena arena{4096};
    CCamera camera;
    COrderTable table{100, nullptr, &camera, nullptr};
    CLateRenderer late1;
    CLateRenderer late2;
    CCamera* previous = nullptr;
    std::unique_ptr<CEnvironment> world;
};
} // namespace

TEST_F(EnvironmentViewsTest, TheFarLatePassComesFirstWithTheFarDistanceStretchedAndPutBack)
{
    CEnvInstance near;
    CEnvInstance far;
    Name(near, "near");
    Name(far, "far");
    late1.Add(&near, 1);
    late2.Add(&far, 1);
    // The frame counter is global and carries over between tests, so only its step of one is
    // checked.
    const int32_t frame = g_RenderFrame;
    EXPECT_EQ(world->FlushRenderQueues(), frame + 1);
    EXPECT_EQ(g_RenderFrame, frame + 1);
    // The near instance was queued first, yet the far one is expected first: the order comes from
    // which late renderer holds it, not from the order of adding.
    ASSERT_EQ(g_Flushed, (std::vector<const CEnvInstance*>{&far, &near}));
    EXPECT_FLOAT_EQ(g_FarDuringFlush[0], 1000.0f * world->m_FarDistanceFactor);
    EXPECT_FLOAT_EQ(g_FarDuringFlush[1], 1000.0f);
    EXPECT_FLOAT_EQ(camera.GetFarDistance(), 1000.0f);
    EXPECT_EQ(late1.GetCount(), 0);
    EXPECT_EQ(late2.GetCount(), 0);
    // With nothing queued far away the distance is never touched.
    g_Flushed.clear();
    late1.Add(&near, 1);
    world->FlushRenderQueues();
    EXPECT_EQ(g_Flushed, std::vector<const CEnvInstance*>{&near});
    // The distance log was not cleared with the other one, so the newest entry is at the back, not
    // at index 0.
    EXPECT_FLOAT_EQ(g_FarDuringFlush.back(), 1000.0f);
}

TEST_F(EnvironmentViewsTest, BeginningTheQueuesEmptiesTheArena)
{
    // Something must be in use first, or the zero below would prove nothing.
    ASSERT_NE(arena.Alloc(64), nullptr);
    world->BeginRenderQueues();
    EXPECT_EQ(arena.GetUsed(), 0);
}

TEST_F(EnvironmentViewsTest, VisibilityQueriesAskEveryStoredView)
{
    const FVEC3 ahead(0, 0, 500);
    const FVEC3 behind(0, 0, -500);
    world->m_ViewCount = 1;
    world->SetView(0, camera);
    EXPECT_EQ(world->IsPointInAnyView(ahead), 1);
    EXPECT_EQ(world->IsPointInAnyView(behind), 0);
    // A second view looking back sees the point behind.
    CCamera back;
    back.SetFov(90.0f, 10.0f, 1000.0f);
    // Half a turn about y points this camera along negative z, where the first one looks along
    // positive z.
    back.SetView(FVEC3(0, 0, 0), FVEC3(0, 180, 0));
    back.UpdateViewVolume();
    world->m_ViewCount = 2;
    world->SetView(1, back);
    EXPECT_EQ(world->IsPointInAnyView(behind), 1);
    // Only the views up to the count are asked.
    world->m_ViewCount = 1;
    EXPECT_EQ(world->IsPointInAnyView(behind), 0);
    world->m_ViewCount = 0;
    EXPECT_EQ(world->IsPointInAnyView(ahead), 0);
    // An index outside the five views is ignored.
    world->SetView(5, camera);
    world->SetView(-1, camera);
}

TEST_F(EnvironmentViewsTest, TheGlowTestWindowMovesTenLightsAtATimeAndWrapsAround)
{
    CLights lights(25);
    world->m_pLights = &lights;
    world->m_GlowFirst = 0;
    world->m_GlowParity = 0;
    // With 25 lights the window goes from 0 to 10..20. The next would be 20..30, past the count,
    // so it returns to 0.
    const int32_t firsts[] = {10, 0, 10, 0};
    for (int32_t i = 0; i < 4; i++)
    {
        world->AdvanceGlowWindow();
        EXPECT_EQ(world->m_GlowFirst, firsts[i]) << i;
        EXPECT_EQ(world->m_GlowEnd, firsts[i] + 10) << i;
        EXPECT_EQ(world->m_GlowParity, (i + 1) & 1) << i;
    }
    // The lights die with this body while the world lives on until TearDown, so the pointer is
    // dropped here.
    world->m_pLights = nullptr;
}

TEST_F(EnvironmentViewsTest, AGlowBeyondTheOrderTableIsNotQueued)
{
    world->m_pGlowSprite = reinterpret_cast<void*>(uintptr_t(0x100));
    world->BeginRenderQueues();
    world->QueueGlowSprite(FVEC3(0, 0, 500), FVEC3(0, 0, 0), 10.0f, 1, 1, 1, 1, 3);
    EXPECT_GT(arena.GetUsed(), 0);
    EXPECT_NE(table.GetBucket(0), nullptr);
    // Emptying the arena again makes the usage below count the second sprite alone.
    world->BeginRenderQueues();
    world->QueueGlowSprite(FVEC3(0, 0, 1.0e7f), FVEC3(0, 0, 0), 10.0f, 1, 1, 1, 1, 3);
    EXPECT_EQ(arena.GetUsed(), 0);
    world->m_pGlowSprite = nullptr;
}
