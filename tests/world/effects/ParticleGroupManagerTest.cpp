// Particle groups on their three kinds of path: a thrown grenade's arc
// against the closed form, an aimed arc that comes down on its target, a
// straight shot that arrives, expiry, attached particles and trails, and the
// save records.

#include "world/effects/ParticleGroupManager.h"

#include "support/LogCapture.h"
#include "support/devices/ParticlePool.h"
#include "world/WorldGlobals.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/TrailManager.h"
#include "world/env/Environment.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
constexpr float GRAVITY = 981.00006f;
constexpr float DEG = 3.14159265f / 180.0f;

struct HitLog
{
    std::vector<const CollisionResult*> hits;
    std::vector<FVEC3> at;
};
HitLog* g_Hits = nullptr;

void RecordHit(CParticleGroup* group, CollisionResult* hit)
{
    g_Hits->hits.push_back(hit);
    g_Hits->at.push_back(group->m_Position);
}

class ParticleGroupManagerTest : public ::testing::Test
{
protected:
    ParticleGroupManagerTest() : m_Pool(7), m_Groups(50, GRAVITY), m_Trails(32), m_Debris(15, 8)
    {
        m_Pool.clock.m_UnitsPerSecond = 1000;
        m_Pool.clock.m_FrameDelta = 0.02f;
        m_Groups.SetClock(&m_Pool.clock);
        m_Trails.SetClock(&m_Pool.clock);
        EXPECT_EQ(m_Trails.Allocate(&m_Pool.buffer), 1);
        EXPECT_EQ(m_Debris.Allocate(&m_Pool.buffer), 1);
        EXPECT_EQ(m_Groups.Allocate(&m_Pool.buffer), 1);
        g_pParticleSystem = &m_Pool.system;
        g_pTrailManager = &m_Trails;
        g_pAttachedEmitters = &m_Debris;
        g_pParticleGroupManager = &m_Groups;
        g_Hits = &m_Log;
    }
    ~ParticleGroupManagerTest() override
    {
        g_pParticleSystem = nullptr;
        g_pTrailManager = nullptr;
        g_pAttachedEmitters = nullptr;
        g_pParticleGroupManager = nullptr;
        g_Hits = nullptr;
    }

    ParticleGroupRequest Request(int32_t kind, float speed)
    {
        ParticleGroupRequest r;
        r.Clear();
        r.kind = kind;
        r.speed = speed;
        r.hitCallback = RecordHit;
        return r;
    }
    // Frames of 20 ms.
    void Run(int32_t frames)
    {
        for (int32_t i = 0; i < frames; i++)
        {
            m_Pool.clock.m_Time += 20;
            m_Groups.Update();
        }
    }

    ParticlePool m_Pool;
    CParticleGroupManager m_Groups;
    CTrailManager m_Trails;
    CAttachedEmitters m_Debris;
    HitLog m_Log;
};

TEST_F(ParticleGroupManagerTest, AThrownGrenadeFollowsTheBallisticArc)
{
    ParticleGroupRequest r = Request(PGKIND_LAUNCH, 1200.0f);
    r.start = FVEC3(100, 50, -200);
    r.yaw = 30.0f;
    r.pitch = 40.0f;
    // It collides (with no world to meet), so it is not cut short after 300 ms.
    r.flags = PGFLAG_COLLIDES;
    CParticleGroup* grenade = m_Groups.StartGroup(r);
    ASSERT_NE(grenade, nullptr);
    const float v = 1200.0f;
    for (int32_t step = 1; step <= 75; step++)
    {
        Run(1);
        const float t = 0.02f * float(step);
        const float flat = std::cos(40.0f * DEG) * v * t;
        const FVEC3 expected(100.0f + std::sin(30.0f * DEG) * flat,
                             50.0f + std::sin(40.0f * DEG) * v * t - GRAVITY * t * t / 2.0f,
                             -200.0f + std::cos(30.0f * DEG) * flat);
        // The table sine is good to about a thousandth.
        const float tolerance = 0.002f * v * t + 0.01f;
        ASSERT_NEAR(grenade->m_Position.x, expected.x, tolerance) << "t " << t;
        ASSERT_NEAR(grenade->m_Position.y, expected.y, tolerance) << "t " << t;
        ASSERT_NEAR(grenade->m_Position.z, expected.z, tolerance) << "t " << t;
    }
    EXPECT_EQ(grenade->m_State, PGSTATE_LIVE);
    EXPECT_TRUE(m_Log.hits.empty());
}

