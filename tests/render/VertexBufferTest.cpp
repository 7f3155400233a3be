// Static meshes: the section of every version read field by field, bad
// sections refused, texture tiles rebased, strips that draw the list's
// triangles, transparent buffers queued and a cube drawn and read back.

#include "render/mesh/VertexBuffer.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/strips/Strips.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/EnvironmentMap.h"
#include "render/mesh/VBufferObject.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "support/LogCapture.h"
#include "support/devices/MeshDrawFixture.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

namespace
{
MESHVERTEX Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f)
{
    return MESHVERTEX{FVEC3(x, y, z), FVEC3(0, 0, -1), 0xFFFFFFFF, u, v};
}

MeshBufferSpec Triangle(int32_t version)
{
    MeshBufferSpec b;
    b.version = version;
    b.vertices = {Vertex(0, 0, 0, 3.2f, 0.5f), Vertex(1, 0, 0, 3.9f, 1.5f), Vertex(0, 1, 0, 3.5f, 1.0f)};
    b.list = {0, 1, 2};
    b.skipped = "abc";
    b.skipped16 = {1, 2};
    b.faceCount = 1;
    b.itemValues = {7};
    b.tileU = 0;
    b.tileV = 1;
    return b;
}

class VertexBufferTest : public MeshObjectReadTest<CVBufferObject>
{
protected:
    VertexBufferTest() : MeshObjectReadTest("vbuf") {}

    // Reads the section; the object is kept for the checks.
    int32_t Read(const std::string& bytes, bool trailer = true)
    {
        return ReadObject(
            bytes, [](CVBufferObject& object, CFileCache2* file) { return object.Read(file, 7); }, trailer);
    }
};

TEST_F(VertexBufferTest, EveryVersionReadsToTheEndOfItsSection)
{
    for (int32_t version = 1; version <= 6; ++version)
    {
        SCOPED_TRACE(version);
        ASSERT_EQ(Read(WriteStaticMeshSection({Triangle(version), Triangle(version)})), 1);
        EXPECT_EQ(m_LeftOver, 4); // only the trailer is left
        ASSERT_EQ(m_Object->GetBufferCount(), 2);
        const CVertexBuffer* b = m_Object->GetFirstBuffer();
        EXPECT_EQ(b->GetVersion(), version);
        EXPECT_EQ(b->GetVertexCount(), 3);
        EXPECT_EQ(b->GetPrimitiveCount(), 1);
        EXPECT_EQ(b->GetBytes(), 3 * 2 + 3 * 36);
        EXPECT_EQ(m_Object->GetBytes(), 2 * b->GetBytes());
        // Unknown ids fall back to the first page and material.
        EXPECT_EQ(b->GetPage(), m_Textures.GetPage(0));
        EXPECT_EQ(b->GetMaterial(), m_Materials.GetMaterial(0));
        if (version >= 3)
        {
            EXPECT_EQ(b->GetTileU(), 0); // as stored
            EXPECT_EQ(b->GetTileV(), 1);
        }
        else
        {
            // Computed: all u between 3.2 and 3.9 move down by 3; v spans two tiles.
            EXPECT_EQ(b->GetTileU(), 1);
            EXPECT_EQ(b->GetTileV(), 0);
            EXPECT_FLOAT_EQ(const_cast<CVertexBuffer*>(b)->LockVertices()[0].u, 3.2f - 3.0f);
        }
    }
}

TEST_F(VertexBufferTest, IdsFindTheListedPageAndMaterial)
{
    CTexturePage* page = m_Textures.AddTexture("bricks.png", 0);
    const EvoMaterialEntry entry{{1, 0, 0, 1}, {0, 0, 0, 1}, 0, {0, 0, 0, 1}};
    CMaterial* material = m_Materials.AddMaterial(D3DCOLORVALUE{1, 0, 0, 1}, D3DCOLORVALUE{0, 0, 0, 1}, 0,
                                                  D3DCOLORVALUE{0, 0, 0, 1});
    MeshBufferSpec b = Triangle(4);
    b.textureId = MeshTextureId("Textures\\BRICKS.bmp");
    b.materialId = MeshMaterialId(entry);
    ASSERT_EQ(Read(WriteStaticMeshSection({b})), 1);
    EXPECT_EQ(m_Object->GetFirstBuffer()->GetPage(), page);
    EXPECT_EQ(m_Object->GetFirstBuffer()->GetMaterial(), material);
}

