// Collision-tree queries against a tree of 10,000 triangles, and the same
// questions answered by testing every triangle, in one run.

#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{

struct Scene
{
    std::vector<FBSPBUILDTRIANGLE> tris;
    std::vector<FPLANE> planes;
    std::vector<FBSPPOLY> polys;
    FBSPTree* tree = nullptr;
    std::vector<FVEC3> starts, ends;
    std::vector<BSPHERE> spheres;
    // The tree's own polygons (its triangles cut by its planes) with their
    // planes as faced: what a sweep through the tree meets.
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
        for (int i = 0; i < 256; ++i)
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

int32_t g_Count = 0;
void CountPolygon(const FBSPPOLY*, float, float, float, float, const BSPHERE*)
{
    ++g_Count;
}

void BM_SegmentTree(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(QueryFBSPTreeSegment(s.tree, s.starts[i], s.ends[i], 0));
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_SegmentTree);

void BM_SegmentBruteForce(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t i = 0;
    for (auto _ : state)
    {
        const FBSPPOLY* best = nullptr;
        float bestT = 2.0f;
        for (size_t k = 0; k < s.polys.size(); ++k)
        {
            const FPLANE& plane = s.planes[k];
            if (!(plane.Distance(s.starts[i]) > 0.0001f))
                continue;
            FVEC3 p;
            float t;
            if (plane.IntersectSegment(s.starts[i], s.ends[i], p, t) && t < bestT &&
                PointInPolygonProjected(plane, p, s.polys[k]))
            {
                bestT = t;
                best = &s.polys[k];
            }
        }
        benchmark::DoNotOptimize(best);
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_SegmentBruteForce);

// Both sphere queries answer the same question: every triangle whose plane the
// sphere touches and whose bounding sphere it overlaps goes to the callback.
// Each reports what it found per query; the tree's count is a little higher
// because it reports the pieces of the triangles its planes cut.
void BM_SphereTree(benchmark::State& state)
{
    Scene& s = TheScene();
    SetSweepCallback(CountPolygon);
    g_Count = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        int32_t called = 0;
        QueryFBSPTreeSphere(s.tree, s.spheres[i], &called, 0);
        benchmark::DoNotOptimize(called);
        i = (i + 1) & 255;
    }
    SetSweepCallback(nullptr);
    state.counters["found/query"] = double(g_Count) / double(state.iterations());
}
BENCHMARK(BM_SphereTree);

void BM_SphereBruteForce(benchmark::State& state)
{
    Scene& s = TheScene();
    g_Count = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        int32_t called = 0;
        const BSPHERE& sphere = s.spheres[i];
        for (size_t k = 0; k < s.polys.size(); ++k)
        {
            const FPLANE& plane = s.planes[k];
            if (sphere.ClassifyPlane(plane) == 0 && sphere.Overlaps(s.polys[k]))
            {
                called = 1;
                CountPolygon(&s.polys[k], plane.a, plane.b, plane.c, plane.d, &sphere);
            }
        }
        benchmark::DoNotOptimize(called);
        i = (i + 1) & 255;
    }
    state.counters["found/query"] = double(g_Count) / double(state.iterations());
}
BENCHMARK(BM_SphereBruteForce);

void BM_SweepTree(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t i = 0;
    for (auto _ : state)
    {
        SWEEPQUERY q;
        q.Set(s.spheres[i], s.ends[i] - s.starts[i]);
        QueryFBSPTreeSphere2(s.tree, q, 0);
        benchmark::DoNotOptimize(q.hit);
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_SweepTree);

void BM_SweepBruteForce(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t i = 0;
    for (auto _ : state)
    {
        SWEEPQUERY q;
        q.Set(s.spheres[i], s.ends[i] - s.starts[i]);
        for (size_t k = 0; k < s.polys.size(); ++k)
            SweepSphereAgainstPolygon(q, s.planes[k], s.polys[k], 1);
        benchmark::DoNotOptimize(q.hit);
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_SweepBruteForce);

// The tree's sweeps against sweeping every polygon of the tree, query by query:
// both must find the same hit at the same distance; the ratio of their times
// is reported (goal: at least 50).
void BM_SweepTreeVsBruteForce(benchmark::State& state)
{
    Scene& s = TheScene();
    const int32_t rounds = 20;
    for (auto _ : state)
    {
        int32_t treeHits = 0, bruteHits = 0, mismatches = 0;
        double treeSeconds = 0.0, bruteSeconds = 0.0;
        for (size_t i = 0; i < s.spheres.size(); ++i)
        {
            SWEEPQUERY tree, brute;
            auto start = std::chrono::steady_clock::now();
            for (int32_t r = 0; r < rounds; ++r)
            {
                tree.Set(s.spheres[i], s.ends[i] - s.starts[i]);
                QueryFBSPTreeSphere2(s.tree, tree, 0);
            }
            auto middle = std::chrono::steady_clock::now();
            brute.Set(s.spheres[i], s.ends[i] - s.starts[i]);
            for (const auto& [polygon, plane] : s.pieces)
                SweepSphereAgainstPolygon(brute, *plane, *polygon, 1);
            auto end = std::chrono::steady_clock::now();
            treeSeconds += std::chrono::duration<double>(middle - start).count() / rounds;
            bruteSeconds += std::chrono::duration<double>(end - middle).count();
            treeHits += tree.hit;
            bruteHits += brute.hit;
            mismatches += tree.hit != brute.hit || (tree.hit && tree.hitDistance != brute.hitDistance);
        }
        state.counters["sweep_hits"] = treeHits;
        state.counters["sweep_hits_brute"] = bruteHits;
        state.counters["sweep_ratio"] = bruteSeconds / treeSeconds;
        if (mismatches)
        {
            state.SkipWithError("the tree and the brute force found different hits");
            break;
        }
    }
}
BENCHMARK(BM_SweepTreeVsBruteForce)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
