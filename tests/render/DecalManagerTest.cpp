/*
 * Cuts decals out of a flat grid mesh, commits and draws them on a headless device, then checks
 * the decal records, the counters and the pixels. The fixture gives CDecalManager its triangles
 * and its clock through static members, which are shared by the managers a test creates and
 * therefore cleared again afterwards. A decal goes through ResetHeaps, ClipToObject and
 * CommitDecal, in that order, after GetHeapRequirements has given the manager its memory.
 * RenderAll then draws the committed groups kept in the ring and also moves their fading and
 * growth on, so several checks need more than one draw.
 */
#include "render/lights/DecalManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "Tessaro3/Core/memory/RingBuffer.h"
#include "platform/d3d9/D3D9States.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A mesh of one vertex buffer: a square at depth z facing the camera (-z),
// cut into a grid so that decals clip real triangles.
struct TestMesh
{
    std::vector<MESHVERTEX> vertices;
    std::vector<uint16_t> indices;
    // MeshTriangles answers 0 from this buffer number upwards, so with 1 only buffer 0 yields
    // triangles.
    int32_t buffers = 1;
};

// Vertices run row by row from the top left, cells + 1 to a row. Six cells with half = 15 give
// steps of 5, 49 vertices and 72 triangles. The indices are 16 bits wide, so the grid must stay
// within 65536 vertices.
TestMesh Square(float z, float half, int32_t cells)
{
    TestMesh mesh;
    const float step = 2.0f * half / float(cells);
    for (int32_t j = 0; j <= cells; ++j)
        for (int32_t i = 0; i <= cells; ++i)
            mesh.vertices.push_back({FVEC3(-half + step * float(i), half - step * float(j), z),
                                     FVEC3(0, 0, -1), 0xFFFFFFFF, 0, 0});
    const int32_t row = cells + 1;
    for (int32_t j = 0; j < cells; ++j)
        for (int32_t i = 0; i < cells; ++i)
        {
            // With six cells a row has 7 vertices, so the first cell has a = 0, b = 1, c = 7, d =
            // 8 and the triangles 0 1 7 and 7 1 8. Both turn the same way, clockwise as the camera
            // sees them.
            const uint16_t a = uint16_t(j * row + i), b = uint16_t(a + 1), c = uint16_t(a + row),
                           d = uint16_t(c + 1);
            for (uint16_t k : {a, b, c, c, b, d})
                mesh.indices.push_back(k);
        }
    return mesh;
}

// The triangle source given to the manager. It hands out pointers into the mesh's own vectors, so
// the mesh has to stay alive and unchanged while a decal is being cut from it; a return of 0 means
// there is no such buffer.
int32_t MeshTriangles(const void* mesh, int32_t buffer, DECALMESH* out)
{
    const TestMesh* m = static_cast<const TestMesh*>(mesh);
    if (buffer >= m->buffers)
        return 0;
    out->vertexCount = int32_t(m->vertices.size());
    out->indexCount = int32_t(m->indices.size());
    out->vertices = const_cast<MESHVERTEX*>(m->vertices.data());
    out->indices = const_cast<uint16_t*>(m->indices.data());
    return 1;
}

// Only the address counts: two different integers stand for two different instances. The result
// must never be dereferenced, because no CEnvInstance lies behind it.
CEnvInstance* Handle(int32_t& token)
{
    return reinterpret_cast<CEnvInstance*>(&token);
}

class DecalManagerTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        CDecalManager::s_pTriangleSource = MeshTriangles;
        CDecalManager::s_pClock = &clock;
        clock.m_Time = 0;
        // The identity serves as the view and as the object's matrix alike, so mesh coordinates
        // are also camera coordinates.
        world.Identity();
        const _MATRIX projection = NearFarProjection();
        device.SetViewMatrix(&world);
        device.SetProjectionMatrix(&projection);
    }
    void TearDown() override
    {
        CDecalManager::s_pTriangleSource = nullptr;
        CDecalManager::s_pClock = nullptr;
        // One test installs a hook here; left in place it would hide decals in the tests that run
        // after it.
        CDecalManager::s_Hooks = {};
        HeadlessRenderTest::TearDown();
    }

    // Runs the whole sequence for one decal and returns its group, or null if nothing was
    // committed. The decal starts at depth 15 and looks along +z, so a square at depth 20 lies 5
    // units into its box. The fixture's volume is overwritten by each call.
    CDecalGroup* Place(CDecalManager& decals, const TestMesh& mesh, CEnvInstance* instance, float x = 0.0f)
    {
        volume.FromDecal(FVEC3(x, 0, 15), FVEC3(0, 0, 1), 5.0f, 10.0f, 0.0f);
        decals.ResetHeaps(nullptr);
        decals.ClipToObject(&volume, instance, &mesh, nullptr, nullptr, world, &world, 1, 0, 0xFFFF0000);
        return decals.CommitDecal();
    }

    // The surface the decal was cut from, grey, drawn first with depth.
    void DrawSurface(const TestMesh& mesh)
    {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device.SetRenderMode(RENDERMODE_OPAQUE_ALPHA);
        device.SetLighting(0);
        device.SetBlankTexture(0);
        device.SetZEnable(1);
        device.SetZWrite(1);
        device.SetCullMode(D3DCULL_NONE);
        device.SetWorldMatrix(&world);
        // The mesh itself is white; a grey copy lets a red decal and the bare surface be told
        // apart in the pixels without changing what later decals are cut from.
        std::vector<MESHVERTEX> grey = mesh.vertices;
        for (MESHVERTEX& v : grey)
            v.colour = 0xFF808080;
        device.SetFVF(0x152);
        device.DrawIndexedTriListUP(int32_t(mesh.indices.size() / 3), int32_t(grey.size()), grey.data(),
                                    mesh.indices.data(), int32_t(sizeof(MESHVERTEX)));
        // Equal depth fails from here on: only the depth bias lets the decal through.
        device.SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESS);
        // One white light along the view lights the decal's vertex colours as they are.
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        d3d->SetLight(0, &light);
        d3d->LightEnable(0, 1);
        d3d->SetRenderState(D3DRS_AMBIENT, 0);
    }

    CGameClock clock;
    _MATRIX world;
    CDecalVolume volume;
};

TEST_F(DecalManagerTest, ADecalOnACoplanarSurfaceWinsByDepthBiasAndFades)
{
    ASSERT_TRUE(device.GetFeatures() & FEATURE_DEPTH_BIAS);
    // Declared before the manager that takes its memory from it, so it is destroyed after the
    // manager.
    CLinearBuffer heap(400000, "test heap");
    CDecalManager decals(1);
    ASSERT_EQ(decals.GetHeapRequirements(&heap), 1);
    const TestMesh floor = Square(20.0f, 15.0f, 6);
    int32_t token = 0;
    CDecalGroup* group = Place(decals, floor, Handle(token));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(decals.GetPendingCount(), 0);
    // Every vertex lies within the box and has its picture coordinates inside the 5 % margin.
    const CDecal* piece = group->first;
    ASSERT_NE(piece, nullptr);
    EXPECT_GE(piece->indexCount, 6);
    for (int32_t i = 0; i < piece->vertexCount; ++i)
    {
        EXPECT_LE(std::fabs(piece->vertices[i].position.x), 5.0001f);
        EXPECT_GE(piece->vertices[i].u, 0.05f - 1e-4f);
        EXPECT_LE(piece->vertices[i].u, 0.95f + 1e-4f);
    }
    // One second at full strength and then a fade of two, so 2000 ms is half way and 3000 ms is
    // the end.
    group->SetTimer(1.0f, 2.0f);

    // Centre of the decal: x, y = 0 at depth 20; 7 units aside is outside its 5.
    const uint32_t outsideX = uint32_t(400.0f + 400.0f * 7.0f / 20.0f);
    // At depth 20 the point 7 units aside falls on x = 400 + 140 = 540, while the decal's edge at
    // 5 units falls on x = 500.
    DrawSurface(floor);
    decals.RenderAll();
    EXPECT_EQ(decals.GetDrawnCount(), 1u);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0xFF0000, 2));
    // Decals draw clamped and leave both samplers wrapping again.
    for (uint32_t stage : {0u, 1u})
        for (uint32_t type : {uint32_t(D3DSAMP_ADDRESSU), uint32_t(D3DSAMP_ADDRESSV)})
        {
            uint32_t mode = 0;
            ASSERT_EQ(d3d->GetSamplerState(stage, type, &mode), D3D_OK);
            EXPECT_EQ(mode, uint32_t(D3DTADDRESS_WRAP)) << "stage " << stage << " type " << type;
        }
    EXPECT_TRUE(ColourNear(Pixel(outsideX, 300) & 0xFFFFFF, 0x808080, 1));

    // Half way through the fade (the colours follow after each draw).
    clock.m_Time = 2000;
    // This first round still shows the old colours and only works out the new ones. The surface is
    // then drawn again to wipe the picture before the round that is measured.
    DrawSurface(floor);
    decals.RenderAll();
    // Now the half-faded colours are used: red is 127 + 128 * 128 / 255, about 191 (0xBF), and
    // green and blue keep about 64 (0x40) of the grey.
    DrawSurface(floor);
    decals.RenderAll();
    // Red at alpha 127 over grey 128.
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0xBF4040, 3));

    // Past the fade it is gone, and stays in the ring drawing nothing.
    clock.m_Time = 3100;
    DrawSurface(floor);
    decals.RenderAll();
    DrawSurface(floor);
    decals.RenderAll();
    EXPECT_EQ(group->visible, 0);
    EXPECT_EQ(decals.GetDrawnCount(), 0u);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x808080, 1));
    EXPECT_EQ(decals.GetRing()->GetCount(), 1);
    decals.ResetHeapRequirements();
}