TEST_F(VertexBufferTest, TileRebasingFollowsTheWholePartTowardsMinusInfinity)
{
    struct Case
    {
        std::array<float, 3> u;
        int32_t flag;
        float firstAfter;
    };
    const Case cases[] = {
        {{3.2f, 3.9f, 3.5f}, 1, 0.2f},    // one tile: moved down by 3
        {{0.5f, 1.5f, 1.0f}, 0, 0.5f},    // two tiles from 0: no move
        {{-0.5f, 0.5f, 0.0f}, 0, 0.5f},   // k -1 and 0: moved up by 1
        {{-1.0f, -0.5f, -0.2f}, 1, 0.0f}, // whole -1 is its own tile
        {{-2.0f, -1.0f, -1.5f}, 0, 0.0f}, // k -2 and -1: moved up by 2
    };
    for (const Case& c : cases)
    {
        MeshBufferSpec b = Triangle(2);
        for (int i = 0; i < 3; ++i)
            b.vertices[size_t(i)].u = c.u[size_t(i)];
        ASSERT_EQ(Read(WriteStaticMeshSection({b})), 1);
        CVertexBuffer* buffer = m_Object->GetFirstBuffer();
        EXPECT_EQ(buffer->GetTileU(), c.flag) << c.u[0];
        EXPECT_NEAR(buffer->LockVertices()[0].u, c.firstAfter, 1e-6f) << c.u[0];
    }
    // Coordinates that are no number or lie past the int range are read
    // without a fault.
    MeshBufferSpec odd = Triangle(1);
    odd.vertices[0].u = std::numeric_limits<float>::quiet_NaN();
    odd.vertices[1].u = 3.0e9f;
    odd.vertices[2].v = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(Read(WriteStaticMeshSection({odd})), 1);
}

TEST_F(VertexBufferTest, BadSectionsAreRefusedWithTheFileAndReason)
{
    const std::string good = WriteStaticMeshSection({Triangle(5)});
    // Offsets in a version-5 section: 8 (count), then buffer words from 8.
    ExpectFaultsRefused(good,
                        {
                            {"buffer count", 4, 1000000, "buffer count does not fit"},
                            {"vertex count", 8 + 28, 0x10000000, "vertex count does not fit"},
                            {"list count", 8 + 36, 5000, "index counts do not fit"},
                            {"strip flag with a short strip", 8 + 24, 1, "strip is shorter"},
                            {"index past the vertices", 8 + 44 + 3 * 36, 0x00090000, "names no vertex"},
                            {"skipped bytes", 8 + 44 + 3 * 36 + 6 + 4, 100000, "skipped block"},
                        },
                        "MESH.EVO: static mesh section",
                        [&](const std::string& bytes) { return Read(bytes); });
    // Every cut of the section is refused without reading past the file.
    for (size_t cut = 0; cut < good.size(); cut += 7)
    {
        LogCapture log;
        EXPECT_EQ(Read(good.substr(0, cut), false), 0) << cut;
    }
}

// The triangles a list draws, each turned to start at its smallest position.
std::multiset<std::array<float, 9>> TriangleSet(const MESHVERTEX* vertices, const uint16_t* list,
                                                int32_t count)
{
    std::multiset<std::array<float, 9>> set;
    for (int32_t t = 0; t + 2 < count; t += 3)
    {
        std::array<std::array<float, 3>, 3> p;
        for (int k = 0; k < 3; ++k)
        {
            const FVEC3& v = vertices[list[t + k]].position;
            p[size_t(k)] = {v.x, v.y, v.z};
        }
        const size_t first = size_t(std::min_element(p.begin(), p.end()) - p.begin());
        std::array<float, 9> key;
        for (size_t k = 0; k < 3; ++k)
            for (size_t c = 0; c < 3; ++c)
                key[3 * k + c] = p[(first + k) % 3][c];
        set.insert(key);
    }
    return set;
}

