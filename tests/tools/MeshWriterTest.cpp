// The data tools' mesh shapes: boxes whose texture repeats by world size, so
// that walls and floors built of several boxes carry one even pattern, and a
// sphere with a map wrapped round it.

#include "tools/common/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The texture coordinates of the box's face with the normal.
std::vector<std::pair<float, float>> FaceUV(const std::vector<MESHVERTEX>& vertices, const FVEC3& normal)
{
    std::vector<std::pair<float, float>> uv;
    for (const MESHVERTEX& v : vertices)
        if (v.normal.x == normal.x && v.normal.y == normal.y && v.normal.z == normal.z)
            uv.emplace_back(v.u, v.v);
    std::sort(uv.begin(), uv.end());
    return uv;
}
} // namespace

TEST(MeshWriter, ATiledBoxRepeatsItsTextureByWorldSizeAndNeighboursContinueIt)
{
    struct Case
    {
        FVEC3 normal;
        std::vector<std::pair<float, float>> uv;
    };
    // A box 400 long in x, 300 high and 20 deep, tiled every 100 units.
    std::vector<MESHVERTEX> vertices;
    std::vector<uint16_t> list;
    AppendMeshBox(vertices, list, FVEC3(200, 0, -20), FVEC3(600, 300, 0), 0xFFFFFFFF, 100.0f);
    const Case cases[] = {
        // The wall's face: across x from 2 to 6 repeats, down y from 0 to -3.
        {FVEC3(0, 0, 1), {{2, -3}, {2, 0}, {6, -3}, {6, 0}}},
        // Its top: x across, z down.
        {FVEC3(0, 1, 0), {{2, -0.2f}, {2, 0}, {6, -0.2f}, {6, 0}}},
        // Its end: z across, y down.
        {FVEC3(1, 0, 0), {{-0.2f, -3}, {-0.2f, 0}, {0, -3}, {0, 0}}},
    };
    for (const Case& c : cases)
    {
        const auto uv = FaceUV(vertices, c.normal);
        ASSERT_EQ(uv.size(), c.uv.size());
        for (size_t k = 0; k < uv.size(); ++k)
        {
            EXPECT_NEAR(uv[k].first, c.uv[k].first, 1e-5f) << k;
            EXPECT_NEAR(uv[k].second, c.uv[k].second, 1e-5f) << k;
        }
    }
    // Without a tile size each face shows the whole texture once.
    vertices.clear();
    AppendMeshBox(vertices, list, FVEC3(200, 0, -20), FVEC3(600, 300, 0), 0xFFFFFFFF);
    for (const auto& [u, v] : FaceUV(vertices, FVEC3(0, 0, 1)))
    {
        EXPECT_TRUE(u == 0.0f || u == 1.0f);
        EXPECT_TRUE(v == 0.0f || v == 1.0f);
    }
}

TEST(MeshWriter, AMappedSphereWrapsItsTextureOnceWithTheNorthAtTheTop)
{
    const MeshBufferSpec plain = MakeSphereBuffer(10.0f, 0xFF0000FF, 0xFF00FF00, 6, 8);
    EXPECT_NE(std::count_if(plain.vertices.begin(), plain.vertices.end(),
                            [](const MESHVERTEX& v) { return v.colour == 0xFF00FF00; }),
              0);
    const MeshBufferSpec map = MakeSphereBuffer(10.0f, 0xFFFFFFFF, 0xFF00FF00, 6, 8, true);
    ASSERT_EQ(map.vertices.size(), plain.vertices.size());
    float uMin = 1, uMax = 0;
    for (const MESHVERTEX& v : map.vertices)
    {
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        uMin = std::min(uMin, v.u);
        uMax = std::max(uMax, v.u);
        // Latitude down the texture: the north pole at v 0, the south at 1.
        EXPECT_NEAR(v.v, (1.0f - v.normal.y) / 2.0f, 0.15f) << v.normal.y;
        if (std::fabs(v.normal.y) > 0.999f)
        {
            EXPECT_NEAR(v.v, v.normal.y > 0 ? 0.0f : 1.0f, 1e-5f);
        }
    }
    EXPECT_FLOAT_EQ(uMin, 0.0f);
    EXPECT_FLOAT_EQ(uMax, 1.0f);
}