TEST_F(DecalManagerTest, RemovingAnInstanceRemovesItsPiecesAlways)
{
    CLinearBuffer heap(400000, "test heap");
    CDecalManager decals(1);
    ASSERT_EQ(decals.GetHeapRequirements(&heap), 1);
    const TestMesh floor = Square(20.0f, 15.0f, 2);
    int32_t a = 0, b = 0;
    CDecalGroup* first = Place(decals, floor, Handle(a));
    CDecalGroup* second = Place(decals, floor, Handle(b), 3.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A piece pending for the instance at the time it goes is dropped too.
    volume.FromDecal(FVEC3(0, 0, 15), FVEC3(0, 0, 1), 5.0f, 10.0f, 0.0f);
    decals.ResetHeaps(nullptr);
    // Left without a commit on purpose, so that the removal below meets a piece which is not yet
    // in the ring.
    decals.ClipToObject(&volume, Handle(a), &floor, nullptr, nullptr, world, &world, 1, 0, 0xFFFFFFFF);

    decals.RemoveForInstance(Handle(a));
    // The committed piece keeps its record, but loses both pointers to the instance and is hidden,
    // so nothing in it can refer to an object that is gone.
    EXPECT_EQ(first->first->instance, nullptr);
    EXPECT_EQ(first->first->liveMatrix, nullptr);
    EXPECT_EQ(first->first->visible, 0);
    EXPECT_EQ(second->first->instance, Handle(b));
    EXPECT_EQ(decals.GetRemovedCount(), 1u);
    // The pending piece can still be committed, but without an instance it is not drawn, which is
    // why the draw below counts one piece.
    CDecalGroup* late = decals.CommitDecal();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->first->instance, nullptr);

    DrawSurface(floor);
    decals.RenderAll();
    EXPECT_EQ(decals.GetDrawnCount(), 1u); // only b's piece

    // A piece whose instance was not drawn this frame is skipped.
    static CEnvInstance* drawn = nullptr;
    // Static because the hook is a lambda without captures, which could not reach an ordinary
    // local variable. Naming a as the drawn instance leaves b's piece, the last one alive, to be
    // skipped.
    drawn = Handle(a);
    CDecalManager::s_Hooks.instanceDrawn = [](CEnvInstance* instance) { return instance == drawn ? 1 : 0; };
    decals.RenderAll();
    EXPECT_EQ(decals.GetDrawnCount(), 0u);
    decals.ResetHeapRequirements();
}

