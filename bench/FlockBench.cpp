// Flocks and the squad's wedge. BM_FlockStep: one frame of three flocks of 20
// birds made by the game's factory from the demo pack's stat tables, each with
// a bare instance: the birds' pass over their list (with the inner pass for
// the neighbour sums) and one flock's own step, as the level frame runs them;
// the counter "frame_share" is its share of a 16.7 ms frame (goal: at most
// 0.02). BM_FormationAssignment against BM_FormationBruteForce: the slots of
// three followers by the six pairings in a fixed table against trying every
// permutation of the same slots with the standard library; both choose the
// same slots for every squad of the set.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/HLOFactory.h"
#include "tests/support/files/CheckoutPaths.h"
#include "tests/support/files/StatTablePack.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/ai/FormationAssignment.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int kFlocks = 3;
constexpr int kBirds = 20;

struct Flocks
{
    TrackedPtr<CHLOManager> manager;
    TrackedPtr<CRegionManager> regions;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
    std::vector<CBoidBox*> flocks;
    CGameClock clock;
    bool ready = false;

    Flocks()
    {
        CoreInitRandomTables(5);
        statsInit();
        if (LoadStatTableTexts(ReadStatTableTexts(SourceDir() + "/data/tree")) != 1)
            return;
        manager = TrackedNew<CHLOManager>("FlockBench", MEMCAT_DEFAULT, 3, 10, 1);
        g_pHLOManager = manager.get();
        InstallHLOCallbacks();
        regions = TrackedNew<CRegionManager>("FlockBench", MEMCAT_DEFAULT);
        for (int i = 0; i < kFlocks; ++i)
        {
            _REGION region{};
            region.kind = REGION_BOX;
            region.box.centre = FVEC3(3000.0f * float(i), 800.0f, 0.0f);
            region.box.halfExtents = FVEC3(600.0f, 150.0f, 600.0f);
            regions->Add(region);
        }
        g_pRegionManager = regions.get();
        clock.m_Time = 1000;
        clock.m_FrameDelta = 1.0f / 60.0f;
        g_pGameClock = &clock;
        // Every flock is in view.
        g_pfnUnitViewerPositions = [](FVEC3* out, int32_t capacity)
        {
            if (capacity < 1)
                return 0;
            out[0] = FVEC3(3000.0f, 0.0f, 0.0f);
            return 1;
        };
        for (int i = 0; i < kFlocks; ++i)
            flocks.push_back(putBoidsIntoRegion(i, kBirds));
        for (CHLO* bird = manager->GetFirstActive(1, HLOTYPE_BOID); bird; bird = bird->next)
        {
            bodies.push_back(TrackedNew<CEnvInstance>("FlockBench", MEMCAT_DEFAULT));
            bird->instance = bodies.back().get();
            bird->instance->SetPosition(static_cast<CBoid*>(bird)->flock->centre, 0);
        }
        for (CBoidBox* flock : flocks)
            if (flock)
                flock->Update();
        ready = flocks.size() == size_t(kFlocks) && flocks.back() && flocks.back()->active;
    }
};

// A set of squads: three followers somewhere round their slots.
struct Squads
{
    std::vector<FVEC3> at, points;
    Squads()
    {
        CoreInitRandomTables(9);
        for (int i = 0; i < 3 * 256; ++i)
        {
            at.push_back(FVEC3(RandomFloatRange(-800, 800), 0, RandomFloatRange(-800, 800)));
            points.push_back(FVEC3(RandomFloatRange(-200, 200), 0, RandomFloatRange(-200, 200)));
        }
    }
};

// Every permutation of the slots, the first smallest sum kept.
void BruteForce(const FVEC3* at, const FVEC3* points, int32_t* slotOf)
{
    std::vector<int32_t> order = {0, 1, 2};
    float best = 0.0f;
    bool first = true;
    do
    {
        float sum = 0.0f;
        for (size_t i = 0; i < order.size(); ++i)
            sum += LengthSquared(at[i] - points[order[i]]);
        if (first || sum < best)
        {
            best = sum;
            first = false;
            std::copy(order.begin(), order.end(), slotOf);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}
} // namespace

static void BM_FlockStep(benchmark::State& state)
{
    static Flocks world;
    if (!world.ready)
    {
        state.SkipWithError("the flocks could not be made from the demo pack's tables");
        return;
    }
    size_t turn = 0;
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
    {
        world.clock.m_Time += 17;
        world.flocks[turn++ % world.flocks.size()]->Update();
        UpdateBoids(world.manager->GetFirstActive(1, HLOTYPE_BOID));
    }
    const double seconds = ThreadCpuSeconds() - start;
    ReportGoal(state, "frame_share", state.iterations() ? seconds / double(state.iterations()) / 0.0167 : 0.0,
               GoalKind::AtMost, 0.02);
}
BENCHMARK(BM_FlockStep)->Unit(benchmark::kMicrosecond);

static void BM_FormationAssignment(benchmark::State& state)
{
    static Squads squads;
    for (size_t s = 0; s < squads.at.size(); s += 3)
    {
        int32_t fast[3], brute[3];
        AssignFormationSlots(&squads.at[s], &squads.points[s], 3, fast);
        BruteForce(&squads.at[s], &squads.points[s], brute);
        if (!std::equal(fast, fast + 3, brute))
        {
            state.SkipWithError("the table and the brute force chose different slots");
            return;
        }
    }
    size_t s = 0;
    for (auto _ : state)
    {
        int32_t slotOf[3];
        AssignFormationSlots(&squads.at[s], &squads.points[s], 3, slotOf);
        benchmark::DoNotOptimize(slotOf);
        s = (s + 3) % squads.at.size();
    }
    // Every squad of the set got the slots the brute force chooses.
    ReportExact(state, "squads_differing", 0.0, 0.0);
}
BENCHMARK(BM_FormationAssignment);

static void BM_FormationBruteForce(benchmark::State& state)
{
    static Squads squads;
    size_t s = 0;
    for (auto _ : state)
    {
        int32_t slotOf[3];
        BruteForce(&squads.at[s], &squads.points[s], slotOf);
        benchmark::DoNotOptimize(slotOf);
        s = (s + 3) % squads.at.size();
    }
}
BENCHMARK(BM_FormationBruteForce);
