/*
 * Checks two shortcuts for finding the nearest marker against a plain scan of all markers. The
 * first suite fills a marker manager from a Layout, builds a CNearestMarkerTree over it and
 * compares both answers at many query points. The second builds routing data for a Grid and
 * compares the marker named by each leaf that owns none with the scan's choice. Indices are
 * compared, not distances, so where several markers lie equally near the same one must win on both
 * sides.
 */
#include "routing/NearestMarkerTree.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Points = std::vector<FVEC3>;

// Query points over the markers' box and beyond it: a lattice of steps of
// half the given spacing (so that midpoints between lattice markers, where
// several lie equally near, are among them), at most 200 steps a side, and
// every marker's own spot.
Points QueriesAround(const Points& markers, float spacing)
{
    Points queries;
    // Both bounds start at 0 and take in x as well as z, so the lattice is a square that includes
    // the origin, even with no markers at all.
    double lo = 0.0, hi = 0.0;
    for (const FVEC3& m : markers)
    {
        lo = std::min({lo, double(m.x), double(m.z)});
        hi = std::max({hi, double(m.x), double(m.z)});
        queries.push_back(m);
    }
    const double from = lo - 2.0 * spacing, range = hi - lo + 4.0 * spacing;
    // For the 23 by 23 lattice at spacing 250, range is 5500 + 1000 = 6500, which gives 52 steps
    // of exactly 125. The cap of 200 keeps the conversion to int32_t in range for layouts that
    // reach out to 3e38.
    const int32_t steps = int32_t(std::min(200.0, std::ceil(range / (spacing * 0.5))));
    const double step = range / steps;
    // Both ends are included, so there are steps + 1 points a side.
    for (int32_t z = 0; z <= steps; z++)
        for (int32_t x = 0; x <= steps; x++)
            queries.push_back(FVEC3(float(from + x * step), 0.0f, float(from + z * step)));
    return queries;
}

Points Lattice(int32_t side, float spacing, float y = 0.0f)
{
    Points points;
    // Row by row: the marker at column x of row z has index z * side + x.
    for (int32_t z = 0; z < side; z++)
        for (int32_t x = 0; x < side; x++)
            points.push_back(FVEC3(x * spacing, y, z * spacing));
    return points;
}

Points Cloud(uint32_t count, uint32_t seed, float size, float height)
{
    // A fixed seed gives the same cloud on each run of a build, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> across(0.0f, size), up(-height, height);
    Points points;
    // With a height of 0 nothing is drawn for y, and the markers lie flat.
    for (uint32_t i = 0; i < count; i++)
        points.push_back(FVEC3(across(rng), height > 0.0f ? up(rng) : 0.0f, across(rng)));
    return points;
}

// Several markers on each spot, the copies scattered through the indices.
Points Stacked()
{
    Points points = Lattice(5, 300.0f);
    // The loops need a separate copy, because points grows while they read and may move its
    // storage.
    const Points copies = points;
    // The test comes before the decrement, so the body sees 24 down to 0 and the unsigned index
    // does not wrap inside it. Spot i ends up at indices i, 49 - i and 50 + i; spot 3, for
    // example, at 3, 46 and 53.
    for (size_t i = copies.size(); i-- > 0;)
        points.push_back(copies[i]);
    points.insert(points.end(), copies.begin(), copies.end());
    return points;
}

struct Layout
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and has
    // to be unique in its suite.
    const char* name;
    // Called when the test runs, not when the suite is registered.
    std::function<Points()> markers;
    float spacing;
};

class NearestMarkerTreeAnswers : public ::testing::TestWithParam<Layout>
{
};

