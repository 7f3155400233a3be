// The game callback codes kept in saved games, and the landing-dust puff.

#include "game/GameCallbacks.h"

#include "engine/EngineRoot.h"
#include "render/textures/SurfaceManager.h"
#include "support/devices/ParticlePool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// These three are told apart by address alone; the tests never call them.
void Debris() {}
void Follow() {}
void Unlisted() {}

// The callback table holds untyped pointers, so a function has to be cast before it is stored or
// compared.
void* Address(void (*f)())
{
    return reinterpret_cast<void*>(f);
}

class GameCallbacksCodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is shared by the whole program, so all of it is copied here and put back in
        // TearDown; otherwise the test entries would leak into later tests.
        std::memcpy(saved, ParticleCallbackTable, sizeof saved);
        SetGameCallback(100, Address(Debris));
        // One function under three codes makes the way back ambiguous, which lets the test check
        // that the lowest code, 107, is the one returned.
        for (int32_t code : {107, 109, 110})
            SetGameCallback(code, Address(Follow));
    }
    void TearDown() override { std::memcpy(ParticleCallbackTable, saved, sizeof saved); }
    void* saved[GAME_CALLBACK_COUNT] = {};
};
} // namespace

TEST_F(GameCallbacksCodes, CallbacksAndCodesConvertBothWays)
{
    EXPECT_EQ(getGameCallbackCode(Address(Debris)), 100);
    EXPECT_EQ(getGameCallbackCode(Address(Follow)), 107) << "the shared function gives its first code";
    EXPECT_EQ(getGameCallbackCode(Address(Unlisted)), 255);
    EXPECT_EQ(getGameCallbackCode(nullptr), 255) << "an empty entry matches no callback";
    const struct
    {
        // Only the low byte of a code counts: 356 - 256 and -156 + 256 both come to 100 and find
        // Debris. 99 and 116 lie just outside the kept range, and 255, the code for no callback,
        // gives null.
        int32_t code;
        void* callback;
    } codes[] = {{100, Address(Debris)}, {109, Address(Follow)}, {99, nullptr},          {116, nullptr},
                 {356, Address(Debris)}, {255, nullptr},         {-156, Address(Debris)}};
    for (const auto& c : codes)
        EXPECT_EQ(getGameCallback(c.code), c.callback) << c.code;
    SetGameCallback(116, Address(Unlisted));
    EXPECT_EQ(getGameCallbackCode(Address(Unlisted)), 255) << "codes outside 100..115 are not kept";
}

TEST(GameCallbacksSound, ExplosionSoundsWithoutBanksPlayNothing)
{
    CSoundBank* stale = g_pExplosionBank;
    // Not null, yet no bank lies at this address: a null check alone would let it through, and
    // reading a bank from it would most likely crash the test.
    g_pExplosionBank = reinterpret_cast<CSoundBank*>(0x40);
    playExplosionSound(FVEC3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(createEmitterSound(FVEC3(0.0f, 0.0f, 0.0f)), nullptr);
    g_pExplosionBank = stale;
}

TEST(GameCallbacksDust, LandingDustPuffsOutAndTakesTheColourOfSurfacesThatAskForIt)
{
    ParticlePool pool(7);
    ASSERT_EQ(pool.allocated, 1);
    CParticleSystem* savedSystem = g_pParticleSystem;
    CSurfaceManager* savedSurfaces = g_pSurfaceManager;
    g_pParticleSystem = &pool.system;
    CSurfaceManager surfaces;
    _SURFACEPROP sand{};
    // Both bits are needed for a surface to lend its colour to the dust; the stone below has 0x40
    // alone and serves as the counterexample.
    sand.m_Flags = 0x10 | 0x40;
    sand.m_Colours[0] = 0xFFC0A060u;
    surfaces.Add(sand); // id 1
    _SURFACEPROP stone{};
    stone.m_Flags = 0x40;
    stone.m_Colours[0] = 0xFF404040u;
    surfaces.Add(stone); // id 2
    surfaces.ArrayFromList(0);
    g_pSurfaceManager = &surfaces;

    const FVEC3 at(10.0f, 0.0f, 20.0f);
    spawnImpactParticle(at, 1);
    // The pool starts empty, so the first puff is expected in slot 0 and the second in slot 1.
    CParticle* onSand = pool.system.GetParticle(0);
    ASSERT_NE(onSand, nullptr);
    EXPECT_EQ(onSand->m_Type, PT_LANDING_DUST);
    EXPECT_EQ(onSand->m_Colour, 0xFFC0A060u);
    EXPECT_NE(onSand->m_Flags & PF_COLOURED, 0u);
    EXPECT_GE(onSand->m_Speed, 100.0f);
    EXPECT_LE(onSand->m_Speed, 200.0f);
    EXPECT_GE(onSand->m_Lifetime, 300u);
    EXPECT_LE(onSand->m_Lifetime, 500u);
    // The direction keeps unit length but hardly rises, so the dust spreads along the ground
    // instead of shooting upward.
    EXPECT_LE(onSand->m_Direction.y, 0.1f);
    EXPECT_NEAR(Length(onSand->m_Direction), 1.0f, 1e-4f);
    EXPECT_EQ(onSand->m_Flags & (PF_DECELERATING | PF_GROWING | PF_MOVING),
              PF_DECELERATING | PF_GROWING | PF_MOVING);

    spawnImpactParticle(at, 2);
    CParticle* onStone = pool.system.GetParticle(1);
    ASSERT_NE(onStone, nullptr);
    EXPECT_EQ(onStone->m_Flags & PF_COLOURED, 0u)
        << "a surface without both colour bits keeps the type's colour";

    // The pool and the surfaces are locals of this test, so the globals must stop pointing at them
    // before it returns.
    g_pParticleSystem = savedSystem;
    g_pSurfaceManager = savedSurfaces;
}
