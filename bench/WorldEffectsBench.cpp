// The world's moving effects.
//
// BM_GroupsRatio: 256 live particle groups that test their paths against a
// walled yard each step (free flight, colliding, wrapping round when they
// leave it), against a bare loop that moves 256 points the same way and runs
// the same ray casts; "ratio" is the groups' time over the bare loop's (goal:
// at most 2).
//
// BM_Emitters: 64 timed emitters with no delay (each emits on every frame,
// the most an emitter can) running for one 60 Hz frame with a camera near
// them, the particles they made moving on between frames; "frame_share" is
// the emitters' time per frame over 16.7 ms (goal: at most 0.05).

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "engine/EngineRoot.h"
#include "render/Camera.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "tools/common/EvoWriter.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures how much particle groups and emitters add to a frame, using hand-driven clocks and a
// small collision world. Yard builds that world along with two matched populations, the groups and
// plain points with the same starts and directions, so StepGroups and StepBare do comparable work
// and GroupsRatio can divide their times. Emitters sets up its own world, camera and particle
// system and times only the drawing of the emitters. Both setups publish their objects through
// engine-wide global pointers, so only one may exist at a time, and each clears or restores those
// pointers before its objects die.
constexpr int kGroups = 256;
constexpr int kEmitters = 64;
constexpr float kFrame = 1.0f / 60.0f;
// Half the yard's side: the floor runs from -2000 to 2000 in x and z, and Wrap derives its limits
// from this value.
constexpr float kYard = 2000.0f;
constexpr uint32_t kRayFlags = 0x100001c | 0x100;

// A yard 4000 units square: a floor and four walls, with scattered crates.
struct Yard
{
    // Declaration order matters here, because members are destroyed in reverse: the context goes
    // before the managers it points to, and the groups and particles go before the pool and clock
    // they were given.
    CTextureManager textures;
    CMaterialManager materials;
    std::unique_ptr<CRenderContext> context;
    CEnvironment* world = nullptr;
    CEnvObject object;
    CGameClock clock;
    CLinearBuffer pool{8 << 20, "bench pool"};
    CParticleSystem particles{nullptr, 250, &clock};
    CParticleGroupManager groups{kGroups, 981.00006f};
    std::vector<FVEC3> points, previous, directions;
    // Set only at the very end of the constructor. Any early return leaves it false, and the
    // benchmarks must test it before stepping, since StepGroups uses every group without a null
    // check.
    bool ready = false;

