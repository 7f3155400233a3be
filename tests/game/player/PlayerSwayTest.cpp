// The weapon sway of a player's raised rifle: the breathing ellipse stays
// within its radius, is widest right after entering the view or a shot,
// shrinks to its steady radius over the window, and a swinging view keeps
// it wide. A player without a soldier sways with the plain values (extra
// radius 6, window 4000 ms, steady radius 0.3).

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "game/player/LocalPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float STEADY_RADIUS = 0.3f;
constexpr float WIDEST_RADIUS = 6.3f;

class PlayerSway : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        savedClock = g_pGameClock;
        clock.m_Time = 10000;
        clock.m_FrameDelta = 0.04f;
        g_pGameClock = &clock;
        player.ClearZoomAndSway();
    }
    void TearDown() override
    {
        g_pGameClock = savedClock;
        CoreShutdownTrigLookupTable();
    }
    // Frames of 40 ms at the swing intensity; the largest ellipse radius
    // (its pitch part) and the largest offset seen.
    void Run(int32_t frames, float intensity)
    {
        largestTarget = largestOffset = 0.0f;
        for (int32_t i = 0; i < frames; ++i)
        {
            clock.m_Time += 40;
            player.UpdateWeaponSway(intensity);
            const FVEC3& t = player.m_SwayTarget;
            // The yaw swings a third as far as the pitch.
            EXPECT_LE(std::fabs(t.y) * 3.0f, std::fabs(radius()) + 1e-4f);
            largestTarget = std::max(largestTarget, std::sqrt(t.x * t.x + 9.0f * t.y * t.y));
            largestOffset = std::max(largestOffset, std::fabs(player.m_SwayOffset.x));
            EXPECT_EQ(player.m_SwayOffset.z, 0.0f);
        }
    }
    float radius() const
    {
        const FVEC3& t = player.m_SwayTarget;
        return std::sqrt(t.x * t.x + 9.0f * t.y * t.y);
    }

    CGameClock clock;
    CGameClock* savedClock = nullptr;
    CLocalPlayer player;
    float largestTarget = 0.0f;
    float largestOffset = 0.0f;
};
} // namespace

TEST_F(PlayerSway, EnteringTheViewStartsWideAndTheAimSteadiesOverTheWindow)
{
    player.UnsettleSway();
    Run(1, 0.0f);
    EXPECT_NEAR(radius(), WIDEST_RADIUS, 0.01f);
    // Held still, half the window later the radius is half way down.
    Run(50, 0.0f);
    EXPECT_NEAR(radius(), STEADY_RADIUS + 3.0f, 0.05f);
    Run(60, 0.0f);
    EXPECT_NEAR(radius(), STEADY_RADIUS, 1e-4f);
    // The spring never swings past the widest ellipse.
    player.UnsettleSway();
    Run(400, 0.0f);
    EXPECT_LE(largestTarget, WIDEST_RADIUS + 1e-3f);
    EXPECT_LE(largestOffset, WIDEST_RADIUS);
    // Steady, the offset settles inside the small ellipse.
    Run(400, 0.0f);
    EXPECT_LE(largestOffset, STEADY_RADIUS + 0.01f);
}

TEST_F(PlayerSway, ASwingingViewKeepsTheAimUnsteadyAndAShotUnsettlesIt)
{
    Run(150, 0.0f);
    ASSERT_NEAR(radius(), STEADY_RADIUS, 1e-4f);
    // A full swing of the view: every frame adds 40 x 4000 x 0.002 = 320 ms
    // of unsteadiness, more than the frame takes off.
    Run(20, 1.0f);
    EXPECT_GT(radius(), STEADY_RADIUS + 5.0f);
    Run(150, 0.0f);
    ASSERT_NEAR(radius(), STEADY_RADIUS, 1e-4f);
    // A shot: widest again at once.
    player.UnsettleSway();
    Run(1, 0.0f);
    EXPECT_NEAR(radius(), WIDEST_RADIUS, 0.01f);
}

TEST_F(PlayerSway, TheEllipseBreathesOnceEveryFourSeconds)
{
    Run(1, 0.0f);
    const float phase = player.m_SwayPhase;
    Run(100, 0.0f); // 4 s
    EXPECT_NEAR(player.m_SwayPhase, phase, 0.01f);
    EXPECT_GE(player.m_SwayPhase, 0.0f);
    EXPECT_LT(player.m_SwayPhase, 2.0f * 3.14159265f);
}
