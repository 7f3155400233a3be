#pragma once
// The route marker of the quad-tree leaf under a point of the started level,
// for tests that ask the router for routes between places; a point off the
// routable ground is a failure of the running test.

#include "routing/QuadTree.h"

#include <gtest/gtest.h>

#include <cstdint>

inline uint16_t LeafMarkerAt(float x, float z)
{
    const CQuadTree* leaf = CQuadTree::FindLeaf(x, z);
    EXPECT_TRUE(leaf && leaf->Routable()) << x << ", " << z;
    return leaf ? leaf->m_Marker : NO_MARKER;
}
