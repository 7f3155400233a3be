// Questions about one placed instance: hit regions, world planes and box
// corners, whether it needs drawing, and its render information.

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/RenderContext.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/RenderInfo.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Places one instance, built from an object with a 20 by 100 by 20 box, at x 100 and puts single
// queries to it, checking the answers against figures worked out by hand. Tests steer a query by
// writing straight to the fields of the object and the instance before the call. GoogleTest makes
// a new fixture for each test, so those writes do not carry over, but pointers to a test's own
// locals are cleared before it ends.
class InstanceQueriesTest : public ::testing::Test
{
protected:
    InstanceQueriesTest()
        : m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr})
    {
        m_Object.SetDefaults(&m_Context);
        m_Object.m_BoxA.Set(FVEC3(-10, 0, -10), FVEC3(10, 100, 10));
        m_Instance.SetDefaults(&m_Context, 0);
        m_Instance.Init(0, &m_Object, nullptr, FVEC3(100, 0, 0), FVEC3(0, 0, 0), "Thing");
    }

    // The managers come before the context because members are constructed in this order and the
    // context is handed their addresses.
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CEnvObject m_Object;
    CEnvInstance m_Instance;
};

TEST_F(InstanceQueriesTest, TheFirstRegionBoxHoldingThePointGivesTheRegion)
{
    CEnvObject head;
    CEnvObject body;
    head.SetDefaults(&m_Context);
    body.SetDefaults(&m_Context);
    head.m_BoxA.Set(FVEC3(-10, 80, -10), FVEC3(10, 100, 10));
    body.m_BoxA.Set(FVEC3(-20, 0, -20), FVEC3(20, 90, 20));
    // The leading entry has no object and no case expects its region 5, so a null entry must be
    // passed over. The other two overlap from y 80 to 90, where the table's order decides.
    HitRegionEntry regions[3] = {{nullptr, 5}, {&head, 0}, {&body, 1}};
    m_Object.m_pHitRegions = regions;
    m_Object.m_HitRegionCount = 3;
    struct Case
    {
        FVEC3 point;
        int32_t region;
    };
    // Points are in world space, the boxes in the object's: taking off the instance's x of 100
    // turns (120, 40, 20) into (20, 40, 20), right on the body's upper x and z limits, so the
    // bounds count as inside.
    const Case cases[] = {
        {FVEC3(100, 95, 0), 0},  // the head alone
        {FVEC3(100, 85, 0), 0},  // head and body: the first listed
        {FVEC3(100, 40, 0), 1},  // the body
        {FVEC3(120, 40, 20), 1}, // on the body box's corner
        {FVEC3(0, 40, 0), -1},   // the instance stands at x 100
        {FVEC3(100, 120, 0), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Instance.FindHitRegion(c.point), c.region) << c.point.x << " " << c.point.y;
    // A region number outside the table is never answered.
    regions[1].region = 13;
    EXPECT_EQ(m_Instance.FindHitRegion(FVEC3(100, 95, 0)), -1);
    // The table and its objects are locals, so the object lets go of them here; the null table
    // also serves as the empty case.
    m_Object.m_pHitRegions = nullptr;
    m_Object.m_HitRegionCount = 0;
    EXPECT_EQ(m_Instance.FindHitRegion(FVEC3(100, 40, 0)), -1);
}

TEST_F(InstanceQueriesTest, PlanesAndCornersAreTakenIntoTheWorld)
{
    const FVEC3 scale(2, 2, 2);
    m_Instance.SetScale(scale);
    m_Instance.SetPosition(FVEC3(100, 0, 0), 0);
    FPLANE plane;
    // Scaling by 2 takes the point from y 5 to y 10, and d is minus the normal times the point,
    // -(1 * 10) = -10. The normal must keep length 1, so b is not 2.
    m_Instance.TransformPlane(nullptr, FVEC3(0, 1, 0), FVEC3(0, 5, 0), plane);
    EXPECT_NEAR(plane.a, 0.0f, 1e-5f);
    EXPECT_NEAR(plane.b, 1.0f, 1e-5f);
    EXPECT_NEAR(plane.c, 0.0f, 1e-5f);
    EXPECT_NEAR(plane.d, -10.0f, 1e-4f) << "the point lies at y 10 once scaled";

    AABBOX box;
    box.Set(FVEC3(-1, -1, -1), FVEC3(1, 1, 1));
    FVEC3 corner(0, 0, 0);
    // Scaled and moved, the box spans x 98 to 102 and -2 to 2 in y and z. The target lies beyond
    // the high x, high y and low z sides, hence (102, 2, -2).
    ASSERT_EQ(m_Instance.NearestBoxCorner(box, FVEC3(200, 5, -5), corner), 1);
    EXPECT_NEAR(corner.x, 102.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 2.0f, 1e-4f);
    EXPECT_NEAR(corner.z, -2.0f, 1e-4f);
    // Beyond 10000 units no corner is near enough.
    corner = FVEC3(7, 7, 7);
    // A refusal must leave the output alone, which the preset 7s show.
    EXPECT_EQ(m_Instance.NearestBoxCorner(box, FVEC3(100, 20000, 0), corner), 0);
    EXPECT_EQ(corner, FVEC3(7, 7, 7));
}

TEST_F(InstanceQueriesTest, AnInstanceNeedsDrawingOncePerFrameUnlessHidden)
{
    // The frame counter is a global, so it is saved here and put back at the end; EXPECT checks do
    // not leave the test early.
    const int32_t frame = g_RenderFrame;
    g_RenderFrame = 50;
    m_Instance.m_LastDrawnFrame = 47;
    EXPECT_EQ(m_Instance.NeedsDraw(), 1);
    EXPECT_EQ(m_Instance.GetFramesSinceDrawn(), 3);
    m_Instance.m_LastDrawnFrame = 50;
    EXPECT_EQ(m_Instance.NeedsDraw(), 0);
    EXPECT_EQ(m_Instance.GetFramesSinceDrawn(), 0);
    // Frame 49 is one behind 50 and would need drawing, so the 0 can come from the hidden flag
    // alone.
    m_Instance.m_LastDrawnFrame = 49;
    m_Instance.m_Flags |= EIFLAG_HIDDEN;
    EXPECT_EQ(m_Instance.NeedsDraw(), 0);
    g_RenderFrame = frame;
}

TEST_F(InstanceQueriesTest, TextureSwapsAreKeptForTexturesTheStaticMeshesUse)
{
    CTexturePage* brick = m_Textures.AddTexture("brick", 0);
    CVBufferObject meshes(&m_Context);
    CVertexBuffer* buffer =
        TrackedNew<CVertexBuffer>("InstanceQueriesTest", MEMCAT_DEFAULT, &m_Context).release();
    ASSERT_NE(buffer, nullptr);
    buffer->m_pPage = brick;
    meshes.Append(buffer);
    m_Object.m_pVBuffer = &meshes;
    m_Object.m_MeshKind = MESHKIND_STATIC;

    EnvRenderInfo record;
    std::memset(record.swaps, 0, sizeof record.swaps);
    record.flags = RENDERINFO_SWAPS;
    record.count = 2;
    // Matching ignores letter case and the extension: BRICK.tga finds the page added as brick.
    std::strcpy(record.swaps[0].texture, "BRICK.tga");
    std::strcpy(record.swaps[0].replacement, "brick_burnt.tga");
    record.swaps[0].value = 0.5f;
    std::strcpy(record.swaps[1].texture, "glass.tga"); // drawn by no buffer
    std::strcpy(record.swaps[1].replacement, "glass_broken.tga");
    EXPECT_EQ(m_Instance.InitRenderInfo(record), 0);
    // The entry whose texture no buffer draws is dropped, so the count is 1 and not the record's
    // 2.
    ASSERT_EQ(m_Instance.m_TextureSwapCount, 1);
    EXPECT_EQ(m_Instance.m_pTextureSwaps[0].page, brick);
    EXPECT_STREQ(m_Instance.m_pTextureSwaps[0].replacement->GetName(), "brick_burnt");
    EXPECT_EQ(m_Instance.m_pTextureSwaps[0].value, 0.5f);
    EXPECT_TRUE(m_Instance.m_Flags & EIFLAG_TEXTURE_SWAPS);
    EXPECT_EQ(m_Instance.m_RenderEffect[1], -1);

    // A level that is not a plain static mesh keeps no swaps.
    m_Object.m_Flags |= 0x100;
    // The instance still holds the swap from the first call, so this one must also drop it and
    // clear the flag.
    EXPECT_EQ(m_Instance.InitRenderInfo(record), 0);
    EXPECT_EQ(m_Instance.m_TextureSwapCount, 0);
    EXPECT_FALSE(m_Instance.m_Flags & EIFLAG_TEXTURE_SWAPS);

    // The render effect alone: the pair {25, value} and both flags.
    record.flags = RENDERINFO_EFFECT;
    record.effectValue = 7;
    EXPECT_EQ(m_Instance.InitRenderInfo(record), 1);
    EXPECT_EQ(m_Instance.m_RenderEffect[0], 25);
    EXPECT_EQ(m_Instance.m_RenderEffect[1], 7);
    EXPECT_EQ(m_Instance.m_Flags & 0x1800000u, 0x1800000u);
    // A count beyond the record's room is cut to it.
    record.flags = RENDERINFO_SWAPS;
    record.count = 1000;
    m_Object.m_Flags &= ~0x100u;
    EXPECT_EQ(m_Instance.InitRenderInfo(record), 0);
    EXPECT_EQ(m_Instance.m_TextureSwapCount, 1);
    m_Object.m_pVBuffer = nullptr;
}

TEST_F(InstanceQueriesTest, ResettingTheRenderEffectClearsItOnce)
{
    m_Instance.m_RenderEffect[0] = 25;
    m_Instance.m_RenderEffect[1] = 3;
    m_Instance.m_RenderValues[0] = 4;
    m_Instance.m_RenderByte = 0x2;
    m_Instance.ResetRenderEffect();
    EXPECT_EQ(m_Instance.m_RenderEffect[0], 0);
    EXPECT_EQ(m_Instance.m_RenderEffect[1], 0);
    EXPECT_EQ(m_Instance.m_RenderValues[0], 0);
    // The old 0x2 is dropped and not kept beside the new bit, which would give 0x12.
    EXPECT_EQ(m_Instance.m_RenderByte, 0x10);
    EXPECT_TRUE(m_Instance.m_Flags & EIFLAG_TEXTURE_SWAPS);
    // Once the flag is set only the render byte's bit is added.
    m_Instance.m_RenderEffect[0] = 25;
    m_Instance.m_RenderByte = 0x4;
    m_Instance.ResetRenderEffect();
    EXPECT_EQ(m_Instance.m_RenderEffect[0], 25);
    EXPECT_EQ(m_Instance.m_RenderByte, 0x14);
}

TEST_F(InstanceQueriesTest, TheSolidTestFollowsTheLevelsSolidType)
{
    // A sphere dropped from 150 by 100 onto an instance whose first box reaches
    // y 100 and whose second box reaches y 20, both in the level's space.
    m_Object.m_BoxB.Set(FVEC3(-10, 0, -10), FVEC3(10, 20, 10));
    m_Object.m_SphereA.Set(FVEC3(0, 30, 0), 30.0f);
    struct Case
    {
        int32_t solidType;
        int32_t objectType;
        uint32_t objectFlags;
        int32_t hit;
        float contactY; // of the sphere's lowest point when it touches
    };
    const Case cases[] = {
        {3, OTYPE_ENV, 0, 1, 100.0f},                              // box A
        {3, OTYPE_TRANSFORMANIM, 0, 0, 0.0f},                      // box B, out of reach
        {3, OTYPE_TRANSFORMANIM, EOFLAG_BOX_COLLISION, 1, 100.0f}, // box A again
        {4, OTYPE_ENV, 0, 1, 60.0f},                               // the sphere
        {5, OTYPE_ENV, 0, 0, 0.0f},                                // no collision tree
        {7, OTYPE_ENV, 0, 0, 0.0f},                                // unknown type
    };
    for (const Case& c : cases)
    {
        m_Object.m_SolidTypes[0] = c.solidType;
        m_Object.m_Type = c.objectType;
        m_Object.m_Flags = c.objectFlags;
        BSPHERE sphere;
        // The lowest point starts at 160 - 10 = 150 and the sweep of 90 brings it to 60: past box
        // A's top at 100, level with the sphere's top at 30 + 30, short of box B's at 20. The
        // query is already in the level's space, so x 0 is over the boxes although the instance
        // stands at x 100.
        sphere.Set(FVEC3(0, 160, 0), 10.0f);
        SWEEPQUERY query;
        query.Set(sphere, FVEC3(0, -90, 0));
        EXPECT_EQ(m_Instance.TestSolidCollision(query, &m_Object, 0), c.hit) << "type " << c.solidType;
        if (c.hit)
        {
            EXPECT_NEAR(150.0f - query.hitDistance, c.contactY, 0.5f) << "type " << c.solidType;
        }
    }
    m_Object.m_Type = OTYPE_ENV;
    m_Object.m_Flags = 0;
}
} // namespace
