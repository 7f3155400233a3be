// Vertex-animated meshes: parts of every version read with their frames,
// blending against hand-computed values, reuse of the last blend, bad
// sections refused and transparent parts queued into the order table.

#include "render/mesh/VAnimObject.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/mesh/MeshNode.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One vertex whose x is the frame number times 10 (frame 0 at x 0), its
// normal's y the frame number.
VAnimPartSpec Part(int32_t version, int32_t frames)
{
    VAnimPartSpec p;
    p.version = version;
    p.frame0 = {MESHVERTEX{FVEC3(0, 0, 0), FVEC3(0, 0, 1), 0xFF102030, 0.5f, 0.25f},
                MESHVERTEX{FVEC3(0, 1, 0), FVEC3(0, 0, 1), 0xFF102030, 0.0f, 0.0f},
                MESHVERTEX{FVEC3(1, 0, 0), FVEC3(0, 0, 1), 0xFF102030, 1.0f, 0.0f}};
    for (int32_t f = 1; f < frames; ++f)
    {
        std::vector<MESHVERTEX> frame = p.frame0;
        frame[0].position.x = 10.0f * float(f);
        frame[0].normal.y = float(f);
        p.laterFrames.push_back(frame);
    }
    p.list = {0, 1, 2};
    p.skipped = "xy";
    return p;
}

class VAnimObjectTest : public MeshObjectReadTest<CVAnimObject>
{
protected:
    VAnimObjectTest() : MeshObjectReadTest("vanim") {}
    int32_t Read(const std::string& bytes)
    {
        return ReadObject(bytes, [](CVAnimObject& object, CFileCache2* file) { return object.Read(file); });
    }
};

TEST_F(VAnimObjectTest, EveryVersionReadsItsFramesAndCounts)
{
    for (int32_t version = 1; version <= 4; ++version)
    {
        SCOPED_TRACE(version);
        ASSERT_EQ(Read(WriteVAnimSection({Part(version, 4), Part(version, 2)}, 4)), 1);
        EXPECT_EQ(m_LeftOver, 4);
        EXPECT_EQ(m_Object->GetPartCount(), 2);
        // Faces, vertices, frames, in that order.
        int32_t faces = 0, vertices = 0, frames = 0;
        m_Object->GetCounts(&faces, &vertices, &frames);
        EXPECT_EQ(faces, 2);
        EXPECT_EQ(vertices, 6);
        EXPECT_EQ(frames, 4);
        EXPECT_EQ(m_Object->GetFirstPart()->m_FrameCount, 4);
        EXPECT_EQ(m_Object->GetFirstPart()->m_Value, 0);
    }
}

TEST_F(VAnimObjectTest, BlendsTheTwoFramesAroundTheTime)
{
    ASSERT_EQ(Read(WriteVAnimSection({Part(3, 4), Part(3, 1)}, 4)), 1);
    CVertexAnim* part = m_Object->GetFirstPart();
    part->m_OffsetU = 0.125f;
    struct Case
    {
        float time, x, normalY;
    };
    // Frame f has x 10 f; frame 0 follows frame 3.
    const Case cases[] = {{2.25f, 22.5f, 2.25f},
                          {3.5f, 15.0f, 1.5f},
                          {4.0f, 0.0f, 0.0f},
                          {1.0f, 10.0f, 1.0f},
                          // A negative time wraps to frame 3 rather than
                          // indexing before the first frame (t - k = -0.5).
                          {-1.5f, 45.0f, 4.5f}};
    for (const Case& c : cases)
    {
        part->Blend(c.time);
        const MESHVERTEX& v = part->GetWorkVertices()[0];
        EXPECT_FLOAT_EQ(v.position.x, c.x) << c.time;
        EXPECT_FLOAT_EQ(v.normal.y, c.normalY) << c.time;
        EXPECT_EQ(v.colour, 0xFF102030u);
        EXPECT_FLOAT_EQ(v.u, 0.5f + 0.125f); // frame 0's u plus the offset
    }
    // A second draw at the same time reuses the blend.
    const int32_t blends = part->GetBlendCount();
    part->Blend(-1.5f);
    EXPECT_EQ(part->GetBlendCount(), blends);
    // A time that is no number shows frame 0.
    part->Blend(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(part->GetWorkVertices()[0].position.x, 0.0f);
    // A part of one frame always shows frame 0.
    CVertexAnim* single = part->m_pNext;
    single->Blend(7.75f);
    EXPECT_FLOAT_EQ(single->GetWorkVertices()[0].position.x, 0.0f);
}

// The object's own frame count is only reported: a negative one loads the
// parts as they stand, and GetCounts hands it on as it was stored.
TEST_F(VAnimObjectTest, NegativeObjectFrameCountLoadsAndIsReported)
{
    ASSERT_EQ(Read(WriteVAnimSection({Part(3, 4)}, -3)), 1);
    EXPECT_EQ(m_LeftOver, 4);
    int32_t faces = 0, vertices = 0, frames = 0;
    m_Object->GetCounts(&faces, &vertices, &frames);
    EXPECT_EQ(frames, -3);
    EXPECT_EQ(faces, 1);
    CVertexAnim* part = m_Object->GetFirstPart();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_FrameCount, 4);
    part->Blend(2.5f);
    EXPECT_FLOAT_EQ(part->GetWorkVertices()[0].position.x, 25.0f);
}