TEST(VertexBufferBuild, StrippedBuffersDrawExactlyTheListsTriangles)
{
    CRenderContext context;
    // A 6 x 6 grid of quads plus a lone triangle, welded by FindVertex.
    std::vector<MESHVERTEX> listVertices;
    std::vector<uint16_t> list;
    CVertexBuffer buffer(&context);
    auto add = [&](const MESHVERTEX& v)
    {
        const int32_t index = buffer.FindVertex(v);
        ASSERT_GE(index, 0);
        ASSERT_EQ(buffer.AddIndex(uint16_t(index)), 1);
        listVertices.push_back(v);
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const MESHVERTEX a = Vertex(float(x), float(y), 0), b = Vertex(float(x + 1), float(y), 0),
                             c = Vertex(float(x + 1), float(y + 1), 0), d = Vertex(float(x), float(y + 1), 0);
            for (const MESHVERTEX& v : {a, b, c, a, c, d})
                add(v);
        }
    for (const MESHVERTEX& v : {Vertex(10, 10, 0), Vertex(11, 10, 0), Vertex(10, 11, 0)})
        add(v);
    EXPECT_EQ(buffer.GetVertexCount(), 49 + 3); // welded
    for (size_t i = 0; i < listVertices.size(); ++i)
        list.push_back(uint16_t(i));
    const auto wanted = TriangleSet(listVertices.data(), list.data(), int32_t(list.size()));
    std::vector<uint32_t> values(list.size() / 3);
    for (size_t t = 0; t < values.size(); ++t)
        values[t] = uint32_t(100 + t);
    std::vector<uint32_t> derived(list.size());

    ASSERT_EQ(buffer.Close(1, values.data(), derived.data()), 1);
    ASSERT_TRUE(buffer.IsStripped());
    EXPECT_EQ(buffer.GetPrimitiveCount(), buffer.GetStripIndexCount() - 2);
    // The derived list and the strip itself draw the same triangles as the input.
    EXPECT_EQ(TriangleSet(buffer.LockVertices(), buffer.LockIndices(), buffer.GetListIndexCount()), wanted);
    std::vector<uint16_t> fromStrip;
    const uint16_t* s = buffer.GetStripIndices();
    for (int32_t j = 2; j < buffer.GetStripIndexCount(); ++j)
        if (s[j - 2] != s[j - 1] && s[j - 1] != s[j] && s[j - 2] != s[j])
        {
            // Odd triangles of a strip are wound the other way round.
            if (j % 2 == 0)
                fromStrip.insert(fromStrip.end(), {s[j - 2], s[j - 1], s[j]});
            else
                fromStrip.insert(fromStrip.end(), {s[j - 1], s[j - 2], s[j]});
        }
    EXPECT_EQ(TriangleSet(buffer.LockVertices(), fromStrip.data(), int32_t(fromStrip.size())), wanted);
    // Every derived triangle kept the value of its input triangle.
    for (int32_t t = 0; t < buffer.GetListIndexCount() / 3; ++t)
    {
        EXPECT_GE(derived[size_t(t)], 100u);
        EXPECT_LT(derived[size_t(t)], 100u + values.size());
    }
}

