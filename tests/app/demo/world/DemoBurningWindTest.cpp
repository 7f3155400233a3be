// A burning soldier on the demo level: the flames on his body stand where
// the fire is in still air, and the world's wind carries them back by 25
// times its vector.

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "support/demo/DemoLevelSession.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class DemoBurningWind : public DemoLevelTestBase
{
protected:
    DemoBurningWind() : DemoLevelTestBase("demoburningwind") {}
    void TearDown() override
    {
        if (g_pEnvironment)
            g_pEnvironment->m_WindVector = FVEC3(0.0f, 0.0f, 0.0f);
        DemoLevelTestBase::TearDown();
    }

    // Plays frames (each drawn by the level frame) and gives the horizontal offset from the soldier of
    // every flame seen live after them.
    static std::vector<FVEC3> FlameOffsets(CHLOGrunt* soldier, int32_t frames)
    {
        std::vector<FVEC3> offsets;
        for (int32_t f = 0; f < frames; ++f)
        {
            DemoLevelSession::PlayFrame();
            const FVEC3 at = soldier->GetPosition();
            for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); ++i)
            {
                const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
                if (p && p->GetState() == PF_STATE_LIVE && p->m_Type == PT_SCALEABLE_FLAME)
                    offsets.push_back(FVEC3(p->m_Position.x - at.x, 0.0f, p->m_Position.z - at.z));
            }
        }
        return offsets;
    }
};
} // namespace

TEST_F(DemoBurningWind, TheWindCarriesTheFlamesOnHisBodyBack)
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    CHLOGrunt* soldier = player ? player->GetSoldier() : nullptr;
    ASSERT_NE(soldier, nullptr);
    soldier->SetDamageImmune(1);

    // Still air: the flames stand on his limbs.
    soldier->SetBurning(1.0f, 0.0f);
    const std::vector<FVEC3> still = FlameOffsets(soldier, 6);
    ASSERT_FALSE(still.empty()) << "a soldier in view burns with flames";
    for (const FVEC3& offset : still)
        EXPECT_LT(Length(offset), 70.0f);

    // Put the fire out until the last flame has died (300 ms at most).
    soldier->SetBurning(0.0f, 0.0f);
    FlameOffsets(soldier, 9);
    EXPECT_TRUE(FlameOffsets(soldier, 1).empty());

    // A wind of 4 along X carries each flame 100 back along it.
    g_pEnvironment->m_WindVector = FVEC3(4.0f, 0.0f, 0.0f);
    soldier->SetBurning(1.0f, 0.0f);
    const std::vector<FVEC3> windy = FlameOffsets(soldier, 6);
    ASSERT_FALSE(windy.empty());
    for (const FVEC3& offset : windy)
        EXPECT_LT(Length(offset - FVEC3(-100.0f, 0.0f, 0.0f)), 70.0f);
}
