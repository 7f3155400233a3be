// What a blast does to a unit: the damage by distance, once per blast, only
// inside a directional blast's cone and only for blasts that hurt units.

#include "units/objects/HLO.h"
#include "world/effects/ExplosionManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Blasts of chosen distance, strength, flags and heading go into an explosion manager, which
// applies them to one unit, and the calls that unit receives are compared with the expected ones.
// The unit's ring of blasts already taken is separate from the list of recorded calls. A case that
// starts afresh therefore has to clear the manager, the list and the ring together.
struct Hurt
{
    float amount;
    float closeness;
    int32_t blast;
};

// A unit at the origin (it has no instance) that records the damage it takes.
class TargetUnit : public CHLO
{
public:
    using CHLO::CHLO;
    // Recording replaces the base method, which is not called, so a hit leaves the unit's health
    // alone and the next case meets it unchanged.
    void TakeDamage(const FVEC3*, float amount, float closeness, CHLO*, int32_t blast) override
    {
        taken.push_back({amount, closeness, blast});
    }
    std::vector<Hurt> taken;
};

constexpr uint32_t HURTS = EXPFLAG_HARMFUL | EXPFLAG_HURTS_UNITS | EXPFLAG_BLAST;

class HLOExplosionDamageTest : public ::testing::Test
{
protected:
    HLOExplosionDamageTest() : m_Unit(HLOPlacement{}, nullptr)
    {
        CoreInitTrigLookupTable(4096);
        m_Clock.m_Running = 1;
        m_Clock.m_Time = 5000;
        m_Explosions.SetClock(&m_Clock);
        // A fatal ASSERT returns from its function and cannot be used in a constructor, so a
        // failed allocation is only reported here.
        EXPECT_EQ(m_Explosions.Allocate(&m_Buffer), 1);
    }

    CGameClock m_Clock;
    CLinearBuffer m_Buffer{1 << 16, "explosions"};
    // Declared after the clock and the buffer it is given, so it is destroyed before either of
    // them.
    CExplosionManager m_Explosions{20};
    TargetUnit m_Unit;
};

TEST_F(HLOExplosionDamageTest, TheDamageFallsWithTheDistanceToNothingAtTheRadius)
{
    // The damage is 200 * (1 - distance / 1000): 150 at 250 and 0.2 at 999. A negative damage
    // marks a case where TakeDamage must not be called at all, which begins at exactly the radius.
    struct Case
    {
        float distance;
        float damage; // of 200 at the centre, radius 1000
    } cases[] = {{0.0f, 200.0f}, {250.0f, 150.0f}, {500.0f, 100.0f}, {900.0f, 20.0f},
                 {999.0f, 0.2f}, {1000.0f, -1.0f}, {1500.0f, -1.0f}};
    for (const Case& c : cases)
    {
        m_Explosions.Clear();
        m_Unit.taken.clear();
        // Cleared blasts number from 0 again: the unit forgets the ones it took.
        std::fill(std::begin(m_Unit.explosionRing), std::end(m_Unit.explosionRing), uint8_t(0xFF));
        m_Explosions.AddExplosion(FVEC3(c.distance, 0, 0), nullptr, 1000.0f, 200.0f, nullptr, 0, HURTS,
                                  nullptr, 0, 0);
        m_Explosions.ApplyToUnit(&m_Unit, nullptr);
        if (c.damage < 0.0f)
        {
            EXPECT_TRUE(m_Unit.taken.empty()) << c.distance;
            continue;
        }
        ASSERT_EQ(m_Unit.taken.size(), 1u) << c.distance;
        EXPECT_NEAR(m_Unit.taken[0].amount, c.damage, 0.01f) << c.distance;
        EXPECT_NEAR(m_Unit.taken[0].closeness, c.damage / 200.0f, 0.0001f) << c.distance;
        // Of the three flags in HURTS, only EXPFLAG_BLAST is handed on to the unit.
        EXPECT_EQ(m_Unit.taken[0].blast, int32_t(EXPFLAG_BLAST)) << c.distance;
    }
}

TEST_F(HLOExplosionDamageTest, ABlastHurtsOnceOnlyInItsConeAndOnlyWhenItHurtsUnits)
{
    m_Explosions.AddExplosion(FVEC3(100, 0, 0), nullptr, 1000.0f, 50.0f, nullptr, 0, HURTS, nullptr, 0, 0);
    m_Explosions.ApplyToUnit(&m_Unit, nullptr);
    m_Explosions.ApplyToUnit(&m_Unit, nullptr);
    EXPECT_EQ(m_Unit.taken.size(), 1u);

    // 300 more blasts, so that serials wrap past 255: each still hurts once.
    for (int i = 0; i < 300; i++)
        m_Explosions.AddExplosion(FVEC3(100, 0, 0), nullptr, 1000.0f, 50.0f, nullptr, 0, EXPFLAG_HARMFUL,
                                  nullptr, 0, 0);
    // The 300 before it lack EXPFLAG_HURTS_UNITS and only use up numbers. Counted from 0, this one
    // is 301, which a byte holds as 45.
    m_Explosions.AddExplosion(FVEC3(100, 0, 0), nullptr, 1000.0f, 50.0f, nullptr, 0, HURTS, nullptr, 0, 0);
    // Only the recorded calls are emptied. The ring keeps its contents, so the new blast is tested
    // against what the unit already remembers.
    m_Unit.taken.clear();
    m_Explosions.ApplyToUnit(&m_Unit, nullptr);
    m_Explosions.ApplyToUnit(&m_Unit, nullptr);
    EXPECT_EQ(m_Unit.taken.size(), 1u);

    // The blast lies at x = 100 and the unit at the origin, so the unit is in direction -x from
    // it. Heading 270 points the cone that way and heading 90 points it along +x. The first case
    // is not directional, so it fails on its flags alone.
    struct Case
    {
        const char* what;
        uint32_t flags;
        float heading;
        bool hurt;
    } cases[] = {
        {"harmful without hurting units", EXPFLAG_HARMFUL, 0.0f, false},
        {"a cone facing the unit", HURTS | EXPFLAG_DIRECTIONAL, 270.0f, true},
        {"a cone facing away", HURTS | EXPFLAG_DIRECTIONAL, 90.0f, false},
    };
    for (const Case& c : cases)
    {
        m_Explosions.Clear();
        m_Unit.taken.clear();
        std::fill(std::begin(m_Unit.explosionRing), std::end(m_Unit.explosionRing), uint8_t(0xFF));
        m_Explosions.AddExplosion(FVEC3(100, 0, 0), nullptr, 1000.0f, 50.0f, nullptr, 0, c.flags, nullptr,
                                  c.heading, 60.0f);
        m_Explosions.ApplyToUnit(&m_Unit, nullptr);
        EXPECT_EQ(!m_Unit.taken.empty(), c.hurt) << c.what;
    }
}
} // namespace
