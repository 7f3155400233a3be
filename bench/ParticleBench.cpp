// 5,000 live particles updated and queued on the order table per frame,
// against a plain loop over the same particle records that moves, animates,
// fades (by age) and grows them, skips those behind the near plane and pushes
// one sprite item each on a depth bucket
// (goal: the particle system costs at most 2x the plain loop). Both restart
// from the same particles every second of frames, before the drifting smoke
// leaves the view, and the ratio run stops when the two queue a different
// number of items.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "world/effects/ParticleSystem.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int kParticles = 5000;
constexpr float kFrame = 1.0f / 60.0f;

struct Scene
{
    CGameClock clock;
    CLinearBuffer pool{8 << 20, "bench pool"};
    CParticleSystem system{nullptr, kParticles, &clock};
    CCamera camera;
    CItemArena arena{kParticles * 80};
    COrderTable table{1000, nullptr, &camera, nullptr};
    std::vector<CParticle> start;
    std::vector<CParticle> plain;
    int32_t frames = 0;
    std::vector<OrderSpriteItem> items;
    std::vector<COrderItem*> heads = std::vector<COrderItem*>(1000, nullptr);
    bool ready = false;

    Scene()
    {
        CoreInitRandomTables(1);
        CoreInitTrigLookupTable(4096);
        camera.SetFov(70.0f, 8.0f, 6400.0f);
        camera.SetFarDistance(6400.0f);
        camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
        camera.UpdateViewVolume();
        if (!system.Allocate(&pool) || !arena.Init(&pool) || !table.Init(&pool))
            return;
        system.Clear();
        clock.m_Time = 1000;
        clock.m_Running = 1;
        clock.m_FrameDelta = kFrame;
        for (int i = 0; i < kParticles; ++i)
        {
            CParticle* p = system.Spawn(FVEC3(float(i % 50) * 20.0f - 500.0f, float((i / 50) % 20) * 20.0f,
                                              200.0f + float(i % 97) * 30.0f),
                                        PT_GUN_SMOKE, nullptr);
            if (!p)
                return;
            p->m_Flags |= PF_MOVING;
            p->m_Direction = FVEC3(0.0f, 1.0f, 0.0f);
            p->m_Speed = 10.0f;
        }
        start.assign(system.GetParticle(0), system.GetParticle(0) + kParticles);
        plain = start;
        items.resize(kParticles);
        ready = system.GetLiveCount() == uint32_t(kParticles);
    }

    // Every 60 frames both sides go back to the particles they started with.
    void Restart()
    {
        if (++frames < 60)
            return;
        frames = 0;
        std::copy(start.begin(), start.end(), system.GetParticle(0));
        plain = start;
    }

    // The items queued on the order table.
    int32_t SystemQueued() const
    {
        int32_t count = 0;
        for (int32_t b = 0; b < table.GetBucketCount(); ++b)
            for (const COrderItem* item = table.GetBucket(b); item; item = item->next)
                ++count;
        return count;
    }

    int32_t PlainQueued() const
    {
        int32_t count = 0;
        for (const COrderItem* head : heads)
            for (const COrderItem* item = head; item; item = item->next)
                ++count;
        return count;
    }

    void SystemFrame()
    {
        system.Update();
        arena.Reset();
        table.Clear();
        ParticleDrawView view = {&table, &arena, nullptr, &camera, CColour(1, 1, 1, 1),
                                 0,      1.0e9f, 0.0f,    nullptr, nullptr};
        system.Draw(view);
        benchmark::DoNotOptimize(table.GetHighestUsed());
    }

    void PlainFrame()
    {
        const float dt = kFrame;
        std::fill(heads.begin(), heads.end(), nullptr);
        const ParticleTypeDef& def = g_ParticleTypes[PT_GUN_SMOKE];
        for (int i = 0; i < kParticles; ++i)
        {
            CParticle& p = plain[size_t(i)];
            p.m_PrevPosition = p.m_Position;
            p.m_Position += p.m_Direction * (p.m_Speed * dt);
            p.m_Sprite.frame += 25.0f * dt;
            if (p.m_Sprite.frame >= float(p.m_Sprite.frameCount))
                p.m_Sprite.frame = 0.0f;
            const uint32_t age = clock.m_Time - p.m_StartTime;
            float fraction = p.m_FadeFactor - float(age) * p.m_FadeFactor / float(p.m_Lifetime);
            fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
            p.m_Colour = (p.m_Colour & 0x00FFFFFFu) | (uint32_t(fraction * p.m_BaseAlpha * 255.0f) << 24);
            p.m_Size += p.m_GrowthRate * dt;
            if (p.m_Size > p.m_TargetSize)
                p.m_Size = p.m_TargetSize;
            // Queued by depth like the order table: distance over the far
            // distance picks one of 1,000 buckets, the item pushed on its list.
            const FVEC3 d = p.m_Position - camera.GetPosition();
            const FVEC3& forward = camera.GetForward();
            if (d.x * forward.x + d.y * forward.y + d.z * forward.z < 8.0f)
                continue;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            int32_t bucket = int32_t(distance / camera.GetFarDistance() * 1000.0f);
            bucket = bucket < 1 ? 1 : (bucket > 999 ? 999 : bucket);
            OrderSpriteItem& item = items[size_t(i)];
            item.next = heads[size_t(bucket)];
            heads[size_t(bucket)] = &item;
            item.type = ORDER_TURNED_BILLBOARD;
            item.sprites = nullptr;
            item.index = def.firstFrame + int32_t(p.m_Sprite.frame);
            item.renderMode = def.blendMode;
            item.position = p.m_Position;
            item.size = p.m_Size;
            item.colour = p.m_Colour;
            item.angles[0] = p.m_Sprite.angle;
        }
        benchmark::DoNotOptimize(items.data());
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void ParticlesThroughSystem(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready)
        return state.SkipWithError("pool not filled");
    for (auto _ : state)
    {
        s.SystemFrame();
        s.Restart();
    }
    state.counters["particles/s"] =
        benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate);
}
BENCHMARK(ParticlesThroughSystem)->Unit(benchmark::kMicrosecond);

void ParticlesPlainLoop(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready)
        return state.SkipWithError("pool not filled");
    for (auto _ : state)
    {
        s.PlainFrame();
        s.Restart();
    }
    state.counters["particles/s"] =
        benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate);
}
BENCHMARK(ParticlesPlainLoop)->Unit(benchmark::kMicrosecond);

// Both alternated within one benchmark: "ratio" is the system's time over the
// plain loop's (goal: at most 2).
void ParticlesRatio(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready)
        return state.SkipWithError("pool not filled");
    using Clock = std::chrono::steady_clock;
    Clock::duration system{}, plain{};
    for (auto _ : state)
    {
        const Clock::time_point a = Clock::now();
        s.SystemFrame();
        const Clock::time_point b = Clock::now();
        s.PlainFrame();
        const Clock::time_point c = Clock::now();
        system += b - a;
        plain += c - b;
        if (s.SystemQueued() != s.PlainQueued())
            return state.SkipWithError("the system and the plain loop queued different items");
        s.Restart();
    }
    ReportGoal(state, "ratio", plain.count() ? double(system.count()) / double(plain.count()) : 0.0,
               GoalKind::AtMost, 2.0);
}
BENCHMARK(ParticlesRatio)->Unit(benchmark::kMicrosecond);

} // namespace
