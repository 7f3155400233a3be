// The world's segment tests and sphere sweeps through a zone's octree over a
// world of 200 instances of 100 triangles each (20,000 triangles: boxes on a
// floor, as scenery is built), against a
// brute-force test of every triangle. BM_WorldVsBruteForce runs 10,000 of each
// kind both ways in one run, checks that both ways find the same hits and
// reports the ratios (goal: at least 50). A segment's hit must be on the same
// triangle both ways, a sweep's at the same distance. The sweeps' brute force sweeps every
// polygon of every instance's collision tree, as the world sees it: a tree
// holds its triangles cut by its planes, and a sweep's contact with a piece
// may differ from its contact with the whole triangle (the sweep takes the
// polygon's edge point nearest its plane contact), so whole triangles are not
// the same question.

#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "tools/common/EvoWriter.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kInstances = 200;
constexpr int kTrianglesEach = 100;
constexpr int kQueries = 10000;

struct World
{
    CTextureManager textures;
    CMaterialManager materials;
    std::unique_ptr<CRenderContext> context;
    CEnvironment* world = nullptr;
    std::vector<std::unique_ptr<CEnvObject>> objects;
    CEnvInstance* zone = nullptr;
    // Every triangle in world space, for the brute-force answers.
    std::vector<FVEC3> points;
    // Every instance's place and the polygons of its tree with their planes as faced.
    struct Piece
    {
        const FBSPPOLY* polygon;
        const FPLANE* plane;
    };
    std::vector<FVEC3> places;
    std::vector<CEnvInstance*> instances;
    std::vector<std::vector<Piece>> pieces;
    std::vector<FPLANE> planes;
    std::vector<FBSPPOLY> polys;
    std::vector<FVEC3> starts, ends, velocities;
    std::vector<BSPHERE> spheres;

