// The AI handler on the demo level, started through its script, with the
// player's soldier in room B so that its guards come into play and fight among
// the level's walls. Between measured calls the level plays its frames, so the
// fight goes on; a handler of the benchmark's own takes its slices beside the
// level's (every soldier gets his own slices from both).
//
// BM_AIHandlerFrame gives one soldier a frame his AI slice, as the level does;
// BM_AIFullSweep gives every active soldier his slice every frame. The counter
// "frame_share" is the handler's share of a 16.7 ms frame (goal for the
// handler's frame: at most 0.05). Both serve every soldier: after one lap of
// the handler (as many frames as soldiers) and after one sweep, every living
// soldier with his AI on has taken his threat update ("covered" is 1; the run
// stops when it is not).
//
// BM_ThreatUpdates and BM_AllPairsSight compare the threat updates of the
// level's soldiers with every soldier testing sight to every other. "agree"
// is the share of the enemies whose tracked threats and all-pairs sight say
// the same of the player's soldier (goal: 1; the run stops when one differs),
// "seeing" the share that sees him.

#include "DemoLevel.h"
#include "FrameFraction.h"
#include "Goal.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/Shell.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"
#include "world/GeometricTests.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr HLOID RIFLEMAN = 401;
// The level's frames played after the fight begins, before any measurement:
// the guards come into play and take up the fight.
constexpr int32_t FIGHT_FRAMES = 60;

struct FightLevel : demo_level::Game
{
    int32_t running = 0;
    CHLOGrunt* rifleman = nullptr;

    FightLevel() : demo_level::Game("q2-aihandlerbench")
    {
        running = StartScriptedLevel() && StartFight();
        if (!running)
            return;
        CHLO* object = g_pHLOManager->GetHLOByID(RIFLEMAN);
        rifleman = object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
        for (int32_t i = 0; i < FIGHT_FRAMES; ++i)
            LevelFrame();
    }
    ~FightLevel()
    {
        if (running)
            EndCurrentStage();
    }

    // The active soldiers of every side.
    static std::vector<CHLOGrunt*> Soldiers()
    {
        std::vector<CHLOGrunt*> soldiers;
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                           [&](CHLO* object)
                                           {
                                               if (object->IsGrunt())
                                                   soldiers.push_back(static_cast<CHLOGrunt*>(object));
                                           });
        return soldiers;
    }
};

FightLevel* Level(benchmark::State& state)
{
    static FightLevel level;
    if (!level.running || !level.rifleman || !g_pGameClock)
    {
        state.SkipWithError("the scripted demo level did not start its fight");
        return nullptr;
    }
    return &level;
}

// Whether the soldier's slice runs his threat update.
bool TakesThreatUpdates(CHLOGrunt* soldier)
{
    return soldier->health > 0.0f && (soldier->unitFlags & UNIT_AI_ACTIVE) && !soldier->IsUpdateSuspended();
}

// The share of the soldiers that take threat updates whose last one came after `since`.
double Covered(const std::vector<CHLOGrunt*>& soldiers, uint32_t since)
{
    int32_t taking = 0, covered = 0;
    for (CHLOGrunt* soldier : soldiers)
        if (TakesThreatUpdates(soldier))
        {
            ++taking;
            covered += soldier->lastThreatUpdateTime > since;
        }
    return taking ? double(covered) / double(taking) : 0.0;
}

void RunFrames(benchmark::State& state, int32_t sweep)
{
    if (!Level(state))
        return;
    const std::vector<CHLOGrunt*> soldiers = FightLevel::Soldiers();
    CAIHandler handler;
    handler.ResetCursors();
    handler.m_GruntCount = sweep ? uint32_t(soldiers.size()) : 1u;
    // One lap (or one sweep) with the game clock moved by hand and no level
    // frame between, so that only this handler's slices count.
    const uint32_t since = g_pGameClock->m_Time;
    const size_t lap = sweep ? 1 : soldiers.size();
    for (size_t i = 0; i < lap; ++i)
    {
        g_pGameClock->m_Time += 17;
        handler.Update();
    }
    const bool covered = ReportExact(state, "covered", Covered(soldiers, since), 1.0);
    state.counters["soldiers"] = double(soldiers.size());
    if (!covered)
        return state.SkipWithError("a soldier went without his threat update");

    const double frame = MeasureFrame(CalibrateFrame());
    double seconds = 0.0;
    for (auto _ : state)
    {
        LevelFrame();
        const double start = CpuSeconds();
        handler.Update();
        seconds += CpuSeconds() - start;
    }
    const double share = state.iterations() ? seconds / double(state.iterations()) / frame : 0.0;
    if (sweep)
        state.counters["frame_share"] = share;
    else
        ReportGoal(state, "frame_share", share, GoalKind::AtMost, 0.05);
}

