// Collision-tree queries against a tree of 10,000 triangles, and the same
// questions answered by testing every triangle, in one run. Both sides start
// from the same triangles and give the same answers: the triangles a sphere
// touches, the first triangle a segment meets, where a moving sphere first
// touches the triangles. The check benchmarks compare the answers query by
// query and stop with an error at the first difference.

#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

namespace
{

constexpr size_t QUERIES = 4096;

struct Scene
{
    std::vector<FBSPBUILDTRIANGLE> tris;
    std::vector<FPLANE> planes;
    std::vector<FBSPPOLY> polys;
    FBSPTree* tree = nullptr;
    std::vector<FVEC3> starts, ends;
    std::vector<BSPHERE> spheres;
    // The tree's own polygons (its triangles cut by its planes) with their
    // planes as faced. A sphere sweeps a cut triangle piece by piece (the
    // polygon sweep is exact only where the contact lies inside the polygon),
    // so the brute-force sweep takes the same polygons as the tree.
    std::vector<std::pair<const FBSPPOLY*, const FPLANE*>> pieces;

    Scene()
    {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> pos(-2000, 2000), off(-40, 40), rad(10, 60);
        for (uint32_t i = 0; i < 10000; ++i)
        {
            FBSPBUILDTRIANGLE t;
            const FVEC3 c(pos(rng), pos(rng) * 0.1f, pos(rng));
            for (FVEC3& p : t.points)
                p = c + FVEC3(off(rng), off(rng), off(rng));
            t.surface = uint16_t(i);
            tris.push_back(t);
        }
        FBSPBlockBytes block;
        BuildFBSPTreeBlock(tris.data(), uint32_t(tris.size()), block);
        tree = ReadFBSPTreeFromMemory(block.data(), block.size(), nullptr);
        for (const FBSPBUILDTRIANGLE& t : tris)
        {
            FPLANE plane;
            plane.FromPoints(t.points[0], t.points[1], t.points[2]);
            planes.push_back(plane);
            FBSPPOLY p{};
            p.count = 3;
            p.surface = t.surface;
            p.points = t.points;
            p.boundCentre = (t.points[0] + t.points[1] + t.points[2]) * 0.33333334f;
            for (const FVEC3& v : t.points)
                p.boundValue = std::max(p.boundValue, LengthSquared(v - p.boundCentre));
            polys.push_back(p);
        }
        for (uint32_t n = 0; n < tree->nodeCount; ++n)
        {
            const FBSPNode& node = tree->nodes[n];
            for (const FBSPPOLY* p = node.frontList && node.frontList->count ? node.frontList : nullptr; p;
                 p = NextPolygon(p))
                pieces.emplace_back(p, &node.plane);
            for (const FBSPPOLY* p = node.backList && node.backList->count ? node.backList : nullptr; p;
                 p = NextPolygon(p))
                pieces.emplace_back(p, &node.backPlane);
        }
        for (size_t i = 0; i < QUERIES; ++i)
        {
            const FVEC3 a(pos(rng), pos(rng) * 0.1f, pos(rng));
            starts.push_back(a);
            ends.push_back(a + FVEC3(off(rng) * 5, off(rng) * 5, off(rng) * 5));
            BSPHERE s;
            s.Set(a, rad(rng));
            spheres.push_back(s);
        }
    }
    ~Scene() { FreeFBSPTree(tree); }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// ---------------------------------------------------------------- spheres

// The triangles a sphere touches, by surface id (one per triangle), sorted
// and without repeats (the tree hands over the pieces its planes cut).
std::vector<uint16_t> g_Found;
void CollectTouched(const FBSPPOLY* polygon, float a, float b, float c, float d, const BSPHERE* sphere)
{
    if (SpherePolygonOverlap(*sphere, FPLANE{a, b, c, d}, *polygon))
        g_Found.push_back(polygon->surface);
}

void SphereTree(const Scene& s, size_t i)
{
    g_Found.clear();
    SetSweepCallback(CollectTouched);
    int32_t called = 0;
    QueryFBSPTreeSphere(s.tree, s.spheres[i], &called, 0);
    SetSweepCallback(nullptr);
    std::sort(g_Found.begin(), g_Found.end());
    g_Found.erase(std::unique(g_Found.begin(), g_Found.end()), g_Found.end());
}

void SphereBruteForce(const Scene& s, size_t i)
{
    g_Found.clear();
    const BSPHERE& sphere = s.spheres[i];
    for (size_t k = 0; k < s.polys.size(); ++k)
        if (SphereTriangleOverlap(sphere, s.tris[k].points, s.planes[k]))
            g_Found.push_back(s.tris[k].surface);
}

// Asks the queries in turn, one per iteration; counts what the answers found.
template <class Ask> void AskInTurn(benchmark::State& state, const char* counter, Ask ask)
{
    const Scene& s = TheScene();
    size_t i = 0;
    double found = 0.0;
    for (auto _ : state)
    {
        found += ask(s, i);
        i = (i + 1) % QUERIES;
    }
    state.counters[counter] = found / double(state.iterations());
}

void BM_SphereTree(benchmark::State& state)
{
    AskInTurn(state, "found/query",
              [](const Scene& s, size_t i) { return (SphereTree(s, i), double(g_Found.size())); });
}
BENCHMARK(BM_SphereTree);

void BM_SphereBruteForce(benchmark::State& state)
{
    AskInTurn(state, "found/query",
              [](const Scene& s, size_t i) { return (SphereBruteForce(s, i), double(g_Found.size())); });
}
BENCHMARK(BM_SphereBruteForce);

void BM_SphereTreeMatchesBruteForce(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state)
    {
        size_t differing = 0, found = 0;
        for (size_t i = 0; i < QUERIES; ++i)
        {
            SphereTree(s, i);
            const std::vector<uint16_t> tree = g_Found;
            SphereBruteForce(s, i);
            differing += tree != g_Found;
            found += g_Found.size();
        }
        state.counters["queries"] = double(QUERIES);
        state.counters["touched"] = double(found);
        if (!ReportExact(state, "differing", double(differing), 0.0))
            state.SkipWithError("the tree and the brute force found different triangles");
    }
}
BENCHMARK(BM_SphereTreeMatchesBruteForce)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- segments

// The first triangle the segment meets from its front: its surface and the
// segment parameter, or -1.
struct SegmentAnswer
{
    int32_t surface;
    float t;
};

SegmentAnswer SegmentTree(const Scene& s, size_t i)
{
    const FBSPPOLY* hit = QueryFBSPTreeSegment(s.tree, s.starts[i], s.ends[i], 0);
    return hit ? SegmentAnswer{hit->surface, GetFBSPTreeSegmentHit().t} : SegmentAnswer{-1, 2.0f};
}

SegmentAnswer SegmentBruteForce(const Scene& s, size_t i)
{
    SegmentAnswer best{-1, 2.0f};
    for (size_t k = 0; k < s.polys.size(); ++k)
    {
        const FPLANE& plane = s.planes[k];
        if (!(plane.Distance(s.starts[i]) > 0.0001f))
            continue;
        FVEC3 p;
        float t;
        if (plane.IntersectSegment(s.starts[i], s.ends[i], p, t) && t < best.t &&
            PointInPolygonProjected(plane, p, s.polys[k]))
            best = SegmentAnswer{s.tris[k].surface, t};
    }
    return best;
}

void BM_SegmentTree(benchmark::State& state)
{
    AskInTurn(state, "hits/query",
              [](const Scene& s, size_t i) { return double(SegmentTree(s, i).surface >= 0); });
}
BENCHMARK(BM_SegmentTree);

void BM_SegmentBruteForce(benchmark::State& state)
{
    AskInTurn(state, "hits/query",
              [](const Scene& s, size_t i) { return double(SegmentBruteForce(s, i).surface >= 0); });
}
BENCHMARK(BM_SegmentBruteForce);

void BM_SegmentTreeMatchesBruteForce(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state)
    {
        size_t differing = 0, hits = 0;
        for (size_t i = 0; i < QUERIES; ++i)
        {
            const SegmentAnswer tree = SegmentTree(s, i);
            const SegmentAnswer brute = SegmentBruteForce(s, i);
            hits += brute.surface >= 0;
            differing += tree.surface != brute.surface || std::fabs(tree.t - brute.t) > 1e-4f;
        }
        state.counters["queries"] = double(QUERIES);
        state.counters["hits"] = double(hits);
        if (!ReportExact(state, "differing", double(differing), 0.0))
            state.SkipWithError("the tree and the brute force met different triangles");
    }
}
BENCHMARK(BM_SegmentTreeMatchesBruteForce)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- sweeps

