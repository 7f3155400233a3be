// Storing the current profile: the menus keep their copy and player 0 takes
// the profile's control settings, which his input step reads (mouse divisors,
// inverted look, the aim-rate switch and the mouse acceleration).

#include "app/links/MenuProfileLink.h"

#include "Screens/options/MenuProfile.h"
#include "app/GameSystem.h"
#include "app/ProfileSettings.h"
#include "game/player/PlayerManager.h"
#include "support/demo/MenuProfileGame.h"

#include <gtest/gtest.h>

namespace
{
class MenuProfileLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.Install([] { return 1; });
        saved = g_pPlayerManager->m_Players[0].m_Profile;
    }
    void TearDown() override
    {
        g_pPlayerManager->m_Players[0].m_Profile = saved;
        game.Remove();
    }
    MenuProfileGame game;
    PlayerInputSettings saved;
};
} // namespace

TEST_F(MenuProfileLinkTest, StoringTheProfileGivesPlayerZeroItsControlSettings)
{
    const struct
    {
        float divisorX, divisorY;
        int32_t invert, updateOption, aimingOption;
    } rows[] = {{350.0f, 120.0f, 1, 1, 0}, {200.0f, 200.0f, 0, 0, 1}, {90.0f, 410.0f, 1, 0, 0}};
    for (const auto& row : rows)
    {
        game.profile.m_MouseDivisorX = row.divisorX;
        game.profile.m_MouseDivisorY = row.divisorY;
        game.profile.m_InvertLook = row.invert;
        game.profile.m_UpdateOption = row.updateOption;
        game.profile.m_AimingOption = row.aimingOption;
        g_pMenuProfile->StoreProfile();
        const PlayerInputSettings& taken = g_pPlayerManager->m_Players[0].m_Profile;
        EXPECT_FLOAT_EQ(taken.sensitivityX, row.divisorX);
        EXPECT_FLOAT_EQ(taken.sensitivityY, row.divisorY);
        EXPECT_EQ(taken.invertMouse, row.invert);
        EXPECT_EQ(taken.aimRate, row.updateOption);
        EXPECT_EQ(taken.mouseAcceleration, row.aimingOption);
        EXPECT_EQ(g_pMenuProfile->ProfileChanged(), 0) << "the menus' copy is the stored one";
    }
    // A change not stored reaches neither.
    game.profile.m_MouseDivisorX = 777.0f;
    EXPECT_EQ(g_pMenuProfile->ProfileChanged(), 1);
    EXPECT_FLOAT_EQ(g_pPlayerManager->m_Players[0].m_Profile.sensitivityX, 90.0f);
}