    Yard()
    {
        CoreInitRandomTables(1);
        CoreInitTrigLookupTable(4096);
        context = std::make_unique<CRenderContext>(RenderContextSource{
            nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
        g_pWorldRenderContext = context.get();
        world = new CEnvironment(nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
        g_pEnvironment = world;
        std::vector<FBSPBUILDTRIANGLE> triangles;
        AppendBoxTriangles(triangles, FVEC3(-kYard, -20, -kYard), FVEC3(kYard, 0, kYard), 1);
        AppendBoxTriangles(triangles, FVEC3(-kYard - 20, 0, -kYard), FVEC3(-kYard, 400, kYard), 1);
        AppendBoxTriangles(triangles, FVEC3(kYard, 0, -kYard), FVEC3(kYard + 20, 400, kYard), 1);
        for (int i = 0; i < 30; i++)
        {
            // Six crates along x and five along z, each a 100-unit cube resting on the floor.
            // Crate 8 has column 2 and row 1, so its centre is (-300, 50, -700).
            const FVEC3 c(float(i % 6) * 600.0f - 1500.0f, 50.0f, float(i / 6) * 700.0f - 1400.0f);
            AppendBoxTriangles(triangles, c - FVEC3(50, 50, 50), c + FVEC3(50, 50, 50), 1);
        }
        FBSPBlockBytes block;
        BuildFBSPTreeBlock(triangles.data(), uint32_t(triangles.size()), block);
        object.SetDefaults(context.get());
        // The bounds are written by hand and must enclose every box added above. The farthest
        // corner lies about 2850 units from (0, 190, 0), so a radius of 3000 covers it; enlarging
        // the yard means changing both.
        object.m_BoxA.Set(FVEC3(-kYard - 20, -20, -kYard), FVEC3(kYard + 20, 400, kYard));
        object.m_SphereB.Set(FVEC3(0, 190, 0), 3000.0f);
        object.m_pTree = ReadFBSPTreeFromMemory(block.data(), block.size(), nullptr);
        object.m_pTreeInUse = object.m_pTree;
        // Placed at the origin, so coordinates in the tree are also world coordinates.
        world->CreateInstance("yard", &object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);

        clock.m_Running = 1;
        clock.m_UnitsPerSecond = 1000;
        clock.m_Time = 1000;
        clock.m_FrameDelta = kFrame;
        if (!particles.Allocate(&pool) || !groups.Allocate(&pool))
            return;
        groups.SetClock(&clock);
        g_pParticleSystem = &particles;
        g_pParticleGroupManager = &groups;
        // Groups fly level at 200 units above the floor, over the crates and
        // between the walls, in all directions.
        for (int i = 0; i < kGroups; i++)
        {
            ParticleGroupRequest r;
            r.Clear();
            r.kind = PGKIND_FREE_FLIGHT;
            r.flags = PGFLAG_COLLIDES;
            // A 16 by 16 grid of starts, x from -1500 to 1500 and z from -1400 to 1300, all inside
            // the limits at which Wrap acts.
            r.start = FVEC3(float(i % 16) * 200.0f - 1500.0f, 200.0f, float(i / 16) * 180.0f - 1400.0f);
            r.speed = 600.0f;
            // 37 shares no factor with 360, so the 256 headings all differ; group 10 gets 370 %
            // 360 = 10 degrees.
            r.yaw = float(i * 37 % 360);
            CParticleGroup* g = groups.StartGroup(r);
            if (!g)
                return;
            FVEC3 d;
            DirectionFromAngles(FVEC3(0, r.yaw, 0), d);
            // Entry i of these lists is the bare twin of group i, with the same start and heading.
            points.push_back(r.start);
            previous.push_back(r.start);
            directions.push_back(d);
        }
        ready = true;
    }
    ~Yard()
    {
        // The globals are cleared first because they point at members of this object. The world
        // goes before the object's data is freed, since its instance was created from that object.
        g_pParticleSystem = nullptr;
        g_pParticleGroupManager = nullptr;
        g_pEnvironment = nullptr;
        delete world;
        object.Free();
    }

    static void Wrap(FVEC3& p)
    {
        // Moves a point 3700 units back once it passes 1900: 1905 becomes -1795. That is inside
        // the opposite limit of -1900, so the next test does not send it back again. Height is
        // left alone.
        if (p.x > kYard - 100.0f)
            p.x -= 2.0f * kYard - 300.0f;
        if (p.x < -kYard + 100.0f)
            p.x += 2.0f * kYard - 300.0f;
        if (p.z > kYard - 100.0f)
            p.z -= 2.0f * kYard - 300.0f;
        if (p.z < -kYard + 100.0f)
            p.z += 2.0f * kYard - 300.0f;
    }

    void StepGroups()
    {
        // Time advances by hand, 16 units at 1000 per second, while m_FrameDelta stays at 1/60, so
        // each step is the same whatever the machine's speed.
        clock.m_Time += 16;
        groups.Update();
        for (int i = 0; i < kGroups; i++)
        {
            CParticleGroup* g = groups.GetGroup(i);
            // A group that met something flies on from where it was.
            if (g->m_State != PGSTATE_LIVE)
                g->SetState(PGSTATE_LIVE);
            Wrap(g->m_Position);
        }
    }

    void StepBare()
    {
        for (int i = 0; i < kGroups; i++)
        {
            // Taken after the last step's Wrap, so the ray covers just the 10 units moved now (600
            // / 60) and never the jump across the yard.
            previous[size_t(i)] = points[size_t(i)];
            points[size_t(i)] += directions[size_t(i)] * (kFrame * 600.0f);
            CollisionResult* record = nullptr;
            FVEC3 hit;
            // The result is kept only so that the compiler cannot drop the cast; a hit does not
            // stop the point.
            benchmark::DoNotOptimize(world->RayCast(nullptr, previous[size_t(i)], points[size_t(i)],
                                                    kRayFlags, &hit, &record, nullptr));
            Wrap(points[size_t(i)]);
        }
    }
};

void GroupsStep(benchmark::State& state)
{
    Yard yard;
    if (!yard.ready)
    {
        state.SkipWithError("the yard could not be built");
        return;
    }
    for (auto _ : state)
        yard.StepGroups();
    state.counters["live"] = double(yard.groups.GetLiveCount());
}
BENCHMARK(GroupsStep)->Unit(benchmark::kMicrosecond);

void GroupsBareLoop(benchmark::State& state)
{
    Yard yard;
    if (!yard.ready)
    {
        state.SkipWithError("the yard could not be built");
        return;
    }
    for (auto _ : state)
        yard.StepBare();
}
BENCHMARK(GroupsBareLoop)->Unit(benchmark::kMicrosecond);

// Both alternated within one benchmark: "ratio" is the groups' time over the bare loop's.
void GroupsRatio(benchmark::State& state)
{
    Yard yard;
    if (!yard.ready)
    {
        state.SkipWithError("the yard could not be built");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration groups{}, bare{};
    for (auto _ : state)
    {
        // The middle reading ends one span and starts the other. Alternating the two steps spreads
        // any drift in machine speed over both totals.
        const auto a = Clock::now();
        yard.StepGroups();
        const auto b = Clock::now();
        yard.StepBare();
        const auto c = Clock::now();
        groups += b - a;
        bare += c - b;
    }
    // The ratio is taken from the summed times, not averaged per pass; a zero bare time gives 0
    // instead of a division by zero.
    ReportGoal(state, "ratio", bare.count() ? double(groups.count()) / double(bare.count()) : 0.0,
               GoalKind::AtMost, 2.0);
}
BENCHMARK(GroupsRatio)->Unit(benchmark::kMicrosecond);

void Emitters(benchmark::State& state)
{
    CoreInitRandomTables(2);
    CoreInitTrigLookupTable(4096);
    CGameClock clock;
    clock.m_Running = 1;
    clock.m_Time = 1000;
    clock.m_FrameDelta = kFrame;
    CLinearBuffer pool(1 << 20, "bench pool");
    CParticleSystem particles(nullptr, 250, &clock);
    // Returning here is fine because no global has been changed and no world has been created yet.
    if (!particles.Allocate(&pool))
    {
        state.SkipWithError("no particles");
        return;
    }
    CEnvironment* world = new CEnvironment(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr);
    CCamera camera;
    camera.SetFov(70.0f, 8.0f, 6400.0f);
    camera.SetFarDistance(6400.0f);
    // The emitters' grid reaches (700, 0, 700), about 1400 units from this eye point and well
    // within the far distance of 6400.
    camera.SetView(FVEC3(0, 200, -500), FVEC3(0, 0, 0));
    world->m_ViewCount = 1;
    world->SetView(0, camera);
    CGameClock* savedClock = g_pGameClock;
    g_pGameClock = &clock;
    g_pEnvironment = world;
    g_pParticleSystem = &particles;
    CEmitterManager emitters(kEmitters);
    std::string text = "<EMIT> ";
    // Lays the emitters out 8 by 8, 100 units apart, with names E0 to E63; number 10 is written at
    // 200 0 100.
    for (int i = 0; i < kEmitters; i++)
        text += "*e 0  " + std::to_string((i % 8) * 100) + " 0 " + std::to_string((i / 8) * 100) +
                "  6  -20 50 -20  20 100 20  300  1500 2500  0 0  2 3  100000  0 0  -NULL_OBJECT-  51 \"E" +
                std::to_string(i) + "\"  0.6 0.6 0.6 0.8 ";
    text += "</EMIT>";
    char* cursor = text.data();
    // A failed read does not return: the skipped benchmark runs no passes of its loop, and control
    // still reaches the cleanup at the end.
    if (!emitters.Read(&cursor, 106))
        state.SkipWithError("the emitters could not be read");
    double total = 0.0;
    for (auto _ : state)
    {
        clock.m_Time += 16;
        const auto a = std::chrono::steady_clock::now();
        emitters.DrawEmitters();
        const auto b = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(b - a).count();
        // Kept outside the timed span, so moving the particles is not charged to the emitters.
        particles.Update();
    }
    // Average seconds per frame over 0.0167: 0.5 ms gives about 0.03, and the limit of 0.05 allows
    // about 0.84 ms.
    ReportGoal(state, "frame_share", state.iterations() ? total / double(state.iterations()) / 0.0167 : 0.0,
               GoalKind::AtMost, 0.05);
    // The clock and particle system are locals, so no global may still point at them after the
    // return; the clock pointer gets back its earlier value.
    g_pGameClock = savedClock;
    g_pEnvironment = nullptr;
    g_pParticleSystem = nullptr;
    delete world;
}
BENCHMARK(Emitters)->Unit(benchmark::kMicrosecond);
} // namespace