TEST(VertexBufferBuild, CollectionCapacitiesAndIndicesAreChecked)
{
    CRenderContext context;
    CVertexBuffer buffer(&context);
    for (int32_t i = 0; i < CVertexBuffer::BUILD_VERTICES; ++i)
        ASSERT_EQ(buffer.FindVertex(Vertex(float(i), 0, 0)), i);
    EXPECT_EQ(buffer.FindVertex(Vertex(-1, 0, 0)), -1);
    EXPECT_EQ(buffer.FindVertex(Vertex(5, 0, 0)), 5); // found, not added
    EXPECT_EQ(buffer.AddIndex(uint16_t(CVertexBuffer::BUILD_VERTICES)), 0);
    for (int32_t i = 0; i < CVertexBuffer::BUILD_INDICES; ++i)
        ASSERT_EQ(buffer.AddIndex(uint16_t(i % 3)), 1);
    EXPECT_EQ(buffer.AddIndex(0), 0);
    StripResult result;
    const uint16_t bad[3] = {0, 1, 9};
    EXPECT_FALSE(StripifyList(bad, 3, 3, 16, result));
}

class VertexBufferDrawTest : public MeshDrawTest
{
protected:
    // A square page made in memory, texel colours from the function (x to
    // the right, y down).
    template <class F> CTexturePage* MemoryPage(const char* name, int32_t size, F texel)
    {
        uint8_t* image = nullptr;
        const int32_t bytes = device.CreateTextureBuffer(size, size, D3DFMT_A8R8G8B8, &image, nullptr);
        EXPECT_GT(bytes, 0);
        if (!image)
            return nullptr;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                StoreLE32(image + 128 + 4 * (y * size + x), texel(x, y));
        CTexturePage* page = textures.AddTexture(name, 0);
        page->SetImage(image, bytes);
        textures.EnsureLoaded(page);
        page->SetImage(nullptr, 0);
        delete[] image;
        EXPECT_NE(page->GetTexture(), nullptr);
        return page;
    }

    // A cube section read and placed at z = 5, blending off.
    void ReadCubeAt5(CVBufferObject& cube, MeshSectionFile& file, const MeshBufferSpec& desc,
                     int32_t readFlags = 7)
    {
        CFileCache2* in = file.Open(WriteStaticMeshSection({desc}));
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(cube.Read(in, readFlags), 1);
        _MATRIX world;
        world.Identity();
        world.SetTranslation(0, 0, 5);
        device.SetWorldMatrix(&world);
        device.SetAlphaBlend(0);
    }

    // The cube of half size 1 at z = 5 on a white page of its own.
    CVertexBuffer* ReadWhiteCube(CVBufferObject& cube, MeshSectionFile& file)
    {
        ReadCubeAt5(cube, file, MakeCubeBuffer(1.0f, 0xFFFFFFFF), 0);
        CVertexBuffer* buffer = cube.GetFirstBuffer();
        if (buffer)
            buffer->m_pPage = MemoryPage("white", 8, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
        return buffer;
    }

    uint32_t StageState(uint32_t stage, uint32_t type)
    {
        uint32_t value = 0xDEADu;
        EXPECT_EQ(d3d->GetTextureStageState(stage, type, &value), D3D_OK);
        return value;
    }
};

// A cube of half size 1 at z = 5 seen from the origin: its near face covers
// the centre of the screen (a fifth of the half width each side), in the
// cube's vertex colour.
TEST_F(VertexBufferDrawTest, AStaticCubeIsDrawnAndReadBack)
{
    MeshBufferSpec bufferDesc = MakeCubeBuffer(1.0f, 0xFF20C040);
    bufferDesc.version = 5;
    // From device buffers and from memory alike.
    for (int32_t deviceBuffers : {1, 0})
    {
        SCOPED_TRACE(deviceBuffers);
        device.SetUseDeviceBuffers(deviceBuffers);
        device.Clear(1);
        MeshSectionFile file("vbufdraw");
        CVBufferObject cube(&context);
        ReadCubeAt5(cube, file, bufferDesc);
        cube.Render(nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x20C040, 2)) << std::hex << Pixel(400, 300);
        EXPECT_TRUE(ColourNear(Pixel(400 + 70, 300 - 70) & 0xFFFFFF, 0x20C040, 2));
        EXPECT_TRUE(ColourNear(Pixel(400 + 120, 300) & 0xFFFFFF, 0x000000, 2)) << std::hex << Pixel(520, 300);
        EXPECT_TRUE(ColourNear(Pixel(100, 100) & 0xFFFFFF, 0x000000, 2));
        EXPECT_EQ(table.GetLowestUsed(), table.GetBucketCount()); // nothing queued
    }
}