void BM_AIHandlerFrame(benchmark::State& state)
{
    RunFrames(state, 0);
}
BENCHMARK(BM_AIHandlerFrame)->Unit(benchmark::kMicrosecond);

void BM_AIFullSweep(benchmark::State& state)
{
    RunFrames(state, 1);
}
BENCHMARK(BM_AIFullSweep)->Unit(benchmark::kMicrosecond);

// Whether the soldier sees the target by testing sight to every other active
// soldier: the target counts when he is of a hostile side, in the soldier's
// view cone and in sight of the joint, the question his threat search and
// his rechecks ask.
int32_t SeesByAllPairs(CHLOGrunt* soldier, const std::vector<CHLOGrunt*>& everyone, CHLOGrunt* target,
                       int32_t joint)
{
    float yaw = 0.0f, cone = 0.0f;
    soldier->GetViewCone(&yaw, &cone);
    const FVEC3 at = soldier->GetPosition();
    int32_t seesTarget = 0;
    for (CHLOGrunt* other : everyone)
        if (other != soldier && IsSideHostile(soldier->side, other->side) &&
            IsInViewCone(at, yaw, other->GetPosition(), cone))
        {
            const int32_t seen = soldier->CanSee(other, joint, 1, 1, 0);
            if (other == target)
                seesTarget = seen;
        }
    return seesTarget;
}

void RunSenses(benchmark::State& state, int32_t threatUpdates)
{
    FightLevel* level = Level(state);
    if (!level)
        return;
    const std::vector<CHLOGrunt*> everyone = FightLevel::Soldiers();
    std::vector<CHLOGrunt*> enemies;
    for (CHLOGrunt* soldier : everyone)
        if (soldier->side != level->rifleman->side && TakesThreatUpdates(soldier))
            enemies.push_back(soldier);
    if (enemies.empty())
        return state.SkipWithError("no enemy of the player's soldier is in play");
    auto updateAll = [&]()
    {
        g_pGameClock->m_Time += 17;
        for (CHLOGrunt* soldier : enemies)
            soldier->UpdateThreats();
    };
    // A soldier engaging an enemy keeps him while the memo of his aim's last
    // sight says so, which the fight wrote before everyone stood still: the
    // memos are forgotten, so that every recheck looks again. Then a second
    // of threat updates lets every search come round.
    for (CHLOGrunt* soldier : enemies)
        soldier->sightMemo = UnitSightMemo{};
    for (int frame = 0; frame < 60; ++frame)
        updateAll();
    // One more update with every threat due for its recheck, at the joint
    // each soldier aims at now (choosing a target may move his aim after).
    std::vector<int32_t> joints;
    for (CHLOGrunt* soldier : enemies)
    {
        joints.push_back(soldier->aimBone);
        for (UnitThreat& threat : soldier->threats)
            threat.lastCheckTime = 0;
    }
    updateAll();
    int agree = 0, seeing = 0;
    for (size_t i = 0; i < enemies.size(); ++i)
    {
        CHLOGrunt* soldier = enemies[i];
        const int32_t sees = SeesByAllPairs(soldier, everyone, level->rifleman, joints[i]);
        agree += (soldier->IsTrackedThreat(level->rifleman) ? 1 : 0) == sees;
        seeing += sees;
    }
    state.counters["enemies"] = double(enemies.size());
    state.counters["seeing"] = double(seeing) / double(enemies.size());
    if (!ReportExact(state, "agree", double(agree) / double(enemies.size()), 1.0))
        return state.SkipWithError("a threat update and all-pairs sight differ on the player's soldier");
    for (auto _ : state)
    {
        if (threatUpdates)
            updateAll();
        else
            for (CHLOGrunt* soldier : enemies)
                benchmark::DoNotOptimize(
                    SeesByAllPairs(soldier, everyone, level->rifleman, soldier->aimBone));
    }
}

void BM_ThreatUpdates(benchmark::State& state)
{
    RunSenses(state, 1);
}
BENCHMARK(BM_ThreatUpdates)->Unit(benchmark::kMicrosecond);

void BM_AllPairsSight(benchmark::State& state)
{
    RunSenses(state, 0);
}
BENCHMARK(BM_AllPairsSight)->Unit(benchmark::kMicrosecond);
} // namespace
