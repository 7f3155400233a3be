/*
 * Checks when two mesh vertices count as the same and how FindVertex uses that to reuse or append
 * them.
 */
#include "Tessaro3/Core/geometry/VertexWeld.h"

#include <gtest/gtest.h>

namespace
{

MESHVERTEX Vertex(float x, uint32_t colour = 0xFFFFFFFFu)
{
    MESHVERTEX v{};
    v.position = FVEC3(x, 1, 2);
    v.normal = FVEC3(0, 1, 0);
    v.colour = colour;
    v.u = 0.25f;
    v.v = 0.5f;
    return v;
}

TEST(VertexWeldTest, EqualityToleranceAndParts)
{
    const MESHVERTEX a = Vertex(1);
    MESHVERTEX b = a;
    // A shift of 5e-6 is still equal and one of 1e-4 is not, so the tolerance lies between them.
    b.position.x += 5e-6f;
    EXPECT_EQ(VertexEqual(a, b), 1);
    b.position.x = a.position.x + 1e-4f;
    EXPECT_EQ(VertexPositionEqual(a, b), 0);
    EXPECT_EQ(VertexEqual(a, b), 0);
    b = a;
    b.normal.z = 0.001f;
    EXPECT_EQ(VertexNormalEqual(a, b), 0);
    b = a;
    b.v = 0.51f;
    EXPECT_EQ(VertexUVEqual(a, b), 0);
    // Colours one step apart already differ.
    EXPECT_EQ(VertexEqual(a, Vertex(1, 0xFFFFFFFEu)), 0);
}

TEST(VertexWeldTest, FindVertexReusesOrAppends)
{
    MESHVERTEX array[4];
    int32_t count = 0;
    // An append stores the vertex at index count and raises count, so the caller must provide the
    // room; three of the four places are used here.
    EXPECT_EQ(FindVertex(Vertex(1), array, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(FindVertex(Vertex(2), array, &count), 1);
    EXPECT_EQ(FindVertex(Vertex(1), array, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(FindVertex(Vertex(1, 0xFF000000u), array, &count), 2); // colour alone differs
    EXPECT_EQ(count, 3);
}

} // namespace