TEST_F(ParticleGroupManagerTest, AnAimedArcComesDownOnItsTargetAndOneOutOfReachIsThrownHalfWayUp)
{
    struct Case
    {
        const char* what;
        FVEC3 target;
        int32_t highArc;
    } cases[] = {
        {"flat and near", {800, 0, 0}, 0},
        {"flat, the steep arc", {800, 0, 0}, 1},
        {"down a slope", {0, -300, 1200}, 0},
        {"up on a roof", {-400, 150, -400}, 0},
    };
    for (const Case& c : cases)
    {
        m_Groups.Clear();
        m_Log = HitLog{};
        ParticleGroupRequest r = Request(PGKIND_BALLISTIC, 1000.0f);
        r.target = c.target;
        r.highArc = c.highArc;
        CParticleGroup* g = m_Groups.StartGroup(r);
        ASSERT_NE(g, nullptr) << c.what;
        const float speed = g->m_Speed;
        EXPECT_FLOAT_EQ(speed, 1000.0f) << c.what;
        Run(500);
        ASSERT_EQ(m_Log.hits.size(), 1u) << c.what;
        EXPECT_EQ(m_Log.hits[0], nullptr) << c.what;
        // It ends on the first frame at or below the target's height, less
        // than a frame's travel from the target.
        const FVEC3 end = m_Log.at[0];
        const float frame = speed * 0.02f + GRAVITY * 0.1f;
        EXPECT_NEAR(end.x, c.target.x, frame) << c.what;
        EXPECT_NEAR(end.z, c.target.z, frame) << c.what;
        EXPECT_LE(end.y, c.target.y) << c.what;
    }
    // Out of reach: 20000 units away at 1000 units a second.
    m_Groups.Clear();
    ParticleGroupRequest r = Request(PGKIND_BALLISTIC, 1000.0f);
    r.target = FVEC3(20000, 0, 0);
    CParticleGroup* far = m_Groups.StartGroup(r);
    ASSERT_NE(far, nullptr);
    EXPECT_NEAR(far->m_Pitch, 45.0f, 0.01f);
    EXPECT_NEAR(far->m_Speed, std::sqrt(GRAVITY * 20000.0f), 0.5f);
}

TEST_F(ParticleGroupManagerTest, AStraightShotArrivesOnTimeAndATimedLaunchEndsAfter300Milliseconds)
{
    ParticleGroupRequest r = Request(PGKIND_STRAIGHT, 500.0f);
    r.target = FVEC3(600, 0, 800);
    CParticleGroup* shot = m_Groups.StartGroup(r);
    ASSERT_NE(shot, nullptr);
    Run(98);
    EXPECT_TRUE(m_Log.hits.empty());
    Run(3);
    ASSERT_EQ(m_Log.hits.size(), 1u);
    EXPECT_EQ(m_Log.hits[0], nullptr);
    EXPECT_NEAR(m_Log.at[0].x, 600.0f, 10.0f);
    EXPECT_NEAR(m_Log.at[0].z, 800.0f, 10.0f);
    Run(1);
    EXPECT_EQ(shot->m_State, PGSTATE_FREE);
    EXPECT_EQ(m_Groups.GetLiveCount(), 0);

    m_Log = HitLog{};
    ParticleGroupRequest spark = Request(PGKIND_LAUNCH, 300.0f);
    spark.pitch = 20.0f;
    CParticleGroup* g = m_Groups.StartGroup(spark);
    ASSERT_NE(g, nullptr);
    Run(14);
    EXPECT_EQ(g->m_State, PGSTATE_LIVE);
    Run(1);
    EXPECT_EQ(g->m_State, PGSTATE_ENDED);
    EXPECT_TRUE(m_Log.hits.empty()) << "an expiring launch tells nobody";
}