TEST_F(VAnimObjectTest, BadSectionsAreRefused)
{
    const std::string good = WriteVAnimSection({Part(3, 2)}, 2);
    // Part words start at 12: header, version, value, flags, material,
    // texture, strip, vertices, strip count, list count, frames.
    ExpectFaultsRefused(
        good,
        {
            {"part count", 4, 100000, "part count does not fit"},
            {"no frame", 12 + 40, 0, "part has no frame"},
            {"frames past the file", 12 + 40, 100000, "do not fit"},
            {"short strip", 12 + 24, 1, "shorter than two"},
            {"index past the vertices", 12 + 44 + 3 * 36 + 3 * 24, 0x00000005, "names no vertex"},
        },
        "vertex animation section", [&](const std::string& bytes) { return Read(bytes); });
}

class VAnimDrawTest : public HeadlessRenderTest
{
protected:
    // A red quad filling the middle of the screen, in two frames that differ
    // only in where the quad lies (the second far off to the side), read into
    // the object; the eye at the origin looks at it 5 units away, unlit.
    void ReadQuad(CVAnimObject& object, uint32_t flags, MeshSectionFile& file)
    {
        VAnimPartSpec p;
        p.flags = flags;
        p.frame0 = {MESHVERTEX{FVEC3(-1, 1, 0), FVEC3(0, 0, -1), 0xFFFF0000, 0, 0},
                    MESHVERTEX{FVEC3(1, 1, 0), FVEC3(0, 0, -1), 0xFFFF0000, 1, 0},
                    MESHVERTEX{FVEC3(1, -1, 0), FVEC3(0, 0, -1), 0xFFFF0000, 1, 1},
                    MESHVERTEX{FVEC3(-1, -1, 0), FVEC3(0, 0, -1), 0xFFFF0000, 0, 1}};
        p.laterFrames = {p.frame0};
        for (MESHVERTEX& v : p.laterFrames[0])
            v.position.x += 100.0f;
        p.list = {0, 1, 2, 0, 2, 3};
        CFileCache2* in = file.Open(WriteVAnimSection({p}, 2));
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(object.Read(in), 1);
        _MATRIX world;
        world.Identity();
        world.SetTranslation(0, 0, 5);
        UseIdentityView(&world);
        device.SetLighting(0);
        device.SetClearColour(0xFF000000);
    }
};

TEST_F(VAnimDrawTest, TransparentPartsAreQueuedAndDrawnFromTheTable)
{
    CLinearBuffer pool{65536, "vanim pool"};
    CCamera camera;
    camera.SetFarDistance(100.0f);
    CItemArena arena{4096};
    COrderTable table{100, &device, &camera, nullptr};
    ASSERT_EQ(arena.Init(&pool), 1);
    ASSERT_EQ(table.Init(&pool), 1);
    CTextureManager textures;
    CMaterialManager materials;
    CRenderContext context;
    context.Build(&device, &camera, &textures, &materials, &arena, &table, nullptr, nullptr, nullptr);

    MeshSectionFile file("vanimdraw");
    CVAnimObject object(&context);
    ReadQuad(object, VAFLAG_TRANSPARENT, file);
    device.Clear(1);
    object.Render(0.0f, 0, nullptr, nullptr);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0, 1)); // queued, not drawn
    ASSERT_EQ(table.GetLowestUsed(), table.BucketIndex(FVEC3(0, 0, 5)));
    EXPECT_EQ(table.GetBucket(table.GetLowestUsed())->type, ORDER_VERTEX_ANIM);
    table.Flush();
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0xFF0000, 2)) << std::hex << Pixel(400, 300);
    EXPECT_TRUE(ColourNear(Pixel(100, 300) & 0xFFFFFF, 0, 1));
}

// Drawn through a model node, the mesh shows the time of the instance whose
// draw is under way (MeshNodeTime), frame 0 outside any: an opaque quad whose
// second frame lies far off to the side leaves the middle of the screen.
TEST_F(VAnimDrawTest, NodeDrawsShowTheDrawingInstancesTime)
{
    CTextureManager textures;
    CMaterialManager materials;
    CRenderContext context;
    context.Build(&device, nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr);
    MeshSectionFile file("vanimnode");
    CVAnimObject object(&context);
    ReadQuad(object, 0, file);
    const MeshNode node{nullptr, &object, nullptr, nullptr};

    device.Clear(1);
    DrawMeshNode(node, nullptr, nullptr);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0xFF0000, 2)) << std::hex << Pixel(400, 300);
    {
        const MeshNodeTime time(1.0f);
        device.Clear(1);
        DrawMeshNode(node, nullptr, nullptr);
        EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0, 1)) << std::hex << Pixel(400, 300);
        EXPECT_FLOAT_EQ(object.GetFirstPart()->m_LastTime, 1.0f);
    }
    EXPECT_EQ(GetMeshNodeTime(), 0.0f);
}
} // namespace
