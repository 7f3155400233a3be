// Drawing one instance: once per render frame, queued with the late renderer
// when it is marked late or lies beyond the camera's far distance (and drawn
// directly when the queue is flushed), and lit by its own lights and sampled
// at its bounds.

#include "render/Camera.h"
#include "render/LateRenderer.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/ViewVolume.h"
#include "render/lights/Lights.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/RenderInfo.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Filled by the draw hook in call order, so an instance drawn twice appears twice. It is emptied
// for each test but not for each frame.
std::vector<CEnvInstance*> g_Drawn;
// The light selection the object's meshes would be drawn with.
const void* g_SelectionSeen[2];
void RecordDraw(CEnvInstance* instance, uint32_t)
{
    g_Drawn.push_back(instance);
    // Copied during the draw, because the selection is set back to null once the draw is over.
    g_SelectionSeen[0] = CLightSelection::s_pIndices;
    g_SelectionSeen[1] = CLightSelection::s_pWeights;
}

// What the draw callback saw: the pair, and whether the lights were ready yet.
int32_t g_CallbackPair[2];
// Set to -1 before use, a count no list has, so a callback that never ran can be told from one
// that saw an empty list.
int32_t g_CallbackListCount = -1;
void RecordCallback(int32_t* pair, CEnvInstance* instance)
{
    g_CallbackPair[0] = pair[0];
    g_CallbackPair[1] = pair[1];
    g_CallbackListCount = instance->m_LightList.m_Count;
}

uint32_t g_AnimationFlags = 0;
// Stands in for the animation side and gives the same flags for whichever instance is asked about.
uint32_t AnimationFlags(const CEnvInstance*)
{
    return g_AnimationFlags;
}

// The hook, the late pass function and the frame number are shared by the whole program, while
// camera, lights and queues belong to the test. The constructor installs the shared ones and the
// destructor takes them out again, so no later test draws through them.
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
        // The far distance of 5000 is what the positions in the tests play against: 1000 and 3000
        // lie within it, 7000 beyond.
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
        // Starts a new frame, so a draw made under the previous number does not count as this
        // test's draw.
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
        // Defaults come first, as they clear the callback and light list that an instance on the
        // stack would otherwise hold with chance values.
        instance.SetDefaults(&m_Context, 0);
        instance.Init(0, &m_Object, nullptr, position, FVEC3(0, 0, 0), "Thing");
    }

    int Draws(const CEnvInstance* instance) const
    {
        // Each match adds 1, so the result tells a repeated draw from a single one.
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
    // The second call in the same frame must do nothing, since the first one noted the frame
    // number in m_LastDrawnFrame.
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
    // Both instances carry the same bit, so distance alone decides: 7000 is past the far distance
    // and is queued, 3000 is drawn at once.
    far.m_Flags2 |= 0x20;
    near.m_Flags2 |= 0x20;
    const CViewVolume& volume = m_Camera.GetViewVolume();
    late.Render(volume, 1);
    far.Render(volume, 1);
    near.Render(volume, 1);
    EXPECT_EQ(Draws(&late), 0);
    EXPECT_EQ(Draws(&far), 0) << "beyond the far distance: no view test, queued";
    EXPECT_EQ(Draws(&near), 1);
    // Marked late: the first late renderer; beyond the far distance: the second.
    EXPECT_EQ(m_Late1.GetCount(), 1);
    EXPECT_EQ(m_Late2.GetCount(), 1);
    // The late passes draw them through the same operation, directly.
    m_Late1.Flush();
    m_Late2.Flush();
    EXPECT_EQ(Draws(&late), 1);
    EXPECT_EQ(Draws(&far), 1);
    EXPECT_EQ(m_Late1.GetCount(), 0);
    EXPECT_EQ(m_Late2.GetCount(), 0);
    // Without a late renderer a late instance is drawn at once.
    CEnvInstance alone;
    Place(alone, FVEC3(0, 0, 1000));
    alone.m_State |= EISTATE_LATE;
    // Taken out of the context only after the queue has been used, since the same context serves
    // all the instances here.
    m_Context.m_pLateRenderer1 = nullptr;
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
    // AddLight returns the slot taken, so 0 means success here and must not be read as a failure.
    ASSERT_EQ(lit.AddLight(lamp), 0) << "its first own light";
    // Asks for a new sampling on the next draw, so the sampled lights and the brightness checked
    // below come from this Render.
    lit.m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    lit.Render(m_Camera.GetViewVolume(), 1);
    ASSERT_EQ(Draws(&lit), 1);
    ASSERT_GE(m_Lights.GetActiveCount(), 1);
    EXPECT_EQ(m_Lights.GetActiveList()[0], lamp);
    EXPECT_EQ(lit.m_SampledLights[4], lamp) << "the strongest sampled light comes last";
    EXPECT_GT(lit.m_Brightness, 0.0f);

    // An object whose buffers are all marked drops the instance's own lights.
    m_Object.m_Flags |= EOFLAG_MARK_BUFFERS;
    // Without a new frame the second Render would be skipped and the old lights would still be
    // listed.
    g_RenderFrame++;
    lit.Render(m_Camera.GetViewVolume(), 1);
    EXPECT_EQ(lit.m_LightCount, 0);
    // No default light was set in this test, so dropping the own lights leaves nothing switched
    // on.
    EXPECT_EQ(m_Lights.GetActiveCount(), 0);
}