TEST_F(ParticleGroupManagerTest, LinkedParticlesAndTrailsEndWithTheirGroup)
{
    ParticleGroupRequest r = Request(PGKIND_FREE_FLIGHT, 100.0f);
    r.flags = PGFLAG_TRAIL;
    r.trailAlpha = 1.0f;
    CParticleGroup* g = m_Groups.StartGroup(r);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->m_pTrail, nullptr);
    EXPECT_NE(g->m_pTrail->m_Header & TRAIL_AMBIENT, 0);
    CParticle* kept = m_Pool.system.Spawn(FVEC3(0, 0, 0), PT_ALPHA_SMOKE, nullptr);
    ASSERT_NE(kept, nullptr);
    kept->SetLifetime(5000);
    m_Groups.AttachParticle(g, kept);
    CParticle* plain = m_Pool.system.Spawn(FVEC3(0, 0, 0), PT_GRENADE, nullptr);
    ASSERT_NE(plain, nullptr);
    plain->m_Lifetime = 0;
    m_Groups.AttachParticle(g, plain);
    EXPECT_EQ(kept->GetState(), PF_STATE_LIVE) << "a particle with its own lifetime lives on";
    Run(5);
    EXPECT_GT(g->m_pTrail->m_Count, 1);
    CTrail* trail = g->m_pTrail;
    g->Hit(nullptr);
    Run(1);
    EXPECT_EQ(g->m_State, PGSTATE_FREE);
    EXPECT_EQ(plain->GetState(), PF_STATE_DYING);
    EXPECT_EQ(trail->GetState(), TRAIL_FADING);
}

TEST_F(ParticleGroupManagerTest, OnlyGroupsOfOtherOwnersBlock)
{
    CHLO* owner = reinterpret_cast<CHLO*>(0x1000);
    CHLO* other = reinterpret_cast<CHLO*>(0x2000);
    for (int i = 0; i < 2; i++)
    {
        ParticleGroupRequest r = Request(PGKIND_FREE_FLIGHT, 100.0f);
        r.flags = PGFLAG_COLLIDES;
        r.owner = owner;
        ASSERT_NE(m_Groups.StartGroup(r), nullptr);
    }
    EXPECT_EQ(m_Groups.HasBlockingGroup(owner), 0);
    EXPECT_EQ(m_Groups.HasBlockingGroup(other), 1);
}

TEST_F(ParticleGroupManagerTest, ALiveGroupComesBackFromItsSaveRecord)
{
    ParticleGroupRequest r = Request(PGKIND_LAUNCH, 700.0f);
    r.start = FVEC3(10, 20, 30);
    r.pitch = 35.0f;
    r.yaw = 200.0f;
    r.flags = PGFLAG_COLLIDES | PGFLAG_TRAIL;
    CParticleGroup* g = m_Groups.StartGroup(r);
    ASSERT_NE(g, nullptr);
    Run(10);
    const CParticleGroup before = *g;
    std::vector<uint8_t> bytes(size_t(CParticleGroupManager::SAVE_RECORD_SIZE) * 50);
    EXPECT_EQ(m_Groups.Save(bytes.data()), bytes.data() + bytes.size());
    m_Groups.Clear();
    EXPECT_EQ(m_Groups.Load(bytes.data(), bytes.data() + bytes.size() - 1, 50), nullptr) << "cut short";
    ASSERT_EQ(m_Groups.Load(bytes.data(), bytes.data() + bytes.size(), 50), bytes.data() + bytes.size());
    const CParticleGroup* after = m_Groups.GetGroup(m_Groups.IndexOf(g));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_State, PGSTATE_LIVE);
    EXPECT_EQ(after->m_Kind, PGKIND_LAUNCH);
    EXPECT_EQ(after->m_Flags, before.m_Flags);
    EXPECT_EQ(after->m_Position.y, before.m_Position.y);
    EXPECT_EQ(after->m_StartTime, before.m_StartTime);
    EXPECT_EQ(after->m_VerticalSpeed, before.m_VerticalSpeed);
    EXPECT_EQ(after->m_pTrail, before.m_pTrail);
    EXPECT_EQ(m_Groups.GetLiveCount(), 1);
}

// A level of the size of a few rooms, 2000 across and 500 high, for the
// groups to fly in while the holder lives.
class LevelBox
{
public:
    LevelBox()
        : m_World(std::make_unique<CEnvironment>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr)),
          m_Previous(g_pEnvironment)
    {
        m_World->m_BoundsMin = FVEC3(-1000, 0, -1000);
        m_World->m_BoundsMax = FVEC3(1000, 500, 1000);
        g_pEnvironment = m_World.get();
    }
    ~LevelBox() { g_pEnvironment = m_Previous; }
    LevelBox(const LevelBox&) = delete;
    LevelBox& operator=(const LevelBox&) = delete;

private:
    std::unique_ptr<CEnvironment> m_World;
    CEnvironment* m_Previous;
};

// The rounds a scripted gun sends at a point: aimed arcs at ten million
// units a second, the steep solution asked for.
ParticleGroupRequest AimedRound(const FVEC3& from, const FVEC3& at)
{
    ParticleGroupRequest r;
    r.Clear();
    r.kind = PGKIND_BALLISTIC;
    r.speed = 10000000.0f;
    r.highArc = 1;
    r.start = from;
    r.target = at;
    r.flags = PGFLAG_COLLIDES;
    r.hitCallback = RecordHit;
    return r;
}

