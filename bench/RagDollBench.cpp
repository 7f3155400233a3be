// 32 rag dolls falling and settling on a flat floor, one dynamics step each
// iteration; every two seconds of game time the dolls are stood up again and
// knocked over, so the measured steps are those of dolls in motion. The
// step's time is reported as a fraction of a 16.7 ms frame, the frame being a
// busy loop calibrated in the same run (goal: at most 25%).

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/RagDollDynObject.h"
#include "tests/support/world/FlatFloor.h"
#include "tests/support/world/RagDollSkeleton.h"

#include "bench/FrameFraction.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kDolls = 32;
constexpr uint32_t kRestartMs = 2000;

struct Scene
{
    CGameClock clock;
    RagDollSkeleton model;
    std::vector<std::unique_ptr<CAnimInstance>> characters;
    std::vector<CRagDollDynObject*> dolls;
    std::vector<TrackedPtr<CRagDollDynObject>> extra;
    uint32_t startedAt = 0;

    Scene()
    {
        clock.m_Time = 1000;
        clock.m_Step = 16;
        g_pGameClock = &clock;
        g_pDynamicsManager =
            TrackedNew<CDynamicsManager>("RagDollBench", MEMCAT_DEFAULT, 100, 600, 600).release();
        SetEnvTriangleSource(&kFlatFloor);
        for (int i = 0; i < kDolls; ++i)
        {
            characters.push_back(std::make_unique<CAnimInstance>());
            const FVEC3 at(float(i % 8) * 150.0f - 600.0f, 0.0f, float(i / 8) * 200.0f - 400.0f);
            characters.back()->Create(0, model.Root(), nullptr, nullptr, at, FVEC3(0.0f, float(i * 45), 0.0f),
                                      nullptr, 2);
            characters.back()->UpdatePose(1, 0);
        }
        // The pool holds six; the rest are made beside it before any set-up,
        // since every doll made clears the shared material.
        for (int i = RAGDOLL_POOL_SIZE; i < kDolls; ++i)
        {
            extra.push_back(TrackedNew<CRagDollDynObject>("RagDollBench", MEMCAT_DEFAULT));
            extra.back()->CreateBodies();
            g_pDynamicsManager->AddObject(extra.back().get());
        }
        g_pDynamicsManager->SetUpRagDolls(characters[0].get());
        for (int i = 0; i < kDolls; ++i)
        {
            int32_t index = -1;
            CRagDollDynObject* doll = g_pDynamicsManager->AcquireRagDoll(&index, nullptr);
            if (!doll)
            {
                doll = extra[size_t(i - RAGDOLL_POOL_SIZE)].get();
                doll->SetUp(characters[size_t(i)].get());
            }
            dolls.push_back(doll);
        }
        Restart();
    }
    ~Scene()
    {
        for (auto& doll : extra)
            g_pDynamicsManager->RemoveObject(doll.get());
        extra.clear();
        characters.clear();
        TrackedDelete("RagDollBench", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
        g_pGameClock = nullptr;
    }
    void Restart()
    {
        for (size_t i = 0; i < dolls.size(); ++i)
        {
            FVEC3 at = characters[i]->m_Matrix.GetTranslation();
            if (dolls[i]->m_Flags & RAGDOLL_ACTIVE)
                dolls[i]->End(at, 1, 0);
            characters[i]->SetPosition(FVEC3(at.x, 0.0f, at.z), 0);
            characters[i]->Invalidate();
            characters[i]->UpdatePose(1, 0);
            dolls[i]->Start(characters[i].get());
            dolls[i]->SetVelocityScaled(FVEC3(float(i % 3) * 50.0f - 50.0f, 0.0f, 150.0f), 1.0f);
        }
        startedAt = clock.m_Time;
    }
    void Step()
    {
        clock.m_Time += 16;
        g_pDynamicsManager->UpdateAt(clock.m_Time);
    }
};

void BM_RagDollsSettling32(benchmark::State& state)
{
    const double frame = MeasureFrame(CalibrateFrame());
    Scene scene;
    double total = 0.0;
    int64_t steps = 0, moving = 0;
    for (auto _ : state)
    {
        if (scene.clock.m_Time - scene.startedAt >= kRestartMs)
            scene.Restart();
        const double start = CpuSeconds();
        scene.Step();
        total += CpuSeconds() - start;
        ++steps;
        for (CRagDollDynObject* doll : scene.dolls)
            moving += !doll->IsAtRest();
    }
    ReportGoal(state, "frame_fraction", steps ? total / double(steps) / frame : 0.0, GoalKind::AtMost, 0.25);
    state.counters["dolls_moving"] = steps ? double(moving) / double(steps) : 0.0;
}
BENCHMARK(BM_RagDollsSettling32)->Unit(benchmark::kMicrosecond)->Iterations(375);
} // namespace