// The device's wireframe option draws every buffer's triangles as their
// edges: the middle of a face goes dark while its rim stays lit.
TEST_F(VertexBufferDrawTest, TheWireframeOptionDrawsOnlyTheEdges)
{
    MeshSectionFile file("vbufwire");
    CVBufferObject cube(&context);
    ReadCubeAt5(cube, file, MakeCubeBuffer(1.0f, 0xFF20C040));
    auto litInRow = [this](uint32_t y)
    {
        int32_t lit = 0;
        for (uint32_t x = 250; x < 550; ++x)
            lit += (Pixel(x, y) & 0xFFFFFF) != 0;
        return lit;
    };
    for (int32_t wireframe : {1, 0})
    {
        SCOPED_TRACE(wireframe);
        device.SetWireframe(wireframe);
        device.Clear(1);
        cube.Render(nullptr, nullptr, nullptr, nullptr);
        // Off both diagonals and every edge of the near face.
        EXPECT_EQ((Pixel(440, 290) & 0xFFFFFF) != 0, wireframe == 0) << std::hex << Pixel(440, 290);
        const int32_t lit = litInRow(290);
        if (wireframe)
            EXPECT_TRUE(lit > 0 && lit < 10) << lit;
        else
            EXPECT_GT(lit, 100);
    }
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FILLMODE), uint32_t(D3DFILL_SOLID));
}

TEST_F(VertexBufferDrawTest, TransparentBuffersGoThroughTheOrderTable)
{
    MeshBufferSpec bufferDesc = MakeCubeBuffer(1.0f, 0x80FF0000);
    bufferDesc.flags = VBFLAG_TRANSPARENT;
    MeshBufferSpec never = bufferDesc;
    never.flags = VBFLAG_TRANSPARENT | VBFLAG_NEVER_QUEUED;
    MeshSectionFile file("vbufqueue");
    CFileCache2* in = file.Open(WriteStaticMeshSection({bufferDesc, never}));
    ASSERT_NE(in, nullptr);
    CVBufferObject cube(&context);
    ASSERT_EQ(cube.Read(in, 7), 1);
    _MATRIX world;
    world.Identity();
    world.SetTranslation(0, 0, 5);
    device.SetWorldMatrix(&world);
    device.SetAlphaBlend(1);
    cube.Render(nullptr, nullptr, nullptr, nullptr);
    // Queued, not drawn: one item in the bucket of its distance.
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x000000, 1));
    ASSERT_EQ(table.GetLowestUsed(), table.BucketIndex(FVEC3(0, 0, 5)));
    ASSERT_EQ(table.GetHighestUsed(), table.GetLowestUsed());
    COrderItem* item = table.GetBucket(table.GetLowestUsed());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, ORDER_TRANSPARENT_BUFFER);
    EXPECT_EQ(item->next, nullptr); // the never-queued buffer was dropped

    // The item keeps its own copy of the matrix: moving the device's world
    // afterwards does not move the queued cube.
    _MATRIX away;
    away.Identity();
    away.SetTranslation(50, 0, 5);
    device.SetWorldMatrix(&away);
    table.Flush();
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0xFF0000, 3)) << std::hex << Pixel(400, 300);

    // Beyond the far distance the buffer goes to the farthest bucket, not away.
    table.Clear();
    world.SetTranslation(0, 0, 500);
    device.SetWorldMatrix(&world);
    cube.Render(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(table.GetHighestUsed(), table.GetBucketCount() - 1);
    // Options may ask for the nearest bucket or for drawing at once.
    table.Clear();
    CDrawOptions options{};
    options.flags = DRAWOPT_NEAREST;
    cube.Render(nullptr, &options, nullptr, nullptr);
    EXPECT_EQ(table.GetLowestUsed(), 0);
}

