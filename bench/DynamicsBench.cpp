// 200 simple bodies (crates and barrels) resting and colliding on a rolling
// terrain, one dynamics step each iteration, with one body pushed each
// step so that some keep moving. The step's time is reported as a fraction of
// a 16.7 ms frame, the frame being a busy loop calibrated in the same run
// (goal: under 10%).

#include "Tessaro3/Base/MemoryTracker.h"
#include "dynamics/DynamicData.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/SimpleDynObject.h"
#include "world/env/EnvInstance.h"

#include "bench/FrameFraction.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kBodies = 200;
constexpr float kCell = 200.0f; // terrain cell, world units
constexpr float kTerrainHalf = 4000.0f;

// Stays within 80 units of zero, the sum of the three amplitudes. It depends on x and z alone, so
// neighbouring cells agree on their shared corners and bodies can be placed relative to the same
// ground.
float TerrainHeight(float x, float z)
{
    return 40.0f * std::sin(x * 0.0021f) + 30.0f * std::cos(z * 0.0017f) + 10.0f * std::sin((x + z) * 0.006f);
}

// Hands the visitor two triangles for each cell under the square of half-width radius round the
// centre. Height is not looked at, so cells far above or below the centre are visited too.
void VisitTerrain(CEnvInstance*, const FVEC3& centre, float radius, uint32_t, EnvPolygonVisitor visit,
                  void* context)
{
    // Floor rather than truncation keeps negative cells right: centre 0 and radius 100 give cells
    // -1 to 0. A query wholly beyond an edge gives a first cell above the last, and the loops do
    // nothing.
    const int x0 = int(std::floor((std::max(centre.x - radius, -kTerrainHalf)) / kCell));
    // The 1 taken off keeps the far edge out of a cell that does not exist: 3999 / 200 gives 19,
    // the last cell, where 4000 / 200 would give 20.
    const int x1 = int(std::floor((std::min(centre.x + radius, kTerrainHalf - 1.0f)) / kCell));
    const int z0 = int(std::floor((std::max(centre.z - radius, -kTerrainHalf)) / kCell));
    const int z1 = int(std::floor((std::min(centre.z + radius, kTerrainHalf - 1.0f)) / kCell));
    for (int i = x0; i <= x1; ++i)
        for (int k = z0; k <= z1; ++k)
        {
            const float ax = float(i) * kCell, az = float(k) * kCell;
            const FVEC3 a(ax, TerrainHeight(ax, az), az);
            const FVEC3 b(ax, TerrainHeight(ax, az + kCell), az + kCell);
            const FVEC3 c(ax + kCell, TerrainHeight(ax + kCell, az + kCell), az + kCell);
            const FVEC3 d(ax + kCell, TerrainHeight(ax + kCell, az), az);
            // Both halves share the diagonal a-c and are wound alike, so that both normals point
            // up.
            const FVEC3 halves[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& t : halves)
            {
                // The polygon points into the local array, so its vertices last only for the
                // duration of the visit.
                EnvPolygon polygon{};
                polygon.scale = 1.0f;
                polygon.vertices = t;
                polygon.vertexCount = 3;
                polygon.normal = Normalised(Cross(t[1] - t[0], t[2] - t[0]));
                if (!visit(polygon, context))
                    return;
            }
        }
}

const EnvTriangleSource kTerrain = {VisitTerrain, nullptr};

// Owns the bodies and their instances, and sets the global manager and triangle source, so only
// one Scene may live at a time.
struct Scene
{
    std::vector<std::unique_ptr<CEnvInstance>> instances;
    std::vector<TrackedPtr<CSimpleDynObject>> bodies;
    uint32_t now = 1000;