TEST_P(NearestMarkerTreeAnswers, AsTheScanOfEveryMarkerDoes)
{
    const Points positions = GetParam().markers();
    CMarkerManager markers(uint32_t(positions.size()));
    for (uint32_t i = 0; i < positions.size(); i++)
        markers.SetMarkerPosition(i, positions[i]);
    // Built after all positions are set, from the same manager that answers the scan.
    const CNearestMarkerTree tree(markers);
    Points queries = QueriesAround(positions, GetParam().spacing);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // No particular answer is expected for these points, only that tree and scan give the same
    // one. The squares of 3e38 are past the float range.
    queries.insert(queries.end(), {FVEC3(nan, 0, 0), FVEC3(0, 0, inf), FVEC3(-3e38f, 0, 3e38f)});
    for (const FVEC3& q : queries)
        ASSERT_EQ(tree.Find(q), markers.FindNearestMarker(q)) << "at " << q.x << "," << q.y << "," << q.z;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NearestMarkerTreeAnswers,
    ::testing::Values(Layout{"NoMarkers", [] { return Points{}; }, 100.0f},
                      Layout{"OneMarker", [] { return Points{FVEC3(40, 0, -70)}; }, 100.0f},
                      Layout{"AllOnOneSpot", [] { return Points(40, FVEC3(250, 0, 250)); }, 100.0f},
                      Layout{"LatticeWithEqualNeighbours", [] { return Lattice(23, 250.0f); }, 250.0f},
                      Layout{"StackedCopies", Stacked, 300.0f},
                      Layout{"Column",
                             []
                             {
                                 // Ten spots with ten markers each, all at x 500: indices 3, 13,
                                 // 23 and so on up to 93 share z 375.
                                 Points p;
                                 for (int32_t i = 0; i < 100; i++)
                                     p.push_back(FVEC3(500, 0, float(i % 10) * 125.0f));
                                 return p;
                             },
                             125.0f},
                      Layout{"FlatCloud", [] { return Cloud(600, 11, 5000.0f, 0.0f); }, 400.0f},
                      Layout{"CloudWithHeights", [] { return Cloud(600, 12, 5000.0f, 800.0f); }, 400.0f},
                      Layout{"DistancesPastTheFloatRange",
                             []
                             {
                                 // One lattice step squared is 1e38 and still fits a float; two
                                 // steps give 4e38, which does not.
                                 Points p = Lattice(4, 1e19f);
                                 p.push_back(FVEC3(-3e38f, 0, -3e38f));
                                 return p;
                             },
                             1e19f},
                      Layout{"APositionThatIsNoNumber",
                             []
                             {
                                 Points p = Lattice(6, 250.0f);
                                 // Index 7 is row 1, column 1. Its position is also one of the
                                 // queries, so a query with this y is tried as well.
                                 p[7].y = std::numeric_limits<float>::quiet_NaN();
                                 return p;
                             },
                             250.0f}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The routing build names, for every leaf without a marker of its own, the
// marker a scan of every leaf marker (at the leaf centres, before they drop
// to the ground) picks.
struct Grid
{
    const char* name;
    // In cells. The shape functions below get the same number again as an argument, so the two
    // have to be changed together.
    int32_t side;
    std::function<void(RoutingGridWorld&)> shape;
};

class RoutingBuildNearestMarker : public ::testing::TestWithParam<Grid>
{
protected:
    // The build leaves its results in globals. Clearing them here also covers a test that an
    // ASSERT ended early.
    ~RoutingBuildNearestMarker() override { RemoveRoutingData(); }
    LogCapture log;
};

void CollectLeaves(const CQuadTree& node, std::vector<const CQuadTree*>& leaves)
{
    // A node has either no children or an array of four.
    if (!node.m_pChildren)
    {
        leaves.push_back(&node);
        return;
    }
    for (int32_t i = 0; i < 4; i++)
        CollectLeaves(node.m_pChildren[i], leaves);
}

TEST_P(RoutingBuildNearestMarker, IsTheOneAScanOfEveryMarkerPicks)
{
    RoutingGridWorld world(GetParam().side);
    GetParam().shape(world);
    constructRoutingData(world);
    ASSERT_NE(TheQuadTree, nullptr);
    std::vector<const CQuadTree*> leaves;
    CollectLeaves(*TheQuadTree, leaves);
    // Uses the build's own marker indices, so the scan's answer can be compared directly with
    // m_Marker.
    CMarkerManager centres(RoutingMarkerCount);
    for (const CQuadTree* leaf : leaves)
        if (leaf->m_Flags & QUADTREE_OWNS_MARKER)
            centres.SetMarkerPosition(leaf->m_Marker, FVEC3(leaf->m_CentreX, 0.0f, leaf->m_CentreZ));
    uint32_t without = 0;
    for (const CQuadTree* leaf : leaves)
    {
        if (leaf->m_Flags & QUADTREE_OWNS_MARKER)
            continue;
        without++;
        // With no markers there is nothing to scan, and the leaf has to hold NO_MARKER.
        const uint16_t expected =
            RoutingMarkerCount
                ? uint16_t(centres.FindNearestMarker(FVEC3(leaf->m_CentreX, 0.0f, leaf->m_CentreZ)))
                : NO_MARKER;
        ASSERT_EQ(leaf->m_Marker, expected) << "leaf at " << leaf->m_CentreX << "," << leaf->m_CentreZ;
    }
    // Without this the test would pass on a grid in which no leaf was ever compared.
    EXPECT_GT(without, 0u) << "the layout leaves some leaf without a marker";
}

void Checkerboard(RoutingGridWorld& world, int32_t side)
{
    for (int32_t z = 0; z < side; z++)
        for (int32_t x = 0; x < side; x++)
            if ((x + z) % 2)
                world.Set(x, z, RoutingGridWorld::BLOCKED);
}

void RandomBlocks(RoutingGridWorld& world, int32_t side, double share, uint32_t seed)
{
    std::mt19937 rng(seed);
    // A share of 1.0 blocks every cell, which the last two grids below build on.
    std::bernoulli_distribution blocked(share);
    for (int32_t z = 0; z < side; z++)
        for (int32_t x = 0; x < side; x++)
            if (blocked(rng))
                world.Set(x, z, RoutingGridWorld::BLOCKED);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, RoutingBuildNearestMarker,
    ::testing::Values(
        // Every blocked leaf lies equally near two to four open ones.
        Grid{"Checkerboard", 16, [](RoutingGridWorld& w) { Checkerboard(w, 16); }},
        Grid{"QuarterBlockedAtRandom", 64, [](RoutingGridWorld& w) { RandomBlocks(w, 64, 0.25, 5); }},
        Grid{"MostlyBlockedAtRandom", 48, [](RoutingGridWorld& w) { RandomBlocks(w, 48, 0.9, 6); }},
        Grid{"MixedGroundAndParts", 32,
             [](RoutingGridWorld& w)
             {
                 RandomBlocks(w, 32, 0.2, 7);
                 // Eleven cells on the falling diagonal, from (0, 31) to (30, 1). A later Set
                 // replaces what the random pass put there.
                 for (int32_t i = 0; i < 32; i += 3)
                     w.Set(i, 31 - i, RoutingGridWorld::NO_GROUND);
                 w.Set(5, 5, RoutingGridWorld::PARTLY);
             }},
        Grid{"OneOpenCell", 20,
             [](RoutingGridWorld& w)
             {
                 RandomBlocks(w, 20, 1.0, 8);
                 // Has to follow RandomBlocks, which would otherwise block this cell again. Every
                 // other leaf must then name its one marker.
                 w.Set(13, 4, RoutingGridWorld::OPEN);
             }},
        Grid{"NoOpenCell", 8, [](RoutingGridWorld& w) { RandomBlocks(w, 8, 1.0, 9); }}),
    [](const ::testing::TestParamInfo<Grid>& info) { return std::string(info.param.name); });
} // namespace
