// Drawing one instance: once per render frame, queued with the late renderer
// when it is marked late or lies beyond the camera's far distance (and drawn
// directly when the queue is flushed), and lit by its own lights and sampled
// at its bounds.

#include "render/Camera.h"
#include "render/LateRenderer.h"
#include "render/RenderContext.h"
#include "render/ViewVolume.h"
#include "render/lights/Lights.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "world/EngineRoot.h"
#include "world/EnvInstance.h"
#include "world/EnvObject.h"
#include "world/Environment.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
std::vector<CEnvInstance*> g_Drawn;
void RecordDraw(CEnvInstance* instance, uint32_t)
{
    g_Drawn.push_back(instance);
}

class InstanceDrawingTest : public ::testing::Test
{
protected:
    InstanceDrawingTest()
        : m_Lights(16),
          m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, &m_Camera, &m_Lights, &m_Late1,
                                        &m_Late2, nullptr, nullptr, nullptr})
    {
        m_Camera.SetDefaultFov(90.0f);
        m_Camera.SetFov(90.0f, 10.0f, 5000.0f);
        m_Camera.SetFarDistance(5000.0f);
        m_Camera.SetView(FVEC3(0, 100, 0), FVEC3(0, 0, 0));
        m_Camera.UpdateViewVolume();
        m_Camera.Publish();
        m_Object.SetDefaults(&m_Context);
        m_Object.m_BoxA.Set(FVEC3(-50, 0, -50), FVEC3(50, 100, 50));
        m_Object.m_SphereB.Set(FVEC3(0, 50, 0), 80.0f);
        m_Object.m_SphereA = m_Object.m_SphereB;
        SetEnvInstanceDrawHook(RecordDraw);
        InstallInstanceLateRenderer();
        g_Drawn.clear();
        g_RenderFrame++;
    }
    ~InstanceDrawingTest() override
    {
        SetEnvInstanceDrawHook(nullptr);
        CLateRenderer::SetInstanceRenderer(nullptr);
    }

    // An instance ahead of the camera (the view looks along +z).
    void Place(CEnvInstance& instance, const FVEC3& position)
    {
        instance.SetDefaults(&m_Context, 0);
        instance.Init(0, &m_Object, nullptr, position, FVEC3(0, 0, 0), "Thing");
    }

    int Draws(const CEnvInstance* instance) const
    {
        int n = 0;
        for (const CEnvInstance* drawn : g_Drawn)
            n += drawn == instance;
        return n;
    }

    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CCamera m_Camera;
    CLights m_Lights;
    CLateRenderer m_Late1;
    CLateRenderer m_Late2;
    CRenderContext m_Context;
    CEnvObject m_Object;
};

TEST_F(InstanceDrawingTest, AnInstanceIsDrawnOncePerFrameWhenInView)
{
    CEnvInstance ahead;
    CEnvInstance behind;
    Place(ahead, FVEC3(0, 0, 1000));
    Place(behind, FVEC3(0, 0, -1000));
    const CViewVolume& volume = m_Camera.GetViewVolume();
    ahead.Render(volume, 1);
    ahead.Render(volume, 1);
    behind.Render(volume, 1);
    EXPECT_EQ(Draws(&ahead), 1);
    EXPECT_EQ(Draws(&behind), 0);
    EXPECT_EQ(ahead.m_LastDrawnFrame, g_RenderFrame);
    EXPECT_EQ(ahead.NeedsDraw(), 0);
    // Without the view test it is drawn wherever it is.
    behind.Render(volume, 0);
    EXPECT_EQ(Draws(&behind), 1);
}

TEST_F(InstanceDrawingTest, LateAndFarInstancesWaitForTheLatePass)
{
    CEnvInstance late;
    CEnvInstance far;
    CEnvInstance near;
    Place(late, FVEC3(0, 0, 1000));
    Place(far, FVEC3(0, 0, 7000));
    Place(near, FVEC3(0, 0, 3000));
    late.m_State |= EISTATE_LATE;
    far.m_Flags2 |= 0x20;
    near.m_Flags2 |= 0x20;
    const CViewVolume& volume = m_Camera.GetViewVolume();
    late.Render(volume, 1);
    far.Render(volume, 1);
    near.Render(volume, 1);
    EXPECT_EQ(Draws(&late), 0);
    EXPECT_EQ(Draws(&far), 0) << "beyond the far distance: no view test, queued";
    EXPECT_EQ(Draws(&near), 1);
    EXPECT_EQ(m_Late2.GetCount(), 2);
    EXPECT_EQ(m_Late1.GetCount(), 0);
    // The late pass draws them through the same operation, directly.
    m_Late2.Flush();
    EXPECT_EQ(Draws(&late), 1);
    EXPECT_EQ(Draws(&far), 1);
    EXPECT_EQ(m_Late2.GetCount(), 0);
    // Without a late renderer a late instance is drawn at once.
    CEnvInstance alone;
    Place(alone, FVEC3(0, 0, 1000));
    alone.m_State |= EISTATE_LATE;
    m_Context.m_pLateRenderer2 = nullptr;
    alone.Render(volume, 1);
    EXPECT_EQ(Draws(&alone), 1);
}

TEST_F(InstanceDrawingTest, AnInstanceIsLitByItsOwnLightsAndSampledAtItsBounds)
{
    const uint8_t lamp = m_Lights.AddPointLight(FVEC3(0, 200, 1000), CColour(1, 1, 1, 1), CColour(0, 0, 0, 0),
                                                1000.0f, "lamp", LIGHT_NONE);
    ASSERT_NE(lamp, LIGHT_NONE);
    CEnvInstance lit;
    Place(lit, FVEC3(0, 0, 1000));
    ASSERT_EQ(lit.AddLight(lamp), 0) << "its first own light";
    lit.m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    lit.Render(m_Camera.GetViewVolume(), 1);
    ASSERT_EQ(Draws(&lit), 1);
    ASSERT_GE(m_Lights.GetActiveCount(), 1);
    EXPECT_EQ(m_Lights.GetActiveList()[0], lamp);
    EXPECT_EQ(lit.m_SampledLights[4], lamp) << "the strongest sampled light comes last";
    EXPECT_GT(lit.m_Brightness, 0.0f);

    // An object whose buffers are all marked drops the instance's own lights.
    m_Object.m_Flags |= EOFLAG_MARK_BUFFERS;
    g_RenderFrame++;
    lit.Render(m_Camera.GetViewVolume(), 1);
    EXPECT_EQ(lit.m_LightCount, 0);
    EXPECT_EQ(m_Lights.GetActiveCount(), 0);
}
} // namespace