TEST_F(DecalManagerTest, APieceFollowsTheObjectsOwnMatrixOrKeepsItsCopy)
{
    CLinearBuffer heap(400000, "test heap");
    CDecalManager decals(1);
    ASSERT_EQ(decals.GetHeapRequirements(&heap), 1);
    const TestMesh floor = Square(20.0f, 15.0f, 2);
    // With follow set, the piece holds a pointer to the object's matrix and is drawn at its new
    // place (3, 4, 5). Without it, the pointer is null and the piece stays at the origin, where
    // the matrix passed at clipping time put it.
    for (int32_t follow : {1, 0})
    {
        // The object's own matrix, which lives with the object and moves with it.
        _MATRIX objectMatrix;
        objectMatrix.Identity();
        int32_t token = 0;
        volume.FromDecal(FVEC3(0, 0, 15), FVEC3(0, 0, 1), 5.0f, 10.0f, 0.0f);
        decals.ResetHeaps(nullptr);
        decals.ClipToObject(&volume, Handle(token), &floor, nullptr, nullptr, world, &objectMatrix, follow, 0,
                            0xFFFFFFFF);
        CDecalGroup* group = decals.CommitDecal();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->first->liveMatrix, follow ? &objectMatrix : nullptr);
        objectMatrix.SetTranslation(3.0f, 4.0f, 5.0f);
        decals.RenderAll();
        ASSERT_GE(decals.GetDrawnCount(), 1u);
        const FVEC3 drawnAt = device.GetWorldMatrix()->GetTranslation();
        EXPECT_FLOAT_EQ(drawnAt.x, follow ? 3.0f : 0.0f) << "follow " << follow;
        EXPECT_FLOAT_EQ(drawnAt.z, follow ? 5.0f : 0.0f) << "follow " << follow;
        // The matrix and the token end with this pass of the loop, so the piece must let go of
        // them before the next pass calls RenderAll.
        decals.RemoveForInstance(Handle(token));
    }
    // Without the object's matrix nothing is cut.
    decals.ResetHeaps(nullptr);
    int32_t token = 0;
    decals.ClipToObject(&volume, Handle(token), &floor, nullptr, nullptr, world, nullptr, 1, 0, 0xFFFFFFFF);
    EXPECT_EQ(decals.CommitDecal(), nullptr);
    decals.ResetHeapRequirements();
}

TEST_F(DecalManagerTest, TheRingDropsTheOldestAndDisabledDecalsDoNothing)
{
    CLinearBuffer heap(400000, "test heap");
    CDecalManager decals(1);
    ASSERT_EQ(decals.GetHeapRequirements(&heap), 1);
    // Twelve cells make 288 triangles, so the decals are cut into more triangles than in the other
    // tests and fill the ring sooner.
    const TestMesh floor = Square(20.0f, 15.0f, 12);
    int32_t token = 0;
    CDecalGroup* oldest = Place(decals, floor, Handle(token));
    ASSERT_NE(oldest, nullptr);
    int32_t most = 0;
    for (int32_t i = 0; i < 200; ++i)
    {
        ASSERT_NE(Place(decals, floor, Handle(token), float(i % 5)), nullptr);
        most = std::max(most, decals.GetRing()->GetCount());
    }
    // 201 decals were placed in all, so a smaller count proves that old ones were dropped. The
    // pointer to the oldest group must not be used from here on, since its memory may have been
    // taken by a newer one.
    EXPECT_LT(decals.GetRing()->GetCount(), 201);
    EXPECT_GT(most, 1);
    EXPECT_EQ(decals.GetRing()->GuardIntact(), 1);

    // Growth: a start size below the full size scales the picture up until it
    // reaches full size; a rate of 1 never touches the coordinates.
    volume.FromDecal(FVEC3(0, 0, 15), FVEC3(0, 0, 1), 5.0f, 10.0f, 0.0f);
    volume.startSize = 2.5f;
    volume.growthRate = 0.5f;
    decals.ResetHeaps(nullptr);
    decals.ClipToObject(&volume, Handle(token), &floor, nullptr, nullptr, world, &world, 1, 0, 0xFFFFFFFF);
    CDecalGroup* growing = decals.CommitDecal();
    ASSERT_NE(growing, nullptr);
    EXPECT_FLOAT_EQ(growing->currentScale, 10.0f);
    growing->SetTimer(100.0f, 1.0f);
    // The clock's time stands still while the frame delta is half a second, so the ten draws
    // advance the growth without bringing the fade any nearer.
    clock.m_FrameDelta = 0.5f;
    for (int32_t frame = 0; frame < 10; ++frame)
        decals.RenderAll();
    EXPECT_FLOAT_EQ(growing->growthRate, 1.0f);
    clock.m_FrameDelta = 0.0f;

    // A manager made with 0 is switched off: it takes no memory, and the calls below must pass
    // without effect although their arguments are the same valid ones as above.
    CDecalManager off(0);
    EXPECT_EQ(off.GetHeapRequirements(&heap), 0);
    off.ResetHeaps(nullptr);
    off.ClipToObject(&volume, Handle(token), &floor, nullptr, nullptr, world, &world, 1, 0, 0xFFFFFFFF);
    EXPECT_EQ(off.CommitDecal(), nullptr);
    off.RenderAll();
    off.RemoveForInstance(Handle(token));
    decals.ResetHeapRequirements();
}

} // namespace