TEST_F(InstanceDrawingTest, AnInstanceWithoutLightsTakesTheDefaultLightAndHandsOnItsSampling)
{
    const uint8_t fill = m_Lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(0, 0, 0), CColour(1, 1, 1, 1),
                                                      CColour(0, 0, 0, 0), "fill", LIGHT_NONE);
    const uint8_t lamp = m_Lights.AddPointLight(FVEC3(0, 200, 1000), CColour(1, 1, 1, 1), CColour(0, 0, 0, 0),
                                                1000.0f, "lamp", LIGHT_NONE);
    // From here on an instance with no lights of its own gets this light, while one with its own
    // does not.
    m_Lights.SetDefaultLight(fill);
    CEnvInstance bare;
    CEnvInstance owned;
    Place(bare, FVEC3(0, 0, 1000));
    Place(owned, FVEC3(0, 0, 1000));
    ASSERT_EQ(owned.AddLight(lamp), 0);
    bare.Render(m_Camera.GetViewVolume(), 1);
    ASSERT_EQ(m_Lights.GetActiveCount(), 1);
    EXPECT_EQ(m_Lights.GetActiveList()[0], fill);
    EXPECT_EQ(bare.m_LightList.m_Count, 1);
    EXPECT_EQ(bare.m_LightList.m_Indices[0], fill);
    // m_LightCount stays 0 while slot 0 holds the default light, so entries at or past the count
    // are not the instance's own and must not be taken for such.
    EXPECT_EQ(bare.m_Lights[0], fill) << "switched on beyond its own: recorded after them";
    EXPECT_EQ(bare.m_LightCount, 0);
    // The meshes of the draw read the instance's sampling, and only they.
    EXPECT_EQ(g_SelectionSeen[0], static_cast<const void*>(bare.m_SampledLights));
    EXPECT_EQ(g_SelectionSeen[1], static_cast<const void*>(bare.m_SampledContributions));
    EXPECT_EQ(CLightSelection::s_pIndices, nullptr);

    owned.Render(m_Camera.GetViewVolume(), 1);
    // The active list is made anew for each draw: the default light switched on for the instance
    // before is gone, though both are drawn in one frame.
    ASSERT_EQ(m_Lights.GetActiveCount(), 1) << "its own light stands in for the default";
    EXPECT_EQ(m_Lights.GetActiveList()[0], lamp);
    EXPECT_EQ(owned.m_LightList.m_Count, 1);
    EXPECT_EQ(g_SelectionSeen[0], static_cast<const void*>(owned.m_SampledLights));
}