// An environment map on the cube's face towards the eye is addressed by the
// reflection vector through scale (-1, -1, -1) x the inverse view rotation:
// with the view at the origin a point right of and above the centre reflects
// to negative u and v, which wrap to the map's right and lower half. The
// face's own texture coordinates would give other quarters.
TEST_F(VertexBufferDrawTest, EnvironmentMapsFollowTheReflectionVector)
{
    ASSERT_TRUE(VBufferEnvMapsOn());
    MeshSectionFile file("vbufenv");
    CVBufferObject cube(&context);
    CVertexBuffer* buffer = ReadWhiteCube(cube, file);
    ASSERT_NE(buffer, nullptr);
    CTexturePage* env =
        MemoryPage("envmap", 8,
                   [](int32_t x, int32_t y)
                   { return 0xFF000040u | (x >= 4 ? 0xFF0000u : 0u) | (y >= 4 ? 0xFF00u : 0u); });
    ASSERT_EQ(cube.SetEnvMap(env, 1.0f, nullptr), 1);
    buffer->Render(nullptr, nullptr);
    struct Case
    {
        uint32_t x, y, colour;
    };
    for (const Case& c : {Case{450, 250, 0xFFFF40}, Case{350, 350, 0x000040}, Case{350, 250, 0x00FF40},
                          Case{450, 350, 0xFF0040}})
        EXPECT_TRUE(ColourNear(Pixel(c.x, c.y) & 0xFFFFFF, c.colour, 3))
            << c.x << "," << c.y << " " << std::hex << Pixel(c.x, c.y);
    // The stage's coordinates are plain again after the draw.
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), uint32_t(D3DTTFF_DISABLE));
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 0u);
}

// The published matrices hold until the next publish, whatever the device's
// view does meanwhile; a cube map takes three coordinates, other maps two.
TEST_F(VertexBufferDrawTest, EnvironmentMatricesArePublishedPerFrame)
{
    _MATRIX view;
    view.Identity();
    view.RotateY(90.0f);
    view.SetTranslation(7, 8, 9);
    _MATRIX cube, flat;
    ComputeEnvironmentMapMatrices(view, cube, flat);
    // The inverse of a rotation is its transpose, and the flat matrix its negation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(cube.m[r][c], view.m[c][r], 1e-5f);
            EXPECT_NEAR(flat.m[r][c], -view.m[c][r], 1e-5f);
        }
    EXPECT_NEAR(cube.m[3][0], 0.0f, 1e-5f);

    device.SetViewMatrix(&view);
    UpdateEnvironmentMapMatrices();
    _MATRIX other;
    other.Identity();
    device.SetViewMatrix(&other);
    _MATRIX gotCube, gotFlat;
    GetEnvironmentMapMatrices(&device, gotCube, gotFlat);
    EXPECT_NEAR(gotCube.m[0][2], cube.m[0][2], 1e-5f);
    EXPECT_NEAR(gotFlat.m[2][0], flat.m[2][0], 1e-5f);

    SetEnvironmentMapCoordinates(&device, 1, 1);
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), uint32_t(D3DTTFF_COUNT3));
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), uint32_t(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR));
    SetEnvironmentMapCoordinates(&device, 1, 0);
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), uint32_t(D3DTTFF_COUNT2));
    ClearStageCoordinates(&device, 1);
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 0u);
}