    World()
    {
        context = std::make_unique<CRenderContext>(RenderContextSource{
            nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
        g_pWorldRenderContext = context.get();
        world = new CEnvironment(nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
        g_pEnvironment = world;
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> place(0.0f, 20000.0f), local(-200.0f, 200.0f),
            off(-60.0f, 60.0f);
        objects.push_back(std::make_unique<CEnvObject>());
        CEnvObject* empty = objects.back().get();
        empty->SetDefaults(context.get());
        empty->m_BoxA.Set(FVEC3(0, 0, 0), FVEC3(1, 1, 1));
        zone = world->CreateInstance("zone", empty, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
        points.reserve(size_t(kInstances) * kTrianglesEach * 3);
        for (int i = 0; i < kInstances; i++)
        {
            std::vector<FBSPBUILDTRIANGLE> triangles;
            FVEC3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
            // Eight boxes (96 triangles) and a floor of two quads (4 triangles): 100 triangles.
            for (int b = 0; b < 8; b++)
            {
                const FVEC3 c(local(rng), local(rng) * 0.5f + 150.0f, local(rng));
                const FVEC3 half(std::fabs(off(rng)) + 10.0f, std::fabs(off(rng)) + 10.0f,
                                 std::fabs(off(rng)) + 10.0f);
                AppendBoxTriangles(triangles, c - half, c + half, 1);
            }
            for (int f = 0; f < 2; f++)
            {
                const float x0 = f ? 0.0f : -200.0f, x1 = f ? 200.0f : 0.0f;
                const FVEC3 q[4] = {{x0, 0, -200}, {x0, 0, 200}, {x1, 0, 200}, {x1, 0, -200}};
                triangles.push_back(FBSPBUILDTRIANGLE{{q[0], q[1], q[2]}, 1});
                triangles.push_back(FBSPBUILDTRIANGLE{{q[0], q[2], q[3]}, 1});
            }
            // Each triangle's surface is its number in the instance (from 1),
            // so that a hit names the triangle it was on.
            for (size_t t = 0; t < triangles.size(); t++)
                triangles[t].surface = uint16_t(t + 1);
            for (const FBSPBUILDTRIANGLE& tri : triangles)
                for (const FVEC3& p : tri.points)
                {
                    lo = FVEC3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                    hi = FVEC3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
                }
            FBSPBlockBytes block;
            BuildFBSPTreeBlock(triangles.data(), uint32_t(triangles.size()), block);
            objects.push_back(std::make_unique<CEnvObject>());
            CEnvObject* object = objects.back().get();
            object->SetDefaults(context.get());
            object->m_BoxA.Set(lo, hi);
            object->m_SphereB.Set((lo + hi) * 0.5f, Length(hi - lo) * 0.5f);
            object->m_pTree = ReadFBSPTreeFromMemory(block.data(), block.size(), nullptr);
            object->m_pTreeInUse = object->m_pTree;
            const FVEC3 at(place(rng), 0.0f, place(rng));
            places.push_back(at);
            pieces.emplace_back();
            const FBSPTree* tree = object->m_pTree;
            for (uint32_t n = 0; n < tree->nodeCount; n++)
            {
                const FBSPNode& node = tree->nodes[n];
                for (const FBSPPOLY* p = node.frontList && node.frontList->count ? node.frontList : nullptr;
                     p; p = NextPolygon(p))
                    pieces.back().push_back(Piece{p, &node.plane});
                for (const FBSPPOLY* p = node.backList && node.backList->count ? node.backList : nullptr; p;
                     p = NextPolygon(p))
                    pieces.back().push_back(Piece{p, &node.backPlane});
            }
            CEnvInstance* instance = world->CreateInstance("part", object, nullptr, at, FVEC3(0, 0, 0), 0, 0);
            zone->AttachChild(instance);
            instances.push_back(instance);
            for (const FBSPBUILDTRIANGLE& tri : triangles)
                for (const FVEC3& p : tri.points)
                    points.push_back(p + at);
        }
        for (size_t k = 0; k < points.size(); k += 3)
        {
            FPLANE plane;
            plane.FromPoints(points[k], points[k + 1], points[k + 2]);
            planes.push_back(plane);
            FBSPPOLY poly{};
            poly.count = 3;
            poly.points = &points[k];
            poly.boundCentre = (points[k] + points[k + 1] + points[k + 2]) * 0.33333334f;
            for (int v = 0; v < 3; v++)
                poly.boundValue = std::max(poly.boundValue, LengthSquared(points[k + v] - poly.boundCentre));
            polys.push_back(poly);
        }
        world->BuildZoneList();
        world->CreateZones();
        world->BuildOcTrees(0);
        world->ComputeWorldBounds();
        world->m_ZoneQueries = 1;
        std::uniform_real_distribution<float> height(0.0f, 450.0f), dir(-1.0f, 1.0f), radius(10.0f, 50.0f);
        for (int q = 0; q < kQueries; q++)
        {
            const FVEC3 a(place(rng), height(rng), place(rng));
            const FVEC3 d = Normalised(FVEC3(dir(rng), dir(rng) * 0.3f, dir(rng)));
            starts.push_back(a);
            ends.push_back(a + d * 1500.0f);
            velocities.push_back(d * 400.0f);
            BSPHERE s;
            s.Set(a, radius(rng));
            spheres.push_back(s);
        }
    }
};

World& TheWorld()
{
    static World* world = new World;
    return *world;
}

// Each segment's hit triangle (its number among every triangle of the
// world), or -1 for none.
std::vector<int32_t> g_WorldSegmentTriangles(kQueries), g_BruteSegmentTriangles(kQueries);

int32_t WorldSegments(World& w)
{
    int32_t hits = 0;
    CollisionResult result;
    for (int q = 0; q < kQueries; q++)
    {
        const int32_t hit = w.world->LineTest(w.zone, w.starts[q], w.ends[q], &result, 0, nullptr);
        int32_t triangle = -1;
        if (hit)
        {
            const auto at = std::find(w.instances.begin(), w.instances.end(), result.instance);
            // A hit on no known instance or polygon names no triangle: -2 never agrees.
            triangle = at != w.instances.end() && result.polygon
                           ? int32_t(at - w.instances.begin()) * kTrianglesEach + result.polygon->surface - 1
                           : -2;
        }
        g_WorldSegmentTriangles[size_t(q)] = triangle;
        hits += hit;
    }
    return hits;
}

// Where segment q meets triangle k: its parameter, or 2 when it misses.
float BruteSegmentHit(const World& w, int q, size_t k)
{
    const FPLANE& plane = w.planes[k];
    if (!(plane.Distance(w.starts[q]) > 0.0001f))
        return 2.0f;
    FVEC3 p;
    float t;
    if (plane.IntersectSegment(w.starts[q], w.ends[q], p, t) && PointInPolygonProjected(plane, p, w.polys[k]))
        return t;
    return 2.0f;
}

int32_t BruteSegments(World& w)
{
    int32_t hits = 0;
    for (int q = 0; q < kQueries; q++)
    {
        float best = 2.0f;
        int32_t triangle = -1;
        for (size_t k = 0; k < w.polys.size(); k++)
        {
            const float t = BruteSegmentHit(w, q, k);
            if (t < best)
            {
                best = t;
                triangle = int32_t(k);
            }
        }
        g_BruteSegmentTriangles[size_t(q)] = best <= 1.0f ? triangle : -1;
        hits += best <= 1.0f;
    }
    return hits;
}

// Segments whose hit triangle differs between the two ways. Where two
// triangles are met at the very same point (an edge two of them share) either
// is the first hit.
int32_t SegmentMismatches(const World& w)
{
    int32_t mismatches = 0;
    for (int q = 0; q < kQueries; q++)
    {
        const int32_t a = g_WorldSegmentTriangles[size_t(q)], b = g_BruteSegmentTriangles[size_t(q)];
        const bool same = a == b || (a >= 0 && b >= 0 && size_t(a) < w.polys.size() &&
                                     BruteSegmentHit(w, q, size_t(a)) == BruteSegmentHit(w, q, size_t(b)));
        mismatches += !same;
    }
    return mismatches;
}

// Each query's hit distance, or no number for none (a sweep that starts
// touching has a negative distance).
const float kNoHit = std::numeric_limits<float>::quiet_NaN();
std::vector<float> g_WorldSweepDistances(kQueries), g_BruteSweepDistances(kQueries);

int32_t WorldSweeps(World& w)
{
    int32_t hits = 0;
    CollisionResult result;
    for (int q = 0; q < kQueries; q++)
    {
        const int32_t hit = w.world->SweepSphere(w.zone, w.spheres[q], w.velocities[q], &result, 0, 0);
        g_WorldSweepDistances[size_t(q)] = hit ? result.distance : kNoHit;
        hits += hit;
    }
    return hits;
}

// Every instance's polygons, the sphere taken into the instance's frame as
// the world does.
int32_t BruteSweeps(World& w)
{
    int32_t hits = 0;
    for (int q = 0; q < kQueries; q++)
    {
        float nearest = kNoHit;
        for (size_t i = 0; i < w.places.size(); i++)
        {
            BSPHERE local = w.spheres[q];
            local.centre = local.centre - w.places[i];
            SWEEPQUERY query;
            query.Set(local, w.velocities[q]);
            for (const World::Piece& piece : w.pieces[i])
                SweepSphereAgainstPolygon(query, *piece.plane, *piece.polygon, 1);
            if (query.hit && !(query.hitDistance >= nearest))
                nearest = query.hitDistance;
        }
        g_BruteSweepDistances[size_t(q)] = nearest;
        hits += !std::isnan(nearest);
    }
    return hits;
}

// Queries whose hit or hit distance differ between the two ways.
int32_t SweepMismatches()
{
    int32_t mismatches = 0;
    for (int q = 0; q < kQueries; q++)
    {
        const float a = g_WorldSweepDistances[size_t(q)], b = g_BruteSweepDistances[size_t(q)];
        const bool same = std::isnan(a) ? std::isnan(b) : a == b;
        mismatches += !same;
    }
    return mismatches;
}

// The processor time of this thread: another program on the machine
// lengthens neither side.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Seconds(int32_t (*run)(World&), World& w, int32_t& hits)
{
    const double start = ThreadSeconds();
    hits = run(w);
    return ThreadSeconds() - start;
}

void BM_WorldSegments(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(WorldSegments(w));
}
BENCHMARK(BM_WorldSegments)->Unit(benchmark::kMillisecond);

void BM_WorldSweeps(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(WorldSweeps(w));
}
BENCHMARK(BM_WorldSweeps)->Unit(benchmark::kMillisecond);

void BM_WorldVsBruteForce(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state)
    {
        int32_t worldHits = 0, bruteHits = 0, worldSweepHits = 0, bruteSweepHits = 0;
        const double worldSegments = Seconds(WorldSegments, w, worldHits);
        const double bruteSegments = Seconds(BruteSegments, w, bruteHits);
        const double worldSweeps = Seconds(WorldSweeps, w, worldSweepHits);
        const double bruteSweeps = Seconds(BruteSweeps, w, bruteSweepHits);
        state.counters["segment_ratio"] = bruteSegments / worldSegments;
        state.counters["sweep_ratio"] = bruteSweeps / worldSweeps;
        ReportGoal(state, "lesser_ratio", std::min(bruteSegments / worldSegments, bruteSweeps / worldSweeps),
                   GoalKind::AtLeast, 50.0);
        state.counters["segment_hits"] = worldHits;
        state.counters["segment_hits_brute"] = bruteHits;
        state.counters["sweep_hits"] = worldSweepHits;
        state.counters["sweep_hits_brute"] = bruteSweepHits;
        const int32_t mismatches = SweepMismatches() + SegmentMismatches(w);
        if (worldHits != bruteHits || mismatches != 0)
        {
            state.SkipWithError("the world and the brute force found different hits");
            break;
        }
    }
}
BENCHMARK(BM_WorldVsBruteForce)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
