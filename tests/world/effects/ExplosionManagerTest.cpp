// Explosions: how long they live, the ring they are kept in, the smoke that
// blocks sight, the blast front that breaks glass, and the flames of a ring.

#include "world/effects/ExplosionManager.h"

#include "support/devices/ParticlePool.h"
#include "world/Glazier.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Runs an explosion manager on a hand-driven clock and checks its records, its hold on lines of
// sight, glass and flames, and its camera hook. The fixture allocates the manager from the pool's
// buffer and points the global particle system at the pool, where fireballs and flames can be
// counted. Time stands still unless a test moves it: each simulated frame adds milliseconds to the
// clock and then calls Update, with m_FrameDelta holding the same step in seconds.
class ExplosionManagerTest : public ::testing::Test
{
protected:
    ExplosionManagerTest() : m_Pool(3)
    {
        m_Pool.clock.m_Time = 10000;
        m_Pool.clock.m_FrameDelta = 0.05f;
        m_Explosions.SetClock(&m_Pool.clock);
        EXPECT_EQ(m_Explosions.Allocate(&m_Pool.buffer), 1);
        g_pParticleSystem = &m_Pool.system;
    }
    ~ExplosionManagerTest() override
    {
        g_pParticleSystem = nullptr;
        // The glass test points this global at glaziers on its own stack, which are gone by the
        // time the fixture is destroyed.
        g_pGlazier = nullptr;
    }
    int32_t Add(float radius, uint32_t flags, const FVEC3& at = FVEC3(0, 0, 0))
    {
        return m_Explosions.AddExplosion(at, nullptr, radius, 10.0f, nullptr, 0, flags, nullptr, 0.0f, 0.0f);
    }

    // Declared before the manager so that it is built first and destroyed last: the manager is
    // given pointers to its clock and buffer.
    ParticlePool m_Pool;
    CExplosionManager m_Explosions{20};
};

TEST_F(ExplosionManagerTest, AnExplosionLivesASecondMoreThanItsFrontTakesAndLingeringOnes25TimesLonger)
{
    // The front's time at 2500 units a second is stretched by 25 for lingering smoke, but the
    // extra second is not: radius 5000 takes 2000 ms, giving 3000 plain and 2000 * 25 + 1000 =
    // 51000 lingering. Small blasts count a full 1000 ms for the front, so radius 100 lingers
    // 26000.
    struct Case
    {
        float radius;
        uint32_t flags;
        uint32_t life;
    } cases[] = {
        {1000.0f, 0, 2000},
        {5000.0f, 0, 3000},
        {5000.0f, EXPFLAG_LINGERING, 51000},
        {3000.0f, EXPFLAG_SLOW, 3000},
        {100.0f, EXPFLAG_LINGERING, 26000},
    };
    for (const Case& c : cases)
    {
        m_Explosions.Clear();
        EXPECT_EQ(Add(c.radius, c.flags), (c.flags & EXPFLAG_LINGERING) ? 1 : 0);
        const Explosion* e = m_Explosions.GetExplosion(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->endTime - 10000u, c.life) << c.radius << " " << c.flags;
        EXPECT_EQ(e->flags & EXPFLAG_LIVE, uint32_t(EXPFLAG_LIVE));
    }
}

TEST_F(ExplosionManagerTest, AFullRingOverwritesAndAnEndedExplosionIsFreed)
{
    for (int i = 0; i < 20; i++)
        Add(100.0f, EXPFLAG_LINGERING);
    EXPECT_EQ(m_Explosions.GetLingeringCount(), 20);
    Add(100.0f, 0);
    EXPECT_EQ(m_Explosions.GetLingeringCount(), 19) << "the record overwritten was lingering";
    // Serials count up from 0, so the twenty-first explosion has serial 20 and lands in the oldest
    // slot.
    EXPECT_EQ(m_Explosions.GetExplosion(0)->serial, 20u);
    // One millisecond past the 2000 the plain blast lives; the nineteen lingering ones last 26000
    // and must stay.
    m_Pool.clock.m_Time += 2001;
    m_Explosions.Update();
    EXPECT_EQ(m_Explosions.GetExplosion(0)->flags, 0u);
    EXPECT_EQ(m_Explosions.GetLingeringCount(), 19);
}

TEST_F(ExplosionManagerTest, LingeringSmokeBlocksLinesThroughItsMiddle)
{
    Add(1000.0f, EXPFLAG_LINGERING, FVEC3(0, 0, 0));
    // The front grows 2500 units a second: after 0.4 s it has its full radius.
    for (int i = 0; i < 8; i++)
    {
        m_Pool.clock.m_Time += 50;
        m_Explosions.Update();
    }
    EXPECT_FLOAT_EQ(m_Explosions.GetExplosion(0)->currentRadius, 1000.0f);
    EXPECT_EQ(m_Explosions.IsLineClear(FVEC3(-2000, 0, 0), FVEC3(2000, 0, 0)), 0);
    // This line passes 800 from the centre, inside the radius of 1000, and still counts as clear:
    // only the denser middle blocks sight.
    EXPECT_EQ(m_Explosions.IsLineClear(FVEC3(-2000, 0, 800), FVEC3(2000, 0, 800)), 1);
}

