// A surface's impact burst thrown into the particle pool: how many particles,
// their images, colours, speeds, sizes and lifetimes.

#include "render/textures/SurfaceManager.h"
#include "support/devices/ParticlePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
// Throws a surface's impact burst into a real particle pool and reads the resulting particles
// back. SetUp describes an effect with two images, each with its own colour, and a fixed count of
// three; a test changes the fields it is about, calls Spawn and collects the particles through
// Burst. Spawn takes no pool, so the global particle system must point at this one first.
class SurfaceEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked here and not in a constructor, because a fatal assertion needs a function
        // returning void; a failure also keeps the test body from running.
        ASSERT_EQ(pool.allocated, 1);
        g_pParticleSystem = &system;
        effect.m_ImageCount = 2;
        effect.m_ImageIds[0] = 5;
        effect.m_ImageIds[1] = 9;
        effect.m_ImageColours[0] = 0x80FF0000u;
        effect.m_ImageColours[1] = 0xFF00FF00u;
        effect.m_MinCount = effect.m_MaxCount = 3;
        effect.m_SpeedStraight = 400.0f;
        effect.m_Speed45 = 100.0f;
        effect.m_SizeLow = 20.0f;
        effect.m_SizeHigh = 30.0f;
    }
    void TearDown() override { g_pParticleSystem = nullptr; }

    // The live particles of the burst's type.
    std::vector<CParticle*> Burst()
    {
        std::vector<CParticle*> out;
        for (uint32_t i = 0; i < system.GetCapacity(); ++i)
        {
            CParticle* p = system.GetParticle(int32_t(i));
            if (p->GetState() == PF_STATE_LIVE && p->m_Type == PT_SURFACECHUNK)
                out.push_back(p);
        }
        return out;
    }

    ParticlePool pool{11};
    // A reference into pool, so it has to be declared after it.
    CParticleSystem& system = pool.system;
    CSurfaceEffect effect{};
};

TEST_F(SurfaceEffectTest, CountIsTheMinimumOrARandomPickBelowTheMaximum)
{
    effect.Spawn(FVEC3(0, 0, 0), FVEC3(0, 1, 0), 0);
    EXPECT_EQ(Burst().size(), 3u);
    effect.m_MinCount = 2;
    effect.m_MaxCount = 5;
    // The maximum itself is never drawn: 2 and 5 give 2, 3 or 4, while equal bounds give exactly
    // that number. The pool is cleared before each try, or earlier bursts would be counted again.
    std::set<size_t> seen;
    for (int i = 0; i < 200; ++i)
    {
        system.Clear();
        effect.Spawn(FVEC3(0, 0, 0), FVEC3(0, 1, 0), 0);
        seen.insert(Burst().size());
    }
    EXPECT_EQ(seen, std::set<size_t>({2, 3, 4}));
    system.Clear();
    effect.m_MinCount = effect.m_MaxCount = 0;
    effect.Spawn(FVEC3(0, 0, 0), FVEC3(0, 1, 0), 0);
    EXPECT_TRUE(Burst().empty());
}

TEST_F(SurfaceEffectTest, ParticlesTakeTheirImageColourSpeedAndSize)
{
    // Enough particles that both images are all but certain to turn up.
    effect.m_MinCount = effect.m_MaxCount = 40;
    const FVEC3 up(0, 1, 0);
    effect.Spawn(FVEC3(100, 200, 300), up, 0);
    const std::vector<CParticle*> burst = Burst();
    ASSERT_EQ(burst.size(), 40u);
    std::set<int> images;
    for (const CParticle* p : burst)
    {
        EXPECT_EQ(p->m_Position.x, 100.0f);
        const int image = int(p->m_Sprite.frame);
        images.insert(image);
        ASSERT_TRUE(image == 5 || image == 9) << image;
        // Colours pair with images by index. The top byte is the alpha, so 0x80 gives a base alpha
        // of 128 / 255, about 0.5.
        const uint32_t colour = image == 5 ? 0x80FF0000u : 0xFF00FF00u;
        EXPECT_EQ(p->m_Colour, colour);
        EXPECT_FLOAT_EQ(p->m_BaseAlpha, float(colour >> 24) / 255.0f);
        EXPECT_TRUE(p->m_Flags & PF_COLOURED);
        // Within 45 degrees of the impact direction, give or take the yaw's share.
        EXPECT_NEAR(Length(p->m_Direction), 1.0f, 1e-4f);
        // cos 46 degrees is about 0.69; less 0.3 that leaves 0.39, so directions up to some 67
        // degrees off the impact direction pass.
        EXPECT_GE(Dot(p->m_Direction, up), std::cos(46.0f * float(M_PI) / 180.0f) - 0.3f);
        EXPECT_GE(p->m_Speed, 100.0f - 0.5f);
        EXPECT_LE(p->m_Speed, 400.0f + 0.5f);
        EXPECT_GE(p->m_Size, 20.0f);
        EXPECT_LE(p->m_Size, 30.0f);
    }
    EXPECT_EQ(images, std::set<int>({5, 9}));
}

TEST_F(SurfaceEffectTest, EffectFlagsChooseLongLivedOrFallingParticles)
{
    const uint32_t base = system.GetTypeDef(PT_SURFACECHUNK).lifetime;
    // With both bits set, 0x2 decides: the particles flutter for thirteen times the type's
    // lifetime and do not fall ballistically.
    effect.m_Flags = 0x2 | 0x1;
    effect.Spawn(FVEC3(0, 0, 0), FVEC3(0, 1, 0), 0);
    for (const CParticle* p : Burst())
    {
        EXPECT_EQ(p->m_Lifetime, 13 * base);
        EXPECT_TRUE(p->m_Flags & PF_FLUTTERING);
        EXPECT_FALSE(p->m_Flags & PF_BALLISTIC);
    }
    system.Clear();
    effect.m_Flags = 0x1;
    effect.Spawn(FVEC3(0, 0, 0), FVEC3(0, 1, 0), 0);
    for (const CParticle* p : Burst())
    {
        EXPECT_EQ(p->m_Lifetime, base);
        // Masking first and comparing with both bits requires the two flags together, where a
        // plain truth test would accept either.
        EXPECT_EQ(p->m_Flags & (PF_BALLISTIC | PF_MOVING), uint32_t(PF_BALLISTIC | PF_MOVING));
    }
}
} // namespace