TEST_F(InstanceDrawingTest, AFixedLightInstanceIsLitByTheFixedLightAlone)
{
    const uint8_t fixed = m_Lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(0, 0, 0), CColour(1, 1, 1, 1),
                                                       CColour(0, 0, 0, 0), "fixed", LIGHT_NONE);
    const uint8_t lamp = m_Lights.AddPointLight(FVEC3(0, 200, 1000), CColour(1, 1, 1, 1), CColour(0, 0, 0, 0),
                                                1000.0f, "lamp", LIGHT_NONE);
    EXPECT_EQ(m_Lights.GetFixedLight(), LIGHT_NONE) << "none until set";
    // Setting the light is not enough; an instance also needs EIFLAG_FIXED_LIGHT, and then the
    // lamp it owns is left out of both lists.
    m_Lights.SetFixedLight(fixed);
    CEnvInstance statue;
    Place(statue, FVEC3(0, 0, 1000));
    ASSERT_EQ(statue.AddLight(lamp), 0);
    statue.m_Flags |= EIFLAG_FIXED_LIGHT;
    statue.Render(m_Camera.GetViewVolume(), 1);
    ASSERT_EQ(m_Lights.GetActiveCount(), 1);
    EXPECT_EQ(m_Lights.GetActiveList()[0], fixed);
    ASSERT_EQ(statue.m_LightList.m_Count, 1);
    EXPECT_EQ(statue.m_LightList.m_Indices[0], fixed);

    // Its own lighting state bit gives it its own lights again.
    statue.m_State |= 0x10000;
    g_RenderFrame++;
    statue.Render(m_Camera.GetViewVolume(), 1);
    ASSERT_GE(m_Lights.GetActiveCount(), 1);
    EXPECT_EQ(m_Lights.GetActiveList()[0], lamp);
}

TEST_F(InstanceDrawingTest, ProjectedLightsAreLeftOutUnlessTheAnimatedInstanceAsksForThem)
{
    CEnvObject animated;
    animated.SetDefaults(&m_Context);
    animated.m_Type = OTYPE_TRANSFORMANIM;
    animated.m_SphereA = animated.m_SphereB = m_Object.m_SphereB;
    CEnvInstance plain;
    CEnvInstance figure;
    Place(plain, FVEC3(0, 0, 1000));
    // Set up by hand instead of with Place, which would tie the instance to the fixture's own
    // object.
    figure.SetDefaults(&m_Context, 0);
    figure.m_pObject = &animated;
    figure.m_Matrix.Identity();
    g_AnimatedInstanceCalls.animationFlags = AnimationFlags;
    struct Case
    {
        CEnvInstance* instance;
        uint32_t animationFlags;
        int32_t projectedMode;
    };
    // For the animated instance bit 0x1 gives mode 0 and bit 0x2 gives mode 1. The plain one gets
    // mode 1 even with 0x1 set, so the flags count only for an animated object.
    const Case cases[] = {{&figure, 0x1, 0}, {&figure, 0x2, 1}, {&plain, 0x1, 1}};
    for (const Case& c : cases)
    {
        g_AnimationFlags = c.animationFlags;
        // Neither expected mode is -1, so the value found afterwards must have been set by the
        // draw.
        m_Lights.SetProjectedMode(-1);
        // Draw goes past the once-per-frame check in Render, so the same figure can be drawn twice
        // without a new frame.
        c.instance->Draw();
        EXPECT_EQ(m_Lights.GetProjectedMode(), c.projectedMode) << "flags " << c.animationFlags;
    }
    // The table of calls is global and would otherwise keep pointing at this test's function.
    g_AnimatedInstanceCalls.animationFlags = nullptr;
    m_Lights.SetProjectedMode(1);
}

TEST_F(InstanceDrawingTest, TheDrawCallbackSeesTheRenderEffectPairBeforeTheLights)
{
    CEnvInstance tinted;
    Place(tinted, FVEC3(0, 0, 1000));
    EnvRenderInfo info;
    info.flags = RENDERINFO_EFFECT;
    info.effectValue = 0x7F00FF00;
    ASSERT_EQ(tinted.InitRenderInfo(info), 1);
    // A planted count that the draw's own preparation would replace. Seeing 5 in the callback
    // proves that it ran before that step.
    tinted.m_LightList.m_Count = 5;
    tinted.m_pfnDrawCallback = RecordCallback;
    g_CallbackListCount = -1;
    tinted.Render(m_Camera.GetViewVolume(), 1);
    EXPECT_EQ(g_CallbackPair[0], 25);
    EXPECT_EQ(g_CallbackPair[1], 0x7F00FF00);
    EXPECT_EQ(g_CallbackListCount, 5) << "called before the draw's lights are prepared";
    EXPECT_EQ(Draws(&tinted), 1);
    // Cleared with the render information when the instance returns to its defaults.
    tinted.SetDefaults(&m_Context, 0);
    EXPECT_EQ(tinted.m_pfnDrawCallback, nullptr);
    EXPECT_EQ(tinted.m_LightList.m_Count, 0);
}
} // namespace