// A detail map repeats twice across the face in u and once in v: the red
// and green halves of the map alternate four times across the face.
TEST_F(VertexBufferDrawTest, DetailMapsScaleTheTextureCoordinates)
{
    ASSERT_TRUE(VBufferDetailOn());
    MeshSectionFile file("vbufdetail");
    CVBufferObject cube(&context);
    CVertexBuffer* buffer = ReadWhiteCube(cube, file);
    ASSERT_NE(buffer, nullptr);
    CTexturePage* detail =
        MemoryPage("detail", 8, [](int32_t x, int32_t) { return x >= 4 ? 0xFF00FF00u : 0xFFFF0000u; });
    ASSERT_EQ(cube.SetDetailMap(detail, RENDERMODE_TWO_TEXTURE_LIT, 0.5f, 2.0f, 1.0f, nullptr), 1);
    buffer->Render(nullptr, nullptr);
    // The face spans x 300 to 500; u of the face runs 0 to 1 across it.
    struct Case
    {
        uint32_t x, colour;
    };
    for (const Case& c : {Case{312, 0xFF0000}, Case{362, 0x00FF00}, Case{412, 0xFF0000}, Case{462, 0x00FF00}})
        EXPECT_TRUE(ColourNear(Pixel(c.x, 300) & 0xFFFFFF, c.colour, 3))
            << c.x << " " << std::hex << Pixel(c.x, 300);
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), uint32_t(D3DTTFF_DISABLE));
}

// A closed cube read from its section: every edge of every triangle has the
// triangle across it, and the neighbours name each other.
TEST_F(VertexBufferDrawTest, ACubesFaceConnectivityClosesEveryEdge)
{
    MeshSectionFile file("vbufconnect");
    CFileCache2* in = file.Open(WriteStaticMeshSection({MakeCubeBuffer(1.0f, 0xFFFFFFFF)}));
    ASSERT_NE(in, nullptr);
    CVBufferObject cube(&context);
    ASSERT_EQ(cube.Read(in, 0), 1);
    CVertexBuffer* buffer = cube.GetFirstBuffer();
    EXPECT_EQ(buffer->GetShadowData(), nullptr);
    cube.GenerateObjectFaceConnectivity(0);
    EXPECT_EQ(buffer->GetShadowData(), nullptr);
    cube.GenerateObjectFaceConnectivity(1);
    const VBufferShadowData* shadow = buffer->GetShadowData();
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->faceCount, 12);
    for (int32_t f = 0; f < 12; ++f)
        for (int32_t e = 0; e < 3; ++e)
        {
            const int32_t other = shadow->faces[f].neighbours[e];
            ASSERT_GE(other, 0) << f << " " << e;
            ASSERT_LT(other, 12);
            EXPECT_NE(other, f);
            const int16_t* back = shadow->faces[other].neighbours;
            EXPECT_TRUE(back[0] == f || back[1] == f || back[2] == f) << f << " " << other;
        }
    const MESHVERTEX* vertices = buffer->LockVertices();
    for (int32_t v = 0; v < buffer->GetVertexCount(); ++v)
        EXPECT_EQ(shadow->positions[v], vertices[v].position);
    cube.FreeShadowFaceConnectivity();
    EXPECT_EQ(buffer->GetShadowData(), nullptr);
}

