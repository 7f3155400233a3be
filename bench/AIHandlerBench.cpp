// The AI handler's frame over a squad of enemy soldiers (20 or 64 active, the
// rest taken out) round one soldier of the player's side, made by the game's
// factory from the demo pack's tables: BM_AIHandlerFrame gives one soldier a
// frame his AI slice, as the level does; BM_AIFullSweep gives every soldier
// his slice every frame. The counter "frame_share" is the frame's share of a
// 16.7 ms frame (goal for the handler: at most 0.05). Both sides answer the
// same: after one lap of the handler (as many frames as soldiers) and after
// one sweep, every active soldier has taken his threat update once
// ("covered" is 1 on both). BM_ThreatUpdates and BM_AllPairsSight compare
// the threat update with every soldier testing sight to every other.

#include "FrameFraction.h"
#include "GruntSquad.h"
#include "Tessaro3/Base/Random.h"
#include "units/AIHandler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct AISquad
{
    Squad squad;
    CHLOGrunt* rifleman = nullptr;

    AISquad()
    {
        if (!squad.ready)
            return;
        // The view cones read the sine table.
        CoreInitTrigLookupTable(4096);
        HLOPlacement placement{};
        std::strncpy(placement.statName, "SAS_Rifleman", sizeof placement.statName - 1);
        placement.statType = STAT_HUMAN;
        placement.objectType = HLOTYPE_GRUNT;
        placement.bytes[0] = 0;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.value17 = 3;
        placement.floats20[0] = -1000.0f;
        rifleman = static_cast<CHLOGrunt*>(CreateHLO_callback(&placement));
        if (!rifleman)
            return;
        squad.bodies.push_back(TrackedNew<CEnvInstance>("AIHandlerBench", MEMCAT_DEFAULT));
        rifleman->instance = squad.bodies.back().get();
        rifleman->instance->SetPosition(FVEC3(350.0f, 0.0f, 350.0f), 0);
        squad.clock.m_Running = 1;
        // The two sides are at war and the squad is awake.
        SideRelation[0][1] = SideRelation[1][0] = 1;
        for (CHLOGrunt* soldier : squad.soldiers)
            soldier->SetAlertnessLevel(ALERTNESS_WARY);
    }
    // The first `active` soldiers stay active, the rest leave.
    void Keep(int active)
    {
        for (int i = 0; i < kSoldiers; ++i)
            squad.soldiers[size_t(i)]->SetActive(i < active ? 1 : 0);
    }
    // The share of the first `active` soldiers whose threat update ran after `since`.
    double Covered(int active, uint32_t since) const
    {
        int n = 0;
        for (int i = 0; i < active; ++i)
            n += squad.soldiers[size_t(i)]->lastThreatUpdateTime > since;
        return double(n) / double(active);
    }
};

// The shared squad with the benchmark's number of its soldiers active; null
// (the benchmark skipped) when the pack did not load.
AISquad* ActiveSquad(benchmark::State& state)
{
    static AISquad squad;
    if (!squad.squad.ready || !squad.rifleman)
    {
        state.SkipWithError("the demo pack's stat or rule tables did not load");
        return nullptr;
    }
    squad.Keep(int(state.range(0)));
    return &squad;
}

void RunFrames(benchmark::State& state, int perFrame)
{
    AISquad* squad = ActiveSquad(state);
    if (!squad)
        return;
    AISquad& s = *squad;
    const int active = int(state.range(0));
    CAIHandler handler;
    g_pAIHandler = &handler;
    // The active soldiers: the squad's and the player's man.
    const int everyone = active + 1;
    handler.m_GruntCount = uint32_t(perFrame ? perFrame : everyone);
    // One lap (or sweep) first: the answer both sides must give.
    const uint32_t since = s.squad.clock.m_Time;
    const int lap = perFrame ? (everyone + perFrame - 1) / perFrame : 1;
    for (int i = 0; i < lap; ++i)
    {
        s.squad.clock.m_Time += 17;
        handler.Update();
    }
    state.counters["covered"] = s.Covered(active, since);

    const int64_t turns = CalibrateFrame();
    const double frame = MeasureFrame(turns);
    const double start = CpuSeconds();
    for (auto _ : state)
    {
        s.squad.clock.m_Time += 17;
        handler.Update();
    }
    const double each = (CpuSeconds() - start) / double(state.iterations());
    state.counters["frame_share"] = each / frame;
    g_pAIHandler = nullptr;
}

void BM_AIHandlerFrame(benchmark::State& state)
{
    RunFrames(state, 1);
}
BENCHMARK(BM_AIHandlerFrame)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_AIFullSweep(benchmark::State& state)
{
    RunFrames(state, 0);
}
BENCHMARK(BM_AIFullSweep)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);

// Who sees the player's man: every active soldier's threat update (its
// re-checks, its search in the cone, its choice) against every soldier
// testing sight to every other. "agree" is the share of soldiers whose
// tracked threats and all-pairs sight say the same of the player's man
// (goal: 1), "seeing" the share that sees him.
int32_t SeesByAllPairs(CHLOGrunt* soldier, const std::vector<CHLOGrunt*>& everyone)
{
    int32_t seesRifleman = 0;
    for (CHLOGrunt* other : everyone)
        if (other != soldier && other->IsActive())
        {
            const int32_t seen = soldier->CanSee(other, 17, 1, 1, 0);
            if (other->side != soldier->side)
                seesRifleman |= seen;
        }
    return seesRifleman;
}

void RunSenses(benchmark::State& state, int32_t threatUpdates)
{
    AISquad* squad = ActiveSquad(state);
    if (!squad)
        return;
    AISquad& s = *squad;
    const int active = int(state.range(0));
    std::vector<CHLOGrunt*> everyone(s.squad.soldiers.begin(), s.squad.soldiers.begin() + active);
    everyone.push_back(s.rifleman);
    auto updateAll = [&]()
    {
        s.squad.clock.m_Time += 17;
        for (int i = 0; i < active; ++i)
            s.squad.soldiers[size_t(i)]->UpdateThreats();
    };
    // A second of threat updates lets every search come round.
    for (int frame = 0; frame < 60; ++frame)
        updateAll();
    int agree = 0, seeing = 0;
    for (int i = 0; i < active; ++i)
    {
        CHLOGrunt* soldier = s.squad.soldiers[size_t(i)];
        const int32_t sees = SeesByAllPairs(soldier, everyone);
        agree += (soldier->IsTrackedThreat(s.rifleman) ? 1 : 0) == sees;
        seeing += sees;
    }
    state.counters["agree"] = double(agree) / double(active);
    state.counters["seeing"] = double(seeing) / double(active);
    for (auto _ : state)
    {
        if (threatUpdates)
            updateAll();
        else
            for (int i = 0; i < active; ++i)
                benchmark::DoNotOptimize(SeesByAllPairs(s.squad.soldiers[size_t(i)], everyone));
    }
}

void BM_ThreatUpdates(benchmark::State& state)
{
    RunSenses(state, 1);
}
BENCHMARK(BM_ThreatUpdates)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_AllPairsSight(benchmark::State& state)
{
    RunSenses(state, 0);
}
BENCHMARK(BM_AllPairsSight)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);
} // namespace