TEST_F(ParticleGroupManagerTest, AnAimedRoundNeverFliesForHours)
{
    const FVEC3 gun(200, 300, 200);
    const FVEC3 aim(800, 0, -400);
    // With no level to leave, its life runs out: it ends within the
    // longest life an aimed arc gets (20 s), not hours later.
    CParticleGroup* round = m_Groups.StartGroup(AimedRound(gun, aim));
    ASSERT_NE(round, nullptr);
    EXPECT_GT(round->m_Pitch, 80.0f) << "the steep arc, as asked";
    for (int32_t frame = 0; frame < 1100 && round->m_State == PGSTATE_LIVE; ++frame)
        Run(1);
    EXPECT_NE(round->m_State, PGSTATE_LIVE) << "still flying at a height of " << round->m_Position.y;
    Run(1);
    EXPECT_EQ(m_Groups.GetLiveCount(), 0);

    // In a level the steep arc would climb out of its sky: the flat one is
    // taken, and the round comes down where it was sent in its first step.
    LevelBox level;
    m_Groups.Clear();
    m_Log = HitLog{};
    round = m_Groups.StartGroup(AimedRound(gun, aim));
    ASSERT_NE(round, nullptr);
    // At that speed the flat arc is the line to the aim point.
    const FVEC3 d = aim - gun;
    const float line = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / DEG + 360.0f;
    EXPECT_NEAR(round->m_Pitch, line, 0.5f);
    Run(1);
    EXPECT_EQ(round->m_State, PGSTATE_ENDED);
    ASSERT_EQ(m_Log.hits.size(), 1u) << "it came down and said so";

    // A steep arc that stays in the level's sky is still taken.
    m_Groups.Clear();
    ParticleGroupRequest lob = AimedRound(FVEC3(0, 0, 0), FVEC3(800, 0, 0));
    lob.speed = 1000.0f;
    round = m_Groups.StartGroup(lob);
    ASSERT_NE(round, nullptr);
    EXPECT_GT(round->m_Pitch, 45.0f);
}

TEST_F(ParticleGroupManagerTest, AGroupThatLeavesTheLevelEndsWithoutAWordToItsOwner)
{
    LevelBox level;
    // Heading east at 1000 units a second, with no lifetime of its own: the
    // level (to 1000) and its margin (as wide as the level, 2000) lie
    // behind it after three seconds.
    ParticleGroupRequest r = Request(PGKIND_FREE_FLIGHT, 1000.0f);
    r.yaw = 90.0f;
    r.flags = PGFLAG_COLLIDES;
    CParticleGroup* g = m_Groups.StartGroup(r);
    ASSERT_NE(g, nullptr);
    Run(140);
    EXPECT_EQ(g->m_State, PGSTATE_LIVE) << "still over the level's margin";
    Run(20);
    EXPECT_NE(g->m_State, PGSTATE_LIVE) << "at x " << g->m_Position.x;
    EXPECT_TRUE(m_Log.hits.empty()) << "nothing was hit out there";
}

TEST_F(ParticleGroupManagerTest, AFullPoolSaysSoOnceAndTheNewGroupGivesWay)
{
    LogCapture log;
    std::vector<CParticleGroup*> flying;
    for (int32_t i = 0; i < m_Groups.GetCapacity(); ++i)
    {
        ParticleGroupRequest r = Request(PGKIND_FREE_FLIGHT, 100.0f);
        r.start = FVEC3(float(i), 0, 0);
        flying.push_back(m_Groups.StartGroup(r));
        ASSERT_NE(flying.back(), nullptr);
    }
    EXPECT_TRUE(log.Complaints().empty()) << log.Text();
    for (int32_t tries = 0; tries < 3; ++tries)
    {
        ParticleGroupRequest late = Request(PGKIND_FREE_FLIGHT, 100.0f);
        late.start = FVEC3(0, 999, 0);
        EXPECT_EQ(m_Groups.StartGroup(late), nullptr);
    }
    const std::string complaints = log.Complaints();
    EXPECT_NE(complaints.find("CParticleGroupManager::StartGroup"), std::string::npos) << log.Text();
    EXPECT_EQ(complaints.find('\n'), complaints.size() - 1) << "said more than once:\n" << complaints;
    for (int32_t i = 0; i < m_Groups.GetCapacity(); ++i)
        EXPECT_EQ(flying[size_t(i)]->m_Start.x, float(i)) << "a group in flight gave way";

    // A new level says it again.
    log.Clear();
    m_Groups.Clear();
    for (int32_t i = 0; i <= m_Groups.GetCapacity(); ++i)
        m_Groups.StartGroup(Request(PGKIND_FREE_FLIGHT, 100.0f));
    EXPECT_FALSE(log.Complaints().empty());
}