    Scene()
    {
        g_pDynamicsManager =
            TrackedNew<CDynamicsManager>("DynamicsBench", MEMCAT_DEFAULT, 300, 300, 300).release();
        RegisterSimpleBodyMaterial();
        SetEnvTriangleSource(&kTerrain);
        SimpleDynData crate{};
        crate.mass = 20.0f;
        crate.worldFriction = 1.0f;
        crate.inertiaBox[0] = crate.inertiaBox[1] = crate.inertiaBox[2] = 60.0f;
        crate.uprightAngle = -1.0f;
        crate.modelKind = 2;
        crate.boxEdges[0] = crate.boxEdges[1] = crate.boxEdges[2] = 60.0f;
        SimpleDynData barrel = crate;
        barrel.modelKind = 1;
        barrel.sphereRadius = 35.0f;
        for (int i = 0; i < kBodies; ++i)
        {
            // Clusters of four close enough to collide.
            const float x = float(i % 20) * 150.0f - 1500.0f + float(i % 2) * 40.0f;
            const float z = float(i / 20) * 150.0f - 750.0f;
            // Body 23 stands in column 3 of row 1, at x = 450 - 1500 + 40 = -1010 and z = -600,
            // and starts 60 + 3 * 70 = 270 above the ground.
            const FVEC3 position(x, TerrainHeight(x, z) + 60.0f + float(i % 4) * 70.0f, z);
            instances.push_back(std::make_unique<CEnvInstance>());
            instances.back()->SetPosition(position, 0);
            bodies.push_back(TrackedNew<CSimpleDynObject>("DynamicsBench", MEMCAT_DEFAULT));
            bodies.back()->Init(position, FVEC3(0.0f, float(i * 37 % 360), 0.0f), instances.back().get(),
                                i % 3 == 0 ? &barrel : &crate);
            g_pDynamicsManager->AddObject(bodies.back().get());
        }
        // Forty steps without a push let the bodies drop and settle before anything is timed.
        for (int i = 0; i < 40; ++i)
            Step(0);
    }
    ~Scene()
    {
        // The bodies leave the manager before they are destroyed, and the manager goes last, since
        // it was given plain pointers to them.
        for (auto& body : bodies)
            g_pDynamicsManager->RemoveObject(body.get());
        bodies.clear();
        TrackedDelete("DynamicsBench", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
    }
    void Step(int pushes)
    {
        for (int i = 0; i < pushes; ++i)
        {
            // The clock rises by 16 a step, so the index moves on by 7. As 7 and 200 share no
            // factor, 200 steps with one push reach every body once; the first step after settling
            // has now = 1640 and picks 102 * 7 % 200 = 114.
            CSimpleDynObject* body = bodies[size_t((now / 16 * 7 + uint32_t(i) * 13) % kBodies)].get();
            body->ApplyForce(FVEC3(0.3f, 1.0f, 0.2f), 60.0f, nullptr);
        }
        now += 16;
        g_pDynamicsManager->UpdateAt(now);
    }
};

void BM_BusyFrame(benchmark::State& state)
{
    const int64_t turns = CalibrateFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(BusyLoop(turns));
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DynamicsStep200Bodies(benchmark::State& state)
{
    // The calibrated loop is timed again, so the divisor is what the frame really took here and
    // not the nominal 1/60 s.
    const double frame = MeasureFrame(CalibrateFrame());
    Scene scene;
    double total = 0.0;
    int64_t steps = 0;
    for (auto _ : state)
    {
        const double start = CpuSeconds();
        scene.Step(1);
        total += CpuSeconds() - start;
        ++steps;
    }
    // The counts describe the bodies after the last step, not an average over the run.
    int32_t enabled = 0, crates = 0;
    for (auto& body : scene.bodies)
    {
        enabled += MdtBodyIsEnabled(body->GetBody());
        crates += MdtBodyIsEnabled(body->GetBody()) && body->GetModel().m_Kind == DYNMODEL_BOX;
    }
    state.counters["crates_moving"] = double(crates);
    // 300 steps taking 0.3 s in all are 1 ms each, about 0.06 of a 16.7 ms frame, which meets the
    // goal.
    ReportGoal(state, "frame_fraction", steps ? total / double(steps) / frame : 0.0, GoalKind::AtMost, 0.10);
    state.counters["bodies_moving"] = double(enabled);
}
BENCHMARK(BM_DynamicsStep200Bodies)->Unit(benchmark::kMicrosecond)->Iterations(300);
} // namespace
