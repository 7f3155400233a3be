// The bodies of 64 active soldiers per frame: each soldier's look tracks
// (head and spine) and face tracks step through his own controller, his
// figure's two layers (a walk on the whole body, an idle on the upper body)
// are stepped with their events fired and the pose rebuilt with the joint
// overrides, and a 2,000-vertex skin is skinned on the posed joints. The
// baseline samples the same walk into model, world and inverse matrices and
// takes every vertex through its first joint's matrix, with no layers,
// blends, events, controllers or weights, in the same run. The counter
// "ratio" is the bodies' time over the baseline's (goal: at most 1.5).

#include "GruntSquad.h"
#include "PoseScene.h"
#include "SkinFigure.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
struct Bodies
{
    // The figures outlive the soldiers that wear them.
    Scene scene{kSoldiers};
    Figure figure{kJointCount};
    Squad squad;
    bool ready = false;

    Bodies()
    {
        if (!squad.ready || !figure.ready)
            return;
        for (size_t i = 0; i < squad.soldiers.size(); ++i)
        {
            CHLOGrunt* soldier = squad.soldiers[i];
            soldier->instance = scene.instances[i].get();
            soldier->SetUpHeadControllers();
            soldier->headAngles = FVEC3(0.0f, float(i % 60) - 30.0f, 0.0f);
            soldier->aim = FVEC3(float(i % 20) - 10.0f, 0.0f, 0.0f);
        }
        ready = true;
    }

    void Pose()
    {
        for (size_t i = 0; i < squad.soldiers.size(); ++i)
        {
            CAnimInstance* body = scene.instances[i].get();
            squad.soldiers[i]->UpdateHeadControllers();
            body->StepAnimation(kDt);
            body->FireLayerEvents();
            body->UpdatePose(0, 0);
            figure.Skin(body->GetWorldMatrices());
        }
    }

    void Baseline()
    {
        SampleOnly(scene);
        for (size_t i = 0; i < squad.soldiers.size(); ++i)
            figure.Plain(scene.world[i].data());
    }
};

Bodies& Shared()
{
    static Bodies bodies;
    return bodies;
}

void SoldierBodies64(benchmark::State& state)
{
    Bodies& b = Shared();
    if (!b.ready)
        return state.SkipWithError("the squad or the figure was not made");
    for (auto _ : state)
    {
        b.squad.clock.m_Time += 33;
        b.Pose();
    }
}
BENCHMARK(SoldierBodies64)->Unit(benchmark::kMicrosecond);

void SampleAndTransform64(benchmark::State& state)
{
    Bodies& b = Shared();
    for (auto _ : state)
        b.Baseline();
}
BENCHMARK(SampleAndTransform64)->Unit(benchmark::kMicrosecond);

// Both alternated within one benchmark.
void SoldierBodyRatio(benchmark::State& state)
{
    Bodies& b = Shared();
    if (!b.ready)
        return state.SkipWithError("the squad or the figure was not made");
    using Clock = std::chrono::steady_clock;
    Clock::duration posed{}, plain{};
    for (auto _ : state)
    {
        b.squad.clock.m_Time += 33;
        const auto t0 = Clock::now();
        b.Pose();
        const auto t1 = Clock::now();
        b.Baseline();
        const auto t2 = Clock::now();
        posed += t1 - t0;
        plain += t2 - t1;
    }
    ReportGoal(state, "ratio", plain.count() ? double(posed.count()) / double(plain.count()) : 0.0,
               GoalKind::AtMost, 1.5);
}
BENCHMARK(SoldierBodyRatio)->Unit(benchmark::kMicrosecond);
} // namespace
