// Route requests, cover choice and the friends' line of fire, on the soldier
// benchmarks' squad (the demo level's share of straight routes is measured
// by DemoRoutesBench).
//
// BM_DrainTwentyRequests: 20 soldiers ask at once for routes round a wall
// (through its doorway); the router's three searches a frame serve them and
// the counter frames_to_drain says in how many frames (goal: 7).
// BM_FindBestCoverVsBruteForce: the cover manager's best-cover search over
// 255 records against a plain scan that scores every record; both must give
// the same cover, and the counter ratio is the time of the first over the
// second.
// BM_FriendlyLineOfFire64: the friends' line-of-fire pass of 64 soldiers on
// the move among 32 shot lines; the counter frame_share is its share of a
// 16.7 ms frame (goal: at most 0.01).

#include "GruntSquad.h"
#include "routing/CoverPointManager.h"
#include "routing/QuadTree.h"
#include "tests/support/world/RoutingGridWorld.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace
{
void BM_DrainTwentyRequests(benchmark::State& state)
{
    static Squad squad;
    if (!squad.ready)
    {
        state.SkipWithError("the demo pack's stat or rule tables did not load");
        return;
    }
    // 16 x 16 cells of 250; a wall down column 4 with a doorway at row 8.
    RoutingGridWorld world(16);
    for (int32_t z = 0; z < 16; ++z)
        if (z != 8)
            world.Set(4, z, RoutingGridWorld::BLOCKED);
    constructRoutingData(world);
    int32_t frames = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 20; ++i)
        {
            CHLOGrunt* soldier = squad.soldiers[size_t(i)];
            soldier->instance->SetPosition(
                FVEC3(150.0f + float(i % 4) * 200.0f, 0.0f, 300.0f + float(i / 4) * 600.0f), 0);
            soldier->SetMayPursue(1);
            soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
            soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
        }
        squad.clock.m_Time += 17;
        frames = 1;
        for (int32_t i = 0; i < 20; ++i)
            squad.soldiers[size_t(i)]->RequestRoute(FVEC3(3500.0f, 0.0f, 300.0f + float(i) * 150.0f), 0);
        for (;;)
        {
            int32_t waiting = 0;
            for (int32_t i = 0; i < 20; ++i)
                waiting += squad.soldiers[size_t(i)]->moveState == MOVESTATE_WAITING_FOR_ROUTER;
            if (!waiting || frames > 100)
                break;
            squad.clock.m_Time += 17;
            ++frames;
            for (int32_t i = 0; i < 20; ++i)
                squad.soldiers[size_t(i)]->UpdateBehaviour();
        }
    }
    ReportGoal(state, "frames_to_drain", double(frames), GoalKind::AtMost, 7.0);
    RemoveRoutingData();
}
BENCHMARK(BM_DrainTwentyRequests)->Unit(benchmark::kMicrosecond);

// Every record scored, the best kept: the same acceptance and order as the
// manager's search, without its early skips.
const CCoverPoint* BruteForceBestCover(CCoverPointManager& covers, const FVEC3& unit, const FVEC3& threat,
                                       int32_t kind, const CCoverPoint* excluded)
{
    const float reach = LengthSquared(unit - threat);
    const CCoverPoint* best = nullptr;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < COVER_POINT_COUNT; ++i)
    {
        const CCoverPoint& record = *covers.GetCoverPoint(i);
        const float toUnit = LengthSquared(record.m_Position - unit);
        const float toThreat = LengthSquared(record.m_Position - threat);
        const bool free = record.InUse() && record.Enabled() && !record.m_pOccupant && &record != excluded;
        const bool accepted = kind == 0 || (kind == 1 && toThreat < reach && toUnit < reach) ||
                              (kind == 2 && toThreat > reach && toUnit < reach);
        const bool inArc = record.IsWithinArc(threat);
        if (free && accepted && inArc && (!best || toUnit < bestScore))
        {
            best = &record;
            bestScore = toUnit;
        }
    }
    return best;
}

void BM_FindBestCoverVsBruteForce(benchmark::State& state)
{
    CCoverPointManager covers;
    std::mt19937 rng(51);
    std::uniform_real_distribution<float> place(0.0f, 20000.0f), turn(0.0f, 360.0f);
    for (int32_t i = 0; i < COVER_POINT_COUNT; ++i)
    {
        CCoverPoint* record = covers.GetCoverPoint(i);
        record->m_Flags |= COVER_IN_USE | COVER_ENABLED;
        record->m_Position = FVEC3(place(rng), 0.0f, place(rng));
        record->m_Facing = turn(rng);
    }
    std::vector<std::pair<FVEC3, FVEC3>> queries;
    for (int32_t i = 0; i < 256; ++i)
        queries.emplace_back(FVEC3(place(rng), 0.0f, place(rng)), FVEC3(place(rng), 0.0f, place(rng)));
    using Clock = std::chrono::steady_clock;
    Clock::duration searched{}, scanned{};
    for (auto _ : state)
    {
        for (size_t q = 0; q < queries.size(); ++q)
        {
            const int32_t kind = int32_t(q % 3);
            const auto t0 = Clock::now();
            const CCoverPoint* a = covers.FindBestCover(queries[q].first, queries[q].second, kind, nullptr);
            const auto t1 = Clock::now();
            const CCoverPoint* b =
                BruteForceBestCover(covers, queries[q].first, queries[q].second, kind, nullptr);
            const auto t2 = Clock::now();
            searched += t1 - t0;
            scanned += t2 - t1;
            if (a != b)
            {
                state.SkipWithError("the searches chose different covers");
                return;
            }
        }
    }
    ReportGoal(state, "ratio", scanned.count() ? double(searched.count()) / double(scanned.count()) : 0.0,
               GoalKind::AtMost, 1.0);
}
BENCHMARK(BM_FindBestCoverVsBruteForce)->Unit(benchmark::kMicrosecond);

void BM_FriendlyLineOfFire64(benchmark::State& state)
{
    static Squad squad;
    if (!squad.ready)
    {
        state.SkipWithError("the demo pack's stat or rule tables did not load");
        return;
    }
    for (size_t i = 0; i < squad.soldiers.size(); ++i)
    {
        CHLOGrunt* soldier = squad.soldiers[i];
        const FVEC3 at = soldier->GetPosition();
        if (!soldier->moveInfo.m_pPath)
            soldier->moveInfo.AllocMemory();
        soldier->moveInfo.SetDirectDestination(at + FVEC3(0.0f, 0.0f, 800.0f));
        soldier->moveState = MOVESTATE_FOLLOW_ROUTE;
        soldier->mover.m_LastDisplacement = FVEC3(0.0f, 0.0f, 2.0f);
        if (i % 2)
            soldier->RecordShotLine(at, at + FVEC3(600.0f, 0.0f, 300.0f));
    }
    int64_t inLine = 0;
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
    {
        inLine = 0;
        for (CHLOGrunt* soldier : squad.soldiers)
        {
            soldier->CheckFriendlyLineOfFire();
            inLine += soldier->inLineOfFire;
        }
        benchmark::DoNotOptimize(inLine);
    }
    state.counters["in_line_of_fire"] = double(inLine);
    const double seconds = ThreadCpuSeconds() - start;
    ReportGoal(state, "frame_share", state.iterations() ? seconds / double(state.iterations()) / 0.0167 : 0.0,
               GoalKind::AtMost, 0.01);
}
BENCHMARK(BM_FriendlyLineOfFire64)->Unit(benchmark::kMicrosecond);
} // namespace