// Chips, sparks and streaks (no callback, nothing they hit) stop taking
// groups while only a fifth of the pool is free: a fire fight's chips at the
// walls in view leave room for the rounds, grenades and cartridges fired
// after them, and saying nothing, as the Part has a chip go without when no
// group is free. Once the seen effects end, they start again.
TEST_F(ParticleGroupManagerTest, EffectsThatAreOnlySeenLeaveTheLastGroupsToRounds)
{
    LogCapture log;
    const FVEC3 at(10, 0, 10);
    const auto chip = [&]
    {
        ParticleGroupRequest r;
        r.Clear();
        r.kind = PGKIND_LAUNCH;
        r.flags = PGFLAG_TRAIL;
        r.start = at;
        r.speed = 500.0f;
        r.pitch = 30.0f;
        r.trailAlpha = 0.2f;
        CParticleGroup* g = m_Groups.StartGroup(r);
        if (g)
            g->SetLifetime(400);
        return g;
    };
    const int32_t reserve = m_Groups.GetCapacity() / 5;
    int32_t chips = 0;
    for (int32_t i = 0; i < m_Groups.GetCapacity(); ++i)
        chips += chip() != nullptr;
    EXPECT_EQ(chips, m_Groups.GetCapacity() - reserve);
    EXPECT_EQ(StartSpark(&m_Groups, nullptr, at, FVEC3(1, 1, 0), FVEC3(1, 1, 1)), nullptr);

    // What has work to do still starts in the reserve: a round, a cartridge,
    // a smoke-trailed rocket.
    struct Case
    {
        const char* what;
        int32_t kind;
        uint32_t flags;
        bool callback;
    } cases[] = {
        {"a round with a trail", PGKIND_FREE_FLIGHT, PGFLAG_TRAIL | PGFLAG_COLLIDES | PGFLAG_TIMED, true},
        {"a cartridge", PGKIND_LAUNCH, PGFLAG_COLLIDES | PGFLAG_BOUNCES, true},
        {"a rocket", PGKIND_FREE_FLIGHT, PGFLAG_SMOKE_TRAIL, false},
    };
    for (const Case& c : cases)
    {
        ParticleGroupRequest r = Request(c.kind, 1000.0f);
        r.flags = c.flags;
        if (!c.callback)
            r.hitCallback = nullptr;
        EXPECT_NE(m_Groups.StartGroup(r), nullptr) << c.what;
    }
    EXPECT_EQ(m_Groups.GetLiveCount(), m_Groups.GetCapacity() - reserve + 3);
    EXPECT_TRUE(log.Complaints().empty()) << log.Text();

    // The chips end within half a second and new ones fly again.
    Run(30);
    EXPECT_LE(m_Groups.GetLiveCount(), 3);
    EXPECT_NE(chip(), nullptr);
    EXPECT_TRUE(log.Complaints().empty()) << log.Text();
}

TEST_F(ParticleGroupManagerTest, AnAimedRoundSavedWithoutABoundGetsOneWhenLoaded)
{
    // As a game saved before aimed rounds had a bound wrote them: live,
    // untimed and far up in the sky a minute and a half after the shot.
    CParticleGroup* round = m_Groups.StartGroup(AimedRound(FVEC3(200, 300, 200), FVEC3(800, 0, -400)));
    ASSERT_NE(round, nullptr);
    round->m_Flags &= ~PGFLAG_TIMED;
    round->m_Lifetime = 0;
    round->m_EndTime = 0;
    m_Pool.clock.m_Time += 95000;
    std::vector<uint8_t> bytes(size_t(CParticleGroupManager::SAVE_RECORD_SIZE) * 50);
    m_Groups.Save(bytes.data());
    m_Groups.Clear();
    ASSERT_EQ(m_Groups.Load(bytes.data(), bytes.data() + bytes.size(), 50), bytes.data() + bytes.size());
    ASSERT_EQ(m_Groups.GetLiveCount(), 1);
    Run(2);
    EXPECT_EQ(m_Groups.GetLiveCount(), 0) << "the loaded round flies on";
}
} // namespace