// A cube between the eye and a white wall, lit along (0.4, 0.3, 1): its
// volume goes into the stencil buffer, and the screen pass darkens the wall
// where the cube's shadow falls and nowhere else. A buffer of more indices
// than allowed casts nothing.
TEST_F(VertexBufferDrawTest, AStaticMeshsShadowVolumeMarksTheStencil)
{
    ASSERT_GT(device.GetStencilBits(), 0u);
    ASSERT_NE(device.m_ShadowLevel, 0);
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    MeshSectionFile file("vbufshadow");
    const float e = 60.0f;
    MeshBufferSpec wallDesc;
    const FVEC3 corners[4] = {{-e, e, 50}, {e, e, 50}, {e, -e, 50}, {-e, -e, 50}};
    AppendMeshQuad(wallDesc.vertices, wallDesc.list, corners, FVEC3(0, 0, -1), 0xFFFFFFFF);
    CFileCache2* in = file.Open(WriteStaticMeshSection({wallDesc}), "wall");
    ASSERT_NE(in, nullptr);
    CVBufferObject wall(&context);
    ASSERT_EQ(wall.Read(in, 0), 1);
    in = file.Open(WriteStaticMeshSection({MakeCubeBuffer(2.0f, 0xFF0000FF)}), "cube");
    ASSERT_NE(in, nullptr);
    CVBufferObject cube(&context);
    ASSERT_EQ(cube.Read(in, 0), 1);
    cube.GenerateObjectFaceConnectivity(1);

    _MATRIX world;
    world.Identity();
    device.SetWorldMatrix(&world);
    device.SetAlphaBlend(0);
    wall.Render(nullptr, nullptr, nullptr, nullptr);
    world.SetTranslation(0, 0, 20);
    device.SetWorldMatrix(&world);
    cube.Render(nullptr, nullptr, nullptr, nullptr);

    // Too big: nothing is drawn.
    const uint32_t drawnBefore = GetShadowQuadsDrawn();
    setShadowLight(Normalised(FVEC3(0.4f, 0.3f, 1.0f)));
    cube.DrawShadowVolumes(30);
    EXPECT_EQ(GetShadowQuadsDrawn(), drawnBefore);
    cube.DrawShadowVolumes(300);
    EXPECT_EQ(GetShadowQuadCount(), 6);
    EXPECT_EQ(GetShadowQuadsDrawn(), drawnBefore + 6);
    device.m_ShadowDarkness = 1.0f;
    device.RenderShadowPass();

    // The wall point behind the cube's centre along the light lies (12, 9)
    // across at depth 50. Black with alpha 96 over white gives 159.
    const uint32_t shadowX = uint32_t(400.0f + 400.0f * 12.0f / 50.0f);
    const uint32_t shadowY = uint32_t(300.0f - 300.0f * 9.0f / 50.0f);
    EXPECT_TRUE(ColourNear(Pixel(shadowX, shadowY) & 0xFFFFFF, 0x9F9F9F, 2))
        << std::hex << Pixel(shadowX, shadowY);
    EXPECT_TRUE(ColourNear(Pixel(100, 100) & 0xFFFFFF, 0xFFFFFF, 1));
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x0000FF, 1)) << std::hex << Pixel(400, 300);
    const uint32_t awayX = uint32_t(400.0f - 400.0f * 12.0f / 50.0f);
    const uint32_t awayY = uint32_t(300.0f + 300.0f * 9.0f / 50.0f);
    EXPECT_TRUE(ColourNear(Pixel(awayX, awayY) & 0xFFFFFF, 0xFFFFFF, 1));
}

// Stage 0 addressing follows the tile flags: with u running 0 to 2 across
// the face, a clamped u shows the map's right edge over the second half and
// a wrapped u shows the map again.
TEST_F(VertexBufferDrawTest, TileFlagsClampOrWrapTheTexture)
{
    MeshSectionFile file("vbuftile");
    CVBufferObject cube(&context);
    CVertexBuffer* buffer = ReadWhiteCube(cube, file);
    ASSERT_NE(buffer, nullptr);
    buffer->m_pPage =
        MemoryPage("halves", 8, [](int32_t x, int32_t) { return x >= 4 ? 0xFF00FF00u : 0xFFFF0000u; });
    MESHVERTEX* vertices = buffer->LockVertices();
    for (int32_t v = 0; v < buffer->GetVertexCount(); ++v)
        vertices[v].u *= 2.0f;
    buffer->UnlockVertices();
    for (int32_t clamp : {1, 0})
    {
        SCOPED_TRACE(clamp);
        device.Clear(1);
        buffer->m_TileU = clamp;
        buffer->Render(nullptr, nullptr);
        // x 312: u 0.12, red either way; x 412: u 1.12.
        EXPECT_TRUE(ColourNear(Pixel(312, 300) & 0xFFFFFF, 0xFF0000, 3)) << std::hex << Pixel(312, 300);
        EXPECT_TRUE(ColourNear(Pixel(412, 300) & 0xFFFFFF, clamp ? 0x00FF00 : 0xFF0000, 3))
            << std::hex << Pixel(412, 300);
    }
}
} // namespace