TEST_F(ExplosionManagerTest, TheBlastFrontBreaksTheGlassItReachesAlsoInALongLastFrame)
{
    CGlazier glass(100);
    glass.CreateGeometry();
    std::string text = "<GLAZIER> 4 <PANE> 1 1 1 1 0 0 0 8 0 0 -100 -100 100 100 1 0 0 1 0 4 "
                       "700 0 0 800 0 0 800 100 0 700 100 0 0 0.5 NOTEXTURE 0 </PANE> </GLAZIER>";
    char* cursor = text.data();
    ASSERT_EQ(glass.Read(&cursor, 106), 1);
    g_pGlazier = &glass;
    // A harmful blast with an instance sweeps what it reaches: with no
    // world loaded, the glass alone.
    CEnvInstance exploding;
    m_Explosions.AddExplosion(FVEC3(0, 0, 0), &exploding, 1000.0f, 10.0f, nullptr, 0,
                              EXPFLAG_HARMFUL | EXPFLAG_FIERY, nullptr, 0.0f, 0.0f);
    m_Pool.clock.m_Time += 50;
    m_Explosions.Update();
    EXPECT_EQ(glass.GetPane(0)->flags & PANE_INTACT, uint32_t(PANE_INTACT)) << "the front is at 125";
    const uint32_t before = m_Pool.system.GetLiveCount();
    EXPECT_GT(before, 0u) << "fireballs";
    // Seven updates in all bring the front to 7 * 125 = 875, beyond the pane, which spans x 700 to
    // 800.
    for (int i = 0; i < 6; i++)
    {
        m_Pool.clock.m_Time += 50;
        m_Explosions.Update();
    }
    EXPECT_NE(glass.GetPane(0)->flags & PANE_BROKEN, 0u);
    EXPECT_GT(glass.CountLiveShards(), 0);

    // A pane just inside the radius, met by a front that overshoots it in one long frame.
    CGlazier edge(100);
    edge.CreateGeometry();
    std::string outer = "<GLAZIER> 4 <PANE> 1 1 1 1 0 0 0 8 0 0 -100 -100 100 100 1 0 0 1 0 4 "
                        "950 0 0 990 0 0 990 100 0 950 100 0 0 0.5 NOTEXTURE 0 </PANE> </GLAZIER>";
    cursor = outer.data();
    ASSERT_EQ(edge.Read(&cursor, 106), 1);
    g_pGlazier = &edge;
    m_Explosions.Clear();
    m_Explosions.AddExplosion(FVEC3(0, 50, 0), &exploding, 1000.0f, 10.0f, nullptr, 0, EXPFLAG_HARMFUL,
                              nullptr, 0.0f, 0.0f);
    // The first frame takes the front to 0.35 * 2500 = 875, short of the pane at x 950 to 990. The
    // second would reach 1750 but is held at the radius of 1000, and the glass between 875 and
    // 1000 must still break in that step.
    m_Pool.clock.m_FrameDelta = 0.35f;
    for (int i = 0; i < 2; i++)
    {
        m_Pool.clock.m_Time += 350;
        m_Explosions.Update();
    }
    EXPECT_FLOAT_EQ(m_Explosions.GetExplosion(0)->currentRadius, 1000.0f);
    EXPECT_NE(edge.GetPane(0)->flags & PANE_BROKEN, 0u);
}

TEST_F(ExplosionManagerTest, AFlameRingSpawnsItsAreaTimesTheDensityInFlames)
{
    // The expected counts fit pi * radius * radius * density / 100000, rounded up: radius 1000 at
    // 0.5 gives 15.7, so 16 flames, and radius 100 gives 0.16, so one.
    struct Case
    {
        float radius;
        float density;
        uint32_t flames;
    } cases[] = {{0.0f, 1.0f, 0}, {100.0f, 0.5f, 1}, {1000.0f, 0.5f, 16}, {2000.0f, 0.5f, 63}};
    for (const Case& c : cases)
    {
        m_Pool.system.Clear();
        const uint32_t lifetime = 700;
        m_Explosions.SpawnFlameRing(FVEC3(0, 0, 0), c.radius, c.density, &lifetime);
        EXPECT_EQ(m_Pool.system.GetLiveCount(), c.flames) << c.radius;
    }
}
} // namespace

namespace
{
// The hook is a lambda without captures, so it reports through globals; the test resets the count
// before use.
int g_Shakes = 0;
float g_ShakeRange = 0.0f;

TEST_F(ExplosionManagerTest, ABlastShakesTheCamerasNearItEachFrameButLingeringSmokeDoesNot)
{
    g_Shakes = 0;
    m_Explosions.SetCameraShakeHook(
        [](const FVEC3&, float range, float magnitude, float delay, float duration)
        {
            g_Shakes++;
            g_ShakeRange = range;
            EXPECT_EQ(magnitude, 10.0f);
            EXPECT_EQ(delay, 0.0f);
            EXPECT_EQ(duration, 200.0f);
        });
    Add(300.0f, 0);
    Add(300.0f, EXPFLAG_LINGERING, FVEC3(5000, 0, 0));
    m_Pool.clock.m_Time += 50;
    m_Explosions.Update();
    m_Pool.clock.m_Time += 50;
    m_Explosions.Update();
    // Two updates with one plain blast make two calls; the lingering one adds none. The range is
    // five times the radius, 5 * 300 = 1500.
    EXPECT_EQ(g_Shakes, 2);
    EXPECT_FLOAT_EQ(g_ShakeRange, 1500.0f);
}
} // namespace