SWEEPQUERY SweepTree(const Scene& s, size_t i)
{
    SWEEPQUERY q;
    q.Set(s.spheres[i], s.ends[i] - s.starts[i]);
    QueryFBSPTreeSphere2(s.tree, q, 0);
    return q;
}

// The brute force the tree saves: every one of the 10,000 triangles swept.
SWEEPQUERY SweepBruteForce(const Scene& s, size_t i)
{
    SWEEPQUERY q;
    q.Set(s.spheres[i], s.ends[i] - s.starts[i]);
    for (size_t k = 0; k < s.polys.size(); ++k)
        SweepSphereAgainstPolygon(q, s.planes[k], s.polys[k], 1);
    return q;
}

// The same question the tree answers: every polygon of the tree swept.
SWEEPQUERY SweepTreePolygons(const Scene& s, size_t i)
{
    SWEEPQUERY q;
    q.Set(s.spheres[i], s.ends[i] - s.starts[i]);
    for (const auto& [polygon, plane] : s.pieces)
        SweepSphereAgainstPolygon(q, *plane, *polygon, 1);
    return q;
}

void BM_SweepTree(benchmark::State& state)
{
    AskInTurn(state, "hits/query", [](const Scene& s, size_t i) { return double(SweepTree(s, i).hit); });
}
BENCHMARK(BM_SweepTree);

void BM_SweepBruteForce(benchmark::State& state)
{
    AskInTurn(state, "hits/query",
              [](const Scene& s, size_t i) { return double(SweepBruteForce(s, i).hit); });
}
BENCHMARK(BM_SweepBruteForce);

// The processor time of this thread: a shared machine's other work does not
// count against either side.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Every query asked once of each side in a round, the tree's pass and the
// brute force's (every triangle) timed as a whole (processor time); of five
// rounds each side's fastest pass gives the ratio (goal: at least 50), and the
// first round's ratio, caches cold, is reported beside it. The tree's answers
// must be those of sweeping every polygon it holds (its triangles cut by its
// planes), a hit at the same distance, or the run stops. A sweep whose first
// contact lies outside the polygon takes the polygon's edge point nearest its
// plane contact, so a cut triangle may be met a little earlier than the whole
// one: "whole_triangle_differing" counts the queries where the two differ.
void BM_SweepTreeVsBruteForce(benchmark::State& state)
{
    const Scene& s = TheScene();
    constexpr int32_t ROUNDS = 5;
    for (auto _ : state)
    {
        std::vector<SWEEPQUERY> tree(QUERIES), brute(QUERIES);
        double treeBest = 0.0, bruteBest = 0.0, firstRatio = 0.0;
        for (int32_t round = 0; round < ROUNDS; ++round)
        {
            const double start = ThreadSeconds();
            for (size_t i = 0; i < QUERIES; ++i)
                tree[i] = SweepTree(s, i);
            const double middle = ThreadSeconds();
            for (size_t i = 0; i < QUERIES; ++i)
                brute[i] = SweepBruteForce(s, i);
            const double end = ThreadSeconds();
            const double treeSeconds = middle - start, bruteSeconds = end - middle;
            treeBest = round == 0 ? treeSeconds : std::min(treeBest, treeSeconds);
            bruteBest = round == 0 ? bruteSeconds : std::min(bruteBest, bruteSeconds);
            if (round == 0)
                firstRatio = bruteSeconds / treeSeconds;
        }
        size_t hits = 0, differing = 0, wholeDiffering = 0;
        for (size_t i = 0; i < QUERIES; ++i)
        {
            const SWEEPQUERY& a = tree[i];
            const SWEEPQUERY b = SweepTreePolygons(s, i);
            hits += b.hit != 0;
            // The same distance; on a tie of two polygons either may be kept.
            differing += a.hit != b.hit || (a.hit && a.hitDistance != b.hitDistance);
            wholeDiffering += a.hit != brute[i].hit || (a.hit && a.hitDistance != brute[i].hitDistance);
        }
        state.counters["whole_triangle_differing"] = double(wholeDiffering);
        state.counters["queries"] = double(QUERIES);
        state.counters["polygons"] = double(s.pieces.size());
        state.counters["triangles"] = double(s.polys.size());
        state.counters["sweep_hits"] = double(hits);
        state.counters["differing"] = double(differing);
        ReportGoal(state, "sweep_ratio", bruteBest / treeBest, GoalKind::AtLeast, 50.0);
        state.counters["sweep_ratio_first_round"] = firstRatio;
        if (differing)
            state.SkipWithError("the tree and the brute force found different hits");
    }
}
BENCHMARK(BM_SweepTreeVsBruteForce)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
